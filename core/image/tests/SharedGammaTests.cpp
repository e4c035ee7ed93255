/*
 * Follows the gamma tables that all images share and the spool file in which each image keeps its
 * own curves. A setter puts curves into a shared table and makes that image its owner; they reach
 * the owner's spool later, when the table is taken over or set again. The tests therefore compare
 * two places, the table through the getters and the spool through SectionEntry. The last test
 * covers base curves, which come from a replaceable module hook.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <vector>

#include "core/image/CImage.h"
#include "core/image/ImageModules.h"
#include "core/image/tests/ImageTestSupport.h"

using imagetest::ImageCacheTest;
using imagetest::R;

namespace {

// Three curves back to back, every entry the same, so one entry tells whose curves a table holds.
std::vector<UInt16> Curves(UInt16 value) { return std::vector<UInt16>(3 * kGammaCurveEntries, value); }

std::unique_ptr<CImage> NewImage() {
  return std::make_unique<CImage>(R(0, 0, 4, 4), 75, 8, 3, 0, kImageReflective, 0);
}

// Reads entry 5 of the second curve from the image's spool, past the shared table. 0xDEAD means
// that the section is missing or empty, so no test may use it as a curve value.
UInt16 SectionEntry(const CImage& image, CImage::EImageDataType section) {
  std::vector<UInt16> table(3 * kGammaCurveEntries);
  long size = kGammaTableBytes;
  if (!CImage::GetImageData(image.GetSpoolSpec(), section, table.data(), size) || size == 0) {
    return 0xDEAD;
  }
  return table[kGammaCurveEntries + 5];
}

}  // namespace

// The ownership sequence of two images on the tone-curve table.
TEST_F(ImageCacheTest, ToneTableChangesOwnerWithWriteBack) {
  auto a = NewImage(), b = NewImage();
  auto ca = Curves(0xA), cb = Curves(0xB);
  // Goes straight to B's spool, so B has saved curves without ever having owned the table.
  ASSERT_TRUE(CImage::SetImageData(b->GetSpoolSpec(), CImage::kSecondGamma, cb.data(),
                                   kGammaTableBytes));
  a->SetToneCurve(ca.data(), ca.data() + kGammaCurveEntries, ca.data() + 2 * kGammaCurveEntries,
                  false);
  EXPECT_EQ(SectionEntry(*a, CImage::kSecondGamma), 0xDEAD);  // only in the table so far

  UInt16 *r, *g, *bl;
  b->GetToneCurve(&r, &g, &bl);
  EXPECT_EQ(SectionEntry(*a, CImage::kSecondGamma), 0xA);  // A's curves saved first
  EXPECT_EQ(g[5], 0xB);                                     // then B's read
  EXPECT_EQ(g, r + kGammaCurveEntries);
  EXPECT_EQ(bl, r + 2 * kGammaCurveEntries);

  // The owner reads its spool only when it takes the table.
  auto cc = Curves(0xC);
  // Changes the spool behind the owner's back; B still sees 0xB because it already holds the
  // table.
  CImage::SetImageData(b->GetSpoolSpec(), CImage::kSecondGamma, cc.data(), kGammaTableBytes);
  b->GetToneCurve(&r, &g, &bl);
  EXPECT_EQ(g[5], 0xB);

  a->GetToneCurve(&r, &g, &bl);
  EXPECT_EQ(g[5], 0xA);

  // An image without a spool file keeps what the table held.
  auto fresh = NewImage();
  fresh->GetToneCurve(&r, &g, &bl);
  EXPECT_EQ(g[5], 0xA);
}

TEST_F(ImageCacheTest, SettingCurvesWritesBackEvenTheOwnersOwn) {
  auto a = NewImage();
  auto ca = Curves(0x11);
  a->SetSTADGamma(ca.data());
  EXPECT_EQ(SectionEntry(*a, CImage::kSTADGamma), 0xDEAD);
  // Null brings no new curves but still triggers the write-back, and the table keeps its 0x11.
  a->SetSTADGamma(nullptr);
  EXPECT_EQ(SectionEntry(*a, CImage::kSTADGamma), 0x11);
  EXPECT_EQ(CImage::GetSharedSTADGamma()[5], 0x11);

  auto first = Curves(0x22);
  a->SetFirstGamma(first.data());
  UInt16 *r, *g, *b;
  a->GetFirstGamma(&r, &g, &b);
  EXPECT_EQ(b[5], 0x22);
}

TEST_F(ImageCacheTest, DestroyedOwnerIsNeverWrittenBack) {
  auto a = NewImage();
  auto ca = Curves(0x33);
  a->SetHistCurve(ca.data(), ca.data(), ca.data());
  // The path must be fetched while the image exists.
  std::string path = SpoolPath(*a);
  a.reset();
  auto b = NewImage();
  // Taking the table is the moment a write-back would happen; one for the destroyed image would
  // make its spool file appear again.
  b->UseHistGamma(true);
  EXPECT_FALSE(std::filesystem::exists(path));
  EXPECT_EQ(CImage::GetSharedHistGamma()[5], 0x33);
}

TEST_F(ImageCacheTest, CopiedAutomaticToneBecomesTheOtherImagesCurves) {
  auto preview = NewImage(), sheet = NewImage();
  auto cp = Curves(0x44);
  preview->SetSTADGamma(cp.data());
  preview->CopyStadGamma(sheet.get());
  EXPECT_EQ(SectionEntry(*preview, CImage::kSTADGamma), 0x44);
  // The sheet owns the table as its changed curves: they reach its spool
  // when another image takes the table.
  preview->UseSTADGamma(true);
  EXPECT_EQ(SectionEntry(*sheet, CImage::kSTADGamma), 0x44);
}

TEST_F(ImageCacheTest, BaseGammaComesFromTheDatabaseOrIsNeutral) {
  // The hook captures nothing, so its record and the arguments it notes have to be static. The 99s
  // would show that it was never called.
  static std::vector<UInt16> record(3 * kGammaCurveEntries, 9);
  static UInt32 askedId = 99, askedValue = 99;
  SImageModules saved = ImageModules();
  ImageModules().baseGamma = [](UInt32 id, UInt32 value, UInt8) -> UInt16* {
    askedId = id;
    askedValue = value;
    return record.data();
  };
  CImage film(R(0, 0, 2, 2), 75, 8, 3, 0, kImageFilm, 0);
  UInt16 *r, *g, *b;
  film.Get2ndBaseGamma(&r, &g, &b);
  EXPECT_EQ(askedId, 1u);
  EXPECT_EQ(askedValue, 2u);
  EXPECT_EQ(g, r + kGammaCurveEntries);
  EXPECT_EQ(b, r + 2 * kGammaCurveEntries);

  CImage grey(R(0, 0, 2, 2), 75, 8, 1, 0, kImageReflective, 0);
  grey.ConvertColor(kColorModeGray8, false);
  grey.Get2ndBaseGamma(&r, &g, &b);
  EXPECT_EQ(askedId, 0u);
  EXPECT_EQ(askedValue, 1u);
  // Grey has a single curve, so all three pointers are the same.
  EXPECT_EQ(r, g);
  EXPECT_EQ(g, b);

  // Without a record the curves are the identity, never a missing table.
  ImageModules() = saved;
  // Restoring the modules comes first, so this call no longer reaches the test's hook.
  film.Get2ndBaseGamma(&r, &g, &b);
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(r[40000], 40000);
  EXPECT_EQ(r, b);
}
