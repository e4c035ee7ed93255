// Regions: sets of pixels kept as canonical row bands.
//
// A region is a list of bands, top to bottom; each band covers rows
// [top, bottom) and holds sorted, disjoint, non-touching spans [left, right).
// Bands are never empty and two touching bands never hold the same spans, so
// one set of pixels has exactly one form: two constructions of one shape are
// equal word for word (kit::RegionWords).
//
// Every call takes regions made by NewRgn; null handles are ignored (the
// queries answer false or empty). Results may be one of the operands.
#pragma once

#include <vector>

#include "platform/MacTypes.h"
#include "platform/quickdraw/Ports.h"

// A 1-bit image: rows of rowBytes bytes, most significant bit first, pixel
// (h, v) of bounds at row v - bounds.top, bit h - bounds.left. A pixel map
// begins with the same three fields, so a world's map can be passed as one.
struct BitMap {
  Ptr baseAddr;
  SInt32 rowBytes;
  Rect bounds;
};
using BitMapPtr = BitMap*;

enum : OSErr {
  rgnOverflowErr = -147,
  pixmapTooDeepErr = -148,
};

RgnHandle NewRgn();  // empty; null when memory is short (MemError memFullErr)
void DisposeRgn(RgnHandle rgn);
void CopyRgn(RgnHandle src, RgnHandle dst);
void SetEmptyRgn(RgnHandle rgn);
void RectRgn(RgnHandle rgn, const Rect* r);  // an empty rectangle gives the empty region
void SetRectRgn(RgnHandle rgn, SInt16 left, SInt16 top, SInt16 right, SInt16 bottom);
void UnionRgn(RgnHandle a, RgnHandle b, RgnHandle dst);
void SectRgn(RgnHandle a, RgnHandle b, RgnHandle dst);
void DiffRgn(RgnHandle a, RgnHandle b, RgnHandle dst);  // a without b
void XorRgn(RgnHandle a, RgnHandle b, RgnHandle dst);
void OffsetRgn(RgnHandle rgn, SInt16 dh, SInt16 dv);
// Positive amounts keep the pixels whose whole (2dh+1) x (2dv+1) neighbourhood
// is inside; negative ones add every pixel within that reach. Horizontal first.
void InsetRgn(RgnHandle rgn, SInt16 dh, SInt16 dv);
Boolean PtInRgn(Point pt, RgnHandle rgn);         // the pixel below and right of pt
Boolean RectInRgn(const Rect* r, RgnHandle rgn);  // any pixel of r in the region
Boolean EmptyRgn(RgnHandle rgn);
Boolean EqualRgn(RgnHandle a, RgnHandle b);
Rect* GetRegionBounds(RgnHandle rgn, Rect* bounds);  // {0,0,0,0} when empty
Boolean IsRegionRectangular(RgnHandle rgn);

// The set bits of a 1-bit image. Errors: paramErr for a null region or map,
// or a map whose rows are shorter than its bounds; the region is then empty.
OSErr BitMapToRegion(RgnHandle rgn, const BitMap* bitmap);

namespace kit {

// The region's canonical form as words: for each band top, bottom, span
// count, then the spans' left and right ends.
std::vector<SInt32> RegionWords(RgnHandle rgn);

// The pixels whose centres lie inside the polygon by the even-odd rule; the
// polygon closes itself.
void PolygonRgn(RgnHandle rgn, const std::vector<Point>& points);

}  // namespace kit
