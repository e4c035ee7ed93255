// The preview pane's painting: the picture stretched over the view image,
// the crop frame kept clear of it, blank panes, and bands of a preview that
// is still arriving.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "core/image/CImage.h"
#include "core/image/UImage.h"
#include "core/image/tests/ImageTestSupport.h"
#include "core/uikit/tests/ImageViewFixture.h"
#include "platform/classlib/UGAColorRamp.h"

using imageview::PaneWindow;

namespace {

const RGBColor kMarker{0xFFFF, 0, 0xFFFF};

class ImageViewDraw : public imagetest::ImageCacheTest {
 protected:
  void SetUp() override {
    ImageCacheTest::SetUp();
    UImage::Initialize();
  }
  void TearDown() override {
    pane.reset();
    UImage::Terminate();
    ImageCacheTest::TearDown();
  }

  // A grey picture of the pane's size, every row the same, turned as asked.
  std::unique_ptr<CImage> Picture(SInt16 h, SInt16 w, SInt32 rotation, UInt8 grey = 0x40) {
    auto image =
        std::make_unique<CImage>(imagetest::R(0, 0, h, w), 75, 8, 3, rotation, kImageFilm, 0);
    image->ConvertColor(kColorModeBlackWhite, false);
    std::vector<UInt8> rows(size_t(h) * w * 3, grey);
    image->SetRawData(0, h, rows.data());
    EXPECT_EQ(image->ImageProcessing(0, h, true, true), noErr);
    return image;
  }

  // A colour picture whose corners differ (red grows to the right, green
  // downward, with a checker), so a person sees which way it is turned.
  std::unique_ptr<CImage> Pattern(SInt16 h, SInt16 w, SInt32 rotation) {
    auto image =
        std::make_unique<CImage>(imagetest::R(0, 0, h, w), 75, 8, 3, rotation, kImageReflective, 0);
    std::vector<UInt16> identity(kGammaCurveEntries);
    for (UInt32 i = 0; i < kGammaCurveEntries; ++i) identity[i] = UInt16(i);
    image->SetToneCurve(identity.data(), identity.data(), identity.data(), false);
    std::vector<UInt8> rows(size_t(h) * w * 3);
    for (SInt16 y = 0; y < h; ++y) {
      for (SInt16 x = 0; x < w; ++x) {
        UInt8* p = &rows[(size_t(y) * w + x) * 3];
        p[0] = UInt8(x * 255 / w);
        p[1] = UInt8(y * 255 / h);
        p[2] = ((x / 40 + y / 40) % 2) ? 200 : 60;
      }
    }
    image->SetRawData(0, h, rows.data());
    EXPECT_EQ(image->ImageProcessing(0, h, true, true), noErr);
    return image;
  }

  // Fills the window with the marker colour, as if nothing had been drawn.
  void Mark() {
    pane->w->FocusDraw();
    Rect all;
    GetPortBounds(pane->w->GetMacPort(), &all);
    RGBForeColor(&kMarker);
    PaintRect(&all);
  }
  // A pixel of the pane by its local coordinates.
  RGBColor At(SInt16 h, SInt16 v) {
    Point p = pane->Port(h, v);
    pane->w->FocusDraw();
    RGBColor c;
    GetCPixel(p.h, p.v, &c);
    return c;
  }
  static bool Same(const RGBColor& a, const RGBColor& b) {
    return a.red >> 8 == b.red >> 8 && a.green >> 8 == b.green >> 8 && a.blue >> 8 == b.blue >> 8;
  }

  std::unique_ptr<PaneWindow> pane;
};

// Without a picture the pane is blank, ramp colour 0, under the crop frame;
// while drawing is suspended it is blank with no frame either.
TEST_F(ImageViewDraw, BlankPaneWithoutPictureOrWhileSuspended) {
  pane = std::make_unique<PaneWindow>(imageview::kSquarePane);
  CImageView* view = pane->view;
  view->SetImageFrame(TRect<double>(0, 0, 160, 160));
  view->SetCropRect(TRect<double>(20, 20, 100, 100), false);
  auto image = Picture(160, 160, 0);
  const RGBColor blank = UGAColorRamp::GetColor(0);
  for (bool suspended : {false, true}) {
    SCOPED_TRACE(suspended ? "suspended" : "no image");
    view->SetImage(suspended ? image.get() : nullptr);
    StDisableOpr suspend(suspended ? view->GetDrawSuspension() : nullptr);
    Mark();
    view->Draw(nullptr);
    int offFrame = 0, onFrame = 0;
    for (SInt16 v = 0; v < 160; ++v) {
      for (SInt16 h = 0; h < 160; ++h) {
        const bool ring =
            (h == 20 || h == 99 || v == 20 || v == 99) && h >= 20 && h <= 99 && v >= 20 && v <= 99;
        (ring ? onFrame : offFrame) += !Same(At(h, v), blank);
      }
    }
    EXPECT_EQ(offFrame, 0);
    if (suspended) {
      EXPECT_EQ(onFrame, 0);
    } else {
      EXPECT_GT(onFrame, 0);
    }
  }
}

// The picture fills the view image; the crop frame's pixels are the
// frame's, not the picture's.
TEST_F(ImageViewDraw, PictureUnderTheCropFrame) {
  pane = std::make_unique<PaneWindow>(imageview::kSquarePane);
  CImageView* view = pane->view;
  view->SetImageFrame(TRect<double>(0, 0, 160, 160));
  view->SetCropRect(TRect<double>(20, 20, 100, 100), false);
  auto image = Picture(160, 160, 0, 0xC0);
  view->SetImage(image.get());
  Mark();
  view->Draw(nullptr);
  const RGBColor picture = At(5, 5);
  EXPECT_FALSE(Same(picture, kMarker));
  EXPECT_TRUE(Same(At(159, 159), picture));
  EXPECT_TRUE(Same(At(50, 50), picture));
  // The frame runs along the crop's one-pixel edge.
  int framed = 0;
  for (SInt16 h = 20; h < 100; ++h) framed += !Same(At(h, 20), picture);
  EXPECT_GT(framed, 0);
}

// A band of rows 11 to 20 at the picture's own size repaints exactly the band
// the rotation puts it in, widened by one row toward the rows before, and
// no other pixel.
TEST_F(ImageViewDraw, BandRepaintsOnlyItsRows) {
  struct Case {
    SInt32 rotation;
    bool rows;        // the band is rows (else columns)
    SInt16 from, to;  // first and last painted, inclusive
  };
  const Case cases[] = {
      {0, true, 9, 18}, {1, false, 141, 150}, {2, true, 141, 150}, {3, false, 9, 18}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "rotation " << c.rotation);
    pane = std::make_unique<PaneWindow>(imageview::kSquarePane);
    auto image = Picture(160, 160, c.rotation);
    Mark();
    pane->view->SetImage(image.get(), 11, 20);
    int wrong = 0;
    for (SInt16 v = 0; v < 160; ++v) {
      for (SInt16 h = 0; h < 160; ++h) {
        const SInt16 at = c.rows ? v : h;
        const bool inBand = at >= c.from && at <= c.to;
        wrong += Same(At(h, v), kMarker) == inBand;
      }
    }
    EXPECT_EQ(wrong, 0);
    pane.reset();
  }
}

// The main window's pane with a picture and a crop: each rotation at zoom
// level 0, and zoomed to level 2 about the crop.
TEST_F(ImageViewDraw, Goldens) {
  struct Case {
    SInt32 rotation;
    int zoomIns;
    const char* name;
  };
  const Case cases[] = {{0, 0, "preview-pane-zoom0"},
                        {1, 0, "preview-pane-rotation1"},
                        {2, 0, "preview-pane-rotation2"},
                        {3, 0, "preview-pane-rotation3"},
                        {0, 2, "preview-pane-zoom2"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    pane = std::make_unique<PaneWindow>(imageview::kScrolledPane);
    CImageView* view = pane->view;
    const bool turned = c.rotation % 2 == 1;
    auto image = turned ? Pattern(400, 300, c.rotation) : Pattern(300, 400, c.rotation);
    view->SetImageFrame(turned ? TRect<double>(0, 0, 300, 400) : TRect<double>(0, 0, 400, 300));
    view->SetRotate(c.rotation);
    view->SetCropRect(TRect<double>(60, 40, 220, 160), false);
    view->SetImage(image.get());
    if (c.zoomIns) view->HandleZoom(Point{100, 140}, zoom_In);
    if (c.zoomIns > 1) view->HandleZoom(Point{150, 210}, zoom_In);
    pane->w->UpdatePort();
    EXPECT_TRUE(pane->s.MatchesGolden(pane->w, std::string("core/uikit/tests/golden/") + c.name));
    pane.reset();
  }
}

TEST_F(ImageViewDraw, BandWithoutPictureDoesNothing) {
  pane = std::make_unique<PaneWindow>(imageview::kSquarePane);
  Mark();
  pane->view->SetImage(nullptr, 1, 160);
  EXPECT_TRUE(Same(At(80, 80), kMarker));
}

}  // namespace
