// The final-scan thread: whole scans of a synthetic chart drained through
// the row buffer as the memory transfer drains it, the hooks, the spool file
// and every way a scan ends.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "core/base/BundleResources.h"
#include "core/base/ShowMessage.h"
#include "core/device/CImageBuffer.h"
#include "core/device/CScanFlow.h"
#include "core/device/CScanThread.h"
#include "core/device/CScanner.h"
#include "core/filters/Descreen.h"
#include "core/image/FImage.h"
#include "core/image/UImage.h"
#include "core/twain/CIop.h"

namespace fs = std::filesystem;

namespace {

// A device that sends a chart: each sample a function of its pixel, line
// and channel, so that a lost, repeated or misplaced row shows.
class ChartScanner : public CScanner {
 public:
  void SetFilmScanArea(TRect<UInt32>&) override {}

  OSErr StartScan() override {
    ++starts;
    line = 0;
    if (startError) return startError;
    return CScanner::StartScan();
  }
  // onRead sees the number of the first line asked for, before a row is written. With failAtLine
  // set, the lines before it are put into the buffer and the call fails at that line without
  // moving past it.
  OSErr ContinueScan(SInt32 lines, UInt8* buffer) override {
    if (onRead) onRead(line);
    for (SInt32 i = 0; i < lines; ++i, ++line) {
      if (failAtLine >= 0 && line == UInt32(failAtLine)) return failError;
      if (rowSource)
        rowSource(line, buffer + size_t(i) * mScanInfo.bytesPerLine);
      else
        ChartRow(line, buffer + size_t(i) * mScanInfo.bytesPerLine);
    }
    return noErr;
  }
  void FinishScan() override {
    ++finishes;
    CScanner::FinishScan();
  }

  void ChartRow(UInt32 y, UInt8* row) const {
    const UInt32 width = UInt32(mScanInfo.width);
    const UInt32 channels = mScanInfo.colorMode == 2 ? 3 : 1;
    const bool wide = mScanInfo.bitsPerPixel == 16 || mScanInfo.bitsPerPixel == 48;
    for (UInt32 x = 0; x < width; ++x) {
      for (UInt32 c = 0; c < channels; ++c) {
        const size_t i = size_t(x) * channels + c;
        if (wide)
          reinterpret_cast<UInt16*>(row)[i] = UInt16((x * 613 + y * 197 + c * 20000) * 7);
        else
          row[i] = UInt8(x * 3 + y * 5 + c * 80 + (x / 7) * (y / 5));
      }
    }
  }
  std::vector<UInt8> ChartImage() const {
    std::vector<UInt8> v(size_t(mScanInfo.bytesPerLine) * UInt32(mScanInfo.height));
    for (UInt32 y = 0; y < UInt32(mScanInfo.height); ++y)
      ChartRow(y, v.data() + size_t(y) * mScanInfo.bytesPerLine);
    return v;
  }
  const SScanInfo& Info() const { return mScanInfo; }

  int starts = 0, finishes = 0;
  UInt32 line = 0;
  OSErr startError = noErr;
  SInt32 failAtLine = -1;
  OSErr failError = 155;
  // Both callbacks run inside ContinueScan, while Drain is still collecting rows, so what they
  // capture must outlive the scan.
  std::function<void(UInt32)> onRead;
  std::function<void(UInt32, UInt8*)> rowSource;  // in place of the chart
};

class ChartIop : public CIop {
 public:
  // Owns the scanner through the pointer inherited from CIop. Scanner() may cast it down because
  // this constructor is what put a ChartScanner there.
  ChartIop() { mScanner = new ChartScanner; }
  ~ChartIop() override { delete mScanner; }
  ChartScanner& Scanner() { return *static_cast<ChartScanner*>(mScanner); }
  SInt16 GetFolderMdata(SInt16*, SInt32*) override { return -1; }
  OSErr Initialize() override { return noErr; }
  OSErr SetupCapabilities() override { return noErr; }
  void CloseDriver() override {}
};

// Records every hook and answers per message: true leaves the stage to
// the thread.
class RecordingAttachment : public LAttachment {
 public:
  std::vector<MessageT> messages;
  std::function<bool(MessageT, void*)> answer;

 protected:
  // The message is recorded before answer runs, so a stage that is taken over still appears in the
  // list.
  void ExecuteSelf(MessageT message, void* param) override {
    messages.push_back(message);
    SetExecuteHost(answer ? answer(message, param) : true);
  }
};

// The folder is per effective user: with TMPDIR=/tmp and user id 501 the file is
// /tmp/vellumix-501/~VXTemp.tmp. TMPDIR must be set.
std::string SpoolPath() {
  return std::string(std::getenv("TMPDIR")) + "/vellumix-" + std::to_string(geteuid()) +
         "/~VXTemp.tmp";
}

// The device resolution sets how many samples are read, the output resolution how many come out:
// 800 pixels at 200 dpi are 4 inches, for which a 300 dpi device sends 1200.
struct SScanSetup {
  UInt32 deviceX, deviceY, output;  // dpi
  UInt32 width, height;             // output pixels
  UInt8 colorMode;                  // 1 grey, 2 colour
  UInt8 bits;                       // 8, 16, 24, 48
};

class ScanThreadTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // A file left over from a broken run would mislead the tests that check whether the spool
    // exists.
    fs::remove(SpoolPath());
    CThread::SetMainThreadID();
    ASSERT_EQ(UImage::Initialize(), noErr);
    CScanFlow::Create();
    ASSERT_EQ(Scanner().Initialize(), noErr);
    ASSERT_NE(Scanner().GetScanThread(), nullptr);
  }
  void TearDown() override {
    CScanFlow::Delete();
    UImage::Terminate();
  }

  ChartScanner& Scanner() { return iop_.Scanner(); }
  CScanThread& Thread() { return *Scanner().GetScanThread(); }

  // Fills in the scan parameters, with the area in output pixels, and then selects the matching
  // flow row. The row's kind is kFlowFinal plus the colour setting, and its mode follows from
  // colour and bits: colour at 48 bits is kFlowColor16, grey at 8 bits kFlowGray8. Without a row
  // the scan is refused, so this has to come before Drain.
  void SetUpScan(const SScanSetup& s, SInt32 colorSetting = kColorSettingAutoTone,
                 UInt32 film = 0) {
    SScanParam param;
    param.xResolution = param.yResolution = float(s.output);
    param.area = TRect<double>(0, 0, s.width, s.height);
    param.deviceColorMode = param.colorMode = s.colorMode;
    param.deviceBitsPerPixel = param.bitsPerPixel = s.bits;
    param.colorSetting = colorSetting;
    Scanner().SetScanParam(&param, false, s.deviceX, s.deviceY);
    const UInt32 mode = s.colorMode == 2 ? (s.bits == 48 ? kFlowColor16 : kFlowColor8)
                                         : (s.bits == 16 ? kFlowGray16 : kFlowGray8);
    CScanFlow::GetScanFlow()->Change({kFlowFinal + UInt32(colorSetting), film, mode});
  }

  // Runs the scan as the memory transfer does: takes what rows there are
  // and yields to the thread while the buffer is empty.
  std::vector<UInt8> Drain(UInt32 rowBytes) {
    std::vector<UInt8> out, block(size_t(rowBytes) * 40);
    EXPECT_EQ(Scanner().Scan(), noErr);
    // The limit ends the loop if the thread neither delivers rows nor stops.
    for (int guard = 0; guard < 1000000; ++guard) {
      UInt32 rows = 40;
      // rows goes in as the space available and comes back as the number of rows delivered.
      Scanner().GetImageData(rows, block.data());
      out.insert(out.end(), block.begin(), block.begin() + size_t(rows) * rowBytes);
      if (rows > 0) continue;
      // The state counts only once a request has come back empty, so rows still waiting in the
      // buffer when the thread stops are taken first.
      if (Thread().GetState() == kStoppedThreadState) break;
      CThread::Yield();
    }
    Scanner().WaitThreadClosed(false);
    return out;
  }

  // The chart through the same resampler and steps as one band: what the
  // scan must deliver.
  std::vector<UInt8> Expected() {
    // Reads the scan info and the flow row of the scan just made, so call it after Drain and
    // before the next SetUpScan, with expectedRows set. The source is the chart even if rowSource
    // is in use. One band holds the whole image, so a difference from the scan points to the
    // joining of bands, the spool or the row buffer.
    ChartScanner& s = Scanner();
    const SScanInfo& info = s.Info();
    const UInt32 w = UInt32(info.width), h = UInt32(info.height);
    const UInt32 depth =
        info.colorMode == 2 ? (info.bitsPerPixel > 24 ? 48 : 24) : (info.bitsPerPixel > 8 ? 16 : 8);
    const auto raw = s.ChartImage();
    FImage image;
    EXPECT_EQ(image.SetFImage(w, h, info.bytesPerLine, depth, raw.data(), info.xResolution,
                              info.yResolution),
              noErr);
    // GetImageWidthBytes counts output bytes: 800 pixels at 48 bits are 4800 bytes, and 4800 / 6
    // is 800 again.
    const UInt32 outW = UInt32(s.GetImageWidthBytes() / (depth / 8));
    SFinalBandState state;
    state.outputDepth = depth;
    state.outputWidth = outW;
    state.totalRows = expectedRows;
    if (outW != w || expectedRows != h) {
      EXPECT_EQ(kImg_ZoomOpen(&state.secondZoom, SInt32(outW), SInt32(expectedRows), SInt32(w),
                              SInt32(h), SInt32(depth)),
                0);
    }
    EXPECT_EQ(DoFinalImageProcessing(image, state, s, *CScanFlow::Current(), 1, 0), noErr);
    kImg_ZoomClose(&state.secondZoom);
    FreeFinalBandState(state);
    const auto* p = reinterpret_cast<const UInt8*>(image.GetImage());
    return std::vector<UInt8>(p, p + size_t(image.GetHeight()) * image.GetRowBytes());
  }

  UInt32 expectedRows = 0;
  // Several tests provoke errors on purpose, so alerts are held back for the life of the fixture.
  StDisableErr quiet_;
  StBundleRes framework_{kFrameworkBundleID};
  StCurResAndSetVXResFile current_;
  ChartIop iop_;
};

TEST_F(ScanThreadTest, ChartScansDeliverTheChartThroughTheSameResamplerAndSteps) {
  // Sizes give images larger than the 2 MB row buffer, so the thread waits
  // for the transfer while rows are handed on.
  const SScanSetup cases[] = {
      {300, 300, 300, 700, 520, 2, 24},  // no zoom
      {300, 300, 200, 800, 600, 2, 48},  // reduced to the output
      {300, 600, 300, 500, 700, 2, 48},  // one-to-one first zoom, then the second
      {600, 600, 250, 900, 900, 1, 8},   // grey
      {400, 400, 700, 700, 350, 2, 24},  // enlarged
  };
  for (const SScanSetup& c : cases) {
    SCOPED_TRACE(testing::Message() << c.deviceX << "x" << c.deviceY << " to " << c.output
                                    << " dpi, " << int(c.bits) << " bits");
    SetUpScan(c);
    expectedRows = c.height;
    const UInt32 rowBytes = Scanner().GetImageWidthBytes();
    const auto got = Drain(rowBytes);
    EXPECT_EQ(Scanner().GetScanError(), noErr);
    ASSERT_EQ(got.size(), size_t(rowBytes) * c.height);
    const auto want = Expected();
    // std::mismatch below walks both ranges by the length of the first, so the sizes must agree
    // before it runs.
    ASSERT_EQ(want.size(), got.size());
    EXPECT_TRUE(want == got) << "first differing byte "
                             << std::mismatch(want.begin(), want.end(), got.begin()).first -
                                    want.begin();
    EXPECT_FALSE(fs::exists(SpoolPath()));
  }
}

TEST_F(ScanThreadTest, UserCurvesOfA48BitScanAreApplied) {
  // Colour setting 2 on 48-bit colour: the flow row applies the user curves.
  std::vector<UInt16> inverse(65536);
  // 65535 is odd, so no input value maps to itself and a curve left out would show.
  for (UInt32 i = 0; i < 65536; ++i) inverse[i] = UInt16(65535 - i);
  Scanner().SetUserGamma(inverse.data(), inverse.data(), inverse.data());
  SetUpScan({300, 300, 150, 300, 200, 2, 48}, kColorSettingUserOnly);
  ASSERT_NE(CScanFlow::Current(), nullptr);
  ASSERT_NE(CScanFlow::Current()->softGamma, 0u);
  expectedRows = 200;
  const auto got = Drain(Scanner().GetImageWidthBytes());
  EXPECT_EQ(Scanner().GetScanError(), noErr);
  EXPECT_TRUE(got == Expected());
}

TEST_F(ScanThreadTest, SpoolLivesInTheTemporaryFolderOnlyDuringTheScan) {
  SetUpScan({300, 300, 300, 100, 80, 2, 24});
  bool seen = false;
  Scanner().onRead = [&](UInt32) { seen = seen || fs::exists(SpoolPath()); };
  auto* hooks = new RecordingAttachment;
  bool seenAtBand = false;
  hooks->answer = [&](MessageT m, void*) {
    // Overwritten at each band, so the value left at the end is that of the last band: the spool
    // must still be there then.
    if (m == kScanHookBandRead) seenAtBand = fs::exists(SpoolPath());
    return true;
  };
  Thread().AddAttachment(hooks);
  Drain(Scanner().GetImageWidthBytes());
  EXPECT_TRUE(seen);
  EXPECT_TRUE(seenAtBand);
  EXPECT_EQ(Scanner().GetScanError(), noErr);
  EXPECT_FALSE(fs::exists(SpoolPath()));
}

// One row is 40 bytes, so a band has 64 rows and 100 rows make two bands, of 64 and 36. The spool
// is filled completely, with one hook per line, before the first band is read back.
TEST_F(ScanThreadTest, HooksComeInOrderOncePerStage) {
  SetUpScan({300, 300, 300, 40, 100, 1, 8});  // 40-byte rows: bands of 64
  auto* hooks = new RecordingAttachment;
  Thread().AddAttachment(hooks);
  Drain(Scanner().GetImageWidthBytes());
  std::vector<MessageT> want = {kScanHookStart, kScanHookBeforeSpool};
  want.insert(want.end(), 100, kScanHookSpoolRead);
  for (int band = 0; band < 2; ++band) {
    want.push_back(kScanHookBandRead);
    want.push_back(kScanHookBandSteps);
  }
  want.push_back(kScanHookEnd);
  EXPECT_EQ(hooks->messages, want);
  EXPECT_EQ(Scanner().starts, 1);
}

// At 300 dpi in and out and 8-bit grey, the width equals the device's bytes per row. Wider rows
// give lower bands: 100 rows at 24 make four full bands and one of 4.
TEST_F(ScanThreadTest, BandHeightFollowsTheDeviceRowBytes) {
  const struct { UInt32 rowBytes, bandRows; } cases[] = {{30000, 24}, {10000, 48}, {6000, 64}};
  for (const auto& c : cases) {
    SetUpScan({300, 300, 300, c.rowBytes, 100, 1, 8});
    std::vector<UInt32> bands;
    auto* hooks = new RecordingAttachment;
    hooks->answer = [&](MessageT m, void* p) {
      if (m == kScanHookBandRead) bands.push_back(static_cast<SScanHookParam*>(p)->lines);
      return true;
    };
    Thread().AddAttachment(hooks);
    Drain(Scanner().GetImageWidthBytes());
    // The hook writes to this pass's list of bands, so it must be off the thread before that list
    // goes out of scope.
    Thread().RemoveAttachment(hooks);
    delete hooks;
    std::vector<UInt32> want(100 / c.bandRows, c.bandRows);
    if (100 % c.bandRows) want.push_back(100 % c.bandRows);
    EXPECT_EQ(bands, want) << c.rowBytes << " bytes per row";
    EXPECT_EQ(Scanner().GetScanError(), noErr);
  }
}

// With the start and spool stages taken over, starts stays 0 and the device rows reach the buffer
// without a file. Input and output resolution are equal, so the result can be compared with the
// raw chart directly.
TEST_F(ScanThreadTest, AttachmentsTakeStagesOver) {
  SetUpScan({300, 300, 300, 60, 50, 1, 8});
  // Hook 10001 taken: the device is not started by the thread; the hook
  // makes the row buffer as a multi-document start does.
  auto* hooks = new RecordingAttachment;
  hooks->answer = [&](MessageT m, void*) {
    if (m == kScanHookStart) {
      Scanner().StartMultiScan();
      return false;
    }
    return m != kScanHookBeforeSpool;  // no spool: band rows from the device
  };
  Thread().AddAttachment(hooks);
  Scanner().onRead = [&](UInt32) { EXPECT_FALSE(fs::exists(SpoolPath())); };
  const auto got = Drain(Scanner().GetImageWidthBytes());
  EXPECT_EQ(Scanner().starts, 0);
  EXPECT_EQ(Scanner().GetScanError(), noErr);
  EXPECT_EQ(got, Scanner().ChartImage()) << "rows read straight from the device";
  EXPECT_EQ(std::count(hooks->messages.begin(), hooks->messages.end(), kScanHookSpoolRead), 0);
}

// Each case arms one way for the scan to fail or be cancelled. Whichever it is, the device must be
// finished, the end hook must be the last one called, the spool must be gone and the recorded
// error must be the one the case names.
TEST_F(ScanThreadTest, EveryEndRemovesTheSpoolAndRecordsItsError) {
  struct Case {
    const char* name;
    std::function<void(ChartScanner&, RecordingAttachment&)> arm;
    OSErr want;
    bool partial = true;  // fewer rows than the image reach the transfer
  };
  const Case cases[] = {
      {"device error while spooling",
       [](ChartScanner& s, RecordingAttachment&) { s.failAtLine = 30; }, 155},
      {"start fails", [](ChartScanner& s, RecordingAttachment&) { s.startError = 178; }, 178},
      {"cancel recorded while spooling",
       [](ChartScanner& s, RecordingAttachment&) {
         s.onRead = [&s](UInt32 line) {
           if (line == 20) s.SetScanError(-128);
         };
       },
       -128},
      {"cancel flag in hook 10005",
       [](ChartScanner&, RecordingAttachment& a) {
         a.answer = [](MessageT m, void* p) {
           // The flag cancels although the hook returns true, which otherwise leaves the stage to
           // the thread.
           if (m == kScanHookBandSteps) static_cast<SScanHookParam*>(p)->cancel = 1;
           return true;
         };
       },
       -128},
      {"cancel flag in the end hook",
       [](ChartScanner&, RecordingAttachment& a) {
         a.answer = [](MessageT m, void* p) {
           // By now the rows have been handed on, so the full image arrives and only the recorded
           // error tells of the cancel.
           if (m == kScanHookEnd) static_cast<SScanHookParam*>(p)->cancel = 1;
           return true;
         };
       },
       -128, false},
      {"spool cut short before it is read back",
       [](ChartScanner&, RecordingAttachment& a) {
         a.answer = [](MessageT m, void*) {
           // This hook comes before the band is read back. The file is halved again at each band,
           // so reading runs into its end before 150 rows are through.
           if (m == kScanHookBandRead && fs::exists(SpoolPath()))
             fs::resize_file(SpoolPath(), fs::file_size(SpoolPath()) / 2);
           return true;
         };
       },
       eofErr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The scanner is shared by the cases, so what an earlier one armed is taken off first.
    Scanner().failAtLine = -1;
    Scanner().startError = noErr;
    Scanner().onRead = nullptr;
    Scanner().finishes = 0;
    SetUpScan({300, 300, 300, 200, 150, 2, 24});
    auto* hooks = new RecordingAttachment;
    c.arm(Scanner(), *hooks);
    Thread().AddAttachment(hooks);
    const UInt32 rowBytes = Scanner().GetImageWidthBytes();
    const auto got = Drain(rowBytes);
    EXPECT_EQ(Scanner().GetScanError(), c.want);
    if (c.partial) {
      EXPECT_LT(got.size(), size_t(rowBytes) * 150);
    }
    EXPECT_FALSE(fs::exists(SpoolPath()));
    EXPECT_GE(Scanner().finishes, 1) << "the device is stopped";
    EXPECT_EQ(hooks->messages.back(), kScanHookEnd);
    Thread().RemoveAttachment(hooks);
    delete hooks;
  }
  // The thread runs the next scan as if nothing had happened.
  Scanner().failAtLine = -1;
  Scanner().startError = noErr;
  Scanner().onRead = nullptr;
  expectedRows = 150;
  const auto got = Drain(Scanner().GetImageWidthBytes());
  EXPECT_EQ(Scanner().GetScanError(), noErr);
  EXPECT_TRUE(got == Expected());
}

TEST_F(ScanThreadTest, WithoutAFlowRowTheScanIsRefusedBeforeTheDeviceMoves) {
  SetUpScan({300, 300, 300, 100, 80, 2, 24});
  // Kind 99 has no row, so Change leaves none current and the row chosen by SetUpScan is dropped.
  CScanFlow::GetScanFlow()->Change({99, 0, 0});
  ASSERT_EQ(CScanFlow::Current(), nullptr);
  const auto got = Drain(Scanner().GetImageWidthBytes());
  EXPECT_TRUE(got.empty());
  EXPECT_EQ(Scanner().GetScanError(), kErrNoScanFlow);
  EXPECT_EQ(Scanner().starts, 0);
}

// A flat patch with known noise, scanned with each grain level as the main
// window hands it to the scanner object: every scan completes with its rows,
// and each level leaves less noise than none.
TEST_F(ScanThreadTest, GrainLevelsLeaveLessNoiseOnAFlatPatch) {
  struct Case {
    UInt8 colorMode, bits;
    bool film;
  };
  const Case cases[] = {{1, 8, false}, {2, 24, false}, {1, 16, true}, {2, 48, true},
                        {2, 24, true}, {2, 48, false}};
  const UInt32 width = 96, height = 80;
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << int(c.bits) << " bits" << (c.film ? ", film" : ""));
    const bool wide = c.bits == 16 || c.bits == 48;
    const UInt32 channels = c.colorMode == 2 ? 3 : 1;
    // Level 128 of 255 with noise of about 6 levels, the same in every scan.
    Scanner().rowSource = [&](UInt32 y, UInt8* row) {
      // Seeded by the line number alone, so each grain level is given the same noise and the
      // deviations can be compared.
      UInt32 r = 12345 + y * 7919;
      for (UInt32 i = 0; i < width * channels; ++i) {
        int sum = 0;
        for (int k = 0; k < 4; ++k) {
          r = r * 1103515245u + 12345;
          // The high bits are used because the low bits of such a generator repeat after few
          // steps. Four draws of -6 to 6 add up to -24 to 24, so v stays within 104 to 152 and
          // never needs clamping.
          sum += int((r >> 16) % 13) - 6;
        }
        const int v = 128 + sum;
        // 257 spreads 8 bits over 16: 128 becomes 32896, and 255 would become 65535.
        if (wide) reinterpret_cast<UInt16*>(row)[i] = UInt16(v * 257);
        else row[i] = UInt8(v);
      }
    };
    Thread().SetFilmModeParam(c.film, 1);
    std::vector<double> deviation;
    // Off comes first, so deviation[0] is the reference for the other levels; they are not
    // compared with one another.
    for (EGercG level : {kGercGOff, kGercGLow, kGercGMiddle, kGercGHigh}) {
      Scanner().SetGercG(level);
      SetUpScan({300, 300, 300, width, height, c.colorMode, c.bits}, kColorSettingAutoTone, c.film);
      ASSERT_NE(CScanFlow::Current(), nullptr);
      expectedRows = height;
      const UInt32 rowBytes = Scanner().GetImageWidthBytes();
      const auto got = Drain(rowBytes);
      EXPECT_EQ(Scanner().GetScanError(), noErr) << "level " << level;
      ASSERT_EQ(got.size(), size_t(rowBytes) * height) << "level " << level;
      double sum = 0, squares = 0;
      size_t n = 0;
      // Eight pixels at each edge are left out, where a filter has no full neighbourhood.
      for (UInt32 y = 8; y < height - 8; ++y)
        for (UInt32 i = 8 * channels; i < (width - 8) * channels; ++i) {
          const size_t at = size_t(y) * rowBytes;
          // Wide samples are brought back to the 8-bit scale, so the deviations have the same unit
          // at either depth.
          const double v = wide ? reinterpret_cast<const UInt16*>(&got[at])[i] / 257.0
                                : double(got[at + i]);
          sum += v;
          squares += v * v;
          ++n;
        }
      const double mean = sum / double(n);
      deviation.push_back(std::sqrt(squares / double(n) - mean * mean));
    }
    for (size_t k = 1; k < deviation.size(); ++k)
      EXPECT_LT(deviation[k], deviation[0]) << "level " << k;
  }
  Scanner().SetGercG(kGercGOff);
  Thread().SetFilmModeParam(false, 0);
  // The row source refers to locals of this test, so it is taken off before they end.
  Scanner().rowSource = nullptr;
}

// With descreen on, every output resolution reads at a device resolution and
// with ratios (as the scan thread takes them) that the scanner's descreen
// table has a row for.
TEST_F(ScanThreadTest, EveryDescreenResolutionFindsItsTableRow) {
  UInt8 name[CScanner::kDeviceNameSize + 8] = {};
  Scanner().GetDeviceName(name);
  for (UInt32 output = 25; output <= 9600; ++output) {
    UInt32 x = 0, y = 0;
    CScanner::GetRealScanRes(0, false, output, true, false, x, y);
    // The scan thread's ratios: input over output descreen resolution.
    SInt32 ix = 0, iy = 0, ox = 0, oy = 0;
    CScanner::GetInputDescreenResolution(0, SInt32(output), ix, iy);
    CScanner::GetOutputDescreenResolution(0, SInt32(output), ox, oy);
    ASSERT_TRUE(ox > 0 && oy > 0);
    const UInt32 xr = UInt32(ix / ox), yr = UInt32(iy / oy);
    // For 300 dpi the scanner reads at 600 x 600 and the ratio is 600 / 300 = 2. A negative index
    // means that the table has no such row.
    ASSERT_GE(MoireGetTable(x, y, xr, yr, name), 0)
        << output << " dpi reads at " << x << " x " << y << " reduced " << xr << " x " << yr;
  }
}

// A halftone of flat grey patches, round dots at 100 and 133 lines per inch,
// scanned for 300 dpi: with descreen the scan reads at 600 dpi, comes out at
// the 300-dpi size, and each patch keeps its mean with much less ripple than
// the same scan without descreen.
TEST_F(ScanThreadTest, DescreenSmoothsAHalftoneAtItsOwnSize) {
  const UInt32 width = 120, height = 90;  // at 300 dpi
  // Share of ink in each patch: the first index is top or bottom, the second left or right.
  const double cover[2][2] = {{0.15, 0.4}, {0.6, 0.75}};
  UInt32 device = 300;
  double lpi = 100;
  // The printed page seen at the device resolution: each pixel the share of
  // paper (level 235) and ink (level 20) over a grid of 4800 points an inch.
  Scanner().rowSource = [&](UInt32 y, UInt8* row) {
    const double cell = 1.0 / lpi;  // inches
    // Points along one side of a pixel: 16 at 300 dpi and 8 at 600, so both scans see the page on
    // the same grid.
    const int n = int(4800 / device);
    for (UInt32 x = 0; x < width * device / 300; ++x) {
      double ink = 0;
      for (int sy = 0; sy < n; ++sy)
        for (int sx = 0; sx < n; ++sx) {
          const double u = (x + (sx + 0.5) / n) / device, v = (y + (sy + 0.5) / n) / device;
          // The comparisons give 0 or 1 and pick the patch in output pixels: v of 0.15 inch is row
          // 45, the first of the lower half.
          const double c = cover[v * 300 >= height / 2][u * 300 >= width / 2];
          // Makes the dot's area the wanted share of the cell. At 0.75 the radius is 0.489 of the
          // cell and the dot still fits; beyond about 0.785 dots would be cut off at the cell's
          // edge and the share would come out too small.
          const double r = cell * std::sqrt(c / 3.14159265);
          const double du = std::fmod(u, cell) - cell / 2, dv = std::fmod(v, cell) - cell / 2;
          ink += du * du + dv * dv <= r * r ? 1.0 / (n * n) : 0;
        }
      const UInt8 level = UInt8(std::lround(235 - 215 * ink));
      for (int c = 0; c < 3; ++c) row[x * 3 + c] = level;
    }
  };
  struct Patch {
    double mean, deviation;
  };
  auto scan = [&](bool descreen) {
    // The row source reads this variable, so it must be set before the scan starts.
    device = descreen ? 600 : 300;
    SScanParam param;
    param.xResolution = param.yResolution = 300;
    param.area = TRect<double>(0, 0, width, height);
    param.deviceColorMode = param.colorMode = 2;
    param.deviceBitsPerPixel = param.bitsPerPixel = 24;
    param.colorSetting = kColorSettingAutoTone;
    param.descreen = descreen ? 1 : 0;
    Scanner().SetScanParam(&param, false, device, device);
    CScanFlow::GetScanFlow()->Change({kFlowFinal + UInt32(kColorSettingAutoTone), 0, kFlowColor8});
    EXPECT_EQ(Scanner().Info().xResolution, SInt32(device));
    const UInt32 rowBytes = Scanner().GetImageWidthBytes();
    // Descreen reads twice as many pixels across, but the row handed on is still 360 bytes.
    EXPECT_EQ(rowBytes, width * 3);
    const auto got = Drain(rowBytes);
    EXPECT_EQ(Scanner().GetScanError(), noErr);
    EXPECT_EQ(got.size(), size_t(rowBytes) * height) << "the 300-dpi size";
    std::vector<Patch> patches;
    for (int py = 0; py < 2; ++py)
      for (int px = 0; px < 2; ++px) {
        double sum = 0, squares = 0;
        size_t n = 0;
        // A margin of 8 pixels keeps the neighbouring patches out, leaving 44 x 29 pixels of each
        // 60 x 45 patch. The size check stops an empty result from being read.
        for (UInt32 y = py * height / 2 + 8; y < (py + 1) * height / 2 - 8 && got.size(); ++y)
          for (UInt32 x = px * width / 2 + 8; x < (px + 1) * width / 2 - 8; ++x) {
            const double v = got[size_t(y) * rowBytes + x * 3 + 1];
            sum += v;
            squares += v * v;
            ++n;
          }
        const double mean = n ? sum / double(n) : 0;
        patches.push_back({mean, n ? std::sqrt(squares / double(n) - mean * mean) : 0});
      }
    return patches;
  };
  // The scanner's pattern for 600 dpi at 2 x 2 spans six pixels, one cell of
  // a 100-line screen: that ripple is damped least.
  const struct {
    // share is the largest part of the plain scan's ripple that may remain after descreening.
    double lpi, share;
  } screens[] = {{100, 0.65}, {133, 0.34}};
  for (const auto& screen : screens) {
    lpi = screen.lpi;
    const auto plain = scan(false);
    const auto smooth = scan(true);
    for (size_t i = 0; i < plain.size(); ++i) {
      std::printf("%.0f lpi, patch %zu: without descreen %.1f +- %.2f, with %.1f +- %.2f\n", lpi, i,
                  plain[i].mean, plain[i].deviation, smooth[i].mean, smooth[i].deviation);
      EXPECT_LE(smooth[i].deviation, plain[i].deviation * screen.share) << lpi << " lpi, patch " << i;
      EXPECT_NEAR(smooth[i].mean, plain[i].mean, 3.0) << lpi << " lpi, patch " << i;
    }
  }
  Scanner().rowSource = nullptr;
}

// Rows are packed without padding: 100 pixels at 1 bit need 12.5 bytes, rounded up to 13, and at
// 24 bits exactly 300. A 1-bit pixel has no whole byte, so its bytesPerPixel is 0.
TEST(ScanThreadGeometry, ImageInfoFollowsColourModeAndBits) {
  const struct {
    UInt8 mode;
    UInt32 bits, depth, bytesPerPixel, rowBytes;
  } cases[] = {{0, 1, 1, 0, 13},
               {1, 8, 8, 1, 100},
               {1, 16, 16, 2, 200},
               {2, 24, 24, 3, 300},
               {2, 48, 48, 6, 600}};
  for (const auto& c : cases) {
    SImageInfo info;
    info.width = 100;
    SetImageInfo(c.mode, c.bits, info);
    EXPECT_EQ(info.depth, c.depth);
    EXPECT_EQ(info.bytesPerPixel, c.bytesPerPixel);
    EXPECT_EQ(info.rowBytes, c.rowBytes);
  }
  SImageInfo info;
  info.width = 5;
  SetImageInfo(7, 24, info);
  EXPECT_EQ(info.depth, 0u) << "an unknown mode changes nothing";
}

}  // namespace
