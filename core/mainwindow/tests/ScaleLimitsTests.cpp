// The main window's scale limits, the automatic scale of film frames and the
// saved scale pair of the two page modes.

#include <gtest/gtest.h>

#include "core/advanced/CAdvMain.h"
#include "core/advanced/CPageAdvanced.h"
#include "core/mainwindow/tests/MainWindowFixture.h"
#include "core/twain/CapabilityIds.h"

namespace {

// The tests call the scale functions directly on the built window. Every test therefore starts
// with Build() and asserts its result before it uses w.
class ScaleLimits : public MainWindowTest {
 protected:
  static void SetResolution(UInt32 dpi) {
    CCapMgr::SetCapValue(ICAP_XRESOLUTION, CapValue(dpi), TWTY_UINT32);
  }
};

TEST_F(ScaleLimits, TheLargestScaleFallsWithTheResolution) {
  ASSERT_NE(Build(), nullptr);
  // From 200 dpi up, resolution times limit is 960,000: 300 x 3200, 1200 x 800, 9600 x 100. Below
  // that the limit stays at 4800, since 960,000 / 75 would give 12,800. Zero dpi gets the same
  // cap.
  const std::pair<long, long> cases[] = {{0, 4800},   {75, 4800},  {200, 4800},
                                         {300, 3200}, {600, 1600}, {1200, 800},
                                         {2400, 400}, {4800, 200}, {9600, 100}};
  for (auto [dpi, limit] : cases) EXPECT_EQ(w->CalculateScaleMax(dpi), limit) << dpi;
}

TEST_F(ScaleLimits, AFrameIsScaledToCoverTheReferencePrintUpToTheLimit) {
  ASSERT_NE(Build(), nullptr);
  struct Case {
    SInt16 width, height;  // at 1200 dpi
    UInt32 resolution;
    long scale;
    bool apply;
  };
  const Case cases[] = {
      {1701, 1134, 300, 424, true},    // 425 x 283 against 1800 x 1200: 423.53 and 424.03
      {1134, 1701, 300, 424, true},    // upright: the print turns with it
      {1701, 1134, 2400, 400, false},  // 423.3 rounds up to 424, at most 400
      {1701, 1134, 2401, 100, true},   // above 2400 dpi nothing is computed
      {20, 20, 300, 3200, true},       // would be 28800 %
      {0, 1134, 300, 3200, true},      // no width: the largest scale, never a division
      {0, 0, 300, 3200, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.width << " x " << c.height << " at " << c.resolution);
    SetResolution(c.resolution);
    // A Rect is given as top, left, bottom, right, so the height stands before the width.
    CImage frame(Rect{0, 0, c.height, c.width}, 1200, 8, 3, 0, kImageReflective, 0);
    // No row expects 77, so finding it afterwards proves that the call only returned the scale and
    // left the frame alone.
    frame.SetScale(77);
    EXPECT_EQ(w->ScaleAutoAdjust(&frame, c.apply), c.scale);
    EXPECT_EQ(frame.GetScale(), c.apply ? UInt32(c.scale) : 77u);
  }
}

TEST_F(ScaleLimits, APageModeChangeExchangesTheSavedPairAndTheImagesSlots) {
  ASSERT_NE(Build(), nullptr);
  CAdvMain* panel = w->GetPageAdvanced()->GetAdvMain();
  ASSERT_NE(panel, nullptr);
  LPane* field = w->GetPageAdvanced()->FindPaneByID(Fcc("aSca"));
  w->SetSavedScale(MakeUInt32_(150, 80));
  w->ChangeScale();
  EXPECT_EQ(w->GetSavedScale(), MakeUInt32_(80, 150));
  EXPECT_EQ(field->GetUserCon(), 80) << "its new first half is shown";

  CImage image(Rect{0, 0, 8, 8}, 300, 8, 3, 0, kImageReflective, 0);
  CVellumixUITestAccess::SetPreview(w, &image);
  // The image keeps two scales, of which one is current. 120 goes into the first slot, the change
  // brings up the second, still at 100, and 90 is stored there. The next change brings 120 back.
  image.SetScale(120);
  w->ChangeScale();
  EXPECT_EQ(image.GetScale(), 100u) << "the other slot";
  image.SetScale(90);
  w->ChangeScale();
  EXPECT_EQ(image.GetScale(), 120u);
  EXPECT_EQ(field->GetUserCon(), 120);

  w->AllResetScale();
  EXPECT_EQ(w->GetSavedScale(), MakeUInt32_(100, 100));
  EXPECT_EQ(image.GetScale(), 100u);
  image.ScaleChange();
  EXPECT_EQ(image.GetScale(), 100u) << "both slots";
  // The image is a local, so the window must let go of its address before the test returns.
  CVellumixUITestAccess::SetPreview(w, nullptr);
}

TEST_F(ScaleLimits, OnFilmAScaleAboveTheImageLimitIsTooHigh) {
  ASSERT_NE(Build(), nullptr);
  CImage image(Rect{0, 0, 8, 8}, 300, 8, 3, 0, kImageReflective, 0);
  CVellumixUITestAccess::SetPreview(w, &image);
  SetCap(kCapThumbnail, 0);
  SetResolution(1200);
  struct Case {
    UInt32 lightPath, scale;
    bool tooHigh;
  };
  // At 1200 dpi the film limit is 200: 200 passes and 201 does not. With light path 0 even 400
  // passes.
  for (const Case& c : {Case{1, 200, false}, Case{1, 201, true}, Case{0, 400, false}}) {
    SetCap(ICAP_LIGHTPATH, SInt32(c.lightPath));
    image.SetScale(c.scale);
    EXPECT_EQ(w->ImageScaleResolution(), c.tooHigh) << c.scale;
  }
  CVellumixUITestAccess::SetPreview(w, nullptr);
}

}  // namespace
