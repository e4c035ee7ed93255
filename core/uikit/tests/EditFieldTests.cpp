/*
 * Sends keys and clicks to a window of edit fields and checks what confirming does: the text is
 * tidied, a listener is told and may refuse, and the focus moves or stays. Input waits until the
 * session is pumped, and the confirm attachment sits on the top commander to see the events. Owner
 * records the broadcasts and writes its answer into the message's own parameter. Some tests call
 * Confirm directly instead. The last ones look at the focus change itself, with updates held back
 * and as drawn pixels.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "core/base/DecimalText.h"
#include "core/uikit/CVXEditText.h"
#include "core/uikit/CVXWindow.h"
#include "core/uikit/UIKitClasses.h"
#include "platform/events/Input.h"
#include "platform/quickdraw/QuickDraw.h"
#include "platform/uitest/TestSession.h"

namespace {

using kit::PaneID;

// Hears a field's messages; refuses "CoDc" when asked.
class Owner : public LListener {
 public:
  bool refuse = false;
  // In order of arrival, mixed from the three fields that Fields listens to.
  std::vector<MessageT> heard;
  // Grows only with msg_ConfirmText, so its indexes do not match those of heard.
  std::vector<bool> byUser;
  void ListenToMessage(MessageT message, void* ioParam) override {
    heard.push_back(message);
    // The parameter is cast for this message alone; other messages may carry something else or
    // nothing.
    if (message == msg_ConfirmText) {
      auto* param = static_cast<SConfParam*>(ioParam);
      byUser.push_back(param->byUser);
      // The answer goes back through the parameter, so the sender can read it once the broadcast
      // returns.
      param->refused = refuse;
    }
  }
  int Count(MessageT message) const {
    return static_cast<int>(std::count(heard.begin(), heard.end(), message));
  }
};

// Builds the window from its resource with a listener on three fields. The classes are registered
// before CreateWindow, which has to know them to make the panes.
struct Fields {
  kit::TestSession s{"uikit_windows.rsrc"};
  CVXWindow* window;
  Owner owner;
  Fields() {
    RegisterUIKitClasses();
    CVXWindow::Initialize();
    window = static_cast<CVXWindow*>(LWindow::CreateWindow(2710, s.Top()));
    window->Show();
    window->UpdatePort();
    for (const char* id : {"Num ", "Nxt ", "Emp "}) Field(id)->AddListener(&owner);
    s.Top()->AddAttachment(new CVXEditConfirmAttachment(msg_Event, true));
  }
  // The decimal point is shared by the whole process; without this a comma set by one test would
  // reach the next.
  ~Fields() { vx::SetLocalizedDecPointChar(0); }
  CVXEditText* Field(const char* id) {
    return dynamic_cast<CVXEditText*>(window->FindPaneByID(PaneID(id)));
  }
  // The field as the target with a text the user typed.
  CVXEditText* Typed(const char* id, const std::string& text) {
    CVXEditText* field = Field(id);
    LCommander::SwitchTarget(field);
    field->SetText("");
    for (char c : text) s.Key(c);
    // Runs one pass for each queued key, so the whole text is in the field before it is compared.
    s.Pump(static_cast<int>(text.size()));
    EXPECT_EQ(field->GetText(), text);
    // Drops the messages of the focus change and the typing, so a test sees only what follows.
    // byUser is not cleared.
    owner.heard.clear();
    return field;
  }
};

// Leading zeros go, but one stays when nothing or the decimal point follows: "000" gives "0" and
// "00.5" gives "0.5". With '.' as the point, the comma in "00,25" is an ordinary character, so
// both zeros are cut.
TEST(EditField, ConfirmingANumericFieldTidiesItsText) {
  struct Case {
    const char* before;
    char point;
    UInt32 options;
    const char* after;
  };
  const Case cases[] = {
      {"007", '.', 1, "7"},     {"000", '.', 1, "0"},   {"00.5", '.', 1, "0.5"},
      {"0050", '.', 1, "50"},   {"0", '.', 1, "0"},     {"5", '.', 1, "5"},
      {"", '.', 1, "0"},        {"", '.', 3, ""},       {"00,25", ',', 1, "0,25"},
      {"00,25", '.', 1, ",25"}, {"007", '.', 0, "007"},
  };
  for (const Case& c : cases) {
    Fields f;
    vx::SetLocalizedDecPointChar(c.point);
    // Bit 2 is tested first, so options 3 picks the field that may stay empty, 1 the plain numeric
    // one and 0 the field whose text is left as it is.
    CVXEditText* field = f.Field(c.options & 2 ? "Emp " : c.options ? "Num " : "Nxt ");
    field->SetText(c.before);
    EXPECT_FALSE(field->Confirm(false));
    EXPECT_EQ(field->GetText(), c.after) << c.before << " with '" << c.point << "'";
    EXPECT_EQ(f.owner.Count(msg_ConfirmText), 1);
  }
}

TEST(EditField, ConfirmingAnEmptyNumericTargetWritesZeroAndBecomesTheTargetAgain) {
  Fields f;
  CVXEditText* field = f.Field("Num ");
  LCommander::SwitchTarget(field);
  field->SetText("");
  // Forgets the first focus change, so the msg_BecameTarget expected below can only come from
  // Confirm.
  f.owner.heard.clear();
  field->Confirm(false);
  EXPECT_EQ(field->GetText(), "0");
  EXPECT_EQ(f.owner.heard, (std::vector<MessageT>{msg_BecameTarget, msg_ConfirmText}));
  EXPECT_TRUE(field->IsTarget());
}

TEST(EditField, TabConfirmsAndMovesOnWhenAccepted) {
  Fields f;
  CVXEditText* field = f.Typed("Num ", "012");
  EXPECT_TRUE(field->IsDirty());
  f.s.Key(char_Tab);
  f.s.Pump(1);
  EXPECT_EQ(field->GetText(), "12");
  EXPECT_EQ(f.owner.byUser, std::vector<bool>{true});
  EXPECT_FALSE(field->IsDirty());
  EXPECT_TRUE(f.Field("Nxt ")->IsTarget()) << "the focus moved on";
}

TEST(EditField, ReturnRefusedBroadcastsTheValueFirstAndKeepsTheFocus) {
  Fields f;
  CVXEditText* field = f.Typed("Num ", "9");
  f.owner.refuse = true;
  f.s.Key(char_Return);
  f.s.Pump(1);
  // The list is compared whole: a msg_BecameTarget in it would mean that the focus had left and
  // come back.
  EXPECT_EQ(f.owner.heard, (std::vector<MessageT>{Fcc("Valu"), msg_ConfirmText}));
  EXPECT_TRUE(field->IsTarget());
  EXPECT_FALSE(field->IsDirty()) << "a refusal confirms too";
}

TEST(EditField, KeysConfirmAnyFieldClicksOnlyADirtyOne) {
  Fields f;
  CVXEditText* field = f.Field("Nxt ");
  LCommander::SwitchTarget(field);
  f.s.Key(char_Tab);
  f.s.Pump(1);
  EXPECT_EQ(f.owner.Count(msg_ConfirmText), 1) << "Tab in a clean field";

  // Tab may have moved the focus, so the field is made the target again for the click.
  LCommander::SwitchTarget(field);
  f.owner.heard.clear();
  ASSERT_TRUE(f.s.Click(f.window, "butn"));
  f.s.Pump(3);
  EXPECT_EQ(f.owner.Count(msg_ConfirmText), 0) << "a click with the field clean";

  f.Typed("Nxt ", "4");
  ASSERT_TRUE(f.s.Click(f.window, "butn"));
  f.s.Pump(3);
  EXPECT_EQ(f.owner.Count(msg_ConfirmText), 1) << "a click with the field dirty";
}

TEST(EditField, AClickOnAButtonWhileTheDirtyTextIsRefusedIsSwallowed) {
  Fields f;
  CVXEditText* field = f.Typed("Num ", "3");
  f.owner.refuse = true;
  kit::Recorder heard(*f.window);
  ASSERT_TRUE(f.s.Click(f.window, "butn"));
  f.s.Pump(3);
  EXPECT_EQ(f.owner.Count(msg_ConfirmText), 1);
  // 42 is the message the button would send; the click that led to the refusal must not reach it.
  EXPECT_EQ(std::count(heard.Messages().begin(), heard.Messages().end(), 42), 0)
      << "the button was not pressed";
  EXPECT_TRUE(field->IsTarget());
}

TEST(EditField, ClicksInAnInactiveWindowOrOutsideAnyWindowNeverConfirm) {
  Fields f;
  auto* beside = static_cast<CVXWindow*>(LWindow::CreateWindow(2711, f.s.Top()));
  beside->Show();
  // Creating and showing the second window may bring it to the front, so the first is selected
  // again before typing.
  f.window->Select();
  f.window->UpdatePort();
  ASSERT_FALSE(beside->IsActive());
  CVXEditText* field = f.Typed("Num ", "8");
  // Point takes v first: this is 150 down and 650 across.
  kit::Input::Click(Point{150, 650});  // in the inactive window
  f.s.Pump(3);
  kit::Input::Click(Point{800, 1300});  // on the desktop
  f.s.Pump(3);
  EXPECT_EQ(f.owner.Count(msg_ConfirmText), 0);
  EXPECT_TRUE(field->IsDirty());
}

TEST(EditField, TheFieldOfATextEditRecordIsFoundOnlyForDriverFields) {
  Fields f;
  CVXEditText* field = f.Field("Emp ");
  EXPECT_EQ(CVXEditText::FetchEditTextObject(field->GetMacTEH()), field);
  auto* plain = dynamic_cast<LEditText*>(f.window->FindPaneByID(PaneID("Plan")));
  ASSERT_NE(plain, nullptr);
  EXPECT_EQ(CVXEditText::FetchEditTextObject(plain->GetMacTEH()), nullptr);
  EXPECT_EQ(CVXEditText::FetchEditTextObject(nullptr), nullptr);
}

// The main window as the fields see it, with its updates held back.
struct HeldMainWindow : CMainWindowUpdates {
  // While null it matches no real window; the test sets it before installing the object.
  const LWindow* main = nullptr;
  Boolean IsMainWindow(const LWindow* window) const override { return window == main; }
  Boolean IsDisableUpdate() const override { return true; }
};

TEST(EditField, WhileTheMainWindowHoldsItsUpdatesTheFocusChangeDrawsNothingYet) {
  Fields f;
  HeldMainWindow held;
  held.main = f.window;
  CVXEditText::SetMainWindowUpdates(&held);
  CVXEditText* field = f.Field("Nxt ");
  // Clears the pending update first, so the one found below comes from the change of target.
  f.window->UpdatePort();
  f.owner.heard.clear();
  LCommander::SwitchTarget(field);
  EXPECT_EQ(f.owner.heard, std::vector<MessageT>{msg_BecameTarget});
  EXPECT_TRUE(kit::PortNeedsUpdate(f.window->GetMacPort())) << "drawn with the next update";
  // The fields share this pointer and held is a local, so it is taken back before held goes out of
  // scope.
  CVXEditText::SetMainWindowUpdates(nullptr);
}

TEST(EditField, ADriverWindowOfFieldsDrawsTheTargetWithItsTextSelected) {
  kit::TestSession s{"uikit_windows.rsrc"};
  s.HoldClock();
  RegisterUIKitClasses();
  CVXWindow::Initialize();
  LWindow* w = LWindow::CreateWindow(2730, s.Top());
  w->Show();
  w->Select();
  auto* resolution = dynamic_cast<CVXEditText*>(w->FindPaneByID(PaneID("Res ")));
  ASSERT_NE(resolution, nullptr);
  LCommander::SwitchTarget(resolution);
  resolution->SelectAll();
  w->UpdatePort();
  EXPECT_TRUE(s.MatchesGolden(w, "core/uikit/tests/golden/edit-fields"));
  // The target wears the focus ring at its edge; the other fields their
  // grey inset frame.
  w->FocusDraw();
  // Reads the frame's left edge at half height, away from the corners.
  auto edge = [&](const char* id) {
    Rect frame;
    w->FindPaneByID(PaneID(id))->CalcPortFrameRect(frame);
    return kit::PixelAt(w->GetMacPort(), frame.left, SInt16((frame.top + frame.bottom) / 2));
  };
  RGBColor ring = edge("Res "), plain = edge("Scl ");
  // Components run to 0xFFFF, so blue must lead red by almost a fifth of the range; a grey frame,
  // with both equal, would fail.
  EXPECT_GT(ring.blue, ring.red + 0x3000) << "the focus ring's light accent";
  EXPECT_EQ(plain.red, plain.blue) << "a grey frame";
  // Rules out white, which would also pass the test for equal red and blue.
  EXPECT_LT(plain.red, 0xC000);
}

}  // namespace
