// The final-scan band object: its steps, colour matching in chunks, the
// line pipeline's look-ahead and drain, and whole synthetic scans run band
// by band through the per-band sequence.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <deque>
#include <filesystem>
#include <fstream>
#include <memory>
#include <numeric>
#include <vector>

#include "core/base/BundleResources.h"
#include "core/base/ShowMessage.h"
#include "core/device/CScanFlow.h"
#include "core/device/tests/ScannerTestSupport.h"
#include "core/image/ColorMasking.h"
#include "core/image/ColorMatching.h"
#include "core/image/FImage.h"
#include "core/image/tests/ProfileTestSupport.h"
#include "correction/colorrestore/tests/RestoreFixture.h"

namespace {

// --- Module doubles: each records its calls and holds `lookAhead` rows.
struct SModuleLog {
  // One entry per Murl2Execute call, in call order, kept in step with murl2Flags.
  std::vector<UInt8> murl2Modes;
  std::vector<UInt16> murl2Flags;
  int moireCalls = 0;
  int ausmInits = 0;
  int gercGInits = 0;
  // 0xFF means that the grain filter was not initialised; a test expects the mode passed to its
  // init.
  UInt8 gercGMode = 0xFF;
  // When set, Pass withholds its rows once input has ended, which imitates a stage that stops
  // delivering.
  bool stallOnDrain = false;
  struct SStage {
    // Rows a stage keeps back before its first output, so each active stage delays the image by
    // five rows.
    size_t lookAhead = 5;
    std::deque<std::vector<UInt8>> held;
    UInt32 rowBytes = 0;
  } ausm, grain;
  // The input slot that GercGInitDouble hands to the pipeline. It must keep its size while a scan
  // runs, since the line record holds a raw pointer to it.
  std::vector<UInt8> gercGInput;
  UInt32 grainTotal = 0;
  // GercGInitDouble does not reset this count, so gLog has to be cleared before another scan with
  // the grain filter.
  UInt32 grainEmitted = 0;
};
// Global because the filter modules are plain functions with no context argument. SetUp clears it,
// and tests that run several scans clear it again in between.
SModuleLog gLog;

// Asks for no extra rows, so the dust step works on the band exactly as it was set.
UInt8 Murl2BandHeight(UInt32* extra, UInt32, UInt32, UInt16, UInt16, const UInt8*, const void*,
                      UInt32) {
  *extra = 0;
  return 0;
}
// Copies the band through unchanged and records the mode and band flags, which are what the dust
// test checks.
UInt8 Murl2Execute(tagMURL2_IMAGE_INFO* dst, void* out, tagMURL2_IMAGE_INFO* src, const void* in,
                   UInt16 mode, SInt16, const UInt8*, const void*, UInt32) {
  gLog.murl2Modes.push_back(UInt8(mode));
  gLog.murl2Flags.push_back(src->BandFlags);
  *dst = *src;
  std::memcpy(out, in, size_t(src->ImageLength) * src->BytesPerLine);
  return 0;
}
UInt32 MoireCalc(tagMOIRE_IMAGE_INFO* dst, const tagMOIRE_IMAGE_INFO* src, UInt32 xr, UInt32 yr) {
  *dst = *src;
  dst->width = src->width / xr;
  dst->rows = src->rows / yr;
  dst->xResolution = src->xResolution / xr;
  dst->yResolution = src->yResolution / yr;
  // Row bytes are rounded up to a multiple of 4: 10 pixels of 3 bytes halved give 15, stored as
  // 16. The band object must therefore cope with padded rows.
  dst->rowBytes = (dst->width * src->rowBytes / src->width + 3) & ~3u;
  return dst->rowBytes * dst->rows;
}
// Reduces without averaging: it takes every yr-th row and the leftmost pixels of it, which is
// enough to check sizes and whether the step ran.
UInt8 MoireExecuteDouble(tagMOIRE_IMAGE_INFO* dst, void* out, const tagMOIRE_IMAGE_INFO* src,
                         const void* in, UInt32, UInt32 yr, UInt8, UInt8, const UInt8*) {
  ++gLog.moireCalls;
  const UInt32 bpp = src->rowBytes / src->width;
  for (UInt32 y = 0; y < dst->rows; ++y)
    std::memcpy(static_cast<UInt8*>(out) + y * dst->rowBytes,
                static_cast<const UInt8*>(in) + y * yr * src->rowBytes, dst->width * bpp);
  return 0;
}

// A look-ahead stage: keeps rows, lets one out per row in once it holds
// lookAhead, and one per call when no row comes in.
bool Pass(SModuleLog::SStage& s, const void* in, void* out) {
  // The row is copied because the caller may reuse its line buffer for the next one.
  if (in) s.held.emplace_back(static_cast<const UInt8*>(in), static_cast<const UInt8*>(in) + s.rowBytes);
  // With five rows of look-ahead, the first five inputs give nothing and the sixth releases row 0.
  // With no input, each call releases one row until none is left.
  if (s.held.empty() || (in && s.held.size() <= s.lookAhead)) return false;
  if (!in && gLog.stallOnDrain) return false;
  std::memcpy(out, s.held.front().data(), s.rowBytes);
  s.held.pop_front();
  return true;
}

UInt8 AusmInitDouble(const void*, UInt32, const UInt8*, const tagAUSM_PARAM*,
                     const tagAUSM_IMAGE_INFO* src, const tagAUSM_IMAGE_INFO*) {
  ++gLog.ausmInits;
  gLog.ausm.rowBytes = src->rowBytes;
  // Rows held over from an earlier scan would otherwise come out at the top of the new one.
  gLog.ausm.held.clear();
  return 0;
}
UInt8 AusmExecDouble(const void* in, UInt32, const tagAUSM_IMAGE_INFO* band, void* out, UInt32,
                     tagAUSM_IMAGE_INFO* info) {
  // A band height of 0 marks a drain call, so the input pointer is ignored then.
  const bool emitted = Pass(gLog.ausm, band->height ? in : nullptr, out);
  // The output height tells the pipeline whether this call produced a line.
  info->height = emitted ? 1 : 0;
  return 0;
}
UInt8 AusmEndDouble() { return 0; }

UInt8 GercGInitDouble(const void*, UInt32, const UInt8*, const tagGERCG_DOCUMENT_INFO*,
                      const tagGERCG_IMAGE_INFO* image, UInt16 mode, tagGERCG_LINE_INFO* line) {
  ++gLog.gercGInits;
  gLog.gercGMode = mode;
  gLog.grainTotal = image->ImageLength;
  gLog.grain.rowBytes = image->ImageWidth * image->SamplesPerPixel * image->BitsPerSample / 8;
  gLog.gercGInput.assign(gLog.grain.rowBytes, 0);
  gLog.grain.held.clear();
  // The filter owns the input slot: the pipeline writes each line there, and GercGLineDouble reads
  // it back through the same record.
  line->InputLine = gLog.gercGInput.data();
  return 0;
}
UInt8 GercGLineDouble(tagGERCG_LINE_INFO* line) {
  // Every call takes the line in the input slot; during the drain the
  // pipeline hands nothing new, so a drained filter takes no more input.
  const bool input = gLog.grain.held.size() + gLog.grainEmitted < gLog.grainTotal;
  line->LineReady = Pass(gLog.grain, input ? line->InputLine : nullptr, line->OutputLine) ? 1 : 0;
  if (line->LineReady) ++gLog.grainEmitted;
  return 0;
}
UInt8 GercGEndDouble() { return 0; }

class FImageTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The table is shared by the whole program, so it is copied here and restored in TearDown.
    // Tests may replace single entries without undoing it themselves.
    saved_ = FilterModules();
    // Entries are positional. Those left null, such as Murl2Cancel, are for modules or calls these
    // tests do not need.
    FilterModules() = {Murl2BandHeight, Murl2Execute, nullptr,        MoireCalc,
                       MoireExecuteDouble, nullptr,   GercGInitDouble, GercGLineDouble,
                       GercGEndDouble,  nullptr,      AusmInitDouble, AusmExecDouble,
                       AusmEndDouble};
    gLog = {};
    ASSERT_EQ(UImage::Initialize(), noErr);
    // Builds the flow table that the synthetic scan test walks through.
    CScanFlow::Create();
  }
  void TearDown() override {
    FilterModules() = saved_;
    CScanFlow::Delete();
    UImage::Terminate();
  }

  // A linear scanner profile in the user's profile folder, known by its
  // name, as colour-matched scans need.
  static SCMMProfInfo InstallScannerProfile() {
    const std::filesystem::path folder =
        std::filesystem::path(std::getenv("XDG_DATA_HOME")) / "icc";
    std::filesystem::create_directories(folder);
    const auto bytes = imagetest::MakeProfile({});
    std::ofstream(folder / "scanner.icc", std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    SCMMProfInfo installed{};
    imagetest::SetName(installed, "scanner.icc");
    return installed;
  }

  SFilterModules saved_{};
  StDisableErr quiet_;
  // The parameter container is found in the driver folder the framework's
  // resources name.
  StBundleRes framework_{kFrameworkBundleID};
  StCurResAndSetVXResFile current_;
  ScannerIop iop_;
};

// Rows whose every byte is the row's number.
std::vector<UInt8> NumberedRows(UInt32 first, UInt32 rows, UInt32 rowBytes) {
  std::vector<UInt8> v(size_t(rows) * rowBytes);
  for (UInt32 y = 0; y < rows; ++y) std::memset(v.data() + y * rowBytes, UInt8(first + y), rowBytes);
  return v;
}

TEST_F(FImageTest, BandHeightFollowsRowBytes) {
  // Short rows are capped at 64 rows per band. With 524288 / 40 = 13107 bytes, 40 rows fit in
  // 524288 bytes and round down to 32. With 524288 bytes only one would fit, and the floor of 24
  // applies.
  EXPECT_EQ(CalcBandPixel(3 * 600), 64u);
  EXPECT_EQ(CalcBandPixel(524288 / 40), 32u) << "rounded down to a multiple of 16";
  EXPECT_EQ(CalcBandPixel(524288), 24u);
}

TEST_F(FImageTest, RowsOf25000PixelsAreMatchedInThreeCalls) {
  FImage image;
  const UInt32 width = 25000;
  // Six bytes per pixel, two rows.
  std::vector<UInt8> rows(size_t(width) * 6 * 2, 0x40);
  ASSERT_EQ(image.SetFImage(width, 2, width * 6, 48, rows.data(), 300, 300), noErr);
  const UInt32 before = cmm_MatchCount();
  EXPECT_EQ(image.DoColorSync(nullptr), kCMMMatchFailed);
  CMWorldRef world = nullptr;
  ASSERT_EQ(cmm_Open(nullptr, nullptr, &world), noErr) << "system profile to itself";
  const UInt32 start = cmm_MatchCount();
  EXPECT_EQ(image.DoColorSync(world), noErr);
  // Each row is split separately into three calls, so two rows make six; a chunk does not run on
  // into the next row.
  EXPECT_EQ(cmm_MatchCount() - start, 6u) << "10,000 + 10,000 + 5,000 pixels, two rows";
  EXPECT_EQ(start - before, 0u) << "without a world nothing is matched";
  cmm_Close(world);
}

TEST_F(FImageTest, DustSettingsGiveMurl2ModesAndBandFlags) {
  const SScanFlow flow{kFlowFinal, 0, kFlowColor8, 0, 0, 0, 0, 0, 0, 0, 0};
  // Settings 0, 1 and 2 map to modes 2, 1 and 0, and 3 turns the step off, so no call is recorded.
  for (SInt32 dust : {0, 1, 2, 3}) {
    gLog = {};
    SScanParam param;
    param.removeDust = dust;
    param.colorMode = 2;
    param.bitsPerPixel = 24;
    iop_.Scanner().SetScanParam(&param, false, 300, 300);
    FImage image;
    // Declared outside the band loop because the state has to carry over from one band to the
    // next.
    SFinalBandState state;
    state.outputDepth = 24;
    state.totalRows = 4;
    const auto rows = NumberedRows(0, 2, 30);
    for (UInt32 band = 0; band < 2; ++band) {
      ASSERT_EQ(image.SetFImage(10, 2, 30, 24, rows.data(), 300, 300), noErr);
      ASSERT_EQ(DoFinalImageProcessing(image, state, iop_.Scanner(), flow, 2, band), noErr);
    }
    if (dust == 3) {
      EXPECT_TRUE(gLog.murl2Modes.empty());
    } else {
      EXPECT_EQ(gLog.murl2Modes, std::vector<UInt8>(2, UInt8(2 - dust)));
      // Of two bands, the first is flagged 1 and the last 2.
      EXPECT_EQ(gLog.murl2Flags, (std::vector<UInt16>{1, 2}));
    }
  }
}

// A scan of `total` rows of 4 RGB pixels numbered by row, in bands of 24
// rows; gives each band's height and the rows the scan delivered.
struct SScanResult {
  std::vector<UInt32> heights;
  std::vector<UInt8> rows;
};

// Feeds `delivered` rows as bands of 24 and collects whatever each band puts out. `total` is the
// row count the pipeline is told to expect, and it decides when the drain is complete.
SScanResult RunNumberedScan(TestScanner& scanner, UInt32 total, UInt32 delivered) {
  const SScanFlow flow{kFlowFinal, 0, kFlowColor8, 0, 0, 0, 0, 0, 0, 0, 0};
  // One image and one state serve all bands: rows held back by a line stage in one band come out
  // in the next.
  FImage image;
  SFinalBandState state;
  state.outputDepth = 24;
  state.totalRows = total;
  const UInt32 bands = (delivered + 23) / 24;
  SScanResult result;
  for (UInt32 i = 0; i < bands; ++i) {
    // The last band takes the remainder: 60 rows give 24, 24 and 12.
    const UInt32 rows = std::min<UInt32>(24, delivered - 24 * i);
    const auto raw = NumberedRows(24 * i, rows, 12);
    EXPECT_EQ(image.SetFImage(4, rows, 12, 24, raw.data(), 300, 300), noErr);
    EXPECT_EQ(DoFinalImageProcessing(image, state, scanner, flow, bands, i), noErr);
    result.heights.push_back(image.GetHeight());
    const auto* p = reinterpret_cast<const UInt8*>(image.GetImage());
    // The height is read after processing, since a band may put out fewer or more rows than it was
    // given.
    result.rows.insert(result.rows.end(), p, p + size_t(image.GetHeight()) * 12);
  }
  return result;
}

TEST_F(FImageTest, LookAheadMovesRowsIntoTheNextBandAndTheDrainReachesTheTotal) {
  SScanParam param;
  param.unsharpMask = 1;
  iop_.Scanner().SetScanParam(&param, false, 300, 300);
  SScanResult r = RunNumberedScan(iop_.Scanner(), 60, 60);
  // Band one gives 24 - 5 = 19 rows, band two replaces what it holds back and gives 24, and the
  // last gives its 12 plus the 5 drained.
  EXPECT_EQ(r.heights, (std::vector<UInt32>{19, 24, 17}));
  EXPECT_EQ(r.rows, NumberedRows(0, 60, 12)) << "every row once, in order";
  EXPECT_EQ(gLog.ausmInits, 1);
  EXPECT_FALSE(FImage::sAdvUSMInitialized) << "ended after the last band";

  // Grain filter (level 2: mode 1) and unsharp mask chained: both look-aheads.
  gLog = {};
  iop_.Scanner().SetGercG(kGercGMiddle);
  r = RunNumberedScan(iop_.Scanner(), 60, 60);
  EXPECT_EQ(gLog.gercGMode, 1);
  // Two stages of five rows hold back ten: 24 - 10 = 14, then 24, then 12 + 10 = 22, again 60 in
  // all.
  EXPECT_EQ(r.heights, (std::vector<UInt32>{14, 24, 22}));
  EXPECT_EQ(r.rows, NumberedRows(0, 60, 12));
  iop_.Scanner().SetGercG(kGercGOff);
}

TEST_F(FImageTest, NoCorrectionLeavesBandsUnchanged) {
  SScanParam param;
  iop_.Scanner().SetScanParam(&param, false, 300, 300);
  const SScanResult r = RunNumberedScan(iop_.Scanner(), 60, 60);
  // With no line stage nothing is held back, so the heights are those of the input.
  EXPECT_EQ(r.heights, (std::vector<UInt32>{24, 24, 12}));
  EXPECT_EQ(r.rows, NumberedRows(0, 60, 12));
}

TEST_F(FImageTest, AStageThatStopsEmittingEndsTheDrainWithAnError) {
  FImage image;
  const auto raw = NumberedRows(0, 10, 12);
  ASSERT_EQ(image.SetFImage(4, 10, 12, 24, raw.data(), 300, 300), noErr);
  // Drives the line pipeline directly, without DoFinalImageProcessing. The total of 10 rows is
  // given first, then the stage is initialised.
  image.BeginImageProcessing(reinterpret_cast<const UInt8*>("Scanner"), 0, 0, 0, 10);
  ASSERT_EQ(image.InitAdvUSM(0), noErr);
  gLog.stallOnDrain = true;
  // Ten rows in release five, and the drain owes five more that the stalled stage withholds. The
  // pipeline must give up with an error, since waiting for the total would loop forever.
  EXPECT_EQ(image.ImageProcessing(1, 0), kErrLinePipelineStalled);
  EXPECT_EQ(image.GetHeight(), 10u) << "the band's height is left as it was";
  image.EndImageProcessing();
}

TEST_F(FImageTest, MissingModuleFailsTheScanWithItsOwnError) {
  // The unsharp mask is requested below, so its missing init entry is needed and must fail the
  // band.
  FilterModules().AusmInit = nullptr;
  FilterModules().Murl2Cancel = nullptr;  // a missing cancel entry is accepted
  SScanParam param;
  param.unsharpMask = 1;
  iop_.Scanner().SetScanParam(&param, false, 300, 300);
  const SScanFlow flow{kFlowFinal, 0, kFlowColor8, 0, 0, 0, 0, 0, 0, 0, 0};
  FImage image;
  SFinalBandState state;
  state.outputDepth = 24;
  state.totalRows = 24;
  const auto raw = NumberedRows(0, 24, 12);
  ASSERT_EQ(image.SetFImage(4, 24, 12, 24, raw.data(), 300, 300), noErr);
  EXPECT_EQ(DoFinalImageProcessing(image, state, iop_.Scanner(), flow, 1, 0),
            kErrFilterModuleMissing);
  // The error is also kept on the scanner, so it can be read there after the band call has
  // returned.
  EXPECT_EQ(iop_.Scanner().GetScanError(), kErrFilterModuleMissing);
}

TEST_F(FImageTest, ColourMatchingThatCannotRunFailsTheScan) {
  // A linear scanner profile matched to the system profile: mid grey brightens.
  const SCMMProfInfo installed = InstallScannerProfile();
  // A name with no file behind it, so neither the header nor the name can match.
  SCMMProfInfo missing{};
  imagetest::SetName(missing, "removed.icc");
  SCMMProfInfo system{};
  ASSERT_EQ(GetProfileNameAndHeader(&system, 1), noErr);

  struct {
    const char* name;
    const SCMMProfInfo* source;
    const SCMMProfInfo* destination;
    OSErr want;
  } cases[] = {
      {"both installed", &installed, &system, noErr},
      {"source not installed", &missing, &system, kErrColorMatchingUnavailable},
      {"destination not installed", &installed, &missing, kErrColorMatchingUnavailable},
  };
  const SScanFlow flow{kFlowFinal, 0, kFlowColor8, 0, 0, 0, 0, 0, 0, 0, 0};
  for (const auto& c : cases) {
    SScanParam param;
    // This setting is what makes the scan open a colour world; the profiles set below are needed
    // only for it.
    param.colorSetting = kColorSettingColorSync;
    iop_.Scanner().SetScanParam(&param, false, 300, 300);
    // All cases share one scanner, so the error of the previous case has to be cleared first.
    iop_.Scanner().SetScanError(noErr);
    iop_.Scanner().SetCMProf(kProfileSource, c.source, 0);
    iop_.Scanner().SetCMProf(kProfileDestination, c.destination, 0);
    FImage image;
    SFinalBandState state;
    state.outputDepth = 24;
    state.totalRows = 2;
    std::vector<UInt8> raw(4 * 2 * 3, 64);
    ASSERT_EQ(image.SetFImage(4, 2, 12, 24, raw.data(), 300, 300), noErr);
    EXPECT_EQ(DoFinalImageProcessing(image, state, iop_.Scanner(), flow, 1, 0), c.want) << c.name;
    EXPECT_EQ(iop_.Scanner().GetScanError(), c.want) << c.name;
    // This holds for the failing cases too, where no world could be opened.
    EXPECT_EQ(state.world, nullptr) << c.name << ": the world is closed after the last band";
    if (c.want == noErr)
      EXPECT_GT(reinterpret_cast<const UInt8*>(image.GetImage())[0], 120) << "matched";
  }
  iop_.Scanner().SetScanError(noErr);
  EXPECT_EQ(cmm_OpenProfileCount(), 0u);
}

TEST_F(FImageTest, BlackAndWhiteAndFilmSkipDustAndDescreen) {
  // `filters` says whether dust removal and descreening are expected. All cases request both, so
  // only the flow and the film flag decide.
  struct {
    const char* name;
    SScanFlow flow;
    UInt32 depth, output;
    UInt8 film;
    bool filters;
  } cases[] = {
      {"reflective colour", {kFlowFinal, 0, kFlowColor8, 0, 0, 0, 0, 0, 0, 0, 0}, 24, 24, 0, true},
      {"black and white", {kFlowFinal, 0, kFlowBlackWhite, 0, 0, 0, 0, 0, 0, 0, 1}, 8, 1, 0, false},
      {"film", {kFlowFinal, 1, kFlowColor8, 0, 0, 0, 0, 0, 0, 0, 0}, 24, 24, 1, false},
  };
  for (const auto& c : cases) {
    gLog = {};
    SScanParam param;
    param.removeDust = 0;
    param.descreen = 1;
    param.unsharpMask = 1;
    param.mirror = 1;
    param.threshold = 128;
    iop_.Scanner().SetScanParam(&param, false, 300, 300);
    FImage image;
    SFinalBandState state;
    state.outputDepth = c.output;
    state.film = c.film;
    state.totalRows = 24;
    // Left half black, right half white.
    std::vector<UInt8> raw(16 * 24 * (c.depth / 8));
    // Pixels 8 to 15 of each row become white, in all channels of the pixel.
    for (UInt32 y = 0; y < 24; ++y)
      for (UInt32 x = 8; x < 16; ++x)
        for (UInt32 k = 0; k < c.depth / 8; ++k) raw[(y * 16 + x) * (c.depth / 8) + k] = 255;
    ASSERT_EQ(image.SetFImage(16, 24, 16 * c.depth / 8, c.depth, raw.data(), 300, 300), noErr);
    EXPECT_EQ(DoFinalImageProcessing(image, state, iop_.Scanner(), c.flow, 1, 0), noErr) << c.name;
    EXPECT_EQ(!gLog.murl2Modes.empty(), c.filters) << c.name;
    EXPECT_EQ(gLog.moireCalls > 0, c.filters) << c.name;
    if (c.output == 1) {
      // The unsharp mask was requested here as well, so the zero shows that one-bit output skips
      // it.
      EXPECT_EQ(gLog.ausmInits, 0) << "no line stage for black and white";
      EXPECT_EQ(image.GetImageype(), 1u);
      // 16 pixels at one bit each fill two bytes.
      EXPECT_EQ(image.GetRowBytes(), 2u);
      const auto* p = reinterpret_cast<const UInt8*>(image.GetImage());
      // A set bit is black. Mirroring brings the white right half to the front, so byte 0 is all
      // clear and byte 1 all set.
      EXPECT_EQ(p[0], 0x00) << "mirrored: white comes first";
      EXPECT_EQ(p[1], 0xFF);
    }
  }
}

TEST_F(FImageTest, SyntheticScansOfEveryFinalFlowRowYieldTheTotalRows) {
  // Bits per pixel that the device delivers for a flow row; modes not named here count as 8-bit.
  const auto depthOf = [](UInt32 deviceMode) -> UInt32 {
    switch (deviceMode) {
      case kFlowDeviceColor24: return 24;
      case kFlowDeviceColor48: return 48;
      case kFlowDeviceGray16: return 16;
      default: return 8;
    }
  };
  // The mask may have several bits set: the first match in this order decides the output depth,
  // and a mask with none of the four means one-bit output.
  const auto outputOf = [](UInt32 mode) -> UInt32 {
    return mode & kFlowColor8 ? 24 : mode & kFlowColor16 ? 48 : mode & kFlowGray8 ? 8
           : mode & kFlowGray16 ? 16 : 1;
  };
  iop_.Scanner().SetMonitorGamma(1.8);
  // Some of the flow rows use colour matching, which fails the scan unless both a source and a
  // destination can be found.
  const SCMMProfInfo source = InstallScannerProfile();
  iop_.Scanner().SetCMProf(kProfileSource, &source, 0);
  SCMMProfInfo system{};
  ASSERT_EQ(GetProfileNameAndHeader(&system, 1), noErr);
  iop_.Scanner().SetCMProf(kProfileDestination, &system, 0);
  int scans = 0;
  for (UInt32 i = 0; i < CScanFlow::sNumOfScanFlow; ++i) {
    const SScanFlow& flow = CScanFlow::sScanFlow[i];
    // The three final-scan kinds are consecutive, and other rows of the table are skipped.
    if (flow.kind < kFlowFinal || flow.kind > kFlowFinal + 2) continue;
    gLog = {};
    SScanParam param;
    param.unsharpMask = 1;
    param.removeDust = 1;
    // The offset of the kind, 0 to 2, is used as the colour setting, so the scanner's settings
    // agree with the row under test.
    param.colorSetting = SInt32(flow.kind - kFlowFinal);
    param.threshold = 128;
    iop_.Scanner().SetScanParam(&param, false, 300, 300);
    const UInt32 depth = depthOf(flow.deviceMode), output = outputOf(flow.modeMask);
    const UInt32 width = 40, rowBytes = width * depth / 8, total = 100;
    // A 24-bit row of 40 pixels is 120 bytes, so bands reach the cap of 64 rows and 100 rows make
    // two bands, 64 and 36.
    const UInt32 bandRows = CalcBandPixel(rowBytes), bands = (total + bandRows - 1) / bandRows;
    FImage image;
    SFinalBandState state;
    state.outputDepth = output;
    state.film = UInt8(flow.film);
    state.totalRows = total;
    UInt32 rows = 0;
    for (UInt32 b = 0; b < bands; ++b) {
      const UInt32 n = std::min(bandRows, total - b * bandRows);
      std::vector<UInt8> raw(size_t(n) * rowBytes);
      // Byte values count up from the band number and wrap at 256, so the samples cover the whole
      // range.
      std::iota(raw.begin(), raw.end(), UInt8(b));
      ASSERT_EQ(image.SetFImage(width, n, rowBytes, depth, raw.data(), 300, 300), noErr);
      ASSERT_EQ(DoFinalImageProcessing(image, state, iop_.Scanner(), flow, bands, b), noErr)
          << "row " << i;
      rows += image.GetHeight();
      EXPECT_EQ(image.GetImageype(), output) << "row " << i << " band " << b;
    }
    // The unsharp mask moves rows between bands, so only the sum over all bands must equal the
    // total.
    EXPECT_EQ(rows, total) << "row " << i;
    EXPECT_EQ(state.world, nullptr) << "closed after the last band";
    ++scans;
  }
  // Without this the test would pass on an empty flow table, since the loop would check nothing.
  EXPECT_GE(scans, 10);
}

// A final scan given the preview's work area restores its rows exactly as
// the line entry does on the same rows, at 24 and 48 bits.
TEST_F(FImageTest, RestoredRowsAreTheLineEntrysOwn) {
  // Puts the real line entry in the table, where the fixture leaves a null or a double. TearDown
  // restores the table.
  FilterModules().GERCCExecute = ::GERCCExecute;
  gercc_test::Record record;
  record.highShadowPerChannel = 1;
  for (auto& p : record.highPercent) p[0] = 1;
  for (auto& p : record.shine) p[0] = 12, p[1] = 10;
  gercc_test::Container c;
  c.records = {record};
  const auto container = c.Bytes();
  gercc_test::Image preview(16, 8, 8);
  for (UInt32 y = 0; y < 8; ++y)
    for (UInt32 x = 0; x < 16; ++x)
      preview.Set(x, y, 0, 80 + 9 * x), preview.Set(x, y, 1, 60 + 9 * x + y),
          preview.Set(x, y, 2, 40 + 8 * x);
  auto work = std::make_unique<gercc_test::WorkArea>();
  const tagGERCC_DOCUMENT_INFO document{0, 0, 0};
  const tagGERCC_IMAGE_INFO info = preview.Info();
  // Analyses the preview and fills the work area. It has to succeed before any GERCCExecute call,
  // which reads that area.
  ASSERT_EQ(GERCCInciry(container.data(), UInt32(container.size()), gercc_test::kProduct, &document,
                        work.get(), 0, &info, preview.data.data()),
            0);
  // The scanner is given a raw pointer, so `work` has to outlive both scans below.
  iop_.Scanner().SetGercC(work.get());
  for (UInt32 depth : {24u, 48u}) {
    SScanParam param;
    iop_.Scanner().SetScanParam(&param, false, 300, 300);
    const SScanFlow flow{kFlowFinal, 0, depth == 24 ? kFlowColor8 : kFlowColor16, 0, 0, 0, 0, 0, 0,
                         0,          0};
    const UInt32 width = 10, rowBytes = width * depth / 8, total = 50;
    std::vector<UInt8> raw(size_t(total) * rowBytes);
    // A varied byte pattern, so that a row shifted or taken twice would show in the comparison.
    for (size_t k = 0; k < raw.size(); ++k) raw[k] = UInt8(k * 131 + k / 7);
    std::vector<UInt8> expected(raw.size());
    // Three samples per pixel, so 24 and 48 bits give 8 and 16 bits per sample.
    const tagGERCC_LINE_INFO line{width, rowBytes, 3, UInt8(depth / 3)};
    for (UInt32 y = 0; y < total; ++y)
      ASSERT_EQ(GERCCExecute(work.get(), &line, &raw[size_t(y) * rowBytes],
                             &expected[size_t(y) * rowBytes]),
                0);
    // Guards the comparison below: if the restoration changed nothing, a scan that skipped it
    // would pass too.
    ASSERT_NE(expected, raw);
    FImage image;
    SFinalBandState state;
    state.outputDepth = depth;
    state.totalRows = total;
    const UInt32 bands = (total + 23) / 24;
    std::vector<UInt8> delivered;
    for (UInt32 b = 0; b < bands; ++b) {
      const UInt32 n = std::min<UInt32>(24, total - 24 * b);
      // Each band starts 24 full rows after the previous one, so together they cover the same rows
      // as the direct calls.
      ASSERT_EQ(
          image.SetFImage(width, n, rowBytes, depth, &raw[size_t(24) * b * rowBytes], 300, 300),
          noErr);
      ASSERT_EQ(DoFinalImageProcessing(image, state, iop_.Scanner(), flow, bands, b), noErr);
      const auto* p = reinterpret_cast<const UInt8*>(image.GetImage());
      delivered.insert(delivered.end(), p, p + size_t(image.GetHeight()) * rowBytes);
    }
    EXPECT_EQ(delivered, expected) << depth << " bits";
  }
  // Cleared before `work` is freed at the end of the test, so the scanner is not left with a
  // dangling pointer.
  iop_.Scanner().SetGercC(nullptr);
}

}  // namespace

// Descreen through the band object with the module itself: a reduced band of
// exactly 16 or 17 bytes is a size like any other, and bands of one image
// reach the module as one run.
TEST_F(FImageTest, DescreenTakesEveryReducedSizeAndRunsTheBandsAsOneImage) {
  // The real module replaces the doubles, whose plain copying could show neither the reduced sizes
  // nor the lag between bands.
  FilterModules().MoireCalcDestImage = ::MoireCalcDestImage;
  FilterModules().MoireExecute = ::MoireExecute;
  FilterModules().MoireCancel = ::MoireCancel;
  // Padded with blanks to 16 characters.
  const UInt8* id = reinterpret_cast<const UInt8*>("QLS-7100R       ");
  for (UInt32 width : {32u, 34u}) {  // 16 and 17 bytes at 2 x 2
    FImage image;
    // A flat grey keeps its value when pixels are averaged, so 90 is expected whatever weights the
    // reduction uses.
    std::vector<UInt8> rows(size_t(width) * 2, 90);
    ASSERT_EQ(image.SetFImage(width, 2, width, 8, rows.data(), 600, 600), noErr);
    ASSERT_EQ(image.DoMoire(id, 1, 0, 2, 2), noErr) << width;
    EXPECT_EQ(image.GetWidth(), width / 2);
    EXPECT_EQ(image.GetHeight(), 1u);
    EXPECT_EQ(reinterpret_cast<const UInt8*>(image.GetImage())[0], 90);
  }
  // The same object takes all three bands. A new one per band would have no earlier rows to
  // continue from.
  FImage image;
  UInt32 out = 0;
  for (UInt32 band = 0; band < 3; ++band) {
    const auto rows = NumberedRows(band * 10, 10, 30);
    ASSERT_EQ(image.SetFImage(10, 10, 30, 24, rows.data(), 600, 600), noErr);
    // At 1 x 1 the size is not reduced, so the rows that come out can be counted against the 30
    // that go in.
    ASSERT_EQ(image.DoMoire(id, 3, band, 1, 1), noErr) << band;
    out += image.GetHeight();
  }
  EXPECT_EQ(out, 30u) << "the lag of one band comes out at the last";
}
