// The driver's tab control and its tabs: layout of the tabs, selection by
// value and by click, the data tags, the tab looks and the drawn panel.

#include <array>
#include <cstring>
#include <set>

#include "core/uikit/CVXTabsControl.h"
#include "core/uikit/UIKitClasses.h"
#include "core/uikit/UVXDrawingUtils.h"
#include "core/uikit/tests/UIKitFixture.h"
#include "platform/appearance/Appearance.h"
#include "platform/bundles/CFBase.h"
#include "platform/bundles/CFString.h"
#include "platform/classlib/LException.h"
#include "platform/events/Input.h"
#include "platform/quickdraw/QuickDraw.h"

namespace {

constexpr RGBColor kDark{0x2222, 0x2222, 0x2222}, kTabGrey{0x4F4F, 0x4F4F, 0x4F4F},
    kPanelGrey{0xAAAA, 0xAAAA, 0xAAAA};

// A length-prefixed copy of a text, for the calls that take one.
struct PStr {
  // The length goes into a single byte, so a text may have at most 255 characters.
  explicit PStr(const char* text) {
    bytes[0] = static_cast<UInt8>(std::strlen(text));
    std::memcpy(bytes + 1, text, bytes[0]);
  }
  operator ConstStringPtr() const { return bytes; }
  Str255 bytes{};
};

kit::MouseSample Down(Point p) { return {p, true, 0, {}}; }
kit::MouseSample Up(Point p) { return {p, false, 0, {}}; }

// Hears what one broadcaster says, with the value it says it with.
struct Heard : LListener {
  std::vector<std::pair<MessageT, SInt32>> said;
  void ListenToMessage(MessageT m, void* p) override {
    // A message without a parameter is noted with the value 0; any other parameter is read as a
    // 32-bit value, as controls send it.
    said.emplace_back(m, p ? *static_cast<SInt32*>(p) : 0);
  }
};

// Opens window 2950 with its "Nrth" and "East" controls. The class registration is handed to the
// base, since the window's controls can be made only from registered classes. The pump gets the
// window drawn before a test reads its pixels.
struct Tabs : UIKitWindow {
  Tabs() : UIKitWindow(2950, RegisterUIKitClasses) { s.Pump(1); }
  CVXTabsControl* Control(const char* id) const { return dynamic_cast<CVXTabsControl*>(Pane(id)); }
  // The control leaves its tabs to an implementation object, which most of these tests ask
  // directly. Tab indexes there start at 1.
  CVXTabsControlImp* Imp(const char* id) const {
    return dynamic_cast<CVXTabsControlImp*>(Control(id)->GetControlImp());
  }
  CVXTabsButton* Tab(const char* id, SInt32 index) const {
    return Imp(id)->GetTabButtonByIndex(index);
  }
  // The frame of a tab in the window's port.
  Rect PortFrame(LPane* pane) const {
    Rect r;
    pane->CalcPortFrameRect(r);
    return r;
  }
  Point Global(Point port) const {
    w->PortToGlobalPoint(port);
    return port;
  }
  // The pixel of the port, as 8-bit channels.
  std::array<int, 3> At(SInt16 h, SInt16 v) const {
    // GetCPixel reads from the current port, so the window must be focused first. The shift by 8
    // keeps the high byte of each 16-bit channel.
    w->FocusDraw();
    RGBColor c;
    GetCPixel(h, v, &c);
    return {c.red >> 8, c.green >> 8, c.blue >> 8};
  }
  // A control made in code inside the window, as the main window makes the
  // thumbnail tabs.
  CVXTabsControl* Make(PaneIDT id, SInt32 left, UInt32 flags, UInt32 margin, SInt16 kind = 128,
                       ResIDT list = 0) {
    SPaneInfo pane;
    pane.paneID = id;
    pane.width = 300;
    pane.height = 200;
    pane.left = left;
    pane.top = 0;
    pane.superView = w;
    auto* c = new CVXTabsControl(pane, SViewInfo{}, id, kind, list, 1, flags, kDark, kTabGrey,
                                 kPanelGrey, margin, CVXTabsControlImp::class_ID);
    // A control built in code does not come from a layout resource, so nothing else finishes its
    // creation. The window is its superview and disposes of it, and the tests do not delete it.
    c->FinishCreate();
    return c;
  }
};

// Measures with the theme's system font in its active state, without wrapping, so that the
// expected tab widths follow the font in use instead of fixed numbers.
SInt16 ThemeWidth(const char* title) {
  CFStringRef text =
      CFStringCreateWithPascalString(nullptr, PStr(title), GetApplicationTextEncoding());
  Point size{0, 0};
  GetThemeTextDimensions(text, kThemeSystemFont, kThemeStateActive, false, &size, nullptr);
  CFRelease(text);
  return size.h;
}

// In the order top, left, bottom, right, as a vector so that a failed comparison prints all four
// numbers.
std::vector<int> Sides(const Rect& r) { return {r.top, r.left, r.bottom, r.right}; }

TEST(TabsControl, TabsFromTheListAbutInTheThemeFontAndTheFirstIsSelected) {
  Tabs t;
  for (const char* id : {"Nrth", "East"}) {
    SCOPED_TRACE(id);
    CVXTabsControlImp* imp = t.Imp(id);
    ASSERT_EQ(imp->GetTabButtonCount(), 3);
    // Runs along the tabs: across for the north control, down for the east one. Each tab must
    // begin exactly where the sum of the lengths before it ends, with no gap or overlap.
    SInt32 at = 0;
    const char* titles[] = {"A", "BB", "CCC"};
    for (SInt32 i = 1; i <= 3; ++i) {
      Rect r;
      t.Tab(id, i)->CalcLocalFrameRect(r);
      bool east = imp->IsEast();
      EXPECT_EQ(east ? r.top : r.left, at) << "tab " << i << " starts where the last ended";
      EXPECT_EQ(east ? r.right - r.left : r.bottom - r.top, 20) << "large tabs";
      SInt32 length = east ? r.bottom - r.top : r.right - r.left;
      // Without margin or icon a tab is 24 longer than its title. The length is the height on the
      // east side, as the tabs there are turned.
      EXPECT_EQ(length, ThemeWidth(titles[i - 1]) + 24);
      at += length;
    }
    EXPECT_EQ(imp->GetCurrentTabIndex(), 1);
    EXPECT_EQ(t.Control(id)->GetValue(), 1);
    EXPECT_EQ(t.Control(id)->GetMinValue(), 1);
    EXPECT_EQ(t.Control(id)->GetMaxValue(), 3);
  }
}

TEST(TabsControl, MarginsAndIconsWidenTabs) {
  Tabs t;
  CVXTabsControlImp* plain = t.Imp("Nrth");
  auto* wide = dynamic_cast<CVXTabsControlImp*>(t.Make('Wide', 0, 0, 5)->GetControlImp());
  ASSERT_NE(wide, nullptr);
  wide->AddTabButton(PStr("BB"), 0, false);
  wide->AddTabButton(PStr("BB"), CVXTabsButton::kNoIconID, false);
  wide->AddTabButton(PStr("BB"), 2900, false);
  SDimension16 size;
  // Tab 2 of the plain control has the same title, "BB", and no margin or icon, so its width is
  // the base for the three below.
  plain->GetTabButtonByIndex(2)->GetFrameSize(size);
  SInt16 base = size.width;
  std::vector<SInt16> widths;
  for (SInt32 i = 1; i <= 3; ++i) {
    wide->GetTabButtonByIndex(i)->GetFrameSize(size);
    widths.push_back(size.width);
  }
  EXPECT_EQ(widths, (std::vector<SInt16>{SInt16(base + 10), SInt16(base + 10), SInt16(base + 30)}))
      << "a margin of 5 on each side; an icon 20 more; 0 and 32767 are no icon";
  // Two tabs of base + 10 and one of base + 30 end at 3 * base + 50.
  EXPECT_EQ(wide->GetLastTabButtonLocation(), 3 * base + 50);
}

TEST(TabsControl, ContentRectangles) {
  Tabs t;
  Rect r;
  // Index 0 stands for the whole control here, not for a tab.
  t.Control("Nrth")->GetDataTag(0, kControlTabContentRectTag, sizeof r, &r);
  // The rectangle ends at column 298, where the shadow columns 298 and 299 of the drawing test
  // below begin.
  EXPECT_EQ(Sides(r), (std::vector<int>{26, 0, 192, 298}));
  Size size = 0;
  // The control has three tabs, yet index 5 is answered: the content rectangle does not depend on
  // a tab. The size of 8 is four 16-bit sides.
  t.Control("East")->GetDataTag(5, kControlTabContentRectTag, sizeof r, &r, &size);
  EXPECT_EQ(Sides(r), (std::vector<int>{0, 6, 198, 272}));
  EXPECT_EQ(size, 8);
}

TEST(TabsControl, SettingTheValueSelectsQuietlyAndTheCountFollowsTheMaximum) {
  Tabs t;
  CVXTabsControl* c = t.Control("Nrth");
  CVXTabsControlImp* imp = t.Imp("Nrth");
  // Two listeners, because the tabs and the control speak separately: setting the value must move
  // the selection without the tabs announcing it.
  Heard fromTabs, fromControl;
  for (SInt32 i = 1; i <= 3; ++i) t.Tab("Nrth", i)->AddListener(&fromTabs);
  c->AddListener(&fromControl);

  c->SetValue(2);
  EXPECT_TRUE(fromTabs.said.empty()) << "the tabs change quietly";
  EXPECT_EQ(c->GetValue(), 2);
  EXPECT_EQ(imp->GetSelectedTabButton(), t.Tab("Nrth", 2));
  EXPECT_FALSE(t.Tab("Nrth", 1)->IsSelected());
  EXPECT_TRUE(t.Tab("Nrth", 2)->IsSelected());

  // Removing an unselected tab keeps the selection; removing the selected
  // last one selects the new last one, and the control says so.
  c->SetValue(3);
  fromControl.said.clear();
  // The selected tab moves from index 3 to 2 when the first is removed, but its ID still comes
  // from 3. IDs stay with the tab and do not follow its position.
  imp->RemoveTabButtonAt(1);
  EXPECT_EQ(imp->GetSelectedTabButton()->GetValueMessage(), MakeTabButtonID(3));
  EXPECT_EQ(imp->GetCurrentTabIndex(), 2);
  // Brings the count back to three, so that the last tab can be selected and then cut off by the
  // maximum.
  imp->InsertTabButtonAt(PStr("A"), 0, 1);
  c->SetValue(3);
  fromControl.said.clear();
  // Lowering the maximum removes tabs from the end. The selected tab 3 goes, tab 2 takes over, and
  // the control announces the value 2.
  c->SetMaxValue(2);
  EXPECT_EQ(imp->GetTabButtonCount(), 2);
  EXPECT_EQ(imp->GetCurrentTabIndex(), 2);
  EXPECT_EQ(c->GetValue(), 2);
  ASSERT_FALSE(fromControl.said.empty());
  EXPECT_EQ(fromControl.said.front(), (std::pair<MessageT, SInt32>{Fcc("Nrth"), 2}));

  // With no tab left there is no selection either, and the value drops to 0, below the usual
  // minimum of 1.
  c->SetMaxValue(0);
  EXPECT_EQ(imp->GetTabButtonCount(), 0);
  EXPECT_EQ(imp->GetSelectedTabButton(), nullptr);
  EXPECT_EQ(c->GetValue(), 0);
  // Raising the maximum from zero adds tabs with empty titles and selects none of them. A caller
  // has to set the titles and the value itself.
  c->SetMaxValue(2);
  ASSERT_EQ(imp->GetTabButtonCount(), 2);
  EXPECT_EQ(imp->GetSelectedTabButton(), nullptr);
  Str255 title;
  // An empty title still counts as found: the call returns true and the length byte is 0.
  EXPECT_TRUE(imp->FindTabTitleByIndex(title, 2));
  EXPECT_EQ(title[0], 0);
}

TEST(TabsControl, IdentifiersStayUniquePastTheHundredth) {
  struct Case {
    SInt32 counter;
    // An ID has four characters. Up to 99 the number follows "tb", padded with spaces; from 100
    // the "b" gives way to the third digit, so 100 becomes "t100" and not a shortened number that
    // would match another tab.
    const char* id;
  } cases[] = {{1, "tb1 "}, {9, "tb9 "}, {10, "tb10"}, {99, "tb99"}, {100, "t100"}, {120, "t120"}};
  for (const Case& c : cases) EXPECT_EQ(MakeTabButtonID(c.counter), kit::PaneID(c.id)) << c.id;
  std::set<PaneIDT> ids;
  // 999 is the largest number that fits behind the "t".
  for (SInt32 i = 1; i <= 999; ++i) ids.insert(MakeTabButtonID(i));
  EXPECT_EQ(ids.size(), 999u);

  // A click on tab 100 of 120 selects tab 100.
  Tabs t;
  CVXTabsControl* c = t.Make('Many', 0, 1, 0);
  c->SetMaxValue(120);
  t.s.Pump(1);
  CVXTabsControlImp* imp = dynamic_cast<CVXTabsControlImp*>(c->GetControlImp());
  ASSERT_EQ(imp->GetTabButtonCount(), 120);
  // Tab 100 lies far below the window: select it as a finished click does.
  SInt32 one = 1;
  // A click first turns the tab on and then reports it. Both halves are done by hand here: the
  // value on the button, then its message to the implementation with a parameter of 1 for on.
  imp->GetTabButtonByIndex(100)->SetValue(1);
  imp->ListenToMessage(imp->GetTabButtonByIndex(100)->GetValueMessage(), &one);
  EXPECT_EQ(imp->GetCurrentTabIndex(), 100);
  EXPECT_EQ(c->GetValue(), 100);
}

TEST(TabsControl, DataTagsAtAnIndexWithNoTab) {
  Tabs t;
  CVXTabsControl* c = t.Control("Nrth");
  ControlTabInfoRec info{};
  try {
    // Reading the info of a missing tab throws, unlike the calls below, which pass over a missing
    // tab in silence.
    c->GetDataTag(4, kControlTabInfoTag, sizeof info, &info);
    ADD_FAILURE() << "no tab 4";
  } catch (const LException& e) {
    EXPECT_EQ(e.GetErrorCode(), errInvalidPartCode);
  }
  info.name[0] = 3;
  std::memcpy(info.name + 1, "New", 3);
  // Writing to index 4 of three tabs neither throws nor adds a tab, and index 0 is treated the
  // same way. The count is checked below.
  c->SetDataTag(4, kControlTabInfoTag, sizeof info, &info);
  c->SetDataTag(0, kControlTabInfoTag, sizeof info, &info);
  Boolean off = false;
  c->SetDataTag(4, kControlTabEnabledFlagTag, 1, &off);
  // A value that is neither on nor off, so an untouched buffer can be told from a written answer.
  UInt8 state = 0x55;
  c->GetDataTag(4, kControlTabEnabledFlagTag, 1, &state);
  EXPECT_EQ(state, 0x55) << "nothing written";
  EXPECT_EQ(t.Imp("Nrth")->GetTabButtonCount(), 3);

  // Retitling moves the tabs after it by the change of width.
  Rect third;
  t.Tab("Nrth", 3)->CalcLocalFrameRect(third);
  // No icon, so the width changes by the title alone.
  info.iconSuiteID = 0;
  info.name[0] = 5;
  std::memcpy(info.name + 1, "Wider", 5);
  c->SetDataTag(1, kControlTabInfoTag, sizeof info, &info);
  Rect moved;
  t.Tab("Nrth", 3)->CalcLocalFrameRect(moved);
  // Tabs abut, so tab 3 shifts by exactly the difference between the old and new widths of tab 1's
  // title; the fixed 24 cancels out.
  EXPECT_EQ(moved.left - third.left, ThemeWidth("Wider") - ThemeWidth("A"));
  ControlTabInfoRec back{};
  Size size = 0;
  c->GetDataTag(1, kControlTabInfoTag, sizeof back, &back, &size);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(back.name + 1), back.name[0]), "Wider");
  // Two 16-bit fields and a 256-byte name.
  EXPECT_EQ(size, 260);

  c->SetDataTag(2, kControlTabEnabledFlagTag, 1, &off);
  c->GetDataTag(2, kControlTabEnabledFlagTag, 1, &state, &size);
  EXPECT_EQ(state, triState_Off);
  EXPECT_EQ(size, 1);
}

TEST(TabsControl, AListOfThreeBytesOrLessGivesNoTabs) {
  const UInt8 bytes[] = {0, 1, 0, 2, 0, 0, 1, 'A', 0, 0, 0, 0, 0, 0, 0, 0, 1, 'B'};
  struct Case {
    size_t size;
    // An entry counts only when all of it is there. At 13 bytes the first lacks its last byte and
    // is dropped; at 14 it is whole. The 18 bytes begin a second entry that never completes, so
    // the count stays at 1.
    size_t tabs;
  } cases[] = {{0, 0}, {3, 0}, {4, 0}, {13, 0}, {14, 1}, {18, 1}};
  for (const Case& c : cases) {
    EXPECT_EQ(ReadTabList(bytes, c.size).size(), c.tabs) << c.size << " bytes";
  }
  std::vector<STabListEntry> one = ReadTabList(bytes, 14);
  ASSERT_EQ(one.size(), 1u);
  EXPECT_EQ(one.front().title, "A");
}

TEST(TabButtons, FaceColoursOfTheLooks) {
  Tabs t;
  CVXTabsButton* tab = t.Tab("Nrth", 2);
  struct Case {
    RGBColor unselected;
    bool pushed, disabled;
    // Pushing takes 0x1111 from each channel: 0x4F4F becomes 0x3E3E and 0xFFFF becomes 0xEEEE. A
    // channel that would go below zero stops there, as 0x0800 does. Disabling alone brings white
    // down to 0xF776.
    RGBColor face;
  } cases[] = {
      {kTabGrey, false, false, kTabGrey},
      {kTabGrey, true, false, {0x3E3E, 0x3E3E, 0x3E3E}},
      {{0x0800, 0x4F4F, 0xFFFF}, true, false, {0x0000, 0x3E3E, 0xEEEE}},
      {{0xFFFF, 0xFFFF, 0xFFFF}, false, true, {0xF776, 0xF776, 0xF776}},
  };
  for (const Case& c : cases) {
    tab->SetTabsColor(kDark, c.unselected);
    tab->SetPushedState(c.pushed);
    if (c.disabled) tab->Disable();
    RGBColor face = tab->CalcFaceColor();
    EXPECT_EQ((std::vector<int>{face.red, face.green, face.blue}),
              (std::vector<int>{c.face.red, c.face.green, c.face.blue}));
    // The same tab serves all the cases, so each one undoes its look before the next.
    tab->SetPushedState(false);
    tab->Enable();
  }
}

TEST(TabButtons, UnselectedTitlesAreDarkenedAndClampedAtBlack) {
  Tabs t;
  // The new control lies in the same place, and the pixels read below must come from it alone.
  t.Control("Nrth")->Hide();
  CVXTabsControl* c = t.Make('Thmb', 0, 0, 0);
  auto* imp = dynamic_cast<CVXTabsControlImp*>(c->GetControlImp());
  imp->SetTextTraitsID(16012);  // white
  // The last argument selects the tab, so tab 1 keeps the full text colour and tab 2 gets the
  // darkened one.
  imp->AddTabButton(PStr("HHHH"), 0, true);
  imp->AddTabButton(PStr("HHHH"), 0, false);
  t.s.Pump(1);
  // The lightest pixel of each title is the text colour.
  auto lightest = [&](SInt32 index) {
    Rect r;
    imp->GetTabButtonByIndex(index)->CalcTitleRect(r);
    // A Point takes the vertical first. The corner is converted to port coordinates, since At
    // reads the window's port.
    Point tl{r.top, r.left};
    imp->GetTabButtonByIndex(index)->LocalToPortPoint(tl);
    std::array<int, 3> best{0, 0, 0};
    for (SInt16 v = 0; v < r.bottom - r.top; ++v)
      for (SInt16 h = 0; h < r.right - r.left; ++h) {
        auto px = t.At(SInt16(tl.h + h), SInt16(tl.v + v));
        // The sum of the three channels serves as brightness. The strict comparison keeps the
        // first of equally light pixels.
        if (px[0] + px[1] + px[2] > best[0] + best[1] + best[2]) best = px;
      }
    return best;
  };
  // Glyph edges blend the text into the face: white stays neutral, the
  // darkened text keeps blue 8 above red and green.
  std::array<int, 3> selected = lightest(1), unselected = lightest(2);
  EXPECT_GE(selected[0], 0xF0);
  EXPECT_TRUE(selected[0] == selected[1] && selected[1] == selected[2]);
  EXPECT_GE(unselected[0], 0xB8);
  // White text lands between 0xB8 and 0xC4, that is 59 to 71 steps darker than 255.
  EXPECT_LE(unselected[0], 0xC4);
  EXPECT_EQ(unselected[0], unselected[1]);
  EXPECT_NEAR(unselected[2] - unselected[0], 8, 1);
}

TEST(TabButtons, IconAndTitlePlaces) {
  Tabs t;
  CVXTabsControl* c = t.Make('Icon', 0, 0, 4);
  auto* imp = dynamic_cast<CVXTabsControlImp*>(c->GetControlImp());
  CVXTabsButton* tab = imp->AddTabButton(PStr("Go"), 2900, false);
  ASSERT_TRUE(tab->HasIconSuite());
  Rect f, icon, title;
  tab->CalcLocalFrameRect(f);
  tab->CalcLocalIconRect(icon);
  tab->CalcTitleRect(title);
  // Moves the rectangle to the tab's own corner, so that the numbers hold wherever the tab lies.
  OffsetRect(&icon, SInt16(-f.left), SInt16(-f.top));
  // A 16 by 16 icon, 3 below the top and 11 from the left.
  EXPECT_EQ(Sides(icon), (std::vector<int>{3, 11, 19, 27}));
  EXPECT_EQ(title.left - f.left, 31 + 4);
  // The tab is wider than its text by 24, twice the margin of 4 and 20 for the icon, 52 in all.
  // Taking 35 off on the left and 15 on the right leaves the title 2 wider than its text.
  EXPECT_EQ(title.right - f.left, (f.right - f.left) - 11 - 4);
}

// An east tab's title is drawn level in an offscreen and turned onto the
// tab: it lies in a rectangle at the tab's left edge, as long as the level
// title rectangle is wide and starting as far below the tab's top as that
// rectangle starts right of its left.
TEST(TabButtons, AnEastTitleIsTurnedOntoTheTabsLeftEdge) {
  Tabs t;
  CVXTabsButton* tab = t.Tab("East", 3);  // "CCC", black on the unselected grey
  Rect f, r, face;
  tab->CalcLocalFrameRect(f);
  tab->CalcTitleRect(r);
  face = f;
  // Starts from the frame and is changed in place to the part the button itself covers, which is
  // the area searched for text.
  tab->CalcTabButtonRect(face);
  // A level title that starts 11 right of the frame's left edge would, once turned, start 11 below
  // its top. Width and height swap in the same way in the rectangle that follows.
  auto start = SInt16(f.top + (r.left - f.left));
  Rect d{start, f.left, SInt16(start + (r.right - r.left)), SInt16(f.left + (r.bottom - r.top))};
  Point origin{0, 0};
  tab->LocalToPortPoint(origin);
  int text = 0;
  for (SInt16 v = face.top; v < face.bottom; ++v)
    for (SInt16 h = face.left; h < face.right; ++h) {
      // The face is 0x4F, so a red value under 0x30 can only be the black text or its darker
      // edges.
      if (t.At(SInt16(origin.h + h), SInt16(origin.v + v))[0] >= 0x30) continue;
      ++text;
      ASSERT_TRUE(PtInRect(Point{v, h}, &d)) << "text at " << h << "," << v;
    }
  // Without this the test would also pass on a tab with no title drawn, as the loop would find
  // nothing to check.
  EXPECT_GT(text, 10);
}

TEST(TabButtons, HitTestsFollowTheShape) {
  Tabs t;
  CVXTabsButton* large = t.Tab("Nrth", 2);
  Rect f = t.PortFrame(large);
  EXPECT_FALSE(large->PointIsInFrame(f.left, f.top)) << "the end's transparent corner";
  // A rectangle's right edge is exclusive, so the last column inside is right - 1.
  EXPECT_FALSE(large->PointIsInFrame(f.right - 1, f.top));
  EXPECT_TRUE(large->PointIsInFrame(f.left + 1, f.bottom - 1));
  EXPECT_TRUE(large->PointIsInFrame((f.left + f.right) / 2, f.top + 1));
  // Large tabs are hit by their drawn shape and have no small-tab region.
  EXPECT_EQ(large->CalcSmallTabButtonRegion(), nullptr);

  // Kind 129 gives small tabs, 19 high instead of 20. They come from list 2950, so none are added
  // here.
  CVXTabsControl* small = t.Make('Smal', 0, 0, 0, 129, 2950);
  CVXTabsButton* tab =
      dynamic_cast<CVXTabsControlImp*>(small->GetControlImp())->GetTabButtonByIndex(2);
  f = t.PortFrame(tab);
  EXPECT_EQ(f.bottom - f.top, 19);
  EXPECT_TRUE(tab->PointIsInFrame(f.left, f.top)) << "a small tab answers for its frame";
  EXPECT_FALSE(tab->PointIsInFrame(f.right, f.top));
}

TEST(TabButtons, ClicksSelectOnlyWhenReleasedOnAnUnselectedTab) {
  Tabs t;
  CVXTabsControl* c = t.Control("Nrth");
  Heard heard;
  c->AddListener(&heard);
  auto centre = [&](SInt32 i) {
    Rect f = t.PortFrame(t.Tab("Nrth", i));
    return t.Global(Point{SInt16((f.top + f.bottom) / 2), SInt16((f.left + f.right) / 2)});
  };
  // Row 150 is well below the north tabs, inside their panel.
  Point outside = t.Global(Point{150, 150});

  // On the selected tab: no pushed look, nothing said.
  kit::Input::Click(centre(1));
  t.s.Pump(2);
  EXPECT_TRUE(heard.said.empty());
  EXPECT_EQ(c->GetValue(), 1);

  // Pressed, dragged out, released outside: nothing.
  kit::Input::MouseDown(centre(2));
  // The press and the whole drag are queued before Pump, which lets the tab follow them. The last
  // sample is the release, and its place decides.
  kit::Input::Samples({Down(centre(2)), Down(outside), Up(outside)});
  t.s.Pump(2);
  EXPECT_FALSE(t.Tab("Nrth", 2)->IsPushed());
  EXPECT_FALSE(t.Tab("Nrth", 2)->IsSelected());
  EXPECT_TRUE(heard.said.empty());
  // Released outside straight from inside, no move between: nothing.
  kit::Input::MouseDown(centre(2));
  // The release is the first sample outside, so the tab cannot rely on having seen the mouse
  // leave: it must test the release point itself.
  kit::Input::Samples({Down(centre(2)), Up(outside)});
  t.s.Pump(2);
  EXPECT_FALSE(t.Tab("Nrth", 2)->IsPushed());
  EXPECT_FALSE(t.Tab("Nrth", 2)->IsSelected());
  EXPECT_TRUE(heard.said.empty());

  // Out and back in before the release: selected, and the control says 2.
  kit::Input::MouseDown(centre(2));
  kit::Input::Samples({Down(centre(2)), Down(outside), Down(centre(2)), Up(centre(2))});
  t.s.Pump(2);
  EXPECT_TRUE(t.Tab("Nrth", 2)->IsSelected());
  EXPECT_FALSE(t.Tab("Nrth", 1)->IsSelected());
  // The listener has been on since the start, so this also proves that the whole series of clicks
  // gave one single message.
  EXPECT_EQ(heard.said, (std::vector<std::pair<MessageT, SInt32>>{{Fcc("Nrth"), 2}}));
}

// The right and bottom shadows of the north panel on white, and the
// dimmed panel without them.
TEST(TabsDrawing, NorthPanelShadowsAndDimmedPanel) {
  Tabs t;
  // Only rows beside the content, 26 to 191. The corners, where the two shadows meet, are left out
  // here, as they are in the columns below.
  for (SInt16 v = 26; v < 192; ++v) {
    ASSERT_EQ(t.At(298, v), (std::array<int, 3>{0xBB, 0xBB, 0xBB})) << v;
    ASSERT_EQ(t.At(299, v), (std::array<int, 3>{0xDD, 0xDD, 0xDD})) << v;
  }
  for (SInt16 h = 6; h < 292; ++h) {
    ASSERT_EQ(t.At(h, 198), (std::array<int, 3>{0xBB, 0xBB, 0xBB})) << h;
    ASSERT_EQ(t.At(h, 199), (std::array<int, 3>{0xDD, 0xDD, 0xDD})) << h;
  }
  EXPECT_EQ(t.At(100, 22), (std::array<int, 3>{0x22, 0x22, 0x22})) << "the top band";
  t.Control("Nrth")->Disable();
  t.s.Pump(1);
  EXPECT_EQ(t.At(100, 22), (std::array<int, 3>{0x88, 0x88, 0x88}));
  EXPECT_EQ(t.At(100, 195), (std::array<int, 3>{0x88, 0x88, 0x88})) << "the bottom band";
  // Each point is vertical first, so {100, 298} is row 100 of the right shadow. The list covers
  // both shadows, their shared corner and the top right end; white shows that none is drawn while
  // disabled.
  for (Point p : {Point{100, 298}, Point{100, 299}, Point{198, 100}, Point{199, 100},
                  Point{199, 299}, Point{21, 299}})
    EXPECT_EQ(t.At(p.h, p.v), (std::array<int, 3>{0xFF, 0xFF, 0xFF})) << p.h << "," << p.v;
}

TEST(TabsDrawing, Goldens) {
  Tabs t;
  EXPECT_TRUE(t.s.MatchesGolden(t.w, "core/uikit/tests/golden/tabs-north-east"));
  t.Control("Nrth")->Disable();
  t.Control("East")->Disable();
  // Disabling does not show in the pixels until the window is drawn again.
  t.s.Pump(1);
  EXPECT_TRUE(t.s.MatchesGolden(t.w, "core/uikit/tests/golden/tabs-north-east-disabled"));
}

// The film thumbnail tabs as the main window builds them.
TEST(TabsDrawing, ThumbnailTabs) {
  Tabs t;
  t.Control("Nrth")->Hide();
  t.Control("East")->Hide();
  SPaneInfo pane;
  pane.paneID = Fcc("TnTb");
  pane.width = 300;
  pane.height = 200;
  pane.superView = t.w;
  // Built by hand because Make calls FinishCreate at once, and here the text traits are to be set
  // before it.
  auto* c = new CVXTabsControl(pane, SViewInfo{}, Fcc("TnTb"), 128, 0, 1, 3, kDark, kTabGrey,
                               kPanelGrey, 0, CVXTabsControlImp::class_ID);
  dynamic_cast<CVXTabsControlImp*>(c->GetControlImp())->SetTextTraitsID(16012);
  c->FinishCreate();
  // Starts with no tabs and no selection, so the loop can count up from zero.
  c->SetMaxValue(0);
  c->SetValue(0);
  for (const char* title : {"1 - 12", "13 - 24"}) {
    // Each step up adds one untitled tab at the end, and the new maximum is also its index for the
    // info tag that gives it a title.
    c->SetMaxValue(c->GetMaxValue() + 1);
    ControlTabInfoRec info{};
    info.iconSuiteID = 0;
    info.name[0] = static_cast<UInt8>(std::strlen(title));
    std::memcpy(info.name + 1, title, info.name[0]);
    c->SetDataTag(static_cast<SInt16>(c->GetMaxValue()), kControlTabInfoTag, sizeof info, &info);
  }
  // Tabs added through the maximum are not selected by themselves, so the first one is chosen once
  // both exist.
  c->SetValue(1);
  t.s.Pump(1);
  EXPECT_EQ(c->GetValue(), 1);
  EXPECT_TRUE(t.s.MatchesGolden(t.w, "core/uikit/tests/golden/tabs-thumbnails"));
}

}  // namespace
