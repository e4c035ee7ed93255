// Main of every test executable: each test process gets a scratch home, so
// settings, preferences and temporary files never touch the real user's, and
// runs on the virtual clock unless a test switches it off, and opens no
// display. The build's local domain stands in for the installed one.

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "platform/time/Ticks.h"

namespace {

class ScratchHome : public ::testing::Environment {
 public:
  void SetUp() override {
    char tmpl[] = "/tmp/vxtest-XXXXXX";
    const char* dir = mkdtemp(tmpl);
    ASSERT_NE(dir, nullptr);
    root_ = dir;
    auto sub = [&](const char* name) {
      std::string p = root_ + "/" + name;
      std::filesystem::create_directories(p);
      return p;
    };
    setenv("HOME", sub("home").c_str(), 1);
    setenv("XDG_CONFIG_HOME", sub("home/.config").c_str(), 1);
    setenv("XDG_DATA_HOME", sub("home/.local/share").c_str(), 1);
    setenv("XDG_RUNTIME_DIR", sub("run").c_str(), 1);
    setenv("TMPDIR", sub("tmp").c_str(), 1);
    setenv("VELLUMIX_TEST_ROOT", root_.c_str(), 1);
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
    if (!std::getenv("VELLUMIX_KEEP_TEST_FILES")) {
      std::error_code ec;
      std::filesystem::remove_all(root_, ec);
    }
  }

 private:
  std::string root_;
};

}  // namespace

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  ::testing::AddGlobalTestEnvironment(new ScratchHome);
  return RUN_ALL_TESTS();
}
