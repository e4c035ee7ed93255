// The preview pane's tools: clicks and drags through the event queue, the
// cursors, Delete in multi-crop mode and the idle following of the mouse.
#include <gtest/gtest.h>

#include "core/base/MessageQueue.h"
#include "core/uikit/tests/ImageViewFixture.h"
#include "platform/events/Input.h"

using imageview::FocusableTracker;
using imageview::PaneWindow;
using imageview::R32;
using imageview::SameBits;

namespace {

const TRect<double> kFrame(100, 50, 900, 650);
// Shown at (100, 75)-(200, 150) in the 400 x 300 pane, two units a pixel.
const TRect<double> kCrop(300.3, 200.7, 500.1, 350.9);

struct CropPane : PaneWindow {
  explicit CropPane(ResIDT layout = imageview::kPlainPane) : PaneWindow(layout) {
    view->SetImageFrame(kFrame);
    view->SetCropRect(kCrop, false);
    heard.Clear();
  }
  TRect<double> Crop() const {
    TRect<double> c;
    view->GetCropRect(c);
    return c;
  }
};

// A click that does not drag: outside the crop it removes the crop only in
// removal-crop mode; on the crop it changes nothing; "mNRc" tells which,
// when removal-crop mode is off.
TEST(ImageViewTools, CropClickWithoutDrag) {
  struct Case {
    bool removal;
    SInt16 h, v;
    bool cropStays;
    int noRemove;  // -1 none, else the flag heard
  };
  const Case cases[] = {
      {true, 300, 250, false, -1},
      {false, 300, 250, true, 0},
      {true, 150, 110, true, -1},
      {false, 150, 110, true, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "removal " << c.removal << " at " << c.h << "," << c.v);
    CropPane p;
    if (!c.removal) p.view->SetRemovalCropMode(false);
    p.ClickAt(c.h, c.v);
    EXPECT_EQ(p.heard.Count(msg_CropClick), 1u);
    if (c.cropStays) {
      EXPECT_EQ(p.Crop(), kCrop);
      EXPECT_EQ(p.heard.Count(msg_CropChanged), 0u);
    } else {
      EXPECT_TRUE(p.Crop().IsEmpty());
      ASSERT_EQ(p.heard.Count(msg_CropChanged), 1u);
      EXPECT_TRUE(p.heard.Of(msg_CropChanged)[0].rect.IsEmpty());
    }
    const auto noRemove = p.heard.Of(msg_NoRemoveCrop);
    if (c.noRemove < 0) {
      EXPECT_TRUE(noRemove.empty());
    } else {
      ASSERT_EQ(noRemove.size(), 1u);
      EXPECT_EQ(noRemove[0].flag, c.noRemove == 1);
    }
  }
}

// Dragging the right edge: the crop's other three doubles keep every bit,
// while the drag reports and at its end.
TEST(ImageViewTools, DraggingOneEdgeKeepsTheOthersExactly) {
  CropPane p;
  p.Drag(Point{110, 200}, Point{110, 240});
  const TRect<double> c = p.Crop();
  EXPECT_TRUE(SameBits(c.left, kCrop.left));
  EXPECT_TRUE(SameBits(c.top, kCrop.top));
  EXPECT_TRUE(SameBits(c.bottom, kCrop.bottom));
  // 140 pixels wide from the left edge, which kept its place.
  EXPECT_DOUBLE_EQ(c.right, kCrop.left + 280);
  ASSERT_EQ(p.heard.Count(msg_CropChanged), 1u);
  EXPECT_EQ(p.heard.Of(msg_CropChanged)[0].rect, c);
  const auto changing = p.heard.Of(msg_CropChanging);
  ASSERT_FALSE(changing.empty());
  for (const auto& h : changing) {
    EXPECT_TRUE(SameBits(h.rect.left, kCrop.left));
    EXPECT_TRUE(SameBits(h.rect.top, kCrop.top));
    EXPECT_TRUE(SameBits(h.rect.bottom, kCrop.bottom));
  }
}

TEST(ImageViewTools, NewCropDraggedOutsideTheOld) {
  CropPane p;
  p.Drag(Point{200, 300}, Point{250, 380});
  EXPECT_EQ(p.Crop(), TRect<double>(700, 450, 860, 550));
  EXPECT_EQ(R32(p.Selection()), R32(Rect{200, 300, 250, 380}));
}

// After a drag of the bottom-right corner an exact size keeps the corner
// shown at the top-left: in frame units the corner the rotation and the
// mirror take there.
TEST(ImageViewTools, ExactSizeKeepsTheCornerTheDragDidNotMove) {
  struct Case {
    long rotation;
    bool mirror;
    bool left, top;  // the kept corner in frame units
  };
  const Case cases[] = {
      {0, false, true, true},  {0, true, false, true},   {1, false, true, false},
      {1, true, false, false}, {2, false, false, false}, {2, true, true, false},
      {3, false, false, true}, {3, true, true, true},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(testing::Message() << "rotation " << k.rotation << " mirror " << k.mirror);
    CropPane p;
    p.view->SetRotate(k.rotation);
    p.view->SetMirror(k.mirror);
    p.view->DrawCrop(false);
    const Rect sel = p.Selection();
    p.Drag(Point{sel.bottom, sel.right}, Point{SInt16(sel.bottom + 10), SInt16(sel.right + 10)});
    const TRect<double> dragged = p.Crop();
    ASSERT_NE(dragged, kCrop);
    p.heard.Clear();
    p.view->SetCropSize(150, 120, true);
    const TRect<double> c = p.Crop();
    EXPECT_NEAR(c.Width(), 150, 1e-9);
    EXPECT_NEAR(c.Height(), 120, 1e-9);
    EXPECT_TRUE(SameBits(k.left ? c.left : c.right, k.left ? dragged.left : dragged.right));
    EXPECT_TRUE(SameBits(k.top ? c.top : c.bottom, k.top ? dragged.top : dragged.bottom));
    ASSERT_EQ(p.heard.Count(msg_CropChanged), 1u);
    EXPECT_EQ(p.heard.Of(msg_CropChanged)[0].rect, c);
  }
}

// A click that leaves no crop says so, unless the queued message that
// follows a preview is about to set one.
TEST(ImageViewTools, NoCropReportWaitsForAQueuedPreviewMessage) {
  for (bool queued : {false, true}) {
    PaneWindow p;
    p.view->SetImageFrame(kFrame);
    CMessageSender sender;
    if (queued) sender.PostMessage(nullptr, CImageView::kPendingCropMessage, 0, 0, 600);
    p.ClickAt(200, 150);
    EXPECT_EQ(p.heard.Count(msg_DeselectCrop), queued ? 0u : 1u);
  }
}

TEST(ImageViewTools, MoveImageDragScrollsByTheMouse) {
  PaneWindow p(imageview::kScrolledPane);
  p.view->ExecZoom(true);
  p.view->ScrollImageTo(100, 50, false);
  p.view->SetViewState(viewState_MoveImage);
  p.heard.Clear();
  SPoint32 before;
  p.view->GetScrollPosition(before);
  const Point endPort = p.Port(230, 180);
  // Local points of the scrolled image: the frame shows from (100, 50).
  p.Drag(Point{200, 250}, Point{180, 230}, 3);
  SPoint32 after;
  p.view->GetScrollPosition(after);
  EXPECT_EQ(after.h - before.h, 20);
  EXPECT_EQ(after.v - before.v, 20);
  long dh = 0, dv = 0;
  for (const auto& h : p.heard.Of(msg_ScrollImageView)) {
    dh += h.deltas[0];
    dv += h.deltas[1];
  }
  EXPECT_EQ(dh, 20);
  EXPECT_EQ(dv, 20);
  const auto tracked = p.heard.Of(msg_TrackImageView);
  ASSERT_FALSE(tracked.empty());
  EXPECT_EQ(tracked.back().point.h, endPort.h);
  EXPECT_EQ(tracked.back().point.v, endPort.v);
}

TEST(ImageViewTools, DoubleClickReportsFrameUnits) {
  PaneWindow p;
  p.view->SetImageFrame(kFrame);
  p.view->SetViewState(viewState_DoubleClickOnly);
  const Point g = p.Global(40, 30);
  kit::MouseSample down;
  down.where = g;
  down.down = true;
  kit::MouseSample up = down;
  up.down = false;
  kit::Input::MouseDown(g, 2);
  kit::Input::Samples({down, up});
  p.s.Pump(1);
  const auto dbl = p.heard.Of(msg_DoubleClick);
  ASSERT_EQ(dbl.size(), 1u);
  EXPECT_EQ(dbl[0].point.h, 180);
  EXPECT_EQ(dbl[0].point.v, 110);
  EXPECT_EQ(CImageView::GetFocusImageView(), p.view);
}

TEST(ImageViewTools, DeleteRemovesFocusedMultiCrops) {
  PaneWindow p;
  p.view->SetImageFrame(kFrame);
  const Rect middle{200, 120, 260, 200};
  p.MultiCrops({Rect{60, 120, 100, 200}, middle, Rect{300, 400, 400, 600}});
  const auto& crops = p.view->GetMultiCrops();
  ASSERT_EQ(crops.GetCount(), 3);
  crops[1]->tracker->SetFocus(true);
  crops[3]->tracker->SetFocus(true);
  LCommander::SwitchTarget(p.view);
  p.heard.Clear();
  p.s.Key(8, 0x33);
  p.s.Pump(1);
  TArray<Rect> left;
  p.view->GetCropTARect(left);
  ASSERT_EQ(left.GetCount(), 1);
  EXPECT_EQ(R32(left[1]), R32(middle));
  ASSERT_EQ(p.heard.Count(msg_CropChanged), 1u);
  EXPECT_TRUE(p.heard.Of(msg_CropChanged)[0].rect.IsEmpty());
  EXPECT_EQ(p.heard.Count(msg_EmptyMultiCrop), 0u);

  p.view->GetMultiCrops()[1]->tracker->SetFocus(true);
  p.s.Key(8, 0x33);
  p.s.Pump(1);
  EXPECT_EQ(p.view->GetMultiCrops().GetCount(), 0);
  EXPECT_EQ(p.heard.Count(msg_EmptyMultiCrop), 1u);
}

TEST(ImageViewTools, DeleteOutsideMultiCropIsSwallowed) {
  CropPane p;
  EventRecord key{};
  key.what = keyDown;
  key.message = 8;
  EXPECT_TRUE(p.view->HandleKeyPress(key));
  EXPECT_EQ(p.Crop(), kCrop);
  EXPECT_TRUE(p.heard.heard.empty());
}

// A click on a multi-crop focuses it and reports it; one outside every
// crop unfocuses them all.
TEST(ImageViewTools, CropClickInMultiCropModeFocuses) {
  PaneWindow p;
  p.view->SetImageFrame(kFrame);
  const Rect second{200, 400, 300, 600};
  p.MultiCrops({Rect{60, 120, 100, 200}, second});
  // The second crop shows at (150, 75)-(250, 125).
  p.ClickAt(200, 100);
  const auto& crops = p.view->GetMultiCrops();
  ASSERT_EQ(p.heard.Count(msg_CropChanged), 1u);
  EXPECT_EQ(p.heard.Of(msg_CropChanged)[0].rect, TRect<double>(second));
  TRect<double> focused;
  p.view->GetCropRect(focused);
  EXPECT_EQ(focused, TRect<double>(second));

  crops[1]->tracker->SetFocus(true);
  p.ClickAt(380, 280);
  EXPECT_FALSE(crops[1]->tracker->IsFocus());
  EXPECT_FALSE(crops[2]->tracker->IsFocus());
}

TEST(ImageViewTools, CursorOfEachTool) {
  struct Case {
    EViewState state;
    int zoomIns;
    EventModifiers modifiers;
    SInt32 cursor;
  };
  const Case cases[] = {
      {viewState_Crop, 0, 0, kCursorCrop},
      {viewState_MoveImage, 0, 0, kCursorMoveImage},
      {viewState_Zoom, 0, 0, kCursorZoomIn},
      {viewState_Zoom, 0, optionKey, kCursorNoZoom},
      {viewState_Zoom, 2, optionKey, kCursorZoomOut},
      {viewState_Zoom, 4, 0, kCursorNoZoom},
      {viewState_BlackPoint, 0, 0, kCursorBlackPoint},
      {viewState_MiddlePoint, 0, 0, kCursorMiddlePoint},
      {viewState_WhitePoint, 0, 0, kCursorWhitePoint},
      {viewState_GreyPoint, 0, 0, kCursorMiddlePoint},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "state " << c.state << " zoom " << c.zoomIns);
    CropPane p(imageview::kScrolledPane);
    for (int i = 0; i < c.zoomIns; ++i) p.view->ExecZoom(true);
    p.view->SetViewState(c.state);
    p.view->ScrollImageTo(0, 0, false);
    p.Hover(300, 250, c.modifiers);
    EXPECT_EQ(p.s.Cursor(), c.cursor);
  }
  // Over the crop the crop tool shows the tracker's cursor.
  CropPane p;
  p.Hover(150, 110);
  EXPECT_EQ(p.s.Cursor(), CRectTracker::kCursorMove);
}

TEST(ImageViewTools, PointToolReportsAPointOrAnArea) {
  PaneWindow p;
  p.view->SetImageFrame(kFrame);
  p.view->SetViewState(viewState_WhitePoint);
  p.ClickAt(40, 30);
  auto picked = p.heard.Of(msg_PointSelected);
  ASSERT_EQ(picked.size(), 1u);
  EXPECT_EQ(picked[0].rect, TRect<double>(180, 110, 180, 110));
  EXPECT_EQ(CImageView::GetPointedImageView(), p.view);

  p.heard.Clear();
  p.Drag(Point{30, 40}, Point{80, 140});
  picked = p.heard.Of(msg_PointSelected);
  ASSERT_EQ(picked.size(), 1u);
  EXPECT_EQ(picked[0].rect, TRect<double>(180, 110, 380, 210));
  EXPECT_FALSE(p.heard.Of(msg_PointChanging).empty());
  // The pane's crop is not the point tool's.
  EXPECT_EQ(p.heard.Count(msg_CropChanged), 0u);
}

TEST(ImageViewTools, PointToolsKeepTheStateBeforeTheFirst) {
  PaneWindow p;
  p.view->SetViewState(viewState_MoveImage);
  p.view->SetViewState(viewState_BlackPoint);
  EXPECT_TRUE(p.view->IsRepeating());
  p.view->SetViewState(viewState_GreyPoint);
  EXPECT_EQ(p.view->GetbeforeState(), viewState_MoveImage);
  EXPECT_EQ(p.heard.Count(msg_PointChanging), 0u);
  p.view->SetViewState(viewState_Crop);
  EXPECT_FALSE(p.view->IsRepeating());
  ASSERT_EQ(p.heard.Count(msg_PointChanging), 1u);
  EXPECT_TRUE(p.heard.heard.back().null);

  // Pixel reading keeps the repeater past the point tool, and says when it
  // ends.
  p.view->SetViewState(viewState_BlackPoint);
  p.view->SetFetchPixelMode(true);
  p.view->SetViewState(viewState_Crop);
  EXPECT_TRUE(p.view->IsRepeating());
  p.heard.Clear();
  p.view->SetFetchPixelMode(false);
  EXPECT_FALSE(p.view->IsRepeating());
  ASSERT_EQ(p.heard.Count(msg_PixelPoint), 1u);
  EXPECT_TRUE(p.heard.heard[0].null);
}

// Idle passes follow the mouse: a point over the picture in frame units,
// null once when it leaves, points again when it comes back.
TEST(ImageViewTools, PointToolFollowsTheMouseInAndOut) {
  PaneWindow p;
  p.view->SetImageFrame(kFrame);
  p.view->SetViewState(viewState_BlackPoint);
  p.view->SetFetchPixelMode(true);
  const Point in = p.Global(40, 30);
  Point out = in;
  out.h -= 200;
  for (Point at : {in, out, out, in}) {
    EventRecord idle{};
    idle.where = at;
    p.view->SpendTime(idle);
  }
  const auto points = p.heard.Of(msg_PointChanging);
  ASSERT_EQ(points.size(), 3u);
  EXPECT_EQ(points[0].point.h, 180);
  EXPECT_EQ(points[0].point.v, 110);
  EXPECT_TRUE(points[1].null);
  EXPECT_FALSE(points[2].null);
  const auto pixels = p.heard.Of(msg_PixelPoint);
  ASSERT_EQ(pixels.size(), 3u);
  EXPECT_TRUE(pixels[1].null);
}

}  // namespace
