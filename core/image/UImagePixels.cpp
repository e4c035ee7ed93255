// Tone tables, bit depth, grey, black and white, and the XRGB forms. Each
// operation is one pass over the rows with table lookups and integer
// arithmetic.

#include <cmath>

#include "core/image/PixelAccess.h"
#include "core/image/UImage.h"

using vx::pixels::Load16;
using vx::pixels::NewRows;
using vx::pixels::Row;
using vx::pixels::Store16;

namespace {

// This counts colour samples, not bytes: a 32-bit pixel has three samples in four bytes, so code
// that reads such pixels must step over the extra byte itself.
UInt32 Channels(UInt32 bits) { return bits == 24 || bits == 32 || bits == 48 ? 3 : 1; }

}  // namespace

// The tables are indexed by an 8-bit sample and need 256 entries. With a null destination a new
// buffer is allocated and returned for the caller to own; null comes back for an unsupported depth
// or when no buffer could be made.
Ptr UImage::DoApplyGammaAnd8bitTo16bit(const SImageParam* image, const UInt16* red,
                                       const UInt16* green, const UInt16* blue, Ptr destination) {
  const UInt32 bits = image->bitsPerPixel;
  if (bits != 8 && bits != 24 && bits != 32) return nullptr;
  const UInt32 outPixel = bits == 8 ? 2 : 6;
  // Output rows are packed and drop the X byte, so 100 pixels of 32 bits become 600 bytes whatever
  // the source's row length. A caller's own buffer must hold height times this.
  const UInt64 outRow = UInt64(image->width) * outPixel;
  Ptr out = destination ? destination : NewRows(image->height, outRow);
  if (!out) return nullptr;
  for (UInt32 y = 0; y < image->height; ++y) {
    const UInt8* s = Row(image, y);
    UInt8* d = reinterpret_cast<UInt8*>(out) + y * outRow;
    if (bits == 8) {
      // Single-channel images use the green table; red and blue are not read.
      for (UInt32 x = 0; x < image->width; ++x) Store16(d + 2 * x, green[s[x]]);
      continue;
    }
    const UInt32 step = bits / 8;
    if (bits == 32) ++s;  // past X
    for (UInt32 x = 0; x < image->width; ++x, s += step, d += 6) {
      Store16(d, red[s[0]]);
      Store16(d + 2, green[s[1]]);
      Store16(d + 4, blue[s[2]]);
    }
  }
  return out;
}

void UImage::DoApplyGammaRGB48(const SImageParam* image, const UInt16* red, const UInt16* green,
                               const UInt16* blue) {
  // The shared routine also accepts 16-bit images, so they have to be turned away here.
  if (image->bitsPerPixel != 48) return;
  DoApply16bitUserGamma(image, red, green, blue);
}

Ptr UImage::Do16bitTo8bit(const SImageParam* image, UInt8 newBuffer) {
  const UInt32 bits = image->bitsPerPixel;
  if (bits != 16 && bits != 48) return nullptr;
  const UInt64 samples = UInt64(image->width) * Channels(bits);
  // Without a new buffer the result overwrites the image's own data and that same pointer is
  // returned. The image record is not changed, so the caller must account for the new depth and
  // the packed row length.
  Ptr out = newBuffer ? NewRows(image->height, samples) : image->data;
  if (!out) return nullptr;
  // In place the packed 8-bit rows never overtake the 16-bit rows read.
  for (UInt32 y = 0; y < image->height; ++y) {
    const UInt8* s = Row(image, y);
    UInt8* d = reinterpret_cast<UInt8*>(out) + y * samples;
    // Keeping the high byte undoes the widening by 257 exactly: 200 * 257 is 51400, and 51400 >> 8
    // is 200 again.
    for (UInt64 i = 0; i < samples; ++i) d[i] = UInt8(Load16(s + 2 * i) >> 8);
  }
  return out;
}

Ptr UImage::Do8bitTo16bit(const SImageParam* image, Ptr destination) {
  const UInt32 bits = image->bitsPerPixel;
  if (bits != 8 && bits != 24 && bits != 32) return nullptr;
  const UInt32 channels = Channels(bits);
  const UInt64 outRow = UInt64(image->width) * channels * 2;
  Ptr out = destination ? destination : NewRows(image->height, outRow);
  if (!out) return nullptr;
  for (UInt32 y = 0; y < image->height; ++y) {
    const UInt8* s = Row(image, y);
    UInt8* d = reinterpret_cast<UInt8*>(out) + y * outRow;
    if (bits == 32) {
      // The factor 257 repeats the byte in both halves, so 255 becomes 65535, where 256 would
      // reach only 65280. Reading starts at s[1] to pass the X byte.
      for (UInt32 x = 0; x < image->width; ++x, s += 4, d += 6)
        for (int c = 0; c < 3; ++c) Store16(d + 2 * c, UInt16(s[1 + c] * 257));
    } else {
      for (UInt64 i = 0; i < UInt64(image->width) * channels; ++i)
        Store16(d + 2 * i, UInt16(s[i] * 257));
    }
  }
  return out;
}

void UImage::DoApply8bitUserGamma(const SImageParam* image, const UInt8* red, const UInt8* green,
                                  const UInt8* blue, Ptr destination) {
  const UInt32 bits = image->bitsPerPixel;
  if (bits != 8 && bits != 24 && bits != 32) return;
  const UInt32 step = bits / 8;
  // Entry 0 only fills the place of the X byte, so that the byte's position can serve as the
  // index; the loop below starts at 1.
  const UInt8* table[4] = {red, red, green, blue};  // by byte of a 32-bit pixel
  for (UInt32 y = 0; y < image->height; ++y) {
    const UInt8* s = Row(image, y);
    // In place each pixel stays where it is.
    UInt8* d = destination ? reinterpret_cast<UInt8*>(destination) + UInt64(y) * image->width * step
                           : Row(image, y);
    if (bits == 8) {
      for (UInt32 x = 0; x < image->width; ++x) d[x] = green[s[x]];
    } else if (bits == 24) {
      for (UInt32 x = 0; x < image->width; ++x, s += 3, d += 3) {
        d[0] = red[s[0]];
        d[1] = green[s[1]];
        d[2] = blue[s[2]];
      }
    } else {
      // The X byte is not copied, so a separate destination keeps whatever it held there.
      for (UInt32 x = 0; x < image->width; ++x, s += 4, d += 4)
        for (int c = 1; c < 4; ++c) d[c] = table[c][s[c]];
    }
  }
}

// Samples index the tables directly, so each table used needs 65536 entries. The image is changed
// in place, and a 16-bit image uses green alone.
void UImage::DoApply16bitUserGamma(const SImageParam* image, const UInt16* red, const UInt16* green,
                                   const UInt16* blue) {
  const UInt32 bits = image->bitsPerPixel;
  if (bits != 16 && bits != 48) return;
  for (UInt32 y = 0; y < image->height; ++y) {
    UInt8* p = Row(image, y);
    if (bits == 16) {
      for (UInt32 x = 0; x < image->width; ++x) Store16(p + 2 * x, green[Load16(p + 2 * x)]);
    } else {
      for (UInt32 x = 0; x < image->width; ++x, p += 6) {
        Store16(p, red[Load16(p)]);
        Store16(p + 2, green[Load16(p + 2)]);
        Store16(p + 4, blue[Load16(p + 4)]);
      }
    }
  }
}

// Two curves are applied in one pass, the second set first: a sample v becomes red[red2[v]].
// Exchanging the sets generally gives a different result.
void UImage::DoApply16bitUserGamma(const SImageParam* image, const UInt16* red, const UInt16* green,
                                   const UInt16* blue, const UInt16* red2, const UInt16* green2,
                                   const UInt16* blue2) {
  const UInt32 bits = image->bitsPerPixel;
  if (bits != 16 && bits != 48) return;
  for (UInt32 y = 0; y < image->height; ++y) {
    UInt8* p = Row(image, y);
    if (bits == 16) {
      for (UInt32 x = 0; x < image->width; ++x)
        Store16(p + 2 * x, green[green2[Load16(p + 2 * x)]]);
    } else {
      for (UInt32 x = 0; x < image->width; ++x, p += 6) {
        Store16(p, red[red2[Load16(p)]]);
        Store16(p + 2, green[green2[Load16(p + 2)]]);
        Store16(p + 4, blue[blue2[Load16(p + 4)]]);
      }
    }
  }
}

void UImage::DoColorToGray(const SImageParam* source, const SImageParam* destination,
                           UInt8 greenOnly) {
  const UInt32 in = source->bitsPerPixel, out = destination->bitsPerPixel;
  if ((in != 24 && in != 48) || (out != 8 && out != 16 && out != 24 && out != 48)) return;
  const bool wide = in == 48;
  // The destination's size sets the loops, so the source must be at least as wide and as high.
  for (UInt32 y = 0; y < destination->height; ++y) {
    const UInt8* s = Row(source, y);
    UInt8* d = Row(destination, y);
    for (UInt32 x = 0; x < destination->width; ++x) {
      UInt32 r, g, b;
      if (wide) {
        r = Load16(s + 6 * x);
        g = Load16(s + 6 * x + 2);
        b = Load16(s + 6 * x + 4);
      } else {
        r = s[3 * x];
        g = s[3 * x + 1];
        b = s[3 * x + 2];
      }
      // The weights add up to 10, so white stays white: 100, 200, 50 gives 1550 / 10 = 155. Even
      // 16-bit samples sum to at most 655350, well within 32 bits.
      const UInt32 v = greenOnly ? g : (3 * r + 6 * g + b) / 10;
      // Both depths are prepared from the one grey value, so any input depth can go to any output
      // depth: 155 is stored as 155 in 8 bits and as 39835 in 16.
      const UInt8 v8 = UInt8(wide ? v >> 8 : v);
      const UInt16 v16 = UInt16(wide ? v : v * 257);
      switch (out) {
        case 8:
          d[x] = v8;
          break;
        case 16:
          Store16(d + 2 * x, v16);
          break;
        case 24:
          d[3 * x] = d[3 * x + 1] = d[3 * x + 2] = v8;
          break;
        default:
          for (int c = 0; c < 3; ++c) Store16(d + 6 * x + 2 * c, v16);
          break;
      }
    }
  }
}

void UImage::ChangeGammaOfThreshold(UInt32& threshold, double gamma) {
  // The ends 0 and 255 stay in place for a positive gamma while the middle moves: with 1.8, a
  // threshold of 128 becomes 173, the fraction being cut off.
  threshold = UInt32(255.0 * std::pow(double(threshold) / 255.0, 1.0 / gamma));
}

void UImage::DoConvertToBW(const SImageParam* source, SImageParam* destination, UInt32 threshold,
                           ESFConvertBW method, UInt8) {
  const UInt32 in = source->bitsPerPixel, out = destination->bitsPerPixel;
  if ((out != 8 && out != 1) || method == kSFConvertBWNone) return;
  if (in != 8 && in != 16 && in != 24 && in != 48) return;
  UInt32 t = threshold;
  // The remapping is two straight lines that nearly meet in the middle: 127 becomes 140, 128
  // becomes 142, and 255 stays 255. Products come before divisions to limit the rounding loss.
  if (method == kSFConvertBWRemapped)
    t = t > 127 ? t * 113 / 127 + 29 : t * 142 / 128;
  else if (method == kSFConvertBWGamma)
    ChangeGammaOfThreshold(t, 1.8);
  // The caller's row length is replaced by the packed one before any row is addressed; 10 pixels
  // at 1 bit take 2 bytes.
  destination->rowBytes = out == 1 ? (destination->width + 7) / 8 : destination->width;
  for (UInt32 y = 0; y < destination->height; ++y) {
    const UInt8* s = Row(source, y);
    UInt8* d = Row(destination, y);
    for (UInt32 x = 0; x < destination->width; ++x) {
      UInt32 v;
      switch (in) {
        case 8:
          v = s[x];
          break;
        case 16:
          v = Load16(s + 2 * x) >> 8;
          break;
        case 24:
          // Colour is judged by its green sample alone, not by the weighted grey of DoColorToGray.
          v = s[3 * x + 1];
          break;
        default:
          v = Load16(s + 6 * x + 2) >> 8;
          break;
      }
      // A sample equal to the threshold is white, so a threshold of 0 makes the whole image white.
      const bool white = v >= t;
      if (out == 8) {
        d[x] = white ? 255 : 0;
      } else {
        // In 1-bit output a set bit is black, the reverse of the 8-bit form where white is 255.
        // Bits past the width are left as they were.
        const UInt8 bit = UInt8(0x80 >> (x % 8));
        if (white)
          d[x / 8] &= UInt8(~bit);
        else
          d[x / 8] |= bit;
      }
    }
  }
}

void UImage::DoNegaPosi(const SImageParam* image) {
  const UInt32 bits = image->bitsPerPixel;
  for (UInt32 y = 0; y < image->height; ++y) {
    UInt8* p = Row(image, y);
    switch (bits) {
      case 1:
        // Whole bytes are inverted, so the padding at the end of a 1-bit row flips too; the other
        // depths stop at the last pixel.
        for (UInt32 i = 0; i < image->rowBytes; ++i) p[i] = UInt8(~p[i]);
        break;
      case 8:
      case 24:
        for (UInt64 i = 0; i < UInt64(image->width) * (bits / 8); ++i) p[i] = UInt8(255 - p[i]);
        break;
      case 16:
      case 48:
        for (UInt64 i = 0; i < UInt64(image->width) * (bits / 16); ++i)
          Store16(p + 2 * i, UInt16(65535 - Load16(p + 2 * i)));
        break;
      default:
        // Depths not listed, 32 bits among them, leave the image unchanged.
        return;
    }
  }
}

void UImage::XRGBToRawData(UInt32 width, UInt32 height, UInt32 rowBytes, const void* xrgb,
                           void* raw) {
  auto* d = static_cast<UInt8*>(raw);
  for (UInt32 y = 0; y < height; ++y) {
    // The row length applies to the XRGB side only. The raw pointer runs on from row to row, so
    // raw data has no padding and takes width * height * 3 bytes.
    const UInt8* s = static_cast<const UInt8*>(xrgb) + size_t(y) * rowBytes;
    for (UInt32 x = 0; x < width; ++x, s += 4, d += 3) {
      d[0] = s[1];
      d[1] = s[2];
      d[2] = s[3];
    }
  }
}

void UImage::RawDataToXRGB(UInt32 width, UInt32 height, UInt32 rowBytes, const void* raw,
                           void* xrgb) {
  const auto* s = static_cast<const UInt8*>(raw);
  for (UInt32 y = 0; y < height; ++y) {
    UInt8* d = static_cast<UInt8*>(xrgb) + size_t(y) * rowBytes;
    for (UInt32 x = 0; x < width; ++x, s += 3, d += 4) {
      // X has no counterpart in the raw data and is set to 0 rather than left undefined.
      d[0] = 0;
      d[1] = s[0];
      d[2] = s[1];
      d[3] = s[2];
    }
  }
}

// The pixel-map forms read the map's whole row bytes: masking them to 14
// bits would break any world wider than 4,095 pixels.
void UImage::XRGBToRawData(PixMapHandle pixels, void* raw) {
  if (!pixels || GetPixDepth(pixels) != 32) return;
  Rect r;
  GetPixBounds(pixels, &r);
  // Width and height are differences because the bounds need not start at 0.
  XRGBToRawData(UInt32(r.right - r.left), UInt32(r.bottom - r.top), UInt32(GetPixRowBytes(pixels)),
                GetPixBaseAddr(pixels), raw);
}

void UImage::RawDataToXRGB(const void* raw, PixMapHandle pixels) {
  if (!pixels || GetPixDepth(pixels) != 32) return;
  Rect r;
  GetPixBounds(pixels, &r);
  RawDataToXRGB(UInt32(r.right - r.left), UInt32(r.bottom - r.top), UInt32(GetPixRowBytes(pixels)),
                raw, GetPixBaseAddr(pixels));
}
