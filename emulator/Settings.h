// The emulator's settings: key=value pairs from VELLUMIX_EMULATOR, or from
// the file it names. See emulator/README.md for the keys.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace emu {

// What the carriage, the lamps and the light model are like (see
// emulator/README.md, "What it models").
struct ModelSettings {
  enum class Carriage { kFree, kStuck, kLocked };

  uint32_t returnMs = 1000;  // the carriage's way home, from wherever it stands
  Carriage carriage = Carriage::kFree;
  bool adapter = true;  // the film adapter is attached
  bool bookLampDead = false;
  bool bookLampFlickers = false;  // its light wavers by 5 % and never settles
  bool filmLampDead = false;
  bool filmLampDim = false;  // the film lamp starts at a fifth of its light
  uint32_t warmupMs = 0;     // a lamp's warm-up time constant; 0 steady at once
  // The reference mark: border width W (300-dpi pixels), line L (600 dpi)
  // where it turns bright.
  uint32_t markWidth = 10, markLine = 20;
  // PNG files for the glass and the film (empty: the built-in charts), and
  // their pixels an inch.
  std::string glassPath, filmPath;
  uint32_t glassDpi = 300, filmDpi = 1200;
  bool stall = false;  // scanning passes deliver no lines
  // 16-bit levels per channel (red, green, blue): the black level at front-end
  // offset 128, and the lit signal above it at gain 1.0 with the lamp at PWM
  // 800 (the infrared light at PWM 666).
  std::array<uint32_t, 3> black{1748, 2000, 1400};
  std::array<uint32_t, 3> white{40000, 44000, 38000};
  std::array<uint32_t, 3> filmWhite{30000, 28000, 24000};
  uint32_t irWhite = 20000;

  // The sensor, the optics and what lies on the glass beyond the content
  // (emulator/README.md, "Realism"). The defaults are a real scanner's.
  bool noise = true;          // shot and read noise
  double electrons = 4.0;     // electrons a 16-bit level of signal stands for
  double readNoise = 12.0;    // read noise, 16-bit levels (standard deviation)
  bool fixedPattern = true;   // photo-response and dark-signal non-uniformity
  double prnuPercent = 1.5;   // each element's gain off by this spread
  double dsnu = 20.0;         // each element's black off by this spread, levels
  bool idealOptics = false;   // point samples through a perfect lens
  double psf = 0.6;           // the lens's Gaussian, in sensor elements
  uint32_t dust = 0;          // specks and hairs on the glass and in the adapter
  double grainPercent = 4.0;  // the built-in film's grain
  // The infrared pass sees the film moved by this many 1/2400-inch pixels
  // right and lines down against the visible passes.
  int32_t irShiftX = 0, irShiftY = 0;
  uint32_t seed = 1;  // the scanner's own: its fixed patterns and noise
  // The film guide on the glass: the 8-bit means a linear grey scan gives of
  // its three bands across the detection strip (dark holder, light edge,
  // dark holder); off when guide[0] is above 255.
  std::array<uint32_t, 3> guide{256, 0, 0};
};

struct Settings {
  enum class Clock { kUnchanged, kVirtual, kReal };

  bool fullSpeed = false;  // the bridge reports a full-speed (USB 1.1) link
  Clock clock = Clock::kUnchanged;
  uint16_t vendor;  // the ids the device answers to
  uint16_t product;
  uint32_t failAt = 0;  // request numbers; 0 = none
  uint32_t disconnectAt = 0;
  uint32_t shortReadAt = 0;
  uint32_t dropAt = 0;
  bool badMemory = false;
  uint32_t badAddress = 0;
  uint8_t badMask = 0x01;
  bool trace = false;
  ModelSettings model;

  Settings();
};

// Parses the pairs of text (separated by white space or ';'; '#' starts a
// comment that runs to the end of the line) over the defaults. Each pair that
// is not understood is named in errors and leaves its setting as it was.
Settings ParseSettings(const std::string& text, std::vector<std::string>* errors);

// The settings text of the process: VELLUMIX_EMULATOR itself when it holds a
// '=', else the contents of the file it names (at most 64 KB). Empty when
// unset; a file that cannot be read is named in errors.
std::string SettingsText(std::vector<std::string>* errors);

}  // namespace emu
