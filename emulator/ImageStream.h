// The image data stream: while a pass reads lines (register 0x02 bit 1
// written 1, until it is written 0 or a memory address is latched), bulk
// reads through the data port deliver its lines, one after another, as the
// controller formats them; past the last line, zeros, so whole block reads
// never fail.
//
// A line: each pixel's sensor sample is
//   black(c) + gain(c) x (dark(u, c) + light(c) x falloff(u) x response(u, c)
//                         x scene(c)) + noise
// (the light model's terms; falloff 1 - 0.08 d^2 over the sensor, d the
// distance from its middle, -1 to 1; response and dark the elements' fixed
// patterns; scene the content over the sample's footprint through the lens,
// Optics.h; noise shot and read noise, Noise.h), then, as the pass sets it,
//   black shading:  minus the pixel's black of the shading table
//   white shading:  times its gain / 16384 (a gain of 0x8000 = 1.0 takes a
//                   white 32000 above black to 64000)
//   averaged over the sensor pixels an output pixel takes, cut to 0..65535,
//   first gamma:    the 65536-entry table of the channel
//   second gamma:   the 16384-entry table, at the value / 4
//   invert:         65535 - value
// and sent as 16 bits (high byte first) or 8 (the high byte); 8-bit lines
// of a compressed pass (0x06 bits 4-5 = 0) go as one coded row per channel
// (RowCoder.h). Colour lines go channel by channel, or pixel by pixel with
// 0x01 bit 5 set; grey lines carry the channel 0x05 bits 6-7 select.
//
// At 2400 dpi across the sensor's odd pixels lie 8 travel units (1/600
// inch) behind its even ones; the pass delivers the lines its move steps
// count (the extra lines of the line delay included).
//
// Along the travel, line k of a pass lies at the carriage's place + the feed
// of the scan table + k x (skip + 1) x the motor steps of one line time (the
// scan table's step time at the line time of 0x09/0x0A); the carriage itself
// stays where it is.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

#include "emulator/Optics.h"
#include "emulator/Scene.h"
#include "emulator/Settings.h"

namespace emu {

class ScannerMemory;

class ImageStream {
 public:
  // The pass as the controller's registers set it up when it started.
  struct Pass {
    bool colour = true;
    int greyChannel = 1;
    bool byPixel = false;
    bool blackShading = false, whiteShading = false;
    bool firstGamma = false, secondGamma = false;
    bool compressed = false, wide = false, invert = false;
    bool opticalBlack = false, sensorPowered = true;
    bool sensor2400 = false, reduced = false;
    uint32_t average = 1;
    uint32_t begin = 0, pixels = 1, lines = 1, skip = 0;
    bool quarterSteps = false;
    uint32_t lineTime = 0;  // clock counts
    Scene::Light light = Scene::Light::kNone;
    double black[3] = {}, gain[3] = {1, 1, 1}, lit[3] = {};
    double travel = 0;  // where the carriage stands
  };

  ImageStream(const ScannerMemory& memory, const Scene& scene) : memory_(memory), scene_(scene) {}

  // The sensor's and the lens's settings, for the passes started from now.
  void Configure(const ModelSettings& settings);


  // The channel's value map as a pass applies it after shading: the first
  // gamma table (65536 entries), the second at the value / 4, the inversion.
  static void GammaTable(const ScannerMemory& memory, int channel, bool first, bool second,
                         bool invert, std::vector<uint16_t>* out);

  void Start(const Pass& pass);
  void Stop() { active_ = false; }
  bool Active() const { return active_; }
  void Read(uint8_t* out, uint32_t n);

 private:
  // A row of the scene filtered across to the pass's pixels, per channel.
  struct FilteredRow {
    Scene::RowKey key;
    std::array<std::vector<float>, 3> value;
    uint64_t used = 0;
    bool valid = false;
  };

  // An element's photo-response factor and dark signal (16-bit levels at
  // gain 1.0), fixed for the scanner's life by its seed: hash is the
  // element's under the gain or the dark key (element e spans sensor
  // positions e to e + 1).
  static double Response(const ModelSettings& model, uint64_t hash, int channel);
  static double DarkSignal(const ModelSettings& model, uint64_t hash, int channel);

  // An element's photo-response factors and dark signals, per channel.
  struct Element {
    double response[3], dark[3];
  };
  // The elements' fixed patterns, made once for the scanner's life: covers
  // elements from to to (exclusive), the first at patternsFrom_.
  const std::vector<Element>& Patterns(int64_t from, int64_t to);

  void Prepare();
  void MakeLine();
  const FilteredRow& RowAt(Scene::Light light, int32_t y);
  // The scene over the footprints of the line at travel: into filtered_
  // (the odd pixels of a staggered line from travel - its delay); answers
  // whether it is the one the last line had.
  bool Filter(Scene::Light light, double travel);
  // A scene row's light (one channel) filtered across with evenly spaced
  // taps, kStride cells apart (0: the taps' own stride).
  template <uint32_t kStride>
  void EvenTaps(const float* light, uint32_t n, float* out) const;
  void Output(const float* scene, int c, const uint64_t lineKey);

  const ScannerMemory& memory_;
  const Scene& scene_;
  ModelSettings model_;
  Pass pass_;
  bool active_ = false, prepared_ = false;
  uint32_t next_ = 0;  // raw lines made
  std::vector<uint8_t> line_;
  size_t lineAt_ = 0;

  // Per output pixel and channel: sample = scene x a + b before gamma, its
  // noise variance scene x q1 + q0.
  std::vector<float> a_[3], b_[3], q1_[3], q0_[3];
  bool noisy_ = false;
  uint64_t mode_ = 0;  // the sensor's mode, in the noise's key
  std::vector<uint16_t> gamma_[3];
  bool straight_[3] = {};  // the channel's value map changes nothing
  std::vector<int> channels_;
  std::vector<Element> patterns_;
  int64_t patternsFrom_ = 0;
  Taps across_;
  // The pixel centres and footprint across_ was made for.
  std::vector<double> tapsCentres_;
  double tapsWidth_ = 0;
  bool tapsValid_ = false;
  Scene::Positions at_;   // the cells the taps take
  double footprint_ = 1;  // along, rows
  std::optional<TapCache> along_;  // the lines' taps along
  double feed_ = 0, step_ = 8;
  std::vector<uint16_t> out_[3];
  std::vector<float> filtered_[3], odd_[3], noise_[3];
  std::vector<int32_t> level_;  // a channel's values before gamma
  std::array<std::vector<float>, 3> light_;  // a scene row's channels
  std::vector<FilteredRow> rows_;
  uint64_t uses_ = 0;
  std::vector<std::pair<Scene::RowKey, float>> keys_, lastKeys_;
  std::vector<uint8_t> bytes_;
  bool haveLine_ = false;
};

}  // namespace emu
