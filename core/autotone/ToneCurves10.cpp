// The version-10 tone curves: stretched between a black and a white point
// and bent by a gamma, either over the input level itself or, when the
// kind's switch folds the second base gamma in, over the base gamma's output.
#include <cmath>

#include "core/autotone/AutoToneInternal.h"

namespace {

// Limits the value to the unit range and writes it in the table's unit size, so the curve
// functions need not limit their results.
void Store(const tagSTAD_CONTEXT* ctx, void* table, UInt32 i, SInt32 v) {
  const SInt32 top = SInt32(ctx->GenerateGammaUnitRange);
  if (v < 0) v = 0;
  if (v > top) v = top;
  if (ctx->GenerateGammaUnitSize == 1) {
    static_cast<UInt8*>(table)[i] = UInt8(v);
  } else {
    static_cast<UInt16*>(table)[i] = UInt16(v);
  }
}

// The input level an entry stands for, compared with the points.
SInt32 PointLevel(const tagSTAD_CONTEXT* ctx, UInt32 i) {
  // A table of 4096 two-byte entries steps by 16 and ends at 65520; in a one-byte table the index
  // is the level itself.
  return ctx->GenerateGammaUnitSize == 2 ? SInt32(i * (65536 / ctx->GenerateGammaTableSize))
                                         : SInt32(i);
}

// The base gamma entry an entry reads.
UInt32 BaseIndex(const tagSTAD_CONTEXT* ctx, UInt32 i) {
  // Unlike the point level, this spreads the entries over the whole base table, so the last one
  // reads index 65535; for one-byte units 255 * 257 gives the same end.
  SInt32 l = ctx->GenerateGammaUnitSize == 2
                 ? Trunc32(double(i) * 65535 / (ctx->GenerateGammaTableSize - 1))
                 : SInt32(i * 257);
  return UInt32(l > 65535 ? 65535 : l);
}

// Draws a curve over the input level; a null gamma means a straight line. With black 50, white 250
// and a top of 255, level 100 lies at 0.25, which gives 63 straight and 127 with gamma 0.5.
void Type1(const tagSTAD_CONTEXT* ctx, const double* gamma, UInt16 white, UInt16 black,
           void* table) {
  SInt32 w = white, b = black;
  if (ctx->GenerateGammaUnitSize == 2) w *= 256, b *= 256;
  const double range = w - b, top = ctx->GenerateGammaUnitRange;
  for (UInt32 i = 0; i < ctx->GenerateGammaTableSize; ++i) {
    const SInt32 l = PointLevel(ctx, i);
    SInt32 v;
    // These two tests come before the division: if the points coincide, every level falls under
    // one of them and the zero range is never used.
    if (l <= b) {
      v = 0;
    } else if (l >= w) {
      v = SInt32(top);
    } else {
      const double t = (l - b) / range;
      v = gamma ? Trunc32(std::pow(t, *gamma) * top) : Trunc32(top * (l - b) / range);
    }
    Store(ctx, table, i, v);
  }
}

// The same stretch, measured on the base gamma's output instead of the input level, with high and
// low as outputs of the base table.
void Type2(const tagSTAD_CONTEXT* ctx, const double* gamma, SInt32 high, SInt32 low,
           const UInt16* base, void* table) {
  SInt32 span = high - low;
  // A flat base gamma would divide by zero; with a span of 1, outputs at or below low give 0 and
  // those above give the top.
  if (span == 0) span = 1;
  const double top = ctx->GenerateGammaUnitRange;
  for (UInt32 i = 0; i < ctx->GenerateGammaTableSize; ++i) {
    SInt32 d = SInt32(base[BaseIndex(ctx, i)]) - low;
    // Holding d within the span keeps the base of the power between 0 and 1.
    if (d < 0) d = 0;
    if (d > span) d = span;
    const double t = double(d) / span;
    Store(ctx, table, i, gamma ? Trunc32(std::pow(t, *gamma) * top) : Trunc32(t * top));
  }
}

// Writes every table from the points (8-bit levels) and the gamma (null for
// a straight stretch).
void WriteTables(tagSTAD_CONTEXT* ctx, UInt8 baseSwitch, const double* gamma, UInt16 highlight,
                 UInt16 shadow, void* red, void* green, void* blue) {
  void* tables[3] = {red, green, blue};
  // With any table count other than 3 only the red table is written.
  const int n = ctx->GenerateNumberOfGammaTable == 3 ? 3 : 1;
  if (baseSwitch == 0x11 || baseSwitch == 0x22) {
    // The 8-bit points become indexes into the 16-bit base tables, moved outwards by 127: 200
    // reads entry 51327 and 50 reads entry 12673.
    SInt32 hi = highlight * 256 + 127, lo = shadow * 256 - 127;
    if (hi > 65535) hi = 65535;
    if (lo < 0) lo = 0;
    const UInt16* bases[3] = {ctx->pBaseGammaR, ctx->pBaseGammaG, ctx->pBaseGammaB};
    // The channels share one stretch, taken across them.
    SInt32 outMax = 0, outMin = 65535;
    // Takes the highest output at the white point and the lowest at the black point over the
    // channels. Separate stretches would even out the differences between the base curves and
    // shift the colour balance.
    for (int c = 0; c < n; ++c) {
      if (bases[c][hi] > outMax) outMax = bases[c][hi];
      if (bases[c][lo] < outMin) outMin = bases[c][lo];
    }
    for (int c = 0; c < n; ++c) {
      if (gamma) {
        AdaptiveGammaPhotoCalulateType2(ctx, *gamma, outMax, outMin, outMax - outMin + 1, bases[c],
                                        tables[c]);
      } else {
        AdaptiveGammaThruCalulateType2(ctx, outMax, outMin, outMax - outMin + 1, bases[c],
                                       tables[c]);
      }
    }
  } else {
    for (int c = 0; c < n; ++c) {
      if (gamma) {
        AdaptiveGammaPhotoCalulateType1(ctx, *gamma, highlight, shadow, tables[c]);
      } else {
        AdaptiveGammaThruCalulateType1(ctx, highlight, shadow, tables[c]);
      }
    }
  }
}

UInt32 Analysed(tagSTAD_CONTEXT* ctx, const UInt32* h, UInt32 count, UInt8 sw, UInt16 p01,
                UInt16 p02, UInt16 p04, UInt16 p05, UInt16 p06, void* r, void* g, void* b) {
  double gamma = 1;
  UInt16 highlight = 255, shadow = 0;
  // The points and the gamma start as the full range and 1, and the analysis replaces them. The
  // fixed 280 holds the gamma between 1 / 2.8 and 2.8.
  const UInt32 code =
      AnalyzeGammaPhoto_ver10(h, count, p01, p02, 280, p04, p05, p06,
                              ctx->IPPforSTAD.fPhotoParameterF1, &gamma, &highlight, &shadow);
  WriteTables(ctx, sw, &gamma, highlight, shadow, r, g, b);
  return code;
}

// The parameters are stored as 32-bit words, of which only the low half counts: 0x00010064 is read
// as 100.
UInt16 Low16(UInt32 v) { return UInt16(v & 0xFFFF); }

}  // namespace

void AdaptiveGammaPhotoCalulateType1(const tagSTAD_CONTEXT* ctx, double gamma, UInt16 white,
                                     UInt16 black, void* table) {
  Type1(ctx, &gamma, white, black, table);
}
void AdaptiveGammaPhotoCalulateType2(const tagSTAD_CONTEXT* ctx, double gamma, SInt32 high,
                                     SInt32 low, SInt32, const UInt16* base, void* table) {
  Type2(ctx, &gamma, high, low, base, table);
}
void AdaptiveGammaThruCalulateType1(const tagSTAD_CONTEXT* ctx, UInt16 white, UInt16 black,
                                    void* table) {
  Type1(ctx, nullptr, white, black, table);
}
void AdaptiveGammaThruCalulateType2(const tagSTAD_CONTEXT* ctx, SInt32 high, SInt32 low, SInt32,
                                    const UInt16* base, void* table) {
  Type2(ctx, nullptr, high, low, base, table);
}

UInt32 AdaptiveGammaPhoto_ver10(tagSTAD_CONTEXT* ctx, const UInt32* h, UInt32 n, UInt8 sw,
                                const tagSTAD_IMAGE_INFO*, tagSTAD_GAMMA_INFO*, void* r, void* g,
                                void* b) {
  // Parameters 3 and 4 weight the gamma, 2 selects the exposure class, and 5 and 6 set the volumes
  // clipped at the light and dark ends.
  const UInt32* v = ctx->IPPforSTAD.Ver10Parameter;
  return Analysed(ctx, h, n, sw, Low16(v[3]), Low16(v[4]), Low16(v[2]), Low16(v[5]), Low16(v[6]), r,
                  g, b);
}

// Exposure class 1: the points move by the shortening rule alone.
UInt32 AdaptiveGammaIllustration_ver10(tagSTAD_CONTEXT* ctx, const UInt32* h, UInt32 n, UInt8 sw,
                                       const tagSTAD_IMAGE_INFO*, tagSTAD_GAMMA_INFO*, void* r,
                                       void* g, void* b) {
  // Illustrations have their own set, 11 to 14, for the same weights and volumes.
  const UInt32* v = ctx->IPPforSTAD.Ver10Parameter;
  return Analysed(ctx, h, n, sw, Low16(v[11]), Low16(v[12]), 1, Low16(v[13]), Low16(v[14]), r, g,
                  b);
}

UInt32 AdaptiveGammaThru_ver10(tagSTAD_CONTEXT* ctx, const UInt32*, UInt32, UInt8 sw,
                               const tagSTAD_IMAGE_INFO*, tagSTAD_GAMMA_INFO*, void* r, void* g,
                               void* b) {
  // The histogram plays no part here. Points of 255 and 0 with a null gamma give a straight
  // stretch, but with the switch on it still runs over the base gamma's output, so the result
  // follows that curve.
  WriteTables(ctx, sw, nullptr, 255, 0, r, g, b);
  return 0x80;
}
