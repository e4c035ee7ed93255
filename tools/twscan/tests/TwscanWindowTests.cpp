// twscan scanning through a source's window: the names of a session's
// images, the script outcome it reads, and whole runs on a source whose
// window is the kit's question dialog (WindowSource.cpp), played by the
// kit's scripts: every image written and numbered, and each way a run
// fails ending non-zero with what went wrong.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "datasource/tests/TwscanProcess.h"
#include "platform/classlib/Script.h"
#include "tools/twscan/WindowRun.h"

namespace {

namespace fs = std::filesystem;
using twscan::ScriptOutcome;

TEST(TwscanWindow, LaterImagesAreNumberedBeforeTheExtension) {
  const struct {
    const char* out;
    int n;
    const char* name;
  } cases[] = {
      {"scan.png", 1, "scan.png"},
      {"scan.png", 2, "scan-2.png"},
      {"scan.png", 3, "scan-3.png"},
      {"a.b/scan.tif", 2, "a.b/scan-2.tif"},
      {"scan", 2, "scan-2"},
      {"dir.v1/scan", 12, "dir.v1/scan-12"},
      {"/tmp/.hidden", 2, "/tmp/.hidden-2"},
      {"x.tar.tiff", 2, "x.tar-2.tiff"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(twscan::NumberedOutput(c.out, c.n), c.name) << c.out << " " << c.n;
}

TEST(TwscanWindow, ReadsTheScriptsOutcome) {
  const struct {
    std::string text;
    ScriptOutcome::State state;
    const char* reason;
  } cases[] = {
      {"", ScriptOutcome::Running, ""},
      {"done\n", ScriptOutcome::Done, ""},
      {"done", ScriptOutcome::Done, ""},
      {"failed\nline 3: 'Prev': the pane is disabled\n", ScriptOutcome::Failed,
       "line 3: 'Prev': the pane is disabled"},
      {"failed\n", ScriptOutcome::Failed, "its outcome cannot be read"},
      {"done\nmore\n", ScriptOutcome::Failed, "its outcome cannot be read"},
      {"garbage", ScriptOutcome::Failed, "its outcome cannot be read"},
      {std::string("failed\nx\0y", 10), ScriptOutcome::Failed, "its outcome cannot be read"},
  };
  for (const auto& c : cases) {
    ScriptOutcome o = twscan::ParseScriptOutcome(c.text);
    EXPECT_EQ(o.state, c.state) << c.text;
    EXPECT_EQ(o.reason, c.reason) << c.text;
  }
}

// The scripts that come with twscan are read whole by the kit.
TEST(TwscanWindow, TheShippedScriptsAreRead) {
  int read = 0;
  for (const fs::directory_entry& e : fs::directory_iterator(TWSCAN_SCRIPTS)) {
    std::ifstream in(e.path());
    const std::string text{std::istreambuf_iterator<char>(in), {}};
    std::vector<kit::ScriptLine> lines;
    std::string error;
    EXPECT_TRUE(kit::Script::Parse(text, lines, &error)) << e.path() << ": " << error;
    EXPECT_EQ(lines.back().kind, kit::ScriptLine::Key) << e.path() << " ends closing the window";
    ++read;
  }
  EXPECT_GE(read, 2);
}

class WindowRun : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = std::string(std::getenv("TMPDIR")) + "/";
    unsetenv("WINDOW_SOURCE");
  }
  void TearDown() override { unsetenv("WINDOW_SOURCE"); }

  // Runs twscan with the window and this script; its exit status.
  int Run(const std::string& script, const std::string& out = "out.png") {
    const std::string file = dir_ + "window.script";
    std::ofstream(file) << script;
    return dstest::RunLogged({TWSCAN_EXECUTABLE, "--ds", WINDOW_SOURCE_MODULE, "--ui",
                              "--ui-script", file, "--out", dir_ + out},
                             dir_ + "twscan.log", &said_);
  }
  bool Has(const std::string& text) const { return said_.find(text) != std::string::npos; }
  bool Exists(const std::string& name) const { return fs::exists(dir_ + name); }

  std::string dir_, said_;
};

constexpr char kYes[] = "wait 1001\nclick 1001 'Yes '\n";
constexpr char kNo[] = "wait 1001\nclick 1001 ' No '\n";

TEST_F(WindowRun, EachTransferIsWrittenUntilTheCloseRequest) {
  ASSERT_EQ(Run(std::string(kYes) + kYes + kYes + kNo), 0) << said_;
  EXPECT_TRUE(Exists("out.png") && Exists("out-2.png") && Exists("out-3.png")) << said_;
  EXPECT_FALSE(Exists("out-4.png"));
  EXPECT_TRUE(Has("written: " + dir_ + "out-3.png\n")) << said_;
  EXPECT_TRUE(Has("message: MSG_CLOSEDSREQ\nMSG_DISABLEDS: TWRC_SUCCESS\n")) << said_;
  EXPECT_TRUE(Has("MSG_CLOSEDS: TWRC_SUCCESS")) << said_;
  for (const fs::directory_entry& e : fs::directory_iterator(dir_))
    EXPECT_EQ(e.path().filename().string().rfind("twscan-script-", 0), std::string::npos)
        << "the outcome file is removed: " << e.path();
}

TEST_F(WindowRun, AFailedRunEndsNonZeroSayingWhy) {
  const struct {
    const char* fault;
    std::string script;
    const char* said;
  } cases[] = {
      {nullptr, std::string(kYes) + "wait 1001\nclick 1001 'Nope'\n",
       "twscan: the window's script failed: line 4: 'Nope': no pane 'Nope' in the window"},
      {nullptr, std::string(kNo) + "pump 5\n", "twscan: the window's script did not end"},
      {nullptr, kNo, "twscan: no image came from the window"},
      {nullptr, "wait 1001\n",
       "twscan: the window's script ended; the source did not ask to be closed"},
      {"refuse", kYes, "MSG_ENABLEDS: TWRC_FAILURE (TWCC_OPERATIONERROR)"},
      {"no-info", std::string(kYes) + kNo, "MSG_GET image info: TWRC_FAILURE"},
      {nullptr, "wiggle\n", "window.script: line 1: unknown step wiggle"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.said);
    if (c.fault) setenv("WINDOW_SOURCE", c.fault, 1);
    EXPECT_EQ(Run(c.script), 1) << said_;
    EXPECT_TRUE(Has(c.said)) << said_;
    EXPECT_TRUE(Has("MSG_CLOSEDS: TWRC_SUCCESS")) << "the source is closed all the same";
    unsetenv("WINDOW_SOURCE");
  }
}

}  // namespace
