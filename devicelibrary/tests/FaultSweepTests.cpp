// Faults injected at every request of whole scans through the plug-in's
// operation table, as the framework calls it: each fault ends in a clear error
// or in the clean scan's exact bytes, never in a wrong image reported as
// scanned; the user's folder afterwards holds the clean scan's files or none
// of them; and, with the scanner back, the next scan gives the clean image.
//
// The clean scan runs in a child process. At each request it forks (the
// emulator's request hook): the fork meets the fault at that request, scans on,
// judges itself and reports through a pipe, while the clean scan waits, puts
// the user's folder back as it was and goes on. So every faulted run shares the
// clean run's start and costs only its own end.

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "devicelibrary/DeviceLibraryLoader.h"
#include "devicelibrary/DeviceStatus.h"
#include "emulator/tests/EmulatorAccess.h"
#include "platform/time/Ticks.h"

namespace {

namespace fs = std::filesystem;

constexpr unsigned kRunSeconds = 120;  // a run still going then has hung
constexpr int kBusyRetries = 200;      // answers of 150 before a step counts as hung

using Files = std::map<std::string, std::string>;

std::string ReadAll(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

Files FolderFiles(const fs::path& folder) {
  Files files;
  std::error_code ec;
  for (const auto& e : fs::directory_iterator(folder, ec))
    files[e.path().filename().string()] = e.is_regular_file() ? ReadAll(e.path()) : "<not a file>";
  return files;
}

void PutFolder(const fs::path& folder, const Files& files) {
  fs::remove_all(folder);
  if (files.empty()) return;
  fs::create_directories(folder);
  for (const auto& [name, bytes] : files)
    std::ofstream(folder / name, std::ios::binary)
        .write(bytes.data(), std::streamsize(bytes.size()));
}

struct Area {
  uint16_t dpi, left, top, width, length;
  uint8_t light = 0;  // 0 the flatbed, 1 the film adapter
};

// One scan in the framework's order. step names the operation that failed
// (null: none), status its status byte.
struct ScanResult {
  const char* step = nullptr;
  uint8_t status = 0;
  bool imageRead = false;  // every ReadScan succeeded
  std::string image;
};

class Driver {
 public:
  explicit Driver(DeviceLibraryRef d) : d_(d) {}

  // Called before and after the light source is chosen.
  void (*aroundLight)(bool after) = nullptr;

  ScanResult Scan(const Area& a) {
    ScanResult r;
    const auto ok = [&](const char* step, uint8_t status) {
      if (status != kDevStatusOK && !r.step) {
        r.step = step;
        r.status = status;
      }
      return status == kDevStatusOK;
    };
    const std::string transport = EmulatorAccess::Bundle();
    if (!ok("FindScannerEx", Exec([&] { return (*d_)->FindScannerEx(transport.c_str()); })))
      return r;
    Body(a, ok, &r);
    ok("TerminateDriver", Exec([&] { return (*d_)->TerminateDriver(); }));
    return r;
  }

 private:
  template <typename Call>
  uint8_t Exec(Call call) {
    for (int k = 0; k < kBusyRetries; ++k) {
      uint8_t status = 0;
      if (call()) return 0;
      (*d_)->GetScannerStatus(&status);
      if (status != kDevStatusBusy) return status ? status : 255;
      Delay(30, nullptr);
    }
    return kDevStatusBusy;
  }

  template <typename Ok>
  void Body(const Area& a, const Ok& ok, ScanResult* r) {
    if (!ok("InitializeScanner", Exec([&] { return (*d_)->InitializeScanner(); }))) return;
    tagTPUParameter tpu{};
    tpu.lightSource = a.light;
    if (aroundLight) aroundLight(false);
    uint8_t status = kDevStatusLampNotReady;
    for (int k = 0; k < 1000 && status == kDevStatusLampNotReady; ++k) {
      status = Exec([&] { return (*d_)->SetTPUMode(&tpu); });
      if (status == kDevStatusLampNotReady) Delay(30, nullptr);
    }
    if (aroundLight) aroundLight(true);
    if (!ok("SetTPUMode", status)) return;
    SCANPARAMETER p{};
    p.xResolution = p.yResolution = a.dpi;
    p.left = a.left;
    p.top = a.top;
    p.width = a.width;
    p.length = a.length;
    p.colorMode = 4;
    p.bitsPerPixel = 24;
    if (!ok("SetScanParameter", Exec([&] { return (*d_)->SetScanParameter(&p); }))) return;
    Set(a, ok, r);
    ok("StopScan", Exec([&] { return (*d_)->StopScan(); }));
  }

  template <typename Ok>
  void Set(const Area& a, const Ok& ok, ScanResult* r) {
    uint8_t calibration = 0;
    if (!ok("GetCalibrationStatus",
            Exec([&] { return (*d_)->GetCalibrationStatus(&calibration); })))
      return;
    if (calibration != 0 &&
        !ok("DoCalibration", Exec([&] { return (*d_)->DoCalibration(a.light, 0, 0); })))
      return;
    tagDataStatus data{};
    if (!ok("GetDataStatus", Exec([&] { return (*d_)->GetDataStatus(&data); }))) return;
    if (!ok("StartScan", Exec([&] { return (*d_)->StartScan(); }))) return;
    r->image.assign(size_t(data.bytesPerLine) * data.lines, '\0');
    const uint32_t band = std::max<uint32_t>(1, 65536 / std::max<uint32_t>(1, data.bytesPerLine));
    uint8_t scratch = 0;
    for (uint32_t row = 0; row < data.lines;) {
      const uint32_t n = std::min(band, data.lines - row);
      auto* at = reinterpret_cast<uint8_t*>(r->image.data()) + size_t(row) * data.bytesPerLine;
      if (!ok("ReadScan",
              Exec([&] { return (*d_)->ReadScan(&scratch, at, n * data.bytesPerLine); })))
        return;
      row += n;
    }
    r->imageRead = true;
  }

  DeviceLibraryRef d_;
};

enum Outcome : uint8_t { kCleanError = 1, kAbsorbed, kWrongSuccess, kHung };

// What a faulted run reports to the test.
struct Report {
  uint32_t request;
  uint8_t fault;
  uint8_t outcome;
  uint8_t status;
  uint8_t filesDamaged;
  uint8_t nextWrong;
  char step[23];
};
static_assert(sizeof(Report) <= PIPE_BUF, "a report is written at once");

class FaultSweep : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(emu.Loaded());
    unsetenv("VELLUMIX_TRANSPORT");
    unsetenv("VELLUMIX_EMULATOR");
    folder_ = fs::path(std::getenv("XDG_CONFIG_HOME")) / "Quillect 7100R";
    fs::remove_all(folder_);
    emu->Configure("");  // the scanner made here, once: every child starts from it
    device_ = vx::LoadDeviceLibrary(vx::DeviceLibraryPlugInPath().c_str(), &plugIn_);
    ASSERT_NE(device_, nullptr);
  }
  void TearDown() override {
    if (device_) (*device_)->Release(reinterpret_cast<void**>(&device_));
    if (plugIn_) CFRelease(plugIn_);
    fs::remove_all(folder_);
  }

  // The clean scan, in a child: its image, its files and its requests.
  void Clean(const Area& a) {
    const fs::path image = fs::path(std::getenv("TMPDIR")) / "clean.bin";
    const fs::path count = fs::path(std::getenv("TMPDIR")) / "requests.txt";
    const pid_t pid = fork();
    if (pid == 0) {
      alarm(kRunSeconds);
      sCounted = 0;
      emu->SetRequestHook(
          [](uint32_t n, void*) {
            sCounted = n;
            return int(kVxEmuHookNone);
          },
          nullptr);
      Driver driver(device_);
      driver.aroundLight = [](bool after) { (after ? sLightEnd : sLightStart) = sCounted + 1; };
      const ScanResult r = driver.Scan(a);
      std::ofstream(image, std::ios::binary) << r.image;
      std::ofstream(count) << sCounted << ' ' << sLightStart << ' ' << sLightEnd;
      _exit(r.step || !r.imageRead ? 1 : 0);
    }
    int ws = 0;
    ASSERT_EQ(waitpid(pid, &ws, 0), pid);
    ASSERT_TRUE(WIFEXITED(ws) && WEXITSTATUS(ws) == 0) << "the clean scan failed";
    clean_ = ReadAll(image);
    std::ifstream(count) >> requests_ >> lightStart_ >> lightEnd_;
    cleanFiles_ = FolderFiles(folder_);
    fs::remove_all(folder_);
    ASSERT_FALSE(clean_.empty());
    ASSERT_GT(requests_, 100u);
  }

  struct Plan {
    Area area;
    std::vector<VxEmuHookFault> faults;
    uint32_t stride;  // every stride-th request, from first
    uint32_t first;
    uint32_t nextEvery;  // a clean scan after every nextEvery-th faulted run
    uint32_t last = UINT32_MAX;
  };

  // The sweep: one clean scan forking at each planned request, once for each
  // fault. Reports every run to the tally. A sweep dealt among shards takes
  // the planned requests shard, shard + shards, ... of it.
  void Sweep(const Plan& plan, uint32_t shard = 0, uint32_t shards = 1) {
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    sSweep = {this, &plan, fds[1], 0, kVxEmuHookNone, shard, shards};
    const pid_t pid = fork();
    if (pid == 0) {
      close(fds[0]);
      alarm(0);
      emu->SetRequestHook(&AtRequest, nullptr);
      const ScanResult r = Driver(device_).Scan(plan.area);
      // Back here in a faulted run's process: it judges itself.
      if (sSweep.fault != kVxEmuHookNone) Judge(r);
      _exit(r.step || !r.imageRead ? 1 : 0);
    }
    close(fds[1]);
    Report report;
    while (read(fds[0], &report, sizeof report) == ssize_t(sizeof report)) Count(report);
    close(fds[0]);
    int ws = 0;
    ASSERT_EQ(waitpid(pid, &ws, 0), pid);
    EXPECT_TRUE(WIFEXITED(ws) && WEXITSTATUS(ws) == 0) << "the clean scan under the sweep failed";
  }

  // In the clean scan's process, before request n: a fork per fault meets it
  // there; the clean scan waits for each, then puts the folder back.
  static int AtRequest(uint32_t n, void*) {
    const Plan& plan = *sSweep.plan;
    // A faulted run forks no further.
    if (sSweep.fault != kVxEmuHookNone || n < plan.first || n > plan.last ||
        (n - plan.first) % plan.stride != 0 ||
        (n - plan.first) / plan.stride % sSweep.shards != sSweep.shard)
      return kVxEmuHookNone;
    const Files before = FolderFiles(sSweep.test->folder_);
    for (const VxEmuHookFault fault : plan.faults) {
      const pid_t pid = fork();
      if (pid == 0) {
        alarm(kRunSeconds);
        sSweep.request = n;
        sSweep.fault = fault;
        return fault;  // the faulted run goes on from here
      }
      int ws = 0;
      waitpid(pid, &ws, 0);
      if (!WIFEXITED(ws)) {
        Report hung{n, uint8_t(fault), kHung, 0, 0, 0, "(killed or hung)"};
        (void)!write(sSweep.pipe, &hung, sizeof hung);
      }
      PutFolder(sSweep.test->folder_, before);
    }
    return kVxEmuHookNone;
  }

  struct SweepState {
    FaultSweep* test;
    const Plan* plan;
    int pipe;
    uint32_t request;
    VxEmuHookFault fault;
    uint32_t shard, shards;
  };
  static inline SweepState sSweep{};
  static inline uint32_t sCounted = 0, sLightStart = 0, sLightEnd = 0;

  // The faulted run's end, in its own process; then, now and again, the
  // scanner reconnected and the next scan, which must give the clean image.
  void Judge(const ScanResult& r) {
    Report report{};
    report.request = sSweep.request;
    report.fault = uint8_t(sSweep.fault);
    report.status = r.status;
    std::snprintf(report.step, sizeof report.step, "%s", r.step ? r.step : "");
    if (r.imageRead && (!r.step || std::string(r.step) == "StopScan" ||
                        std::string(r.step) == "TerminateDriver")) {
      report.outcome = r.image == clean_ ? kAbsorbed : kWrongSuccess;
    } else {
      report.outcome = r.step && r.status != kDevStatusBusy ? kCleanError : kHung;
    }
    for (const auto& [name, bytes] : FolderFiles(folder_)) {
      const auto clean = cleanFiles_.find(name);
      if (clean == cleanFiles_.end() || clean->second != bytes) report.filesDamaged = 1;
    }
    // Every nextEvery-th run of each shard, at an offset of its own, so the
    // next scans are spread over the shards and the scan as they were over
    // the sweep.
    const Plan& plan = *sSweep.plan;
    const uint32_t run = (sSweep.request - plan.first) / plan.stride / sSweep.shards;
    if ((run + sSweep.shard) % plan.nextEvery == 0) {
      emu->Configure("");  // faults and hook gone, the scanner back
      const ScanResult next = Driver(device_).Scan(plan.area);
      report.nextWrong = next.step || !next.imageRead || next.image != clean_;
      for (const auto& [name, bytes] : FolderFiles(folder_)) {
        const auto clean = cleanFiles_.find(name);
        if (clean == cleanFiles_.end() || clean->second != bytes) report.filesDamaged = 1;
      }
    }
    (void)!write(sSweep.pipe, &report, sizeof report);
  }

  void Count(const Report& r) {
    ++runs_;
    errors_ += r.outcome == kCleanError;
    absorbed_ += r.outcome == kAbsorbed;
    wrong_ += r.outcome == kWrongSuccess || r.outcome == kHung;
    damaged_ += r.filesDamaged;
    nextWrong_ += r.nextWrong;
    if ((r.outcome == kWrongSuccess || r.outcome == kHung || r.filesDamaged || r.nextWrong) &&
        shown_++ < 20) {
      ADD_FAILURE() << "fault " << int(r.fault) << " at request " << r.request << ": "
                    << (r.outcome == kWrongSuccess ? "a wrong image reported as scanned"
                        : r.outcome == kHung       ? "no end or no status"
                                                   : "")
                    << (r.filesDamaged ? " the user's files damaged" : "")
                    << (r.nextWrong ? " the next scan wrong" : "") << " (the faulted run ended at "
                    << r.step << " " << int(r.status) << ")";
    }
  }

  void ExpectNoWrongSuccess(const char* title) {
    std::printf(
        "%s: %u runs, %u clean errors, %u absorbed, %u wrong successes, %u files "
        "damaged, %u next scans wrong\n",
        title, runs_, errors_, absorbed_, wrong_, damaged_, nextWrong_);
    EXPECT_GT(runs_, 0u);
    EXPECT_EQ(wrong_, 0u);
    EXPECT_EQ(damaged_, 0u);
    EXPECT_EQ(nextWrong_, 0u);
  }

  EmulatorAccess emu;
  CFPlugInRef plugIn_ = nullptr;
  DeviceLibraryRef device_ = nullptr;
  fs::path folder_;
  std::string clean_;
  Files cleanFiles_;
  uint32_t requests_ = 0;
  uint32_t lightStart_ = 0, lightEnd_ = 0;  // the requests of choosing the light source
  uint32_t runs_ = 0, errors_ = 0, absorbed_ = 0, wrong_ = 0, damaged_ = 0, nextWrong_ = 0;
  int shown_ = 0;
};

const Area kSmall{150, 0, 0, 2400, 2400};
const Area kOptical{2400, 0, 0, 480, 480};
const Area kFilm{150, 6242, 3600, 2400, 2400, 1};

// The sweeps take every request with VX_FULL_FAULT_SWEEP set in the
// environment; otherwise, to keep within a few minutes, every 17th request of
// the 150-dpi scan (each fault at another residue, so that together they meet
// every phase at close range) and every 53rd of the 2400-dpi one.
uint32_t Stride(uint32_t sampled) { return std::getenv("VX_FULL_FAULT_SWEEP") ? 1 : sampled; }

// Each sweep is dealt among eight tests that run side by side, so that no one
// of them holds up the run; together they take every request the sweep plans.
class ShardedFaultSweep : public FaultSweep, public ::testing::WithParamInterface<uint32_t> {
 public:
  static constexpr uint32_t kShards = 8;

 protected:
  void Sweep(const Plan& plan) { FaultSweep::Sweep(plan, GetParam(), kShards); }
};
INSTANTIATE_TEST_SUITE_P(Shards, ShardedFaultSweep,
                         ::testing::Range(uint32_t(0), uint32_t(ShardedFaultSweep::kShards)));

// A short 150-dpi scan; each fault in tests of its own so that they run side
// by side.
TEST_P(ShardedFaultSweep, FailedRequestsThroughA150DpiScan) {
  ASSERT_NO_FATAL_FAILURE(Clean(kSmall));
  Sweep({kSmall, {kVxEmuHookFail}, Stride(17), 1, 16});
  ExpectNoWrongSuccess("fail");
}

// Every request of the front end's set-up in the 150-dpi scan's calibration,
// each followed by the next scan: a lost gain write once made the lamp search
// dim the lamp for every later scan.
TEST_P(ShardedFaultSweep, FailedRequestsThroughTheFrontEndSetUpOfACalibration) {
  ASSERT_NO_FATAL_FAILURE(Clean(kSmall));
  Sweep({kSmall, {kVxEmuHookFail}, 1, 2205, 1, 2236});
  ExpectNoWrongSuccess("fail, front-end set-up");
}

TEST_P(ShardedFaultSweep, DisconnectsThroughA150DpiScan) {
  ASSERT_NO_FATAL_FAILURE(Clean(kSmall));
  Sweep({kSmall, {kVxEmuHookDisconnect}, Stride(17), 5, 16});
  ExpectNoWrongSuccess("disconnect");
}

TEST_P(ShardedFaultSweep, ShortReadsThroughA150DpiScan) {
  ASSERT_NO_FATAL_FAILURE(Clean(kSmall));
  Sweep({kSmall, {kVxEmuHookShortRead}, Stride(17), 9, 16});
  ExpectNoWrongSuccess("shortread");
}

TEST_P(ShardedFaultSweep, DropsThroughA150DpiScan) {
  ASSERT_NO_FATAL_FAILURE(Clean(kSmall));
  Sweep({kSmall, {kVxEmuHookDrop}, Stride(17), 13, 16});
  ExpectNoWrongSuccess("drop");
}

// At the optical resolution the calibration is written to the user's folder;
// each fault in tests of its own, so that they run side by side.
class OpticalFaultSweep : public ShardedFaultSweep {
 protected:
  void SweepWith(VxEmuHookFault fault, uint32_t first, const char* title) {
    ASSERT_NO_FATAL_FAILURE(Clean(kOptical));
    ASSERT_TRUE(cleanFiles_.count("TKQ5316.shd")) << "the clean scan wrote no calibration";
    Sweep({kOptical, {fault}, Stride(53), first, 8});
    ExpectNoWrongSuccess(title);
  }
};
INSTANTIATE_TEST_SUITE_P(Shards, OpticalFaultSweep,
                         ::testing::Range(uint32_t(0), uint32_t(ShardedFaultSweep::kShards)));

TEST_P(OpticalFaultSweep, FailedRequestsThroughA2400DpiScanWithItsCalibration) {
  SweepWith(kVxEmuHookFail, 1, "2400 dpi, fail");
}
TEST_P(OpticalFaultSweep, ShortReadsThroughA2400DpiScanWithItsCalibration) {
  SweepWith(kVxEmuHookShortRead, 1, "2400 dpi, shortread");
}
TEST_P(OpticalFaultSweep, DisconnectsThroughA2400DpiScanWithItsCalibration) {
  SweepWith(kVxEmuHookDisconnect, 27, "2400 dpi, disconnect");
}
TEST_P(OpticalFaultSweep, DropsThroughA2400DpiScanWithItsCalibration) {
  SweepWith(kVxEmuHookDrop, 27, "2400 dpi, drop");
}

// A film lamp still warm from the scan before is measured once when chosen:
// the requests of choosing the light source.
TEST_P(ShardedFaultSweep, FailedRequestsAndDisconnectsWhileAWarmFilmLampIsChecked) {
  const ScanResult first = Driver(device_).Scan(kFilm);
  ASSERT_TRUE(first.imageRead && !first.step) << (first.step ? first.step : "");
  ASSERT_NO_FATAL_FAILURE(Clean(kFilm));
  std::printf("light source chosen in requests %u to %u of %u\n", lightStart_, lightEnd_,
              requests_);
  Sweep({kFilm, {kVxEmuHookFail, kVxEmuHookDisconnect}, Stride(17), lightStart_, 4, lightEnd_});
  ExpectNoWrongSuccess("film lamp check, fail and disconnect");
}

}  // namespace
