/*
 * Runs the key filters, the UUI pane helpers, the scope guards and the frame attachment against
 * live windows built from a test resource file. Apart from the nested listener test, which needs
 * no window, the tests go through Kit: it opens a session, registers the classes and makes a
 * window by layout number. A test then finds a pane by its four-character ID, acts on it, and
 * reads back its state, its pixels or whether its port still waits for an update. Classes must be
 * registered before a window is made, and a port must be clean before a test can tell that
 * something dirtied it.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "core/base/DecimalText.h"
#include "core/uikit/CVXEditText.h"
#include "core/uikit/CVXWindow.h"
#include "core/uikit/UIGuards.h"
#include "core/uikit/UIKitClasses.h"
#include "core/uikit/UUI.h"
#include "platform/classlib/LMenuController.h"
#include "platform/quickdraw/QuickDraw.h"
#include "platform/uitest/TestSession.h"
#include "platform/windowmgr/Ports.h"

namespace {

using kit::PaneID;

struct Kit {
  // A member is built before the constructor's body runs, so the session is already open when the
  // classes are registered.
  kit::TestSession s{"uikit_windows.rsrc"};
  Kit() {
    RegisterUIKitClasses();
    CVXWindow::Initialize();
  }
  // The decimal point setting outlives the window and the session, so it is set to 0 again here. A
  // test that chose '.' would otherwise pass its choice on to the next.
  ~Kit() { vx::SetLocalizedDecPointChar(0); }
  // The window is shown and drawn at once, which leaves no update pending. The cast is unchecked,
  // so the layout must be one that builds a CVXWindow.
  CVXWindow* Make(ResIDT id) {
    auto* w = static_cast<CVXWindow*>(LWindow::CreateWindow(id, s.Top()));
    w->Show();
    w->UpdatePort();
    return w;
  }
};

TEST(KeyFilters, DecimalFieldTakesDigitsAndOnePoint) {
  Kit k;
  vx::SetLocalizedDecPointChar('.');
  CVXWindow* w = k.Make(2710);
  auto* field = dynamic_cast<LEditText*>(w->FindPaneByID(PaneID("Nxt ")));
  field->SetText("12.5");
  struct Case {
    SInt16 selStart, selEnd;
    UInt16 c;
    EKeyStatus status;
    const char* what;
  };
  // In "12.5" the point lies between offsets 2 and 3, and 4 is the end. A '.' typed at 4 would
  // make a second point and is refused; typed over the selection 2 to 3 it takes the old point's
  // place and is accepted.
  const Case cases[] = {
      {4, 4, '.', keyStatus_Reject, "a second point"},
      {2, 3, '.', keyStatus_Input, "the point selected is replaced"},
      {4, 4, '7', keyStatus_Input, "a digit"},
      {4, 4, '-', keyStatus_Reject, "a minus sign"},
      {4, 4, 'a', keyStatus_Reject, "a letter"},
      {4, 4, char_Return, keyStatus_PassUp, "Return goes up"},
      {4, 4, char_Backspace, keyStatus_TEDelete, "delete"},
      {4, 4, char_LeftArrow, keyStatus_TECursor, "a cursor key"},
  };
  for (const Case& c : cases) {
    TESetSelect(c.selStart, c.selEnd, field->GetMacTEH());
    UInt16 code = c.c;
    EXPECT_EQ(UUIKeyFilters::DecimalField(field->GetMacTEH(), c.c, code, 0), c.status) << c.what;
  }
}

TEST(KeyFilters, PrintingCharFieldRefusesACharacterThatWouldNotFitWhole) {
  struct Case {
    std::string typed, after;
    const char* what;
  };
  // "abcd" with a limit of 5 leaves room for one byte. A two-byte character would need 4 + 2 = 6
  // and a three-byte one 7, so both are refused as a whole. The x after them then fits, which also
  // shows that no stray lead byte was left behind.
  const Case cases[] = {
      {"\xC3\xA9x", "abcdx", "a two-byte character one short of the limit"},
      {"\xE2\x82\xACx", "abcdx", "a three-byte character"},
      {"x", "abcdx", "a single byte still fits"},
  };
  for (const Case& c : cases) {
    // A new session for each case keeps a half-typed character or an old text from reaching the
    // next one.
    Kit k;
    CVXWindow* w = k.Make(2710);
    auto* field = dynamic_cast<CVXEditText*>(w->FindPaneByID(PaneID("Nxt ")));
    field->SetKeyFilter(&UUIKeyFilters::PrintingCharField);
    field->SetMaxChars(5);
    field->SetText("abcd");
    LCommander::SwitchTarget(field);
    TESetSelect(4, 4, field->GetMacTEH());
    // A multi-byte character arrives as one key event per byte, so the filter has to judge it from
    // its first byte on. The pump then makes one pass for each byte.
    for (char byte : c.typed) k.s.Key(byte);
    k.s.Pump(static_cast<int>(c.typed.size()));
    EXPECT_EQ(field->GetText(), c.after) << c.what;
  }
}

TEST(PaneUtilities, SetDescriptorWithTheFlagLeavesAnEqualTextAlone) {
  Kit k;
  CVXWindow* w = k.Make(2710);
  auto* field = dynamic_cast<LEditText*>(w->FindPaneByID(PaneID("Nxt ")));
  field->SetText("same");
  // Setting the text marked the port for an update. Drawing clears that mark, so the next check
  // sees only what SetDescriptor does.
  w->UpdatePort();
  // The strings are Pascal strings whose first byte is the length. The call with the flag comes
  // first because the one without it dirties the port even for an equal text.
  UUI::SetDescriptor(w, PaneID("Nxt "), reinterpret_cast<const unsigned char*>("\4same"), true);
  EXPECT_FALSE(kit::PortNeedsUpdate(w->GetMacPort())) << "untouched";
  UUI::SetDescriptor(w, PaneID("Nxt "), reinterpret_cast<const unsigned char*>("\4same"), false);
  EXPECT_TRUE(kit::PortNeedsUpdate(w->GetMacPort())) << "set anyway";
  UUI::SetDescriptor(w, PaneID("Nxt "), reinterpret_cast<const unsigned char*>("\5other"), true);
  EXPECT_EQ(field->GetText(), "other");
}

TEST(PaneUtilities, PopupMenusAreEditedByItem) {
  Kit k;
  CVXWindow* w = k.Make(2700);
  const long unit = PaneID("Unit");
  auto* popup = dynamic_cast<LMenuController*>(w->FindPaneByID(unit));
  // The counts below build on this 3: two appends make 5, deleting item 1 leaves 4, and deleting
  // item 0 leaves none.
  ASSERT_EQ(popup->GetMenuItemCount(), 3);
  EXPECT_EQ(UUI::AppendMenu(w, unit, reinterpret_cast<const unsigned char*>("\4more"), 77, 0, true),
            4);
  EXPECT_EQ(UUI::GetMenuItemRefCon(w, unit, 4), 77u) << "index 0: the new item";
  // The new item becomes the fifth, but the value 88 goes to item 3. The index chooses which item
  // gets the value, not where the text is inserted.
  UUI::AppendMenu(w, unit, reinterpret_cast<const unsigned char*>("\4last"), 88, 3, true);
  EXPECT_EQ(UUI::GetMenuItemRefCon(w, unit, 3), 88u) << "index 3: item 3";
  EXPECT_EQ(UUI::GetMenuItemRefCon(w, unit, 9), 0u) << "no such item";
  Str255 text;
  UUI::GetMenuInfoText(w, unit, text, 2);
  // Byte 0 of a Str255 is the length and the characters start at byte 1.
  EXPECT_EQ(std::string(reinterpret_cast<char*>(text + 1), text[0]), "inches");

  UUI::DeleteMenuItem(w, unit, 1);
  EXPECT_EQ(popup->GetMenuItemCount(), 4);
  UUI::DeleteMenuItem(w, unit, 0);
  EXPECT_EQ(popup->GetMenuItemCount(), 0) << "item 0 empties the menu";
  EXPECT_EQ(UUI::AppendMenu(w, PaneID("butn"), reinterpret_cast<const unsigned char*>("\1x"), 1, 0,
                            false),
            0)
      << "not a popup";
}

TEST(PaneUtilities, DisableTakesTheKeyboardTargetAwayFirst) {
  Kit k;
  CVXWindow* w = k.Make(2710);
  auto* field = dynamic_cast<LEditText*>(w->FindPaneByID(PaneID("Nxt ")));
  LCommander::SwitchTarget(field);
  UUI::Disable(w, PaneID("Nxt "));
  EXPECT_FALSE(field->IsTarget());
  // The target moves up to the field's super commander instead of becoming null, so keys still
  // have somewhere to go.
  EXPECT_EQ(LCommander::GetTarget(), field->GetSuperCommander());
  EXPECT_FALSE(field->IsEnabled());
}

TEST(PaneUtilities, FrontWindowCountsFloatingWindows) {
  Kit k;
  k.Make(2700);
  // With one ordinary window the helper and the Window Manager's own call must agree. The palette
  // added next is the case where floating windows count.
  EXPECT_EQ(UUI::FrontWindow(), ::FrontWindow());
  CVXWindow* palette = k.Make(2701);
  EXPECT_EQ(UUI::FrontWindow(), palette->GetMacWindow());
}

TEST(PaneUtilities, UpdatePortDrawsWithoutAPumpPass) {
  Kit k;
  CVXWindow* w = k.Make(2700);
  // Refresh only marks the area as needing to be drawn. The mark stays until an update, which
  // UpdatePort forces from the pane alone.
  w->FindPaneByID(PaneID("butn"))->Refresh();
  ASSERT_TRUE(kit::PortNeedsUpdate(w->GetMacPort()));
  UUI::UpdatePort(w->FindPaneByID(PaneID("butn")));
  EXPECT_FALSE(kit::PortNeedsUpdate(w->GetMacPort()));
}

// Counts what a listener hears.
struct Ear : LListener {
  int heard = 0;
  void ListenToMessage(MessageT, void*) override { ++heard; }
};

TEST(Guards, NestedListenerStopsRestartOnlyWhenTheOutermostEnds) {
  Ear ear;
  {
    StStopListener outer(&ear);
    {
      // The inner guard finds the listener already stopped, so it must do nothing at its end. If
      // it restarted the listener, messages would get through while the outer guard still holds.
      StStopListener inner(&ear);
      EXPECT_FALSE(ear.IsListening());
    }
    EXPECT_FALSE(ear.IsListening()) << "the inner guard stopped nothing";
  }
  EXPECT_TRUE(ear.IsListening());
  // The start guard is tried from the opposite state: it wakes a stopped listener and must leave
  // it stopped again.
  ear.StopListening();
  {
    StStartListener start(&ear);
    EXPECT_TRUE(ear.IsListening());
  }
  EXPECT_FALSE(ear.IsListening());
}

TEST(Guards, BroadcasterAndAttachmentComeBackAsTheyWere) {
  Kit k;
  CVXWindow* w = k.Make(2700);
  auto* button = dynamic_cast<LBroadcaster*>(w->FindPaneByID(PaneID("butn")));
  {
    StStopBroadcaster stop(w, PaneID("butn"));
    EXPECT_FALSE(button->IsBroadcasting());
    StStopBroadcaster none(w, PaneID("Unit") + 1);  // no such pane: nothing
  }
  EXPECT_TRUE(button->IsBroadcasting());

  // Two attachments are used so that the place in the list can be checked as well as the
  // membership. Attachments run in list order, so a guard that put one back elsewhere would change
  // behaviour.
  auto* first = new LAttachment(msg_Event, true);
  auto* second = new LAttachment(msg_Event, true);
  w->AddAttachment(first, nullptr, true);
  w->AddAttachment(second, nullptr, true);
  {
    StStopAttachment off(w, second);
    EXPECT_FALSE(w->GetAttachmentsList().ContainsItem(second));
  }
  EXPECT_EQ(w->GetAttachmentsList()[1], second) << "back in front";
  EXPECT_EQ(second->GetOwnerHost(), w);
}

TEST(Guards, HideItemActsOnlyOnAnExposedPane) {
  Kit k;
  CVXWindow* w = k.Make(2700);
  LPane* button = w->FindPaneByID(PaneID("butn"));
  {
    StHideItem hide(button);
    EXPECT_FALSE(button->IsVisible());
  }
  EXPECT_TRUE(button->IsVisible());
  // The pane is hidden before the guard is made. The guard must remember that it hid nothing, or
  // its end would show a pane that someone else had hidden.
  button->Hide();
  {
    StHideItem hide(w, PaneID("butn"));
    EXPECT_FALSE(button->IsVisible());
  }
  EXPECT_FALSE(button->IsVisible()) << "still hidden at the end";
}

TEST(Guards, ItemClipOutKeepsThePanesPixelsWhileTheViewDraws) {
  Kit k;
  CVXWindow* w = k.Make(2700);
  LPane* button = w->FindPaneByID(PaneID("butn"));
  Rect frame;
  button->CalcPortFrameRect(frame);
  auto pixel = [&](SInt16 h, SInt16 v) { return kit::PixelAt(w->GetMacPort(), h, v).red; };
  // The pixel is sampled one in from the button's corner before the painting, to be compared with
  // the same spot afterwards.
  UInt16 inside = pixel(static_cast<SInt16>(frame.left + 1), static_cast<SInt16>(frame.top + 1));
  // PaintRect draws in the current port, so the window must be focused before the guard clips the
  // button out of it.
  w->FocusDraw();
  {
    StItemClipOut clip(w, PaneID("butn"));
    Rect all{0, 0, 200, 300};
    PaintRect(&all);
  }
  EXPECT_EQ(pixel(static_cast<SInt16>(frame.left + 1), static_cast<SInt16>(frame.top + 1)), inside);
  EXPECT_EQ(pixel(5, 5), 0) << "the rest was painted black";
  EXPECT_TRUE(kit::PortNeedsUpdate(w->GetMacPort())) << "the pane is refreshed at the end";
}

TEST(FrameAttachment, DrawsTheThreeKindsWithAndWithoutTheCaption) {
  Kit k;
  CVXWindow* w = k.Make(2720);
  EXPECT_TRUE(k.s.MatchesGolden(w, "core/uikit/tests/golden/frame-attachments"));
  // A title sits in a gap of its frame's top line: the line runs beside the
  // title's middle and leaves the background under the title and either side.
  CGrafPtr port = w->GetMacPort();
  const RGBColor back = kit::PixelAt(port, 2, 2);
  auto isBack = [&](SInt16 h, SInt16 v) {
    RGBColor c = kit::PixelAt(port, h, v);
    return c.red == back.red && c.green == back.green && c.blue == back.blue;
  };
  for (const char* id : {"Wel1", "Edt1", "Grp1"}) {
    SCOPED_TRACE(id);
    Rect frame;
    w->FindPaneByID(PaneID(id))->CalcPortFrameRect(frame);
    // The box starts inside out, so the first dark pixel sets all four sides. If no pixel is dark
    // it stays that way and the assertion below fails.
    SInt16 inkLeft = frame.right, inkRight = frame.left, inkTop = frame.bottom,
           inkBottom = frame.top;
    for (SInt16 v = frame.top; v < frame.top + 20; ++v)
      for (SInt16 h = frame.left; h < frame.right; ++h)
        if (kit::PixelAt(port, h, v).red < 0x6000) {
          inkLeft = std::min(inkLeft, h);
          // Right and bottom are kept one past the last dark pixel. A pixel at h = 40 gives
          // inkRight = 41, and the later probe at inkRight + 1 looks at 42.
          inkRight = std::max(inkRight, static_cast<SInt16>(h + 1));
          inkTop = std::min(inkTop, v);
          inkBottom = std::max(inkBottom, static_cast<SInt16>(v + 1));
        }
    ASSERT_LT(inkLeft, inkRight) << "the title shows";
    // The scan goes down a column 20 pixels in from the right edge, beside the title, until it
    // leaves the background. That row is the frame's top line.
    SInt16 line = frame.top;
    while (line < frame.bottom && isBack(static_cast<SInt16>(frame.right - 20), line)) ++line;
    EXPECT_GT(line, inkTop);
    EXPECT_LT(line, inkBottom);
    // On the line's own row, the pixels just outside the title on both sides must be background,
    // which proves the gap.
    EXPECT_TRUE(isBack(static_cast<SInt16>(inkLeft - 2), line));
    EXPECT_TRUE(isBack(static_cast<SInt16>(inkRight + 1), line));
  }
}

}  // namespace
