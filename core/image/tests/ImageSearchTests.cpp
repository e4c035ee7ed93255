/*
 * Checks the two searches an image offers, DoSearchOnImage and DoBlockSelection, with the search
 * modules replaced by small functions. Each test fills the raw rows, sets a hook in ImageModules,
 * runs the search, and looks both at what the hook was given, kept in gSeen, and at the polygons
 * that came back. The fixture saves the hooks before a test and puts them back afterwards.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "core/base/BundleResources.h"
#include "core/image/CImage.h"
#include "core/image/ImageModules.h"
#include "core/image/UImage.h"
#include "core/image/tests/ImageTestSupport.h"
#include "core/twain/CIop.h"

using imagetest::ImageCacheTest;
using imagetest::R;
namespace fs = std::filesystem;

namespace {

struct Seen {
  SMCImageInfo image{};
  SBlockSelectionParam param{};
  Ptr raw = nullptr;
};
// Global because the hooks are plain functions that capture nothing. SetUp empties it, so a test
// cannot read what an earlier one left.
Seen gSeen;

class SearchTest : public imagetest::DriverTest {
 protected:
  void SetUp() override {
    DriverTest::SetUp();
    UImage::Initialize();
    saved_ = ImageModules();
    gSeen = Seen();
  }
  void TearDown() override {
    // Done here and not at the end of each test, because a failed ASSERT leaves the test body at
    // once while TearDown still runs.
    ImageModules() = saved_;
    DriverTest::TearDown();
  }
  SImageModules saved_;
};

SInt32 BlockAt10_20(UInt32, bool, const SBlockSelectionParam& param, TArray<Rect>* areas) {
  gSeen.param = param;
  // Rect lists top, left, bottom, right: the block starts at column 10, row 20. The polygon bounds
  // checked later are in the order left, top, right, bottom.
  areas->AddItem(Rect{20, 10, 220, 110});
  return 0;
}

}  // namespace

TEST_F(SearchTest, FailedSearchAnswersTheWholeImage) {
  CImage image(R(5, 6, 45, 86), 300, 16, 3, 0, kImageReflective, 0);
  std::vector<UInt16> rows(40 * 80 * 3, 100);
  image.SetRawData(0, 40, rows.data());
  ImageModules().searchOnImage = [](const SMCImageInfo& info, SInt32 mode, TArray<SPoly>* polys,
                                    unsigned long*) -> SInt32 {
    gSeen.image = info;
    EXPECT_EQ(mode, 3);
    // The hook leaves a polygon behind although it fails. The caller must not pass it on: it
    // answers with one polygon around the image's own rectangle and a count of 0.
    polys->AddItem(SPoly());
    return kImageErrNoDocument;
  };
  TArray<SPoly> polys;
  unsigned long count = 99;
  EXPECT_EQ(image.DoSearchOnImage(&polys, &count), kImageErrNoDocument);
  EXPECT_EQ(gSeen.image.colorMode, 5u);
  EXPECT_EQ(gSeen.image.xResolution, 300u);
  EXPECT_EQ(count, 0u);
  EXPECT_TRUE(image.GetSkipAdjustImageFlag());
  ASSERT_EQ(polys.GetCount(), 1);
  SPoly p;
  polys.FetchItemAt(1, p);
  EXPECT_EQ(p.bounds, TRect<double>(6, 5, 86, 45));
  EXPECT_EQ(p.corner[1].v, 45);  // bottom-left second

  ImageModules().searchOnImage = [](const SMCImageInfo&, SInt32, TArray<SPoly>* polys,
                                    unsigned long* found) -> SInt32 {
    polys->AddItem(SPoly());
    polys->AddItem(SPoly());
    *found = 1;
    return 0;
  };
  EXPECT_EQ(image.DoSearchOnImage(&polys, &count), noErr);
  // The count is the number the hook reported, not the number of polygons it added, which was two.
  EXPECT_EQ(count, 1u);
  EXPECT_FALSE(image.GetSkipAdjustImageFlag());

  ImageModules().searchOnImage = nullptr;
  EXPECT_EQ(image.DoSearchOnImage(&polys, &count), kErrModuleNotAvailable);
  EXPECT_EQ(polys.GetCount(), 1);
}

TEST_F(SearchTest, BlocksFoundAt75DpiScaleBackToTheImage) {
  CImage image(R(0, 0, 8, 2400), 300, 16, 3, 0, kImageReflective, 0);
  std::vector<UInt16> rows(8 * 2400 * 3, 0x8000);
  image.SetRawData(0, 8, rows.data());
  ImageModules().blockSelection = &BlockAt10_20;
  TArray<SPoly> polys;
  // From 300 to 75 dpi is a factor of 4, so 2400 by 8 pixels become 600 by 2, and the block's
  // column 10 and row 20 return as 40 and 80. The hook's block reaches below the image, and the
  // answer is not clipped to it.
  ASSERT_EQ(image.DoBlockSelection(&polys), noErr);
  EXPECT_EQ(gSeen.param.width, 600u);
  EXPECT_EQ(gSeen.param.height, 2u);
  EXPECT_EQ(gSeen.param.resolution, 75u);
  EXPECT_EQ(gSeen.param.bytesPerSample, 2);
  EXPECT_EQ(gSeen.param.colorMode, 5u);
  // A photograph's threshold, through gamma 1.8 for this preview's row.
  EXPECT_EQ(gSeen.param.threshold, UInt8(255 * std::pow(120 / 255.0, 1 / 1.8)));
  EXPECT_EQ(gSeen.param.gammaFlag, 1);
  ASSERT_EQ(polys.GetCount(), 1);
  SPoly p;
  polys.FetchItemAt(1, p);
  EXPECT_EQ(p.bounds, TRect<double>(40, 80, 440, 880));
  EXPECT_TRUE(image.GetSkipAdjustImageFlag());
}

TEST_F(SearchTest, A75DpiPreviewIsSelectedOnItsOwnRows) {
  CImage image(R(0, 0, 4, 8), 75, 8, 1, 0, kImageReflective, 0);
  std::vector<UInt8> rows(32, 9);
  image.SetRawData(0, 4, rows.data());
  ImageModules().blockSelection = &BlockAt10_20;
  ImageModules().cardPhotoDistinction = [](UInt32, UInt32, UInt32, UInt32, UInt32, Ptr, UInt8,
                                           const Rect&) -> SInt32 { return 1; };
  TArray<SPoly> polys;
  ASSERT_EQ(image.DoBlockSelection(&polys), noErr);
  // The same address shows that no reduced copy is made when the image already has 75 dpi. The
  // block then comes back unscaled.
  EXPECT_EQ(gSeen.param.pixels, image.GetRawImage());
  EXPECT_EQ(gSeen.param.card, 1);
  EXPECT_EQ(gSeen.param.threshold, UInt8(255 * std::pow(140 / 255.0, 1 / 1.8)));  // a card's
  SPoly p;
  polys.FetchItemAt(1, p);
  EXPECT_EQ(p.bounds, TRect<double>(10, 20, 110, 220));
}

TEST_F(SearchTest, FailedSelectionLeavesThePolygonsAsTheyWere) {
  CImage image(R(0, 0, 4, 8), 150, 8, 3, 0, kImageReflective, 0);
  std::vector<UInt8> rows(96, 9);
  image.SetRawData(0, 4, rows.data());
  TArray<SPoly> polys;
  polys.AddItem(SPoly());
  // Unlike the document search, a failed block selection puts no whole-image polygon in the list,
  // so the caller's single entry survives. The hook's own error code is passed on unchanged.
  EXPECT_EQ(image.DoBlockSelection(&polys), kErrModuleNotAvailable);
  EXPECT_EQ(polys.GetCount(), 1);
  ImageModules().blockSelection = [](UInt32, bool, const SBlockSelectionParam&,
                                     TArray<Rect>*) -> SInt32 { return -20099; };
  EXPECT_EQ(image.DoBlockSelection(&polys), -20099);
  EXPECT_EQ(polys.GetCount(), 1);
  fs::remove(driverFolder / "Quillect 7100R Block Thresholds.txt");
  // The hook is still set and would answer -20099, so the missing thresholds file is noticed
  // first, and on this call, although earlier calls had found it.
  EXPECT_EQ(image.DoBlockSelection(&polys), fnfErr);
}
