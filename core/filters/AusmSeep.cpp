// The seep pre-filter: each sample becomes the weighted mean of itself
// (weight 100) and its eight ring neighbours, a neighbour weighing less the
// more its colour differs, so flat areas are smoothed and edges kept. Taps
// outside the image are left out of both sums.
#include "core/filters/AusmPixels.h"

namespace ausm {

namespace {

// One pixel from its ring taps (null ones are outside the image).
template <class T, int C>
inline void SeepPixel(const tagSEEP_DATA& seep, const UInt8* p, const UInt8* const taps[8],
                      UInt8* out) {
  UInt32 c[C], acc[C];
  for (int ch = 0; ch < C; ++ch) {
    c[ch] = Load<T>(p + ch * sizeof(T));
    acc[ch] = 100 * c[ch];
  }
  UInt32 weights = 100;
  for (int k = 0; k < 8; ++k) {
    const UInt8* n = taps[k];
    if (!n) continue;
    UInt32 v[C], distance = 0;
    for (int ch = 0; ch < C; ++ch) {
      v[ch] = Load<T>(n + ch * sizeof(T));
      distance += AbsDiff(High<T>(c[ch]), High<T>(v[ch]));
    }
    const UInt32 w = seep.weightTable[C == 1 ? 3 * distance : distance];
    weights += w;
    for (int ch = 0; ch < C; ++ch) acc[ch] += w * v[ch];
  }
  for (int ch = 0; ch < C; ++ch) Store<T>(out + ch * sizeof(T), acc[ch] / weights);
}

template <class T, int C>
void SeepBlockCenter(const Stage& s, UInt32 x0, UInt32 x1) {
  constexpr UInt32 pb = kPixelBytes<T, C>;
  const SInt32* off = s.maskA->list[kAllTaps].rowOffset;
  const UInt8* p = s.row[kMaskHalf] + size_t(x0) * pb;
  UInt8* o = s.out + size_t(x0) * pb;
  for (UInt32 x = x0; x < x1; ++x, p += pb, o += pb) {
    const UInt8* taps[8];
    for (int k = 0; k < 8; ++k) taps[k] = p + off[k];
    SeepPixel<T, C>(*s.seep, p, taps, o);
  }
}

template <class T, int C>
void SeepBlockBorder(const Stage& s, UInt32 x0, UInt32 x1) {
  constexpr UInt32 pb = kPixelBytes<T, C>;
  const tagTAP* ring = s.maskA->list[kAllTaps].tap;
  for (UInt32 x = x0; x < x1; ++x) {
    const UInt8* taps[8];
    for (int k = 0; k < 8; ++k) taps[k] = TapAt(s, x, ring[k]);
    SeepPixel<T, C>(*s.seep, s.row[kMaskHalf] + size_t(x) * pb, taps, s.out + size_t(x) * pb);
  }
}

}  // namespace

const ZoneFunction SeepBlockBorder8 = SeepBlockBorder<UInt8, 1>;
const ZoneFunction SeepBlockCenter8 = SeepBlockCenter<UInt8, 1>;
const ZoneFunction SeepBlockBorder16 = SeepBlockBorder<UInt16, 1>;
const ZoneFunction SeepBlockCenter16 = SeepBlockCenter<UInt16, 1>;
const ZoneFunction SeepBlockBorder24 = SeepBlockBorder<UInt8, 3>;
const ZoneFunction SeepBlockCenter24 = SeepBlockCenter<UInt8, 3>;
const ZoneFunction SeepBlockBorder48 = SeepBlockBorder<UInt16, 3>;
const ZoneFunction SeepBlockCenter48 = SeepBlockCenter<UInt16, 3>;

ZoneFunctions SeepFunctions(UInt32 format) {
  switch (format) {
    case 8:
      return {SeepBlockBorder8, SeepBlockCenter8};
    case 16:
      return {SeepBlockBorder16, SeepBlockCenter16};
    case 48:
      return {SeepBlockBorder48, SeepBlockCenter48};
    default:
      return {SeepBlockBorder24, SeepBlockCenter24};
  }
}

}  // namespace ausm
