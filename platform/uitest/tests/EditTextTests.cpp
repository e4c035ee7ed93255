// Edit fields and text views on TextEdit records: typing, the maximum
// length, selections, key filters, the caret, deactivation, passwords, and
// Tab rotation through dialogs and tab groups.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "platform/classlib/LEditText.h"
#include "platform/classlib/LTabGroup.h"
#include "platform/classlib/LTextEditView.h"
#include "platform/events/Events.h"
#include "platform/quickdraw/QuickDraw.h"
#include "platform/uitest/TestSession.h"
#include "platform/uitest/tests/KitTestSupport.h"

using kit::PaneID;

namespace {

LEditText* Field(LWindow* w, const char* id) {
  return dynamic_cast<LEditText*>(w->FindPaneByID(PaneID(id)));
}

// Types each character of text as a key-down and lets the pump deliver it.
void Type(kit::TestSession& s, const std::string& text) {
  // Goes byte by byte with one pump pass for each key, so a caller can check the field as soon as
  // this returns.
  for (char c : text) {
    s.Key(c);
    s.Pump(1);
  }
}

// Dark pixels inside a pane's frame, in the window's port.
int DarkPixels(LWindow* w, LPane* pane) {
  // The frame is pulled in by 2 pixels on each side so that a border drawn along the edge is not
  // counted. A pixel is dark when its red is below half, so a strong blue would count as well.
  Rect r;
  pane->CalcPortFrameRect(r);
  InsetRect(&r, 2, 2);
  int dark = 0;
  for (SInt16 v = r.top; v < r.bottom; ++v)
    for (SInt16 h = r.left; h < r.right; ++h)
      if (kit::PixelAt(GetWindowPort(w->GetMacWindow()), h, v).red < 0x8000) ++dark;
  return dark;
}

// The character arrives by reference and is left as it was. A digit answers reject, which the
// field turns into a beep; other characters go in as typed.
EKeyStatus RejectDigits(TEHandle, UInt16, UInt16& c, EventModifiers) {
  return c >= '0' && c <= '9' ? keyStatus_Reject : keyStatus_Input;
}

EKeyStatus PassEverythingUp(TEHandle, UInt16, UInt16&, EventModifiers) { return keyStatus_PassUp; }

}  // namespace

TEST(TextEdit, KeysEditTheTextAndTheSelectionWithoutSplittingACharacter) {
  kit::TestSession s;
  // Selection and caret positions are byte offsets, not character counts. In the fifth case the
  // text is 4 bytes long and one backspace takes 2 of them, leaving the caret at 2. In the sixth
  // the left arrows go from 3 to 2 and then over both bytes to 0, so the y lands in front and the
  // caret ends at 1.
  const struct {
    const char* text;
    SInt16 selStart, selEnd;
    std::vector<CharParameter> keys;
    const char* after;
    SInt16 caret;
  } cases[] = {
      {"12", 2, 2, {'3'}, "123", 3},
      {"abcd", 1, 3, {'x'}, "axd", 2},                      // typing replaces the selection
      {"abcd", 1, 3, {8}, "ad", 1},                         // backspace deletes it
      {"abc", 0, 0, {8}, "abc", 0},                         // nothing before the caret
      {"ab\xC3\xA9", 4, 4, {8}, "ab", 2},                   // a two-byte character goes whole
      {"\xC3\xA9x", 3, 3, {28, 28, 'y'}, "y\xC3\xA9x", 1},  // left arrows step over it
      {"abc", 0, 3, {29, 'z'}, "abcz", 4},                  // right arrow collapses to the end
  };
  for (const auto& c : cases) {
    Rect r{0, 0, 20, 200};
    TEHandle te = TENew(&r, &r);
    ASSERT_NE(te, nullptr);
    TESetText(c.text, static_cast<SInt32>(std::strlen(c.text)), te);
    TESetSelect(c.selStart, c.selEnd, te);
    for (CharParameter k : c.keys) TEKey(k, te);
    // The length comes from the record, since the text handle is not taken to end in a zero byte.
    // The copy is made before TEDispose, while the handle still holds the text.
    std::string now(*TEGetText(te), static_cast<size_t>((*te)->teLength));
    EXPECT_EQ(now, c.after) << c.text;
    // Both ends must equal the caret: after the keys the selection has to be an empty one, not
    // merely start at the right place.
    EXPECT_EQ((*te)->selStart, c.caret) << c.text;
    EXPECT_EQ((*te)->selEnd, c.caret) << c.text;
    TEDispose(te);
  }
}

TEST(EditText, TypingIntoTheTargetFieldChangesItsTextOnceAKey) {
  kit::TestSession s{"kit_tests.rsrc"};
  RegisterTestClasses();
  LWindow* w = LWindow::CreateWindow(1110, s.Top());
  w->Show();
  auto* field = dynamic_cast<CountingEditText*>(w->FindPaneByID(PaneID("Nam1")));
  ASSERT_NE(field, nullptr);
  kit::Recorder heard(*w);
  LCommander::SwitchTarget(field);
  Type(s, "12");
  EXPECT_EQ(field->GetText(), "12");
  EXPECT_EQ(field->changes, 2);
  // The field broadcasts its own pane ID as the message, once for each key that changed the text.
  EXPECT_EQ(heard.Messages(), (std::vector<MessageT>{Fcc("Nam1"), Fcc("Nam1")}));
  EXPECT_EQ(field->GetValue(), 12);

  // At the maximum length (4) a key beeps and changes nothing.
  Type(s, "34");
  // Beeps are compared with a count taken just before the key, so earlier ones do not matter.
  long beeps = s.Beeps();
  Type(s, "5");
  EXPECT_EQ(field->GetText(), "1234");
  EXPECT_EQ(s.Beeps(), beeps + 1);
  // One change each for 1, 2, 3 and 4. The refused 5 must not count.
  EXPECT_EQ(field->changes, 4);

  // Typing over a selection replaces it, also at the maximum length.
  field->SelectAll();
  // The field is full at four characters, yet the 9 fits because the length that matters is the
  // one after the selection is gone: 4 - 4 + 1 = 1.
  Type(s, "9");
  EXPECT_EQ(field->GetText(), "9");
  // Selects the one character through the TextEdit record, so the backspace has a selection to
  // delete. That and the 9 before it bring the changes from 4 to 6.
  TESetSelect(0, 1, field->GetMacTEH());
  s.Key(char_Backspace);
  s.Pump(1);
  EXPECT_EQ(field->GetText(), "");
  EXPECT_EQ(field->changes, 6);
  delete w;
}

TEST(EditText, KeyFiltersRejectWithABeepOrPassTheKeyUp) {
  kit::TestSession s{"kit_tests.rsrc"};
  RegisterTestClasses();
  LWindow* w = LWindow::CreateWindow(1110, s.Top());
  w->Show();
  LEditText* field = Field(w, "Nam2");
  ASSERT_NE(field, nullptr);
  LCommander::SwitchTarget(field);
  field->SetKeyFilter(&RejectDigits);
  long beeps = s.Beeps();
  // The field starts as "abc" with the caret at its end. The 7 is refused with the one beep, and
  // the q after it still goes in.
  Type(s, "7q");
  EXPECT_EQ(field->GetText(), "abcq");
  EXPECT_EQ(s.Beeps(), beeps + 1);

  // Passed up, Return reaches the dialog, which presses its default button.
  kit::Recorder heard(*w);
  field->SetKeyFilter(&PassEverythingUp);
  s.Key(char_Return, keyCode_Return);
  s.Pump(1);
  EXPECT_EQ(field->GetText(), "abcq");
  // The message comes from the default button. With the text still "abcq", Return was not typed
  // into the field as well.
  EXPECT_EQ(heard.Messages(), std::vector<MessageT>{900});
  delete w;
}

TEST(EditText, TheCaretBlinksAtTheCaretTimeAndDeactivationHidesTheSelection) {
  kit::TestSession s{"kit_tests.rsrc"};
  RegisterTestClasses();
  LWindow* w = LWindow::CreateWindow(1110, s.Top());
  w->Show();
  LEditText* field = Field(w, "Nam2");
  LEditText* other = Field(w, "Nam1");
  LCommander::SwitchTarget(field);
  // Lets the switch of target settle before the blink is measured. From here each step of one
  // caret time should flip caretState once.
  s.Pump(1);
  TEHandle te = field->GetMacTEH();
  EXPECT_TRUE((*te)->active);
  EXPECT_FALSE((*te)->caretState);
  s.PumpTicks(GetCaretTime());
  EXPECT_TRUE((*te)->caretState) << "the caret shows after one caret time";
  s.PumpTicks(GetCaretTime());
  EXPECT_FALSE((*te)->caretState) << "and hides after the next";

  field->SelectAll();
  s.Pump(1);
  // Counted while the field is still the target. The letters are dark in both counts, so the
  // difference of more than 100 pixels has to come from the highlight.
  int selected = DarkPixels(w, field);
  LCommander::SwitchTarget(other);
  s.Pump(1);
  EXPECT_FALSE((*te)->active);
  int deactivated = DarkPixels(w, field);
  EXPECT_GT(selected, deactivated + 100) << "the highlight went with the target";
  EXPECT_EQ(field->GetText(), "abc") << "the selection is hidden, not lost";
  EXPECT_EQ((*te)->selEnd - (*te)->selStart, 3);
  delete w;
}

TEST(EditText, APasswordFieldDrawsBulletsAndKeepsItsText) {
  kit::TestSession s{"kit_tests.rsrc"};
  RegisterTestClasses();
  LWindow* w = LWindow::CreateWindow(1110, s.Top());
  w->Show();
  LEditText* secret = Field(w, "Pass");
  ASSERT_NE(secret, nullptr);
  EXPECT_TRUE(secret->IsPassword());
  LCommander::SwitchTarget(secret);
  Type(s, "wi");
  EXPECT_EQ(secret->GetText(), "wi");
  // Each character is drawn as one bullet of 4 x 4 pixels.
  s.Pump(1);
  // Two characters at 4 x 4 = 16 pixels each make 32. The count is exact, so anything else dark
  // inside the pulled-in frame, such as a visible caret, would fail it.
  EXPECT_EQ(DarkPixels(w, secret), 2 * 16);
  delete w;
}

TEST(EditText, AFieldDrawsInItsPaneTextTraits) {
  kit::TestSession s{"kit_tests.rsrc"};
  LWindow* w = LWindow::CreateWindow(1112, s.Top());
  w->Show();
  w->UpdatePort();
  LEditText* field = Field(w, "Trts");
  ASSERT_NE(field, nullptr);
  // A reference into the field's own record, good only while the field lives, so the reads come
  // before the window is deleted.
  const TERec& te = **field->GetMacTEH();
  EXPECT_EQ(te.txSize, 10);
  EXPECT_EQ(te.txFace, bold);
  EXPECT_EQ(te.just, teCenter);
  EXPECT_EQ(te.lineHeight, 12) << "the line height of size 10";

  // The text is blue and centred in the field.
  Rect r;
  field->CalcPortFrameRect(r);
  // The bounds start inside out, left at the right edge and right at the left edge, so that the
  // first blue pixel sets both.
  int blue = 0, left = r.right, right = r.left;
  for (SInt16 v = r.top; v < r.bottom; ++v)
    for (SInt16 h = r.left; h < r.right; ++h) {
      // Channels run to 0xFFFF. White is skipped, as its blue is not 0x4000 above its red. A
      // half-covered pixel with red and green 0x8000 and blue 0xFFFF passes, since 0x8000 + 0x4000
      // is 0xC000.
      RGBColor c = kit::PixelAt(GetWindowPort(w->GetMacWindow()), h, v);
      // Blue blended into the field's white: red and green fall together.
      if (c.red != c.green || c.blue < c.red + 0x4000) continue;
      ++blue;
      left = std::min<int>(left, h);
      // One past the pixel, to match the frame's right edge, which also lies just outside. The two
      // midpoints can then be compared directly.
      right = std::max<int>(right, h + 1);
    }
  EXPECT_GT(blue, 20);
  EXPECT_LE(std::abs((left + right) / 2 - (r.left + r.right) / 2), 2) << left << ".." << right;
  delete w;
}

TEST(TabGroups, TabMovesThroughTheFieldsInLayoutOrderSkippingThoseThatRefuse) {
  kit::TestSession s{"kit_tests.rsrc"};
  RegisterTestClasses();
  // The dialog's own rotation (1110) and a tab group in a document (1111).
  for (ResIDT layout : {1110, 1111}) {
    LWindow* w = LWindow::CreateWindow(layout, s.Top());
    w->Show();
    LCommander::SwitchTarget(Field(w, "Nam1"));
    // Reads the target afresh at each call. A target that is no pane, or none, gives 0, which
    // matches no expected ID.
    auto target = [] {
      auto* pane = dynamic_cast<LPane*>(LCommander::GetTarget());
      return pane ? pane->GetPaneID() : 0;
    };
    std::vector<PaneIDT> order;
    // Starting on Nam1, four Tabs are enough to show the wrap in both layouts. The dialog has
    // three stops and is back on Nam1 after three; the group has four and returns on the last.
    for (int i = 0; i < 4; ++i) {
      s.Key(char_Tab, keyCode_Tab);
      s.Pump(1);
      order.push_back(target());
    }
    // The tab group also holds a text view after the fields.
    PaneIDT third = layout == 1110 ? PaneID("Nam1") : PaneID("Note");
    PaneIDT fourth = layout == 1110 ? PaneID("Nam2") : PaneID("Nam1");
    EXPECT_EQ(order, (std::vector<PaneIDT>{PaneID("Nam2"), PaneID("Pass"), third, fourth}))
        << layout;
    // The dialog's round ended on Nam2 and the group's on Nam1, so both are put back to the first
    // field before going backwards.
    LCommander::SwitchTarget(Field(w, "Nam1"));
    s.Key(char_Tab, keyCode_Tab, shiftKey);
    s.Pump(1);
    EXPECT_EQ(target(), layout == 1110 ? PaneID("Pass") : PaneID("Note"))
        << layout << ": backwards it wraps too";
    s.Key(char_Tab, keyCode_Tab, shiftKey);
    s.Pump(1);
    EXPECT_EQ(target(), layout == 1110 ? PaneID("Nam2") : PaneID("Pass")) << layout;
    delete w;
  }
}

TEST(TextEditView, TextWrapsAndTheImageGrowsWithIt) {
  kit::TestSession s{"kit_tests.rsrc"};
  RegisterTestClasses();
  LWindow* w = LWindow::CreateWindow(1111, s.Top());
  w->Show();
  auto* view = dynamic_cast<LTextEditView*>(w->FindPaneByID(PaneID("Note")));
  ASSERT_NE(view, nullptr);
  LCommander::SwitchTarget(view);
  EXPECT_EQ(TENumberOfLines(view->GetMacTEH()), 1);
  // Puts the caret after the five characters of "Notes", so the typing extends the text.
  TESetSelect(5, 5, view->GetMacTEH());
  Type(s, " and more words to wrap");
  s.Key(char_Return, keyCode_Return);
  s.Pump(1);
  Type(s, "end");
  EXPECT_EQ(view->GetText(), "Notes and more words to wrap\rend");
  SInt16 lines = TENumberOfLines(view->GetMacTEH());
  // The one Return accounts for two lines at most, so a third shows that the long line was
  // wrapped.
  EXPECT_GE(lines, 3);
  SDimension32 image;
  view->GetImageSize(image);
  EXPECT_GE(image.height, TEGetHeight(lines, 1, view->GetMacTEH()));
  // Tab is not typed: it moves the target on.
  s.Key(char_Tab, keyCode_Tab);
  s.Pump(1);
  EXPECT_NE(LCommander::GetTarget(), view);
  EXPECT_EQ(view->GetText(), "Notes and more words to wrap\rend");
  delete w;
}
