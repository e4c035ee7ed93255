// A PNG file read row by row with libpng, as 8- or 16-bit grey or RGB
// samples: palettes and low-depth grey are expanded, alpha is dropped, and
// 16-bit samples come in host order.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

class PngReader {
 public:
  PngReader() = default;
  ~PngReader();
  PngReader(const PngReader&) = delete;
  PngReader& operator=(const PngReader&) = delete;

  // Opens a file, or reads from an open stream (not closed here). Reads the
  // header; false with a message in error().
  bool Open(const std::string& path);
  bool Open(std::FILE* stream);
  uint32_t width() const { return width_; }
  uint32_t height() const { return height_; }
  int channels() const { return channels_; }  // 1 or 3
  int bits() const { return bits_; }          // 8 or 16
  size_t rowBytes() const { return size_t(width_) * channels_ * (bits_ / 8); }

  // The next row, top to bottom, into rowBytes() bytes; false on a damaged
  // file or past the last row.
  bool ReadRow(uint8_t* row);

  const std::string& error() const { return error_; }

 private:
  bool Fail(const std::string& message);
  bool Begin();

  std::FILE* file_ = nullptr;
  bool ownsFile_ = false;
  void* png_ = nullptr;   // png_structp
  void* info_ = nullptr;  // png_infop
  uint32_t width_ = 0, height_ = 0, rowsRead_ = 0;
  int channels_ = 0, bits_ = 0;
  bool interlaced_ = false;
  std::vector<uint8_t> image_;  // interlaced files are read whole
  std::string error_;
};
