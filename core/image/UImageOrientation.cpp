// Mirror and rotation. Mirror pixels are counted from each row's width,
// so rows padded beyond their pixels mirror correctly too.

#include <cstring>
#include <utility>

#include "core/image/PixelAccess.h"
#include "core/image/UImage.h"

using vx::pixels::Row;

namespace {

// Zero means a depth the callers leave alone, which includes 32 bits. The largest result, 6, is
// also the size of the swap buffer in DoInversion.
UInt32 PixelBytes(UInt32 bits) {
  switch (bits) {
    case 8:
      return 1;
    case 16:
      return 2;
    case 24:
      return 3;
    case 48:
      return 6;
    default:
      return 0;
  }
}

// The leftmost pixel is the highest bit: pixel 10 is bit 0x20 of byte 1.
bool GetBit(const UInt8* row, UInt32 x) { return row[x / 8] & (0x80 >> (x % 8)); }

void PutBit(UInt8* row, UInt32 x, bool set) {
  const UInt8 bit = UInt8(0x80 >> (x % 8));
  if (set)
    row[x / 8] |= bit;
  else
    row[x / 8] &= UInt8(~bit);
}

}  // namespace

void UImage::DoInversion(const SImageParam* image) {
  const UInt32 bits = image->bitsPerPixel;
  const UInt32 w = image->width;
  if (bits == 1) {
    for (UInt32 y = 0; y < image->height; ++y) {
      UInt8* p = Row(image, y);
      // Pixels are swapped in pairs from both ends, so an odd middle one stays: a width of 5 swaps
      // 0 with 4 and 1 with 3.
      for (UInt32 k = 0; k < w / 2; ++k) {
        bool a = GetBit(p, k), b = GetBit(p, w - 1 - k);
        PutBit(p, k, b);
        PutBit(p, w - 1 - k, a);
      }
    }
    return;
  }
  const UInt32 n = PixelBytes(bits);
  if (!n) return;
  UInt8 tmp[6];
  for (UInt32 y = 0; y < image->height; ++y) {
    UInt8* p = Row(image, y);
    for (UInt32 k = 0; k < w / 2; ++k) {
      UInt8* a = p + size_t(k) * n;
      UInt8* b = p + size_t(w - 1 - k) * n;
      std::memcpy(tmp, a, n);
      std::memcpy(a, b, n);
      std::memcpy(b, tmp, n);
    }
  }
}

// Direction 1 is a quarter turn clockwise, 2 a half turn and 3 a quarter turn anticlockwise. The
// destination must not overlap the source, since pixels are written before others are read.
void UImage::DoRotate(const SImageParam* source, UInt8 direction, Ptr destination) {
  if (source->bitsPerPixel == 1) {
    DoRotateBW(source, direction, destination);
    return;
  }
  const UInt32 n = PixelBytes(source->bitsPerPixel);
  if (!n || direction < 1 || direction > 3) return;
  const UInt32 w = source->width, h = source->height;
  auto* out = reinterpret_cast<UInt8*>(destination);
  if (direction == 2) {
    for (UInt32 y = 0; y < h; ++y) {
      const UInt8* s = Row(source, h - 1 - y);
      // A half turn keeps the source's row length, so the destination needs height * rowBytes
      // bytes; a quarter turn packs its rows instead.
      UInt8* d = out + size_t(y) * source->rowBytes;
      for (UInt32 x = 0; x < w; ++x) std::memcpy(d + size_t(x) * n, s + size_t(w - 1 - x) * n, n);
    }
    return;
  }
  // A quarter turn: width rows of height pixels.
  const size_t outRow = size_t(h) * n;
  for (UInt32 r = 0; r < w; ++r) {
    UInt8* d = out + r * outRow;
    for (UInt32 x = 0; x < h; ++x) {
      // For direction 1 the first output pixel comes from the bottom left of the source, for
      // direction 3 from the top right.
      const UInt8* s = direction == 1 ? Row(source, h - 1 - x) + size_t(r) * n
                                      : Row(source, x) + size_t(w - 1 - r) * n;
      std::memcpy(d + size_t(x) * n, s, n);
    }
  }
}

void UImage::DoRotateBW(const SImageParam* source, UInt8 direction, Ptr destination) {
  if (source->bitsPerPixel != 1 || direction < 1 || direction > 3) return;
  const UInt32 w = source->width, h = source->height;
  auto* out = reinterpret_cast<UInt8*>(destination);
  if (direction == 2) {
    for (UInt32 y = 0; y < h; ++y) {
      const UInt8* s = Row(source, h - 1 - y);
      UInt8* d = out + size_t(y) * source->rowBytes;
      // PutBit changes one bit only, so the padding bits at the end of a row keep what the
      // destination held before.
      for (UInt32 x = 0; x < w; ++x) PutBit(d, x, GetBit(s, w - 1 - x));
    }
    return;
  }
  // Rows are rounded up to whole bytes: a source 10 pixels high gives output rows of 2 bytes.
  const size_t outRow = (size_t(h) + 7) / 8;
  for (UInt32 r = 0; r < w; ++r) {
    UInt8* d = out + r * outRow;
    for (UInt32 x = 0; x < h; ++x) {
      bool bit =
          direction == 1 ? GetBit(Row(source, h - 1 - x), r) : GetBit(Row(source, x), w - 1 - r);
      PutBit(d, x, bit);
    }
  }
}
