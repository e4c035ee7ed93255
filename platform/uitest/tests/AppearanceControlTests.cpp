// Control objects of the appearance controls, the Appearance control
// implementation and the icon control.

#include <gtest/gtest.h>

#include "platform/classlib/LIconControl.h"
#include "platform/classlib/LMultiPanelView.h"
#include "platform/classlib/LWindow.h"
#include "platform/classlib/UReanimator.h"
#include "platform/events/KitErrors.h"
#include "platform/quickdraw/QuickDraw.h"
#include "platform/uitest/TestSession.h"

using kit::PaneID;

namespace {

// Exercises control objects made straight through kit calls, then the icon control and the
// multi-panel view from the layouts in kit_tests.rsrc. The first two tests need no session or
// window: they make a control without an owner, read it back and dispose of it. The others open a
// window on a TestSession, find a pane by its four-character id, change it, and read pixels,
// messages or panel state. Drawing shows after UpdatePort and clicks after pumping, so those calls
// come before the checks that depend on them.
class ValueListener : public LListener {
 public:
  std::vector<std::pair<MessageT, SInt32>> heard;
  void ListenToMessage(MessageT message, void* ioParam) override {
    // The parameter is read as a pointer to an SInt32, so attach this to broadcasters that send
    // their value that way. A message without a parameter is kept as -99999, which no expected
    // value here can be mistaken for.
    heard.emplace_back(message, ioParam ? *static_cast<SInt32*>(ioParam) : -99999);
  }
};

// Takes h before v, the reverse of Point and Rect order. The high byte of each 16-bit channel is
// kept, so 0xC8C8 becomes 200.
std::vector<int> Px(LWindow* w, SInt16 h, SInt16 v) {
  RGBColor c = kit::PixelAt(w->GetMacPort(), h, v);
  return {c.red >> 8, c.green >> 8, c.blue >> 8};
}

// Gives the icon control the kit's 4 x 4 test icon (left half red, 200/40/40);
// null when the icon cannot be registered.
IconRef ShowTestIcon(LIconControl* icon) {
  // The registration outlives this helper: a test that gets a reference ends it with
  // UnregisterIconRef('VXtk', 1100).
  IconRef ref = nullptr;
  if (RegisterIconRefFromResource('VXtk', 1100, nullptr, 1100, &ref) != noErr) return nullptr;
  ControlButtonContentInfo content;
  content.contentType = kControlContentIconRef;
  content.u.iconRef = ref;
  icon->SetDataTag(0, kControlIconContentTag, sizeof content, &content);
  return ref;
}

}  // namespace

TEST(ControlObjects, EachKindHasItsHotSpotAndUnknownKindsThrow) {
  struct Case {
    SInt16 proc;
    OSType kind;
    ControlPartCode hotSpot;
  } cases[] = {
      {kControlIconRefNoTrackProc, kControlKindIcon, kControlNoPart},
      {kControlBevelButtonSmallBevelProc, kControlKindBevelButton, kControlButtonPart},
      {kControlBevelButtonLargeBevelProc, kControlKindBevelButton, kControlButtonPart},
      {kControlPopupButtonProc, kControlKindPopupButton, kControlMenuPart},
      {kControlPopupButtonProc + 9, kControlKindPopupButton, kControlMenuPart},
      {kControlLittleArrowsProc, kControlKindLittleArrows, kControlUpButtonPart},
  };
  // The proc id must come back whole, variation included: kControlPopupButtonProc + 9 is still of
  // the popup kind, yet reads back with the 9.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.proc);
    ControlRef control = kit::NewPaneControl(nullptr, c.proc);
    ControlKind kind;
    ASSERT_EQ(GetControlKind(control, &kind), noErr);
    EXPECT_EQ(kind.kind, c.kind);
    EXPECT_EQ(kit::HotSpotOfKind(control), c.hotSpot);
    EXPECT_EQ(kit::GetControlProcID(control), c.proc);
    // A control has an event target even with no owning window.
    EXPECT_NE(GetControlEventTarget(control), nullptr);
    kit::DisposePaneControl(control);
  }
  // An unknown proc id is reported by an exception, not by a null control, so there is nothing to
  // dispose of here.
  EXPECT_THROW(kit::NewPaneControl(nullptr, 416), kit::Unsupported);
  EXPECT_THROW(kit::NewPaneControl(nullptr, 35), kit::Unsupported);
}

TEST(ControlObjects, DataByPartAndTagAndAPopupMenuThatIsOnlyHeld) {
  ControlRef control = kit::NewPaneControl(nullptr, kControlPopupButtonProc);
  SInt16 value = 7, back = 0;
  Size size = -1;
  // A tag holds nothing until it is set, even on a fresh control of a known kind.
  EXPECT_EQ(GetControlData(control, 0, 'mval', sizeof back, &back, &size), errDataNotSupported);
  ASSERT_EQ(SetControlData(control, 0, 'mval', sizeof value, &value), noErr);
  EXPECT_EQ(GetControlData(control, 1, 'mval', sizeof back, &back, &size), errDataNotSupported)
      << "data is kept per part";
  ASSERT_EQ(GetControlData(control, 0, 'mval', sizeof back, &back, &size), noErr);
  EXPECT_EQ(back, 7);
  EXPECT_EQ(size, 2);
  // One byte of room for a two-byte value: the call still succeeds, and size reports 2, not the
  // one byte that fitted.
  UInt8 one = 0;
  ASSERT_EQ(GetControlData(control, 0, 'mval', 1, &one, &size), noErr);
  EXPECT_EQ(size, 2) << "a short buffer gets what fits and learns the whole size";
  EXPECT_EQ(SetControlData(control, 0, 'mval', 4, nullptr), paramErr);

  // The address of a local stands in as a menu, so reading or disposing of it through the control
  // would touch stack memory.
  auto* menu = reinterpret_cast<MenuRef>(&value);  // never dereferenced
  EXPECT_EQ(GetControlPopupMenuHandle(control), nullptr);
  SetControlPopupMenuHandle(control, menu);
  EXPECT_EQ(GetControlPopupMenuHandle(control), menu);
  kit::DisposePaneControl(control);  // leaves the menu alone
}

TEST(IconControl, FromALayoutItDrawsItsIconReferenceAndIgnoresClicks) {
  kit::TestSession s{"kit_tests.rsrc"};
  LWindow* w = LWindow::CreateWindow(1200, s.Top());
  w->Show();
  auto* icon = dynamic_cast<LIconControl*>(w->FindPaneByID(PaneID("Icon")));
  ASSERT_NE(icon, nullptr);
  EXPECT_NE(dynamic_cast<LAMControlImp*>(icon->GetControlImp()), nullptr);
  EXPECT_EQ(kit::GetControlProcID(icon->GetMacControl()), kControlIconRefNoTrackProc);
  EXPECT_EQ(GetControlOwner(icon->GetMacControl()), w->GetMacWindow());

  IconRef ref = ShowTestIcon(icon);
  ASSERT_NE(ref, nullptr);
  ControlButtonContentInfo back;
  Size size = 0;
  icon->GetDataTag(0, kControlIconContentTag, sizeof back, &back, &size);
  EXPECT_EQ(size, Size(sizeof back));
  EXPECT_EQ(back.u.iconRef, ref);
  // The pane throws for a tag it lacks, where GetControlData on the bare control returns an error
  // code.
  EXPECT_THROW(icon->GetDataTag(0, 'none', 0, nullptr), LException);

  w->UpdatePort();
  // The 4 x 4 icon fills the 32 x 32 frame: its left half is red.
  EXPECT_EQ(Px(w, 14, 30), (std::vector<int>{200, 40, 40}));
  // The icon is stretched eightfold, so its red half is 16 pixels wide. This point is 21 pixels
  // right of the last one and therefore past the red.
  EXPECT_EQ(Px(w, 35, 30), (std::vector<int>{255, 255, 255}));

  SInt16 disabled = kTransformDisabled;
  icon->SetDataTag(0, kControlIconTransformTag, sizeof disabled, &disabled);
  icon->Refresh();
  w->UpdatePort();
  // Disabled drawing goes halfway to white, rounded down: (200 + 255) / 2 = 227 and (40 + 255) / 2
  // = 147.
  EXPECT_EQ(Px(w, 14, 30), (std::vector<int>{227, 147, 147}));

  kit::Recorder heard(*w);
  // The disabled transform changes the look alone. The pane itself stays enabled, or Click would
  // fail here.
  ASSERT_TRUE(s.Click(w, "Icon"));
  s.Pump(2);
  EXPECT_TRUE(heard.Messages().empty());
  EXPECT_EQ(icon->GetValue(), 0);
  UnregisterIconRef('VXtk', 1100);
}

// An inactive window or a disabled pane dims its icon as the other controls
// dim; the transform the owner chose returns with the active, enabled look.
TEST(IconControl, DrawsDimmedInAnInactiveWindowOrWhenDisabled) {
  kit::TestSession s{"kit_tests.rsrc"};
  LWindow* w = LWindow::CreateWindow(1200, s.Top());
  w->Show();
  auto* icon = dynamic_cast<LIconControl*>(w->FindPaneByID(PaneID("Icon")));
  ASSERT_NE(icon, nullptr);
  IconRef ref = ShowTestIcon(icon);
  ASSERT_NE(ref, nullptr);
  SInt16 selected = kTransformSelected;
  icon->SetDataTag(0, kControlIconTransformTag, sizeof selected, &selected);

  // Selected halves each channel: 200/40/40 gives 100/20/20. Dimming replaces that transform
  // instead of adding to it, since 100 mixed halfway with white would give 177, not 227.
  const std::vector<int> full{100, 20, 20}, dimmed{227, 147, 147};
  // Each step starts from the state the one before it left. The window is activated again before
  // the pane is disabled, so each dimmed look has a single cause.
  const struct {
    const char* what;
    void (*change)(LWindow*, LPane*);
    std::vector<int> want;
  } steps[] = {
      {"active", [](LWindow*, LPane*) {}, full},
      {"window deactivated", [](LWindow* win, LPane*) { win->Deactivate(); }, dimmed},
      {"window activated", [](LWindow* win, LPane*) { win->Activate(); }, full},
      {"pane disabled", [](LWindow*, LPane* pane) { pane->Disable(); }, dimmed},
      {"pane enabled", [](LWindow*, LPane* pane) { pane->Enable(); }, full},
  };
  for (const auto& step : steps) {
    step.change(w, icon);
    // Invalidates the whole window, so that the first step, which changes nothing, is drawn too.
    w->Refresh();
    w->UpdatePort();
    EXPECT_EQ(Px(w, 14, 30), step.want) << step.what;
  }
  UnregisterIconRef('VXtk', 1100);
}

TEST(MultiPanelView, MakesAPanelOnItsFirstSwitchKeepsItAndLinksItsListenerList) {
  kit::TestSession s{"kit_tests.rsrc"};
  LWindow* w = LWindow::CreateWindow(1210, s.Top());
  w->Show();
  auto* panels = dynamic_cast<LMultiPanelView*>(w->FindPaneByID(PaneID("Pnls")));
  ASSERT_NE(panels, nullptr);
  EXPECT_EQ(panels->GetPanelCount(), 3);
  ASSERT_NE(panels->GetPanel(1), nullptr) << "the initial panel comes with the view";
  EXPECT_EQ(panels->GetPanel(3), nullptr);
  // The count and the resource ids cover panels not made yet.
  EXPECT_EQ(panels->GetPanelResID(3), 1213);

  ValueListener linked;
  // Added before the switch, so the listener is waiting when panel 3 is made and its controls are
  // linked.
  panels->AddPanelListener(&linked);
  panels->SwitchToPanel(3);
  LPane* third = panels->GetPanel(3);
  ASSERT_NE(third, nullptr);
  EXPECT_TRUE(third->IsVisible());
  EXPECT_FALSE(panels->GetPanel(1)->IsVisible());
  EXPECT_EQ(panels->GetPanel(2), nullptr) << "only the panels switched to are made";

  ASSERT_TRUE(s.Click(w, "Chk3"));
  s.Pump(2);
  ASSERT_TRUE(s.Click(w, "NoLk"));
  s.Pump(2);
  EXPECT_EQ(linked.heard, (std::vector<std::pair<MessageT, SInt32>>{{Fcc("Chk3"), 1}}))
      << "only the panes of the panel's listener list are linked";

  // The tab control's message switches; panel 3 is kept with its value.
  auto* tabs = dynamic_cast<LControl*>(w->FindPaneByID(PaneID("Tabs")));
  // The tab control's value serves as the panel number, counted from 1.
  tabs->AddListener(panels);
  tabs->SetValue(2);
  EXPECT_EQ(panels->GetCurrentIndex(), 2);
  EXPECT_FALSE(third->IsVisible());
  tabs->SetValue(3);
  EXPECT_EQ(panels->GetPanel(3), third);
  EXPECT_EQ(s.Value(w, "Chk3"), 1);
  EXPECT_EQ(linked.heard.size(), 1u) << "a kept panel is not linked again";

  // With three panels the valid numbers are 1 to 3; both neighbours of that range throw.
  EXPECT_THROW(panels->SwitchToPanel(4), LException);
  EXPECT_THROW(panels->SwitchToPanel(0), LException);
}

TEST(MultiPanelView, PanelsAddedAndRemovedInCodeKeepTheCurrentOne) {
  kit::TestSession s{"kit_tests.rsrc"};
  LWindow* w = LWindow::CreateWindow(1210, s.Top());
  w->Show();
  auto* panels = dynamic_cast<LMultiPanelView*>(w->FindPaneByID(PaneID("Pnls")));
  ASSERT_NE(panels, nullptr);
  LView* extra = UReanimator::CreateView(1212, panels, w);
  extra->Hide();
  // Inserting at place 1 turns panels 1, 2, 3 into extra, 1, 2, 3. The view is hidden beforehand
  // because adding it does not make it the current panel.
  panels->AddPanel(0, extra, 1);
  EXPECT_EQ(panels->GetPanelCount(), 4);
  EXPECT_EQ(panels->GetCurrentIndex(), 2) << "the shown panel moved up one place";
  EXPECT_EQ(panels->GetPanel(1), extra);
  panels->SwitchToPanel(1);
  EXPECT_TRUE(extra->IsVisible());
  // Removing the current panel leaves none current, index 0. The view is handed back detached from
  // its superview, and the caller must delete it.
  EXPECT_EQ(panels->RemovePanel(1), extra);
  EXPECT_EQ(panels->GetCurrentIndex(), 0);
  EXPECT_EQ(extra->GetSuperView(), nullptr);
  delete extra;
  EXPECT_EQ(panels->GetPanelCount(), 3);
  // A number out of range gives null here, while SwitchToPanel throws.
  EXPECT_EQ(panels->RemovePanel(9), nullptr);
}
