// What several benchmarks share: a scan-like picture, and the adaptive
// unsharp mask over a whole image fed one row per call as the final scan
// feeds it, the yardstick they set their own figures beside.
#pragma once

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "core/filters/tests/AusmFixture.h"

namespace benchsupport {

// Smooth shading, hard edges and sensor noise, in every channel.
inline void PaintScanLike(ausmtest::Image& im) {
  UInt32 r = 1;
  const UInt32 max = im.Max();
  for (UInt32 y = 0; y < im.height; ++y)
    for (UInt32 x = 0; x < im.width; ++x) {
      const bool block = ((x / 300) + (y / 200)) % 2;
      for (int ch = 0; ch < im.channels; ++ch) {
        r = r * 1103515245u + 12345;
        const double shade = 0.2 + 0.6 * (x + y * (ch + 1)) / (im.width + 3.0 * im.height);
        double v = (block ? shade : 1 - shade) * max + ((r >> 16) % 64 - 32) * (max / 255.0);
        im.Set(x, y, ch, UInt32(std::clamp(v, 0.0, double(max))));
      }
    }
}

// Runs the state's loop over `whole` (its height rows at `data`); a module
// that refuses to start ends the benchmark with an error.
inline void UnsharpByRows(benchmark::State& state, const UInt8* data,
                          const tagAUSM_IMAGE_INFO& whole, UInt16 radius, UInt8 shape, bool seep) {
  ausmtest::Block block;
  block.entries = {ausmtest::Settings(radius, shape, seep)};
  const std::vector<UInt8> container = ausmtest::Container(block);
  const tagAUSM_PARAM param = ausmtest::Reflective();
  const UInt32 rowBytes = whole.rowBytes;
  std::vector<UInt8> row(rowBytes), line(rowBytes);
  for (auto _ : state) {
    tagAUSM_IMAGE_INFO info = whole;
    if (AusmInit(container.data(), UInt32(container.size()), ausmtest::Product(), &param, &info,
                 &info) != kAusmOK) {
      state.SkipWithError("AusmInit failed");
      return;
    }
    UInt32 sent = 0, got = 0;
    while (got < whole.height) {
      tagAUSM_IMAGE_INFO band = whole;
      band.height = sent < whole.height ? 1 : 0;
      if (band.height) std::memcpy(row.data(), data + size_t(sent) * rowBytes, rowBytes);
      AusmExec(row.data(), rowBytes, &band, line.data(), rowBytes, &band);
      benchmark::DoNotOptimize(line.data());
      sent += sent < whole.height;
      got += band.height;
    }
    AusmEnd();
  }
}

// Where a benchmark keeps page `page` as a PPM file, per process.
inline std::string TempPpmPath(const std::string& prefix, int page) {
  return std::filesystem::temp_directory_path().string() + "/" + prefix + "-" +
         std::to_string(getpid()) + "-" + std::to_string(page) + ".ppm";
}

// The picture as a binary PPM (16-bit samples big-endian) at `path`, written
// once; the path.
inline std::string PpmOnce(const ausmtest::Image& im, const std::string& path) {
  if (std::filesystem::exists(path)) return path;
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return path;
  std::fprintf(f, "P6\n%u %u\n%u\n", im.width, im.height, im.Max());
  std::vector<UInt8> out(size_t(im.width) * im.PixelBytes());
  for (UInt32 y = 0; y < im.height; ++y) {
    size_t n = 0;
    for (UInt32 x = 0; x < im.width; ++x)
      for (int ch = 0; ch < im.channels; ++ch) {
        const UInt32 v = im.Get(x, y, ch);
        if (im.bits == 16) out[n++] = UInt8(v >> 8);
        out[n++] = UInt8(v);
      }
    std::fwrite(out.data(), 1, n, f);
  }
  std::fclose(f);
  return path;
}

}  // namespace benchsupport
