// Faults that once ended in a wrong image, a damaged calibration, a vague
// message or a lost file, one row each: devscan in process against the
// emulated scanner, each row a child process starting from a scanner just
// switched on and an empty user folder (unless the row prepares it).

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "emulator/tests/EmulatorAccess.h"
#include "tools/devscan/DevScan.h"

namespace {

namespace fs = std::filesystem;

std::string ReadAll(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

struct Paths {
  fs::path folder;  // the user's "Quillect 7100R"
  fs::path out;
};

struct FaultCase {
  const char* what;
  // VELLUMIX_EMULATOR; "{N}" is replaced by the clean scan's request count
  // times at (so the fault lands in the phase the row names), the first bulk
  // read from there for a short read.
  const char* settings;
  double at;
  std::vector<std::string> options;
  std::function<void(const Paths&)> prepare;
  int exit;
  std::vector<const char*> said;  // in devscan's log or the library's stderr
  std::function<void(const Paths&)> check;
};

const std::vector<std::string> kSmall = {"--res", "150", "--area", "0,0,2400,2400"};
const std::vector<std::string> kOptical = {"--res", "2400", "--area", "0,0,480,480"};

class FaultCases : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(emu.Loaded());
    unsetenv("VELLUMIX_TRANSPORT");
    unsetenv("VELLUMIX_EMULATOR");
    emu->Configure("");
    paths_.folder = fs::path(std::getenv("XDG_CONFIG_HOME")) / "Quillect 7100R";
    paths_.out = fs::path(std::getenv("TMPDIR")) / "case.png";
  }

  // devscan in a child: its exit status, and its log with the stderr lines.
  int Run(const std::string& settings, std::vector<std::string> args, std::string* log) {
    const fs::path logPath = fs::path(std::getenv("TMPDIR")) / "case.log";
    const pid_t pid = fork();
    if (pid == 0) {
      alarm(120);
      const int fd = open(logPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
      dup2(fd, 2);
      if (!settings.empty()) setenv("VELLUMIX_EMULATOR", settings.c_str(), 1);
      args.insert(args.begin(), "devscan");
      std::vector<char*> argv;
      for (std::string& a : args) argv.push_back(a.data());
      const int status = DevScanMain(int(argv.size()), argv.data(), stderr);
      std::fflush(stderr);
      _exit(status);
    }
    int ws = 0;
    waitpid(pid, &ws, 0);
    *log = ReadAll(logPath);
    return WIFEXITED(ws) ? WEXITSTATUS(ws) : 100 + WTERMSIG(ws);
  }

  // The clean scan's request count, the numbers of its bulk reads, its
  // calibration file and its image.
  uint32_t CleanRequests(const std::vector<std::string>& options, std::vector<uint32_t>* bulkIns,
                         std::string* calibration, std::string* image) {
    fs::remove_all(paths_.folder);
    const fs::path count = fs::path(std::getenv("TMPDIR")) / "count.txt";
    std::vector<std::string> args = options;
    args.insert(args.end(), {"--out", paths_.out.string()});
    std::string log;
    const pid_t pid = fork();
    if (pid == 0) {
      emu->Trace(1);
      std::vector<std::string> a = args;
      a.insert(a.begin(), "devscan");
      std::vector<char*> argv;
      for (std::string& s : a) argv.push_back(s.data());
      std::FILE* quiet = std::fopen("/dev/null", "w");
      const int status = DevScanMain(int(argv.size()), argv.data(), quiet);
      uint32_t n = 0;
      std::ofstream out(count);
      for (const VxEmuEvent& e : emu.Events()) {
        n += e.kind == kVxEmuControlOut || e.kind == kVxEmuControlIn || e.kind == kVxEmuBulkIn ||
             e.kind == kVxEmuBulkOut;
        if (e.kind == kVxEmuBulkIn) out << n << " ";
      }
      out << 0 << " " << n;
      out.close();
      _exit(status);
    }
    int ws = 0;
    waitpid(pid, &ws, 0);
    uint32_t n = 0;
    std::ifstream in(count);
    for (uint32_t k; in >> k && k != 0;) bulkIns->push_back(k);
    in >> n;
    if (calibration) *calibration = ReadAll(paths_.folder / "TKQ5316.shd");
    if (image) *image = ReadAll(paths_.out);
    fs::remove_all(paths_.folder);
    fs::remove(paths_.out);
    return n;
  }

  EmulatorAccess emu;
  Paths paths_;
};

TEST_F(FaultCases, EachEndsInAClearErrorOrTheCorrectImage) {
  std::string cleanCalibration, cleanSmall, cleanOptical;
  std::vector<uint32_t> smallReads, opticalReads;
  const uint32_t small = CleanRequests(kSmall, &smallReads, nullptr, &cleanSmall);
  const uint32_t optical = CleanRequests(kOptical, &opticalReads, &cleanCalibration, &cleanOptical);
  ASSERT_GT(small, 100u);
  ASSERT_GT(optical, 100u);
  ASSERT_EQ(cleanCalibration.size(), 254400u);

  // The calibration left is the clean one, or none.
  const auto calibrationSound = [&](const Paths& p) {
    const fs::path file = p.folder / "TKQ5316.shd";
    if (fs::exists(file)) {
      EXPECT_EQ(ReadAll(file), cleanCalibration);
    }
    EXPECT_FALSE(fs::exists(p.folder / "TKQ5316.shd.lamp") && !fs::exists(file));
  };
  const auto noImage = [](const Paths& p) { EXPECT_FALSE(fs::exists(p.out)); };
  // A request lost once is sent again: the scan is the clean one.
  const auto cleanImage = [](const std::string& clean) {
    return
        [&clean](const Paths& p) { EXPECT_TRUE(ReadAll(p.out) == clean) << "not the clean scan"; };
  };
  const auto earlierScanKept = [](const Paths& p) { EXPECT_EQ(ReadAll(p.out), "an earlier scan"); };
  const std::string folderFile = "plain file";

  const std::vector<FaultCase> cases = {
      // 1. The controller dropped late in the scan: found while reading.
      {"drop while reading", "drop={N}", 0.9, kSmall, nullptr, 1, {"status 155"}, noImage},
      // 2. Faults during a 2400-dpi calibration: nothing saved from them.
      {"drop in calibration",
       "drop={N}",
       0.45,
       kOptical,
       nullptr,
       1,
       {"status 155"},
       calibrationSound},
      {"short read in calibration",
       "shortread={N}",
       0.5,
       kOptical,
       nullptr,
       1,
       {"status 155"},
       calibrationSound},
      {"failed request in calibration",
       "fail={N}",
       0.4,
       kOptical,
       nullptr,
       0,
       {},
       [&](const Paths& p) {
         calibrationSound(p);
         cleanImage(cleanOptical)(p);
       }},
      // 3. A short image chunk while reading.
      {"short read while reading",
       "shortread={N}",
       0.95,
       kSmall,
       nullptr,
       1,
       {"status 155"},
       noImage},
      // 4. A failed register write.
      {"failed register write", "fail={N}", 0.3, kSmall, nullptr, 0, {}, cleanImage(cleanSmall)},
      // 5. A saturated sensor, and a faulty memory cell under the scan tables.
      {"saturated sensor",
       "black=65535,65535,65535",
       0,
       kSmall,
       nullptr,
       1,
       {"DoCalibration failed: status 178"},
       noImage},
      {"faulty scan table memory",
       "badram=0x804000:0x80",
       0,
       kSmall,
       nullptr,
       1,
       {"status 175"},
       noImage},
      // 6. Transport faults are 155; a locked carriage 179; a stalled pass 176.
      {"unplugged", "disconnect=300", 0, kSmall, nullptr, 1, {"status 155"}, noImage},
      {"failed request while waiting", "fail=217", 0, kSmall, nullptr, 1, {"status 155"}, noImage},
      {"dropped while waiting", "drop=400", 0, kSmall, nullptr, 1, {"status 155"}, noImage},
      {"locked carriage",
       "carriage=locked",
       0,
       kSmall,
       nullptr,
       1,
       {"InitializeScanner failed: status 179, carriage locked"},
       noImage},
      {"stalled pass", "stall=on", 0, kSmall, nullptr, 1, {"status 176"}, noImage},
      // 7. File errors name the file and what is wrong with it.
      {"a folder for the lamp-off file",
       "",
       0,
       kSmall,
       [](const Paths& p) { fs::create_directories(p.folder / "TKQ5316C.shd"); },
       1,
       {"status 252", "TKQ5316C.shd is a folder"},
       noImage},
      {"a file for the user's folder",
       "",
       0,
       kSmall,
       [&](const Paths& p) {
         fs::create_directories(p.folder.parent_path());
         std::ofstream(p.folder) << folderFile;
       },
       1,
       {"status 252", "Quillect 7100R is not a folder"},
       [&](const Paths& p) { EXPECT_EQ(ReadAll(p.folder), folderFile); }},
      // 8. A failed rescan keeps the earlier scan at its path; a device whose
      // writes fail is never removed.
      {"failed rescan over an earlier scan",
       "fail={N}",
       0.6,
       kSmall,
       [](const Paths& p) { std::ofstream(p.out) << "an earlier scan"; },
       1,
       {"status 155"},
       earlierScanKept},
      // 9. The emulator's settings file must be a small regular file.
      {"settings naming a folder",
       "/",
       0,
       {"--speed", "high"},
       nullptr,
       2,
       {"not a regular file"},
       noImage},
      {"settings naming an endless device",
       "/dev/zero",
       0,
       {"--speed", "high"},
       nullptr,
       2,
       {"not a regular file"},
       noImage},
  };
  for (const FaultCase& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove_all(paths_.folder);
    fs::remove(paths_.out);
    if (c.prepare) c.prepare(paths_);
    std::string settings = c.settings;
    if (const size_t at = settings.find("{N}"); at != std::string::npos) {
      const bool big = c.options == kOptical;
      uint32_t n = uint32_t((big ? optical : small) * c.at);
      if (settings.rfind("shortread", 0) == 0) {
        const std::vector<uint32_t>& reads = big ? opticalReads : smallReads;
        n = *std::lower_bound(reads.begin(), reads.end(), n);
      }
      settings.replace(at, 3, std::to_string(n));
    }
    std::vector<std::string> args = c.options;
    args.insert(args.end(), {"--out", paths_.out.string()});
    std::string log;
    EXPECT_EQ(Run(settings, args, &log), c.exit) << settings << "\n" << log;
    for (const char* s : c.said) EXPECT_NE(log.find(s), std::string::npos) << s << "\n" << log;
    if (c.check) c.check(paths_);
    const fs::path tmp = paths_.out.parent_path();
    for (const auto& e : fs::directory_iterator(tmp)) {
      const std::string name = e.path().filename().string();
      EXPECT_NE(name.rfind(".case.png", 0), 0u) << "a temporary image left: " << name;
    }
    fs::remove_all(paths_.folder);
  }
}

// A device whose writes fail is written in place and never removed.
TEST_F(FaultCases, ADeviceWhoseWritesFailIsKept) {
  if (!fs::exists("/dev/full")) GTEST_SKIP() << "no /dev/full to write to";
  std::string log;
  EXPECT_EQ(Run("", {"--res", "150", "--area", "0,0,2400,2400", "--out", "/dev/full"}, &log), 1)
      << log;
  EXPECT_TRUE(fs::exists("/dev/full"));
}

}  // namespace
