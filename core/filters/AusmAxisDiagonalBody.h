// The centre zone of the axis-and-diagonal filter (AusmAxisDiagonal.cpp), the
// zone of nearly every pixel of a page. The file that includes it defines
// CENTRE_ENTRY(name), the names' suffix for its processor level, and is
// compiled for that level alone; every level does the same integer
// arithmetic, so gives the same bytes.
#include <algorithm>

#include "core/filters/AusmPixels.h"

namespace ausm {

// Local to each file, so that each level's build stays its own.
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

}  // namespace

void CENTRE_ENTRY(AxisDiagonalCentre8)(const Stage& s, UInt32 x0, UInt32 x1) {
  AxisDiagonalCenter<UInt8, 1>(s, x0, x1);
}
void CENTRE_ENTRY(AxisDiagonalCentre16)(const Stage& s, UInt32 x0, UInt32 x1) {
  AxisDiagonalCenter<UInt16, 1>(s, x0, x1);
}
void CENTRE_ENTRY(AxisDiagonalCentre24)(const Stage& s, UInt32 x0, UInt32 x1) {
  AxisDiagonalCenter<UInt8, 3>(s, x0, x1);
}
void CENTRE_ENTRY(AxisDiagonalCentre48)(const Stage& s, UInt32 x0, UInt32 x1) {
  AxisDiagonalCenter<UInt16, 3>(s, x0, x1);
}

}  // namespace ausm

#undef CENTRE_ENTRY
