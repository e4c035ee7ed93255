// A sound file for tests: 16-bit PCM WAVE of a given length, a quiet tone
// (the same in every channel). declaredSeconds, when larger, makes a header
// that claims more than the file holds (a file cut short).
#pragma once

#include <cmath>
#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

namespace vx::testsupport {

inline void WriteWave(const std::string& path, double seconds, double declaredSeconds = 0,
                      uint32_t rate = 8000, uint16_t channels = 1) {
  const uint32_t frames = uint32_t(seconds * rate);
  const uint32_t declared = declaredSeconds > seconds ? uint32_t(declaredSeconds * rate) : frames;
  const uint32_t frameBytes = 2u * channels;
  std::vector<int16_t> samples(frames);
  for (uint32_t i = 0; i < frames; ++i)
    samples[i] = int16_t(2000 * std::sin(2 * 3.14159265 * 440 * i / rate));
  auto u32 = [](std::ofstream& f, uint32_t v) {
    for (int b = 0; b < 4; ++b) f.put(char((v >> (8 * b)) & 0xFF));
  };
  auto u16 = [](std::ofstream& f, uint16_t v) {
    f.put(char(v & 0xFF));
    f.put(char(v >> 8));
  };
  std::ofstream f(path, std::ios::binary);
  f.write("RIFF", 4);
  u32(f, 36 + declared * frameBytes);
  f.write("WAVEfmt ", 8);
  u32(f, 16);
  u16(f, 1);  // PCM
  u16(f, channels);
  u32(f, rate);
  u32(f, rate * frameBytes);
  u16(f, uint16_t(frameBytes));
  u16(f, 16);
  f.write("data", 4);
  u32(f, declared * frameBytes);
  for (int16_t s : samples)
    for (uint16_t c = 0; c < channels; ++c) u16(f, uint16_t(s));
}

}  // namespace vx::testsupport
