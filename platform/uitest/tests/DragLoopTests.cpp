// Drag loops as the trackers write them: polling StillDown and GetMouse,
// XOR-drawing between samples, reading the keys held.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "platform/classlib/LView.h"
#include "platform/classlib/URegistrar.h"
#include "platform/events/Events.h"
#include "platform/events/Input.h"
#include "platform/quickdraw/Png.h"
#include "platform/quickdraw/QuickDraw.h"
#include "platform/time/Ticks.h"
#include "platform/uitest/TestSession.h"

using kit::PaneID;

namespace {

constexpr UInt8 kShiftKeyCode = 0x38;

// 'Tdrg': rubber-bands a frame from the click to the mouse in XOR, as the
// crop tracker does, and writes down what every pass saw.
class DragPane : public LPane {
 public:
  explicit DragPane(LStream* s) : LPane(s) {}

  std::vector<Point> mouse;  // local
  std::vector<bool> shift;
  std::vector<UInt32> ticks;
  int framesSeen = 0;  // passes whose frame corner was inverted on the raster

 protected:
  void ClickSelf(const SMouseDownEvent& mouseDown) override {
    FocusDraw();
    PenNormal();
    PenMode(patXor);
    Point start = mouseDown.whereLocal;
    Rect last{0, 0, 0, 0};
    while (StillDown()) {
      Point p;
      GetMouse(&p);
      KeyMap keys;
      GetKeys(keys);
      const auto* bytes = reinterpret_cast<const UInt8*>(keys);
      mouse.push_back(p);
      shift.push_back(bytes[kShiftKeyCode / 8] & (1u << (kShiftKeyCode % 8)));
      ticks.push_back(TickCount());
      FrameRect(&last);  // erases the previous frame (an empty one draws nothing)
      last = {std::min(start.v, p.v), std::min(start.h, p.h), std::max(start.v, p.v),
              std::max(start.h, p.h)};
      FrameRect(&last);
      RGBColor corner;
      GetCPixel(last.left, last.top, &corner);
      if (last.right > last.left && last.bottom > last.top && corner.red == 0) ++framesSeen;
    }
    FrameRect(&last);
    PenNormal();
  }
};

std::vector<UInt8> Pixels(LWindow* w) {
  SInt32 width, height;
  return kit::PortRGB(w->GetMacPort(), &width, &height);
}

}  // namespace

TEST(DragLoops, OnePassPerSampleInLocalCoordinatesLeavingThePixels) {
  kit::TestSession s{"kit_tests.rsrc"};
  RegisterClassID_(DragPane, Fcc("Tdrg"));
  LWindow* w = LWindow::CreateWindow(1007, s.Top());
  w->Show();
  auto* view = dynamic_cast<LView*>(w->FindPaneByID(PaneID("drgV")));
  auto* pane = dynamic_cast<DragPane*>(w->FindPaneByID(PaneID("drgP")));
  ASSERT_TRUE(view && pane);
  view->ScrollImageTo(50, 30, true);
  w->UpdatePort();
  std::vector<UInt8> before = Pixels(w);
  s.HoldClock();

  s.Drag(w, {40, 40}, {120, 150}, 5);  // port points, (v, h)
  s.Pump(1);
  ASSERT_EQ(pane->mouse.size(), 7u) << "the two ends and five samples between";
  // The view's image starts 40 left and 20 above the port's origin.
  EXPECT_EQ(pane->mouse.front().h, 80);
  EXPECT_EQ(pane->mouse.front().v, 60);
  EXPECT_EQ(pane->mouse.back().h, 190);
  EXPECT_EQ(pane->mouse.back().v, 140);
  EXPECT_EQ(pane->framesSeen, 6) << "every frame but the empty first one was on the raster";
  EXPECT_EQ(std::count(pane->ticks.begin(), pane->ticks.end(), pane->ticks.front()), 7)
      << "a held clock stands still through the drag";
  EXPECT_TRUE(Pixels(w) == before) << "XOR drawn twice leaves the pixels as they were";
}

TEST(DragLoops, GetKeysAnswersTheKeysOfEachSample) {
  kit::TestSession s{"kit_tests.rsrc"};
  RegisterClassID_(DragPane, Fcc("Tdrg"));
  LWindow* w = LWindow::CreateWindow(1007, s.Top());
  w->Show();
  auto* pane = dynamic_cast<DragPane*>(w->FindPaneByID(PaneID("drgP")));
  ASSERT_NE(pane, nullptr);
  Point a{50, 50}, b{60, 90};
  w->PortToGlobalPoint(a);
  w->PortToGlobalPoint(b);
  kit::Input::MouseDown(a);
  kit::Input::Samples({{a, true, 0, {kShiftKeyCode}},
                       {b, true, 0, {}},
                       {b, true, 0, {kShiftKeyCode}},
                       {b, false, 0, {}}});
  s.Pump(1);
  EXPECT_EQ(pane->shift, (std::vector<bool>{true, false, true}));
}
