// The axis-and-diagonal unsharp filter: the local mean comes from four axis
// and four diagonal taps, the contrast from how the axis sum differs from the
// diagonal sum. At the border a sum of fewer taps is scaled back to four.
#include "core/filters/AusmPixels.h"

namespace ausm {

namespace {

// The correction of one pixel from its sums: A and B per channel (scaled
// to four taps), the high-byte sums that measure contrast, and the mean.
template <class T, int C>
inline void Finish(const tagAUSM_DATA& a, const UInt8* p, const UInt32 mean[C],
                   const UInt32 highA[C], const UInt32 highB[C], UInt8* out) {
  UInt32 contrast = 0;
  for (int ch = 0; ch < C; ++ch) contrast += AbsDiff(highA[ch], highB[ch]);
  if (C == 1) contrast *= 3;
  for (int ch = 0; ch < C; ++ch) {
    const UInt32 c = Load<T>(p + ch * sizeof(T));
    Store<T>(out + ch * sizeof(T), Correct<T>(c, mean[ch], DosageTable<C>(a, ch)[contrast]));
  }
}

template <class T, int C>
void AxisDiagonalCenter(const Stage& s, UInt32 x0, UInt32 x1) {
  constexpr UInt32 pb = kPixelBytes<T, C>;
  SInt32 axis[4], diagonal[4];
  for (int k = 0; k < 4; ++k) {
    axis[k] = s.maskA->list[kAllTaps].rowOffset[k];
    diagonal[k] = s.maskB->list[kAllTaps].rowOffset[k];
  }
  const UInt8* p = s.row[kMaskHalf] + size_t(x0) * pb;
  UInt8* o = s.out + size_t(x0) * pb;
  for (UInt32 x = x0; x < x1; ++x, p += pb, o += pb) {
    UInt32 mean[C], highA[C], highB[C];
    for (int ch = 0; ch < C; ++ch) {
      const UInt8* q = p + ch * sizeof(T);
      UInt32 sa = 0, sb = 0, ha = 0, hb = 0;
      for (int k = 0; k < 4; ++k) {
        const UInt32 va = Load<T>(q + axis[k]), vb = Load<T>(q + diagonal[k]);
        sa += va;
        sb += vb;
        ha += High<T>(va);
        hb += High<T>(vb);
      }
      mean[ch] = (sa + sb) / 8;
      highA[ch] = ha;
      highB[ch] = hb;
    }
    Finish<T, C>(*s.ausm, p, mean, highA, highB, o);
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
    Finish<T, C>(*s.ausm, p, mean, highA, highB, s.out + size_t(x) * pb);
  }
}

}  // namespace

const ZoneFunction Ausm5BlockBorder8 = AxisDiagonalBorder<UInt8, 1>;
const ZoneFunction Ausm5BlockCenter8 = AxisDiagonalCenter<UInt8, 1>;
const ZoneFunction Ausm5BlockBorder16 = AxisDiagonalBorder<UInt16, 1>;
const ZoneFunction Ausm5BlockCenter16 = AxisDiagonalCenter<UInt16, 1>;
const ZoneFunction Ausm5BlockBorder24 = AxisDiagonalBorder<UInt8, 3>;
const ZoneFunction Ausm5BlockCenter24 = AxisDiagonalCenter<UInt8, 3>;
const ZoneFunction Ausm5BlockBorder48 = AxisDiagonalBorder<UInt16, 3>;
const ZoneFunction Ausm5BlockCenter48 = AxisDiagonalCenter<UInt16, 3>;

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
