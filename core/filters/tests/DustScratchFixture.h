// Containers with a dust and scratch removal block made to order, images
// with painted specks, and a driver that feeds an image to the module in
// bands and collects what comes out.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "core/filters/DustScratchInternal.h"

namespace murl2test {

// Exactly 16 bytes, padded with spaces, matching the default id in ProductEntry. Filter passes
// this pointer to both module calls, so a change here must be made there too.
inline const UInt8* Product() { return reinterpret_cast<const UInt8*>("QLS-7100R       "); }

// One 32-byte entry of the third table. SubBlock puts resolution and level in bytes 0 to 2 and the
// rest from byte 16 on; the bytes it doesn't write stay zero.
struct PhotoEntry {
  UInt16 resolution = 300;
  UInt8 level = 0;
  UInt8 nearDistance = 1, farDistance = 2;
  UInt16 edgeThreshold = 60;
  UInt8 widthR = 24, cluster = 60, widthG = 24, widthB = 24;
  UInt16 radius10 = 20;
  UInt8 medianDifference = 20;
};

struct TextEntry {
  UInt16 resolution = 300;
  UInt8 level = 0;
  UInt16 radius10 = 20;
  UInt8 lightMin = 40, lightBackground = 12, lightKeep = 6, lightPercent = 50;
  UInt8 darkMin = 40, darkBackground = 12, darkKeep = 6, darkPercent = 50;
};

// Each vector becomes one table in SubBlock, and an empty vector still yields a 16-byte table head
// with count 0. The defaults hold an entry for resolution 300, level 0 and type 0x3000, which are
// also the defaults of Filter.
struct Block {
  std::vector<UInt16> resolutions{300};
  std::vector<std::pair<UInt16, UInt8>> types{
      {0, 1}, {0x1000, 2}, {0x2000, 1}, {0x3000, 1}, {0xF000, 0}};
  UInt8 gammaNumerator = 1, gammaDenominator = 1;
  std::vector<PhotoEntry> photo{PhotoEntry{}};
  std::vector<TextEntry> text{TextEntry{}};
};

// Stores the low byte first and drops the bits above 16, so 0x0104 becomes 04 01. The vector must
// already reach past at + 1, as nothing here grows it.
inline void Put16(std::vector<UInt8>& b, size_t at, UInt32 v) {
  b[at] = UInt8(v);
  b[at + 1] = UInt8(v >> 8);
}
inline void Put32(std::vector<UInt8>& b, size_t at, UInt32 v) {
  Put16(b, at, v & 0xFFFF);
  Put16(b, at + 2, v >> 16);
}

// Lays out a 32-byte head, four tables in fixed order and a 16-byte trailer. A default Block gives
// tables at 32, 64, 160 and 208, the trailer at 256 and 272 bytes in all.
inline std::vector<UInt8> SubBlock(const Block& k) {
  std::vector<UInt8> b(32);
  std::memcpy(b.data(), "FTPPSB  ", 8);
  Put32(b, 8, 0x00020001);
  // Appends a zeroed table with its count in the head and returns its offset. An offset stays
  // valid when a later resize moves the storage; a pointer would not.
  auto table = [&b](size_t count, size_t entrySize) {
    const size_t at = b.size();
    b.resize(at + 16 + count * entrySize);
    Put32(b, at, UInt32(count));
    return at;
  };
  size_t at = table(k.resolutions.size(), 16);
  for (size_t i = 0; i < k.resolutions.size(); ++i) Put16(b, at + 16 + 16 * i, k.resolutions[i]);
  at = table(k.types.size(), 16);
  for (size_t i = 0; i < k.types.size(); ++i) {
    Put16(b, at + 16 + 16 * i, k.types[i].first);
    b[at + 18 + 16 * i] = k.types[i].second;
  }
  at = table(k.photo.size(), 32);
  // These two bytes sit in the table head, so they are shared by all photo entries.
  b[at + 4] = k.gammaNumerator;
  b[at + 5] = k.gammaDenominator;
  for (size_t i = 0; i < k.photo.size(); ++i) {
    const PhotoEntry& e = k.photo[i];
    const size_t p = at + 16 + 32 * i;
    Put16(b, p, e.resolution);
    b[p + 2] = e.level;
    b[p + 16] = e.nearDistance;
    b[p + 17] = e.farDistance;
    Put16(b, p + 18, e.edgeThreshold);
    b[p + 20] = e.widthR;
    b[p + 21] = e.cluster;
    b[p + 22] = e.widthG;
    b[p + 23] = e.widthB;
    Put16(b, p + 24, e.radius10);
    b[p + 26] = e.medianDifference;
  }
  at = table(k.text.size(), 32);
  for (size_t i = 0; i < k.text.size(); ++i) {
    const TextEntry& e = k.text[i];
    const size_t p = at + 16 + 32 * i;
    Put16(b, p, e.resolution);
    b[p + 2] = e.level;
    Put16(b, p + 16, e.radius10);
    // The light values fill bytes 20 to 23 and the dark ones 26 to 29; bytes 24 and 25 between
    // them stay zero.
    const UInt8 v[] = {e.lightMin, e.lightBackground, e.lightKeep, e.lightPercent};
    const UInt8 d[] = {e.darkMin, e.darkBackground, e.darkKeep, e.darkPercent};
    std::memcpy(&b[p + 20], v, 4);
    std::memcpy(&b[p + 26], d, 4);
  }
  const size_t trailer = b.size();
  b.resize(trailer + 16);
  std::memcpy(&b[trailer], "FTPPSB  ", 8);
  Put32(b, trailer + 8, 0xFFFFFFFF);
  std::memcpy(&b[trailer + 12], "/end", 4);
  // Written last because the total, trailer included, is known only now.
  Put32(b, 12, UInt32(b.size()));
  return b;
}

struct ProductEntry {
  std::vector<UInt8> sub;
  // Container copies 16 bytes from here whatever the length, so a shorter id needs padding with
  // spaces.
  std::string id = "QLS-7100R       ";
  UInt16 option = 0;  // the u16 at +20
  UInt32 word = 0;    // the u32 at +16
};

// A container with a directory entry of `decoyOption` before the real one
// when that is not 0, so a reader taking it would find a broken block.
inline std::vector<UInt8> Container(const std::vector<ProductEntry>& products,
                                    UInt16 decoyOption = 0) {
  const size_t entries = decoyOption ? 2 : 1;
  // The block follows a 32-byte head and 16 bytes per directory entry: offset 48, or 64 with a
  // decoy.
  const size_t blockAt = 32 + 16 * entries;
  std::vector<UInt8> c(blockAt + 32 + 32 * products.size());
  std::memcpy(c.data(), "VXIPPDEF", 8);
  Put32(c, 8, 0x10000);
  Put32(c, 16, UInt32(entries));
  std::vector<size_t> subAt;
  for (const ProductEntry& p : products) {
    // Offsets count from the start of the block, not of the container. With one product its
    // sub-block is at 32 + 32 = 64. The offset must be taken before the insert moves the end.
    subAt.push_back(c.size() - blockAt);
    c.insert(c.end(), p.sub.begin(), p.sub.end());
  }
  const size_t blockSize = c.size() - blockAt;
  std::memcpy(&c[blockAt], "IPPB    ", 8);
  Put32(c, blockAt + 8, 0x10400);
  Put32(c, blockAt + 12, UInt32(blockSize));
  Put32(c, blockAt + 16, UInt32(products.size()));
  for (size_t i = 0; i < products.size(); ++i) {
    const size_t e = blockAt + 32 + 32 * i;
    std::memcpy(&c[e], products[i].id.data(), 16);
    Put32(c, e + 16, products[i].word);
    Put16(c, e + 20, products[i].option);
    Put32(c, e + 24, UInt32(products[i].sub.size()));
    Put32(c, e + 28, UInt32(subAt[i]));
  }
  size_t dir = 32;
  if (decoyOption) {
    Put32(c, dir, 0x10400);
    Put16(c, dir + 4, decoyOption);
    Put32(c, dir + 8, 64);
    Put32(c, dir + 12, 0);  // the container head: no module block there
    dir += 16;
  }
  // The option at dir + 4 is not written and stays 0, which tells this entry from the decoy.
  Put32(c, dir, 0x10400);
  Put32(c, dir + 8, UInt32(blockSize));
  Put32(c, dir + 12, UInt32(blockAt));
  Put32(c, 12, UInt32(c.size()));
  return c;
}

inline std::vector<UInt8> Container(const Block& k) {
  return Container({ProductEntry{SubBlock(k)}});
}

// An image of packed pixels.
struct Image {
  UInt32 width = 0, height = 0, bits = 8, rowBytes = 0;
  std::vector<UInt8> pixels;

  Image() = default;
  // Here pad is the number of unused bytes at the end of each row: 10 pixels of 24 bits with pad 2
  // give rowBytes 32. The pixels initializer reads rowBytes, so rowBytes must stay declared before
  // it.
  Image(UInt32 w, UInt32 h, UInt32 b, UInt32 pad = 0)
      : width(w), height(h), bits(b), rowBytes(w * (b / 8) + pad), pixels(size_t(rowBytes) * h) {}
  int Channels() const { return bits == 24 || bits == 48 ? 3 : 1; }
  bool Wide() const { return bits == 16 || bits == 48; }
  // Sample c of pixel (x, y) as a level 0..255 (the high byte of 16 bits).
  UInt16 Get(UInt32 x, UInt32 y, int c) const {
    // Returns the stored sample unchanged, so 16-bit images give the full 0 to 65535; Level does
    // the reduction to 8 bits.
    const UInt8* p = &pixels[size_t(y) * rowBytes + size_t(x) * (bits / 8)];
    if (!Wide()) return p[c];
    UInt16 v;
    // Copied bytewise because an odd pad can leave a 16-bit sample at an odd offset.
    std::memcpy(&v, p + 2 * c, 2);
    return v;
  }
  void Set(UInt32 x, UInt32 y, int c, UInt16 v) {
    UInt8* p = &pixels[size_t(y) * rowBytes + size_t(x) * (bits / 8)];
    if (!Wide())
      p[c] = UInt8(v);
    else
      std::memcpy(p + 2 * c, &v, 2);
  }
  // Sets every channel to a level (16 bits: level x 257).
  void Paint(UInt32 x, UInt32 y, UInt8 level) {
    // Multiplying by 257 repeats the byte, so 0x80 becomes 0x8080 and Level gets 0x80 back.
    for (int c = 0; c < Channels(); ++c) Set(x, y, c, Wide() ? UInt16(level * 257) : level);
  }
  void Fill(UInt8 level) {
    for (UInt32 y = 0; y < height; ++y)
      for (UInt32 x = 0; x < width; ++x) Paint(x, y, level);
  }
  UInt8 Level(UInt32 x, UInt32 y, int c) const {
    return Wide() ? UInt8(Get(x, y, c) >> 8) : UInt8(Get(x, y, c));
  }
};

// A nonzero status means the run stopped at that call; the other members then hold only the bands
// finished before it.
struct RunResult {
  UInt8 status = 0;
  Image out;
  std::vector<UInt32> linesOut;  // per band
  std::vector<UInt32> originY;   // per band, as filled into the source record
};

// Feeds `in` in bands of the given heights (the last one takes the rest)
// and collects every output line in order; `inPlace` hands each band in its
// destination buffer.
inline RunResult Filter(const Image& in, const std::vector<UInt8>& container,
                        const std::vector<UInt32>& heights, UInt16 level = 0, SInt16 type = 0x3000,
                        UInt32 resolution = 300, bool inPlace = false) {
  RunResult r;
  // Starts with no rows but the same rowBytes as the input, so whole rows can be appended, padding
  // included.
  r.out = Image(in.width, 0, in.bits, in.rowBytes - in.width * (in.bits / 8));
  UInt32 extra = 0;
  r.status = Murl2BandHeight(&extra, resolution, resolution, level, UInt16(type), Product(),
                             container.data(), UInt32(container.size()));
  if (r.status) return r;
  UInt32 y = 0;
  for (size_t i = 0; y < in.height; ++i) {
    UInt32 h = i < heights.size() ? heights[i] : in.height - y;
    // A height of 0 is raised to 1 so that the loop advances, and the cap keeps the band inside
    // the image. Ten rows with heights {4, 0} run as bands of 4, 1 and 5.
    h = std::min(std::max<UInt32>(h, 1), in.height - y);
    tagMURL2_IMAGE_INFO src{in.width,   in.rowBytes,     h, 0, 0xFFFFFFFF, resolution,
                            resolution, UInt16(in.bits), 0};
    // An image that fits in one band gets both flags.
    if (y == 0) src.BandFlags |= kMurl2FirstBand;
    if (y + h == in.height) src.BandFlags |= kMurl2LastBand;
    // Leaves room for the extra lines reported by Murl2BandHeight on top of the band's own.
    std::vector<UInt8> dst(size_t(h + extra) * in.rowBytes);
    // Each band in a block of its own size, so that a read past it is caught.
    const UInt8* from = &in.pixels[size_t(y) * in.rowBytes];
    std::vector<UInt8> own(from, from + size_t(h) * in.rowBytes);
    const UInt8* band = own.data();
    if (inPlace) {
      std::copy(own.begin(), own.end(), dst.begin());
      band = dst.data();
    }
    tagMURL2_IMAGE_INFO dstInfo{};
    r.status = Murl2Execute(&dstInfo, dst.data(), &src, band, level, type, Product(),
                            container.data(), UInt32(container.size()));
    if (r.status) return r;
    r.linesOut.push_back(dstInfo.ImageLength);
    r.originY.push_back(src.OriginY);
    // Takes only the lines reported in ImageLength, which need not equal h; the rest of dst is
    // dropped.
    r.out.pixels.insert(r.out.pixels.end(), dst.begin(),
                        dst.begin() + ptrdiff_t(dstInfo.ImageLength) * in.rowBytes);
    r.out.height += dstInfo.ImageLength;
    // Advances by the lines fed in, not by those that came out.
    y += h;
  }
  return r;
}

}  // namespace murl2test
