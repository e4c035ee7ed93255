/*
 * Stores a region as bands of rows from top to bottom, each with ascending pairs of span ends in
 * one shared array, and computes on that form. Combine does the set operations and also serves
 * vertical insets and rectangle tests; CombineRow sweeps one row for it. Results are built through
 * MacRegion::Append, which drops empty rows and joins equal neighbours, so equal areas get equal
 * records, and EqualRgn and IsRegionRectangular depend on that. Coordinates are 32-bit inside and
 * are clamped to 16 bits when bounds are reported.
 */
#include "platform/quickdraw/Regions.h"

#include <algorithm>
#include <cmath>
#include <new>

#include "platform/quickdraw/RegionsInternal.h"

namespace {

// A region handle is the address of this block's master pointer.
struct RegionBlock {
  // Must stay the first member: DisposeRgn casts the handle, which is this field's address, back
  // to the block.
  MacRegion* master;
  MacRegion region;
};

bool Valid(RgnHandle h) { return h && *h; }

// Combines two rows of span ends by the operation, appending to out.
void CombineRow(const SInt32* a, UInt32 na, const SInt32* b, UInt32 nb, kit::RgnOp op,
                std::vector<SInt32>& out) {
  // Sweeps both rows from left to right; each end toggles whether the sweep is inside that
  // operand. For [0, 10) and [5, 15) under Sect, both hold from 5 until 10, so 5 and 10 are
  // written.
  UInt32 i = 0, j = 0;
  bool inA = false, inB = false, in = false;
  while (i < na || j < nb) {
    SInt32 x;
    if (j >= nb || (i < na && a[i] <= b[j]))
      x = a[i];
    else
      x = b[j];
    // Ends at the same x are consumed in one step, so the union of [0, 5) and [5, 10) is [0, 10)
    // with no break at 5.
    if (i < na && a[i] == x) {
      inA = !inA;
      ++i;
    }
    if (j < nb && b[j] == x) {
      inB = !inB;
      ++j;
    }
    bool now = false;
    switch (op) {
      case kit::RgnOp::Union:
        now = inA || inB;
        break;
      case kit::RgnOp::Sect:
        now = inA && inB;
        break;
      case kit::RgnOp::Diff:
        now = inA && !inB;
        break;
      case kit::RgnOp::Xor:
        now = inA != inB;
        break;
    }
    // An end is written only where the result changes, which keeps the output strictly ascending
    // and in pairs.
    if (now != in) {
      out.push_back(x);
      in = now;
    }
  }
}

// Merges sorted, possibly overlapping spans of one row into canonical ends.
void NormaliseRow(std::vector<SInt32>& ends, std::vector<SInt32>& out) {
  out.clear();
  size_t n = ends.size() / 2;
  std::vector<std::pair<SInt32, SInt32>> spans(n);
  for (size_t k = 0; k < n; ++k) spans[k] = {ends[2 * k], ends[2 * k + 1]};
  std::sort(spans.begin(), spans.end());
  for (auto& s : spans) {
    // Reversed or empty spans are normal input: an inset wider than half a span produces them.
    if (s.second <= s.first) continue;
    // Touching spans are joined as well: [0, 5) and [5, 8) become [0, 8).
    if (!out.empty() && s.first <= out.back())
      out.back() = std::max(out.back(), s.second);
    else {
      out.push_back(s.first);
      out.push_back(s.second);
    }
  }
}

SInt16 Clamp16(SInt32 v) { return static_cast<SInt16>(std::clamp<SInt32>(v, -32768, 32767)); }

// A band's first and count are positions in xs, not coordinates, so they stay unchanged.
void Offset(const MacRegion& in, SInt32 dh, SInt32 dv, MacRegion& out) {
  out = in;
  for (auto& b : out.bands) {
    b.top += dv;
    b.bottom += dv;
  }
  for (auto& x : out.xs) x += dh;
}

}  // namespace

void MacRegion::SetRect(SInt32 left, SInt32 top, SInt32 right, SInt32 bottom) {
  Clear();
  if (left >= right || top >= bottom) return;
  xs = {left, right};
  bands.push_back({top, bottom, 0, 2});
}

// Rows must arrive from top to bottom with ascending ends, since nothing is sorted here. ends must
// not point into this region's own xs, which may be reallocated by the insert.
void MacRegion::Append(SInt32 top, SInt32 bottom, const SInt32* ends, UInt32 count) {
  if (count == 0 || top >= bottom) return;
  if (!bands.empty()) {
    Band& last = bands.back();
    // Bands merge only when they touch and have identical ends; a gap between them is kept as a
    // gap.
    if (last.bottom == top && last.count == count &&
        std::equal(ends, ends + count, xs.begin() + last.first)) {
      last.bottom = bottom;
      return;
    }
  }
  bands.push_back({top, bottom, static_cast<UInt32>(xs.size()), count});
  xs.insert(xs.end(), ends, ends + count);
}

Rect MacRegion::Bounds() const {
  if (bands.empty()) return {0, 0, 0, 0};
  SInt32 left = INT32_MAX, right = INT32_MIN;
  // Bands are in vertical order, so the first and last give top and bottom, but left and right can
  // come from any band.
  for (const Band& b : bands) {
    left = std::min(left, xs[b.first]);
    right = std::max(right, xs[b.first + b.count - 1]);
  }
  return {Clamp16(bands.front().top), Clamp16(left), Clamp16(bands.back().bottom), Clamp16(right)};
}

namespace kit {

// Cuts the plane into strips at each band edge of either operand, so within a strip both have
// constant spans and one CombineRow settles it. Bands of rows [0, 10) and [5, 8) give the strips
// [0, 5), [5, 8) and [8, 10).
void Combine(const MacRegion& a, const MacRegion& b, RgnOp op, MacRegion& result) {
  MacRegion out;
  // Every row boundary of either operand, in order.
  std::vector<SInt32> ys;
  ys.reserve(2 * (a.bands.size() + b.bands.size()));
  for (const auto& band : a.bands) {
    ys.push_back(band.top);
    ys.push_back(band.bottom);
  }
  size_t mid = ys.size();
  for (const auto& band : b.bands) {
    ys.push_back(band.top);
    ys.push_back(band.bottom);
  }
  // Each half is already ascending because bands run downward, so a merge is enough.
  std::inplace_merge(ys.begin(), ys.begin() + long(mid), ys.end());
  ys.erase(std::unique(ys.begin(), ys.end()), ys.end());
  std::vector<SInt32> row;
  size_t i = 0, j = 0;
  for (size_t k = 0; k + 1 < ys.size(); ++k) {
    SInt32 y0 = ys[k], y1 = ys[k + 1];
    while (i < a.bands.size() && a.bands[i].bottom <= y0) ++i;
    while (j < b.bands.size() && b.bands[j].bottom <= y0) ++j;
    const SInt32* pa = nullptr;
    UInt32 na = 0;
    // A band that starts below y0 does not reach this strip; the operand then counts as an empty
    // row.
    if (i < a.bands.size() && a.bands[i].top <= y0) {
      pa = a.xs.data() + a.bands[i].first;
      na = a.bands[i].count;
    }
    const SInt32* pb = nullptr;
    UInt32 nb = 0;
    if (j < b.bands.size() && b.bands[j].top <= y0) {
      pb = b.xs.data() + b.bands[j].first;
      nb = b.bands[j].count;
    }
    row.clear();
    CombineRow(pa, na, pb, nb, op, row);
    out.Append(y0, y1, row.data(), static_cast<UInt32>(row.size()));
  }
  // Written last, so result may be a or b. FillShape and InsetRgn rely on this.
  result = std::move(out);
}

// rows[k] holds the span ends of row top + k. They may be unsorted or overlap, and equal
// neighbouring rows end up in one band.
void RegionFromRows(MacRegion& out, SInt32 top, std::vector<std::vector<SInt32>>& rows) {
  out.Clear();
  std::vector<SInt32> row;
  for (size_t k = 0; k < rows.size(); ++k) {
    NormaliseRow(rows[k], row);
    SInt32 y = top + SInt32(k);
    out.Append(y, y + 1, row.data(), static_cast<UInt32>(row.size()));
  }
}

// Each band gives its top, bottom, number of spans and then the ends: the rectangle with left 1,
// top 2, right 5 and bottom 6 becomes 2, 6, 1, 1, 5.
std::vector<SInt32> RegionWords(RgnHandle rgn) {
  std::vector<SInt32> words;
  if (!Valid(rgn)) return words;
  const MacRegion& r = **rgn;
  for (const auto& b : r.bands) {
    words.push_back(b.top);
    words.push_back(b.bottom);
    words.push_back(SInt32(b.count / 2));
    words.insert(words.end(), r.xs.begin() + b.first, r.xs.begin() + b.first + b.count);
  }
  return words;
}

// Fills by the even-odd rule, sampling at pixel centres. The last point is joined to the first,
// and fewer than three points leave the region empty.
void PolygonRgn(RgnHandle rgn, const std::vector<Point>& points) {
  if (!Valid(rgn)) return;
  MacRegion& out = **rgn;
  out.Clear();
  if (points.size() < 3) return;
  SInt32 top = INT32_MAX, bottom = INT32_MIN;
  for (Point p : points) {
    top = std::min<SInt32>(top, p.v);
    bottom = std::max<SInt32>(bottom, p.v);
  }
  std::vector<std::vector<SInt32>> rows(size_t(bottom - top));
  std::vector<double> cross;
  for (SInt32 y = top; y < bottom; ++y) {
    // Half-way between integers, the scan line cannot hit a vertex, so a closed outline crosses it
    // an even number of times and the crossings pair up.
    double yc = y + 0.5;
    cross.clear();
    for (size_t k = 0; k < points.size(); ++k) {
      Point p = points[k], q = points[(k + 1) % points.size()];
      if (p.v == q.v) continue;
      double y0 = p.v, y1 = q.v;
      if (!((yc >= y0 && yc < y1) || (yc >= y1 && yc < y0))) continue;
      cross.push_back(p.h + (yc - y0) * (q.h - p.h) / (y1 - y0));
    }
    std::sort(cross.begin(), cross.end());
    auto& r = rows[size_t(y - top)];
    for (size_t k = 0; k + 1 < cross.size(); k += 2) {
      // Pixel x is inside when its centre x + 0.5 lies in [a, b).
      SInt32 x0 = static_cast<SInt32>(std::ceil(cross[k] - 0.5));
      SInt32 x1 = static_cast<SInt32>(std::ceil(cross[k + 1] - 0.5));
      if (x1 > x0) {
        r.push_back(x0);
        r.push_back(x1);
      }
    }
  }
  RegionFromRows(out, top, rows);
}

}  // namespace kit

// Answers null when memory runs out; the functions here treat such a handle as invalid.
RgnHandle NewRgn() {
  auto* block = new (std::nothrow) RegionBlock;
  if (!block) return nullptr;
  block->master = &block->region;
  return &block->master;
}

// Takes only handles from NewRgn, since it frees the whole block around the master pointer.
void DisposeRgn(RgnHandle rgn) {
  if (!rgn) return;
  delete reinterpret_cast<RegionBlock*>(rgn);
}

void CopyRgn(RgnHandle src, RgnHandle dst) {
  if (Valid(src) && Valid(dst) && src != dst) **dst = **src;
}

void SetEmptyRgn(RgnHandle rgn) {
  if (Valid(rgn)) (*rgn)->Clear();
}

void RectRgn(RgnHandle rgn, const Rect* r) {
  if (Valid(rgn) && r) (*rgn)->SetRect(r->left, r->top, r->right, r->bottom);
}

void SetRectRgn(RgnHandle rgn, SInt16 left, SInt16 top, SInt16 right, SInt16 bottom) {
  if (Valid(rgn)) (*rgn)->SetRect(left, top, right, bottom);
}

// dst may be one of the operands. With an invalid handle among the three, nothing is changed.
#define VX_SET_OP(Name, op)                            \
  void Name(RgnHandle a, RgnHandle b, RgnHandle dst) { \
    if (!Valid(a) || !Valid(b) || !Valid(dst)) return; \
    kit::Combine(**a, **b, kit::RgnOp::op, **dst);     \
  }
VX_SET_OP(UnionRgn, Union)
VX_SET_OP(SectRgn, Sect)
VX_SET_OP(DiffRgn, Diff)
VX_SET_OP(XorRgn, Xor)
#undef VX_SET_OP

void OffsetRgn(RgnHandle rgn, SInt16 dh, SInt16 dv) {
  if (!Valid(rgn)) return;
  // The shift is done in 32 bits, so a region moved past the 16-bit range and back comes out
  // unchanged.
  MacRegion moved;
  Offset(**rgn, dh, dv, moved);
  **rgn = std::move(moved);
}

// Positive amounts shrink and negative ones grow. Columns are handled first by moving span ends,
// then rows by combining shifted copies.
void InsetRgn(RgnHandle rgn, SInt16 dh, SInt16 dv) {
  if (!Valid(rgn)) return;
  MacRegion& r = **rgn;
  if (dh != 0) {
    MacRegion out;
    std::vector<SInt32> ends, row;
    for (const auto& b : r.bands) {
      ends.clear();
      for (UInt32 k = 0; k < b.count; k += 2) {
        // [0, 10) inset by 3 becomes [3, 7). Inset by -1, [0, 4) and [6, 10) become [-1, 5) and
        // [5, 11), which NormaliseRow joins.
        ends.push_back(r.xs[b.first + k] + dh);
        ends.push_back(r.xs[b.first + k + 1] - dh);
      }
      NormaliseRow(ends, row);
      out.Append(b.top, b.bottom, row.data(), static_cast<UInt32>(row.size()));
    }
    r = std::move(out);
  }
  if (dv != 0) {
    // Rows: the pixel stays when every shift within reach keeps it (or,
    // outward, when any does).
    kit::RgnOp op = dv > 0 ? kit::RgnOp::Sect : kit::RgnOp::Union;
    // Widened before abs, because the magnitude of -32768 does not fit in 16 bits.
    SInt32 reach = std::abs(SInt32(dv));
    MacRegion acc = r, shifted;
    // Each distance is tried, not just the farthest, because a long shift could jump over a narrow
    // gap. r stays unshifted as the source; rows [0, 10) with dv 2 end as [2, 8).
    for (SInt32 k = 1; k <= reach; ++k) {
      Offset(r, 0, k, shifted);
      kit::Combine(acc, shifted, op, acc);
      Offset(r, 0, -k, shifted);
      kit::Combine(acc, shifted, op, acc);
    }
    r = std::move(acc);
  }
}

Boolean PtInRgn(Point pt, RgnHandle rgn) {
  if (!Valid(rgn)) return false;
  const MacRegion& r = **rgn;
  // Finds the first band ending below the point; the order of the bands allows a binary search.
  auto it = std::upper_bound(r.bands.begin(), r.bands.end(), SInt32(pt.v),
                             [](SInt32 v, const MacRegion::Band& b) { return v < b.bottom; });
  // The band found may start further down, which puts the point in a gap.
  if (it == r.bands.end() || it->top > pt.v) return false;
  const SInt32* xs = r.xs.data() + it->first;
  // Inside when an odd number of span ends lie at or left of h.
  auto n = std::upper_bound(xs, xs + it->count, SInt32(pt.h)) - xs;
  // With ends 2, 5, 8, 12, h = 9 has three ends at or left of it and is inside; h = 5 has two and
  // is outside.
  return (n & 1) != 0;
}

// True as soon as one pixel is shared; the rectangle need not lie wholly within the region.
Boolean RectInRgn(const Rect* rect, RgnHandle rgn) {
  if (!rect || !Valid(rgn)) return false;
  MacRegion box, both;
  box.SetRect(rect->left, rect->top, rect->right, rect->bottom);
  kit::Combine(box, **rgn, kit::RgnOp::Sect, both);
  return !both.Empty();
}

Boolean EmptyRgn(RgnHandle rgn) { return !Valid(rgn) || (*rgn)->Empty(); }

// Comparing the records is enough because equal areas are stored alike. An invalid handle equals
// nothing, not even another invalid one.
Boolean EqualRgn(RgnHandle a, RgnHandle b) {
  if (!Valid(a) || !Valid(b)) return false;
  return kit::RegionWords(a) == kit::RegionWords(b);
}

Rect* GetRegionBounds(RgnHandle rgn, Rect* bounds) {
  if (bounds) *bounds = Valid(rgn) ? (*rgn)->Bounds() : Rect{0, 0, 0, 0};
  return bounds;
}

// An empty region has no band and so is not rectangular.
Boolean IsRegionRectangular(RgnHandle rgn) {
  return Valid(rgn) && (*rgn)->bands.size() == 1 && (*rgn)->bands[0].count == 2;
}

OSErr BitMapToRegion(RgnHandle rgn, const BitMap* bitmap) {
  if (!Valid(rgn)) return paramErr;
  MacRegion& out = **rgn;
  // Emptied before the bitmap is checked, so a paramErr from the checks below leaves an empty
  // region, not the old one.
  out.Clear();
  if (!bitmap || !bitmap->baseAddr) return paramErr;
  const Rect& b = bitmap->bounds;
  SInt32 width = SInt32(b.right) - b.left, height = SInt32(b.bottom) - b.top;
  if (width <= 0 || height <= 0) return noErr;
  // A row must hold all its pixels: a width of 9 needs at least 2 bytes.
  if (bitmap->rowBytes < (width + 7) / 8) return paramErr;
  std::vector<SInt32> row;
  for (SInt32 y = 0; y < height; ++y) {
    const auto* bits =
        reinterpret_cast<const UInt8*>(bitmap->baseAddr) + long(y) * bitmap->rowBytes;
    row.clear();
    bool in = false;
    for (SInt32 x = 0; x < width; ++x) {
      bool set = (bits[x >> 3] >> (7 - (x & 7))) & 1;
      // An end is noted wherever the bit changes: the bits 01100000 with the left edge at 10 give
      // 11 and 13.
      if (set != in) {
        row.push_back(b.left + x);
        in = set;
      }
    }
    // A run reaching the right edge sees no further change, so it is closed here to keep the ends
    // paired.
    if (in) row.push_back(b.left + width);
    out.Append(b.top + y, b.top + y + 1, row.data(), static_cast<UInt32>(row.size()));
  }
  return noErr;
}
