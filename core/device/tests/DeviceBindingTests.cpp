#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "core/device/DeviceLibraryBinding.h"
#include "platform/time/Ticks.h"

namespace {

// A library whose SetScanParameter answers a scripted list of statuses (0
// for success) and records the tick of every call.
struct FakeLibrary {
  static inline std::vector<UInt8> answers;
  static inline std::vector<UInt32> calls;
  static inline UInt8 pending = 0;

  static uint32_t Release(void** object) {
    *object = nullptr;
    return 0;
  }
  static uint32_t SetScanParameter(SCANPARAMETER*) {
    calls.push_back(vx::PeekTickCount());
    UInt8 status = answers.empty() ? UInt8(0) : answers.front();
    if (!answers.empty() && answers.size() > 1) answers.erase(answers.begin());
    pending = status;
    return status == 0;
  }
  // The same script for an operation that may be sent again after a
  // transport fault, and for one that may not.
  static uint32_t TestScanner(uint8_t, uint8_t, uint8_t, uint8_t) {
    return SetScanParameter(nullptr);
  }
  static uint32_t ReadScan(uint8_t*, uint8_t*, uint32_t) { return SetScanParameter(nullptr); }
  static uint32_t GetScannerStatus(uint8_t* status) {
    *status = pending;
    pending = 0;
    return 1;
  }
};

class BindingTest : public ::testing::Test {
 protected:
  void SetUp() override {
    table_.Release = FakeLibrary::Release;
    table_.SetScanParameter = FakeLibrary::SetScanParameter;
    table_.GetScannerStatus = FakeLibrary::GetScannerStatus;
    table_.TestScanner = FakeLibrary::TestScanner;
    table_.ReadScan = FakeLibrary::ReadScan;
    FakeLibrary::calls.clear();
    FakeLibrary::answers.clear();
    BindDeviceLibraryInterface(&object_, nullptr);
  }
  void TearDown() override { unload_library(); }

  UInt8 Call() {
    SCANPARAMETER p{};
    return exec_SetScanParameter(&p);
  }

  DeviceLibraryVTbl table_{};
  DeviceLibraryVTbl* object_ = &table_;
};

}  // namespace

TEST_F(BindingTest, BusyTwiceThenSuccessTakesAboutSixtyTicks) {
  FakeLibrary::answers = {kDevStatusBusy, kDevStatusBusy, kDevStatusOK};
  UInt32 start = vx::PeekTickCount();
  EXPECT_EQ(Call(), kDevStatusOK);
  ASSERT_EQ(FakeLibrary::calls.size(), 3u);
  EXPECT_GT(FakeLibrary::calls[1] - FakeLibrary::calls[0], kCommandRetryTicks);
  EXPECT_GT(FakeLibrary::calls[2] - FakeLibrary::calls[1], kCommandRetryTicks);
  UInt32 spent = vx::PeekTickCount() - start;
  EXPECT_GE(spent, 60u);
  EXPECT_LT(spent, 70u);
}

TEST_F(BindingTest, OtherStatusesAndTheDisabledRetryAnswerAtOnce) {
  FakeLibrary::answers = {kDevStatusLampError};
  EXPECT_EQ(Call(), kDevStatusLampError);
  EXPECT_EQ(FakeLibrary::calls.size(), 1u);

  FakeLibrary::calls.clear();
  FakeLibrary::answers = {kDevStatusBusy, kDevStatusOK};
  {
    StDisableCommandRetry noRetry;
    EXPECT_EQ(Call(), kDevStatusBusy);
  }
  EXPECT_EQ(FakeLibrary::calls.size(), 1u);
  EXPECT_EQ(Call(), kDevStatusOK);  // the guard has ended: retried again
}

// A request lost on the way costs a query or a setting sent whole only a
// second sending, and no alert; a scanner that stays unreachable is reported
// once the retries are spent; a scan's set-up or read is never sent twice.
TEST_F(BindingTest, TransportFaultsAreSentAgainOnlyWhereASecondSendingChangesNothing) {
  unsigned char buffer[4];
  struct Case {
    const char* what;
    std::vector<UInt8> answers;
    std::function<UInt8()> call;
    UInt8 status;
    size_t calls;
  };
  const Case cases[] = {
      {"one lost lamp-off setting",
       {kDevStatusUsbFailure, kDevStatusOK},
       [] { return exec_TestScanner(32, 0, 1, 12); },
       kDevStatusOK,
       2},
      {"a scanner gone for good",
       {kDevStatusUsbFailure},
       [] { return exec_TestScanner(32, 0, 1, 12); },
       kDevStatusUsbFailure,
       1 + kTransportRetries},
      {"a second sending that fails anew",
       {kDevStatusUsbFailure, kDevStatusCarriageLocked},
       [] { return exec_TestScanner(32, 0, 1, 12); },
       kDevStatusUsbFailure,
       2},
      {"the self test",
       {kDevStatusUsbFailure, kDevStatusOK},
       [] { return exec_TestScanner(4, 0, 0, 0); },
       kDevStatusUsbFailure,
       1},
      {"a fault that is not the transport's",
       {kDevStatusLampError, kDevStatusOK},
       [] { return exec_TestScanner(32, 0, 1, 12); },
       kDevStatusLampError,
       1},
      {"a scan's set-up",
       {kDevStatusUsbFailure, kDevStatusOK},
       [this] { return Call(); },
       kDevStatusUsbFailure,
       1},
      {"a read of scanned lines",
       {kDevStatusUsbFailure, kDevStatusOK},
       [&] { return exec_ReadScan(buffer, buffer, sizeof buffer); },
       kDevStatusUsbFailure,
       1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    FakeLibrary::calls.clear();
    FakeLibrary::answers = c.answers;
    EXPECT_EQ(c.call(), c.status);
    EXPECT_EQ(FakeLibrary::calls.size(), c.calls);
  }
  FakeLibrary::calls.clear();
  FakeLibrary::answers = {kDevStatusUsbFailure, kDevStatusOK};
  {
    StDisableCommandRetry noRetry;
    EXPECT_EQ(exec_TestScanner(32, 0, 1, 12), kDevStatusUsbFailure);
  }
  EXPECT_EQ(FakeLibrary::calls.size(), 1u) << "the guard forbids every retry";
}

TEST_F(BindingTest, ALibraryThatStaysBusyIsGivenUpAfterSixtySeconds) {
  FakeLibrary::answers = {kDevStatusBusy};
  UInt32 start = vx::PeekTickCount();
  EXPECT_EQ(Call(), kDevStatusBusy);
  UInt32 spent = vx::PeekTickCount() - start;
  EXPECT_GE(spent, kCommandRetryLimitTicks);
  EXPECT_LT(spent, kCommandRetryLimitTicks + 2 * kCommandRetryTicks);
  EXPECT_GE(FakeLibrary::calls.size(), 100u);
}

TEST_F(BindingTest, UnboundWrappersAnswer155AndCallNothing) {
  unload_library();
  EXPECT_EQ(GetDeviceLibraryInterface(), nullptr);
  EXPECT_EQ(Call(), kDevStatusUsbFailure);
  unsigned char buffer[4];
  EXPECT_EQ(exec_ReadScan(buffer, buffer, 4), kDevStatusUsbFailure);
  EXPECT_TRUE(FakeLibrary::calls.empty());
}

// The plug-in the build lays out in the data source bundle.
TEST(DeviceBinding, RealPlugInIsBoundFromTheBuiltBundle) {
  ASSERT_EQ(load_library(nullptr), 0);
  DeviceLibraryRef device = GetDeviceLibraryInterface();
  ASSERT_NE(device, nullptr);
  EXPECT_EQ(load_library(nullptr), 0);  // already bound: the same interface
  EXPECT_EQ(GetDeviceLibraryInterface(), device);
  PlugInAPIVersion version{};
  EXPECT_EQ((*device)->GetAPIVersion(device, &version), 0u);
  EXPECT_NE(version.major1 + version.minor1 + version.major2 + version.minor2, 0u);
  // An operation through a wrapper: no scanner found yet, so the library's
  // own refusal comes back.
  unsigned char status = 0xFF;
  EXPECT_EQ(exec_GetScannerStatus(&status), kDevStatusOK);
  EXPECT_TRUE(unload_library());
  EXPECT_EQ(GetDeviceLibraryInterface(), nullptr);
  SCANPARAMETER p{};
  EXPECT_EQ(exec_SetScanParameter(&p), kDevStatusUsbFailure);
}

TEST(DeviceBinding, MissingPlugInFails) {
  setenv("VELLUMIX_LOCAL_DOMAIN", (std::string(std::getenv("VELLUMIX_TEST_ROOT")) + "/nowhere").c_str(), 1);
  EXPECT_EQ(load_library(nullptr), fnfErr);
  EXPECT_EQ(GetDeviceLibraryInterface(), nullptr);
  SCANPARAMETER p{};
  EXPECT_EQ(exec_SetScanParameter(&p), kDevStatusUsbFailure);
}
