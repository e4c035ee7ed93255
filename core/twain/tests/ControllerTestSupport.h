// The controller's test doubles: a scanner whose final scan is a worker
// thread feeding a known image into the row buffer a few rows per turn (or
// failing, or stopping without an error, after some rows), and a controller
// of the opened source that makes that scanner.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <vector>

#include "core/base/CThread.h"
#include "core/device/CImageBuffer.h"
#include "core/device/CScanner.h"
#include "core/twain/CIop.h"
#include "core/twain/CapabilityIds.h"
#include "core/twain/CapabilityStore.h"
#include "core/twain/TpmEntry.h"
#include "core/twain/TwainProtocol.h"
#include "core/twain/tests/TwainHostStandIn.h"
#include "platform/threads/Threads.h"
#include "platform/uitest/TestSession.h"

// The test image's sample at (x, y) for sample s: every row and column
// differs, so a misplaced row or strip shows.
inline UInt8 TestSample(UInt32 x, UInt32 y, UInt32 s) {
  return static_cast<UInt8>(x * 7 + y * 13 + s * 85 + (x * y) % 11);
}

// One scanned row of width pixels at bitsPerPixel (1, 8, 16, 24, 48).
inline std::vector<UInt8> TestRow(UInt32 y, UInt32 width, UInt32 bitsPerPixel) {
  std::vector<UInt8> row((UInt64(width) * bitsPerPixel + 7) / 8, 0);
  if (bitsPerPixel == 1) {
    for (UInt32 x = 0; x < width; ++x) {
      if (TestSample(x, y, 0) & 0x10) row[x / 8] |= UInt8(0x80 >> (x % 8));
    }
  } else {
    for (std::size_t i = 0; i < row.size(); ++i) {
      UInt32 bytes = bitsPerPixel / 8;
      row[i] = TestSample(UInt32(i / bytes), y, UInt32(i % bytes));
    }
  }
  return row;
}

class FakeScanner : public CScanner {
 public:
  struct Plan {
    UInt32 width = 0;
    UInt32 rows = 0;
    UInt32 bitsPerPixel = 8;
    UInt32 bufferRows = 64;     // room of the row buffer
    UInt32 rowsPerTurn = 7;     // rows the scan thread adds each turn
    SInt32 failAfterRows = -1;  // a device error once this many rows were fed
    SInt32 stopAfterRows = -1;  // the scan ends, without an error, after this many rows
    OSErr scanResult = noErr;
    UInt8 found = 1;
  };

  explicit FakeScanner(Plan plan) : plan_(plan) {}
  ~FakeScanner() override {
    CThread::CleanupThreads();
    delete mImageBuffer;
    mImageBuffer = nullptr;
  }

  void SetFilmScanArea(TRect<UInt32>&) override {}
  UInt8 Find(UInt8) override { return plan_.found; }
  OSErr Initialize() override {
    ++initialized;
    return noErr;
  }
  void CloseDriver() override { ++closed; }
  OSErr Scan() override {
    ++scans;
    if (plan_.scanResult != noErr) return plan_.scanResult;
    delete mImageBuffer;
    UInt32 rowBytes = static_cast<UInt32>((UInt64(plan_.width) * plan_.bitsPerPixel + 7) / 8);
    mImageBuffer = new CImageBuffer(rowBytes, plan_.bufferRows);
    mScanError = 0;
    fed_ = 0;
    ++generation_;
    feeding_ = true;
    (new Feeder(*this))->Resume();
    return noErr;
  }
  bool IsFeeding() override { return feeding_; }
  void FinishScan() override {
    ++finished;
    CScanner::FinishScan();
  }

  UInt32 Fed() const { return fed_; }
  Plan& GetPlan() { return plan_; }

  int initialized = 0;
  int closed = 0;
  int scans = 0;
  int finished = 0;

 private:
  // The final-scan thread: appends the rows that fit, then yields.
  class Feeder : public CThread {
   public:
    explicit Feeder(FakeScanner& scanner)
        : CThread(kNewSuspend | kCreateIfNeeded, 0x20000),
          s_(scanner),
          generation_(scanner.generation_) {}
    void Run() override {
      const Plan& p = s_.plan_;
      // A feeder of an earlier scan never feeds the next scan's buffer.
      const UInt32 end = p.stopAfterRows >= 0 ? std::min(p.rows, UInt32(p.stopAfterRows)) : p.rows;
      while (s_.fed_ < end && s_.GetScanError() == noErr && generation_ == s_.generation_) {
        for (UInt32 n = 0; n < p.rowsPerTurn && s_.fed_ < end; ++n) {
          if (p.failAfterRows >= 0 && s_.fed_ == UInt32(p.failAfterRows)) {
            s_.SetScanError(176);  // the carriage stopped
            break;
          }
          std::vector<UInt8> row = TestRow(s_.fed_, p.width, p.bitsPerPixel);
          if (!s_.mImageBuffer->Append(row.data())) break;
          ++s_.fed_;
        }
        if (s_.fed_ < end && s_.GetScanError() == noErr) CThread::Yield();
      }
      if (generation_ == s_.generation_) s_.feeding_ = false;
      for (;;) CThread::Yield();  // workers stay until deleted
    }

   private:
    FakeScanner& s_;
    const int generation_;
  };

  Plan plan_;
  UInt32 fed_ = 0;
  int generation_ = 0;
  bool feeding_ = false;
};

// The controller of an opened source, with the fake scanner.
class TestController : public CIop {
 public:
  explicit TestController(NotifyProcPtr notify) : CIop(notify) {}
  inline static FakeScanner::Plan sPlan;

  SInt16 GetFolderMdata(SInt16*, SInt32*) override { return -1; }
  OSErr SetupCapabilities() override { return noErr; }
  // The capabilities of a scan without user interface are the test's own.
  OSErr SetUIOffCapabilities() override { return noErr; }
  FakeScanner* Fake() { return static_cast<FakeScanner*>(GetScanner()); }
  using CIop::GetFileMask;

 protected:
  CScanner* CreateScanner() override { return new FakeScanner(sPlan); }
};

inline TestController* gController = nullptr;
inline std::vector<UInt32> gNotified;

inline void RecordingNotify(UInt32 code, void* param) {
  gNotified.push_back(code);
  tpm::NotifyHandler(code, param);
}

inline CIop* MakeController(CIop::NotifyProcPtr) {
  gController = new TestController(RecordingNotify);
  return gController;
}

inline TW_IDENTITY Identity(TW_UINT32 id, const char* manufacturer, const char* family,
                     const char* product) {
  TW_IDENTITY i{};
  i.Id = id;
  i.ProtocolMajor = 1;
  i.ProtocolMinor = 9;
  std::strncpy(i.Manufacturer, manufacturer, sizeof(TW_STR32) - 1);
  std::strncpy(i.ProductFamily, family, sizeof(TW_STR32) - 1);
  std::strncpy(i.ProductName, product, sizeof(TW_STR32) - 1);
  return i;
}

inline std::vector<TW_UINT16> HostMessages() {
  std::vector<TW_UINT16> m;
  for (const HostNotification& n : HostNotifications()) m.push_back(n.msg);
  return m;
}

// Every test starts with the same small image and nothing heard.
inline void ResetScanPlanAndRecords() {
  TestController::sPlan = FakeScanner::Plan{};
  TestController::sPlan.width = 40;
  TestController::sPlan.rows = 30;
  gNotified.clear();
  HostNotifications().clear();
}

class ControllerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetScanPlanAndRecords();
    tpm::SetControllerMaker(MakeController);
    ASSERT_EQ(sTPM.Open(source), 0);
  }
  void TearDown() override {
    sTPM.Close();
    tpm::SetControllerMaker(nullptr);
    gController = nullptr;
  }

  TW_UINT16 Call(TW_UINT16 dat, TW_UINT16 msg, void* data, TW_UINT32 dg = DG_CONTROL) {
    return sTPM.Dispatch(&host, dg, dat, msg, static_cast<char*>(data));
  }
  TW_UINT16 Open() {
    TW_IDENTITY ds{};
    return Call(DAT_IDENTITY, MSG_OPENDS, &ds);
  }
  TW_UINT16 Enable(TW_BOOL showUI) {
    TW_USERINTERFACE ui{showUI, 0, nullptr};
    return Call(DAT_USERINTERFACE, MSG_ENABLEDS, &ui);
  }
  TW_UINT16 Disable() {
    TW_USERINTERFACE ui{0, 0, nullptr};
    return Call(DAT_USERINTERFACE, MSG_DISABLEDS, &ui);
  }
  // Closing the source ends the protocol layer; the bundle opens it again
  // before the next opening.
  void CloseDs() {
    ASSERT_EQ(Call(DAT_IDENTITY, MSG_CLOSEDS, nullptr), TWRC_SUCCESS);
    ASSERT_EQ(sTPM.Open(source), 0);
  }
  // The message a source manager keeps waiting for a polling host: the
  // last one, each replacing the one before.
  static TW_UINT16 WaitingMessage() {
    return HostNotifications().empty() ? TW_UINT16(MSG_NULL) : HostNotifications().back().msg;
  }
  // The host's event turn, which pumps the driver's events.
  TW_UINT16 PollMessage() {
    EventRecord event{};
    TW_EVENT twEvent{&event, MSG_NULL};
    Call(DAT_EVENT, MSG_PROCESSEVENT, &twEvent);
    return twEvent.TWMessage;
  }
  static SInt32 Cap(TW_UINT32 id) { return static_cast<SInt32>(CCapMgr::GetCapValue(id, -1)); }
  static void SetCap(TW_UINT32 id, SInt32 value) {
    CCapMgr::SetCapValue(id, static_cast<CapValue>(static_cast<UInt32>(value)), -1);
  }

  // The test is the host, and between triplets it touches the controller,
  // the kit's windows, queue and alerts directly: it holds the application's
  // turn from before the session is made until after it is gone, as a
  // host's thread inside a triplet does, so the source's own pump thread
  // never pumps under it.
  vx::StBaton turn_;
  kit::TestSession session;
  TW_IDENTITY source = Identity(7, "ORVEL", "Quillect", "Quillect 7100R");
  TW_IDENTITY host = Identity(1, "Someone", "Scanning", "Scanning App");
};

