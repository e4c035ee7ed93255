// The disc-and-ring unsharp filter: the local mean over a disc, the contrast
// as the summed differences to eight ring taps. At the border a tap outside
// the image takes the nearest pixel inside.
#include "core/filters/AusmPixels.h"

namespace ausm {

namespace {

// The correction of one pixel from its disc sums and its ring taps.
template <class T, int C>
inline void Finish(const Stage& s, const UInt8* p, const UInt32 discSum[C],
                   const UInt8* const ring[8], UInt8* out) {
  const UInt32 count = s.maskA->totalWeight;
  UInt32 c[C], contrast = 0;
  for (int ch = 0; ch < C; ++ch) c[ch] = Load<T>(p + ch * sizeof(T));
  for (int k = 0; k < 8; ++k)
    for (int ch = 0; ch < C; ++ch)
      contrast += AbsDiff(High<T>(c[ch]), High<T>(Load<T>(ring[k] + ch * sizeof(T))));
  if (C == 1) contrast *= 3;
  for (int ch = 0; ch < C; ++ch) {
    const SInt32 dose = DosageTable<C>(*s.ausm, ch)[contrast];
    Store<T>(out + ch * sizeof(T), Correct<T>(c[ch], discSum[ch] / count, dose));
  }
}

template <class T, int C>
inline void AddTaps(const tagTAP_LIST& list, const UInt8* p, UInt32 sum[C]) {
  for (int i = 0; i < list.count; ++i)
    for (int ch = 0; ch < C; ++ch) sum[ch] += Load<T>(p + list.rowOffset[i] + ch * sizeof(T));
}

template <class T, int C>
inline void SubtractTaps(const tagTAP_LIST& list, const UInt8* p, UInt32 sum[C]) {
  for (int i = 0; i < list.count; ++i)
    for (int ch = 0; ch < C; ++ch) sum[ch] -= Load<T>(p + list.rowOffset[i] + ch * sizeof(T));
}

// The disc's sum runs along the row: the taps that end a run enter at each
// pixel, the taps that start one leave after it.
template <class T, int C>
void DiscRingCenter(const Stage& s, UInt32 x0, UInt32 x1) {
  constexpr UInt32 pb = kPixelBytes<T, C>;
  const tagFILTER_INFO& disc = *s.maskA;
  const SInt32* ringOffset = s.maskB->list[kAllTaps].rowOffset;
  const UInt8* p = s.row[kMaskHalf] + size_t(x0) * pb;
  UInt8* o = s.out + size_t(x0) * pb;
  UInt32 sum[C] = {};
  AddTaps<T, C>(disc.list[kNotRunEnds], p, sum);
  for (UInt32 x = x0; x < x1; ++x, p += pb, o += pb) {
    AddTaps<T, C>(disc.list[kRunEnds], p, sum);
    const UInt8* ring[8];
    for (int k = 0; k < 8; ++k) ring[k] = p + ringOffset[k];
    Finish<T, C>(s, p, sum, ring, o);
    SubtractTaps<T, C>(disc.list[kRunStarts], p, sum);
  }
}

template <class T, int C>
void DiscRingBorder(const Stage& s, UInt32 x0, UInt32 x1) {
  constexpr UInt32 pb = kPixelBytes<T, C>;
  const tagTAP_LIST& disc = s.maskA->list[kAllTaps];
  const tagTAP* ringTaps = s.maskB->list[kAllTaps].tap;
  for (UInt32 x = x0; x < x1; ++x) {
    UInt32 sum[C] = {};
    for (int i = 0; i < disc.count; ++i) {
      const UInt8* q = ClampedTapAt(s, x, disc.tap[i]);
      for (int ch = 0; ch < C; ++ch) sum[ch] += Load<T>(q + ch * sizeof(T));
    }
    const UInt8* ring[8];
    for (int k = 0; k < 8; ++k) ring[k] = ClampedTapAt(s, x, ringTaps[k]);
    Finish<T, C>(s, s.row[kMaskHalf] + size_t(x) * pb, sum, ring, s.out + size_t(x) * pb);
  }
}

}  // namespace

const ZoneFunction Ausm6BlockBorder8 = DiscRingBorder<UInt8, 1>;
const ZoneFunction Ausm6BlockCenter8 = DiscRingCenter<UInt8, 1>;
const ZoneFunction Ausm6BlockBorder16 = DiscRingBorder<UInt16, 1>;
const ZoneFunction Ausm6BlockCenter16 = DiscRingCenter<UInt16, 1>;
const ZoneFunction Ausm6BlockBorder24 = DiscRingBorder<UInt8, 3>;
const ZoneFunction Ausm6BlockCenter24 = DiscRingCenter<UInt8, 3>;
const ZoneFunction Ausm6BlockBorder48 = DiscRingBorder<UInt16, 3>;
const ZoneFunction Ausm6BlockCenter48 = DiscRingCenter<UInt16, 3>;

ZoneFunctions DiscRingFunctions(UInt32 format) {
  switch (format) {
    case 8:
      return {Ausm6BlockBorder8, Ausm6BlockCenter8};
    case 16:
      return {Ausm6BlockBorder16, Ausm6BlockCenter16};
    case 48:
      return {Ausm6BlockBorder48, Ausm6BlockCenter48};
    default:
      return {Ausm6BlockBorder24, Ausm6BlockCenter24};
  }
}

}  // namespace ausm
