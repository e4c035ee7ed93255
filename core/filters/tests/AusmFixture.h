// Test fixtures of the adaptive unsharp mask: a parameter container built
// in memory with one unsharp-mask block, images, and a driver that runs a
// whole image through the module in bands of chosen heights.
#pragma once

#include <array>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "core/filters/AdaptiveUnsharpMask.h"

namespace ausmtest {

// The name is padded with spaces to 16 characters because Container() copies exactly 16 bytes of
// it into the product entry.
inline const UInt8* Product() { return reinterpret_cast<const UInt8*>("QLS-7100R       "); }

// One channel's values in file units. The thresholds must satisfy t1 <= t2 <= t3, equal ones being
// accepted; a t1 of 20 loads as 2.0.
struct Channel {
  UInt16 smoothing = 50, reserved = 0, sharpening = 150;
  UInt16 t1 = 20, t2 = 60, t3 = 200;  // tenths
};

// The defaults form an entry that Reflective() matches at any resolution, so a test changes just
// the field it is about. Radii are in tenths: 15 is 1.5, the smallest value accepted.
struct Entry {
  UInt8 film = 0, negative = 0, filmMode = 0, documentClass = 0, variant = 0;
  UInt32 maxResolution = 0xFFFFFFFF;
  UInt8 selector = 1;
  UInt8 seepOn = 0;
  UInt16 seepRadius = 15;
  UInt32 curve = 0;
  UInt8 ausmOn = 1;
  UInt16 ausmRadius = 15;
  UInt8 shape = 1;
  Channel channel[3];
};

// y0..y4 then x0..x4, thousandths.
using Curve = std::array<UInt16, 10>;
inline Curve DefaultCurve() { return {1000, 600, 300, 100, 0, 0, 100, 250, 500, 1000}; }

// As it stands this describes a valid block: one curve, one entry whose curve index 0 points at
// it, and no class records, so document types fall to class 0. The records of table 1 get room but
// their bytes stay zero.
struct Block {
  std::vector<std::pair<UInt16, UInt8>> classes;  // key, class
  std::vector<Curve> curves{DefaultCurve()};
  std::vector<Entry> entries{Entry{}};
  UInt32 table1Count = 1;
};

inline void Put16(std::vector<UInt8>& b, size_t at, UInt16 v) {
  b[at] = UInt8(v);
  b[at + 1] = UInt8(v >> 8);
}
inline void Put32(std::vector<UInt8>& b, size_t at, UInt32 v) {
  for (int i = 0; i < 4; ++i) b[at + i] = UInt8(v >> (8 * i));
}
// Each byte is widened before its shift, since a byte of 0x80 or more moved up by 24 would not fit
// the signed int it otherwise promotes to.
inline UInt32 Get32(const std::vector<UInt8>& b, size_t at) {
  return UInt32(b[at]) | UInt32(b[at + 1]) << 8 | UInt32(b[at + 2]) << 16 | UInt32(b[at + 3]) << 24;
}

// Lays the tables out back to back: a 32-byte head, then four tables, each with a 16-byte head and
// records of 16, 16, 32 and 96 bytes, then a 16-byte trailer. For a default Block t2 is 64, t3 is
// 80, t4 is 128 and the size is 256. Tests that patch the bytes rely on these positions.
inline std::vector<UInt8> SubBlock(const Block& k) {
  const size_t t2 = 48 + 16 * k.table1Count;
  const size_t t3 = t2 + 16 + 16 * k.classes.size();
  const size_t t4 = t3 + 16 + 32 * k.curves.size();
  const size_t size = t4 + 16 + 96 * k.entries.size() + 16;
  std::vector<UInt8> b(size, 0);
  std::memcpy(&b[0], "AUPPSB  ", 8);
  Put32(b, 8, 0x00020000);
  Put32(b, 12, UInt32(size));
  Put32(b, 32, k.table1Count);
  Put32(b, t2, UInt32(k.classes.size()));
  for (size_t i = 0; i < k.classes.size(); ++i) {
    Put16(b, t2 + 16 + 16 * i, k.classes[i].first);
    b[t2 + 16 + 16 * i + 2] = k.classes[i].second;
  }
  Put32(b, t3, UInt32(k.curves.size()));
  for (size_t i = 0; i < k.curves.size(); ++i)
    for (int j = 0; j < 5; ++j) {
      // The y values sit at the start of the 32-byte record and the x values 16 bytes in; the
      // bytes after each group stay zero.
      Put16(b, t3 + 16 + 32 * i + 2 * j, k.curves[i][j]);
      Put16(b, t3 + 16 + 32 * i + 16 + 2 * j, k.curves[i][5 + j]);
    }
  // This count is 16 bits wide, unlike the 32-bit counts of the tables before it.
  Put16(b, t4, UInt16(k.entries.size()));
  for (size_t i = 0; i < k.entries.size(); ++i) {
    const Entry& e = k.entries[i];
    const size_t at = t4 + 16 + 96 * i;
    b[at] = e.film;
    b[at + 1] = e.negative;
    b[at + 2] = e.filmMode;
    b[at + 3] = e.documentClass;
    b[at + 4] = e.variant;
    Put32(b, at + 6, e.maxResolution);
    b[at + 10] = e.selector;
    b[at + 16] = e.seepOn;
    Put16(b, at + 18, e.seepRadius);
    Put32(b, at + 20, e.curve);
    b[at + 32] = e.ausmOn;
    Put16(b, at + 34, e.ausmRadius);
    b[at + 36] = e.shape;
    for (int ch = 0; ch < 3; ++ch) {
      const Channel& c = e.channel[ch];
      // Three 16-byte channel records starting 48 bytes in fill the 96-byte entry exactly.
      const size_t cat = at + 48 + 16 * ch;
      Put16(b, cat, c.smoothing);
      Put16(b, cat + 2, c.reserved);
      Put16(b, cat + 4, c.sharpening);
      Put16(b, cat + 6, c.t1);
      Put16(b, cat + 8, c.t2);
      Put16(b, cat + 10, c.t3);
    }
  }
  // The trailer repeats the tag, then holds a mark of four 0xFF bytes and an end word. The reader
  // checks the three parts, so they must stay the last 16 bytes.
  std::memcpy(&b[size - 16], "AUPPSB  ", 8);
  Put32(b, size - 8, 0xFFFFFFFF);
  std::memcpy(&b[size - 4], "/end", 4);
  return b;
}

// Where the parts of a container built by Container() lie.
struct Layout {
  size_t directory = 32;  // the unsharp mask's directory entry
  size_t block = 0;       // module block
  size_t product = 0;     // our product entry
  size_t sub = 0;         // sub-block
};

// A container with another module's entry before ours, and a foreign
// product before our product in our block.
inline std::vector<UInt8> Container(const std::vector<UInt8>& sub, Layout* layout = nullptr) {
  const size_t block = 32 + 2 * 16 + 16;  // a little slack after the directory
  const size_t blockSize = 32 + 2 * 32 + sub.size();
  std::vector<UInt8> b(block + blockSize, 0);
  std::memcpy(&b[0], "VXIPPDEF", 8);
  Put32(b, 8, 0x10000);
  Put32(b, 12, UInt32(b.size()));
  Put32(b, 16, 2);
  // The size and offset of this entry stay zero, so a reader has to find ours by its id and cannot
  // simply take the first.
  Put32(b, 32, 0x10500);  // another module, pointing nowhere it matters
  Put32(b, 48, 0x10100);
  Put32(b, 48 + 8, UInt32(blockSize));
  Put32(b, 48 + 12, UInt32(block));
  std::memcpy(&b[block], "IPPB    ", 8);
  Put32(b, block + 8, 0x10100);
  Put32(b, block + 12, UInt32(blockSize));
  Put32(b, block + 16, 2);
  std::memcpy(&b[block + 32], "OTHER-MODEL     ", 16);
  std::memcpy(&b[block + 64], Product(), 16);
  Put32(b, block + 64 + 16, 0x5EED0001);
  Put32(b, block + 64 + 24, UInt32(sub.size()));
  // This offset counts from the start of the module block, not of the container: 96 passes the
  // block's 32-byte head and its two 32-byte product entries.
  Put32(b, block + 64 + 28, UInt32(32 + 2 * 32));
  std::memcpy(&b[block + 32 + 2 * 32], sub.data(), sub.size());
  // With the fixed directory and product counts these are 48, 80, 144 and 176, whatever the
  // sub-block holds.
  if (layout) *layout = {48, block, block + 64, block + 32 + 2 * 32};
  return b;
}

inline std::vector<UInt8> Container(const Block& k, Layout* layout = nullptr) {
  return Container(SubBlock(k), layout);
}

// Both filters get the same radius. The channels differ in each value except the reserved one, so
// settings taken from the wrong channel can show in the pixels.
inline Entry Settings(UInt16 radiusTenths, UInt8 shape, bool seep, bool ausm = true) {
  Entry e;
  e.ausmRadius = radiusTenths;
  e.seepRadius = radiusTenths;
  e.shape = shape;
  e.seepOn = seep;
  e.ausmOn = ausm;
  e.channel[0] = {40, 0, 120, 15, 50, 180};
  e.channel[1] = {60, 0, 200, 20, 80, 300};
  e.channel[2] = {20, 0, 90, 0, 30, 120};
  return e;
}

// The 0x3000 is the document type. A block without class records gives it class 0, which is what a
// default Entry asks for.
inline tagAUSM_PARAM Reflective() { return {0, 0, 0, 0x3000, 0, 1}; }

struct Image {
  UInt32 width = 0, height = 0, rowBytes = 0;
  UInt8 channels = 1, bits = 8;
  std::vector<UInt8> bytes;

  Image() = default;
  Image(UInt32 w, UInt32 h, UInt8 c, UInt8 b, UInt32 padding = 0)
      : width(w),
        height(h),
        rowBytes(w * c * b / 8 + padding),
        channels(c),
        bits(b),
        bytes(size_t(rowBytes) * h, 0) {}
  UInt32 PixelBytes() const { return channels * bits / 8; }
  UInt32 Max() const { return bits == 16 ? 65535 : 255; }
  UInt32 Get(UInt32 x, UInt32 y, int ch) const {
    const UInt8* p = &bytes[size_t(y) * rowBytes + size_t(x) * PixelBytes()];
    if (bits == 8) return p[ch];
    // Copied bytewise because odd row padding can put 16-bit samples at odd addresses.
    UInt16 v;
    std::memcpy(&v, p + 2 * ch, 2);
    return v;
  }
  void Set(UInt32 x, UInt32 y, int ch, UInt32 v) {
    UInt8* p = &bytes[size_t(y) * rowBytes + size_t(x) * PixelBytes()];
    if (bits == 8) {
      p[ch] = UInt8(v);
    } else {
      const UInt16 s = UInt16(v);
      std::memcpy(p + 2 * ch, &s, 2);
    }
  }
  tagAUSM_IMAGE_INFO Info(UInt32 resolution = 600) const {
    return {width, rowBytes, height, resolution, resolution, channels, bits};
  }
  // Pixels only, without the padding at the rows' ends.
  bool SamePixels(const Image& o) const {
    // Each image steps by its own rowBytes, so differently padded images compare equal. Both must
    // have the same size and sample format.
    for (UInt32 y = 0; y < height; ++y)
      if (std::memcmp(&bytes[size_t(y) * rowBytes], &o.bytes[size_t(y) * o.rowBytes],
                      width * PixelBytes()) != 0)
        return false;
    return true;
  }
};

// Edges, gradients and noise, so every branch of the dosage is met.
inline Image TestImage(UInt32 w, UInt32 h, UInt8 c, UInt8 b, UInt32 seed = 1) {
  // The padding is 5 bytes at 8 bits and 10 at 16, so code that takes the row length for width
  // times pixel size reads the wrong samples.
  Image im(w, h, c, b, 5 * b / 8);
  UInt32 r = seed * 2654435761u + 12345;
  for (UInt32 y = 0; y < h; ++y)
    for (UInt32 x = 0; x < w; ++x)
      for (int ch = 0; ch < c; ++ch) {
        r = r * 1103515245u + 12345;
        // Blocks of 7 by 5 pixels step between 0, 90 and 180, with a ramp of 0 to 39 on top. Noise
        // can lift the sum to 278, hence the clamp to 255.
        UInt32 base = ((x / 7 + y / 5 + ch) % 3) * 90 + (x * 3 + y * ch) % 40;
        // Of every 11 columns, 5 get noise of 0 to 2 and 6 get 0 to 59, giving both calm and busy
        // areas.
        UInt32 noise = (r >> 16) % (x % 11 < 5 ? 3 : 60);
        UInt32 v = std::min<UInt32>(255, base + noise);
        if (b == 16) v = v * 257 + ((r >> 8) & 0xFF);
        im.Set(x, y, ch, v);
      }
  return im;
}

// Runs the image through the module: bands of the heights `nextBand`
// answers, then empty bands until every row is out. Each call's destination
// holds `destinationRows` rows (0: as many as the band).
inline UInt8 RunImage(const std::vector<UInt8>& container, const tagAUSM_PARAM& param,
                      const Image& in, Image* out, const std::function<UInt32(UInt32)>& nextBand,
                      UInt32 destinationRows = 0, UInt32 destinationPadding = 3) {
  *out = Image(in.width, in.height, in.channels, in.bits, destinationPadding);
  tagAUSM_IMAGE_INFO src = in.Info(), dst = out->Info();
  if (UInt8 st =
          AusmInit(container.data(), UInt32(container.size()), Product(), &param, &src, &dst))
    return st;
  UInt32 sent = 0, got = 0, idle = 0;
  std::vector<UInt8> band, target;
  while (got < in.height) {
    // An answer larger than what is left is cut to the remaining rows, and an answer of 0 gives an
    // empty band in mid-image.
    UInt32 h = sent < in.height ? std::min(nextBand(sent), in.height - sent) : 0;
    tagAUSM_IMAGE_INFO info = in.Info();
    info.height = h;
    band.assign(in.bytes.begin() + size_t(sent) * in.rowBytes,
                in.bytes.begin() + size_t(sent + h) * in.rowBytes);
    // An empty band still passes a valid pointer and a non-zero size; only info.height says that
    // it has no rows.
    if (band.empty()) band.resize(in.rowBytes);
    const UInt32 rows = destinationRows ? destinationRows : std::max<UInt32>(h, 1);
    // The fill makes rows that the module reports but does not write show up as wrong pixels.
    target.assign(size_t(rows) * out->rowBytes, 0xA5);
    tagAUSM_IMAGE_INFO o{};
    if (UInt8 st = AusmExec(band.data(), UInt32(band.size()), &info, target.data(),
                            UInt32(target.size()), &o)) {
      AusmEnd();
      return st;
    }
    // Checked before the copy below, which would otherwise run past the target or the output
    // image. 255 is the driver's own answer.
    if (o.height > rows || got + o.height > in.height) {
      AusmEnd();
      return 255;
    }
    for (UInt32 r = 0; r < o.height; ++r)
      std::memcpy(&out->bytes[size_t(got + r) * out->rowBytes], &target[size_t(r) * out->rowBytes],
                  in.width * in.PixelBytes());
    got += o.height;
    sent += h;
    // Counts calls in a row that return nothing once the input is used up, including the call that
    // sent the last rows. The third one ends the loop, which otherwise would never finish.
    idle = o.height || sent < in.height ? 0 : idle + 1;
    if (idle > 2) {
      AusmEnd();
      return 254;  // stuck: rows held back with nothing left to send
    }
  }
  // The status of closing is the result, so a run counts as good only if the module also ends
  // properly.
  return AusmEnd();
}

// Larger than any test image; RunImage() cuts it to the rows left.
inline UInt32 WholeImage(UInt32) { return 1u << 30; }
inline UInt32 OneRow(UInt32) { return 1; }

}  // namespace ausmtest
