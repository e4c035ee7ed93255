// Main of every test executable: each test gets a scratch home of its own,
// so settings, preferences, sockets and temporary files never touch the real
// user's, another test process's or an earlier test's; it runs on the virtual
// clock unless it switches it off, and opens no display. The build's local
// domain stands in for the installed one. What a test changes in the
// environment is undone when it ends, so tests pass in any order in one
// process.

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>

#include "platform/time/Ticks.h"

extern char** environ;

namespace {

using Env = std::map<std::string, std::string>;

Env ReadEnvironment() {
  Env env;
  for (char** e = environ; *e; ++e) {
    std::string entry(*e);
    size_t eq = entry.find('=');
    if (eq != std::string::npos) env[entry.substr(0, eq)] = entry.substr(eq + 1);
  }
  return env;
}

void RestoreEnvironment(const Env& saved) {
  for (const auto& [name, value] : ReadEnvironment())
    if (!saved.count(name)) unsetenv(name.c_str());
  for (const auto& [name, value] : saved) setenv(name.c_str(), value.c_str(), 1);
}

// Points the home, XDG, temporary and runtime folders into root.
void UseScratch(const std::string& root) {
  auto sub = [&](const char* name) {
    std::string p = root + "/" + name;
    std::filesystem::create_directories(p);
    return p;
  };
  setenv("HOME", sub("home").c_str(), 1);
  setenv("XDG_CONFIG_HOME", sub("home/.config").c_str(), 1);
  setenv("XDG_DATA_HOME", sub("home/.local/share").c_str(), 1);
  setenv("XDG_RUNTIME_DIR", sub("run").c_str(), 1);
  setenv("TMPDIR", sub("tmp").c_str(), 1);
  setenv("VELLUMIX_TEST_ROOT", root.c_str(), 1);
}

// The process's scratch root, for what runs outside a test (environments,
// suites' set-up).
class ScratchHome : public ::testing::Environment {
 public:
  void SetUp() override {
    char tmpl[] = "/tmp/vxtest-XXXXXX";
    const char* dir = mkdtemp(tmpl);
    ASSERT_NE(dir, nullptr);
    root_ = dir;
    UseScratch(root_ + "/process");
    // Headless, even on a developer's desktop: a test that wants a display
    // starts its own server and says so.
    setenv("VELLUMIX_DISPLAY", "off", 1);
    // The build's own tree, unless the test run names another.
    setenv("VELLUMIX_LOCAL_DOMAIN", VX_BUILD_LOCAL_DOMAIN, 0);
    setenv("VELLUMIX_BUILD_DIR", VX_BUILD_DIR, 1);
    setenv("VELLUMIX_SOURCE_DIR", VX_SOURCE_DIR, 1);
    vx::SetVirtualClock(true);
  }
  void TearDown() override {
    if (std::getenv("VELLUMIX_KEEP_TEST_FILES")) return;
    std::error_code ec;
    std::filesystem::remove_all(root_, ec);
  }
  const std::string& Root() const { return root_; }

 private:
  std::string root_;
};

// Each test: a fresh scratch folder and the process's environment and clock
// as they were before it.
class ScratchPerTest : public ::testing::EmptyTestEventListener {
 public:
  explicit ScratchPerTest(const ScratchHome& home) : home_(home) {}
  void OnTestStart(const ::testing::TestInfo&) override {
    saved_ = ReadEnvironment();
    UseScratch(home_.Root() + "/test-" + std::to_string(++count_));
    vx::SetVirtualClock(true);  // also lets go of a held clock
  }
  // The folder itself stays until the process ends: libraries keep the
  // first temporary folder they were given (GLib's, under the emulated bus).
  void OnTestEnd(const ::testing::TestInfo&) override {
    RestoreEnvironment(saved_);
    vx::SetVirtualClock(true);
  }

 private:
  const ScratchHome& home_;
  Env saved_;
  unsigned long count_ = 0;
};

}  // namespace

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  auto* home = new ScratchHome;
  ::testing::AddGlobalTestEnvironment(home);
  ::testing::UnitTest::GetInstance()->listeners().Append(new ScratchPerTest(*home));
  return RUN_ALL_TESTS();
}
