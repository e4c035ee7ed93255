// The model scanner's own rules, without a device: preview resolutions, the
// device records of a scan and the masking table.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <utility>
#include <vector>

#include "core/device/tests/DeviceTestSupport.h"

namespace {

// Calls SetBed on construction, so a test can go straight to the rules that depend on the bed.
// Tests with several cases build a new one for each, so nothing set for one case carries over.
class BareVX100 : public OpenVX100 {
 public:
  BareVX100() { SetBed(); }
};

}  // namespace

TEST(DevScanner, PreviewResolutionsFollowTheTable) {
  struct Case {
    bool film;
    UInt8 cap;
    SInt8 choice;
    UInt32 asked, scanned;
  };
  // With cap 0 the request is rounded up to the next step and held at 600: 100 gives 150, 1200
  // gives 600. With cap 1 it is rounded down: 151 gives 150, 400 gives 300. Choice 1 gives 300
  // even for 75, and choice -1 without thumbnails follows the table.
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
  // The request is far above 300, so the result can only come from the fixed choice, not from
  // rounding.
  UInt32 dpi = 1200;
  thumbnails.GetPreScanDPI(dpi, -1, 0);
  EXPECT_EQ(dpi, 300u) << "film thumbnails take the fixed choice";
}

// The working resolution follows the scanner's own light path, with no
// controller behind it: film has no 300 dpi dust-removal row.
TEST(DevScanner, WorkingResolutionTakesTheScannersOwnLightPath) {
  SScanParam param;
  param.xResolution = 150;
  param.colorMode = 2;
  param.removeDust = kRemoveDustMiddle;
  // At 150 dpi with dust removal, reflective scans take the 300 row. That row is closed to film,
  // which moves up to 600.
  for (const auto& [film, dpi] : {std::pair{0, 300u}, std::pair{1, 600u}}) {
    BareVX100 s;
    s.mScanInfo.film = UInt8(film);
    // The light path is set in the scanner and in the parameters alike, so the two agree in both
    // cases.
    param.film = UInt8(film);
    UInt32 x = 0, y = 0;
    s.GetActualResolution(param, x, y, false);
    EXPECT_EQ(x, dpi) << "film " << film;
    EXPECT_EQ(y, dpi) << "film " << film;
  }
}

TEST(DevScanner, TheScanRecordIsCutToTheBedAndNeverAsksForZeroDpi) {
  BareVX100 s;
  s.mScanInfo.xResolution = 300;
  s.mScanInfo.yResolution = 300;
  // Positions are given at the scan resolution and sent in units of 1/2400 inch: 2400 / 300 * 2400
  // is 19200, and 3000 / 300 * 2400 is 24000.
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
  // The 1200 pixels would be 9600 units and end at 28800, beyond the bed's 20416, so only 1216
  // remain. In length 4064 remain of 9600.
  EXPECT_EQ(p.width, 20416 - 19200);
  EXPECT_EQ(p.length, 28064 - 24000);
  EXPECT_EQ(p.colorMode, 4);
  EXPECT_EQ(p.documentKind, 0);
  EXPECT_EQ(p.noCalibration, 1) << "calibrate-each-scan is clear";
  EXPECT_EQ(p.continuous, 0);

  // A resolution of 0 comes out as 67 on both axes.
  s.mScanInfo.xResolution = s.mScanInfo.yResolution = 0;
  s.MakeScanParam(p);
  EXPECT_EQ(p.xResolution, 67);
  EXPECT_EQ(p.yResolution, 67);
}

TEST(DevScanner, FilmScansAreOffsetByTheFilmAreaAndGainByFilmFinalScans) {
  BareVX100 s;
  // At 2400 dpi pixels and device units are the same, so with left and top at 0 the record shows
  // the film area's corner unchanged.
  s.mFilmScanArea.SetRect(6768, 3159, 9000, 9000);
  s.mScanInfo.film = 1;
  s.mScanInfo.xResolution = s.mScanInfo.yResolution = 2400;
  s.mScanInfo.width = s.mScanInfo.height = 100;
  s.mScanInfo.colorMode = 1;
  // With this option at 1 the record leaves calibration on, until the infrared pass below turns it
  // off again.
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
  // Only this flag changes between the two records, so the differences in gain and calibration
  // come from it alone.
  s.mScanInfo.infrared = 1;
  s.MakeScanParam(p);
  EXPECT_EQ(p.autoGain, 0);
  EXPECT_EQ(p.noCalibration, 1) << "the infrared pass of a film final scan";
}

TEST(DevScanner, TheModelsMaskingTableKeepsTheLinearTermsHighByteFirst) {
  BareVX100 s;
  UInt16 coefficients[27];
  // Every coefficient holds its index plus one, so a value in the table tells where it was taken
  // from. The first is replaced by 8192, or 0x2000, whose two unequal bytes reveal the byte order.
  for (int i = 0; i < 27; ++i) coefficients[i] = UInt16(i + 1);
  coefficients[0] = 8192;
  s.SetDownloadMasking(coefficients);
  UInt16 table[27];
  s.MakeMaskParam(table);
  const auto* bytes = reinterpret_cast<const UInt8*>(table);
  EXPECT_EQ(bytes[0], 0x20);
  EXPECT_EQ(bytes[1], 0x00);
  // From each group of nine coefficients the first three are kept and packed together at the
  // front. The loop starts at 1 because entry 0 was checked through its bytes.
  const int kept[] = {0, 1, 2, 9, 10, 11, 18, 19, 20};
  for (int i = 1; i < 9; ++i) {
    EXPECT_EQ(bytes[2 * i] << 8 | bytes[2 * i + 1], kept[i] + 1) << i;
  }
  // Nine entries take bytes 0 to 17; the other 18 entries, up to byte 53, must be cleared.
  for (int i = 18; i < 54; ++i) EXPECT_EQ(bytes[i], 0) << i;

  s.mScanInfo.film = 1;
  s.mScanInfo.infrared = 1;
  // The coefficients are still set, yet the infrared film pass ignores them and puts 2730 in all
  // nine places.
  s.MakeMaskParam(table);
  for (int i = 0; i < 9; ++i) EXPECT_EQ(bytes[2 * i] << 8 | bytes[2 * i + 1], 2730);
}

TEST(DevScanner, FilmAdapterRecordChoosesTheLight) {
  struct Case {
    UInt8 film, preview, infrared;
    SInt32 kind;
    UInt8 light, ir, selector;
  };
  // The selector depends on the film kind and on the pass: kind 2 gives 1 in a preview but 5 in a
  // final scan. Kinds 7 and 9 fall back to 0, and the reflective case turns everything off.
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
    // The filler makes a field that MakeTPUParam fails to write show up as 0xAA instead of passing
    // as zero. Only attached is set beforehand, because it must come through unchanged.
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

namespace {

// A 75-dpi grey strip of this model whose three bands have the given means.
std::vector<UInt8> Strip(UInt8 a, UInt8 b, UInt8 c) {
  std::vector<UInt8> pixels(59 * 118);
  for (UInt32 y = 0; y < 118; ++y) {
    const UInt8 v = y < 73 ? a : y < 103 ? b : c;
    std::fill_n(pixels.begin() + y * 59, 59, v);
  }
  return pixels;
}

}  // namespace

TEST(FilmDetection, TheStripLiesAtTheGuidesEdgeForThisModel) {
  SFBCheckArea area{};
  // The first two numbers are the scan and the basic resolution, 75 and 2400, a factor of 32: left
  // 295 becomes 9440 and height 118 becomes 3776. The other two are the bed's extents.
  const UInt32 input[4] = {75, 2400, 20416, 28064};
  EXPECT_EQ(FBCheckCalcScanArea("QLS-7100R       ", input, &area), 0);
  EXPECT_EQ(area.colorCode, 1);
  EXPECT_EQ(area.left, 295u);
  EXPECT_EQ(area.top, 0u);
  EXPECT_EQ(area.width, 59u);
  EXPECT_EQ(area.height, 118u);
  EXPECT_EQ(area.basicLeft, 9440u);
  EXPECT_EQ(area.basicHeight, 3776u);
  // 59 pixels at 75 dpi are about 19.98 mm, so the exact 20.0 cannot have been worked back from
  // the rounded pixel width.
  EXPECT_DOUBLE_EQ(area.widthMm, 20.0);
  EXPECT_EQ(GetDevType("QLS-7100R       "), kDevTypeThisModel);
  EXPECT_EQ(GetDevType("Another scanner"), kDevTypeUnknown);
}

TEST(FilmDetection, TheDarkLightDarkPatternAndItsLimits) {
  struct Case {
    UInt8 a, b, c;
    UInt16 found;
  };
  // The middle must be clearly lighter than both sides: 16 against 10 passes, 15 does not, and 20
  // against 16 fails on the third band. There are absolute limits too: a middle of 41 passes and
  // 42 fails, a first band of 23 passes and 24 fails. The row 3, 12, 3 fails although its middle
  // is 9 lighter.
  const Case cases[] = {
      {10, 30, 10, 1}, {10, 16, 10, 1}, {10, 15, 10, 0}, {10, 42, 10, 0}, {10, 41, 10, 1},
      {3, 12, 3, 0},   {24, 35, 10, 0}, {23, 35, 10, 1}, {10, 35, 24, 0}, {10, 20, 16, 0},
  };
  for (const Case& c : cases) {
    const std::vector<UInt8> pixels = Strip(c.a, c.b, c.c);
    const SFBCheckImage image{59, 59, 118, 75, 1, pixels.data()};
    // Starts at 9, which is neither answer, so a result that was never written cannot pass.
    UInt16 result = 9;
    EXPECT_EQ(FBCheckExecute("QLS-7100R       ", &image, &result), 0);
    EXPECT_EQ(result, c.found) << int(c.a) << " " << int(c.b) << " " << int(c.c);
  }
  // A colour strip is not what this model scans: refused before the check.
  const std::vector<UInt8> pixels = Strip(10, 30, 10);
  const SFBCheckImage colour{59, 59, 118, 75, 3, pixels.data()};
  UInt16 result = 0;
  // The refusal shows twice, as return value 1 and as result 2, which keeps it apart from a plain
  // "no pattern".
  EXPECT_EQ(FBCheckExecute("QLS-7100R       ", &colour, &result), 1);
  EXPECT_EQ(result, 2);
  // Too short for the bands: no pattern, nothing read past the strip.
  const SFBCheckImage shortStrip{59, 59, 20, 75, 1, pixels.data()};
  EXPECT_EQ(FBCheckExecute("QLS-7100R       ", &shortStrip, &result), 0);
  EXPECT_EQ(result, 0);
}
