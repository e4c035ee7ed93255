// The sensor's randomness, made reproducible: every draw comes from a
// counter-based generator, a hash of its coordinates (the scanner's seed,
// what the draw is for, the line, the element, the channel), never from a
// running state. So the same scan gives the same bytes in any process and in
// any order of reads, and a line read again is the same line.
//
// Gaussian draws take a hash's bits as an index into a table of the normal
// distribution's quantiles (4096 of them, scaled to a variance of exactly
// 1, tails cut at 3.7 standard deviations): four draws from one 64-bit hash.
#pragma once

#include <array>
#include <cstdint>

namespace emu {

// A 64-bit mix with full avalanche (the SplitMix64 finaliser).
inline uint64_t Mix(uint64_t z) {
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
  return z ^ (z >> 31);
}

// The hash of a key and a counter under it.
inline uint64_t Hash(uint64_t key, uint64_t counter) {
  return Mix(key + counter * 0x9E3779B97F4A7C15ull);
}

// What a draw is for, so that draws for different ends never coincide.
enum class Draw : uint64_t {
  kTemporal = 1,  // shot and read noise of a line
  kGain,          // an element's photo-response factor
  kDark,          // an element's dark signal
  kDust,          // where the specks and hairs lie
  kGrain,         // the film's grain
  kTexture,       // the chart's textured patch
};

inline uint64_t Key(uint32_t seed, Draw draw, uint64_t a = 0, uint64_t b = 0) {
  return Mix(Mix(Mix(uint64_t(seed) * 0xD6E8FEB86659FD93ull + uint64_t(draw)) + a) + b);
}

class Gaussian {
 public:
  static constexpr int kBits = 12;
  static const std::array<float, 1u << kBits>& Table();
  // Draw k (0 to 3) of the four a hash holds.
  static float Of(uint64_t hash, int k) {
    return Table()[(hash >> (16 * k)) & ((1u << kBits) - 1)];
  }
};

// A uniform draw in [0, 1) from a hash.
inline double Uniform(uint64_t hash) { return double(hash >> 11) * (1.0 / 9007199254740992.0); }

}  // namespace emu
