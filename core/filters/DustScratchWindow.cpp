// The window of the dust and scratch removal, its local histograms, the tone
// windows, and the widest vectors the rules may use.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "core/filters/DustScratchCounts.h"
#include "platform/cpu/ProcessorLevel.h"

namespace murl2 {

namespace {

// Displacements run from -kMaxHalf to kMaxHalf, so they start at index 1. Index 0 stays an empty
// margin that neighbour tests can read.
constexpr int kCentre = kMaxHalf + 1;  // grid index of displacement 0

void ClearShape(tagFILTER_INFO* filter) {
  std::memset(filter->attribute, 0, sizeof filter->attribute);
}

}  // namespace

void FilterMakeCircle(tagFILTER_INFO* filter, double radius) {
  ClearShape(filter);
  // Comparing squares avoids a root, and a cell exactly on the radius counts as inside: radius 1
  // gives 5 cells, radius 1.5 gives 9. The grid cuts off anything beyond kMaxHalf.
  const double r2 = radius * radius;
  for (int dy = -kMaxHalf; dy <= kMaxHalf; ++dy)
    for (int dx = -kMaxHalf; dx <= kMaxHalf; ++dx)
      if (r2 >= double(dx * dx + dy * dy))
        filter->attribute[dy + kCentre][dx + kCentre] = kInWindow;
}

void FilterMakeSquare(tagFILTER_INFO* filter, double radius) {
  ClearShape(filter);
  // The fraction is dropped, so 2.9 gives the same window as 2.
  const int n = std::min(kMaxHalf, int(std::trunc(radius)));
  for (int dy = -n; dy <= n; ++dy)
    for (int dx = -n; dx <= n; ++dx) filter->attribute[dy + kCentre][dx + kCentre] = kInWindow;
}

// Run this after the shape is made and before FilterCalcOffset and FilterCalcRowEdges, which read
// the edge bits. Marking in place works because the tests look at kInWindow alone, which stays
// unchanged.
void FilterSetAttribute(tagFILTER_INFO* filter) {
  auto& a = filter->attribute;
  for (int y = 1; y < kGridSide - 1; ++y)
    for (int x = 1; x < kGridSide - 1; ++x) {
      if (!(a[y][x] & kInWindow)) continue;
      if (!(a[y][x + 1] & kInWindow)) a[y][x] |= kRightOut;
      if (!(a[y][x - 1] & kInWindow)) a[y][x] |= kLeftOut;
      if (!(a[y - 1][x] & kInWindow)) a[y][x] |= kAboveOut;
      if (!(a[y + 1][x] & kInWindow)) a[y][x] |= kBelowOut;
    }
}

void FilterCalcOffset(tagFILTER_INFO* filter, const tagMURL2_IMAGE_INFO* image) {
  const SInt32 rowBytes = SInt32(image->BytesPerLine), pixelBytes = image->BitsPerPixel / 8;
  UInt16 n[kListCount] = {};
  for (int dy = -kMaxHalf; dy <= kMaxHalf; ++dy)
    for (int dx = -kMaxHalf; dx <= kMaxHalf; ++dx) {
      const UInt8 f = filter->attribute[dy + kCentre][dx + kCentre];
      if (!(f & kInWindow)) continue;
      // A byte distance from the centre pixel, so the lists hold only for images with this row
      // length and depth: with 300-byte rows and 3-byte pixels, dy -1 and dx 2 give -294.
      const SInt32 offset = dy * rowBytes + dx * pixelBytes;
      filter->dx[n[kAll]] = dx;
      filter->dy[n[kAll]] = dy;
      filter->offset[kAll][n[kAll]++] = offset;
      // kInterior and kRightEdge together make up kAll. When the window moves one pixel right, the
      // right edge seen from the new centre is what entered, and the left edge seen from the old
      // centre is what left.
      if (!(f & kRightOut)) filter->offset[kInterior][n[kInterior]++] = offset;
      if (f & kRightOut) filter->offset[kRightEdge][n[kRightEdge]++] = offset;
      if (f & kLeftOut) filter->offset[kLeftEdge][n[kLeftEdge]++] = offset;
      if (f & (kRightOut | kLeftOut | kAboveOut | kBelowOut))
        filter->offset[kBoundary][n[kBoundary]++] = offset;
    }
  for (int k = 0; k < kListCount; ++k) {
    filter->count[k] = n[k];
    // The end mark comes after the counted entries, so each list needs room for one more than its
    // count.
    filter->offset[k][n[k]] = kListEnd;
  }
}

void FilterCalcRowEdges(const tagFILTER_INFO* filter, const tagMURL2_IMAGE_INFO* image,
                        SRowEdges* edges) {
  const SInt32 rowBytes = SInt32(image->BytesPerLine), pixelBytes = image->BitsPerPixel / 8;
  const auto& a = filter->attribute;
  // The shape here is the window without its right-edge cells, the same cells as kInterior, so
  // these edges belong to that narrower shape.
  const auto inside = [&a](int gy, int gx) {
    return (a[gy][gx] & kInWindow) && !(a[gy][gx] & kRightOut);
  };
  UInt16 above = 0, below = 0;
  for (int dy = -kMaxHalf; dy <= kMaxHalf; ++dy)
    for (int dx = -kMaxHalf; dx <= kMaxHalf; ++dx) {
      const int gy = dy + kCentre, gx = dx + kCentre;
      if (!inside(gy, gx)) continue;
      const SInt32 offset = dy * rowBytes + dx * pixelBytes;
      if (!inside(gy - 1, gx)) edges->above[above++] = offset;
      if (!inside(gy + 1, gx)) edges->below[below++] = offset;
    }
  edges->aboveCount = above;
  edges->belowCount = below;
  edges->above[above] = kListEnd;
  edges->below[below] = kListEnd;
}

// Needs the dx and dy lists of FilterCalcOffset, whose row-by-row, left-to-right order lets one
// pass join neighbours into runs. A circle of radius 1 gives runs of length 1, 3 and 1.
void FilterCalcRows(const tagFILTER_INFO* filter, SWindowRows* rows) {
  UInt16 n = 0;
  for (int i = 0; i < filter->count[kAll]; ++i) {
    SWindowRows::Row* last = n ? &rows->row[n - 1] : nullptr;
    if (last && last->dy == filter->dy[i] && last->dx + last->length == filter->dx[i])
      ++last->length;
    else
      rows->row[n++] = {SInt16(filter->dy[i]), SInt16(filter->dx[i]), 1};
  }
  rows->count = n;
}

void ResetLocalHistogram(tagLOCAL_HISTOGRAM* h) {
  std::memset(h->bin, 0, sizeof h->bin);
  // The hints start crossed, lowest above highest, which stands for an empty range.
  h->lowHint = 255;
  h->highHint = 0;
}

// The walk starts at the hint on its side: the bins beyond it are empty.
UInt8 CalcMedianLevel(tagLOCAL_HISTOGRAM* h, UInt8 level) {
  UInt32 sum = 0;
  int v;
  // The level only picks the end to walk from. With 4 pixels at 10, 5 at 200 and half 5, both
  // walks stop at 200. If half is not reached, the result is the far end, 255 or 0.
  if (level < 128) {
    for (v = h->lowHint; v < 255; ++v)
      if ((sum += h->bin[v]) >= h->half) break;
  } else {
    for (v = h->highHint; v > 0; --v)
      if ((sum += h->bin[v]) >= h->half) break;
  }
  return h->median = UInt8(v);
}

void MakeToneWindows(SToneWindow* table, UInt8 width, double gamma) {
  const auto encode = [gamma](int level) {
    const double v = std::clamp(level, 0, 255) / 255.0;
    // Truncates rather than rounds: with gamma 2, level 64 becomes 127.75 and is stored as 127.
    return UInt32(std::trunc(255.0 * std::pow(v, 1.0 / gamma)));
  };
  int n = 0;
  // Width 16 gives 241 windows, starting at 0 to 240; the table needs one more entry for the end
  // mark.
  for (int i = 0; i + int(width) - 1 <= 255; ++i) {
    const int last = i + width - 1;
    table[n++] = {UInt32(i), UInt32(last), encode(i), encode(last)};
  }
  table[n] = {0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF};
}

void MakeToneStarts(const SToneWindow* table, UInt16* start) {
  UInt16 n = 0;
  for (UInt32 level = 0; level < 256; ++level) {
    while (table[n].firstLinear != 0xFFFFFFFF && table[n].lastEncoded < level) ++n;
    // The first window whose encoded top reaches this level. The tops do not fall along the table,
    // so n carries on from the previous level.
    start[level] = n;
  }
}

void MakeToneAround(const SToneWindow* table, UInt8 (*around)[2]) {
  for (int level = 0; level < 256; ++level) {
    int best = -1;
    around[level][0] = 1;  // none: an empty range
    around[level][1] = 0;
    for (const SToneWindow* w = table; w->firstLinear != 0xFFFFFFFF; ++w) {
      const int first = int(w->firstEncoded), last = int(w->lastEncoded);
      // Keeps the window where the level lies deepest, measured to its nearer end: for level 100,
      // 90 to 110 scores 10 and beats 95 to 120, which scores 5. On a tie the earlier window
      // stays.
      if (first > level || last < level || std::min(level - first, last - level) <= best) continue;
      best = std::min(level - first, last - level);
      around[level][0] = UInt8(first);
      around[level][1] = UInt8(std::min(last, 255));
    }
  }
}

// For each level, the highest encoded top among windows starting at or below it, or -1 if there is
// none. Both loops move forward only, relying on the encoded feet not falling along the table.
void MakeToneReach(const SToneWindow* table, SInt16* reach) {
  int best = -1, n = 0;
  for (int level = 0; level < 256; ++level) {
    for (; table[n].firstLinear != 0xFFFFFFFF && table[n].firstEncoded <= UInt32(level); ++n)
      best = std::max(best, int(table[n].lastEncoded));
    reach[level] = SInt16(best);
  }
}

// A guess count's steps find medians first + 1 to first + 7. The windows
// round a median, lowest to highest, rise with it: those medians' windows
// span from the lowest's foot at the first to the highest's top at the last.
void MakeToneSteps(const SToneWindow* table, const UInt16* start, const SInt16* reach,
                   UInt8 (*span)[2]) {
  for (int first = 0; first < 256; ++first) {
    // Near the top the medians are held at 255, so first 252 covers 253 to 255.
    const int lowest = std::min(first + 1, 255), highest = std::min(first + 7, 255);
    span[first][0] = UInt8(table[start[lowest]].firstEncoded);
    // The reach is itself a window's top, so start leads to a window with that top. A reach of -1
    // is raised to 0 to keep the index valid.
    span[first][1] = UInt8(table[start[std::max<int>(reach[highest], 0)]].lastEncoded);
  }
}

namespace {

// The widest vector in bytes the rules use at each processor level, baseline
// first.
constexpr int kVectorWidths[] = {16, 32, 64};

VX_WINDOW_COUNTS_FORMATS(Base, 16)

}  // namespace

// The level is used directly as an index, so its values must follow the order of the widths, as
// they must for kByLevel in CountKernels.
int VectorWidth() { return kVectorWidths[static_cast<int>(vx::CurrentProcessorLevel())]; }

// A const at namespace scope is private to its file by default; extern makes this table visible to
// others.
extern const SCountKernels kCountKernelsBase = {
    VX_WINDOW_COUNTERS(Base),
    {},
    {},
    nullptr,
};

const SCountKernels& CountKernels() {
#if defined(__x86_64__)
  static constexpr const SCountKernels* kByLevel[] = {&kCountKernelsBase, &kCountKernelsAvx2,
                                                      &kCountKernelsAvx512};
  return *kByLevel[static_cast<int>(vx::CurrentProcessorLevel())];
#else
  return kCountKernelsBase;
#endif
}

}  // namespace murl2
