// The tabs control: tabs from a 'tab#' list, the value as the selected
// tab's index, the tab data tags and the tab count as the maximum value.

#include <gtest/gtest.h>

#include <cstring>

#include "platform/classlib/LTabsControl.h"
#include "platform/events/Input.h"
#include "platform/uitest/TestSession.h"
#include "platform/uitest/tests/KitTestSupport.h"

using kit::PaneID;

namespace {

// The title becomes a Pascal string of at most 255 characters in a zeroed record.
ControlTabInfoRec Info(const char* title, SInt16 icon = 0) {
  ControlTabInfoRec info{};
  info.iconSuiteID = icon;
  info.name[0] = static_cast<UInt8>(std::strlen(title));
  std::memcpy(info.name + 1, title, info.name[0]);
  return info;
}

// Reads the title back through the tab data tag and checks that a whole record of 260 bytes was
// reported. For an index without a tab GetDataTag throws, and the exception passes to the caller.
std::string Title(LTabsControl* tabs, SInt16 index) {
  ControlTabInfoRec info{};
  Size size = 0;
  tabs->GetDataTag(index, kControlTabInfoTag, sizeof info, &info, &size);
  EXPECT_EQ(size, 260);
  return std::string(reinterpret_cast<char*>(info.name + 1), info.name[0]);
}

// A click at a point of the control's local coordinates.
void ClickAt(kit::TestSession& s, LWindow* w, LTabsControl* tabs, SInt16 h, SInt16 v) {
  // The point starts in local coordinates and must go through port to global ones, in that order,
  // because the click is made in global coordinates.
  Point p{v, h};
  tabs->LocalToPortPoint(p);
  w->PortToGlobalPoint(p);
  kit::Input::Click(p);
  s.Pump(2);
}

}  // namespace

TEST(TabsControl, TabsComeFromTheListAndAClickOnOneSelectsItAndBroadcastsOnce) {
  kit::TestSession s{"kit_tests.rsrc"};
  LWindow* w = LWindow::CreateWindow(1040, s.Top());
  w->Show();
  auto* tabs = dynamic_cast<LTabsControl*>(w->FindPaneByID(PaneID("TABS")));
  ASSERT_NE(tabs, nullptr);
  ControlKind kind;
  ASSERT_EQ(GetControlKind(tabs->GetMacControl(), &kind), noErr);
  EXPECT_EQ(kind.kind, Fcc("tabs"));
  EXPECT_EQ(tabs->GetValue(), 1) << "loading selects the first tab";
  EXPECT_EQ(tabs->GetMinValue(), 1);
  EXPECT_EQ(tabs->GetMaxValue(), 3);
  EXPECT_EQ(Title(tabs, 3), "Three");

  // Widths: the title's at the system size + 24, + 20 with an icon; the
  // tabs touch.
  auto* imp = dynamic_cast<LGATabsControlImp*>(tabs->GetControlImp());
  ASSERT_NE(imp, nullptr);
  Rect r1, r2, r3;
  imp->CalcTabRect(1, r1);
  imp->CalcTabRect(2, r2);
  imp->CalcTabRect(3, r3);
  // TextWidth measures with the current port's text settings, so the port and the size are set
  // before titleWidth is called; size 0 is the system size.
  SetPortWindowPort(w->GetMacWindow());
  TextSize(0);
  auto titleWidth = [&](SInt16 index) {
    std::string t = Title(tabs, index);
    return TextWidth(t.data(), 0, SInt16(t.size()));
  };
  EXPECT_EQ(r2.left, r1.right);
  EXPECT_EQ(r2.right - r2.left, titleWidth(2) + 24);
  EXPECT_EQ(r3.left, r2.right);
  // The third tab is the one with an icon, so it is 44 pixels wider than its title.
  EXPECT_EQ(r3.right - r3.left, titleWidth(3) + 24 + 20);
  EXPECT_EQ(r3.bottom, 20) << "large tabs are 20 high";

  ValueListener l;
  tabs->AddListener(&l);
  ClickAt(s, w, tabs, 60, 10);
  EXPECT_EQ(tabs->GetValue(), 2);
  ClickAt(s, w, tabs, 60, 10);   // the tab already selected
  ClickAt(s, w, tabs, 200, 10);  // beside the last tab
  ClickAt(s, w, tabs, 60, 100);  // the panel
  // One message for four clicks: only the first changed the value. The listener was added after
  // loading, so the initial selection is not in the list.
  EXPECT_EQ(l.heard, (std::vector<std::pair<MessageT, SInt32>>{{4000, 2}}));

  tabs->SetValue(3);
  // Setting the value from code moves the implementation's current tab as well.
  EXPECT_EQ(imp->GetCurrentTabIndex(), 3);
  tabs->SetValue(7);
  EXPECT_EQ(tabs->GetValue(), 3) << "held to the tabs";
}

TEST(TabsControl, TheLookHasEveryTitleAndTheIcon) {
  kit::TestSession s{"kit_tests.rsrc"};
  LWindow* w = LWindow::CreateWindow(1040, s.Top());
  w->Show();
  auto* tabs = dynamic_cast<LTabsControl*>(w->FindPaneByID(PaneID("TABS")));
  ASSERT_NE(tabs, nullptr);
  // With the second tab selected, the golden image shows the third tab and its icon unselected.
  tabs->SetValue(2);
  w->UpdatePort();
  EXPECT_TRUE(s.MatchesGolden(w, "tabs-look"));

  // The icon's red half (200, 40, 40), 12 pixels into the third tab.
  Rect r3;
  dynamic_cast<LGATabsControlImp*>(tabs->GetControlImp())->CalcTabRect(3, r3);
  Point p{SInt16(r3.top + 10), SInt16(r3.left + 15)};
  tabs->LocalToPortPoint(p);
  w->FocusDraw();  // port coordinates again after the control view drew
  RGBColor c = kit::PixelAt(w->GetMacPort(), p.h, p.v);
  // Colour channels are 16 bits wide; the high byte is the 8-bit value, so 0xC8C8 gives 200.
  EXPECT_EQ(c.red >> 8, 200);
  EXPECT_EQ(c.green >> 8, 40);
}

TEST(TabsControl, DataTagsTitleEnableAndPlaceTheContent) {
  kit::TestSession s{"kit_tests.rsrc"};
  LWindow* w = LWindow::CreateWindow(1040, s.Top());
  w->Show();
  auto* tabs = dynamic_cast<LTabsControl*>(w->FindPaneByID(PaneID("TABS")));
  ASSERT_NE(tabs, nullptr);

  ControlTabInfoRec info = Info("Colour", 1100);
  tabs->SetDataTag(2, kControlTabInfoTag, sizeof info, &info);
  EXPECT_EQ(Title(tabs, 2), "Colour");
  // Writes to an index outside 1 to 3 are ignored without an error, while reading a tab's info
  // there throws, as the block below expects.
  tabs->SetDataTag(4, kControlTabInfoTag, sizeof info, &info);  // no such tab: nothing
  tabs->SetDataTag(0, kControlTabInfoTag, sizeof info, &info);
  try {
    Title(tabs, 4);
    ADD_FAILURE() << "reading a tab that does not exist";
  } catch (const LException& e) {
    EXPECT_EQ(e.GetErrorCode(), errInvalidPartCode);
  }

  Rect content{};
  Size size = 0;
  // Index 0 addresses the control as a whole; the content rectangle belongs to no single tab. Its
  // 8 bytes are four 16-bit coordinates.
  tabs->GetDataTag(0, kControlTabContentRectTag, sizeof content, &content, &size);
  EXPECT_EQ(size, 8);
  // The panel below the 20-pixel tabs, inside its frame and a margin.
  EXPECT_EQ(content.top, 24);
  EXPECT_EQ(content.left, 4);
  EXPECT_EQ(content.bottom, 196);
  EXPECT_EQ(content.right, 296);

  auto enabled = [&](SInt16 index) {
    // 99 is none of the states the tag returns, so finding it afterwards proves that nothing was
    // written.
    UInt8 state = 99;
    tabs->GetDataTag(index, kControlTabEnabledFlagTag, 1, &state);
    return int{state};
  };
  Boolean off = false;
  tabs->SetDataTag(3, kControlTabEnabledFlagTag, 1, &off);
  EXPECT_EQ(enabled(3), 0);
  // The flag is written as a Boolean but read as a state: 0 for a disabled tab, 2 for an enabled
  // one, and 1 for an enabled tab in a disabled control.
  EXPECT_EQ(enabled(1), 2);
  EXPECT_EQ(enabled(9), 99) << "no tab: nothing written";
  ValueListener l;
  tabs->AddListener(&l);
  // A Point is v, h: 10 down, in the middle of the 20-pixel strip, and 150 across.
  Point p{10, 150};  // on tab 3
  tabs->LocalToPortPoint(p);
  w->PortToGlobalPoint(p);
  kit::Input::Click(p);
  s.Pump(2);
  EXPECT_TRUE(l.heard.empty()) << "a disabled tab takes no click";
  tabs->Disable();
  // Tab 1 was never disabled itself; its state drops from 2 to 1 because the whole control is off.
  EXPECT_EQ(enabled(1), 1) << "latent while the control is off";
}

TEST(TabsControl, TheMaximumValueIsTheTabCount) {
  kit::TestSession s{"kit_tests.rsrc"};
  LWindow* w = LWindow::CreateWindow(1040, s.Top());
  auto* tabs = dynamic_cast<LTabsControl*>(w->FindPaneByID(PaneID("TABS")));
  auto* imp = dynamic_cast<LGATabsControlImp*>(tabs->GetControlImp());
  ValueListener l;
  tabs->AddListener(&l);
  tabs->SetValue(3);
  // Lowering the maximum removes tabs from the end. Value 3 no longer has a tab, so it falls to 2,
  // and the listener hears that change.
  tabs->SetMaxValue(2);  // the selected last tab goes: the new last one follows
  EXPECT_EQ(imp->GetTabCount(), 2);
  EXPECT_EQ(tabs->GetValue(), 2);
  tabs->SetMaxValue(0);
  EXPECT_EQ(imp->GetTabCount(), 0);
  // Value 0 means no tab is selected, the only value possible without tabs.
  EXPECT_EQ(tabs->GetValue(), 0);
  EXPECT_EQ(imp->GetCurrentTabIndex(), 0);
  tabs->SetMaxValue(2);
  EXPECT_EQ(imp->GetTabCount(), 2);
  EXPECT_EQ(tabs->GetValue(), 0) << "new tabs are not selected";
  EXPECT_EQ(Title(tabs, 2), "");
  // Three messages for the changes to 3, 2 and 0. Growing back to two tabs leaves the value at 0
  // and so sends nothing.
  EXPECT_EQ(l.heard, (std::vector<std::pair<MessageT, SInt32>>{{4000, 3}, {4000, 2}, {4000, 0}}));

  // A list that does not exist gives a control without tabs.
  auto* none = dynamic_cast<LTabsControl*>(w->FindPaneByID(PaneID("NONE")));
  ASSERT_NE(none, nullptr);
  auto* noneImp = dynamic_cast<LGATabsControlImp*>(none->GetControlImp());
  // The control and its implementation still exist and answer normally, with a count and value of
  // 0.
  EXPECT_EQ(noneImp->GetTabCount(), 0);
  EXPECT_EQ(none->GetValue(), 0);
  EXPECT_EQ(noneImp->GetStripHeight(), 19) << "small tabs";
}
