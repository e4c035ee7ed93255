// The axis-and-diagonal unsharp filter: the local mean comes from four axis
// and four diagonal taps, the contrast from how the axis sum differs from the
// diagonal sum. At the border a sum of fewer taps is scaled back to four.
#define CENTRE_ENTRY(name) name##Baseline
#include "core/filters/AusmAxisDiagonalBody.h"
#include "platform/cpu/ProcessorLevel.h"

namespace ausm {

namespace {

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

}  // namespace

// The centre zone's bodies (AusmAxisDiagonalBody.h), one file per level.
#define VX_CENTRES(suffix)                                                 \
  void AxisDiagonalCentre8##suffix(const Stage& s, UInt32 x0, UInt32 x1);  \
  void AxisDiagonalCentre16##suffix(const Stage& s, UInt32 x0, UInt32 x1); \
  void AxisDiagonalCentre24##suffix(const Stage& s, UInt32 x0, UInt32 x1); \
  void AxisDiagonalCentre48##suffix(const Stage& s, UInt32 x0, UInt32 x1);
VX_CENTRES(Avx2)
VX_CENTRES(Avx512)
#undef VX_CENTRES

// The centre zone's bodies of each processor level, in the order of the
// levels; per sample format: 8, 16, 24 and 48 bits.
constexpr ZoneFunction kCentresByLevel[][4] = {
    {AxisDiagonalCentre8Baseline, AxisDiagonalCentre16Baseline, AxisDiagonalCentre24Baseline,
     AxisDiagonalCentre48Baseline},
    {AxisDiagonalCentre8Avx2, AxisDiagonalCentre16Avx2, AxisDiagonalCentre24Avx2,
     AxisDiagonalCentre48Avx2},
    {AxisDiagonalCentre8Avx512, AxisDiagonalCentre16Avx512, AxisDiagonalCentre24Avx512,
     AxisDiagonalCentre48Avx512},
};

ZoneFunctions AxisDiagonalFunctions(UInt32 format) {
  const ZoneFunction* centres = kCentresByLevel[static_cast<int>(vx::CurrentProcessorLevel())];
  switch (format) {
    case 8:
      return {AxisDiagonalBorder<UInt8, 1>, centres[0]};
    case 16:
      return {AxisDiagonalBorder<UInt16, 1>, centres[1]};
    case 48:
      return {AxisDiagonalBorder<UInt16, 3>, centres[3]};
    default:
      return {AxisDiagonalBorder<UInt8, 3>, centres[2]};
  }
}

}  // namespace ausm
