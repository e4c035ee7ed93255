// The axis-and-diagonal unsharp filter: the local mean comes from four axis
// and four diagonal taps, the contrast from how the axis sum differs from the
// diagonal sum. At the border a sum of fewer taps is scaled back to four.
#include <algorithm>

#include "core/filters/AusmPixels.h"

namespace ausm {

namespace {

constexpr UInt32 kChunk = 128;  // pixels summed at once

// The correction of a run of pixels from their sums, per sample: the means,
// and the axis and diagonal sums (high bytes for 16 bits, scaled to four
// taps at the border) that measure contrast.
template <class T, int C>
__attribute__((always_inline)) inline void Finish(const tagAUSM_DATA& a, const UInt8* p,
                                                  const UInt32* mean, const UInt32* highA,
                                                  const UInt32* highB, UInt32 pixels, UInt8* out) {
  // Three passes over the run, so that the table look-ups stand apart and
  // the contrasts and the corrections run several samples at a time.
  UInt32 diff[kChunk * C], contrast[kChunk];
  for (UInt32 j = 0; j < pixels * C; ++j) diff[j] = AbsDiff(highA[j], highB[j]);
  for (UInt32 i = 0; i < pixels; ++i) {
    UInt32 sum = 0;
    for (int ch = 0; ch < C; ++ch) sum += diff[i * C + ch];
    contrast[i] = C == 1 ? 3 * sum : sum;
  }
  SInt32 dosage[kChunk * C];
  for (UInt32 i = 0; i < pixels; ++i) {
    for (int ch = 0; ch < C; ++ch) dosage[i * C + ch] = DosageTable<C>(a, ch)[contrast[i]];
  }
  for (UInt32 j = 0; j < pixels * C; ++j) {
    Store<T>(out + j * sizeof(T), Correct<T>(Load<T>(p + j * sizeof(T)), mean[j], dosage[j]));
  }
}

template <class T, int C>
__attribute__((always_inline)) inline void AxisDiagonalCenter(const Stage& s, UInt32 x0,
                                                              UInt32 x1) {
  constexpr UInt32 pb = kPixelBytes<T, C>;
  const SInt32* axis = s.maskA->list[kAllTaps].rowOffset;
  const SInt32* diagonal = s.maskB->list[kAllTaps].rowOffset;
  for (UInt32 xa = x0; xa < x1; xa += kChunk) {
    const UInt32 pixels = std::min(kChunk, x1 - xa), n = pixels * C;
    const UInt8* p = s.row[kMaskHalf] + size_t(xa) * pb;
    const AliasedSample<T>* a[4];
    const AliasedSample<T>* b[4];
    for (int k = 0; k < 4; ++k) {
      a[k] = reinterpret_cast<const AliasedSample<T>*>(p + axis[k]);
      b[k] = reinterpret_cast<const AliasedSample<T>*>(p + diagonal[k]);
    }
    UInt32 mean[kChunk * C], highA[kChunk * C], highB[kChunk * C];
    for (UInt32 j = 0; j < n; ++j) {
      const UInt32 sa = UInt32(a[0][j]) + a[1][j] + a[2][j] + a[3][j];
      const UInt32 sb = UInt32(b[0][j]) + b[1][j] + b[2][j] + b[3][j];
      mean[j] = (sa + sb) / 8;
      if (sizeof(T) == 1) {
        highA[j] = sa;
        highB[j] = sb;
      } else {
        highA[j] = High<T>(a[0][j]) + High<T>(a[1][j]) + High<T>(a[2][j]) + High<T>(a[3][j]);
        highB[j] = High<T>(b[0][j]) + High<T>(b[1][j]) + High<T>(b[2][j]) + High<T>(b[3][j]);
      }
    }
    Finish<T, C>(*s.ausm, p, mean, highA, highB, pixels, s.out + size_t(xa) * pb);
  }
}

template <class T, int C>
void AxisDiagonalBorder(const Stage& s, UInt32 x0, UInt32 x1) {
  constexpr UInt32 pb = kPixelBytes<T, C>;
  const tagTAP* axis = s.maskA->list[kAllTaps].tap;
  const tagTAP* diagonal = s.maskB->list[kAllTaps].tap;
  for (UInt32 x = x0; x < x1; ++x) {
    const UInt8* p = s.row[kMaskHalf] + size_t(x) * pb;
    const UInt8* ta[4];
    const UInt8* tb[4];
    UInt32 na = 0, nb = 0;
    for (int k = 0; k < 4; ++k) {
      if ((ta[na] = TapAt(s, x, axis[k]))) ++na;
      if ((tb[nb] = TapAt(s, x, diagonal[k]))) ++nb;
    }
    UInt32 mean[C], highA[C], highB[C];
    for (int ch = 0; ch < C; ++ch) {
      const size_t at = ch * sizeof(T);
      const UInt32 c = Load<T>(p + at);
      UInt32 sa = 0, sb = 0, ha = 0, hb = 0;
      for (UInt32 k = 0; k < na; ++k) {
        sa += Load<T>(ta[k] + at);
        ha += High<T>(Load<T>(ta[k] + at));
      }
      for (UInt32 k = 0; k < nb; ++k) {
        sb += Load<T>(tb[k] + at);
        hb += High<T>(Load<T>(tb[k] + at));
      }
      if (sizeof(T) == 1) {
        // Both sums stand for four taps; the mean and the contrast use them.
        const UInt32 a = na ? 4 * sa / na : 4 * c;
        const UInt32 b = nb ? 4 * sb / nb : 4 * c;
        mean[ch] = (a + b) / 8;
        highA[ch] = a;
        highB[ch] = b;
      } else {
        highA[ch] = na ? 4 * ha / na : 4 * High<T>(c);
        highB[ch] = nb ? 4 * hb / nb : 4 * High<T>(c);
        mean[ch] = na + nb ? 8 * (sa + sb) / (na + nb) / 8 : c;
      }
    }
    Finish<T, C>(*s.ausm, p, mean, highA, highB, 1, s.out + size_t(x) * pb);
  }
}

// The centre zone holds nearly every pixel of a page: built for AVX-512 and
// AVX2 as well where the processor has them (the same integer arithmetic,
// so the same bytes).
#define VX_AXIS_DIAGONAL_CENTER(name, T, C)                                      \
  __attribute__((target_clones("arch=x86-64-v4", "avx2", "default"))) void name( \
      const Stage& s, UInt32 x0, UInt32 x1) {                                    \
    AxisDiagonalCenter<T, C>(s, x0, x1);                                         \
  }
VX_AXIS_DIAGONAL_CENTER(Center8, UInt8, 1)
VX_AXIS_DIAGONAL_CENTER(Center16, UInt16, 1)
VX_AXIS_DIAGONAL_CENTER(Center24, UInt8, 3)
VX_AXIS_DIAGONAL_CENTER(Center48, UInt16, 3)
#undef VX_AXIS_DIAGONAL_CENTER

}  // namespace

const ZoneFunction Ausm5BlockBorder8 = AxisDiagonalBorder<UInt8, 1>;
const ZoneFunction Ausm5BlockCenter8 = Center8;
const ZoneFunction Ausm5BlockBorder16 = AxisDiagonalBorder<UInt16, 1>;
const ZoneFunction Ausm5BlockCenter16 = Center16;
const ZoneFunction Ausm5BlockBorder24 = AxisDiagonalBorder<UInt8, 3>;
const ZoneFunction Ausm5BlockCenter24 = Center24;
const ZoneFunction Ausm5BlockBorder48 = AxisDiagonalBorder<UInt16, 3>;
const ZoneFunction Ausm5BlockCenter48 = Center48;

ZoneFunctions AxisDiagonalFunctions(UInt32 format) {
  switch (format) {
    case 8:
      return {Ausm5BlockBorder8, Ausm5BlockCenter8};
    case 16:
      return {Ausm5BlockBorder16, Ausm5BlockCenter16};
    case 48:
      return {Ausm5BlockBorder48, Ausm5BlockCenter48};
    default:
      return {Ausm5BlockBorder24, Ausm5BlockCenter24};
  }
}

}  // namespace ausm
