// A scanning pass as the emulator's tests program it through the bundle's
// exports: the registers a pass starts from, the bulk reads of its stream,
// a scan table with a feed.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "emulator/tests/EmulatorAccess.h"
#include "usbdriver/ScannerIds.h"

namespace pass_fixture {

inline int32_t Code(ErrStat e) { return static_cast<int32_t>(e); }

// The light model alone, without noise, fixed patterns or optics: what the
// tests of the model's layouts check comes out exact.
inline const std::string kExact = "noise=off prnu=off optics=ideal ";

// A pass as a test programs it.
struct PassSetUp {
  bool colour = true;
  int greyChannel = 1;
  bool byPixel = false;
  int transfer = 1;  // 0 compressed 8-bit, 1 plain 8-bit, 3 16-bit
  bool sensor2400 = false;
  uint16_t begin = 5300, pixels = 4, lines = 1;
  uint8_t shadingAndGamma = 0;  // register 0x01 bits 3, 4, 6, 7
  bool quarterSteps = false;
  bool reduced = false;  // the 600-dpi mode
  uint8_t average = 1, skip = 0;
  enum Light { kFlatbed, kFilm, kInfrared, kDark } light = kFlatbed;
};

class PassTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(emu.Loaded());
    unsetenv("VELLUMIX_EMULATOR");
    const SScannerUSBDesc desc{0, 0, 0, kScannerUsbVendor, kScannerUsbProduct};
    handle = emu.open(&desc, 0);
    ASSERT_NE(handle, nullptr);
    emu->Configure((kExact + "black=0,0,0 white=10000,20000,40000").c_str());
    PowerSensor();
  }
  void TearDown() override { emu.close(handle); }

  int32_t Request(uint8_t type, uint16_t port, uint8_t* data, uint16_t length) {
    CommandBlock block{{type, 0, port, 0, length}, data};
    return Code(emu.command(handle, &block));
  }
  void Out(uint16_t port, uint8_t value) { ASSERT_EQ(Request(0x40, port, &value, 1), 0); }
  void WriteRegister(uint8_t reg, uint8_t value) {
    Out(0x83, reg);
    Out(0x85, value);
  }
  void PowerSensor() {
    Out(0x89, 0x01);
    Out(0x8B, 0x00);
  }
  // Reads n bytes through the data port, in chunks as the bridge takes them.
  std::vector<uint8_t> Read(uint32_t n) {
    std::vector<uint8_t> out(n);
    for (uint32_t done = 0; done < n;) {
      const uint32_t chunk = n - done < 65280 ? n - done : 65280;
      uint8_t s[8] = {0, 0, 0x82, 0, uint8_t(chunk), uint8_t(chunk >> 8), 0, 0};
      EXPECT_EQ(Request(0x40, 0x82, s, 8), 0);
      uint32_t count = chunk;
      EXPECT_EQ(Code(emu.read(handle, out.data() + done, &count)), 0);
      EXPECT_EQ(count, chunk);
      done += chunk;
    }
    return out;
  }
  void Start(const PassSetUp& p) {
    WriteRegister(0x02, 0x00);
    WriteRegister(0x05, uint8_t((p.colour ? 1 : 2) | (p.sensor2400 ? 0x08 : 0) |
                                (p.reduced ? 0x04 : 0) | (p.greyChannel << 6)));
    WriteRegister(0x07, p.average);
    WriteRegister(0x01, uint8_t(p.shadingAndGamma | (p.byPixel ? 0x20 : 0)));
    WriteRegister(0x06, uint8_t(p.transfer << 4));
    WriteRegister(0x10, uint8_t(p.begin));
    WriteRegister(0x11, uint8_t(p.begin >> 8));
    WriteRegister(0x12, uint8_t(p.pixels));
    WriteRegister(0x13, uint8_t(p.pixels >> 8));
    WriteRegister(0x1B, uint8_t(p.lines));
    WriteRegister(0x1C, uint8_t(p.lines >> 8));
    WriteRegister(0x20, uint8_t((p.quarterSteps ? 0x20 : 0x10) | p.skip));
    // One light: the flatbed or the film lamp at PWM 800, the infrared light
    // at 666.
    WriteRegister(0x29, p.light == PassSetUp::kFlatbed ? 0x10 : 0x00);
    WriteRegister(0x2A, p.light == PassSetUp::kFilm ? 0x10 : 0x00);
    WriteRegister(0x60, p.light == PassSetUp::kInfrared ? 0x02 : 0x00);
    WriteRegister(0x2B, 0x20);
    WriteRegister(0x2C, 0x20);
    WriteRegister(0x2D, 0x33);
    WriteRegister(0x61, uint8_t(666 & 0xFF));
    WriteRegister(0x63, uint8_t(666 >> 8));
    WriteRegister(0x02, 0x02);
    Out(0x83, 0x24);
  }
  // A scan table of one entry of step time t before its end.
  void ScanTable(uint32_t t, uint32_t lineTimeRegister) {
    const uint32_t flagged = t | 0x80000000u;
    const uint8_t table[8] = {uint8_t(flagged >> 24),
                              uint8_t(flagged >> 16),
                              uint8_t(flagged >> 8),
                              uint8_t(flagged),
                              0x80,
                              0,
                              0,
                              0};
    emu->PokeMemory(0x804000, table, 8);
    WriteRegister(0x09, uint8_t(lineTimeRegister));
    WriteRegister(0x0A, uint8_t(lineTimeRegister >> 8));
  }

  EmulatorAccess emu;
  SScannerHandle handle = nullptr;
};

// A scan table that feeds lines2400 2400-dpi lines, at the step time.
inline void PokeFeed(const EmulatorAccess& emu, uint32_t lines2400, uint32_t stepTime) {
  const uint32_t entries[] = {stepTime | 0x80000000u, lines2400, stepTime | 0x80000000u,
                              0x80000000u};
  std::vector<uint8_t> table;
  for (uint32_t e : entries) {
    for (int s = 24; s >= 0; s -= 8) table.push_back(uint8_t(e >> s));
  }
  emu->PokeMemory(0x804000, table.data(), uint32_t(table.size()));
}

}  // namespace pass_fixture
