// A view taken out of the pending update, and the double-click time.

#include <gtest/gtest.h>

#include "platform/classlib/LView.h"
#include "platform/classlib/LWindow.h"
#include "platform/events/Events.h"
#include "platform/quickdraw/QuickDraw.h"
#include "platform/uitest/TestSession.h"

namespace {

// Takes h before v, while a Point is laid out v first, hence the swap. Both are in the port's own
// coordinates.
bool Pending(CGrafPtr port, SInt16 h, SInt16 v) {
  Point p{v, h};
  return PtInRgn(p, kit::PortInvalidRgn(port));
}

TEST(ViewUpdate, AViewTakenOutOfTheUpdateLeavesTheRestPendingAndAHiddenOneOnlyWhenAsked) {
  kit::TestSession s;
  auto* w = new LWindow(kDocumentWindowClass, 0, Rect{100, 100, 180, 200});
  SPaneInfo pane;
  pane.width = 40;
  pane.height = 30;
  pane.left = 10;
  pane.top = 10;
  pane.superView = w;
  auto* view = new LView(pane, SViewInfo{});
  w->Show();
  s.Pump(1);
  CGrafPtr port = w->GetMacPort();

  w->Refresh();
  view->DontRefresh(false);
  // The pane starts at (10, 10) and is 40 wide and 30 high, so it covers h 10 to 50 and v 10 to
  // 40. The point (20, 20) lies within it. The point (70, 60) is past both far edges but still
  // inside the 100 by 80 window.
  EXPECT_FALSE(Pending(port, 20, 20)) << "inside the view";
  EXPECT_TRUE(Pending(port, 70, 60)) << "beside it";

  // Hidden, the view is left in the update unless asked.
  w->Refresh();
  view->Hide();
  view->DontRefresh(false);
  EXPECT_TRUE(Pending(port, 20, 20));
  view->DontRefresh(true);
  EXPECT_FALSE(Pending(port, 20, 20));
}

TEST(ViewUpdate, TheTwoClicksOfADoubleClickAreHalfASecondApartAtMost) {
  EXPECT_EQ(GetDblTime(), 30u);
}

}  // namespace
