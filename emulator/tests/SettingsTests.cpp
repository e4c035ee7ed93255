// The emulator's settings text, parsed on its own.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "emulator/Settings.h"
#include "usbdriver/ScannerIds.h"

namespace {

TEST(EmulatorSettings, DefaultsAreAHighSpeedScannerWithTheDefaultIdsAndNoFaults) {
  std::vector<std::string> errors;
  const emu::Settings s = emu::ParseSettings("", &errors);
  EXPECT_TRUE(errors.empty());
  EXPECT_FALSE(s.fullSpeed);
  EXPECT_EQ(s.clock, emu::Settings::Clock::kUnchanged);
  EXPECT_EQ(s.vendor, kScannerUsbVendor);
  EXPECT_EQ(s.product, kScannerUsbProduct);
  EXPECT_EQ(s.failAt + s.disconnectAt + s.shortReadAt, 0u);
  EXPECT_FALSE(s.badMemory);
  EXPECT_FALSE(s.trace);
}

TEST(EmulatorSettings, PairsSeparatedBySpacesSemicolonsAndLinesWithComments) {
  std::vector<std::string> errors;
  const emu::Settings s = emu::ParseSettings(
      "speed=full;clock=virtual  vendor=0x04B8\tproduct=300 # a comment=ignored\n"
      "fail=7 disconnect=0x10;shortread=3\nbadram=0x80010:0x80 trace=on",
      &errors);
  EXPECT_TRUE(errors.empty()) << errors.front();
  EXPECT_TRUE(s.fullSpeed);
  EXPECT_EQ(s.clock, emu::Settings::Clock::kVirtual);
  EXPECT_EQ(s.vendor, 0x04B8);
  EXPECT_EQ(s.product, 300);
  EXPECT_EQ(s.failAt, 7u);
  EXPECT_EQ(s.disconnectAt, 16u);
  EXPECT_EQ(s.shortReadAt, 3u);
  EXPECT_TRUE(s.badMemory);
  EXPECT_EQ(s.badAddress, 0x80010u);
  EXPECT_EQ(s.badMask, 0x80);
  EXPECT_TRUE(s.trace);
}

TEST(EmulatorSettings, TheScannerModelsSettings) {
  std::vector<std::string> errors;
  const emu::Settings d = emu::ParseSettings("", &errors);
  EXPECT_EQ(d.model.returnMs, 1000u);
  EXPECT_EQ(d.model.carriage, emu::ModelSettings::Carriage::kFree);
  EXPECT_TRUE(d.model.adapter);
  EXPECT_EQ(d.model.black[1], 2000u);
  const emu::Settings s = emu::ParseSettings(
      "return=300 carriage=stuck adapter=off lamp=dead filmlamp=dead stall=on drop=4 "
      "black=1,2,3 white=0x10,20,30 filmwhite=4,5,6 irwhite=7",
      &errors);
  EXPECT_TRUE(errors.empty()) << errors.front();
  EXPECT_EQ(s.model.returnMs, 300u);
  EXPECT_EQ(s.model.carriage, emu::ModelSettings::Carriage::kStuck);
  EXPECT_FALSE(s.model.adapter);
  EXPECT_TRUE(s.model.bookLampDead);
  EXPECT_TRUE(s.model.filmLampDead);
  EXPECT_TRUE(s.model.stall);
  EXPECT_EQ(s.dropAt, 4u);
  EXPECT_EQ(s.model.black, (std::array<uint32_t, 3>{1, 2, 3}));
  EXPECT_EQ(s.model.white, (std::array<uint32_t, 3>{16, 20, 30}));
  EXPECT_EQ(s.model.filmWhite, (std::array<uint32_t, 3>{4, 5, 6}));
  EXPECT_EQ(s.model.irWhite, 7u);
  for (const char* bad : {"black=1,2", "black=1,2,3,4", "white=1,,3", "white=70000,1,1",
                          "carriage=gone", "lamp=on", "return=-1"}) {
    errors.clear();
    const emu::Settings b = emu::ParseSettings(bad, &errors);
    EXPECT_EQ(errors.size(), 1u) << bad;
    EXPECT_EQ(b.model.black, d.model.black) << bad;
    EXPECT_EQ(b.model.white, d.model.white) << bad;
  }
}

TEST(EmulatorSettings, TheContentTheMarkAndTheLampsOverTime) {
  std::vector<std::string> errors;
  const emu::Settings d = emu::ParseSettings("", &errors);
  EXPECT_EQ(d.model.markWidth, 10u);
  EXPECT_EQ(d.model.markLine, 20u);
  EXPECT_EQ(d.model.warmupMs, 0u);
  EXPECT_TRUE(d.model.glassPath.empty());
  EXPECT_EQ(d.model.glassDpi, 300u);
  EXPECT_EQ(d.model.filmDpi, 1200u);
  const emu::Settings s = emu::ParseSettings(
      "glass=/data/chart.png glassdpi=600 film=/data/strip.png filmdpi=2400 mark=12,30 "
      "warmup=3000 filmlamp=dim lamp=flicker",
      &errors);
  EXPECT_TRUE(errors.empty()) << errors.front();
  EXPECT_EQ(s.model.glassPath, "/data/chart.png");
  EXPECT_EQ(s.model.glassDpi, 600u);
  EXPECT_EQ(s.model.filmPath, "/data/strip.png");
  EXPECT_EQ(s.model.filmDpi, 2400u);
  EXPECT_EQ(s.model.markWidth, 12u);
  EXPECT_EQ(s.model.markLine, 30u);
  EXPECT_EQ(s.model.warmupMs, 3000u);
  EXPECT_TRUE(s.model.filmLampDim);
  EXPECT_FALSE(s.model.filmLampDead);
  EXPECT_TRUE(s.model.bookLampFlickers);
  // A mark the library could not find, a resolution of 0, no file name.
  for (const char* bad : {"mark=1,20", "mark=10,7", "mark=10,189", "mark=10", "glassdpi=0",
                          "filmdpi=9600", "glass=", "filmlamp=bright", "warmup=600001"}) {
    errors.clear();
    const emu::Settings b = emu::ParseSettings(bad, &errors);
    EXPECT_EQ(errors.size(), 1u) << bad;
    EXPECT_EQ(b.model.markWidth, 10u) << bad;
    EXPECT_EQ(b.model.glassDpi, 300u) << bad;
  }
}

TEST(EmulatorSettings, PairsNotUnderstoodAreNamedAndLeaveTheirDefaults) {
  const char* bad[] = {
      "speed=warp",       "clock=fast", "vendor=0x10000", "product=12ab",  "fail=-1",
      "badram=0x1000000", "badram=5:0", "badram=5:0x100", "colour=red",    "speed",
      "trace=yes",        "vendor=",    "fail=010x",      "irshift=241,0", "irshift=3"};
  for (const char* text : bad) {
    std::vector<std::string> errors;
    const emu::Settings s = emu::ParseSettings(text, &errors);
    ASSERT_EQ(errors.size(), 1u) << text;
    EXPECT_EQ(errors[0], text);
    EXPECT_FALSE(s.fullSpeed);
    EXPECT_EQ(s.vendor, kScannerUsbVendor);
    EXPECT_EQ(s.failAt, 0u);
    EXPECT_FALSE(s.badMemory);
  }
  std::vector<std::string> errors;
  EXPECT_TRUE(emu::ParseSettings("speed=warp speed=full", &errors).fullSpeed);
  EXPECT_EQ(errors.size(), 1u);
}

TEST(EmulatorSettings, TheInfraredShift) {
  std::vector<std::string> errors;
  const emu::Settings s = emu::ParseSettings("irshift=-3,240", &errors);
  EXPECT_TRUE(errors.empty());
  EXPECT_EQ(s.model.irShiftX, -3);
  EXPECT_EQ(s.model.irShiftY, 240);
}

TEST(EmulatorSettings, TextComesFromTheVariableOrTheFileItNames) {
  std::vector<std::string> errors;
  unsetenv("VELLUMIX_EMULATOR");
  EXPECT_EQ(emu::SettingsText(&errors), "");
  setenv("VELLUMIX_EMULATOR", "speed=full fail=2", 1);
  EXPECT_EQ(emu::SettingsText(&errors), "speed=full fail=2");

  const std::string file = std::string(std::getenv("TMPDIR")) + "/emulator.conf";
  std::ofstream(file) << "# the test scanner\nspeed=full\n";
  setenv("VELLUMIX_EMULATOR", file.c_str(), 1);
  EXPECT_EQ(emu::SettingsText(&errors), "# the test scanner\nspeed=full\n");
  EXPECT_TRUE(errors.empty());

  setenv("VELLUMIX_EMULATOR", (file + ".missing").c_str(), 1);
  EXPECT_EQ(emu::SettingsText(&errors), "");
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_NE(errors[0].find("emulator.conf.missing"), std::string::npos);
}

}  // namespace
