// The preparation sequences against a scripted device library: which
// tables and records each kind of scan sends, the lamp wait, the callback's
// abort and the refusal of a scan whose tables were never handed over.
#include <gtest/gtest.h>

#include <algorithm>

#include "core/base/BundleResources.h"
#include "core/base/ShowMessage.h"
#include "core/device/tests/DeviceTestSupport.h"
#include "core/dialogs/ModalDialogs.h"
#include "platform/classlib/LEventDispatcher.h"
#include "platform/time/Ticks.h"
#include "platform/uitest/TestSession.h"

namespace {

// Connects the scanner object to the scripted device and hands over recognisable tables: each is
// flat, 100 to 102 for the first gamma and 200 to 202 for the second, so the first entry of a
// table that was sent tells which one it is. Tests that run several scans clear FakeDevice::calls
// in between, to count one scan's operations alone.
class ScanPreparation : public ::testing::Test {
 protected:
  ScanPreparation() {
    FakeDevice::Reset();
    FakeDevice::Bind();
    scanner.SetBed();
    for (int c = 0; c < 3; ++c) {
      first[c].assign(65536, UInt16(100 + c));
      second[c].assign(65536, UInt16(200 + c));
    }
    scanner.SetDownload1stGamma(first[0].data(), first[1].data(), first[2].data());
    scanner.SetDownload2ndGamma(second[0].data(), second[1].data(), second[2].data());
    for (int i = 0; i < 27; ++i) masking[i] = UInt16(i + 1);
    scanner.SetDownloadMasking(masking);
  }
  ~ScanPreparation() override { unload_library(); }

  void Set(UInt8 mode, bool preview, bool film = false, bool infrared = false) {
    SScanParam p = InchAt75(mode);
    p.film = film;
    p.infrared = infrared;
    scanner.SetScanParam(&p, preview, 75, 75);
  }

  // Whether a table sent was the one handed over (its first entry) or linear.
  static bool Linear(const FakeDevice::Call& c) {
    const auto* t = reinterpret_cast<const UInt16*>(c.bytes.data());
    // 131072 bytes are 65536 entries of two bytes. The fixture's flat tables already fail at entry
    // 0.
    return c.bytes.size() == 131072 && t[0] == 0 && t[65535] == 65535;
  }

  kit::TestSession session;
  StBundleRes framework{kFrameworkBundleID};
  StCurResAndSetVXResFile current;
  OpenVX100 scanner;
  std::vector<UInt16> first[3], second[3];
  UInt16 masking[27];
};

}  // namespace

// Runs one scanner object through six kinds of scan and compares what was recorded for each. The
// first gamma goes out for film only. The final film scan without infrared is the one that sends
// the gain record and skips the calibration query. An infrared pass sends linear tables in place
// of those handed over.
TEST_F(ScanPreparation, EachKindOfScanSendsItsTables) {
  struct Case {
    const char* what;
    UInt8 mode;
    bool preview, film, infrared;
    // Channels expected, in the order sent: 1, 2, 3 for separate colours, 0 for a single table.
    std::vector<int> firstGamma, secondGamma;
    bool gain, calibrationAsked;
  };
  const Case cases[] = {
      {"reflective colour preview", 2, true, false, false, {}, {1, 2, 3}, false, true},
      {"reflective grey scan", 1, false, false, false, {}, {1, 2, 3}, false, true},
      {"line art scan", 0, false, false, false, {}, {0}, false, true},
      {"film final scan", 2, false, true, false, {1, 2, 3}, {1, 2, 3}, true, false},
      {"film preview", 2, true, true, false, {1, 2, 3}, {1, 2, 3}, false, true},
      {"infrared film pass", 2, false, true, true, {1, 2, 3}, {1, 2, 3}, false, true},
  };
  for (const Case& c : cases) {
    FakeDevice::calls.clear();
    Set(c.mode, c.preview, c.film, c.infrared);
    EXPECT_EQ(scanner.PrepareScan(c.preview), noErr) << c.what;
    EXPECT_EQ(FakeDevice::Channels("SetFirstGamma"), c.firstGamma) << c.what;
    EXPECT_EQ(FakeDevice::Channels("SetSecondGamma"), c.secondGamma) << c.what;
    EXPECT_EQ(FakeDevice::Count("SetAGData"), c.gain ? 1u : 0u) << c.what;
    EXPECT_EQ(FakeDevice::Count("GetCalibrationStatus"), c.calibrationAsked ? 1u : 0u) << c.what;
    EXPECT_EQ(FakeDevice::Count("DoCalibration"), 0u) << c.what << ": the library did not ask";
    EXPECT_EQ(FakeDevice::Ops().back(), "StartScan") << c.what;
    for (const FakeDevice::Call& call : FakeDevice::calls) {
      if (call.op == "SetFirstGamma" || call.op == "SetSecondGamma") {
        EXPECT_EQ(Linear(call), c.infrared) << c.what << " " << call.op << " " << call.channel;
      }
      if (call.op == "SetSecondGamma" && !c.infrared) {
        const auto* t = reinterpret_cast<const UInt16*>(call.bytes.data());
        // Channel numbers start at 1 and tables at 0, so channel 3 must carry 202. Line art sends
        // channel 0 with the middle table, 201.
        EXPECT_EQ(t[0], c.mode == 0 ? 201 : 200 + call.channel - 1) << "line art sends green";
      }
      if (call.op == "SetMaskingTable") {
        // The masking words go out high byte first. The infrared value 2730 is a third of 8192,
        // rounded down; 1 is the first word of the fixture's table.
        EXPECT_EQ(call.bytes[0] << 8 | call.bytes[1], c.infrared ? 2730 : 1) << c.what;
      }
    }
    scanner.FinishScan();
  }
}

// Three scans tell the two triggers apart: the option starts a calibration for an ordinary scan
// even when the library reports no need, an infrared pass ignores the option, and the library's
// request starts one in the infrared pass as well.
TEST_F(ScanPreparation, CalibrationRunsWhenAskedForEachScanOrWhenTheLibraryNeedsIt) {
  Set(2, true);
  scanner.mDeviceOptions[0] = 1;
  EXPECT_EQ(scanner.PrepareScan(true), noErr);
  EXPECT_EQ(FakeDevice::Count("DoCalibration"), 1u);
  scanner.FinishScan();

  FakeDevice::calls.clear();
  Set(2, false, true, true);
  scanner.mDeviceOptions[0] = 1;
  EXPECT_EQ(scanner.PrepareScan(false), noErr);
  EXPECT_EQ(FakeDevice::Count("DoCalibration"), 0u) << "an infrared pass only when needed";
  scanner.FinishScan();

  FakeDevice::calls.clear();
  FakeDevice::calibrationNeeded = 1;
  Set(2, false, true, true);
  EXPECT_EQ(scanner.PrepareScan(false), noErr);
  EXPECT_EQ(FakeDevice::Channels("DoCalibration"), std::vector<int>{2}) << "the infrared kind";
  scanner.FinishScan();
}

// Takes away one table at a time and puts the set back after each case, so a refusal can only come
// from the table named. The first gamma is tried on film because reflective scans do not send it.
TEST_F(ScanPreparation, AScanWithoutItsTablesIsRefusedAndNeverStarted) {
  struct Case {
    const char* what;
    bool film, clearFirst, clearSecond, clearMasking;
  };
  const Case cases[] = {
      {"no second gamma", false, false, true, false},
      {"no first gamma for film", true, true, false, false},
      {"no masking", false, false, false, true},
  };
  for (const Case& c : cases) {
    FakeDevice::calls.clear();
    if (c.clearFirst) scanner.SetDownload1stGamma(nullptr, nullptr, nullptr);
    if (c.clearSecond) scanner.SetDownload2ndGamma(nullptr, nullptr, nullptr);
    if (c.clearMasking) scanner.SetDownloadMasking(nullptr);
    Set(2, false, c.film);
    // Keeps the expected failure from raising an alert that no answer is queued for.
    StDisableErr silent;
    EXPECT_EQ(scanner.PrepareScan(false), kErrScanTablesMissing) << c.what;
    EXPECT_EQ(scanner.GetScanError(), kErrScanTablesMissing) << c.what;
    EXPECT_EQ(FakeDevice::Count("StartScan"), 0u) << c.what;
    EXPECT_FALSE(scanner.IsScanMode()) << c.what;
    scanner.SetDownload1stGamma(first[0].data(), first[1].data(), first[2].data());
    scanner.SetDownload2ndGamma(second[0].data(), second[1].data(), second[2].data());
    scanner.SetDownloadMasking(masking);
  }
  // An infrared pass needs none of them: its tables are linear.
  FakeDevice::calls.clear();
  scanner.SetDownload1stGamma(nullptr, nullptr, nullptr);
  scanner.SetDownload2ndGamma(nullptr, nullptr, nullptr);
  scanner.SetDownloadMasking(nullptr);
  Set(2, false, true, true);
  EXPECT_EQ(scanner.PrepareScan(false), noErr);
}

TEST_F(ScanPreparation, FilmWithoutTheAdapterIsRefusedAndShown) {
  FakeDevice::attached = 0;
  Set(2, true, true);
  session.Answer(1);
  EXPECT_EQ(scanner.PrepareScan(true), kErrNoFilmAdapter);
  EXPECT_EQ(session.Alerts().size(), 1u);
  EXPECT_EQ(FakeDevice::Count("SetTPUMode"), 0u);
}

TEST_F(ScanPreparation, AFilmLampNeverReadyFailsWith164AfterTenMinutes) {
  // A count of -1 never runs out, while a positive count gives that many refusals before the lamp
  // is ready.
  FakeDevice::lampNotReady = -1;
  Set(2, true, true);
  bool dialogShown = false;
  session.When(kPrepareScanWindowID, [&](LWindow*) { dialogShown = true; });
  session.Answer(1);
  const UInt32 start = vx::PeekTickCount();
  EXPECT_EQ(scanner.PrepareScan(true), kDevStatusLampNotReady);
  const UInt32 spent = vx::PeekTickCount() - start;
  EXPECT_GE(spent, kLampWaitTicks);
  EXPECT_LT(spent, kLampWaitTicks + 10 * kLampRetryTicks);
  EXPECT_TRUE(dialogShown);
  // Allows each try up to five ticks more than the retry interval, which gives the least number of
  // tries the whole wait should contain.
  EXPECT_GE(FakeDevice::Count("SetTPUMode"), kLampWaitTicks / (kLampRetryTicks + 5));
  EXPECT_EQ(FakeDevice::Count("StartScan"), 0u);
}

TEST_F(ScanPreparation, TheUsersCancelEndsTheLampWaitWithCancel) {
  LEventDispatcher dispatcher;
  FakeDevice::lampNotReady = -1;
  Set(2, true, true);
  // Escape is sent once the wait window is up, so fewer than five tries show that the key, and not
  // the time limit, ended the wait.
  session.When(kPrepareScanWindowID, [&](LWindow*) { session.Key(char_Escape, keyCode_Escape); });
  session.Answer(1);
  EXPECT_EQ(scanner.PrepareScan(true), userCanceledErr);
  EXPECT_LT(FakeDevice::Count("SetTPUMode"), 5u);
  EXPECT_EQ(scanner.GetScanError(), userCanceledErr);
}

TEST_F(ScanPreparation, TheLampWaitEndsWhenTheLampIsReady) {
  FakeDevice::lampNotReady = 3;
  Set(2, true, true);
  EXPECT_EQ(scanner.PrepareScan(true), noErr);
  EXPECT_EQ(FakeDevice::Count("SetTPUMode"), 4u);
}

namespace {

struct CallbackLog {
  std::vector<SInt16> steps;
  // No step has the number -1, so the default never aborts.
  SInt16 abortAt = -1;
};

// Runs inside the preparation at each step. The abort byte has to arrive as 0, or a request left
// from an earlier call would end the scan at the wrong step.
void Record(SInt16 step, void* data, UInt8* abort) {
  auto* log = static_cast<CallbackLog*>(data);
  EXPECT_EQ(*abort, 0) << "cleared before each call";
  log->steps.push_back(step);
  if (step == log->abortAt) *abort = 1;
}

}  // namespace

// A film preview reports the steps 0 to 10 in rising order, without a step 2. The second half
// aborts at the first step, one in the middle and the last: the list must end with that step, so
// nothing further is begun, and the device must be stopped exactly once.
TEST_F(ScanPreparation, TheCallbackHearsEveryStepAndItsAbortEndsWithCancel) {
  CallbackLog log;
  FakeDevice::calibrationNeeded = 1;
  Set(2, true, true);
  scanner.SetScanCallbackProc(Record, &log);
  EXPECT_EQ(scanner.PrepareScan(true), noErr);
  EXPECT_EQ(log.steps, (std::vector<SInt16>{0, 1, 3, 4, 5, 6, 7, 8, 9, 10}));
  scanner.FinishScan();

  for (SInt16 at : {SInt16(0), SInt16(5), SInt16(10)}) {
    FakeDevice::calls.clear();
    CallbackLog aborting;
    aborting.abortAt = at;
    scanner.SetScanCallbackProc(Record, &aborting);
    StDisableErr silent;
    EXPECT_EQ(scanner.PrepareScan(true), userCanceledErr) << at;
    EXPECT_EQ(aborting.steps.back(), at);
    EXPECT_EQ(FakeDevice::Count("StopScan"), 1u) << "the device is left idle";
    EXPECT_FALSE(scanner.IsScanMode());
  }
}

// PrepareScan sends a grey scan three second gamma tables, but BasicScan sends one, on channel 0.
// During the lamp wait it reports step 1 again at each retry, and that gives the callback its
// chance to abort a wait for a lamp that never gets ready.
TEST_F(ScanPreparation, TheDetectionScansLampWaitReportsEachRetryAndCanBeAborted) {
  FakeDevice::lampNotReady = 4;
  CallbackLog log;
  Set(1, true);
  scanner.SetScanCallbackProc(Record, &log);
  EXPECT_EQ(scanner.BasicScan(0), noErr);
  EXPECT_EQ(std::count(log.steps.begin(), log.steps.end(), 1), 5) << "four retries and the step";
  EXPECT_EQ(FakeDevice::Count("SetFirstGamma"), 0u);
  EXPECT_EQ(FakeDevice::Channels("SetSecondGamma"), std::vector<int>{0}) << "grey: one table";
  EXPECT_EQ(FakeDevice::Count("GetCalibrationStatus"), 1u);
  scanner.FinishScan();

  FakeDevice::lampNotReady = -1;
  CallbackLog aborting;
  aborting.abortAt = 1;
  scanner.SetScanCallbackProc(Record, &aborting);
  session.Answer(1);
  EXPECT_EQ(scanner.BasicScan(0), userCanceledErr);
  EXPECT_TRUE(session.Alerts().empty()) << "the detection scan only records its failure";
}

// Ten lines and then five are read into a buffer big enough for the whole one-inch preview. The
// line count goes up by the number asked for even when the read fails, giving 10 + 5 = 15, and
// only the USB failure raises an alert.
TEST_F(ScanPreparation, ReadingCountsLinesAndTakesALampNotReadyAsSuccess) {
  Set(2, true);
  ASSERT_EQ(scanner.PrepareScan(true), noErr);
  std::vector<UInt8> rows(75 * 75 * 3);
  FakeDevice::readStatus = kDevStatusLampNotReady;
  EXPECT_EQ(scanner.ReadScan(10, rows.data()), noErr);
  EXPECT_EQ(scanner.mLinesRead, 10u);
  EXPECT_NE(scanner.GetStartTrest(), 0u);

  FakeDevice::readStatus = kDevStatusUsbFailure;
  session.Answer(1);
  EXPECT_EQ(scanner.ReadScan(5, rows.data()), kDevStatusUsbFailure);
  EXPECT_EQ(scanner.mLinesRead, 15u) << "counted in every case";
  EXPECT_EQ(session.Alerts().size(), 1u);
  scanner.FinishScan();
}
