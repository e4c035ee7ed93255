// How a sample sees the scene: over its footprint, through the lens.
//
// The scene is taken as rendered on the sensor's own grid, cells of 1/2400
// inch (cell x spans x to x + 1, as the content is drawn). A sample centred
// at c with a footprint of w cells takes the scene integrated over its
// footprint (area sampling) and blurred by the lens's point spread, a
// Gaussian of sigma cells:
//
//   sample = sum over cells x of  weight(x) x scene(x),
//   weight(x) = the integral over the cell of (box of width w, centred at c)
//               convolved with (Gaussian of sigma), the weights made to sum
//               to 1, those below 1/256 of the largest left out (1/16
//               between sub-samples, below).
//
// Footprints wider than two cells are sub-sampled: every pitch-th cell
// stands for the pitch cells around it (pitch = w / 2, at least 1), so a
// sample costs a few cells however large it is. The grid of sub-samples is
// aligned to multiples of the pitch, so that neighbouring samples and lines
// share them.
//
// Ideal optics: one cell, the one holding c, weight 1 (a point sample
// through a perfect lens).
#pragma once

#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

namespace emu {

// The cells a series of samples takes and their weights, tap by tap: tap k
// of sample i is cell index[k][i] of cells (increasing positions), weight
// weight[k][i].
struct Taps {
  std::vector<int32_t> cells;
  std::vector<std::vector<uint32_t>> index;
  std::vector<std::vector<float>> weight;
  // Evenly spaced samples mostly see the same taps: then sample i's tap k
  // is cell index[k][0] + stride x i with weight[k][0] (stride 0: not so).
  uint32_t stride = 0;
};

// Samples centred at centres (increasing), each with the footprint w.
Taps MakeTaps(const std::vector<double>& centres, double w, double sigma, bool ideal);

// One sample's cells and weights (along the travel: the rows of a line).
struct Tap {
  int32_t cell;
  float weight;
};
std::vector<Tap> SampleTaps(double centre, double w, double sigma, bool ideal);

// SampleTaps (not ideal) for one footprint and lens at many centres: the
// weights of centres the same distance past a grid point are made once.
class TapCache {
 public:
  TapCache(double w, double sigma);
  std::vector<Tap> At(double c);

 private:
  static constexpr size_t kKept = 64;
  double w_, sigma_;
  int32_t p_;
  std::vector<std::pair<double, std::vector<Tap>>> made_;
};

// The sub-sampling pitch for a footprint of w cells.
int32_t Pitch(double w);

}  // namespace emu
