// Scroller views: arrows step the bar by one unit and broadcast 205, the
// scroller scrolls its view to the bar, and the view pulls its image back
// over an overhang when asked to.

#include <gtest/gtest.h>

#include "platform/classlib/LScrollerView.h"
#include "platform/classlib/UDrawingState.h"
#include "platform/events/Input.h"
#include "platform/quickdraw/QuickDraw.h"
#include "platform/uitest/TestSession.h"
#include "platform/uitest/tests/KitTestSupport.h"

using kit::PaneID;

namespace {

struct Heard {
  LScrollBar* bar;
  SInt16 part;
  SInt32 value;
  bool operator==(const Heard&) const = default;
};

class ScrollListener : public LListener {
 public:
  std::vector<Heard> heard;
  void ListenToMessage(MessageT message, void* ioParam) override {
    if (message != msg_ScrollAction) return;
    auto* m = static_cast<SScrollMessage*>(ioParam);
    heard.push_back({m->scrollBar, m->hotSpot, m->value});
  }
};

struct ScrollerWindow {
  explicit ScrollerWindow(kit::TestSession& s) : session(s) {
    window = LWindow::CreateWindow(1030, s.Top());
    window->Show();
    scroller = dynamic_cast<LScrollerView*>(window->FindPaneByID(PaneID("scrl")));
    view = dynamic_cast<LView*>(window->FindPaneByID(PaneID("imgv")));
  }
  // A click at a port point of the window.
  void ClickAt(SInt16 h, SInt16 v) {
    Point p{v, h};
    window->PortToGlobalPoint(p);
    kit::Input::Click(p);
    session.Pump(2);
  }
  SPoint32 Position() const {
    SPoint32 pos;
    view->GetScrollPosition(pos);
    return pos;
  }
  kit::TestSession& session;
  LWindow* window;
  LScrollerView* scroller;
  LView* view;
};

// Draws lines every 10 pixels of its image, darker every 30, so any shift
// shows.
class TestGridView : public LView {
 public:
  static constexpr ClassIDT class_ID = Fcc("Tgrd");
  explicit TestGridView(LStream* s) : LView(s) {}

 protected:
  void DrawSelf() override {
    Rect f;
    CalcLocalFrameRect(f);
    for (SInt16 v = SInt16(f.top - f.top % 10); v < f.bottom; v += 10) {
      RGBColor c{0, UInt16(v % 30 ? 0x8000 : 0), 0};
      RGBForeColor(&c);
      MoveTo(f.left, v);
      LineTo(f.right, v);
    }
    for (SInt16 h = SInt16(f.left - f.left % 10); h < f.right; h += 10) {
      RGBColor c{UInt16(h % 30 ? 0x8000 : 0), 0, 0};
      RGBForeColor(&c);
      MoveTo(h, f.top);
      LineTo(h, f.bottom);
    }
  }
};

}  // namespace

TEST(Scroller, AStepMovesTheShownPixelsAndDrawsOnlyTheUncoveredBand) {
  kit::TestSession s{"kit_tests.rsrc"};
  RegisterClass_(TestGridView);
  LWindow* w = LWindow::CreateWindow(1011, s.Top());
  w->Show();
  w->UpdatePort();
  auto* scroller = dynamic_cast<LScrollerView*>(w->FindPaneByID(PaneID("scrl")));
  auto* view = dynamic_cast<LView*>(w->FindPaneByID(PaneID("imgv")));
  for (auto [bar, delta] :
       {std::pair{scroller->GetVScrollbar(), 1}, std::pair{scroller->GetHScrollbar(), 3},
        std::pair{scroller->GetVScrollbar(), -1}}) {
    bar->IncrementValue(delta, delta > 0 ? kControlDownButtonPart : kControlUpButtonPart);
    // Of the view's frame only the uncovered band waits to be drawn.
    StRegion pending(Rect{10, 10, 110, 210});
    pending &= kit::PortInvalidRgn(GetWindowPort(w->GetMacWindow()));
    Rect band;
    GetRegionBounds(pending, &band);
    if (bar->IsVertical()) {
      EXPECT_EQ(band.bottom - band.top, 8);
    } else {
      EXPECT_EQ(band.right - band.left, 48);
    }
    w->UpdatePort();
    std::vector<RGBColor> stepped;
    for (SInt16 v = 10; v < 110; v += 3)
      for (SInt16 h = 10; h < 210; h += 3) stepped.push_back(PortPixel(w, h, v));
    view->Refresh();
    w->UpdatePort();
    size_t k = 0, differ = 0;
    for (SInt16 v = 10; v < 110; v += 3)
      for (SInt16 h = 10; h < 210; h += 3) differ += !SameColor(stepped[k++], PortPixel(w, h, v));
    EXPECT_EQ(differ, 0u) << "the moved pixels equal a full redraw";
  }
}

TEST(Scroller, AnArrowClickScrollsOneUnitAndBroadcastsThePartAndTheNewValue) {
  kit::TestSession s{"kit_tests.rsrc"};
  ScrollerWindow w(s);
  ASSERT_NE(w.scroller, nullptr);
  ASSERT_EQ(w.scroller->GetScrollingView(), w.view);
  LScrollBar* vbar = w.scroller->GetVScrollbar();
  LScrollBar* hbar = w.scroller->GetHScrollbar();
  ASSERT_TRUE(vbar && hbar);
  // The scroller is 215 x 115 at (10, 10); the bars take 15 pixels.
  SPoint32 loc;
  vbar->GetFrameLocation(loc);
  EXPECT_EQ(loc.h, 210);
  EXPECT_EQ(vbar->GetMaxValue(), 63) << "500 pixels of overhang in units of 8, rounded up";
  EXPECT_EQ(hbar->GetMaxValue(), 50);
  ScrollListener l;
  vbar->AddListener(&l);
  hbar->AddListener(&l);

  w.ClickAt(217, 102);  // the down arrow
  EXPECT_EQ(w.Position().v, 8);
  EXPECT_EQ(vbar->GetValue(), 1);
  w.ClickAt(217, 102);
  w.ClickAt(217, 17);  // the up arrow
  EXPECT_EQ(w.Position().v, 8);
  w.ClickAt(202, 117);  // the right arrow of the horizontal bar
  EXPECT_EQ(w.Position().h, 16);
  EXPECT_EQ(l.heard,
            (std::vector<Heard>{{vbar, 21, 1}, {vbar, 21, 2}, {vbar, 20, 1}, {hbar, 21, 1}}));

  // Held at the end: the step is still told, with the value that stayed.
  w.view->ScrollImageTo(0, 0, false);
  EXPECT_EQ(vbar->GetValue(), 0) << "the bars follow a scroll made by code";
  l.heard.clear();
  w.ClickAt(217, 17);
  EXPECT_EQ(l.heard, (std::vector<Heard>{{vbar, 20, 0}}));
  EXPECT_EQ(w.Position().v, 0);
}

TEST(Scroller, TheTrackPagesByAFrameAndTheLastStepStopsAtTheImageEnd) {
  kit::TestSession s{"kit_tests.rsrc"};
  ScrollerWindow w(s);
  LScrollBar* vbar = w.scroller->GetVScrollbar();
  EXPECT_EQ(vbar->GetPageSize(), 12) << "a 100-pixel frame in units of 8";
  w.ClickAt(217, 90);  // the track below the thumb
  EXPECT_EQ(w.Position().v, 96);
  // A unit that does not divide the overhang: the last step is short.
  vbar->IncrementValue(vbar->GetMaxValue(), kControlDownButtonPart);
  EXPECT_EQ(w.Position().v, 500);
  EXPECT_EQ(vbar->GetValue(), 63);
  w.ClickAt(217, 102);
  EXPECT_EQ(w.Position().v, 500);

  // Dragging the thumb back to the top of the track.
  Rect thumb;
  vbar->CalcPartRect(kControlIndicatorPart, thumb);
  Point from{SInt16(thumb.top + 3), SInt16(thumb.left + 3)};
  vbar->LocalToPortPoint(from);
  s.Drag(w.window, from, {SInt16(from.v - 200), from.h}, 4);
  s.Pump(2);
  EXPECT_EQ(vbar->GetValue(), 0);
  EXPECT_EQ(w.Position().v, 0);
}

TEST(Scroller, ReconcileOverhangPullsTheImageBackWhenTheFrameOutgrowsIt) {
  for (bool reconcile : {true, false}) {
    SCOPED_TRACE(reconcile ? "reconcile on" : "reconcile off");
    kit::TestSession s{"kit_tests.rsrc"};
    ScrollerWindow w(s);
    w.view->SetReconcileOverhang(reconcile);
    w.view->ScrollImageTo(800, 500, false);
    w.window->ResizeWindowBy(50, 40);
    SDimension16 frame;
    w.view->GetFrameSize(frame);
    ASSERT_EQ(frame.width, 250);
    SPoint32 pos = w.Position();
    if (reconcile) {
      EXPECT_EQ(pos.h, 750);
      EXPECT_EQ(pos.v, 460);
    } else {
      EXPECT_EQ(pos.h, 800);
      EXPECT_EQ(pos.v, 500);
    }
    // A smaller image pulls back the same way.
    w.view->ResizeImageTo(900, 300, false);
    pos = w.Position();
    EXPECT_EQ(pos.v, reconcile ? 160 : 500);
    EXPECT_EQ(w.scroller->GetVScrollbar()->GetMaxValue(), 20) << "160 / 8";
  }
}
