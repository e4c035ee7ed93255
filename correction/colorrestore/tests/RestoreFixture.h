// Containers and images for the restoration tests: a parameter container
// with one product block of twelve records built from readable fields, and
// small images to analyse.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "correction/colorrestore/ColorRestoreInternal.h"

namespace gercc_test {

// Builds in memory the inputs that the analysis and line entries take. A test sets fields on a
// Record and puts it in a Container, whose Bytes serialises each record and wraps the headers
// around them from the inside out, because each header holds the size of what it encloses. Image
// owns its samples, while Info and Line describe their geometry for whole-image and per-line
// calls. WorkArea carries the result of an analysis on to later line calls. Each Bytes call
// returns a new vector, so later edits to a Record don't reach bytes already built.
inline const char* kProduct = "QLS-7100R       ";

// One 208-byte record as stored: key and fields. Quotients are kept as
// numerator / denominator pairs.
struct Record {
  std::uint16_t kind = 0, documentClass = 0;
  std::uint32_t negative = 0, level = 0;
  // Denominators default to 1, so a quotient whose numerator alone is set is still defined;
  // setting 1 and 4 gives a quarter.
  std::uint16_t marginX[2] = {0, 1}, marginY[2] = {0, 1};
  std::uint16_t neutralU = 20, neutralV = 20, toneDivisor = 10;
  std::uint16_t hueLevel1 = 0, hueLevel2 = 100, hueLevel3 = 100, grayLevel1 = 0, grayLevel2 = 0;
  std::uint16_t smooth = 0;
  std::uint16_t blend[2] = {1, 1}, chromaScale[2] = {1, 1}, meanFactor[2] = {1, 1};
  std::uint16_t blackLevel = 40, blackMinPercent = 1, blackPercent = 1, blackRedDiff = 255,
                blackBlueDiff = 255;
  std::uint16_t whiteLevel = 220, whiteMinPercent = 1, whitePercent = 1, whiteRedDiff = 255,
                whiteBlueDiff = 255;
  std::int16_t whiteU[2] = {0, 1}, whiteV[2] = {0, 1};
  std::uint16_t contrastUpper = 0, contrastLower = 0, contrastPerChannel = 0;
  std::uint16_t contrastTarget[3] = {128, 128, 128};
  std::uint16_t contrastOffset = 0;
  std::uint16_t highShadowUpper = 255, highShadowLower = 0;
  std::uint16_t reservedQ1[2] = {0, 1}, reservedQ2[2] = {0, 1};
  std::uint16_t reserved1 = 0, reserved2 = 0;
  std::uint16_t highShadowPerChannel = 0;
  std::uint16_t highPercent[3][2] = {{0, 1}, {0, 1}, {0, 1}};
  std::uint16_t shadowPercent[3][2] = {{0, 1}, {0, 1}, {0, 1}};
  std::int32_t highTarget[3] = {255, 255, 255}, shadowTarget[3] = {0, 0, 0};
  std::uint16_t shine[3][2] = {{1, 1}, {1, 1}, {1, 1}};
  // Only the stored size field changes with this; Bytes still returns 208 bytes.
  std::uint32_t size = 208;

  // Writes each field at a fixed offset, low byte first whatever the host. The buffer starts as
  // zeros, so offsets no line writes, such as 24 to 31 and 178 to 191, stay 0. Reordering the
  // members above changes nothing in the layout; only these offsets do.
  std::vector<std::uint8_t> Bytes() const {
    std::vector<std::uint8_t> b(208);
    auto u16 = [&](std::size_t at, std::uint32_t v) {
      b[at] = std::uint8_t(v);
      b[at + 1] = std::uint8_t(v >> 8);
    };
    // Split into two 16-bit halves written bytewise, so offsets that aren't multiples of 4, such
    // as 154, need no alignment.
    auto u32 = [&](std::size_t at, std::uint32_t v) {
      u16(at, v & 0xFFFF);
      u16(at + 2, v >> 16);
    };
    auto q = [&](std::size_t at, const std::uint16_t* v) { u16(at, v[0]), u16(at + 2, v[1]); };
    u32(0, size);
    u16(4, kind), u16(6, documentClass), u32(8, negative), u32(12, level);
    q(16, marginX), q(20, marginY);
    u16(32, neutralU), u16(34, neutralV), u16(36, toneDivisor);
    u16(38, hueLevel1), u16(40, hueLevel2), u16(42, hueLevel3);
    u16(44, grayLevel1), u16(46, grayLevel2), u16(48, smooth);
    q(50, blend), q(54, chromaScale), q(58, meanFactor);
    u16(64, blackLevel), u16(66, blackMinPercent), u16(68, blackPercent);
    u16(70, blackRedDiff), u16(72, blackBlueDiff);
    u16(74, whiteLevel), u16(76, whiteMinPercent), u16(78, whitePercent);
    u16(80, whiteRedDiff), u16(82, whiteBlueDiff);
    // Negative values go out as two's complement: -127 becomes 0xFF81, stored as 81 then FF.
    u16(84, std::uint16_t(whiteU[0])), u16(86, std::uint16_t(whiteU[1]));
    u16(88, std::uint16_t(whiteV[0])), u16(90, std::uint16_t(whiteV[1]));
    u16(96, contrastUpper), u16(98, contrastLower), u16(100, contrastPerChannel);
    for (int c = 0; c < 3; ++c) u16(102 + 2 * c, contrastTarget[c]);
    u16(108, contrastOffset);
    u16(112, highShadowUpper), u16(114, highShadowLower);
    q(116, reservedQ1), q(120, reservedQ2);
    u16(124, reserved1), u16(126, reserved2), u16(128, highShadowPerChannel);
    for (int c = 0; c < 3; ++c) q(130 + 4 * c, highPercent[c]);
    for (int c = 0; c < 3; ++c) q(142 + 4 * c, shadowPercent[c]);
    for (int c = 0; c < 3; ++c) u32(154 + 4 * c, std::uint32_t(highTarget[c]));
    for (int c = 0; c < 3; ++c) u32(166 + 4 * c, std::uint32_t(shadowTarget[c]));
    for (int c = 0; c < 3; ++c) q(192 + 4 * c, shine[c]);
    return b;
  }
};

// A container holding module 0x00010900 with one product block. Unused
// slots of the twelve hold records of size 0, which match no key.
struct Container {
  std::vector<Record> records;
  std::string product = kProduct;
  std::uint32_t subVersion = 0x00040000;

  std::vector<std::uint8_t> Bytes() const {
    // 16 header bytes and twelve slots make 2512 bytes, however many records are given.
    std::vector<std::uint8_t> sub(16 + 12 * 208);
    auto put32 = [](std::vector<std::uint8_t>& v, std::size_t at, std::uint32_t x) {
      for (int k = 0; k < 4; ++k) v[at + k] = std::uint8_t(x >> 8 * k);
    };
    put32(sub, 0, std::uint32_t(sub.size()));
    put32(sub, 4, subVersion);
    // Records past the twelfth are dropped silently. Slot 11 starts at 2304 and ends exactly at
    // 2512.
    for (std::size_t n = 0; n < records.size() && n < 12; ++n) {
      const auto r = records[n].Bytes();
      std::memcpy(&sub[16 + 208 * n], r.data(), 208);
    }
    std::vector<std::uint8_t> block(64);
    std::memcpy(block.data(), "IPPB    ", 8);
    put32(block, 8, 0x00010900);
    put32(block, 16, 1);
    // A longer name is cut to 16 bytes; a shorter one is followed by zero bytes, not by the spaces
    // kProduct has.
    std::memcpy(&block[32], product.data(), std::min<std::size_t>(16, product.size()));
    put32(block, 56, std::uint32_t(sub.size()));
    put32(block, 60, 64);
    const std::size_t subAt = block.size();
    block.resize(subAt + sub.size());
    std::memcpy(&block[subAt], sub.data(), sub.size());
    // Written only after the resize, so that it counts header and records: 64 + 2512 = 2576.
    put32(block, 12, std::uint32_t(block.size()));
    std::vector<std::uint8_t> c(48);
    std::memcpy(c.data(), "VXIPPDEF", 8);
    put32(c, 8, 0x00010000);
    put32(c, 16, 1);
    // The same module number as in the block's own header; change both together.
    put32(c, 32, 0x00010900);
    put32(c, 40, std::uint32_t(block.size()));
    put32(c, 44, 48);
    c.resize(48 + block.size());
    std::memcpy(&c[48], block.data(), block.size());
    // The total, known only once the block is appended: 48 + 2576 = 2624.
    put32(c, 12, std::uint32_t(c.size()));
    return c;
  }
};

// An image of 8- or 16-bit samples, rows packed.
struct Image {
  std::uint32_t width, height;
  std::uint8_t bits;
  std::vector<std::uint8_t> data;

  // Samples start at 0, a black image. Widening before multiplying keeps the byte count from
  // wrapping at 32 bits.
  Image(std::uint32_t w, std::uint32_t h, std::uint8_t b)
      : width(w), height(h), bits(b), data(std::size_t(w) * h * 3 * (b / 8)) {}
  std::uint32_t RowBytes() const { return width * 3 * (bits / 8); }
  tagGERCC_IMAGE_INFO Info() const { return {width, height, std::int32_t(RowBytes()), 0, 3, bits}; }
  tagGERCC_LINE_INFO Line() const { return {width, RowBytes(), 3, bits}; }
  // Channels are interleaved and 16-bit samples are low byte first. In a 16-bit image 10 wide, x
  // 2, y 1, c 1 is at 60 + 7 * 2 = 74. Coordinates aren't checked.
  std::uint32_t Get(std::uint32_t x, std::uint32_t y, int c) const {
    const std::size_t at = std::size_t(y) * RowBytes() + (std::size_t(x) * 3 + c) * (bits / 8);
    return bits == 16 ? std::uint32_t(data[at] | data[at + 1] << 8) : data[at];
  }
  // Values are cut to the depth, not clamped: 256 in an 8-bit image stores 0.
  void Set(std::uint32_t x, std::uint32_t y, int c, std::uint32_t v) {
    const std::size_t at = std::size_t(y) * RowBytes() + (std::size_t(x) * 3 + c) * (bits / 8);
    data[at] = std::uint8_t(v);
    if (bits == 16) data[at + 1] = std::uint8_t(v >> 8);
  }
  // Levels are in the image's own scale, so 128 is mid-grey at 8 bits but nearly black at 16.
  void Fill(std::uint32_t r, std::uint32_t g, std::uint32_t b) {
    for (std::uint32_t y = 0; y < height; ++y)
      for (std::uint32_t x = 0; x < width; ++x) Set(x, y, 0, r), Set(x, y, 1, g), Set(x, y, 2, b);
  }
};

// Record 0 serves 8-bit lines and record 1 serves 16-bit lines. One analysis fills both, each in
// its own scale, so a preview analysed at 8 bits can restore a 16-bit scan.
struct WorkArea {
  tagGERCC_RC_BIT_INFO_DAT records[2];
  tagGERCC_RC_BIT_INFO_DAT& Of(std::uint8_t bits) { return records[bits == 16 ? 1 : 0]; }
};
// Tests also pass plain buffers of this size as work areas, so the struct must match it exactly,
// with no extra member.
static_assert(sizeof(WorkArea) == kGerccWorkAreaSize);

}  // namespace gercc_test
