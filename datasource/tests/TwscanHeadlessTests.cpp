// A scan without a display, as a script or a server runs one: twscan drives
// the built data source without its window onto the emulated scanner. An
// image of 100 MB or more makes the source ask whether to go on; with no one
// to answer, the question takes its default button at once and says so on
// the standard error stream, and the scan comes through whole.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "datasource/tests/PrivateBundle.h"
#include "datasource/tests/TwscanProcess.h"

namespace {

namespace fs = std::filesystem;

// Whether the texts stand in the log in this order.
bool InOrder(const std::string& said, const std::vector<std::string>& texts) {
  size_t at = 0;
  for (const std::string& t : texts) {
    at = said.find(t, at);
    if (at == std::string::npos) return false;
    at += t.size();
  }
  return true;
}

TEST(TwscanHeadless, ALargeScanTakesTheQuestionsDefaultAndEndsWithItsImage) {
  const fs::path scratch(std::getenv("VELLUMIX_TEST_ROOT"));
  const fs::path bundle = scratch / fs::path(VX_DATASOURCE_BUNDLE).filename();
  ASSERT_TRUE(dstest::CopyPrivateBundle(VX_DATASOURCE_BUNDLE, bundle, scratch));
  setenv("VELLUMIX_TRANSPORT", EMULATOR_BUNDLE, 1);
  setenv("VELLUMIX_EMULATOR", "clock=virtual", 1);
  ASSERT_STREQ(std::getenv("VELLUMIX_DISPLAY"), "off");
  const std::string dir = std::string(std::getenv("TMPDIR")) + "/";
  const std::string out = dir + "large.tif";

  // The whole glass at 600 dpi in 8-bit colour: 5100 by 7014 pixels, 102 MB.
  std::string said;
  const int status = dstest::RunLogged(
      {TWSCAN_EXECUTABLE, "--ds", bundle.string(), "--res", "600", "--pixeltype", "rgb",
       "--bitdepth", "8", "--area", "0,0,20400,28056", "--no-ui", "--out", out},
      dir + "twscan.log", &said);
  ASSERT_EQ(status, 0) << said;
  EXPECT_TRUE(InOrder(said, {"dialog 301 (Quillect 7100R): The scanned image will take 100 MB",
                             "answered \"Yes\" (no one can answer here)",
                             "image: 5100 x 7014, 24 bits per pixel, 600 dpi",
                             "image memory transfer: TWRC_XFERDONE", "written: " + out}))
      << said;
  EXPECT_EQ(said.find("TWRC_FAILURE"), std::string::npos) << said;
  // Its progress, phase by phase, each to its end.
  EXPECT_TRUE(InOrder(said, {"warming up: 100%\n", "calibrating: 100%\n", "scanning: 100%\n"}))
      << said;
  std::error_code ec;
  EXPECT_GT(fs::file_size(out, ec), 0u) << ec.message();
}

}  // namespace
