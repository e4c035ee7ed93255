// Panes: the three states, coordinates, scrolling, bound sides, and the
// counted drawing.

#include <gtest/gtest.h>

#include <functional>

#include "platform/classlib/LStdControls.h"
#include "platform/events/Events.h"
#include "platform/events/Input.h"
#include "platform/quickdraw/Cursors.h"
#include "platform/uitest/TestSession.h"
#include "platform/uitest/tests/KitTestSupport.h"

using kit::PaneID;

namespace {

// A view that counts its state hooks.
class HookView : public LView {
 public:
  int shown = 0, hidden = 0, enabled = 0, disabled = 0, activated = 0, deactivated = 0;
  explicit HookView(LView* super) { PutInside(super); }

 protected:
  void ShowSelf() override { ++shown; }
  void HideSelf() override { ++hidden; }
  void EnableSelf() override { ++enabled; }
  void DisableSelf() override { ++disabled; }
  void ActivateSelf() override { ++activated; }
  void DeactivateSelf() override { ++deactivated; }
};

struct StateKind {
  const char* name;
  std::function<void(LPane*)> on, off;
  std::function<ETriState(LPane*)> state;
  std::function<int(HookView*)> ons, offs;
};

}  // namespace

// For each of visible, enabled and active: on under an off superview is
// latent; turning the superview on turns latent subpanes on; every hook runs
// once for each pane that changes, never for one that does not.
TEST(PaneStates, LatentPanesFollowTheirSuperviewAndHooksRunOncePerChange) {
  kit::TestSession s;
  const StateKind kinds[] = {
      {"visible", [](LPane* p) { p->Show(); }, [](LPane* p) { p->Hide(); },
       [](LPane* p) { return p->GetVisibleState(); }, [](HookView* v) { return v->shown; },
       [](HookView* v) { return v->hidden; }},
      {"enabled", [](LPane* p) { p->Enable(); }, [](LPane* p) { p->Disable(); },
       [](LPane* p) { return p->GetEnabledState(); }, [](HookView* v) { return v->enabled; },
       [](HookView* v) { return v->disabled; }},
      {"active", [](LPane* p) { p->Activate(); }, [](LPane* p) { p->Deactivate(); },
       [](LPane* p) { return p->GetActiveState(); }, [](HookView* v) { return v->activated; },
       [](HookView* v) { return v->deactivated; }},
  };
  for (const StateKind& k : kinds) {
    SCOPED_TRACE(k.name);
    LView top;
    auto* outer = new HookView(&top);
    auto* inner = new HookView(outer);
    auto* leaf = new HookView(inner);
    ASSERT_EQ(k.state(leaf), triState_On);

    k.off(outer);  // outer off; inner and leaf latent
    EXPECT_EQ(k.state(outer), triState_Off);
    EXPECT_EQ(k.state(inner), triState_Latent);
    EXPECT_EQ(k.state(leaf), triState_Latent);
    EXPECT_EQ(k.offs(outer) + k.offs(inner) + k.offs(leaf), 3);

    k.off(leaf);  // latent to off: nothing shows the change
    EXPECT_EQ(k.state(leaf), triState_Off);
    EXPECT_EQ(k.offs(leaf), 1);
    k.on(inner);  // already wants on: stays latent, no hook
    EXPECT_EQ(k.state(inner), triState_Latent);
    EXPECT_EQ(k.ons(inner), 0);

    k.on(outer);  // outer and the latent inner come on; leaf stays off
    EXPECT_EQ(k.state(outer), triState_On);
    EXPECT_EQ(k.state(inner), triState_On);
    EXPECT_EQ(k.state(leaf), triState_Off);
    EXPECT_EQ(k.ons(outer), 1);
    EXPECT_EQ(k.ons(inner), 1);
    EXPECT_EQ(k.ons(leaf), 0);

    k.on(leaf);
    k.on(leaf);
    EXPECT_EQ(k.ons(leaf), 1);
  }
}

TEST(PaneStates, WindowsPassTheirStatesToTheirPanes) {
  kit::TestSession s{"kit_tests.rsrc"};
  RegisterTestClasses();
  LWindow* w = LWindow::CreateWindow(1002, s.Top());
  LPane* button = w->FindPaneByID(PaneID("butn"));
  EXPECT_EQ(button->GetVisibleState(), triState_Latent);
  EXPECT_EQ(button->GetActiveState(), triState_Latent);
  EXPECT_TRUE(button->IsEnabled());
  w->Show();
  EXPECT_TRUE(button->IsVisible());
  EXPECT_TRUE(button->IsActive()) << "the only window is the front one";
  w->Deactivate();
  EXPECT_EQ(button->GetActiveState(), triState_Latent);
  w->Hide();
  EXPECT_EQ(button->GetVisibleState(), triState_Latent);
}

TEST(PaneCoordinates, ScrollingMovesTheImageAndPinnedScrollingStaysInIt) {
  kit::TestSession s{"kit_tests.rsrc"};
  RegisterTestClasses();
  LWindow* w = LWindow::CreateWindow(1002, s.Top());
  auto* outer = static_cast<LView*>(w->FindPaneByID(PaneID("outr")));
  LPane* button = w->FindPaneByID(PaneID("butn"));
  auto portOf = [](LPane* p) {
    SPoint32 at;
    p->GetFrameLocation(at);
    return std::make_pair(at.h, at.v);
  };
  EXPECT_EQ(portOf(button), std::make_pair(30, 40));

  outer->ScrollImageBy(50, 20, false);
  EXPECT_EQ(portOf(button), std::make_pair(-20, 20));
  EXPECT_EQ(portOf(w->FindPaneByID(PaneID("capA"))), std::make_pair(65, 45)) << "nested too";
  Point local{0, 0};  // the view's local (image) origin
  outer->LocalToPortPoint(local);
  EXPECT_EQ(local.h, -40);
  EXPECT_EQ(local.v, -10);
  Rect frame;
  button->CalcLocalFrameRect(frame);  // a plain pane: its superview's image coordinates
  EXPECT_EQ(frame.left, 20);
  EXPECT_EQ(frame.top, 30);

  // The image is 400x300 under a 200x150 frame: positions 0..200 and 0..150.
  EXPECT_TRUE(outer->ScrollPinnedImageBy(1000, 1000, false));
  SPoint32 pos;
  outer->GetScrollPosition(pos);
  EXPECT_EQ(pos.h, 200);
  EXPECT_EQ(pos.v, 150);
  EXPECT_FALSE(outer->ScrollPinnedImageBy(5, 5, false)) << "already at the end";
  EXPECT_TRUE(outer->ScrollPinnedImageBy(-1000, 0, false));
  outer->GetScrollPosition(pos);
  EXPECT_EQ(pos.h, 0);
  EXPECT_EQ(pos.v, 150);
}

TEST(PaneCoordinates, BoundSidesFollowTheWindowAndGetMouseIsLocal) {
  kit::TestSession s{"kit_tests.rsrc"};
  RegisterTestClasses();
  LWindow* w = LWindow::CreateWindow(1002, s.Top());
  w->ResizeWindowBy(40, 30);
  auto frameOf = [&](const char* id) {
    Rect r;
    w->FindPaneByID(PaneID(id))->CalcPortFrameRect(r);
    return r;
  };
  Rect outer = frameOf("outr"), right = frameOf("rght"), stretch = frameOf("strc"),
       fixed = frameOf("butn");
  EXPECT_EQ(outer.right - outer.left, 240);
  EXPECT_EQ(outer.bottom - outer.top, 180);
  EXPECT_EQ(right.left, 340) << "bound right only: moves";
  EXPECT_EQ(right.right - right.left, 80);
  EXPECT_EQ(stretch.left, 10);
  EXPECT_EQ(stretch.right, 430) << "bound left and right: stretches";
  EXPECT_EQ(fixed.left, 30) << "bound nowhere: stays";

  // FocusDraw puts the port in the pane's local coordinates.
  auto* outerView = static_cast<LView*>(w->FindPaneByID(PaneID("outr")));
  outerView->ScrollImageBy(10, 0, false);
  w->Show();
  kit::Input::Samples(
      {{{static_cast<SInt16>(100 + 10 + 7), static_cast<SInt16>(100 + 10 + 3)}, true, 0, {}}});
  Button();
  ASSERT_TRUE(outerView->FocusDraw());
  Point p;
  GetMouse(&p);
  EXPECT_EQ(p.h, 3 + 10);
  EXPECT_EQ(p.v, 7);
}

TEST(PaneDrawing, RefreshesAreDrawnByTheNextUpdatePass) {
  kit::TestSession s{"kit_tests.rsrc"};
  RegisterTestClasses();
  LWindow* w = LWindow::CreateWindow(1000, s.Top());
  CGrafPtr port = w->GetMacPort();
  w->FindPaneByID(PaneID("pPrc"))
      ->SetDescriptor(reinterpret_cast<ConstStringPtr>("\x03"
                                                       "25%"));
  EXPECT_EQ(kit::GetPortCounts(port).refreshes, 0) << "a hidden window is not refreshed";
  w->Show();
  s.Pump(1);
  kit::PortCounts shown = kit::GetPortCounts(port);
  EXPECT_EQ(shown.updates, 1);
  EXPECT_EQ(shown.draws, 4) << "the dialog and its three panes";

  LPane* caption = w->FindPaneByID(PaneID("pPrc"));
  caption->SetDescriptor(
      reinterpret_cast<ConstStringPtr>("\x03"
                                       "50%"));
  caption->SetDescriptor(
      reinterpret_cast<ConstStringPtr>("\x03"
                                       "50%"));  // unchanged
  EXPECT_EQ(kit::GetPortCounts(port).refreshes, shown.refreshes + 1);
  w->UpdatePort();
  EXPECT_EQ(kit::GetPortCounts(port).updates, 2);
  s.Pump(1);
  EXPECT_EQ(kit::GetPortCounts(port).updates, 2) << "nothing pending";
}

namespace {

PaneIDT Id(const char* text) { return PaneID(text); }

// A pane that shows a theme cursor of its own, keeps the modifiers it was
// asked with and the click count of its last click.
class CursorPane : public LPane {
 public:
  CursorPane(const SPaneInfo& info, ThemeCursor cursor) : LPane(info), cursor_(cursor) {}
  EventModifiers modifiers = 0;
  SInt16 clicks = 0;

 protected:
  void AdjustMouseSelf(Point, const EventRecord& event, RgnHandle) override {
    modifiers = event.modifiers;
    SetThemeCursor(cursor_);
  }
  void ClickSelf(const SMouseDownEvent&) override { clicks = GetClickCount(); }

 private:
  ThemeCursor cursor_;
};

SPaneInfo Info(const char* id, SInt16 width, SInt16 height, SInt32 left, SInt32 top, LView* super,
               SBooleanRect bind = {false, false, false, false}, bool visible = true) {
  SPaneInfo info;
  info.paneID = Id(id);
  info.width = width;
  info.height = height;
  info.left = left;
  info.top = top;
  info.superView = super;
  info.bindings = bind;
  info.visible = visible;
  return info;
}

}  // namespace

// Panes and views described in code land where a layout with the same
// fields would put them: framed in the superview's image, scrolled as told,
// bound sides following, states taken from the superview.
TEST(PanesMadeInCode, TakeTheirFieldsAsALayoutWould) {
  kit::TestSession s;
  auto* w = new LWindow(kDocumentWindowClass, 0, Rect{100, 100, 400, 500});
  SViewInfo viewInfo;
  viewInfo.imageSize = {400, 300};
  viewInfo.scrollPos = {30, 40};
  viewInfo.scrollUnit = {5, 0};
  auto* view = new LView(Info("view", 200, 150, 10, 20, w, {true, true, true, true}), viewInfo);
  SPaneInfo paneInfo = Info("pane", 50, 40, 60, 70, view, {false, false, true, false});
  paneInfo.userCon = 7;
  auto* pane = new LPane(paneInfo);
  auto* hidden = new LPane(Info("hide", 10, 10, 0, 0, view, {}, false));
  auto* plain = new LView(Info("plan", 30, 20, 0, 0, w), SViewInfo{});

  EXPECT_EQ(w->FindPaneByID(Id("pane")), pane);
  EXPECT_EQ(pane->GetUserCon(), 7);
  SPoint32 at, pos;
  view->GetFrameLocation(at);
  EXPECT_EQ(at.h, 10);
  EXPECT_EQ(at.v, 20);
  view->GetScrollPosition(pos);
  EXPECT_EQ(pos.h, 30);
  EXPECT_EQ(pos.v, 40);
  SPoint32 unit;
  view->GetScrollUnit(unit);
  EXPECT_EQ(unit.v, 1) << "a unit is at least 1";
  pane->GetFrameLocation(at);
  EXPECT_EQ(at.h, 10 - 30 + 60) << "left and top are in the superview's image";
  EXPECT_EQ(at.v, 20 - 40 + 70);
  SDimension32 image;
  plain->GetImageSize(image);
  EXPECT_EQ(image.width, 30) << "no image size: the frame's";
  EXPECT_EQ(image.height, 20);

  EXPECT_EQ(pane->GetVisibleState(), triState_Latent) << "the window is not shown yet";
  w->Show();
  EXPECT_TRUE(pane->IsVisible());
  EXPECT_EQ(hidden->GetVisibleState(), triState_Off);

  w->ResizeWindowBy(20, 10);
  SDimension16 size;
  view->GetFrameSize(size);
  EXPECT_EQ(size.width, 220);
  EXPECT_EQ(size.height, 160);
  pane->GetFrameLocation(at);
  EXPECT_EQ(at.h, 40 + 20) << "bound on the right only: moves with the view";
  delete w;
}

// On every pump pass with the button up, the deepest shown pane under the
// mouse sets the cursor (the arrow unless it says otherwise); outside the
// windows, or while the button is down, the cursor stays as it is.
TEST(CursorAdjustment, TheDeepestPaneUnderTheMouseSetsTheCursor) {
  kit::TestSession s;
  auto* w = new LWindow(kDocumentWindowClass, 0, Rect{100, 100, 300, 400});
  auto* view = new LView(Info("view", 200, 150, 10, 10, w), SViewInfo{});
  auto* cross = new CursorPane(Info("crss", 50, 50, 20, 20, view), kThemeCrossCursor);
  new CursorPane(Info("hide", 50, 50, 100, 20, view, {}, false), kThemePlusCursor);
  w->Show();

  const struct {
    Point port;
    SInt32 cursor;
  } cases[] = {
      {{40, 40}, kit::kThemeCursorBase + kThemeCrossCursor},  // in the pane inside the view
      {{40, 130}, 0},                                         // the hidden pane is not asked
      {{5, 5}, 0},                                            // the window itself: the arrow
  };
  for (const auto& c : cases) {
    SetThemeCursor(kThemeWatchCursor);
    s.MoveMouse(w, c.port);
    s.Pump(1);
    EXPECT_EQ(s.Cursor(), c.cursor) << c.port.h << "," << c.port.v;
  }

  s.MoveMouse(w, {40, 40}, optionKey);
  s.Pump(1);
  EXPECT_EQ(cross->modifiers & optionKey, optionKey) << "the pane sees the keys held";

  SetThemeCursor(kThemeWatchCursor);
  kit::Input::MoveTo({10, 10});  // the menu bar: no window
  s.Pump(1);
  EXPECT_EQ(s.Cursor(), kit::kThemeCursorBase + kThemeWatchCursor);
  Point inside{40, 40};
  w->PortToGlobalPoint(inside);
  kit::Input::Samples({{inside, true, 0, {}}});
  Button();
  s.Pump(1);
  EXPECT_EQ(s.Cursor(), kit::kThemeCursorBase + kThemeWatchCursor) << "the button is down";
  delete w;
}

// A pane reads the click count of the mouse-down it handles.
TEST(PaneClicks, APaneReadsTheClickCountOfItsMouseDown) {
  kit::TestSession s;
  auto* w = new LWindow(kDocumentWindowClass, 0, Rect{100, 100, 300, 400});
  auto* pane = new CursorPane(Info("pane", 50, 50, 20, 20, w), kThemeCrossCursor);
  w->Show();
  Point p{40, 40};
  w->PortToGlobalPoint(p);
  for (SInt16 count : {2, 1, 3}) {
    kit::Input::MouseDown(p, count);
    kit::Input::Samples({{p, true, 0, {}}, {p, false, 0, {}}});
    s.Pump(3);
    EXPECT_EQ(pane->clicks, count);
  }
  delete w;
}
