// Test fixtures of the dust-removal library: correction records and
// containers built field by field, and synthetic film frames with painted
// defects of known place.
#pragma once

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "correction/dustremoval/DustInternal.h"

namespace dusttest {

// A correction record's stored values, as the container holds them.
struct Record {
  // size is what the record claims about itself. RecordBytes writes 160 bytes whatever it says, so
  // a test can store a wrong size.
  UInt32 size = 160, inverted = 0, resolution = 1200, level = 2;
  // Factors are stored as a numerator and a denominator, here and in the fields further down: 2
  // over 1 is a factor of 2, and blockDarkNum over blockDarkDen is a half.
  UInt16 thresholdMethod = 1, kLowNum = 2, kLowDen = 1, kHighNum = 2, kHighDen = 1;
  UInt16 sigmaCap = 20, shadowLevel = 12;
  UInt16 rangeY = 5, rangeX = 5, stepY = 1, stepX = 1, blockSkip = 0, minLines = 64;
  UInt16 blockSize = 32, blockMargin = 8;
  UInt16 blockMethod = 1, kbLowNum = 3, kbLowDen = 1, kbHighNum = 3, kbHighDen = 1;
  UInt16 devMinNum = 4, devMinDen = 1, blockDarkNum = 1, blockDarkDen = 2;
  UInt16 irBlend = 1, colorLow = 15, colorHigh = 15, grayLow = 15, grayHigh = 15;
  UInt16 devLimitNum = 40, devLimitDen = 1, darkLevel = 32, darkNum = 1, darkDen = 2;
  UInt16 deviationRange = 255;
  UInt16 expandRadius = 1, patternMaxRun = 16, patternTolerance = 24, patternPasses = 1;
  UInt16 diagonal = 1, diagonalReach = 16, diagonalTolerance = 32, octagonReach = 16;
  UInt16 octagonMinHits = 3;
  // -1 lies below any sample value, so by default no pixel is at or under the floor.
  SInt16 correctFloor = -1;
  // 256 lies above the 8-bit levels, and scaled to 16 bits it is 65536, above 65535, so by default
  // no pixel reaches the ceiling.
  UInt16 correctCeiling = 256, averagePattern = 8, averageOctagon = 8;
};

// Writes the low n bytes of v at offset at, lowest byte first, and lengthens the buffer if they do
// not fit. 0x00010300 in 4 bytes becomes 00 03 01 00. n must not exceed 8, the bytes of v.
inline void Put(std::vector<UInt8>& b, size_t at, UInt64 v, int n) {
  if (b.size() < at + n) b.resize(at + n);
  for (int i = 0; i < n; ++i) b[at + i] = UInt8(v >> (8 * i));
}

// Lays the fields out at fixed offsets. The gaps between the groups, such as bytes 44 to 47 and 52
// to 63, stay 0 from the initial fill.
inline std::vector<UInt8> RecordBytes(const Record& r) {
  std::vector<UInt8> b(160, 0);
  Put(b, 0, r.size, 4);
  Put(b, 4, r.inverted, 4);
  Put(b, 8, r.resolution, 4);
  Put(b, 12, r.level, 4);
  // The order in these arrays is the order in the record, two bytes a value, so inserting or
  // swapping an entry moves the stored fields after it.
  const UInt16 head[] = {r.thresholdMethod, r.kLowNum,  r.kLowDen,    r.kHighNum,
                         r.kHighDen,        r.sigmaCap, r.shadowLevel};
  for (int i = 0; i < 7; ++i) Put(b, 16 + 2 * i, head[i], 2);
  // The Y range comes before the X range here, and likewise for the steps.
  const UInt16 slide[] = {r.rangeY, r.rangeX, r.stepY, r.stepX, r.blockSkip, r.minLines};
  for (int i = 0; i < 6; ++i) Put(b, 32 + 2 * i, slide[i], 2);
  Put(b, 48, r.blockSize, 2);
  Put(b, 50, r.blockMargin, 2);
  const UInt16 block[] = {r.blockMethod, r.kbLowNum,  r.kbLowDen, r.kbHighNum,
                          r.kbHighDen,   r.devMinNum, r.devMinDen};
  for (int i = 0; i < 7; ++i) Put(b, 64 + 2 * i, block[i], 2);
  Put(b, 80, r.blockDarkNum, 2);
  Put(b, 82, r.blockDarkDen, 2);
  const UInt16 blend[] = {r.irBlend,  r.colorLow,    r.colorHigh,  r.grayLow,
                          r.grayHigh, r.devLimitNum, r.devLimitDen};
  for (int i = 0; i < 7; ++i) Put(b, 96 + 2 * i, blend[i], 2);
  const UInt16 dark[] = {r.darkLevel, r.darkNum, r.darkDen, r.deviationRange};
  for (int i = 0; i < 4; ++i) Put(b, 112 + 2 * i, dark[i], 2);
  // The 13 values fill bytes 128 to 153. The cast keeps the bits of a negative floor, so -1 is
  // stored as 0xFFFF.
  const UInt16 cover[] = {r.expandRadius,         r.patternMaxRun,  r.patternTolerance,
                          r.patternPasses,        r.diagonal,       r.diagonalReach,
                          r.diagonalTolerance,    r.octagonReach,   r.octagonMinHits,
                          UInt16(r.correctFloor), r.correctCeiling, r.averagePattern,
                          r.averageOctagon};
  for (int i = 0; i < 13; ++i) Put(b, 128 + 2 * i, cover[i], 2);
  return b;
}

// A product's sub-block: the scale polynomial (numerator, denominator pairs),
// the optical centre and the records.
struct SubBlock {
  UInt32 version = 0x00010005;
  // All coefficients are 0 over 1: the polynomial is zero, and its denominators are not.
  SInt64 scale[4][2] = {{0, 1}, {0, 1}, {0, 1}, {0, 1}};
  UInt32 opticalCenter = 5100;
  std::vector<Record> records;
};

// A header of 96 bytes, then the records one after another in the order given.
inline std::vector<UInt8> SubBlockBytes(const SubBlock& s) {
  std::vector<UInt8> b(96, 0);
  Put(b, 4, s.version, 4);
  for (int i = 0; i < 4; ++i) {
    // Pairs are 16 bytes apart, numerators at 16, 32, 48 and 64 and denominators 8 bytes later.
    // The cast carries a negative coefficient over as its two's complement bits.
    Put(b, 16 + 16 * i, UInt64(s.scale[i][0]), 8);
    Put(b, 24 + 16 * i, UInt64(s.scale[i][1]), 8);
  }
  Put(b, 80, s.opticalCenter, 4);
  for (const Record& r : s.records) {
    const auto rb = RecordBytes(r);
    b.insert(b.end(), rb.begin(), rb.end());
  }
  // The total length is known once the records are in: 96 + 160 = 256 with one record.
  Put(b, 0, b.size(), 4);
  return b;
}

// Padded with spaces to 16 characters, the length ContainerBytes copies for an identity without
// checking the string's size.
constexpr char kProduct[] = "QLS-7100R       ";

// A container holding one dust-removal module with the products given
// (identity, sub-block), after a module of another id.
inline std::vector<UInt8> ContainerBytes(
    const std::vector<std::pair<std::string, std::vector<UInt8>>>& products) {
  std::vector<UInt8> module(32, 0);
  std::memcpy(module.data(), "IPPB    ", 8);
  Put(module, 8, 0x00010300, 4);
  Put(module, 16, products.size(), 4);
  // Room for the whole directory, 32 bytes a product, is made before the first sub-block is
  // appended, so the offsets entered below stay right. With two products the sub-blocks start at
  // 96.
  module.resize(32 + 32 * products.size(), 0);
  for (size_t i = 0; i < products.size(); ++i) {
    const size_t at = 32 + 32 * i;
    std::memcpy(module.data() + at, products[i].first.data(), 16);
    Put(module, at + 24, products[i].second.size(), 4);
    // The offset is the module's length at this moment, so it has to be written before the
    // sub-block is appended.
    Put(module, at + 28, module.size(), 4);
    module.insert(module.end(), products[i].second.begin(), products[i].second.end());
  }
  Put(module, 12, module.size(), 4);
  // A bare header without products. It stands first, so a reader has to look for the module by its
  // id and cannot just take the first.
  std::vector<UInt8> other(32, 0);
  std::memcpy(other.data(), "IPPB    ", 8);
  Put(other, 8, 0x00010100, 4);
  Put(other, 12, 32, 4);

  // 32 bytes of header and two directory entries of 16 bytes, with the id at 0, the length at 8
  // and the offset at 12 of an entry. The first module therefore starts at 64 and the second at
  // 96.
  std::vector<UInt8> c(64, 0);
  std::memcpy(c.data(), "VXIPPDEF", 8);
  Put(c, 8, 0x00010000, 4);
  Put(c, 16, 2, 4);
  Put(c, 32, 0x00010100, 4);
  Put(c, 40, other.size(), 4);
  Put(c, 44, c.size(), 4);
  c.insert(c.end(), other.begin(), other.end());
  Put(c, 48, 0x00010300, 4);
  Put(c, 56, module.size(), 4);
  // Offset before insertion, as for the sub-blocks; the container's full length follows at the
  // end, when both modules are in.
  Put(c, 60, c.size(), 4);
  c.insert(c.end(), module.begin(), module.end());
  Put(c, 12, c.size(), 4);
  return c;
}

inline std::vector<UInt8> ContainerWith(const std::vector<Record>& records) {
  SubBlock s;
  s.records = records;
  return ContainerBytes({{kProduct, SubBlockBytes(s)}});
}

// The correction record as the library reads it from a container holding it.
inline tagDUST_CORRECT_PARAM Params(const Record& r = Record{}) {
  const auto c = ContainerWith({r});
  tagDUST_IMAGE_INFO vis{};
  // The request repeats the record's own resolution, inversion and level, so it asks for exactly
  // the one record the container holds.
  vis.xResolution = r.resolution;
  vis.inverted = UInt8(r.inverted);
  tagDUST_CORRECT_PARAM p{};
  tagDUST_SCALE_PARAM s{};
  // A record the reader refuses ends the process, so no test goes on with a zeroed parameter
  // block.
  if (Set_Correct_Param(c.data(), UInt32(c.size()), &vis, &p, &s, kProduct, UInt16(r.level)) !=
      kDustOK)
    std::abort();
  return p;
}

// A synthetic film frame: a textured visible image and its infrared strip,
// evenly bright but for painted defects (a curved scratch 3 pixels wide and
// 20 round spots of 2 to 12 pixels) that also darken the visible image
// (brighten it when inverted). The infrared is shifted so that visible pixel
// (x + dx * stepX, y + dy * stepY) lies over work pixel (x, y).
struct FrameSpec {
  UInt32 width = 480, lines = 360, dpi = 1200;
  UInt8 channels = 1, bits = 8, inverted = 0;
  // The shift is counted in steps: dx = 2 with stepX = 2 moves the infrared by 4 pixels.
  int dx = 0, dy = 0, stepX = 1, stepY = 1;
  bool defects = true;
  double coverPercent = 0;  // more spots until this share of the frame is covered
  UInt32 xPosition = 4000;  // of the visible frame, pixels at dpi
  UInt8 irClean = 200, irDefect = 30;
};

struct Frame {
  FrameSpec frameSpec;
  tagDUST_IMAGE_INFO vis{}, ir{};
  std::vector<UInt8> clean;    // the visible frame without defects
  std::vector<UInt8> visible;  // as scanned: with defects
  std::vector<UInt8> infrared;
  std::vector<UInt8> mask;  // 1 where a defect is painted, in visible pixels
  UInt32 irMargin = 0;      // infrared pixels left of the visible frame

  // Channels are interleaved and 16-bit samples have their low byte first. In a 16-bit colour
  // frame, channel 1 of pixel 2 starts at byte 2 * 6 + 2 = 14 of its line.
  UInt32 Sample(const std::vector<UInt8>& image, UInt32 x, UInt32 y, int c) const {
    const UInt8* p = image.data() + size_t(y) * vis.bytesPerLine +
                     size_t(x) * vis.channels * vis.bits / 8 + c * vis.bits / 8;
    return vis.bits == 16 ? UInt32(p[0] | (p[1] << 8)) : p[0];
  }
};

// Stays between 0.16 and 0.84, since the waves add at most 0.34 to either side of the middle. s
// stretches the pattern with the resolution: at s = 2 pixel 46 has the value pixel 23 has at s =
// 1.
inline double Texture(UInt32 x, UInt32 y, int c, double s) {
  const double fx = x / s, fy = y / s;
  return 0.5 + 0.28 * std::sin(fx / 23.0 + c) * std::cos(fy / 31.0 - c) +
         0.06 * std::sin((fx + 2 * fy) / 15.0 + 2 * c);
}

inline Frame MakeFrame(const FrameSpec& frameSpec) {
  Frame f;
  f.frameSpec = frameSpec;
  const float s = DustIrScale(frameSpec.dpi);
  // The infrared strip is wider than the frame by 120 pixels times the scale, and half of that
  // lies to the left. Its position is the frame's less this margin, in unsigned arithmetic, so
  // xPosition must not be smaller than the margin.
  f.irMargin = UInt32(60.0f * s);
  f.vis = {frameSpec.width,    frameSpec.lines, frameSpec.dpi, frameSpec.dpi,     0, frameSpec.xPosition, 0,
           frameSpec.channels, frameSpec.bits,  1,        frameSpec.inverted};
  f.vis.bytesPerLine = frameSpec.width * frameSpec.channels * frameSpec.bits / 8;
  f.ir = {UInt32(float(frameSpec.width) + 120.0f * s),
          frameSpec.lines,
          frameSpec.dpi,
          frameSpec.dpi,
          0,
          frameSpec.xPosition - f.irMargin,
          0,
          1,
          8,
          0,
          0};
  f.ir.bytesPerLine = f.ir.width;
  const UInt32 W = frameSpec.width, H = frameSpec.lines;
  f.mask.assign(size_t(W) * H, 0);
  if (frameSpec.defects) {
    // Scratch: a gentle arc across the middle of the frame.
    const double ds = frameSpec.dpi / 1200.0;
    const UInt32 x0 = W / 8, x1 = W - W / 8;
    for (UInt32 x = x0; x < x1; ++x) {
      const double t = double(x - x0) / (x1 - x0);
      const int yc = int(H * 0.45 + H * 0.12 * std::sin(3.1 * t) + 0.5);
      for (int d = -1; d <= 1; ++d) f.mask[size_t(yc + d) * W + x] = 1;
    }
    (void)ds;
    // Spots: 2 to 12 pixels across, spread over the frame away from its edges.
    UInt32 seed = 12345;
    // A generator with a fixed seed, so the same FrameSpec gives the same spots on each run.
    auto next = [&]() { return seed = seed * 1103515245u + 12345u, (seed >> 16) & 0x7FFF; };
    // Centres keep 40 pixels from the borders, which also holds the 7-pixel box below inside the
    // mask. With defects on, width and lines must both exceed 80, or the remainder has no valid
    // divisor.
    const UInt32 edge = 40;
    const double target = frameSpec.coverPercent / 100.0 * W * H;
    size_t covered = 0;
    // At least 20 spots, then more until the share is reached. The scratch is not counted, and
    // coverPercent must stay under what fits inside the 40-pixel border for the loop to end.
    for (int i = 0; i < 20 || covered < target; ++i) {
      // Diameters run from 2 at i = 0 to 2 + 190 / 19 = 12 at i = 19 and then start over.
      const int diameter = 2 + (i % 20 * 10) / 19;
      const UInt32 cx = edge + next() % (W - 2 * edge);
      const UInt32 cy = edge + next() % (H - 2 * edge);
      const double r = diameter / 2.0;
      for (int yy = -7; yy <= 7; ++yy)
        for (int xx = -7; xx <= 7; ++xx) {
          // Even diameters are centred on a pixel corner and odd ones on a pixel's middle, which
          // keeps spots symmetric: 2 gives a square of 2 by 2 pixels, 3 one of 3 by 3.
          const double px = xx + 0.5 - (diameter % 2 ? 0.5 : 0.0);
          const double py = yy + 0.5 - (diameter % 2 ? 0.5 : 0.0);
          if (px * px + py * py > r * r) continue;
          UInt8& m = f.mask[size_t(cy + yy) * W + cx + xx];
          // A pixel already painted adds nothing, so overlapping spots do not inflate the share.
          covered += !m;
          m = 1;
        }
    }
  }
  const UInt32 maxv = frameSpec.bits == 16 ? 65535 : 255;
  f.clean.assign(size_t(f.vis.bytesPerLine) * H, 0);
  f.visible = f.clean;
  for (UInt32 y = 0; y < H; ++y)
    for (UInt32 x = 0; x < W; ++x)
      for (int c = 0; c < frameSpec.channels; ++c) {
        const UInt32 v = UInt32(Texture(x, y, c, frameSpec.dpi / 1200.0) * maxv + 0.5);
        UInt32 d = v;
        // A defect leaves a fifth of the value, or of the distance to white when inverted: 155 at
        // 8 bits becomes 31, or 255 - 100 / 5 = 235.
        if (f.mask[size_t(y) * W + x]) d = frameSpec.inverted ? maxv - (maxv - v) / 5 : v / 5;
        const size_t at = size_t(y) * f.vis.bytesPerLine +
                          size_t(x) * frameSpec.channels * frameSpec.bits / 8 + c * frameSpec.bits / 8;
        f.clean[at] = UInt8(v);
        f.visible[at] = UInt8(d);
        if (frameSpec.bits == 16) f.clean[at + 1] = UInt8(v >> 8), f.visible[at + 1] = UInt8(d >> 8);
      }
  f.infrared.assign(size_t(f.ir.bytesPerLine) * H, frameSpec.irClean);
  for (UInt32 y = 0; y < H; ++y)
    for (UInt32 x = 0; x < W; ++x) {
      if (!f.mask[size_t(y) * W + x]) continue;
      // The relation given above FrameSpec is solved for the infrared pixel, so the shift is
      // subtracted. Signed arithmetic lets a result left of or above the strip be recognised and
      // dropped.
      const long wx = long(x) - long(frameSpec.dx) * frameSpec.stepX;
      const long wy = long(y) - long(frameSpec.dy) * frameSpec.stepY;
      if (wy < 0 || wy >= long(H) || wx + long(f.irMargin) < 0 || wx + f.irMargin >= f.ir.width)
        continue;
      f.infrared[size_t(wy) * f.ir.bytesPerLine + size_t(wx + f.irMargin)] = frameSpec.irDefect;
    }
  return f;
}

// The two raw files the attachment writes, in this test's scratch folder.
struct FramePaths {
  std::string visible, infrared;
  FSSpec visibleSpec{}, irSpec{};
};

// Opening for writing empties the file first, so a second call restores content the library has
// changed. An empty vector leaves an empty file.
inline void WriteBytes(const std::string& path, const std::vector<UInt8>& bytes) {
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) std::abort();
  if (!bytes.empty()) std::fwrite(bytes.data(), 1, bytes.size(), f);
  std::fclose(f);
}

// A file that cannot be opened gives an empty vector, the same as an empty file.
inline std::vector<UInt8> ReadBytes(const std::string& path) {
  std::vector<UInt8> out;
  std::FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) return out;
  UInt8 buf[65536];
  size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) out.insert(out.end(), buf, buf + n);
  std::fclose(f);
  return out;
}

// The names depend on name alone, so a second frame written under the same one replaces the first.
inline FramePaths WriteFrameFiles(const Frame& f, const std::string& name = "frame") {
  const char* tmp = std::getenv("TMPDIR");
  FramePaths p;
  p.visible = std::string(tmp ? tmp : "/tmp") + "/~Vis" + name + ".tmp";
  p.infrared = std::string(tmp ? tmp : "/tmp") + "/~Ir" + name + ".tmp";
  WriteBytes(p.visible, f.visible);
  WriteBytes(p.infrared, f.infrared);
  vx::FSSpecFromPath(p.visible, &p.visibleSpec);
  vx::FSSpecFromPath(p.infrared, &p.irSpec);
  return p;
}

}  // namespace dusttest
