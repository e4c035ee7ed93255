// Reads the TIFF files a file transfer writes: one image of contiguous
// samples, rows as the memory transfer packs them (16-bit samples in the
// machine's order).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace twscan {

struct TiffImage {
  uint32_t width = 0;
  uint32_t length = 0;
  uint32_t samples = 0;  // per pixel
  uint32_t bitsPerSample = 0;
  uint16_t photometric = 0;   // TIFF's: 0 white is zero, 1 black is zero, 2 RGB
  std::vector<uint8_t> data;  // rows of (width x samples x bits + 7) / 8 bytes
  uint64_t RowBytes() const { return (uint64_t(width) * samples * bitsPerSample + 7) / 8; }
};

// The largest image the reader makes, in bytes of samples, and its widest
// row (the scanner's widest is well under a megabyte).
constexpr uint64_t kMaxTiffBytes = uint64_t{1} << 32;
constexpr uint64_t kMaxTiffRowBytes = uint64_t{16} << 20;

// Reads the file; answers an empty string, or what is wrong.
std::string ReadTiff(const std::string& path, TiffImage& out);

}  // namespace twscan
