// Private to the adaptive unsharp mask: sample access shared by the zone
// functions of its three filter families.
#pragma once

#include <algorithm>
#include <cstring>

#include "core/filters/AusmInternal.h"

namespace ausm {

// Samples read in runs straight from the kept rows, which are only bytes.
template <class T>
using AliasedSample __attribute__((may_alias)) = T;

template <class T>
inline UInt32 Load(const UInt8* p) {
  T v;
  std::memcpy(&v, p, sizeof v);
  return v;
}

template <class T>
inline void Store(UInt8* p, UInt32 v) {
  const T t = T(v);
  std::memcpy(p, &t, sizeof t);
}

// The byte that contrasts are measured in: the sample itself for 8 bits, its
// high byte for 16.
template <class T>
inline UInt32 High(UInt32 v) {
  return sizeof(T) == 2 ? v >> 8 : v;
}

inline UInt32 AbsDiff(UInt32 a, UInt32 b) { return a > b ? a - b : b - a; }

template <class T>
constexpr UInt32 kMaxSample = sizeof(T) == 2 ? 65535u : 255u;

// c + (c - m) x dosage / 100, kept to the sample's range.
template <class T>
inline UInt32 Correct(UInt32 c, UInt32 m, SInt32 dosage) {
  const SInt32 v = SInt32(c) + (SInt32(c) - SInt32(m)) * dosage / 100;
  return UInt32(std::clamp<SInt32>(v, 0, SInt32(kMaxSample<T>)));
}

// Where a tap of the output row in hand lies, or null when it is outside
// the image.
inline const UInt8* TapAt(const Stage& s, UInt32 x, const tagTAP& t) {
  const UInt8* row = s.row[t.dy + kMaskHalf];
  const SInt64 col = SInt64(x) + t.dx;
  if (!row || col < 0 || col >= SInt64(s.all->width)) return nullptr;
  return row + size_t(col) * s.pixelBytes;
}

// The tap's pixel with its column and row clamped into the image.
inline const UInt8* ClampedTapAt(const Stage& s, UInt32 x, const tagTAP& t) {
  const UInt8* row = s.clampedRow[t.dy + kMaskHalf];
  SInt64 col = SInt64(x) + t.dx;
  if (col < 0) col = 0;
  if (col >= SInt64(s.all->width)) col = s.all->width - 1;
  return row + size_t(col) * s.pixelBytes;
}

// The dosage table of a sample: grey images use the second channel record.
template <int C>
inline const SInt32* DosageTable(const tagAUSM_DATA& a, int ch) {
  return a.channel[C == 1 ? 1 : ch].dosage;
}

template <class T, int C>
constexpr UInt32 kPixelBytes = sizeof(T) * C;

}  // namespace ausm
