// Reads the picture files a file transfer writes: a version 2 picture of
// pixel-copy opcodes (indexed pixel maps of 1 or 8 bits with their colour
// table, direct pixel maps of 32 bits), after an optional 512-byte file
// header. Any other drawing opcode is refused. The bytes are outside input:
// every count and rectangle is checked against the data and the frame.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace twscan {

struct PictImage {
  uint32_t width = 0;   // the frame's
  uint32_t height = 0;
  uint32_t depth = 0;   // 1, 8 (indices) or 32 (colour)
  uint32_t xDpi = 0;    // from the version 2 header; 0 without one
  uint32_t yDpi = 0;
  // Indexed: one index per pixel; colour: red, green, blue per pixel.
  std::vector<uint8_t> pixels;
  // Indexed: the colour table's red level (0-65535) by index.
  std::vector<uint16_t> table;
};

// The largest image the reader makes, in bytes of pixels.
constexpr std::size_t kMaxPictPixelBytes = std::size_t{1} << 30;

// Decodes a picture; withFileHeader: the data start with the 512-byte file
// header. Answers an empty string, or what is wrong.
std::string DecodePict(const uint8_t* data, std::size_t size, bool withFileHeader, PictImage& out);

}  // namespace twscan
