// The region record and the band walk the raster draws through (kit
// internals only).
#pragma once

#include <vector>

#include "platform/quickdraw/Regions.h"

struct MacRegion {
  struct Band {
    SInt32 top;
    SInt32 bottom;
    UInt32 first;  // index of the band's first span end in xs
    UInt32 count;  // span ends: twice the spans
  };
  std::vector<Band> bands;
  std::vector<SInt32> xs;  // left, right, left, right, ... per band

  bool Empty() const { return bands.empty(); }
  void Clear() {
    bands.clear();
    xs.clear();
  }
  void SetRect(SInt32 left, SInt32 top, SInt32 right, SInt32 bottom);
  // Appends a band below the last; merges it with the last when it touches
  // it with the same spans; skips it when it has none.
  void Append(SInt32 top, SInt32 bottom, const SInt32* ends, UInt32 count);
  Rect Bounds() const;
};

namespace kit {

// Builds a region from rows of spans (possibly overlapping, in any order
// within a row). rows[i] is row top + i.
void RegionFromRows(MacRegion& out, SInt32 top, std::vector<std::vector<SInt32>>& rows);

enum class RgnOp { Union, Sect, Diff, Xor };
void Combine(const MacRegion& a, const MacRegion& b, RgnOp op, MacRegion& out);
inline MacRegion& Rgn(RgnHandle h) { return **h; }

}  // namespace kit
