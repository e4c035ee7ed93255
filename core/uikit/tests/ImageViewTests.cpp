// The preview pane's crops, their conversions between frame units and view
// pixels, and zoom.
#include <gtest/gtest.h>

#include "core/uikit/CImageScroller.h"
#include "core/uikit/tests/ImageViewFixture.h"

using imageview::Heard;
using imageview::PaneWindow;
using imageview::R32;
using imageview::SameBits;

namespace {

// Frame units: a scan area whose origin is not (0, 0), 800 x 600.
const TRect<double> kFrame(100, 50, 900, 650);

// At level zero the picture is exactly as large as the frame, so there is nothing to scroll. The
// zoom tests below measure from this state: once zoomed in, the frame is 385 x 285 and the picture
// grows from 400 x 300.
TEST(ImageViewGeometry, PaneStartsAtLevelZeroFillingTheScroller) {
  PaneWindow p(imageview::kScrolledPane);
  SDimension16 frame;
  p.view->GetFrameSize(frame);
  SDimension32 image;
  p.view->GetImageSize(image);
  EXPECT_EQ(frame.width, 400);
  EXPECT_EQ(frame.height, 300);
  EXPECT_EQ(image.width, 400);
  EXPECT_EQ(image.height, 300);
  EXPECT_EQ(p.view->GetZoomLevel(), 0);
  EXPECT_NE(p.view->GetTracker(), nullptr);
  EXPECT_NE(p.view->GetScroller(), nullptr);
}

// A crop at the frame's top-left corner shows in the corner the rotation and
// the mirror take it to, and converts back to itself.
TEST(ImageViewGeometry, CornerCropFollowsRotationAndMirrorAndComesBack) {
  struct Case {
    long rotation;
    bool mirror;
    bool left, top, right, bottom;  // which view edges the crop touches
  };
  // The mirror acts before the turn, and each rotation step is a quarter turn clockwise. For
  // rotation 1 with the mirror, the top-left corner first goes to the top right, then the turn
  // takes it to the bottom right, which is the fourth entry.
  const Case cases[] = {
      {0, false, true, true, false, false}, {0, true, false, true, true, false},
      {1, false, false, true, true, false}, {1, true, false, false, true, true},
      {2, false, false, false, true, true}, {2, true, true, false, false, true},
      {3, false, true, false, false, true}, {3, true, true, true, false, false},
  };
  PaneWindow p;
  p.view->SetImageFrame(kFrame);
  const TRect<double> crop(100, 50, 340, 230);
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "rotation " << c.rotation << " mirror " << c.mirror);
    p.view->SetRotate(c.rotation);
    p.view->SetMirror(c.mirror);
    TRect<double> sel;
    p.view->CalcSelRect(crop, sel);
    // Each comparison checks both ways: an edge marked false must not touch the view's border
    // either, so a crop stretched over the whole pane would fail.
    EXPECT_EQ(sel.left == 0, c.left);
    EXPECT_EQ(sel.top == 0, c.top);
    EXPECT_EQ(sel.right == 400, c.right);
    EXPECT_EQ(sel.bottom == 300, c.bottom);
    // Upright the picture is 400 x 300 or 300 x 400: 240 x 180 units are
    // 120 x 90 pixels or 90 x 120, and either shows 120 x 90.
    const bool turned = c.rotation % 2 == 1;
    EXPECT_EQ(sel.Width(), 120);
    EXPECT_EQ(sel.Height(), 90);
    TRect<double> back;
    // With no earlier selection to compare against, all four edges are worked out from whole
    // pixels. The result can therefore be off by as much as one pixel's worth of frame units: 800
    // / 400 = 2 upright, 800 / 300 = about 2.67 when turned.
    p.view->CalcCropRect(Rect(sel), back, nullptr);
    const double unit = 800.0 / (turned ? 300 : 400);
    EXPECT_NEAR(back.left, crop.left, unit);
    EXPECT_NEAR(back.top, crop.top, unit);
    EXPECT_NEAR(back.right, crop.right, unit);
    EXPECT_NEAR(back.bottom, crop.bottom, unit);
  }
}

// Dragging one edge of the crop, whatever the rotation and mirror, changes
// exactly one of its four doubles; the others keep every bit.
TEST(ImageViewGeometry, OneDraggedEdgeChangesOneDouble) {
  PaneWindow p;
  p.view->SetImageFrame(kFrame);
  // The fractions matter: none of these edges falls on a whole pixel, so an edge recomputed from
  // the integer selection would come back with different bits.
  const TRect<double> crop(300.3, 200.7, 500.1, 350.9);
  for (long rotation = 0; rotation < 4; ++rotation) {
    for (bool mirror : {false, true}) {
      p.view->SetRotate(rotation);
      p.view->SetMirror(mirror);
      TRect<double> selD;
      p.view->CalcSelRect(crop, selD);
      const Rect sel = Rect(selD);
      for (int edge = 0; edge < 4; ++edge) {
        SCOPED_TRACE(testing::Message()
                     << "rotation " << rotation << " mirror " << mirror << " edge " << edge);
        // Each edge moves outward by 7 pixels, 14 frame units when upright. The edges are numbered
        // top, left, bottom, right, as the view shows them and not as the frame has them.
        Rect moved = sel;
        if (edge == 0) moved.top -= 7;
        if (edge == 1) moved.left -= 7;
        if (edge == 2) moved.bottom += 7;
        if (edge == 3) moved.right += 7;
        TRect<double> c = crop;
        // The selection before the move goes in as well, so an edge that did not move can be told
        // from one that did and keep its double. The crop is copied afresh for each edge because
        // the call writes its result into it.
        p.view->CalcCropRect(moved, c, &sel);
        // The doubles are compared byte by byte, so an edge that was recalculated to nearly the
        // same value still counts as changed.
        const int changed = !SameBits(c.top, crop.top) + !SameBits(c.left, crop.left) +
                            !SameBits(c.bottom, crop.bottom) + !SameBits(c.right, crop.right);
        EXPECT_EQ(changed, 1);
        // The crop must also grow, which catches a change applied to the wrong side. At rotation
        // 2, for example, pulling the view's top edge up has to push the crop's bottom down in
        // frame units.
        EXPECT_GT(c.Width() * c.Height(), crop.Width() * crop.Height());
      }
    }
  }
}

TEST(ImageViewGeometry, MovedCropStaysInsideTheFrameWithItsSize) {
  PaneWindow p;
  p.view->SetImageFrame(kFrame);
  const TRect<double> crop(300, 200, 500, 350);
  // A Rect lists top, left, bottom, right, while TRect<double> takes left, top, right, bottom. At
  // two units a pixel the left edge is (300 - 100) / 2 = 100 and the top edge (200 - 50) / 2 = 75.
  const Rect sel = {75, 100, 150, 200};  // the crop in view pixels
  // The offsets are in view pixels, the expected corner in frame units.
  struct Case {
    SInt16 dh, dv;
    double left, top;
  };
  // Past the bottom-right it is shifted back; past the top-left it stops at
  // the frame's edge.
  const Case cases[] = {{1000, 1000, 700, 500}, {-1000, -1000, 100, 50}, {1000, 0, 700, 200}};
  for (const Case& c : cases) {
    Rect moved = sel;
    OffsetRect(&moved, c.dh, c.dv);
    TRect<double> r = crop;
    // All four edges moved by the same amount, so this is a move and the size must survive the
    // limits. 1000 pixels right would put the left edge at 300 + 2000 = 2300; it is held at 900 -
    // 200 = 700, and the top likewise at 650 - 150 = 500.
    p.view->CalcCropRect(moved, r, &sel);
    EXPECT_DOUBLE_EQ(r.left, c.left);
    EXPECT_DOUBLE_EQ(r.top, c.top);
    EXPECT_DOUBLE_EQ(r.Width(), 200);
    EXPECT_DOUBLE_EQ(r.Height(), 150);
  }
}

TEST(ImageViewGeometry, PixelAtTopLeftIsTheFramesOrigin) {
  PaneWindow p;
  p.view->SetImageFrame(kFrame);
  TRect<double> r;
  // One view pixel covers two frame units each way, so the right and bottom edges land on 102 and
  // 52, not on 101 and 51.
  p.view->CalcCropRect(Rect{0, 0, 1, 1}, r, nullptr);
  EXPECT_EQ(r.left, 100);
  EXPECT_EQ(r.top, 50);
  EXPECT_EQ(r.right, 102);
  EXPECT_EQ(r.bottom, 52);

  // The point is converted in place, from screen coordinates to frame units, so the view's own
  // corner has to come out as the frame's origin and not as (0, 0).
  Point g = p.Global(0, 0);
  p.view->GlobalPointToImagePoint(g);
  EXPECT_EQ(g.h, 100);
  EXPECT_EQ(g.v, 50);
}

// Before the caller gives an image frame nothing converts: no frame, and the
// crop's doubles stay as they were; nothing divides by zero.
TEST(ImageViewGeometry, EmptyImageFrameGivesNoFrameAndKeepsTheCrop) {
  PaneWindow p;
  const TRect<double> crop(10.5, 20.25, 30, 40);
  // The crop is stored although nothing can be shown yet; the last check of this test reads it
  // back unchanged.
  p.view->SetCropRect(crop, true);
  const Rect shown = p.Selection();
  EXPECT_TRUE(EmptyRect(&shown));
  // It starts out non-empty so that the check proves the call wrote an empty rectangle and did not
  // just leave its argument alone.
  TRect<double> sel(1, 1, 5, 5);
  p.view->CalcSelRect(crop, sel);
  EXPECT_TRUE(sel.IsEmpty());
  TRect<double> c = crop;
  const Rect moved{10, 10, 50, 60};
  p.view->CalcCropRect(moved, c, nullptr);
  EXPECT_EQ(c, crop);
  p.view->SetCropSize(100, 100, true);
  TRect<double> now;
  p.view->GetCropRect(now);
  EXPECT_EQ(now, crop);
}

TEST(ImageViewGeometry, EmptyCropGivesEmptySelection) {
  PaneWindow p;
  p.view->SetImageFrame(kFrame);
  // A visible crop comes first, so the empty selection below has to replace one already shown. The
  // second crop has left equal to right: no width is enough to make it empty, even with a height
  // of 150.
  p.view->SetCropRect(TRect<double>(300, 200, 500, 350), false);
  EXPECT_EQ(R32(p.Selection()), R32(Rect{75, 100, 150, 200}));
  p.view->SetCropRect(TRect<double>(300, 200, 300, 350), false);
  const Rect sel = p.Selection();
  EXPECT_TRUE(EmptyRect(&sel));
}

TEST(ImageViewGeometry, PolygonCornersTurnWithTheView) {
  PaneWindow p;
  p.view->SetImageFrame(kFrame);
  SPoly poly(TRect<double>(100, 50, 340, 230));
  p.view->SetRotate(1);
  SPoly sel;
  p.view->CalcSelPoly(poly, sel);
  // Upright 300 x 400: the frame's top-left corner is the view's top-right.
  EXPECT_EQ(sel.corner[0].h, 400);
  // The bounds are those of the turned corners: the crop that touched the frame's left and top now
  // touches the view's right and top.
  EXPECT_EQ(sel.corner[0].v, 0);
  EXPECT_EQ(sel.bounds.right, 400);
  EXPECT_EQ(sel.bounds.top, 0);
}

// ---- Crops and their messages ----

TEST(ImageViewCrop, EqualCropDoesNothingUnlessInvalidated) {
  PaneWindow p;
  p.view->SetImageFrame(kFrame);
  const TRect<double> crop(300, 200, 500, 350);
  p.view->SetCropRect(crop, true);
  ASSERT_EQ(p.heard.Count(msg_CropChanged), 1u);
  p.view->SetCropRect(crop, true);
  EXPECT_EQ(p.heard.Count(msg_CropChanged), 1u);
  // This lets the next assignment through even though the crop is equal, so the listener hears it
  // again.
  p.view->InvalidateCrop();
  p.view->SetCropRect(crop, true);
  ASSERT_EQ(p.heard.Count(msg_CropChanged), 2u);
  EXPECT_EQ(p.heard.Of(msg_CropChanged)[1].rect, crop);
  // The flag lasts for one assignment.
  p.view->SetCropRect(crop, true);
  EXPECT_EQ(p.heard.Count(msg_CropChanged), 2u);

  Rect truncated;
  // Reading into an integer Rect drops the fractions and does not round: 300.7 becomes 300 and
  // 500.9 becomes 500.
  p.view->SetCropRect(TRect<double>(300.7, 200.2, 500.9, 350.5), false);
  p.view->GetCropRect(truncated);
  EXPECT_EQ(R32(truncated), R32(Rect{200, 300, 350, 500}));
}

TEST(ImageViewCrop, RotationReportsTheCropWithoutRedrawing) {
  PaneWindow p;
  p.view->SetImageFrame(kFrame);
  p.view->SetCropRect(TRect<double>(300, 200, 500, 350), false);
  p.heard.Clear();
  p.view->SetRotate(3);
  ASSERT_EQ(p.heard.Count(msg_CropChanged), 1u);
  // The crop is kept in frame units, which a turn does not alter, so the message carries the same
  // numbers as before.
  EXPECT_EQ(p.heard.heard[0].rect, TRect<double>(300, 200, 500, 350));
  EXPECT_EQ(p.view->GetRotate(), 3);
  double turned = 0, upright = 0;
  // The first ratio is for a turned picture, the second for an upright one. The getter without
  // arguments picks by the current rotation: 1.5 at rotation 3, then 0.5 after the reset. The
  // getter with two arguments gives both whatever the rotation.
  p.view->SetDimensionsRatio(1.5, 0.5);
  EXPECT_EQ(*p.view->GetDimensionsRatio(), 1.5);
  p.view->ResetRotate(false);
  EXPECT_EQ(*p.view->GetDimensionsRatio(), 0.5);
  p.view->GetDimensionsRatio(turned, upright);
  EXPECT_EQ(turned, 1.5);
  EXPECT_EQ(upright, 0.5);
}

TEST(ImageViewCrop, MultiCropModeWithoutFocusChangesNothing) {
  PaneWindow p;
  p.view->SetImageFrame(kFrame);
  p.view->SetCropRect(TRect<double>(300, 200, 500, 350), false);
  p.view->SetMultiCropMode(true, false);
  p.heard.Clear();
  p.view->SetCropRect(TRect<double>(110, 60, 200, 100), false);
  EXPECT_EQ(p.heard.Count(msg_CropChanged), 0u);
  // Values other than zero go in so that the check shows the getter overwrites them with an empty
  // rectangle when no multi-crop has the focus.
  TRect<double> crop(1, 2, 3, 4);
  p.view->GetCropRect(crop);
  EXPECT_EQ(crop, TRect<double>());
  Rect single;
  p.view->GetCropRect(single);
  EXPECT_EQ(R32(single), R32(Rect{0, 0, 0, 0}));
}

TEST(ImageViewCrop, CropListKeepsAcceptedRectanglesInOrder) {
  PaneWindow p;
  p.view->SetImageFrame(kFrame);
  p.view->SetMultiCropMode(true, false);
  TArray<Rect> rects;
  rects.AddItem(Rect{300, 400, 400, 600});
  rects.AddItem(Rect{100, 200, 200, 300});
  rects.AddItem(Rect{60, 120, 90, 180});
  // Indexes in a TArray start at 1, so this refuses the last rectangle. At left 120, top 60 it
  // would be the nearest to the frame's origin, so the report below also shows that refused
  // rectangles are not considered.
  imageview::Refused() = {3};
  p.view->SetCropTARect(rects, true);
  TArray<Rect> kept;
  p.view->GetCropTARect(kept);
  ASSERT_EQ(kept.GetCount(), 2);
  EXPECT_EQ(R32(kept[1]), R32(rects[1]));
  EXPECT_EQ(R32(kept[2]), R32(rects[2]));
  // The nearest of the kept ones to the frame's origin is reported.
  ASSERT_EQ(p.heard.Count(msg_CropChanged), 1u);
  EXPECT_EQ(p.heard.Of(msg_CropChanged)[0].rect, TRect<double>(rects[2]));
  // The index counts within the kept list, not within the list that was passed in.
  EXPECT_EQ(p.view->FindNearestCropIndex(), 2);

  // The list is replaced, not added to; none accepted: nothing is reported.
  imageview::Refused() = {1, 2, 3};
  p.heard.Clear();
  p.view->SetCropTARect(rects, true);
  p.view->GetCropTARect(kept);
  EXPECT_EQ(kept.GetCount(), 0);
  // Nothing is reported even though the pane went from two crops to none.
  EXPECT_EQ(p.heard.Count(msg_CropChanged), 0u);
}

TEST(ImageViewCrop, NearestCropOnEqualDistanceTakesTheLowerTopOnly) {
  struct Case {
    TRect<double> first, second;
    ArrayIndexT nearest;
  };
  // Distances: 5 for (3, 4) and (4, 3); the later wins only with a smaller
  // top than the earlier's truncated top.
  const Case cases[] = {
      {TRect<double>(3, 4, 20, 20), TRect<double>(4, 3, 20, 20), 2},
      {TRect<double>(4, 3, 20, 20), TRect<double>(3, 4, 20, 20), 1},
      {TRect<double>(4, 3.5, 20, 20), TRect<double>(4.1, 3.2, 20, 20), 1},
      {TRect<double>(6, 8, 20, 20), TRect<double>(3, 4, 20, 20), 2},
  };
  PaneWindow p;
  // With the origin at (0, 0), a crop's left and top are directly the two sides of its distance.
  p.view->SetImageFrame(TRect<double>(0, 0, 800, 600));
  // The third case shows that distances are compared as whole numbers. Exactly, they are about
  // 5.32 and 5.20, so the second is nearer, but both count as 5. The tie then goes to the tops:
  // 3.2 is not less than 3.5 cut to 3, and the first stays.
  for (const Case& c : cases) {
    p.view->SetMultiCropMode(true, false);
    TArray<SPoly> polys;
    polys.AddItem(SPoly(c.first));
    polys.AddItem(SPoly(c.second));
    p.view->SetPolyCrop(polys, false);
    EXPECT_EQ(p.view->FindNearestCropIndex(), c.nearest);
    SPoly nearest;
    p.view->GetNearestCrop(&nearest.bounds);
    EXPECT_EQ(nearest.bounds, c.nearest == 1 ? c.first : c.second);
  }
  p.view->SetMultiCropMode(false, false);
  // Real indexes start at 1, so 0 means there is no multi-crop to point to.
  EXPECT_EQ(p.view->FindNearestCropIndex(), 0);
}

TEST(ImageViewCrop, RectangleCropHandsOutItsCorners) {
  PaneWindow p;
  p.view->SetImageFrame(kFrame);
  p.MultiCrops({Rect{100, 200, 200, 300}});
  SPoly poly;
  // The address of the bounds stands for the whole SPoly: the corners are filled in through it
  // too. Pass the bounds of an SPoly, not a lone rectangle.
  p.view->GetNearestCrop(&poly.bounds);
  EXPECT_EQ(poly.bounds, TRect<double>(200, 100, 300, 200));
  // Corner 0 is the top left and corner 2 the bottom right; corner 1, checked below, lies on the
  // bottom edge. The corners therefore run down the left side first.
  EXPECT_EQ(poly.corner[2].h, 300);
  EXPECT_EQ(poly.corner[2].v, 200);
  TArray<SPoly> polys;
  p.view->GetPolyCrop(polys);
  ASSERT_EQ(polys.GetCount(), 1);
  EXPECT_EQ(polys[1].corner[1].v, 200);
}

// Before multi-crop scanning exists the product's pane refuses to make a
// multi-crop with the scanner driver's error, keeping the crops made before.
TEST(ImageViewCrop, MultiCropTrackersAreUnavailableInTheProduct) {
  PaneWindow p;
  // This has to follow the construction of the fixture, whose member installs the tracker doubles.
  // The fixture's destructor puts the same defaults back, so other tests are not affected.
  CImageView::MultiCropServices() = CImageView::kDefaultMultiCropServices;
  p.view->SetImageFrame(kFrame);
  p.view->SetMultiCropMode(true, false);
  TArray<SPoly> polys;
  polys.AddItem(SPoly(TRect<double>(100, 50, 300, 200)));
  EXPECT_ANY_THROW(p.view->SetPolyCrop(polys, false));
  // The polygon whose tracker could not be made must not stay behind in the list as a crop without
  // one.
  EXPECT_EQ(p.view->GetMultiCrops().GetCount(), 0);
  TArray<Rect> rects;
  rects.AddItem(Rect{100, 200, 200, 300});
  EXPECT_ANY_THROW(p.view->SetCropTARect(rects, false));
}

TEST(ImageViewCrop, DeletedPaneLeavesNoClassPointer) {
  PaneWindow p;
  CImageView::SetFocusImageView(p.view);
  p.view->SetImageFrame(kFrame);
  p.view->SetViewState(viewState_BlackPoint);
  // A point tool following the mouse makes this pane the pointed one, so both class-wide pointers
  // refer to it before it is deleted.
  p.view->PointChanging(p.Port(50, 50));
  ASSERT_EQ(CImageView::GetPointedImageView(), p.view);
  delete p.w;
  // The pane went with its window, so the window pointer is cleared to keep the fixture from using
  // it, and p.view must not be followed from here on.
  p.w = nullptr;
  EXPECT_EQ(CImageView::GetFocusImageView(), nullptr);
  EXPECT_EQ(CImageView::GetPointedImageView(), nullptr);
}

// ---- Zoom ----

TEST(ImageViewZoom, ZoomInAboutAPointScrollsItToTheMiddle) {
  PaneWindow p(imageview::kScrolledPane);
  // A Point lists v before h, so this is h 390, v 150.
  p.view->HandleZoom(Point{150, 390}, zoom_In);
  EXPECT_EQ(p.view->GetZoomLevel(), 1);
  SDimension16 frame;
  p.view->GetFrameSize(frame);
  EXPECT_EQ(frame.width, 385);
  EXPECT_EQ(frame.height, 285);
  SDimension32 image;
  p.view->GetImageSize(image);
  EXPECT_EQ(image.width, 600);
  EXPECT_EQ(image.height, 450);
  SPoint32 scroll;
  p.view->GetScrollPosition(scroll);
  // Centred, h would be 390 * 1.5 - 192 = 393, more than the limit of 600 - 385 = 215. The
  // vertical position needs no limit: 150 * 1.5 = 225, less half the frame height, 142, gives 83.
  EXPECT_EQ(scroll.h, 215);  // near the right edge: picture width - frame width
  EXPECT_EQ(scroll.v, 83);
  ASSERT_EQ(p.heard.Count(msg_Zoom), 1u);
  EXPECT_EQ(p.heard.Of(msg_Zoom)[0].factor, 1.5);
  EXPECT_EQ(p.view->GetZoomRatio(), 1.5);

  p.view->ResetZoom(false);
  p.view->HandleZoom(Point{150, 10}, zoom_In);
  p.view->GetScrollPosition(scroll);
  // Here centring asks for 10 * 1.5 - 192, which is below zero, so the scroll stops at the left
  // edge.
  EXPECT_EQ(scroll.h, 0);
}

TEST(ImageViewZoom, ZoomStopsAtBothEndsAndResetAtZeroOnlyRefreshes) {
  PaneWindow p(imageview::kScrolledPane);
  p.view->HandleZoom(Point{150, 200}, zoom_Out);
  EXPECT_EQ(p.view->GetZoomLevel(), 0);
  p.view->ResetZoom(true);
  EXPECT_EQ(p.heard.Count(msg_Zoom), 0u);
  // Four steps reach the last level, where the picture is four times its first size. Each step
  // that changes the level sends one message; a further one changes nothing and sends none.
  for (int i = 0; i < 4; ++i) p.view->ExecZoom(true);
  EXPECT_EQ(p.view->GetZoomLevel(), 4);
  EXPECT_EQ(p.heard.Count(msg_Zoom), 4u);
  SDimension32 image;
  p.view->GetImageSize(image);
  EXPECT_EQ(image.width, 1600);
  p.view->ExecZoom(true);
  EXPECT_EQ(p.view->GetZoomLevel(), 4);
  EXPECT_EQ(p.heard.Count(msg_Zoom), 4u);

  p.view->ResetZoom(true);
  EXPECT_EQ(p.view->GetZoomLevel(), 0);
  // Going from level 4 back to 0 is reported once, not once for each level passed.
  ASSERT_EQ(p.heard.Count(msg_Zoom), 5u);
  EXPECT_EQ(p.heard.Of(msg_Zoom)[4].factor, 1.0);
  SDimension16 frame;
  p.view->GetFrameSize(frame);
  EXPECT_EQ(frame.width, 400);
  p.view->GetImageSize(image);
  EXPECT_EQ(image.width, 400);
  EXPECT_EQ(image.height, 300);
}

TEST(ImageViewZoom, PaneWithoutScrollerNeverZooms) {
  PaneWindow p(imageview::kSquarePane);
  p.view->ExecZoom(true);
  p.view->HandleZoom(Point{10, 10}, zoom_In);
  p.view->ResetZoom(true);
  EXPECT_EQ(p.view->GetZoomLevel(), 0);
  EXPECT_EQ(p.heard.Count(msg_Zoom), 0u);
}

TEST(ImageViewZoom, ScrollingReportsTheDeltasAsAsked) {
  PaneWindow p(imageview::kScrolledPane);
  p.view->ExecZoom(true);
  // Zooming sends messages of its own; they are cleared so that the first one heard is the scroll,
  // horizontal delta first.
  p.heard.Clear();
  p.view->ScrollPinnedImageBy(-30, 12, false);
  ASSERT_EQ(p.heard.Count(msg_ScrollImageView), 1u);
  EXPECT_EQ(p.heard.heard[0].deltas[0], -30);
  EXPECT_EQ(p.heard.heard[0].deltas[1], 12);
}

// A pane made in code from its descriptions, as the thumbnail grid makes
// them: no scroller, a frame and an image of its own.
TEST(ImageViewZoom, PaneMadeInCode) {
  PaneWindow p(imageview::kSquarePane);
  SPaneInfo pane;
  pane.width = 120;
  pane.height = 90;
  pane.left = 10;
  pane.top = 10;
  pane.superView = p.w;
  // The view description is left at its defaults, so the image width of 120 checked below comes
  // from the pane's own width.
  SViewInfo viewInfo;
  auto* made = new CImageView(pane, viewInfo);
  // No layout is read for this pane, so the test itself has to finish its creation before it uses
  // the tracker.
  made->FinishCreate();
  SDimension32 image;
  made->GetImageSize(image);
  EXPECT_EQ(image.width, 120);
  EXPECT_EQ(made->GetScroller(), nullptr);
  EXPECT_NE(made->GetTracker(), nullptr);
  made->ExecZoom(true);
  EXPECT_EQ(made->GetZoomLevel(), 0);
}

}  // namespace
