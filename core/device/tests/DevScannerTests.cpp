// The model scanner's own rules, without a device: preview resolutions, the
// device records of a scan and the masking table.
#include <gtest/gtest.h>

#include <cstring>

#include "core/device/CVX100.h"

namespace {

class BareVX100 : public CVX100 {
 public:
  BareVX100() {
    mBasicResolution = 2400;
    mBedWidth = 20416;
    mBedLength = 28064;
  }
  using CDevScanner::mFilmScanArea;
  using CScanner::mDeviceOptions;
  using CScanner::mPreScan;
  using CScanner::mScanInfo;
  using CScanner::mThumbnailMode;
};

}  // namespace

TEST(DevScanner, PreviewResolutionsFollowTheTable) {
  struct Case {
    bool film;
    UInt8 cap;
    SInt8 choice;
    UInt32 asked, scanned;
  };
  const Case cases[] = {
      {false, 0, 0, 50, 75},    {false, 0, 0, 75, 75},    {false, 0, 0, 100, 150},
      {false, 0, 0, 150, 150},  {false, 0, 0, 200, 300},  {false, 0, 0, 300, 300},
      {false, 0, 0, 1200, 600}, {false, 1, 0, 200, 150},  {false, 1, 0, 100, 75},
      {false, 1, 0, 400, 300},  {false, 1, 0, 151, 150},  {true, 0, 0, 200, 300},
      {true, 0, 0, 1200, 600},  {false, 0, 1, 75, 300},   {false, 0, -1, 100, 150},
  };
  for (const Case& c : cases) {
    BareVX100 s;
    s.mScanInfo.film = c.film;
    UInt32 dpi = c.asked;
    s.GetPreScanDPI(dpi, c.choice, c.cap);
    EXPECT_EQ(dpi, c.scanned) << "film " << c.film << " cap " << int(c.cap) << " asked "
                              << c.asked;
  }
  BareVX100 thumbnails;
  thumbnails.mScanInfo.film = 1;
  thumbnails.mThumbnailMode = 1;
  UInt32 dpi = 1200;
  thumbnails.GetPreScanDPI(dpi, -1, 0);
  EXPECT_EQ(dpi, 300u) << "film thumbnails take the fixed choice";
}

TEST(DevScanner, TheScanRecordIsCutToTheBedAndNeverAsksForZeroDpi) {
  BareVX100 s;
  s.mScanInfo.xResolution = 300;
  s.mScanInfo.yResolution = 300;
  s.mScanInfo.left = 2400;  // 8 inches
  s.mScanInfo.top = 3000;   // 10 inches
  s.mScanInfo.width = 1200;
  s.mScanInfo.height = 1200;
  s.mScanInfo.colorMode = 2;
  s.mScanInfo.bitsPerPixel = 24;
  SCANPARAMETER p;
  s.MakeScanParam(p);
  EXPECT_EQ(p.left, 19200);
  EXPECT_EQ(p.top, 24000);
  EXPECT_EQ(p.width, 20416 - 19200);
  EXPECT_EQ(p.length, 28064 - 24000);
  EXPECT_EQ(p.colorMode, 4);
  EXPECT_EQ(p.documentKind, 0);
  EXPECT_EQ(p.noCalibration, 1) << "calibrate-each-scan is clear";
  EXPECT_EQ(p.continuous, 0);

  s.mScanInfo.xResolution = s.mScanInfo.yResolution = 0;
  s.MakeScanParam(p);
  EXPECT_EQ(p.xResolution, 67);
  EXPECT_EQ(p.yResolution, 67);
}

TEST(DevScanner, FilmScansAreOffsetByTheFilmAreaAndGainByFilmFinalScans) {
  BareVX100 s;
  s.mFilmScanArea.SetRect(6768, 3159, 9000, 9000);
  s.mScanInfo.film = 1;
  s.mScanInfo.xResolution = s.mScanInfo.yResolution = 2400;
  s.mScanInfo.width = s.mScanInfo.height = 100;
  s.mScanInfo.colorMode = 1;
  s.mDeviceOptions[0] = 1;
  SCANPARAMETER p;
  s.mPreScan = 0;
  s.MakeScanParam(p);
  EXPECT_EQ(p.left, 6768);
  EXPECT_EQ(p.top, 3159);
  EXPECT_EQ(p.documentKind, 2);
  EXPECT_EQ(p.colorMode, 2);
  EXPECT_EQ(p.autoGain, 1);
  EXPECT_EQ(p.noCalibration, 0);
  s.mScanInfo.infrared = 1;
  s.MakeScanParam(p);
  EXPECT_EQ(p.autoGain, 0);
  EXPECT_EQ(p.noCalibration, 1) << "the infrared pass of a film final scan";
}

TEST(DevScanner, TheModelsMaskingTableKeepsTheLinearTermsHighByteFirst) {
  BareVX100 s;
  UInt16 coefficients[27];
  for (int i = 0; i < 27; ++i) coefficients[i] = UInt16(i + 1);
  coefficients[0] = 8192;
  s.SetDownloadMasking(coefficients);
  UInt16 table[27];
  s.MakeMaskParam(table);
  const auto* bytes = reinterpret_cast<const UInt8*>(table);
  EXPECT_EQ(bytes[0], 0x20);
  EXPECT_EQ(bytes[1], 0x00);
  const int kept[] = {0, 1, 2, 9, 10, 11, 18, 19, 20};
  for (int i = 1; i < 9; ++i) {
    EXPECT_EQ(bytes[2 * i] << 8 | bytes[2 * i + 1], kept[i] + 1) << i;
  }
  for (int i = 18; i < 54; ++i) EXPECT_EQ(bytes[i], 0) << i;

  s.mScanInfo.film = 1;
  s.mScanInfo.infrared = 1;
  s.MakeMaskParam(table);
  for (int i = 0; i < 9; ++i) EXPECT_EQ(bytes[2 * i] << 8 | bytes[2 * i + 1], 2730);
}

TEST(DevScanner, FilmAdapterRecordChoosesTheLight) {
  struct Case {
    UInt8 film, preview, infrared;
    SInt32 kind;
    UInt8 light, ir, selector;
  };
  const Case cases[] = {
      {0, 1, 0, 0, 0, 0, 0}, {1, 1, 0, 2, 1, 0, 1}, {1, 1, 0, 7, 1, 0, 0},
      {1, 0, 0, 0, 1, 0, 1}, {1, 0, 0, 1, 1, 0, 0}, {1, 0, 0, 2, 1, 0, 5},
      {1, 0, 1, 3, 1, 1, 4}, {1, 0, 0, 9, 1, 0, 0},
  };
  for (const Case& c : cases) {
    BareVX100 s;
    s.mScanInfo.film = c.film;
    s.mPreScan = c.preview;
    s.mScanInfo.infrared = c.infrared;
    s.mScanInfo.filmType = c.kind;
    tagTPUParameter tpu;
    std::memset(&tpu, 0xAA, sizeof tpu);
    tpu.attached = 1;
    s.MakeTPUParam(&tpu);
    EXPECT_EQ(tpu.attached, 1);
    EXPECT_EQ(tpu.lightSource, c.light);
    EXPECT_EQ(tpu.infrared, c.ir);
    EXPECT_EQ(tpu.filmSelector, c.selector) << "kind " << c.kind << " preview " << int(c.preview);
    EXPECT_EQ(tpu.unused9[0], 0);
  }
}
