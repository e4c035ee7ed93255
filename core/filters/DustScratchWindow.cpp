// The window of the dust and scratch removal, its local histograms, and the
// line routines of the photo and text rules for the four pixel formats.
// The histograms slide along a line by the window's edge lists; the photo
// rule needs them only inside a run of corrections, so there they are
// brought up to date on demand (slid along the line, or moved down from a
// run of the line above, when that is cheaper than a recount), and a flat
// line costs one vector comparison per 16 bytes.
#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>
#include <utility>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__x86_64__)
#include <immintrin.h>
#endif

#include "core/filters/DustScratchInternal.h"
#include "core/twain/MemoryBlocks.h"

namespace murl2 {

namespace {

constexpr int kCentre = kMaxHalf + 1;  // grid index of displacement 0

void ClearShape(tagFILTER_INFO* filter) {
  std::memset(filter->attribute, 0, sizeof filter->attribute);
}

}  // namespace

void FilterMakeCircle(tagFILTER_INFO* filter, double radius) {
  ClearShape(filter);
  const double r2 = radius * radius;
  for (int dy = -kMaxHalf; dy <= kMaxHalf; ++dy)
    for (int dx = -kMaxHalf; dx <= kMaxHalf; ++dx)
      if (r2 >= double(dx * dx + dy * dy))
        filter->attribute[dy + kCentre][dx + kCentre] = kInWindow;
}

void FilterMakeSquare(tagFILTER_INFO* filter, double radius) {
  ClearShape(filter);
  const int n = std::min(kMaxHalf, int(std::trunc(radius)));
  for (int dy = -n; dy <= n; ++dy)
    for (int dx = -n; dx <= n; ++dx) filter->attribute[dy + kCentre][dx + kCentre] = kInWindow;
}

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
      const SInt32 offset = dy * rowBytes + dx * pixelBytes;
      filter->dx[n[kAll]] = dx;
      filter->dy[n[kAll]] = dy;
      filter->offset[kAll][n[kAll]++] = offset;
      if (!(f & kRightOut)) filter->offset[kInterior][n[kInterior]++] = offset;
      if (f & kRightOut) filter->offset[kRightEdge][n[kRightEdge]++] = offset;
      if (f & kLeftOut) filter->offset[kLeftEdge][n[kLeftEdge]++] = offset;
      if (f & (kRightOut | kLeftOut | kAboveOut | kBelowOut))
        filter->offset[kBoundary][n[kBoundary]++] = offset;
    }
  for (int k = 0; k < kListCount; ++k) {
    filter->count[k] = n[k];
    filter->offset[k][n[k]] = kListEnd;
  }
}

void FilterCalcRowEdges(const tagFILTER_INFO* filter, const tagMURL2_IMAGE_INFO* image,
                        SRowEdges* edges) {
  const SInt32 rowBytes = SInt32(image->BytesPerLine), pixelBytes = image->BitsPerPixel / 8;
  const auto& a = filter->attribute;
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
  h->lowHint = 255;
  h->highHint = 0;
}

// The walk starts at the hint on its side: the bins beyond it are empty.
UInt8 CalcMedianLevel(tagLOCAL_HISTOGRAM* h, UInt8 level) {
  UInt32 sum = 0;
  int v;
  if (level < 128) {
    for (v = h->lowHint; v < 255; ++v)
      if ((sum += h->bin[v]) >= h->half) break;
  } else {
    for (v = h->highHint; v > 0; --v)
      if ((sum += h->bin[v]) >= h->half) break;
  }
  return h->median = UInt8(v);
}

namespace {

// The lowest and highest occupied levels, walking in from the hints.
UInt8 LowestLevel(tagLOCAL_HISTOGRAM* h) {
  int v = h->lowHint;
  while (v < 255 && h->bin[v] == 0) ++v;
  return h->lowHint = UInt8(v);
}

UInt8 HighestLevel(tagLOCAL_HISTOGRAM* h) {
  int v = h->highHint;
  while (v > 0 && h->bin[v] == 0) --v;
  return h->highHint = UInt8(v);
}

}  // namespace

bool IsMinLevel(tagLOCAL_HISTOGRAM* h, UInt8 level) {
  if (LowestLevel(h) < level) return false;
  h->minimum = level;
  return true;
}

bool IsMaxLevel(tagLOCAL_HISTOGRAM* h, UInt8 level) {
  if (HighestLevel(h) > level) return false;
  h->maximum = level;
  return true;
}

UInt8 CalcMaxLevel(tagLOCAL_HISTOGRAM* h) {
  UInt32 sum = 0;
  int v = h->minimum;
  for (; v < 255; ++v)
    if ((sum += h->bin[v]) >= h->count) break;
  return h->maximum = UInt8(v);
}

UInt8 CalcMinLevel(tagLOCAL_HISTOGRAM* h) {
  UInt32 sum = 0;
  int v = h->maximum;
  for (; v > 0; --v)
    if ((sum += h->bin[v]) >= h->count) break;
  return h->minimum = UInt8(v);
}

void MakeToneWindows(SToneWindow* table, UInt8 width, double gamma) {
  const auto encode = [gamma](int level) {
    const double v = std::clamp(level, 0, 255) / 255.0;
    return UInt32(std::trunc(255.0 * std::pow(v, 1.0 / gamma)));
  };
  int n = 0;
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
      if (first > level || last < level || std::min(level - first, last - level) <= best) continue;
      best = std::min(level - first, last - level);
      around[level][0] = UInt8(first);
      around[level][1] = UInt8(std::min(last, 255));
    }
  }
}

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
    const int lowest = std::min(first + 1, 255), highest = std::min(first + 7, 255);
    span[first][0] = UInt8(table[start[lowest]].firstEncoded);
    span[first][1] = UInt8(table[start[std::max<int>(reach[highest], 0)]].lastEncoded);
  }
}

namespace {

// The pixel formats: samples per pixel and whether a sample is 16 bits, of
// which the high byte is the level.
template <int Channels, bool Wide>
struct Format {
  static constexpr int kBytes = Channels * (Wide ? 2 : 1);
  static constexpr int kDecision = Channels == 3 ? 1 : 0;  // green decides in colour

  static UInt16 Sample(const UInt8* pixel, int c) {
    if constexpr (Wide) {
      UInt16 v;
      std::memcpy(&v, pixel + 2 * c, 2);
      return v;
    } else {
      return pixel[c];
    }
  }
  static UInt8 Level(const UInt8* pixel, int c) {
    if constexpr (Wide)
      return UInt8(Sample(pixel, c) >> 8);
    else
      return pixel[c];
  }
  static void Store(UInt8* pixel, int c, UInt8 level) {
    if constexpr (Wide) {
      const UInt16 v = UInt16(level * 257);
      std::memcpy(pixel + 2 * c, &v, 2);
    } else {
      pixel[c] = level;
    }
  }
};

}  // namespace

// Copies of the windows where runs started, kept for the runs of the next
// line, which mostly start where a speck started on the line before: moving
// a window down a line costs its top and bottom edges, not a recount. Slots
// are either spare, kept for the previous or the current line, or in use.
// A line keeps at most a quarter of its width, and never more than 128.
constexpr int kMostParked = 128;
constexpr UInt16 kTaken = 0xFFFF;

struct SParking {
  struct Slot {
    tagLOCAL_HISTOGRAM h[3];
    long x;  // the window at x, without its right edge
  };
  int parked;   // places per line
  Slot* slot;   // 2 x parked + 1 of them
  bool* known;  // the hints bound the occupied bins
  UInt16* spare;
  int spareCount;
  UInt16* previous;  // by position; kTaken once in use again
  int previousCount, previousNext;
  UInt16* current;
  int currentCount;
  UInt32 line;  // the line `current` belongs to
  bool started;
  // Near counts kept by where they were taken, one a few columns: levels in
  // a range narrower than the pixel's own, over its whole window. A pixel
  // whose own range holds that range has at least the count less the points
  // of that window outside its own, so a neighbour of a speck mostly learns
  // it is near its median without a count of its own.
  struct Near {
    UInt32 line;  // kNoLine: none
    UInt32 x;
    UInt16 count[3];
    UInt8 low[3], high[3];
  };
  Near* near;
  long nearSlots;
  // The medians guess counts found on the line above (`above`) and on this
  // one (`found`), by pixel, left to right. A speck's next row mostly
  // starts below where its row above did, and its window there loses and
  // gains a row: that median is a closer guess than the ground beside, which
  // the speck pulls the median away from in a small window. Short lists in
  // the walk's order: a line finds a few, and they stay in the first cache,
  // where a word for every pixel cost more than the counts it saved.
  struct Found {
    UInt32 x;
    UInt32 levels;  // channel c's level at bits 8 c
  };
  static constexpr int kMostFound = 256;  // more on a line are not kept
  Found* above;
  Found* found;
  int aboveCount, foundCount;
  int aboveNext;  // the first of `above` the walk has not passed
};
constexpr UInt32 kNoLine = 0xFFFFFFFF;
// Columns a kept near count stands for. At 16 a pixel weighs two kept
// counts where 8 made it weigh three, and a count overwritten sooner
// costs fewer new counts than the third slot cost.
constexpr int kNearColumns = 16;

void PreparePhotoParking(UInt32 width) {
  SModuleState& s = State();
  FreePhotoParking();
  const int parked = int(std::min<UInt32>(kMostParked, width / 4 + 1)), slots = 2 * parked + 1;
  const size_t head = (sizeof(SParking) + 15) & ~size_t(15);
  const long nearSlots = long(width / kNearColumns) + 1;
  const size_t nearAt =
      head + slots * (sizeof(SParking::Slot) + sizeof(bool) + sizeof(UInt16)) +
      2 * parked * sizeof(UInt16);
  const size_t nearHead = (nearAt + alignof(SParking::Near) - 1) & ~(alignof(SParking::Near) - 1);
  const size_t nearEnd = nearHead + nearSlots * sizeof(SParking::Near);
  const size_t foundHead =
      (nearEnd + alignof(SParking::Found) - 1) & ~(alignof(SParking::Found) - 1);
  const size_t bytes = foundHead + 2 * SParking::kMostFound * sizeof(SParking::Found);
  // Without it every run recounts its window: slower, the same result.
  UInt8* block = reinterpret_cast<UInt8*>(kNewPtrUncleared(UInt32(bytes)));
  if (!block) return;
  s.parking = reinterpret_cast<SParking*>(block);
  SParking& p = *s.parking;
  p.parked = parked;
  p.slot = reinterpret_cast<SParking::Slot*>(block + head);
  UInt16* spare = reinterpret_cast<UInt16*>(p.slot + slots);
  p.spare = spare;
  p.previous = spare + slots;
  p.current = p.previous + parked;
  p.known = reinterpret_cast<bool*>(p.current + parked);
  for (int i = 0; i < slots; ++i) {
    p.known[i] = false;
    p.spare[i] = UInt16(i);
  }
  p.spareCount = slots;
  p.previousCount = p.previousNext = p.currentCount = 0;
  p.line = 0;
  p.started = false;
  p.near = reinterpret_cast<SParking::Near*>(block + nearHead);
  p.nearSlots = nearSlots;
  for (long i = 0; i < nearSlots; ++i) p.near[i].line = kNoLine;
  p.above = reinterpret_cast<SParking::Found*>(block + foundHead);
  p.found = p.above + SParking::kMostFound;
  p.aboveCount = p.foundCount = p.aboveNext = 0;
}

void FreePhotoParking() {
  SModuleState& s = State();
  kDisposePtr(s.parking);
  s.parking = nullptr;
}

// Words of a line's jump map: lines up to 32768 pixels, and the word
// that ends a walk.
constexpr int kMapWords = 513;

// The rows of a call's last lines as channel planes of their levels, so
// that a row of 48-bit colour is picked apart once and serves the jump maps
// of its own line and of the lines NearDistance and FarDistance below it.
// A row's planes are known by its line: a line holds the same levels in
// every call of an image, in the work buffer and in the band alike. So the
// lines round the band's first read in place, and a call's first lines,
// whose rows above are the last call's last, pick no row apart again.
struct SJumpRows {
  // Bytes a plane holds left of pixel x0: room for FarDistance pixels, and
  // pixel x0 on a vector's start.
  static constexpr long kLead = 64;
  static constexpr int kMostSlots = 33;  // distances up to 32
  static constexpr long kNoRow = LONG_MIN;
  struct Row {
    long line;  // kNoRow: none
    long lead;  // pixels held left of x0
  };
  long x0, x1;
  long stride;  // bytes a plane
  int slots;    // rows held, by line number: FarDistance + 1, or a window's and more
                // (24-bit colour: 0)
  long lead;    // pixels a row's planes hold left of x0
  Row row[kMostSlots];
  UInt8* planes;  // slot i, channel c: from planes + (3 i + c) stride
  // Maps of lines [first, end) made as their rows come in, while the rows
  // are still in the cache: a ring of `maps` (none: 0), each `mapWords`
  // words of map and then its marks; `made[k]` is 1 + the line entry k holds.
  static constexpr int kMostMaps = kMaxHalf + 2;
  int maps;
  long mapWords, markWords;
  UInt32 first, end;
  UInt32 made[kMostMaps];
  UInt64* map;
  // The ring entry of line y: its map, then its marks.
  UInt64* MapOf(UInt32 y) const { return map + (y % UInt32(maps)) * (mapWords + markWords); }
};

// Blocks of a jump map word's 64 pixels, for telling their background near
// its median: the levels of their windows' rows counted in one range round
// the block's level, a row at a time as the window moves down (see
// TellNearBlocks). Kept from call to call of an image, as the rows above a
// call's lines are the last call's.
struct SNearBlocks {
  struct Block {
    UInt32 line;  // the window's rows are counted for this line (kNoLine: none)
    UInt32 sum;   // points of those rows in the range
    UInt8 low[3], high[3];
    UInt8 most[3], least[3];  // the levels a pixel's own range holds the range within
  };
  // Past this half a window's rows would leave the caches.
  static constexpr int kMostHalf = 15;
  long words;
  int side;
  Block* block;
  UInt8* rowCounts;  // row y of block j's window: rowCounts[(y % side) * words + j]
};

namespace {
int VectorWidth();
#if defined(__x86_64__)
bool HasVbmi();
#endif
}  // namespace

void PreparePhotoJumps(UInt32 x0, UInt32 x1, UInt32 first, UInt32 end, bool ahead) {
  SModuleState& s = State();
  // Planes pay only for 48-bit colour: its rows take the most picking
  // apart. Lines the map does not serve never read them.
#if defined(__x86_64__)
  const bool mapped = VectorWidth() == 64 && s.param.EdgeThreshold <= 255;
#else
  const bool mapped = false;
#endif
  // 24-bit colour keeps no planes, only maps made ahead, so the copy of a
  // row feeds its map.
  const bool narrow = s.workInfo.BitsPerPixel == 24;
  const int far = s.param.FarDistance;
  if (!mapped || (s.workInfo.BitsPerPixel != 48 && !narrow) || x1 <= x0 ||
      x1 - x0 > 64 * (kMapWords - 1) || (!narrow && far + 1 > SJumpRows::kMostSlots))
    return FreePhotoJumps();
  // The blocks read every row of the window from their planes, so the rows
  // of the lines from FarDistance above to the window's foot are held, and
  // a window's half left of x0. 24-bit colour reads its rows in place, with
  // none held.
  const int half = -s.filter.dx[0], side = 2 * half + 1;
  const int tellSlots = std::max(far, half) + half + 2;
  const bool tell = !PhotoWindowSorted(s.filter) && s.filter.count[kAll] == side * side &&
                    s.param.MedianDifference > 0 && half <= SNearBlocks::kMostHalf &&
                    (narrow || tellSlots <= SJumpRows::kMostSlots);
  const int slots = narrow ? 0 : tell ? tellSlots : far + 1;
  const long stride = SJumpRows::kLead + ((long(x1 - x0) + 63) & ~63L);
  const size_t head = (sizeof(SJumpRows) + 63) & ~size_t(63);
  // The walk runs the window's lower rows and a line behind the fill.
  const int maps = ahead && s.scope.bottom + 2 <= SJumpRows::kMostMaps ? s.scope.bottom + 2 : 0;
  if (narrow && !maps) return FreePhotoJumps();
  const long mapWords = (long(x1 - x0) + 63) / 64 + 1, markWords = (mapWords + 63) / 64;
  const long lead = tell ? std::max(far, half) : far;
  // The last call's rows stay held for this one's, on lines alike.
  const SJumpRows* last = s.jumpRows;
  if (!last || last->x1 != x1 || last->x0 != x0 || last->slots != slots || last->lead != lead ||
      last->maps != maps) {
    FreePhotoJumps();
    const size_t bytes =
        head + 64 + size_t(slots) * 3 * stride + size_t(maps) * (mapWords + markWords) * 8;
    // Without it each line picks its rows apart again: slower, the same map.
    UInt8* block = reinterpret_cast<UInt8*>(kNewPtrUncleared(UInt32(bytes)));
    if (!block) return;
    SJumpRows& r = *reinterpret_cast<SJumpRows*>(block);
    r.x0 = x0;
    r.x1 = x1;
    r.stride = stride;
    r.slots = slots;
    r.lead = lead;
    for (int i = 0; i < slots; ++i) r.row[i] = {SJumpRows::kNoRow, 0};
    r.planes =
        reinterpret_cast<UInt8*>((reinterpret_cast<uintptr_t>(block) + head + 63) & ~uintptr_t(63));
    r.maps = maps;
    r.mapWords = mapWords;
    r.markWords = markWords;
    r.map = reinterpret_cast<UInt64*>(r.planes + size_t(slots) * 3 * stride);
    s.jumpRows = &r;
  }
  SJumpRows& r = *s.jumpRows;
  r.first = first;
  r.end = end;
  for (int k = 0; k < maps; ++k) r.made[k] = 0;
  if (!tell || (s.nearBlocks && s.nearBlocks->words == mapWords && s.nearBlocks->side == side))
    return;
  FreeNearBlocks();
  const size_t blocksBytes = size_t(mapWords) * (sizeof(SNearBlocks::Block) + size_t(side));
  // Without them every pixel the map marks is walked: slower, the same result.
  UInt8* at = reinterpret_cast<UInt8*>(kNewPtrUncleared(UInt32(sizeof(SNearBlocks) + blocksBytes)));
  if (!at) return;
  SNearBlocks& n = *reinterpret_cast<SNearBlocks*>(at);
  n.words = mapWords;
  n.side = side;
  n.block = reinterpret_cast<SNearBlocks::Block*>(at + sizeof(SNearBlocks));
  n.rowCounts = reinterpret_cast<UInt8*>(n.block + mapWords);
  for (long j = 0; j < mapWords; ++j) n.block[j].line = kNoLine;
  s.nearBlocks = &n;
}

void FreePhotoJumps() {
  SModuleState& s = State();
  kDisposePtr(s.jumpRows);
  s.jumpRows = nullptr;
}

void FreeNearBlocks() {
  SModuleState& s = State();
  kDisposePtr(s.nearBlocks);
  s.nearBlocks = nullptr;
}

namespace {

// Starts line `y`: the windows parked on line y - 1 become the previous
// line's; older ones go back to the spares.
void StartParkingLine(SParking& p, UInt32 y) {
  for (int i = 0; i < p.previousCount; ++i)
    if (p.previous[i] != kTaken) p.spare[p.spareCount++] = p.previous[i];
  p.previousCount = 0;
  if (p.started && p.line + 1 == y) {
    std::copy(p.current, p.current + p.currentCount, p.previous);
    p.previousCount = p.currentCount;
    std::swap(p.above, p.found);
    p.aboveCount = p.foundCount;
  } else {
    for (int i = 0; i < p.currentCount; ++i) p.spare[p.spareCount++] = p.current[i];
    p.aboveCount = 0;
  }
  p.foundCount = p.aboveNext = 0;
  p.currentCount = 0;
  p.previousNext = 0;
  p.line = y;
  p.started = true;
}

// The median found on the line above at `x`, if any; the walk asks left
// to right.
inline const SParking::Found* AboveAt(SParking& p, long x) {
  while (p.aboveNext < p.aboveCount && long(p.above[p.aboveNext].x) < x) ++p.aboveNext;
  return p.aboveNext < p.aboveCount && long(p.above[p.aboveNext].x) == x ? p.above + p.aboveNext
                                                                          : nullptr;
}

// Whether a near count kept within reach shows that the pixel at `x` on
// `line`, whose own range is [low, high] per channel, has at least `half`
// points of its square window in that range. Counts further than `reach`
// columns off share fewer than half the points. Inlined: it is called for
// most pixels beside a speck, and the call cost as much as the test.
template <int Channels>
__attribute__((always_inline)) inline bool NearFromKept(const SParking& p, long x, UInt32 line,
                                                        long side, long reach, const UInt8* low,
                                                        const UInt8* high, UInt32 half) {
  const long first = std::max(0L, x - reach) / kNearColumns;
  const long last = std::min(p.nearSlots - 1, (x + reach) / kNearColumns);
  for (long i = first; i <= last; ++i) {
    const SParking::Near& n = p.near[i];
    const long dx = std::labs(x - long(n.x)), dy = long(line) - long(n.line);
    if (n.line == kNoLine || dy < 0 || dy >= side || dx >= side) continue;
    const UInt32 lost = UInt32(side * side - (side - dx) * (side - dy));
    bool near = true;
    for (int c = 0; c < Channels && near; ++c)
      near = n.low[c] >= low[c] && n.high[c] <= high[c] && n.count[c] >= half + lost;
    if (near) return true;
  }
  return false;
}

template <int Channels>
void KeepNear(SParking& p, long x, UInt32 line, const UInt8* low, const UInt8* high,
              const UInt32* count) {
  SParking::Near& n = p.near[x / kNearColumns];
  n.line = line;
  n.x = UInt32(x);
  std::copy_n(low, Channels, n.low);
  std::copy_n(high, Channels, n.high);
  for (int c = 0; c < Channels; ++c) n.count[c] = UInt16(count[c]);
}

// The window's histograms, one per channel, kept for the window at `x`
// without its right edge (so the edge at `x` is still to be added).
template <class F, int Channels>
struct Window {
  const tagFILTER_INFO& filter;
  const SRowEdges& edges;
  SParking* park;
  const UInt8* row;
  long rowBytes;
  tagLOCAL_HISTOGRAM own[Channels];  // without parking
  tagLOCAL_HISTOGRAM* h = own;
  int slot = -1;
  bool known = false;
  long x = -1;

  Window(const tagFILTER_INFO& f, const SRowEdges& e, SParking* p, const UInt8* r, long bytes)
      : filter(f), edges(e), park(p), row(r), rowBytes(bytes) {
    for (auto& one : own) {
      one.count = f.count[kAll];
      one.half = (one.count + 1) / 2;
    }
    if (park) {
      slot = TakeSpare();
      h = park->slot[slot].h;
      known = park->known[slot];
    }
  }

  int TakeSpare() {
    const int k = park->spare[--park->spareCount];
    for (auto& one : park->slot[k].h) {
      one.count = filter.count[kAll];
      one.half = (one.count + 1) / 2;
    }
    return k;
  }

  void Release() {
    if (!park) return;
    park->known[slot] = known;
    park->spare[park->spareCount++] = UInt16(slot);
  }

  // Keeps a copy of the window at `x` for the next line.
  void Keep() {
    if (!park || park->currentCount == park->parked) return;
    const int k = TakeSpare();
    SParking::Slot& copy = park->slot[k];
    for (int c = 0; c < Channels; ++c) copy.h[c] = h[c];
    copy.x = x;
    park->known[k] = true;
    park->current[park->currentCount++] = UInt16(k);
  }

  void Apply(const UInt8* pixel, const SInt32* o, int n, int step) {
    for (int i = 0; i < n; ++i) {
      const UInt8* q = pixel + o[i];
      for (int c = 0; c < Channels; ++c) {
        const UInt8 v = F::Level(q, c);
        h[c].bin[v] += UInt32(step);
        if (step > 0) {
          if (v < h[c].lowHint) h[c].lowHint = v;
          if (v > h[c].highHint) h[c].highHint = v;
        }
      }
    }
  }
  void Apply(const UInt8* pixel, ListKind list, int step) {
    Apply(pixel, filter.offset[list], filter.count[list], step);
  }

  // The kept window of the previous line nearest to `at`, if any.
  int Nearest(long at) {
    if (!park) return -1;
    SParking& p = *park;
    const auto position = [&p](int i) { return p.slot[p.previous[i]].x; };
    while (p.previousNext < p.previousCount &&
           (p.previous[p.previousNext] == kTaken || position(p.previousNext) <= at))
      ++p.previousNext;
    int before = p.previousNext - 1, after = p.previousNext;
    while (before >= 0 && p.previous[before] == kTaken) --before;
    while (after < p.previousCount && p.previous[after] == kTaken) ++after;
    if (after == p.previousCount) return before;
    if (before < 0) return after;
    return at - position(before) <= position(after) - at ? before : after;
  }

  // Brings the histograms to the whole window at `at`: by sliding the
  // window along, by moving a kept window of the previous line down, or by a
  // recount, whichever touches the fewest points.
  void Enter(long at) {
    const long slide = filter.count[kRightEdge] + filter.count[kLeftEdge];
    const long recount = filter.count[kInterior];
    const long here = x >= 0 && x <= at ? (at - x) * slide : recount + 1;
    if (here <= recount) {
      SlideTo(at);
    } else {
      const int kept = Nearest(at);
      long from = 0;
      if (kept >= 0) from = park->slot[park->previous[kept]].x;
      if (kept >= 0 &&
          long(edges.aboveCount) + edges.belowCount + std::abs(at - from) * slide < recount) {
        Release();
        slot = park->previous[kept];
        park->previous[kept] = kTaken;
        h = park->slot[slot].h;
        known = true;
        x = from;
        Apply(row - rowBytes + x * F::kBytes, edges.above, edges.aboveCount, -1);
        Apply(row + x * F::kBytes, edges.below, edges.belowCount, 1);
        SlideTo(at);
      } else {
        for (int c = 0; c < Channels; ++c) {
          tagLOCAL_HISTOGRAM& one = h[c];
          // Bins beyond the hints are empty already.
          if (!known)
            ResetLocalHistogram(&one);
          else if (one.lowHint <= one.highHint)
            std::memset(one.bin + one.lowHint, 0,
                        (one.highHint - one.lowHint + 1) * sizeof *one.bin);
          one.lowHint = 255;
          one.highHint = 0;
        }
        known = true;
        Apply(row + at * F::kBytes, kInterior, 1);
        x = at;
      }
      Keep();
    }
    Apply(row + at * F::kBytes, kRightEdge, 1);
  }

  // Along the line either way, adding before removing.
  void SlideTo(long at) {
    for (; x < at; ++x) {
      Apply(row + x * F::kBytes, kRightEdge, 1);
      Apply(row + x * F::kBytes, kLeftEdge, -1);
    }
    for (; x > at; --x) {
      Apply(row + (x - 1) * F::kBytes, kLeftEdge, 1);
      Apply(row + (x - 1) * F::kBytes, kRightEdge, -1);
    }
  }

  // Moves past `x`: drops its left edge.
  void Leave() {
    Apply(row + x * F::kBytes, kLeftEdge, -1);
    ++x;
  }
};

// The median of an odd window, walked in groups of 16 bins from the end
// nearer to `guess` (an odd count has one median from either end).
UInt8 GroupedMedian(tagLOCAL_HISTOGRAM& h, int guess) {
  constexpr int kGroup = 16;
  UInt32 sum = 0;
  int v;
  if (guess - h.lowHint <= h.highHint - guess) {
    for (v = h.lowHint & ~(kGroup - 1); v + kGroup <= 256; v += kGroup) {
      UInt32 group = 0;
      for (int i = 0; i < kGroup; ++i) group += h.bin[v + i];
      if (sum + group >= h.half) break;
      sum += group;
    }
    while ((sum += h.bin[v]) < h.half) ++v;
  } else {
    for (v = h.highHint | (kGroup - 1); v >= kGroup - 1; v -= kGroup) {
      UInt32 group = 0;
      for (int i = 0; i < kGroup; ++i) group += h.bin[v - i];
      if (sum + group >= h.half) break;
      sum += group;
    }
    while ((sum += h.bin[v]) < h.half) --v;
  }
  return h.median = UInt8(v);
}

// Whether at least `needed` window levels fall into one tone window. Only
// the windows that meet the occupied levels are looked at; when more than
// half the window is needed, only those that hold its median (which
// `median` must hold already).
bool Clustered(tagLOCAL_HISTOGRAM& h, const SToneWindow* windows, const UInt16* start,
               UInt32 needed) {
  UInt32 low = LowestLevel(&h), high = HighestLevel(&h);
  if (needed >= h.half) {
    const UInt32 m = h.median;
    const SToneWindow* w = windows + start[m];
    if (w->firstLinear == 0xFFFFFFFF || w->firstEncoded > m) return needed == 0;
    low = std::max(low, w->firstEncoded);
    for (; w[1].firstLinear != 0xFFFFFFFF && w[1].firstEncoded <= m; ++w) {
    }
    high = std::min(high, w->lastEncoded);
  }
  UInt32 below[257];
  below[low] = 0;
  for (UInt32 v = low; v <= high; ++v) below[v + 1] = below[v] + h.bin[v];
  for (const SToneWindow* w = windows + start[low]; w->firstLinear != 0xFFFFFFFF; ++w) {
    if (w->firstEncoded > high) break;
    const UInt32 first = std::max(w->firstEncoded, low), last = std::min(w->lastEncoded, high);
    if (first <= last && below[last + 1] - below[first] >= needed) return true;
  }
  return needed == 0;
}

// Batcher's odd-even merge sort of `N` values over the next power of two,
// without the steps that touch the padding: padding above the values stays
// highest, so those steps change nothing.
struct SSortSteps {
  UInt8 pair[256][2];
  int count;
};

template <int N>
constexpr SSortSteps SortSteps() {
  SSortSteps steps{};
  int size = 1;
  while (size < N) size *= 2;
  for (int p = 1; p < size; p *= 2)
    for (int k = p; k >= 1; k /= 2)
      for (int j = k % p; j + k < size; j += 2 * k)
        for (int i = 0; i < std::min(k, size - j - k); ++i) {
          const int a = i + j, b = i + j + k;
          if (a / (2 * p) == b / (2 * p) && b < N) {
            steps.pair[steps.count][0] = UInt8(a);
            steps.pair[steps.count][1] = UInt8(b);
            ++steps.count;
          }
        }
  return steps;
}

#if defined(__x86_64__)
// A group load of 32 levels a point: the windows of 32 / Channels pixels
// sorted side by side, held in registers from the loads to the stores.
// Wide levels are packed to their high bytes in pixel order.
#define VX_SORT_GROUP32(name, attributes)                                                 \
  template <bool Wide, int N, size_t... K>                                                \
  attributes void name(const UInt8* pixel, const SInt32* offset, UInt8(*ranks)[32],       \
                       std::index_sequence<K...>) {                                       \
    constexpr SSortSteps kSteps = SortSteps<N>();                                         \
    __m256i v[N];                                                                         \
    _Pragma("GCC unroll 32") for (int i = 0; i < N; ++i) {                                \
      const UInt8* q = pixel + offset[i];                                                 \
      const __m256i a = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(q));          \
      if constexpr (Wide) {                                                               \
        const __m256i b = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(q + 32));   \
        v[i] = _mm256_permute4x64_epi64(                                                  \
            _mm256_packus_epi16(_mm256_srli_epi16(a, 8), _mm256_srli_epi16(b, 8)), 0xD8); \
      } else {                                                                            \
        v[i] = a;                                                                         \
      }                                                                                   \
    }                                                                                     \
    __m256i low;                                                                          \
    ((low = _mm256_min_epu8(v[kSteps.pair[K][0]], v[kSteps.pair[K][1]]),                  \
      v[kSteps.pair[K][1]] = _mm256_max_epu8(v[kSteps.pair[K][0]], v[kSteps.pair[K][1]]), \
      v[kSteps.pair[K][0]] = low),                                                        \
     ...);                                                                                \
    _Pragma("GCC unroll 32") for (int i = 0; i < N; ++i)                                  \
        _mm256_store_si256(reinterpret_cast<__m256i*>(ranks[i]), v[i]);                   \
  }
VX_SORT_GROUP32(SortGroup32Avx2, __attribute__((target("avx2"))))
// Twice the registers: the 25 points and the exchange stay out of memory.
VX_SORT_GROUP32(SortGroup32Avx512, __attribute__((target("avx512f,avx512bw,avx512vl,avx2"))))
#undef VX_SORT_GROUP32
#endif

// A small window's levels, sorted: for a few points a sorting network is
// cheaper than keeping histograms. Lane c of rank i holds the i-th lowest
// level of channel c. The median of the odd count is the middle rank, and
// the levels fall into one tone window when some `needed` of them in a row
// do. Windows of 5, 9 and 25 points (the cross and the 3 x 3 and 5 x 5
// squares) are sorted this way.
template <class F, int Channels>
struct SortedWindow {
  // Rank i of the examined pixel's channel c is ranks[i][lane + c].
  alignas(32) UInt8 ranks[25][32];
  int lane = 0;

#if defined(__SSE2__)
  using Lanes = __m128i;
  static Lanes Pack(UInt32 v) { return _mm_cvtsi32_si128(int(v)); }
  static UInt32 Unpack(Lanes v) { return UInt32(_mm_cvtsi128_si32(v)); }
  static Lanes Low(Lanes a, Lanes b) { return _mm_min_epu8(a, b); }
  static Lanes High(Lanes a, Lanes b) { return _mm_max_epu8(a, b); }
#else
  // Four byte lanes in a word, compared a lane at a time.
  using Lanes = UInt32;
  static Lanes Pack(UInt32 v) { return v; }
  static UInt32 Unpack(Lanes v) { return v; }
  template <class Pick>
  static Lanes Each(Lanes a, Lanes b, Pick pick) {
    Lanes r = 0;
    for (int c = 0; c < Channels; ++c)
      r |= UInt32(pick(UInt8(a >> (8 * c)), UInt8(b >> (8 * c)))) << (8 * c);
    return r;
  }
  static Lanes Low(Lanes a, Lanes b) {
    return Each(a, b, [](UInt8 x, UInt8 y) { return std::min(x, y); });
  }
  static Lanes High(Lanes a, Lanes b) {
    return Each(a, b, [](UInt8 x, UInt8 y) { return std::max(x, y); });
  }
#endif

  template <int N, size_t... K>
  static void Sort(Lanes* v, std::index_sequence<K...>) {
    constexpr SSortSteps kSteps = SortSteps<N>();
    const auto exchange = [v](int a, int b) {
      const Lanes low = Low(v[a], v[b]);
      v[b] = High(v[a], v[b]);
      v[a] = low;
    };
    (exchange(kSteps.pair[K][0], kSteps.pair[K][1]), ...);
  }

  template <int N>
  void Load(const UInt8* pixel, const SInt32* offset) {
    Lanes v[N];
    for (int i = 0; i < N; ++i) {
      const UInt8* q = pixel + offset[i];
      UInt32 packed = 0;
      for (int c = 0; c < Channels; ++c) packed |= UInt32(F::Level(q, c)) << (8 * c);
      v[i] = Pack(packed);
    }
    Sort<N>(v, std::make_index_sequence<SortSteps<N>().count>());
    for (int i = 0; i < N; ++i) {
      const UInt32 rank = Unpack(v[i]);
      std::memcpy(ranks[i], &rank, 4);
    }
    lane = 0;
    first = kNoGroup;
  }

  // The windows of consecutive pixels sorted side by side, a pixel's
  // channels in consecutive lanes: one load a point serves groupPixels pixels,
  // and the examined pixels beside a speck mostly follow one another.
  // With 32-byte vectors a group is twice as wide: the examined pixels
  // round a speck's row mostly take one load in place of two.
  static constexpr long kNoGroup = -(1l << 40);
  long first = kNoGroup;  // the group's first pixel
  int groupBytes = 16;    // levels a point a group load sorts
  int groupPixels = 16 / Channels;
  bool registers32 = false;  // 32 vector registers

  // For vectors of `width` bytes.
  void SetWidth(int width) {
    groupBytes = width >= 32 ? 32 : 16;
    groupPixels = groupBytes / Channels;
    registers32 = width >= 64;
  }
  // The bytes a group load reads from the window's last point on.
  long GroupReach() const { return F::kBytes == Channels ? groupBytes : 2 * groupBytes; }

#if defined(__SSE2__)
  template <int N>
  void LoadGroup(const UInt8* pixel, const SInt32* offset) {
#if defined(__x86_64__)
    if (groupBytes == 32) {
      constexpr bool kWide = F::kBytes != Channels;
      const auto steps = std::make_index_sequence<SortSteps<N>().count>();
      if (registers32)
        SortGroup32Avx512<kWide, N>(pixel, offset, ranks, steps);
      else
        SortGroup32Avx2<kWide, N>(pixel, offset, ranks, steps);
      return;
    }
#endif
    Lanes v[N];
    for (int i = 0; i < N; ++i) {
      const UInt8* q = pixel + offset[i];
      const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(q));
      if constexpr (F::kBytes == Channels) {
        v[i] = a;
      } else {
        const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(q + 16));
        v[i] = _mm_packus_epi16(_mm_srli_epi16(a, 8), _mm_srli_epi16(b, 8));
      }
    }
    Sort<N>(v, std::make_index_sequence<SortSteps<N>().count>());
    for (int i = 0; i < N; ++i) _mm_store_si128(reinterpret_cast<__m128i*>(ranks[i]), v[i]);
  }
#endif

  // The sorted window of pixel `x` at `pixel`; `group` when the reads of a
  // group load from there stay inside the work image.
  void Load(const UInt8* pixel, long x, const tagFILTER_INFO& filter, bool group) {
#if defined(__SSE2__)
    if (group) {
      if (x < first || x >= first + groupPixels) {
        first = x;
        switch (filter.count[kAll]) {
          case 5:
            LoadGroup<5>(pixel, filter.offset[kAll]);
            break;
          case 9:
            LoadGroup<9>(pixel, filter.offset[kAll]);
            break;
          default:
            LoadGroup<25>(pixel, filter.offset[kAll]);
        }
      }
      lane = int(x - first) * Channels;
      return;
    }
#else
    (void)x, (void)group;
#endif
    switch (filter.count[kAll]) {
      case 5:
        return Load<5>(pixel, filter.offset[kAll]);
      case 9:
        return Load<9>(pixel, filter.offset[kAll]);
      default:
        return Load<25>(pixel, filter.offset[kAll]);
    }
  }

  UInt8 Level(int i, int c) const { return ranks[i][lane + c]; }

  bool Clustered(int c, int n, const SInt16* reach, UInt32 needed) const {
    if (needed == 0) return true;
    for (int i = 0; i + int(needed) <= n; ++i)
      if (reach[Level(i, c)] >= Level(i + int(needed) - 1, c)) return true;
    return false;
  }
};

// The hits of the last wide vector the scan below found any in: bit i
// stands for byte from + (i << shift). Pixels tested after a hit mostly lie
// in the same vector, so their scan resumes from these bits.
struct SJumpHits {
  long from = 0, to = 0;
  UInt64 bits = 0;
  int shift = 0;
};

#if defined(__x86_64__)
// The scan below a wide vector at a time, from byte `b` on: the first byte
// of a hit (kept in `hits`), or where less than a vector is left.
#define VX_JUMP_SCAN(name, attributes, Vec, W, loadVec, setBytes, setWords, subsBytes, maxBytes, \
                     subsWords, maxWords, shiftWords, byteHits, wordHits, wordShift)             \
  attributes long name(const UInt8* row, long b, long endByte, const long neighbours[4],         \
                       int least, bool wide, SJumpHits* hits) {                                  \
    if (!wide) {                                                                                 \
      const Vec limit = setBytes(char(std::min(least, 255)));                                    \
      for (; b + W <= endByte; b += W) {                                                         \
        const Vec v = loadVec(row + b);                                                          \
        Vec most = setBytes(0);                                                                  \
        for (int k = 0; k < 4; ++k) {                                                            \
          const Vec n = loadVec(row + b - neighbours[k]);                                        \
          most = maxBytes(most, maxBytes(subsBytes(v, n), subsBytes(n, v)));                     \
        }                                                                                        \
        if (const UInt64 bits = byteHits(most, limit)) {                                         \
          *hits = SJumpHits{b, b + W, bits, 0};                                                  \
          return b + __builtin_ctzll(bits);                                                      \
        }                                                                                        \
      }                                                                                          \
    } else {                                                                                     \
      const Vec limit = setWords(short(std::min(least, 256)));                                   \
      for (; b + W <= endByte; b += W) {                                                         \
        const Vec v = shiftWords(loadVec(row + b), 8);                                           \
        Vec most = setWords(0);                                                                  \
        for (int k = 0; k < 4; ++k) {                                                            \
          const Vec n = shiftWords(loadVec(row + b - neighbours[k]), 8);                         \
          most = maxWords(most, maxWords(subsWords(v, n), subsWords(n, v)));                     \
        }                                                                                        \
        if (const UInt64 bits = wordHits(most, limit)) {                                         \
          *hits = SJumpHits{b, b + W, bits, wordShift};                                          \
          return b + (long(__builtin_ctzll(bits)) << wordShift);                                 \
        }                                                                                        \
      }                                                                                          \
    }                                                                                            \
    return b;                                                                                    \
  }

#define VX_LOAD256(q) _mm256_loadu_si256(reinterpret_cast<const __m256i*>(q))
#define VX_BYTE_HITS256(most, limit) \
  UInt64(UInt32(_mm256_movemask_epi8(_mm256_cmpeq_epi8(_mm256_max_epu8(most, limit), most))))
#define VX_WORD_HITS256(most, limit) \
  UInt64(UInt32(_mm256_movemask_epi8(_mm256_cmpeq_epi16(_mm256_max_epu16(most, limit), most))))
VX_JUMP_SCAN(JumpScanAvx2, __attribute__((target("avx2"), aligned(64))), __m256i, 32, VX_LOAD256,
             _mm256_set1_epi8, _mm256_set1_epi16, _mm256_subs_epu8, _mm256_max_epu8,
             _mm256_subs_epu16, _mm256_max_epu16, _mm256_srli_epi16, VX_BYTE_HITS256,
             VX_WORD_HITS256, 0)
// One mask bit a word, where the narrower builds have one a byte.
#define VX_WORD_HITS512(most, limit) _mm512_cmpge_epu16_mask(most, limit)
VX_JUMP_SCAN(JumpScanAvx512, __attribute__((target("avx512f,avx512bw,avx2"), aligned(64))), __m512i, 64,
             _mm512_loadu_si512, _mm512_set1_epi8, _mm512_set1_epi16, _mm512_subs_epu8,
             _mm512_max_epu8, _mm512_subs_epu16, _mm512_max_epu16, _mm512_srli_epi16,
             _mm512_cmpge_epu8_mask, VX_WORD_HITS512, 1)
#undef VX_WORD_HITS512
#undef VX_WORD_HITS256
#undef VX_BYTE_HITS256
#undef VX_LOAD256
#undef VX_JUMP_SCAN
#endif

// The first pixel from `x` on that may jump. A jump sums two differences
// per sample to the left or above (grey ones three times), so it needs one
// difference of at least `least` (the edge threshold over 6); whole runs of
// bytes with none are passed over, `width` bytes at a time (64, 32 or 16)
// while the line has that many left.
template <class F>
long NextPossibleJump(const UInt8* row, long x, long end, const long neighbours[4], int least,
                      int width, SJumpHits* hits) {
#if defined(__SSE2__)
  if (least <= 0) return x;
  const long endByte = end * F::kBytes;
  long b = x * F::kBytes;
#if defined(__x86_64__)
  if (width > 16) {
    if (b >= hits->from && b < hits->to) {
      // A shift, not a division: the walk waits on it for every pixel.
      if (const UInt64 rest = hits->bits >> ((b - hits->from) >> hits->shift))
        return (b + (long(__builtin_ctzll(rest)) << hits->shift)) / F::kBytes;
      b = hits->to;
    }
    constexpr bool kWide = F::kBytes == 2 || F::kBytes == 6;
    *hits = SJumpHits{};
    b = width == 64 ? JumpScanAvx512(row, b, endByte, neighbours, least, kWide, hits)
                    : JumpScanAvx2(row, b, endByte, neighbours, least, kWide, hits);
    if (hits->to > 0) return b / F::kBytes;
  }
#else
  (void)width, (void)hits;
#endif
  const auto load = [](const UInt8* q) {
    return _mm_loadu_si128(reinterpret_cast<const __m128i*>(q));
  };
  if constexpr (F::kBytes == 1 || F::kBytes == 3) {
    const __m128i limit = _mm_set1_epi8(char(std::min(least, 255)));
    for (; b + 16 <= endByte; b += 16) {
      const __m128i v = load(row + b);
      __m128i most = _mm_setzero_si128();
      for (int k = 0; k < 4; ++k) {
        const __m128i n = load(row + b - neighbours[k]);
        most = _mm_max_epu8(most, _mm_or_si128(_mm_subs_epu8(v, n), _mm_subs_epu8(n, v)));
      }
      const int hit = _mm_movemask_epi8(_mm_cmpeq_epi8(_mm_max_epu8(most, limit), most));
      if (hit) return (b + __builtin_ctz(unsigned(hit))) / F::kBytes;
    }
  } else {
    // Samples of two bytes, the level in the high one.
    const __m128i limit = _mm_set1_epi16(short(std::min(least, 256)));
    for (; b + 16 <= endByte; b += 16) {
      const __m128i v = _mm_srli_epi16(load(row + b), 8);
      __m128i most = _mm_setzero_si128();
      for (int k = 0; k < 4; ++k) {
        const __m128i n = _mm_srli_epi16(load(row + b - neighbours[k]), 8);
        most = _mm_max_epi16(most, _mm_or_si128(_mm_subs_epu16(v, n), _mm_subs_epu16(n, v)));
      }
      const int hit =
          _mm_movemask_epi8(_mm_cmpgt_epi16(most, _mm_sub_epi16(limit, _mm_set1_epi16(1))));
      if (hit) return (b + __builtin_ctz(unsigned(hit))) / F::kBytes;
    }
  }
  return b / F::kBytes;
#else
  (void)row, (void)end, (void)neighbours, (void)least, (void)width, (void)hits;
  return x;
#endif
}

// Counts of a large square window's levels per channel, a vector of window
// levels at a time along its rows, without histograms. Most pixels examined
// beside a speck are background: when at least half the window's levels lie
// nearer than `MedianDifference` to the pixel in every channel, the median
// does too (it has half the window at or below and half at or above levels
// that near), and the pixel is not corrected. The others, the specks, find
// their medians among a few levels round a guess and their cluster in one
// tone window round it; where either misses, the histograms decide.
//
// A vector of W byte lanes holds W levels (in colour, W rounded down to
// whole pixels, so every vector of a row has the same channel in the same
// lane); each lane counts its matches over the rows up to 255, then the
// counts are added per channel.
template <int W>
struct NearLanes;
template <>
struct NearLanes<16> {
  typedef UInt8 V __attribute__((vector_size(16)));
  typedef UInt64 Q __attribute__((vector_size(16)));
};
template <>
struct NearLanes<32> {
  typedef UInt8 V __attribute__((vector_size(32)));
  typedef UInt64 Q __attribute__((vector_size(32)));
};
template <>
struct NearLanes<64> {
  typedef UInt8 V __attribute__((vector_size(64)));
  typedef UInt64 Q __attribute__((vector_size(64)));
};

constexpr UInt8 kLaneIndex[64] = {0,  1,  2,  3,  4,  5,  6,  7,  8,  9,  10, 11, 12, 13, 14, 15,
                                  16, 17, 18, 19, 20, 21, 22, 23, 24, 25, 26, 27, 28, 29, 30, 31,
                                  32, 33, 34, 35, 36, 37, 38, 39, 40, 41, 42, 43, 44, 45, 46, 47,
                                  48, 49, 50, 51, 52, 53, 54, 55, 56, 57, 58, 59, 60, 61, 62, 63};
constexpr UInt8 kLaneChannel[64] = {
    0, 1, 2, 0, 1, 2, 0, 1, 2, 0, 1, 2, 0, 1, 2, 0, 1, 2, 0, 1, 2, 0, 1, 2, 0, 1, 2, 0, 1, 2, 0, 1,
    2, 0, 1, 2, 0, 1, 2, 0, 1, 2, 0, 1, 2, 0, 1, 2, 0, 1, 2, 0, 1, 2, 0, 1, 2, 0, 1, 2, 0, 1, 2, 0};

// Vectors go by reference: passed by value they would change the calling
// convention between the widths.
template <int W>
__attribute__((always_inline)) inline void LoadLanes(typename NearLanes<W>::V& v, const UInt8* q) {
  std::memcpy(&v, q, W);
}

// The high bytes of W 16-bit samples.
template <int W, size_t... I>
__attribute__((always_inline)) inline void HighBytes(typename NearLanes<W>::V& v, const UInt8* q,
                                                     std::index_sequence<I...>) {
  typename NearLanes<W>::V a, b;
  LoadLanes<W>(a, q);
  LoadLanes<W>(b, q + W);
  v = __builtin_shufflevector(a, b, (2 * I + 1)...);
}

// Three per-channel levels along the lanes, lane i taking channel i % 3 as
// a row's vectors hold them: the three bytes in every 32-bit part, then
// picked within each 16 bytes.
template <int W, size_t... I>
__attribute__((always_inline)) inline void SpreadChannels(typename NearLanes<W>::V& lanes,
                                                          const UInt8* perChannel,
                                                          std::index_sequence<I...>) {
  typedef UInt32 Words __attribute__((vector_size(W)));
  const Words words = Words{} + (UInt32(perChannel[0]) | UInt32(perChannel[1]) << 8 |
                                 UInt32(perChannel[2]) << 16);
  typename NearLanes<W>::V bytes;
  std::memcpy(&bytes, &words, W);
  lanes = __builtin_shufflevector(bytes, bytes, (I / 16 * 16 + I % 3)...);
}

// A lane's count goes up by one where its level is at most `limit`, or
// lies in [low, high], and the lane is `valid` (0 or 255). Not forced
// inline, like the sums below: 64 lanes compare into a mask register under
// the valid lanes and add under it.
template <int W>
inline void CountAtMost(typename NearLanes<W>::V& count, const typename NearLanes<W>::V& v,
                        const typename NearLanes<W>::V& limit,
                        const typename NearLanes<W>::V& valid) {
  using V = typename NearLanes<W>::V;
  count -= V(v <= limit) & valid;
}
template <int W>
inline void CountInRange(typename NearLanes<W>::V& count, const typename NearLanes<W>::V& v,
                         const typename NearLanes<W>::V& low, const typename NearLanes<W>::V& high,
                         const typename NearLanes<W>::V& valid) {
  using V = typename NearLanes<W>::V;
  count -= V(v >= low) & V(v <= high) & valid;
}
#if defined(__x86_64__)
template <>
__attribute__((target("avx512f,avx512bw,avx2"))) inline void CountAtMost<64>(
    NearLanes<64>::V& count, const NearLanes<64>::V& v, const NearLanes<64>::V& limit,
    const NearLanes<64>::V& valid) {
  __m512i c, a, l, m;
  std::memcpy(&c, &count, 64);
  std::memcpy(&a, &v, 64);
  std::memcpy(&l, &limit, 64);
  std::memcpy(&m, &valid, 64);
  const __mmask64 k = _mm512_mask_cmple_epu8_mask(_mm512_movepi8_mask(m), a, l);
  c = _mm512_mask_sub_epi8(c, k, c, _mm512_set1_epi8(-1));
  std::memcpy(&count, &c, 64);
}
template <>
__attribute__((target("avx512f,avx512bw,avx2"))) inline void CountInRange<64>(
    NearLanes<64>::V& count, const NearLanes<64>::V& v, const NearLanes<64>::V& low,
    const NearLanes<64>::V& high, const NearLanes<64>::V& valid) {
  __m512i c, a, lo, hi, m;
  std::memcpy(&c, &count, 64);
  std::memcpy(&a, &v, 64);
  std::memcpy(&lo, &low, 64);
  std::memcpy(&hi, &high, 64);
  std::memcpy(&m, &valid, 64);
  const __mmask64 k = _mm512_mask_cmple_epu8_mask(
      _mm512_mask_cmpge_epu8_mask(_mm512_movepi8_mask(m), a, lo), a, hi);
  c = _mm512_mask_sub_epi8(c, k, c, _mm512_set1_epi8(-1));
  std::memcpy(&count, &c, 64);
}
#endif

// The sums of each eight byte lanes of a vector, in its 64-bit lanes, and
// the sum of those. Not forced inline: each width takes its own instruction
// set, which the caller's must include to inline it. Results go by
// reference, like the vectors.
template <int W>
inline void EightLaneSums(typename NearLanes<W>::Q& sums, const typename NearLanes<W>::V& v);
template <int W>
inline UInt64 QuadSum(const typename NearLanes<W>::Q& q);
#if defined(__x86_64__)
template <>
__attribute__((target("avx512f,avx512bw,avx2"))) inline void EightLaneSums<64>(
    NearLanes<64>::Q& sums, const NearLanes<64>::V& v) {
  __m512i q;
  std::memcpy(&q, &v, 64);
  q = _mm512_sad_epu8(q, _mm512_setzero_si512());
  std::memcpy(&sums, &q, 64);
}
template <>
__attribute__((target("avx512f,avx512bw,avx2"))) inline UInt64 QuadSum<64>(
    const NearLanes<64>::Q& sums) {
  __m512i q;
  std::memcpy(&q, &sums, 64);
  // The masked forms: GCC's plain ones pass an undefined source.
  const __m256i h = _mm256_add_epi64(_mm512_maskz_extracti64x4_epi64(0xFF, q, 0),
                                     _mm512_maskz_extracti64x4_epi64(0xFF, q, 1));
  const __m128i x = _mm_add_epi64(_mm256_castsi256_si128(h), _mm256_extracti128_si256(h, 1));
  return UInt64(_mm_cvtsi128_si64(_mm_add_epi64(x, _mm_unpackhi_epi64(x, x))));
}
template <>
__attribute__((target("avx2"))) inline void EightLaneSums<32>(NearLanes<32>::Q& sums,
                                                              const NearLanes<32>::V& v) {
  __m256i q;
  std::memcpy(&q, &v, 32);
  q = _mm256_sad_epu8(q, _mm256_setzero_si256());
  std::memcpy(&sums, &q, 32);
}
template <>
__attribute__((target("avx2"))) inline UInt64 QuadSum<32>(const NearLanes<32>::Q& sums) {
  __m256i q;
  std::memcpy(&q, &sums, 32);
  const __m128i x = _mm_add_epi64(_mm256_castsi256_si128(q), _mm256_extracti128_si256(q, 1));
  return UInt64(_mm_cvtsi128_si64(_mm_add_epi64(x, _mm_unpackhi_epi64(x, x))));
}
template <>
__attribute__((always_inline)) inline void EightLaneSums<16>(NearLanes<16>::Q& sums,
                                                             const NearLanes<16>::V& v) {
  __m128i q;
  std::memcpy(&q, &v, 16);
  q = _mm_sad_epu8(q, _mm_setzero_si128());
  std::memcpy(&sums, &q, 16);
}
template <>
__attribute__((always_inline)) inline UInt64 QuadSum<16>(const NearLanes<16>::Q& sums) {
  return sums[0] + sums[1];
}
#else
template <int W>
__attribute__((always_inline)) inline void EightLaneSums(typename NearLanes<W>::Q& sums,
                                                         const typename NearLanes<W>::V& v) {
  std::memcpy(&sums, &v, W);
  sums = (sums & 0x00FF00FF00FF00FFull) + ((sums >> 8) & 0x00FF00FF00FF00FFull);
  sums += sums >> 16;
  sums = (sums + (sums >> 32)) & 0xFFFF;
}
template <int W>
__attribute__((always_inline)) inline UInt64 QuadSum(const typename NearLanes<W>::Q& sums) {
  UInt64 sum = 0;
  for (int i = 0; i < W / 8; ++i) sum += sums[i];
  return sum;
}
#endif

// The sum of a vector's byte lanes.
template <int W>
__attribute__((always_inline)) inline UInt32 LaneSum(const typename NearLanes<W>::V& v) {
  typename NearLanes<W>::Q sums;
  EightLaneSums<W>(sums, v);
  return UInt32(QuadSum<W>(sums));
}

// The sums of a vector's byte lanes per channel (lane masks `m`), each in 16
// bits of the result, so that one sum over the vector serves all three: a
// channel has at most 21 lanes of at most 255.
template <int W>
__attribute__((always_inline)) inline UInt64 ChannelLaneSums(const typename NearLanes<W>::V& v,
                                                             const typename NearLanes<W>::V* m) {
  typename NearLanes<W>::Q sums[3];
  for (int c = 0; c < 3; ++c) EightLaneSums<W>(sums[c], v & m[c]);
  return QuadSum<W>(sums[0] + (sums[1] << 16) + (sums[2] << 32));
}

constexpr int kGuessSteps = 8;  // levels tried round a guessed median

struct SWindowCounts {
  UInt32 inRange[3];              // levels from low to high
  UInt32 atMost[kGuessSteps][3];  // levels at most first + k
};

// `corner` is the window's top left pixel; per channel, `low` and `high`
// bound the levels counted in range and `first` is the first level whose
// count at most is taken, for Steps levels.
template <int W, int Channels, bool Wide, int Steps>
__attribute__((always_inline)) inline void WindowCountsBody(const UInt8* corner, long rowBytes,
                                                            int side, const UInt8* low,
                                                            const UInt8* high, const UInt8* first,
                                                            UInt32 half, SWindowCounts* counts) {
  using V = typename NearLanes<W>::V;
  constexpr int kLanes = Channels == 3 ? W - W % 3 : W;
  constexpr int kSampleBytes = Wide ? 2 : 1;
  const int samples = side * Channels, vectors = (samples + kLanes - 1) / kLanes;
  V index, channel;
  LoadLanes<W>(index, kLaneIndex);
  LoadLanes<W>(channel, kLaneChannel);
  const auto spread = [&](V& lanes, const UInt8* perChannel) {
    if constexpr (Channels == 3)
      SpreadChannels<W>(lanes, perChannel, std::make_index_sequence<W>());
    else
      lanes = V{} + perChannel[0];
  };
  V lo, hi;
  spread(lo, low);
  spread(hi, high);
  V step[Steps > 0 ? Steps : 1];
  if constexpr (Steps > 0) {
    spread(step[0], first);
    for (int k = 1; k < Steps; ++k) step[k] = step[k - 1] + 1;
  }
  const V channelMasks[3] = {V(channel == 0), V(channel == 1), V(channel == 2)};
  const V whole = V(index < kLanes);
  const V last = V(index < UInt8(samples - (vectors - 1) * kLanes));
  // Lanes count to 255 at most before they are added up.
  const int rowsPerSum = std::max(1, 255 / vectors);
  // With `half`, the range counts serve only to tell whether every channel
  // has at least half the window in range: that is known once each has, or
  // once one cannot reach it with the rows left. The first row where each
  // could have ends a block, then every second row.
  const int decideRow =
      Steps == 0 && half ? std::min(side, int((half + UInt32(side) - 1) / UInt32(side))) : side;
  *counts = SWindowCounts{};
  for (int r0 = 0, rEnd; r0 < side; r0 = rEnd) {
    rEnd = std::min(side, r0 + rowsPerSum);
    if (r0 < decideRow)
      rEnd = std::min(rEnd, decideRow);
    else if (decideRow < side)
      rEnd = std::min(rEnd, r0 + 2);
    // Local to the block of rows, so the counts stay in registers.
    V inRange{}, atMost[Steps > 0 ? Steps : 1] = {};
    for (int r = r0; r < rEnd; ++r) {
      const UInt8* q = corner + r * rowBytes;
      for (int k = 0; k < vectors; ++k) {
        V v;
        if constexpr (Wide)
          HighBytes<W>(v, q + k * kLanes * kSampleBytes, std::make_index_sequence<W>());
        else
          LoadLanes<W>(v, q + k * kLanes);
        const V valid = k + 1 < vectors ? whole : last;
        CountInRange<W>(inRange, v, lo, hi, valid);
        for (int i = 0; i < Steps; ++i) CountAtMost<W>(atMost[i], v, step[i], valid);
      }
    }
    // Not a lambda: the lane sums take this function's instruction set.
    for (int i = -1; i < Steps; ++i) {
      const V& lanes = i < 0 ? inRange : atMost[i];
      UInt32* perChannel = i < 0 ? counts->inRange : counts->atMost[i];
      if constexpr (Channels == 3) {
        const UInt64 sums = ChannelLaneSums<W>(lanes, channelMasks);
        for (int c = 0; c < 3; ++c) perChannel[c] += UInt32(sums >> (16 * c)) & 0xFFFF;
      } else {
        perChannel[0] += LaneSum<W>(lanes);
      }
    }
    if (decideRow < side) {
      const UInt32 left = UInt32(side - rEnd) * UInt32(side);
      bool all = true, cannot = false;
      for (int c = 0; c < Channels; ++c) {
        all &= counts->inRange[c] >= half;
        cannot |= counts->inRange[c] + left < half;
      }
      if (all || cannot) return;
    }
  }
}

// At most the bytes the test reads from the window's corner on, at any
// width, so the caller can keep it inside the work image: the last vector of
// a row starts before the row's end.
long WindowCountReach(int channels, bool wide, int side, long rowBytes) {
  return (side - 1) * rowBytes + (side * channels + 64) * (wide ? 2 : 1);
}

using WindowCountsFunction = void (*)(const UInt8*, long, int, const UInt8*, const UInt8*,
                                      const UInt8*, UInt32, SWindowCounts*);
struct SWindowCounters {
  WindowCountsFunction inRange, guess;
};

#define VX_WINDOW_COUNTS(name, W, attributes, Channels, Wide, Steps)                           \
  attributes void name(const UInt8* corner, long rowBytes, int side, const UInt8* low,         \
                       const UInt8* high, const UInt8* first, UInt32 half,                     \
                       SWindowCounts* counts) {                                                \
    WindowCountsBody<W, Channels, Wide, Steps>(corner, rowBytes, side, low, high, first, half, \
                                               counts);                                        \
  }
#define VX_WINDOW_COUNTS_FORMATS(suffix, W, attributes)                                  \
  VX_WINDOW_COUNTS(InRange8##suffix, W, attributes, 1, false, 0)                         \
  VX_WINDOW_COUNTS(InRange16##suffix, W, attributes, 1, true, 0)                         \
  VX_WINDOW_COUNTS(InRange24##suffix, W, attributes, 3, false, 0)                        \
  VX_WINDOW_COUNTS(InRange48##suffix, W, attributes, 3, true, 0)                         \
  VX_WINDOW_COUNTS(Guess8##suffix, W, attributes, 1, false, kGuessSteps)                 \
  VX_WINDOW_COUNTS(Guess16##suffix, W, attributes, 1, true, kGuessSteps)                 \
  VX_WINDOW_COUNTS(Guess24##suffix, W, attributes, 3, false, kGuessSteps)                \
  VX_WINDOW_COUNTS(Guess48##suffix, W, attributes, 3, true, kGuessSteps)                 \
  constexpr SWindowCounters kCounters##suffix[] = {{InRange8##suffix, Guess8##suffix},   \
                                                   {InRange16##suffix, Guess16##suffix}, \
                                                   {InRange24##suffix, Guess24##suffix}, \
                                                   {InRange48##suffix, Guess48##suffix}};
VX_WINDOW_COUNTS_FORMATS(Base, 16, )
#if defined(__x86_64__)
VX_WINDOW_COUNTS_FORMATS(Avx2, 32, __attribute__((target("avx2"))))
VX_WINDOW_COUNTS_FORMATS(Avx512, 64,
                         __attribute__((target("avx512f,avx512bw,avx512vl,avx512dq,avx2"))))
#endif
#undef VX_WINDOW_COUNTS_FORMATS
#undef VX_WINDOW_COUNTS

#if defined(__x86_64__)
// A guess count whose row of samples fits one vector, with the steps taken
// as one byte a sample: bit k set when the level is at most first + k. The
// bytes are added down the rows bit by bit, into five planes of counters
// (plane p holds bit p of each lane's count of each step), four rows at a
// time by carry-save adders. At the end each plane's bits are counted per
// channel: the lanes' bits transposed within each 8 lanes, so that a byte
// holds one step of 8 lanes, and popcounted. Counts reach 31 a lane at
// most; a channel's 8 lanes of a step, 3 x 21 or 8 x 31, fit a byte. The
// guesses keep first + 7 below 256, so the steps never wrap.
constexpr int kPlaneSideColour = 21, kPlaneSideGrey = 31;

template <int Channels>
bool PlaneCountsFit(int side) {
  return side <= (Channels == 3 ? kPlaneSideColour : kPlaneSideGrey);
}

// false: 64-byte vectors as a processor without the byte permutes and the
// bit planes has them.
bool sBitPlanesAllowed = true;

bool HasBitPlanes() {
  static const bool planes = __builtin_cpu_supports("avx512vbmi") &&
                             __builtin_cpu_supports("gfni") &&
                             __builtin_cpu_supports("avx512bitalg");
  return planes && sBitPlanesAllowed;
}

// Byte 8k + j picks byte 8j + k: the step of each 8 lanes, gathered by step.
struct SStepsTogether {
  UInt8 index[64] = {};
  constexpr SStepsTogether() {
    for (int i = 0; i < 64; ++i) index[i] = UInt8(i % 8 * 8 + i / 8);
  }
};
constexpr SStepsTogether kStepsTogether;

#define VX_PLANES_TARGET \
  __attribute__((target("avx512f,avx512bw,avx512vl,avx512dq,avx2,avx512vbmi,gfni,avx512bitalg")))
// The row sums below need 64-byte vectors alone, so that the planes also
// serve processors without the byte permutes.
#define VX_ROWS_TARGET __attribute__((target("avx512f,avx512bw,avx512vl,avx512dq,avx2")))

// Counts the lanes in `valid` whose level `x` lies in [lo, hi].
VX_ROWS_TARGET __attribute__((always_inline)) inline void CountLanesIn(__m512i x, UInt64 valid,
                                                                         __m512i lo, __m512i hi,
                                                                         __m512i& count) {
  const __mmask64 in =
      _mm512_mask_cmple_epu8_mask(_mm512_mask_cmpge_epu8_mask(valid, x, lo), x, hi);
  count = _mm512_mask_sub_epi8(count, in, count, _mm512_set1_epi8(-1));
}

// The levels of a row's 64 samples from `q` on.
template <bool Wide>
VX_ROWS_TARGET __attribute__((always_inline)) inline __m512i RowLevels(const UInt8* q) {
  NearLanes<64>::V v;
  if constexpr (Wide)
    HighBytes<64>(v, q, std::make_index_sequence<64>());
  else
    LoadLanes<64>(v, q);
  __m512i x;
  std::memcpy(&x, &v, 64);
  return x;
}

// Steps past each level `x`, 0 to 8, to the bits of the steps it is at most.
VX_ROWS_TARGET __attribute__((always_inline)) inline __m512i StepBits(__m512i x, __m512i step) {
  // The zero-masked forms here and in `GuessPlanes` select every lane: the
  // plain ones start from an undefined vector, which GCC 12 can report as
  // used uninitialised in the sanitizer build (it does for this broadcast).
  const __m512i thermometer = _mm512_maskz_broadcast_i32x4(
      0xFFFF, _mm_setr_epi8(char(0xFF), char(0xFE), char(0xFC), char(0xF8), char(0xF0), char(0xE0),
                            char(0xC0), char(0x80), 0, 0, 0, 0, 0, 0, 0, 0));
  return _mm512_shuffle_epi8(thermometer,
                             _mm512_min_epu8(_mm512_subs_epu8(x, step), _mm512_set1_epi8(8)));
}

// One row's step bytes, and its levels in [lo, hi] counted in `inRange`;
// with `Span`, those in [span[0], span[1]] in `inSpan` as well.
template <bool Wide, bool Span>
VX_ROWS_TARGET __attribute__((always_inline)) inline __m512i PlaneRow(
    const UInt8* q, UInt64 valid, __m512i lo, __m512i hi, __m512i step, __m512i& inRange,
    const __m512i* span, __m512i& inSpan) {
  const __m512i x = RowLevels<Wide>(q);
  CountLanesIn(x, valid, lo, hi, inRange);
  if constexpr (Span) CountLanesIn(x, valid, span[0], span[1], inSpan);
  return StepBits(x, step);
}

// Adds `c`, of weight 2^from, to the planes.
VX_ROWS_TARGET __attribute__((always_inline)) inline void CarryInto(__m512i* plane, int from,
                                                                      __m512i c) {
  for (int p = from; p < 5; ++p) {
    const __m512i next = _mm512_and_si512(plane[p], c);
    plane[p] = _mm512_xor_si512(plane[p], c);
    c = next;
  }
}

// Per-channel levels along a row's lanes.
template <int Channels>
VX_ROWS_TARGET __attribute__((always_inline)) inline __m512i Spread(const UInt8* perChannel) {
  using V = NearLanes<64>::V;
  V lanes;
  if constexpr (Channels == 3)
    SpreadChannels<64>(lanes, perChannel, std::make_index_sequence<64>());
  else
    lanes = V{} + perChannel[0];
  __m512i v;
  std::memcpy(&v, &lanes, 64);
  return v;
}

// The step bytes of a count's `side` rows, `row(r)`, added into the planes
// by carry-save adders: 0x96 the sum of three, 0xE8 their majority.
template <typename Row>
VX_ROWS_TARGET __attribute__((always_inline)) inline void SumRowPlanes(int side, __m512i* plane,
                                                                         Row row) {
  for (int p = 0; p < 5; ++p) plane[p] = _mm512_setzero_si512();
  int r = 0;
  for (; r + 4 <= side; r += 4) {
    const __m512i a = row(r), b = row(r + 1), c = row(r + 2), d = row(r + 3);
    const __m512i twosA = _mm512_ternarylogic_epi64(plane[0], a, b, 0xE8);
    plane[0] = _mm512_ternarylogic_epi64(plane[0], a, b, 0x96);
    const __m512i twosB = _mm512_ternarylogic_epi64(plane[0], c, d, 0xE8);
    plane[0] = _mm512_ternarylogic_epi64(plane[0], c, d, 0x96);
    const __m512i fours = _mm512_ternarylogic_epi64(plane[1], twosA, twosB, 0xE8);
    plane[1] = _mm512_ternarylogic_epi64(plane[1], twosA, twosB, 0x96);
    CarryInto(plane, 2, fours);
  }
  for (; r < side; ++r) CarryInto(plane, 0, row(r));
}

// The steps from `first` of a count's rows added into the planes, and the
// levels in [low, high] of the lanes in `valid` counted in `inRange`; with
// `Span`, those in [spanLow, spanHigh] in `inSpan`.
template <int Channels, bool Wide, bool Span = false>
VX_ROWS_TARGET __attribute__((always_inline)) inline void AddPlanes(
    const UInt8* corner, long rowBytes, int side, const UInt8* low, const UInt8* high,
    const UInt8* first, UInt64 valid, __m512i* plane, __m512i& inRange,
    const UInt8* spanLow = nullptr, const UInt8* spanHigh = nullptr, __m512i* inSpan = nullptr) {
  const __m512i vLo = Spread<Channels>(low), vHi = Spread<Channels>(high),
                vStep = Spread<Channels>(first);
  __m512i span[2] = {}, spanCount = _mm512_setzero_si512();
  if constexpr (Span) {
    span[0] = Spread<Channels>(spanLow);
    span[1] = Spread<Channels>(spanHigh);
  }
  inRange = _mm512_setzero_si512();
  SumRowPlanes(side, plane, [&](int r) VX_ROWS_TARGET __attribute__((always_inline)) {
    return PlaneRow<Wide, Span>(corner + r * rowBytes, valid, vLo, vHi, vStep, inRange, span,
                                spanCount);
  });
  if constexpr (Span) *inSpan = spanCount;
}

// The qwords of a vector in the order `_mm512_packus_epi16` leaves the
// bytes of two: from the lanes' order (VX_TO_PACKED) and back.
#define VX_TO_PACKED _mm512_set_epi64(7, 3, 6, 2, 5, 1, 4, 0)
#define VX_FROM_PACKED _mm512_set_epi64(7, 5, 3, 1, 6, 4, 2, 0)

// AddPlanes of 16-bit samples for every lane, without the byte permutes: a
// row's high bytes packed a 16-byte quarter at a time, in that order, the
// bounds and steps moved to it once and the planes and counts moved back
// once. A level lies in a range when its distance above the range's low end
// is at most the range's width: one compare in place of two, so only for
// ranges that are not empty (false: some is, nothing done).
template <int Channels, bool Span = false>
VX_ROWS_TARGET __attribute__((always_inline)) inline bool AddPackedPlanes(
    const UInt8* corner, long rowBytes, int side, const UInt8* low, const UInt8* high,
    const UInt8* first, __m512i* plane, __m512i& inRange, const UInt8* spanLow = nullptr,
    const UInt8* spanHigh = nullptr, __m512i* inSpan = nullptr) {
  for (int c = 0; c < Channels; ++c)
    if (low[c] > high[c] || (Span && spanLow[c] > spanHigh[c])) return false;
  const __m512i toPacked = VX_TO_PACKED;
  const auto packed = [&](const UInt8* perChannel) VX_ROWS_TARGET __attribute__((always_inline)) {
    return _mm512_maskz_permutexvar_epi64(0xFF, toPacked, Spread<Channels>(perChannel));
  };
  const __m512i lo = packed(low), width = _mm512_sub_epi8(packed(high), lo), step = packed(first);
  __m512i spanLo = _mm512_setzero_si512(), spanWidth = spanLo, spanCount = spanLo;
  if constexpr (Span) {
    spanLo = packed(spanLow);
    spanWidth = _mm512_sub_epi8(packed(spanHigh), spanLo);
  }
  __m512i count = _mm512_setzero_si512();
  const __m512i one = _mm512_set1_epi8(1);
  SumRowPlanes(side, plane, [&](int r) VX_ROWS_TARGET __attribute__((always_inline)) {
    const UInt8* q = corner + r * rowBytes;
    const __m512i x = _mm512_packus_epi16(_mm512_srli_epi16(_mm512_loadu_si512(q), 8),
                                          _mm512_srli_epi16(_mm512_loadu_si512(q + 64), 8));
    count = _mm512_mask_add_epi8(
        count, _mm512_cmple_epu8_mask(_mm512_sub_epi8(x, lo), width), count, one);
    if constexpr (Span)
      spanCount = _mm512_mask_add_epi8(
          spanCount, _mm512_cmple_epu8_mask(_mm512_sub_epi8(x, spanLo), spanWidth), spanCount,
          one);
    return StepBits(x, step);
  });
  const __m512i fromPacked = VX_FROM_PACKED;
  for (int p = 0; p < 5; ++p) plane[p] = _mm512_maskz_permutexvar_epi64(0xFF, fromPacked, plane[p]);
  inRange = _mm512_maskz_permutexvar_epi64(0xFF, fromPacked, count);
  if constexpr (Span) *inSpan = _mm512_maskz_permutexvar_epi64(0xFF, fromPacked, spanCount);
  return true;
}
#undef VX_TO_PACKED
#undef VX_FROM_PACKED

template <int Channels, bool Wide>
VX_PLANES_TARGET void GuessPlanes(const UInt8* corner, long rowBytes, int side, const UInt8* low,
                                  const UInt8* high, const UInt8* first, UInt32,
                                  SWindowCounts* counts) {
  using V = NearLanes<64>::V;
  const int samples = side * Channels;
  const UInt64 valid = samples >= 64 ? ~UInt64(0) : (UInt64(1) << samples) - 1;
  __m512i inRange, plane[5];
  AddPlanes<Channels, Wide>(corner, rowBytes, side, low, high, first, valid, plane, inRange);
  // Per channel: each plane's bits a step of 8 lanes (byte i of a transposed
  // 8-lane group holds bit i of its lanes), popcounted, weighed by the plane.
  const __m512i identity = _mm512_set1_epi64(0x8040201008040201ll);
  const __m512i together = _mm512_loadu_si512(kStepsTogether.index);
  const __m512i channel = _mm512_loadu_si512(kLaneChannel);
  alignas(64) UInt64 sums[3][8];
  for (int c = 0; c < Channels; ++c) {
    const __mmask64 lanes =
        valid &
        (Channels == 3 ? _mm512_cmpeq_epi8_mask(channel, _mm512_set1_epi8(char(c))) : ~UInt64(0));
    __m512i weighed = _mm512_setzero_si512();
    for (int p = 4; p >= 0; --p) {
      const __m512i bits = _mm512_maskz_mov_epi8(lanes, plane[p]);
      const __m512i count = _mm512_popcnt_epi8(_mm512_gf2p8affine_epi64_epi8(identity, bits, 0));
      weighed = _mm512_add_epi8(_mm512_add_epi8(weighed, weighed), count);
    }
    _mm512_store_si512(sums[c],
                       _mm512_sad_epu8(_mm512_maskz_permutexvar_epi8(~UInt64(0), together, weighed),
                                       _mm512_setzero_si512()));
  }
  V rangeLanes;
  std::memcpy(&rangeLanes, &inRange, 64);
  *counts = SWindowCounts{};
  if constexpr (Channels == 3) {
    V lane;
    LoadLanes<64>(lane, kLaneChannel);
    const V masks[3] = {V(lane == 0), V(lane == 1), V(lane == 2)};
    const UInt64 range = ChannelLaneSums<64>(rangeLanes, masks);
    for (int c = 0; c < 3; ++c) counts->inRange[c] = UInt32(range >> (16 * c)) & 0xFFFF;
  } else {
    counts->inRange[0] = LaneSum<64>(rangeLanes);
  }
  for (int k = 0; k < kGuessSteps; ++k)
    for (int c = 0; c < Channels; ++c) counts->atMost[k][c] = UInt32(sums[c][k]);
}
#endif

int sWindowCountWidth = 0;  // 0: the widest the processor has

// The widest vector in bytes (64, 32 or 16) that the processor has and the
// forced width allows.
int VectorWidth() {
#if defined(__x86_64__)
  static const bool avx2 = __builtin_cpu_supports("avx2");
  static const bool avx512 =
      avx2 && __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw") &&
      __builtin_cpu_supports("avx512vl") && __builtin_cpu_supports("avx512dq");
  const int width = sWindowCountWidth ? sWindowCountWidth : 64;
  if (width >= 64 && avx512) return 64;
  if (width >= 32 && avx2) return 32;
#endif
  return 16;
}

// A pixel format's place in the per-width tables: 8, 16, 24, 48 bits.
int FormatIndex(UInt32 bits) { return bits == 8 ? 0 : bits == 16 ? 1 : bits == 24 ? 2 : 3; }

// The counts for a pixel format (bits per pixel), as wide as the processor
// or the forced width allows.
SWindowCounters WindowCountersFor(UInt32 bits) {
  const int format = FormatIndex(bits);
#if defined(__x86_64__)
  const int width = VectorWidth();
  if (width == 64) return kCountersAvx512[format];
  if (width == 32) return kCountersAvx2[format];
#endif
  return kCountersBase[format];
}

// The guess count kept per column: lane i of vector k counts the levels of
// column (k x lanes + i) / channels over the window's rows, for the columns
// a row's vectors read, which reach past the window on the right. A pixel a
// few to the right of the counted one has the same rows shifted, so its
// counts with the same levels are sums over other lanes: the pixels of a
// speck and the background after it take one count between them.
constexpr int kLaneBytes = 256;  // the vectors of a row of 65 colour pixels

struct SLaneCounts {
  alignas(64) UInt8 lane[kGuessSteps + 1][kLaneBytes];  // in range, then at most first + k
  // When the window sums are taken at the count: for every shift the lanes
  // hold, entry dx x channels + c for channel c of the window dx pixels
  // right of the counted one, its levels in range (held at 255 when a
  // cluster needs no more) and its first step with half the window
  // (kGuessSteps: none). The counts rise with the step, so the number of
  // steps short of half is that step.
  alignas(64) UInt16 inRange[64];
  alignas(64) UInt8 halfStep[64];
  // With `spanCounted`, each lane's levels in the span of the tone windows
  // round every median the steps can find: a window with fewer than a
  // cluster needs in it has no cluster whichever of them is its median.
  // Once `spanSummed`, bit entry of `fewInSpan` says which windows do.
  alignas(64) UInt8 inSpan[64];
  bool spanCounted, spanSummed;
  UInt64 fewInSpan;
};

#if defined(__x86_64__)
// A guess count kept by columns, from the planes of a count whose row of
// samples fits one vector: step k's count of a lane gathers bit k of the
// lane from each plane, put at the plane's bit. Every lane is counted, as
// the window sums read past the window.
template <int Channels, bool Wide>
VX_PLANES_TARGET void LanePlanes(const UInt8* corner, long rowBytes, int side, const UInt8* low,
                                 const UInt8* high, const UInt8* first, SLaneCounts* counts) {
  __m512i inRange, plane[5];
  AddPlanes<Channels, Wide>(corner, rowBytes, side, low, high, first, ~UInt64(0), plane, inRange);
  _mm512_store_si512(counts->lane[0], inRange);
  // Planes past the highest bit of `side` hold nothing.
  const int planes = 32 - __builtin_clz(unsigned(side));
  for (int k = 0; k < kGuessSteps; ++k) {
    __m512i count = _mm512_setzero_si512();
    for (int p = 0; p < planes; ++p) {
      // Result bit p is the parity of the source byte under matrix byte 7 - p.
      const __m512i pick = _mm512_set1_epi64(SInt64(UInt64(1) << k << (8 * (7 - p))));
      count = _mm512_or_si512(count, _mm512_gf2p8affine_epi64_epi8(plane[p], pick, 0));
    }
    _mm512_store_si512(counts->lane[1 + k], count);
  }
}

// The same without the bit gathers: bit k of each byte of plane p moved to
// bit p by a shift of the 16-bit words, the bits from the next byte masked.
template <int Channels, bool Wide>
VX_ROWS_TARGET void LanePlanesShifted(const UInt8* corner, long rowBytes, int side,
                                      const UInt8* low, const UInt8* high, const UInt8* first,
                                      SLaneCounts* counts) {
  __m512i inRange, plane[5];
  AddPlanes<Channels, Wide>(corner, rowBytes, side, low, high, first, ~UInt64(0), plane, inRange);
  _mm512_store_si512(counts->lane[0], inRange);
  const int planes = 32 - __builtin_clz(unsigned(side));
#pragma GCC unroll 8
  for (int k = 0; k < kGuessSteps; ++k) {
    __m512i count = _mm512_setzero_si512();
    // Bounded by the planes held as well, which the compiler can see.
    for (int p = 0; p < 5 && p < planes; ++p) {
      const __m512i at = k >= p ? _mm512_maskz_srli_epi16(~0u, plane[p], unsigned(k - p))
                                : _mm512_maskz_slli_epi16(~0u, plane[p], unsigned(p - k));
      // count | (at & bit p)
      count = _mm512_ternarylogic_epi64(count, at, _mm512_set1_epi8(char(1 << p)), 0xF8);
    }
    _mm512_store_si512(counts->lane[1 + k], count);
  }
}
#endif

template <int W, int Channels, bool Wide>
__attribute__((always_inline)) inline void LaneCountsBody(const UInt8* corner, long rowBytes,
                                                          int side, const UInt8* low,
                                                          const UInt8* high, const UInt8* first,
                                                          SLaneCounts* counts) {
  using V = typename NearLanes<W>::V;
  constexpr int kLanes = Channels == 3 ? W - W % 3 : W;
  constexpr int kSampleBytes = Wide ? 2 : 1;
  const int vectors = (side * Channels + kLanes - 1) / kLanes;
  const auto spread = [&](V& lanes, const UInt8* perChannel) {
    if constexpr (Channels == 3)
      SpreadChannels<W>(lanes, perChannel, std::make_index_sequence<W>());
    else
      lanes = V{} + perChannel[0];
  };
  V lo, hi, step[kGuessSteps];
  spread(lo, low);
  spread(hi, high);
  spread(step[0], first);
  for (int k = 1; k < kGuessSteps; ++k) step[k] = step[k - 1] + 1;
  // Lanes past the window are summed under a mask later.
  const V all = V{} + 255;
#if defined(__x86_64__)
  // Rows of 16-bit samples lie far apart and mostly miss the cache: asked
  // for all at once, not a few rows at a time as the loop reaches them.
  if constexpr (W >= 32 && Wide) {
    const long bytes = vectors * W * kSampleBytes;
    for (int r = 0; r < side; ++r) {
      const char* q = reinterpret_cast<const char*>(corner + r * rowBytes);
      for (long b = 0; b < bytes; b += 64) _mm_prefetch(q + b, _MM_HINT_T0);
      _mm_prefetch(q + bytes - 1, _MM_HINT_T0);
    }
  }
#endif
  for (int k = 0; k < vectors; ++k) {
    V inRange{}, atMost[kGuessSteps] = {};
    const UInt8* q = corner + k * kLanes * kSampleBytes;
    for (int r = 0; r < side; ++r, q += rowBytes) {
      V v;
      if constexpr (Wide)
        HighBytes<W>(v, q, std::make_index_sequence<W>());
      else
        LoadLanes<W>(v, q);
      CountInRange<W>(inRange, v, lo, hi, all);
      for (int i = 0; i < kGuessSteps; ++i) CountAtMost<W>(atMost[i], v, step[i], all);
    }
    std::memcpy(counts->lane[0] + k * W, &inRange, W);
    for (int i = 0; i < kGuessSteps; ++i) std::memcpy(counts->lane[1 + i] + k * W, &atMost[i], W);
  }
}

// The lanes of the kept counts: the vectors a row takes, the lanes each uses,
// and the lanes of each channel.
template <int W, int Channels>
struct SKeptLanes {
  using V = typename NearLanes<W>::V;
  static constexpr int kLanes = Channels == 3 ? W - W % 3 : W;
  int vectors;
  V channelMasks[3], whole;

  __attribute__((always_inline)) explicit SKeptLanes(int side)
      : vectors((side * Channels + kLanes - 1) / kLanes) {
    V index, channel;
    LoadLanes<W>(index, kLaneIndex);
    LoadLanes<W>(channel, kLaneChannel);
    for (int c = 0; c < 3; ++c) channelMasks[c] = V(channel == UInt8(c));
    whole = V(index < kLanes);
  }
  // The sums of a vector's lanes per channel, each in 16 bits.
  __attribute__((always_inline)) UInt64 Sum(const V& v) const {
    if constexpr (Channels == 3)
      return ChannelLaneSums<W>(v, channelMasks);
    else
      return LaneSum<W>(v);
  }
};

// The window's counts from the kept lanes; `window` gives 255 for the lanes
// of the window's samples when indexed by a row's sample number. The levels
// in range, then the steps up to the first where every channel has `half`,
// past which no median is looked for.
template <int W, int Channels>
__attribute__((always_inline)) inline void LaneSumsBody(const SLaneCounts* lanes, int side,
                                                        const UInt8* window, UInt32 half,
                                                        SWindowCounts* counts) {
  using V = typename NearLanes<W>::V;
  const SKeptLanes<W, Channels> kept(side);
  for (int i = -1; i < kGuessSteps; ++i) {
    UInt64 sums = 0;
    for (int k = 0; k < kept.vectors; ++k) {
      V v, m;
      LoadLanes<W>(v, lanes->lane[1 + i] + k * W);
      LoadLanes<W>(m, window + k * kept.kLanes);
      v &= m & kept.whole;
      sums += kept.Sum(v);
    }
    UInt32* perChannel = i < 0 ? counts->inRange : counts->atMost[i];
    bool all = i >= 0;
    for (int c = 0; c < Channels; ++c) {
      perChannel[c] = UInt32(sums >> (16 * c)) & 0xFFFF;
      all &= perChannel[c] >= half;
    }
    if (all) return;
  }
}

// The window's counts from the kept lanes at two neighbouring steps, each
// channel at its own: `below` at most first + k - 1, `at` at most first + k,
// with k per channel in `step` (1 to kGuessSteps - 1), and the levels in
// range. One sum a step serves all channels, each lane taken from its
// channel's step.
template <int W, int Channels>
__attribute__((always_inline)) inline void LaneStepPairBody(const SLaneCounts* lanes, int side,
                                                            const UInt8* window, const UInt8* step,
                                                            UInt32* below, UInt32* at,
                                                            UInt32* inRange) {
  using V = typename NearLanes<W>::V;
  const SKeptLanes<W, Channels> kept(side);
  const V* channelMasks = kept.channelMasks;
  UInt64 sums[3] = {};
  for (int k = 0; k < kept.vectors; ++k) {
    V m, range;
    LoadLanes<W>(m, window + k * kept.kLanes);
    m &= kept.whole;
    LoadLanes<W>(range, lanes->lane[0] + k * W);
    sums[2] += kept.Sum(range & m);
    for (int j = 0; j < 2; ++j) {
      // Lane 1 + i holds step i: step k - 1 + j is lane k + j.
      V v;
      if constexpr (Channels == 3) {
        V a, b, c;
        LoadLanes<W>(a, lanes->lane[step[0] + j] + k * W);
        LoadLanes<W>(b, lanes->lane[step[1] + j] + k * W);
        LoadLanes<W>(c, lanes->lane[step[2] + j] + k * W);
        v = (a & channelMasks[0]) | (b & channelMasks[1]) | (c & channelMasks[2]);
      } else {
        LoadLanes<W>(v, lanes->lane[step[0] + j] + k * W);
      }
      v &= m;
      sums[j] += kept.Sum(v);
    }
  }
  for (int c = 0; c < Channels; ++c) {
    below[c] = UInt32(sums[0] >> (16 * c)) & 0xFFFF;
    at[c] = UInt32(sums[1] >> (16 * c)) & 0xFFFF;
    inRange[c] = UInt32(sums[2] >> (16 * c)) & 0xFFFF;
  }
}

using LaneCountsFunction = void (*)(const UInt8*, long, int, const UInt8*, const UInt8*,
                                    const UInt8*, SLaneCounts*);
using LaneSumsFunction = void (*)(const SLaneCounts*, int, const UInt8*, UInt32, SWindowCounts*);
using LaneStepPairFunction = void (*)(const SLaneCounts*, int, const UInt8*, const UInt8*, UInt32*,
                                      UInt32*, UInt32*);
struct SLaneCounters {
  LaneCountsFunction count;
  LaneSumsFunction sums;
  LaneStepPairFunction pair;
  int lanes;  // used a vector (whole pixels in colour)
};

#define VX_LANE_COUNTS(name, W, attributes, Channels, Wide)                                        \
  attributes void LaneCounts##name(const UInt8* corner, long rowBytes, int side, const UInt8* low, \
                                   const UInt8* high, const UInt8* first, SLaneCounts* counts) {   \
    LaneCountsBody<W, Channels, Wide>(corner, rowBytes, side, low, high, first, counts);           \
  }                                                                                                \
  attributes void LaneSums##name(const SLaneCounts* lanes, int side, const UInt8* window,          \
                                 UInt32 half, SWindowCounts* counts) {                             \
    LaneSumsBody<W, Channels>(lanes, side, window, half, counts);                                  \
  }                                                                                                \
  attributes void LaneStepPair##name(const SLaneCounts* lanes, int side, const UInt8* window,      \
                                     const UInt8* step, UInt32* below, UInt32* at,                 \
                                     UInt32* inRange) {                                            \
    LaneStepPairBody<W, Channels>(lanes, side, window, step, below, at, inRange);                  \
  }
#define VX_LANE_COUNTS_FORMATS(suffix, W, attributes)                                      \
  VX_LANE_COUNTS(8##suffix, W, attributes, 1, false)                                       \
  VX_LANE_COUNTS(16##suffix, W, attributes, 1, true)                                       \
  VX_LANE_COUNTS(24##suffix, W, attributes, 3, false)                                      \
  VX_LANE_COUNTS(48##suffix, W, attributes, 3, true)                                       \
  constexpr SLaneCounters kLaneCounters##suffix[] = {                                     \
      {LaneCounts8##suffix, LaneSums8##suffix, LaneStepPair8##suffix, W},                \
      {LaneCounts16##suffix, LaneSums16##suffix, LaneStepPair16##suffix, W},             \
      {LaneCounts24##suffix, LaneSums24##suffix, LaneStepPair24##suffix, W - W % 3},     \
      {LaneCounts48##suffix, LaneSums48##suffix, LaneStepPair48##suffix, W - W % 3}};
VX_LANE_COUNTS_FORMATS(Base, 16, )
#if defined(__x86_64__)
VX_LANE_COUNTS_FORMATS(Avx2, 32, __attribute__((target("avx2"))))
VX_LANE_COUNTS_FORMATS(Avx512, 64,
                       __attribute__((target("avx512f,avx512bw,avx512vl,avx512dq,avx2"))))
#endif
#undef VX_LANE_COUNTS_FORMATS
#undef VX_LANE_COUNTS

#if defined(__x86_64__)
// The window sums of a count kept by columns on 32-byte vectors (at most
// four of them), taken at the count for the first `entries` (at most 32)
// of every window it serves, as the 64-byte counts take them: each step's
// lanes laid end to end, then a window's columns added as words, one
// column of every entry at a time.
template <int Channels>
__attribute__((target("avx2"))) void LaneWindowSumsAvx2(SLaneCounts* counts, int side,
                                                        UInt32 half) {
  constexpr int kLanes = Channels == 3 ? 30 : 32;
  const int vectors = (side * Channels + kLanes - 1) / kLanes;
  // Read up to 32 bytes past the last column of the last entry.
  alignas(32) UInt8 row[4 * 32 + 32] = {};
  const __m256i halfWords = _mm256_set1_epi16(short(half));
  __m256i below[2] = {_mm256_setzero_si256(), _mm256_setzero_si256()};
  for (int t = 0; t <= kGuessSteps; ++t) {
    for (int k = 0; k < vectors; ++k) std::memcpy(row + k * kLanes, counts->lane[t] + k * 32, 32);
    __m256i sum[2] = {_mm256_setzero_si256(), _mm256_setzero_si256()};
    for (int j = 0; j < side; ++j)
      for (int h = 0; h < 2; ++h)
        sum[h] = _mm256_add_epi16(
            sum[h], _mm256_cvtepu8_epi16(_mm_loadu_si128(
                        reinterpret_cast<const __m128i*>(row + Channels * j + 16 * h))));
    for (int h = 0; h < 2; ++h) {
      if (t == 0)
        _mm256_store_si256(reinterpret_cast<__m256i*>(counts->inRange + 16 * h), sum[h]);
      else  // a step short of half counts one more towards the first with half
        below[h] = _mm256_sub_epi16(below[h], _mm256_cmpgt_epi16(halfWords, sum[h]));
    }
  }
  _mm256_store_si256(reinterpret_cast<__m256i*>(counts->halfStep),
                     _mm256_permute4x64_epi64(_mm256_packus_epi16(below[0], below[1]), 0xD8));
}
#endif

#if defined(__x86_64__)
bool HasVbmi();

// Where lane i of 8 bytes takes its three levels from, at its foot: from
// pixel i of a line of 6 bytes a pixel (the high bytes), and from entry i of
// a list of three a pixel.
alignas(64) constexpr UInt8 kLevelFeet[2][64] = {
  {
    1, 3, 5, 0, 0, 0, 0, 0, 7, 9, 11, 0, 0, 0, 0, 0,
    13, 15, 17, 0, 0, 0, 0, 0, 19, 21, 23, 0, 0, 0, 0, 0,
    25, 27, 29, 0, 0, 0, 0, 0, 31, 33, 35, 0, 0, 0, 0, 0,
    37, 39, 41, 0, 0, 0, 0, 0, 43, 45, 47, 0, 0, 0, 0, 0,
  },
  {
    0, 1, 2, 0, 0, 0, 0, 0, 3, 4, 5, 0, 0, 0, 0, 0,
    6, 7, 8, 0, 0, 0, 0, 0, 9, 10, 11, 0, 0, 0, 0, 0,
    12, 13, 14, 0, 0, 0, 0, 0, 15, 16, 17, 0, 0, 0, 0, 0,
    18, 19, 20, 0, 0, 0, 0, 0, 21, 22, 23, 0, 0, 0, 0, 0,
  }};

// Bit j of `filled` tells whether word j of a jump map has a bit set, so a
// walk finds the next such word without a loop whose end it mispredicts.
// Words are marked in order from 0 on.
inline void MarkFilled(UInt64* filled, long j, UInt64 bits) {
  const UInt64 mark = UInt64(bits != 0) << (j & 63);
  filled[j >> 6] = (j & 63) ? filled[j >> 6] | mark : mark;
}

// The first word from `j` on that `filled` marks; a map's word after its
// last always has a bit.
inline long NextMarked(const UInt64* filled, long j) {
  UInt64 f = filled[j >> 6] >> (j & 63);
  while (!f) {
    j = (j | 63) + 1;
    f = filled[j >> 6];
  }
  return j + __builtin_ctzll(f);
}

constexpr long kFetchAhead = 6144, kWordsBehind = 4;

// Byte b of vector v of a line of 3 bytes a pixel holds channel (v + b) % 3,
// so the channels' bytes repeat every three vectors.
struct SColourPhases {
  alignas(64) UInt8 channel[3][64];
  UInt64 first[3];  // the bits of vector v % 3's bytes that start a pixel
};
constexpr SColourPhases ColourPhases() {
  SColourPhases t = {};
  for (int v = 0; v < 3; ++v)
    for (int b = 0; b < 64; ++b) {
      t.channel[v][b] = UInt8((v + b) % 3);
      if ((v + b) % 3 == 0) t.first[v] |= UInt64(1) << b;
    }
  return t;
}
constexpr SColourPhases kColourPhases = ColourPhases();

// The byte picks of a colour channel's plane without the byte permutes
// (see ChannelPlane): within each 16-byte quarter, byte q of the plane
// from byte 3q + c of the quarter's 48, the first 16 of them in `pick[0]`,
// the next in `pick[1]`, the last in `pick[2]` (0x80: none).
struct SQuarterPicks {
  alignas(64) UInt8 pick[3][3][64] = {};
  constexpr SQuarterPicks() {
    for (int c = 0; c < 3; ++c)
      for (int part = 0; part < 3; ++part)
        for (int i = 0; i < 64; ++i) {
          const int at = 3 * (i % 16) + c - 16 * part;
          pick[c][part][i] = at >= 0 && at < 16 ? UInt8(at) : UInt8(0x80);
        }
  }
};
constexpr SQuarterPicks kQuarterPicks;

namespace vbmi {
#define VX_MAP_ISA "avx512f,avx512bw,avx512vbmi"
#define VX_MAP_VBMI 1
#include "core/filters/DustScratchJumpMaps.inc"
#undef VX_MAP_VBMI
#undef VX_MAP_ISA
}  // namespace vbmi

namespace bw {
#define VX_MAP_ISA "avx512f,avx512bw"
#define VX_MAP_VBMI 0
#include "core/filters/DustScratchJumpMaps.inc"
#undef VX_MAP_VBMI
#undef VX_MAP_ISA
}  // namespace bw

// The build of the maps for this processor.
#define VX_MAPS(...) (HasVbmi() ? vbmi::__VA_ARGS__ : bw::__VA_ARGS__)

// Counts of every lane at all 8 steps at once, as bit planes: bit k of byte
// i of plane p is bit p of lane i's count at step k.
struct SSliced {
  __m512i p[10];
};

// The bits a count up to `n` takes.
constexpr int BitsFor(int n) { return n ? 1 + BitsFor(n / 2) : 0; }

using SlicedSumsFunction = void (*)(const __m512i*, __m512i, int, UInt32, UInt32, SLaneCounts*);

// The sides the planes' sums serve.
using PlaneSides = std::integer_sequence<int, 3, 5, 7, 9, 11, 13, 15, 17>;

// `pick` of the side as a constant; null past the sides given.
template <class Function, class Pick, int... Sides>
Function ForSide(int side, Pick pick, std::integer_sequence<int, Sides...>) {
  Function chosen = nullptr;
  ((chosen = side == Sides ? pick(std::integral_constant<int, Sides>()) : chosen), ...);
  return chosen;
}

using FewInSpanFunction = UInt64 (*)(const SLaneCounts&, UInt32);

// The first two cluster tests of the windows a row's 64 samples hold, kept
// for a speck's next pixels along the line while their windows stay the
// same: bit entry of `fewInSpan` set where a channel has fewer than the
// points a cluster needs in the span of the tone windows round its median,
// of `fewInLowest` where it has fewer in the lowest of them.
struct SClusterLanes {
  long x;          // the pixel whose window starts the lanes
  long reach;      // how far right of it they hold whole windows
  UInt8 ends[9];   // per channel: the span's foot, its top, the lowest window's top
  UInt64 fewInSpan, fewInLowest;
};

using FirstClusterTestsFunction = UInt32 (*)(SClusterLanes&, const UInt8*, long, long,
                                             const UInt8*, UInt32);

namespace vbmi {
#define VX_SLICED_TARGET VX_PLANES_TARGET
#define VX_SLICED_BITALG 1
#include "core/filters/DustScratchSliced.inc"
#undef VX_SLICED_BITALG
#undef VX_SLICED_TARGET
}  // namespace vbmi

namespace bw {
#define VX_SLICED_TARGET VX_ROWS_TARGET
#define VX_SLICED_BITALG 0
#include "core/filters/DustScratchSliced.inc"
#undef VX_SLICED_BITALG
#undef VX_SLICED_TARGET
}  // namespace bw

// The build of the planes' sums for this processor.
#define VX_PLANES(...) (HasBitPlanes() ? vbmi::__VA_ARGS__ : bw::__VA_ARGS__)

#undef VX_PLANES_TARGET
#undef VX_ROWS_TARGET


#endif

SLaneCounters LaneCountersFor(UInt32 bits) {
  const int format = FormatIndex(bits);
#if defined(__x86_64__)
  const int width = VectorWidth();
  if (width == 64) return kLaneCountersAvx512[format];
  if (width == 32) return kLaneCountersAvx2[format];
#endif
  return kLaneCountersBase[format];
}

}  // namespace

void ForceWindowCountWidth(int bytes, bool planes) {
  sWindowCountWidth = bytes;
#if defined(__x86_64__)
  sBitPlanesAllowed = planes;
#else
  (void)planes;
#endif
}

void MakePhotoJumps(UInt32 from, UInt32 to) {
#if defined(__x86_64__)
  SModuleState& s = State();
  // 24-bit lines are mapped as they are copied.
  if (!s.jumpRows || !s.jumpRows->maps || !s.jumpRows->slots) return;
  SJumpRows& r = *s.jumpRows;
  const tagMURL2_PARAM& p = s.param;
  for (UInt32 i = from; i < to; ++i) {
    const UInt32 y = s.workInfo.OriginY + i;
    if (y < r.first || y >= r.end) continue;
    const int k = int(y % UInt32(r.maps));
    UInt64* map = r.MapOf(y);
    VX_MAPS(PlanesJumpMap)(r, HeldLine(s, y).row, long(y), p.NearDistance, p.FarDistance,
                  long(s.workInfo.BytesPerLine), p.EdgeThreshold, map, map + r.mapWords, 0);
    r.made[k] = y + 1;
  }
#else
  (void)from;
  (void)to;
#endif
}

bool CopyMakingPhotoJumps(UInt32 i, const UInt8* from, UInt8* to, UInt8* also, size_t bytes) {
#if defined(__x86_64__)
  SModuleState& s = State();
  const tagMURL2_PARAM& p = s.param;
  if (!s.jumpRows || !s.jumpRows->maps) return false;
  SJumpRows& r = *s.jumpRows;
  const UInt32 y = s.workInfo.OriginY + i;
  if (y < r.first || y >= r.end) return false;
  const int k = int(y % UInt32(r.maps));
  UInt64* map = r.MapOf(y);
  if (!r.slots) {
    // 24-bit colour: every line in range is mapped here.
    const long line = long(s.workInfo.BytesPerLine);
    const long neighbours[4] = {3L * p.NearDistance, 3L * p.FarDistance, line * p.NearDistance,
                                line * p.FarDistance};
    VX_MAPS(CopyColourJumpMap)(from, to, also, bytes, HeldLine(s, y).row, r.x0, r.x1, neighbours,
                      p.EdgeThreshold, map, map + r.mapWords);
    r.made[k] = y + 1;
    return true;
  }
  if (p.NearDistance == 0) return false;
  VX_MAPS(CopyPlanesJumpMap)(r, from, to, also, bytes, HeldLine(s, y).row, long(y), p.NearDistance,
                    p.FarDistance, long(s.workInfo.BytesPerLine), p.EdgeThreshold, map,
                    map + r.mapWords);
  r.made[k] = y + 1;
  return true;
#else
  (void)i;
  (void)from;
  (void)to;
  (void)also;
  (void)bytes;
  return false;
#endif
}

namespace {

// After a guess count whose steps missed the median: each channel whose
// median lies below the steps (half the window at the first) or above them
// (not half at the last) gets its guess moved by a step span less one, so
// the steps start next to the ones tried, with the tone window round the new
// guess when `around` is given. False when no guess can move.
template <int Channels>
bool MoveGuesses(const UInt8* halfStep, const UInt8 (*const* around)[2], UInt8* first, UInt8* low,
                 UInt8* high) {
  constexpr int kCentreStep = kGuessSteps / 2, kSpan = kGuessSteps - 1;
  bool moved = false;
  for (int c = 0; c < Channels; ++c) {
    const int k = halfStep[c];
    const int guess = first[c] + kCentreStep;
    int to = guess;
    if (k == 0) to = std::max(guess - kSpan, kCentreStep);
    if (k == kGuessSteps) to = std::min(guess + kSpan, 255 - kCentreStep);
    if (to == guess) continue;
    moved = true;
    first[c] = UInt8(to - kCentreStep);
    if (!around) continue;
    low[c] = around[c][to][0];
    high[c] = around[c][to][1];
  }
  return moved;
}

// The first pixel from `x` on whose bit is set in the map of pixels from `x0`
// (`filled`: its words with a bit).
inline long NextJump(const UInt64* map, const UInt64* filled, long x0, long x) {
  const long i = x - x0;
  if (const UInt64 rest = map[i >> 6] >> (i & 63)) return x + __builtin_ctzll(rest);
  const long j = NextMarked(filled, (i >> 6) + 1);
  return x0 + j * 64 + __builtin_ctzll(map[j]);
}

// A pixel's level distances from its near and far neighbours to the left
// and above, at the byte offsets `back` (left near, left far, up near, up
// far), summed over its channels: what the photo rule's jump test compares
// with the edge threshold.
template <int Channels, bool Wide>
__attribute__((always_inline)) inline void JumpSums(const UInt8* pixel, const long back[4],
                                                    UInt32* left, UInt32* up) {
  using F = Format<Channels, Wide>;
#if defined(__SSE2__)
  if constexpr (Channels == 3) {
    // The levels of a pixel in one word, summed against each neighbour in
    // one sum of absolute differences. The word reads into the next pixel,
    // which an examined one always has.
    const auto levels = [](const UInt8* q) -> SInt64 {
      if constexpr (Wide) {
        UInt64 w;
        std::memcpy(&w, q, sizeof w);
        return SInt64(w & 0x0000FF00FF00FF00ull);
      } else {
        UInt32 w;
        std::memcpy(&w, q, sizeof w);
        return SInt64(w & 0x00FFFFFFu);
      }
    };
    const __m128i own = _mm_set1_epi64x(levels(pixel));
    const __m128i l =
        _mm_sad_epu8(own, _mm_set_epi64x(levels(pixel - back[1]), levels(pixel - back[0])));
    const __m128i u =
        _mm_sad_epu8(own, _mm_set_epi64x(levels(pixel - back[3]), levels(pixel - back[2])));
    *left = UInt32(_mm_cvtsi128_si32(_mm_add_epi64(l, _mm_unpackhi_epi64(l, l))));
    *up = UInt32(_mm_cvtsi128_si32(_mm_add_epi64(u, _mm_unpackhi_epi64(u, u))));
  } else
#endif
  {
    const auto apart = [](int a, int b) { return UInt32(std::abs(a - b)); };
    UInt32 l = 0, u = 0;
    for (int c = 0; c < Channels; ++c) {
      const int v = F::Level(pixel, c);
      l += apart(v, F::Level(pixel - back[0], c)) + apart(v, F::Level(pixel - back[1], c));
      u += apart(v, F::Level(pixel - back[2], c)) + apart(v, F::Level(pixel - back[3], c));
    }
    *left = l;
    *up = u;
  }
}

#if defined(__x86_64__)
// 32 bytes from `q`, and where a >= b lane by lane (unsigned).
__attribute__((target("avx2"), always_inline)) inline __m256i Load256(const UInt8* q) {
  return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(q));
}
__attribute__((target("avx2"), always_inline)) inline __m256i AtLeast256(__m256i a, __m256i b) {
  return _mm256_cmpeq_epi8(_mm256_max_epu8(a, b), a);
}

// The distance of two vectors' levels, byte by byte.
__attribute__((target("avx2"), always_inline)) inline __m256i Apart256(__m256i a, __m256i b) {
  return _mm256_or_si256(_mm256_subs_epu8(a, b), _mm256_subs_epu8(b, a));
}

// Byte i of index[k] takes byte `At` of pixel i of 16 pixels of `Bytes`
// bytes, if their block k of 16 bytes holds it; else zero (a shuffle's 0x80).
template <int Bytes, int At>
struct SShufflePick {
  UInt8 index[Bytes][16] = {};
  constexpr SShufflePick() {
    for (int k = 0; k < Bytes; ++k)
      for (int i = 0; i < 16; ++i) {
        const int b = Bytes * i + At;
        index[k][i] = b / 16 == k ? UInt8(b % 16) : UInt8(0x80);
      }
  }
};

// Channel `C` of the 16 colour pixels in each lane of `block`.
template <int C>
__attribute__((target("avx2"), always_inline)) inline __m256i ChannelPlane256(
    const __m256i* block) {
  static constexpr SShufflePick<3, C> kPick;
  __m256i plane = _mm256_setzero_si256();
  for (int k = 0; k < 3; ++k) {
    const __m128i* at = reinterpret_cast<const __m128i*>(kPick.index[k]);
    const __m256i index = _mm256_broadcastsi128_si256(_mm_loadu_si128(at));
    plane = _mm256_or_si256(plane, _mm256_shuffle_epi8(block[k], index));
  }
  return plane;
}

// The channels of 32 colour pixels added, held at 255: byte p of the result
// adds bytes 3p, 3p + 1 and 3p + 2 of the 96 in `v`.
__attribute__((target("avx2"), always_inline)) inline __m256i ChannelSums256(const __m256i* v) {
  // Byte shuffles stay within a lane, so each lane gets the 48 bytes of 16
  // pixels: pixels 0-15 in the low lanes, 16-31 in the high ones.
  const __m256i block[3] = {_mm256_permute2x128_si256(v[0], v[1], 0x30),
                           _mm256_permute2x128_si256(v[0], v[2], 0x21),
                           _mm256_permute2x128_si256(v[1], v[2], 0x30)};
  return _mm256_adds_epu8(_mm256_adds_epu8(ChannelPlane256<0>(block), ChannelPlane256<1>(block)),
                          ChannelPlane256<2>(block));
}

// The levels of 32 pixels of 48-bit colour from `q` (their high bytes), 3
// bytes a pixel in three vectors, packed with their 8-byte quarters in the
// order 0, 2, 1, 3: distances taken byte by byte keep that order, so it is
// put right once on the sums of distances.
__attribute__((target("avx2"), always_inline)) inline void ColourLevels256(const UInt8* q,
                                                                          __m256i* levels) {
  for (int j = 0; j < 3; ++j)
    levels[j] = _mm256_packus_epi16(_mm256_srli_epi16(Load256(q + 64 * j), 8),
                                    _mm256_srli_epi16(Load256(q + 64 * j + 32), 8));
}

// JumpMap on 32-byte vectors, for 48-bit colour only: at 3 bytes a pixel
// the scan for possible jumps costs no more than the map and passes over a
// plain background faster. The same map, with the same limits (a threshold
// of at most 255). The line's last pixels short of 32 are tested one by
// one, as the walk tests them, so the reads stop within the line.
__attribute__((target("avx2"))) void ColourJumpMapAvx2(const UInt8* row, long x0, long x1,
                                                       const long neighbours[4], int threshold,
                                                       UInt64* map, UInt64* filled) {
  using F = Format<3, true>;
  const __m256i lowest = _mm256_set1_epi8(char(threshold));
  const long back[4] = {neighbours[0], neighbours[1], neighbours[2], neighbours[3]};
  long j = 0;
  for (long x = x0; x < x1; x += 64, ++j) {
    UInt64 bits = 0;
    for (int h = 0; h < 2; ++h) {
      const long at = x + 32 * h;
      if (at + 32 > x1) {
        for (long i = at; i < x1; ++i) {
          UInt32 left, up;
          JumpSums<3, true>(row + i * F::kBytes, back, &left, &up);
          if (int(left) >= threshold || int(up) >= threshold) bits |= UInt64(1) << (i - x);
        }
        break;
      }
      const UInt8* q = row + at * F::kBytes;
      __m256i own[3], n[3], d[2][3];
      ColourLevels256(q, own);
      for (int k = 0; k < 4; ++k) {
        ColourLevels256(q - back[k], n);
        for (int v = 0; v < 3; ++v)
          d[k / 2][v] = k % 2 ? _mm256_adds_epu8(d[k / 2][v], Apart256(own[v], n[v]))
                              : Apart256(own[v], n[v]);
      }
      for (int v = 0; v < 6; ++v)
        d[v / 3][v % 3] = _mm256_permute4x64_epi64(d[v / 3][v % 3], 0xD8);
      const __m256i most = _mm256_max_epu8(ChannelSums256(d[0]), ChannelSums256(d[1]));
      bits |= UInt64(UInt32(_mm256_movemask_epi8(AtLeast256(most, lowest)))) << (32 * h);
    }
    map[j] = bits;
    MarkFilled(filled, j, bits);
  }
  map[j] = 1;
  MarkFilled(filled, j, 1);
}
#endif

template <int Channels, bool Wide>
UInt8 PhotoLine(const tagLINE_INFO* line) {
  using F = Format<Channels, Wide>;
  SModuleState& s = State();
  const tagMURL2_PARAM& p = s.param;
  // The difference of two levels is their distance: worked out in place of
  // read from the table, whose 256 KB leave the first cache.
  const auto diff = [](int a, int b) { return UInt32(std::abs(a - b)); };
  const SHeldLine held = HeldLine(s, line->y);
  const UInt8* row = held.row;
  const long near = long(p.NearDistance) * F::kBytes, far = long(p.FarDistance) * F::kBytes;
  const long nearUp = long(p.NearDistance) * s.workInfo.BytesPerLine;
  const long farUp = long(p.FarDistance) * s.workInfo.BytesPerLine;
  const int runLength = int(std::trunc(p.PhotoRadius)) + 1;
  const int factor = Channels == 1 ? 3 : 1;
  const SToneWindow* tables[3] = {s.toneWindows[0], s.toneWindows[1], s.toneWindows[2]};
  const UInt16* starts[3] = {s.toneStarts[0], s.toneStarts[1], s.toneStarts[2]};
  const SInt16* reaches[3] = {s.toneReach[0], s.toneReach[1], s.toneReach[2]};
  if (Channels == 1) {
    tables[0] = s.toneWindows[1];
    starts[0] = s.toneStarts[1];
    reaches[0] = s.toneReach[1];
  }
  const int points = s.filter.count[kAll];
  const bool sorted = PhotoWindowSorted(s.filter);
  SortedWindow<F, Channels> small;

  if (s.parking) StartParkingLine(*s.parking, line->y);
  Window<F, Channels> window(s.filter, s.rowEdges, s.parking, row, long(s.workInfo.BytesPerLine));
  const UInt32 needed = window.h[0].count * p.ClusterPercent / 100;
  int lastMedian[Channels];
  std::fill_n(lastMedian, Channels, 128);
  const long neighbours[4] = {near, far, nearUp, farUp};
  // The vector counts need a whole square window and a distance.
  const int halfSide = -s.filter.dx[0], side = 2 * halfSide + 1;
  const bool counted = !sorted && points == side * side && p.MedianDifference > 0;
  const SWindowCounters counters = WindowCountersFor(s.workInfo.BitsPerPixel);
  const long rowBytes = long(s.workInfo.BytesPerLine);
  const long countReach = counted ? WindowCountReach(Channels, Wide, side, rowBytes) : 0;
  // Only sorted windows load groups: walking a large window on every line
  // would cost as much as the line.
  long lastOffset = 0;
  for (int i = 0; sorted && i < points; ++i)
    lastOffset = std::max<long>(lastOffset, s.filter.offset[kAll][i]);
  if (sorted) small.SetWidth(VectorWidth());
  const long groupReach = lastOffset + small.GroupReach();
  const UInt8(*around[3])[2] = {s.toneAround[0], s.toneAround[1], s.toneAround[2]};
  if (Channels == 1) around[0] = s.toneAround[1];
  // The last guess count kept by columns: its pixel, its first step, and
  // how far to the right its lanes hold whole windows (-1: not kept).
  const SLaneCounters lanes = LaneCountersFor(s.workInfo.BitsPerPixel);
  const int laneVectors = (side * Channels + lanes.lanes - 1) / lanes.lanes;
  static_assert(kLaneBytes >= 4 * 64, "a row of the largest window in vectors");
  const long laneReach = counted ? laneVectors * lanes.lanes / Channels - side : -1;
  long laneX = -kLaneBytes - 1;
  UInt8 laneFirst[Channels] = {};
  SLaneCounts laneCounts;
  laneCounts.spanCounted = false;
  // Window sums taken once at the count, for every pixel it serves.
#if defined(__x86_64__)
  const bool wideSums = laneReach >= 0 && lanes.lanes >= 63 && laneVectors == 1 && side <= 31;
  // On 32-byte vectors, from the lanes kept as they are.
  const bool narrowSums =
      laneReach >= 0 && lanes.lanes >= 30 && lanes.lanes < 63 && laneVectors <= 4 && side <= 31;
  const bool summed = wideSums || narrowSums;
  // Such a count's rows also fit the planes.
  const LaneCountsFunction countLanes = !wideSums        ? lanes.count
                                        : HasBitPlanes() ? LanePlanes<Channels, Wide>
                                                         : LanePlanesShifted<Channels, Wide>;
  // And in windows of up to 17 columns, the steps' sums as planes.
  const SlicedSumsFunction slicedSums =
      wideSums ? VX_PLANES(SlicedSumsFor<Channels>)(side) : nullptr;
  // Where a window short of a cluster is told by its counts (a cluster of
  // at least half the window), a guess count also counts the span of the
  // tone windows round all its steps' medians: most of a speck's pixels
  // then need no count of their own span. Only while the lines so far had a
  // cluster test to every few guess counts: where specks are small beside
  // the window, the tests are rare and the span would cost every count.
  const FewInSpanFunction fewInSpan = slicedSums && needed >= window.h[0].half && needed <= 255 &&
                                              s.clusterTests * 8 >= s.guessCounts
                                          ? VX_PLANES(FewInSpanFor<Channels>)(side)
                                          : nullptr;
  const UInt8(*stepSpans[3])[2] = {s.toneSteps[0], s.toneSteps[1], s.toneSteps[2]};
  if (Channels == 1) stepSpans[0] = s.toneSteps[1];
  const UInt8(*const* spanSteps)[2] = fewInSpan ? stepSpans : nullptr;
  // The first two cluster tests from lanes counted once for a speck's
  // pixels along the line, while their windows stay the same.
  const FirstClusterTestsFunction firstClusterTests =
      slicedSums && needed <= 255 ? VX_PLANES(FirstClusterTestsFor<Channels, Wide>)(side) : nullptr;
#else
  const bool summed = false;
  const LaneCountsFunction countLanes = lanes.count;
#endif
  const int sumEntries = int(laneReach + 1) * Channels;
  // 255 for a window's samples, indexed from kLaneBytes on.
  UInt8 laneWindow[2 * kLaneBytes] = {};
  if (laneReach >= 0) std::fill_n(laneWindow + kLaneBytes, side * Channels, UInt8(255));
  long foundAt = -2;  // the last pixel whose median the counts found
  long correctedAt = -2;
  // Wider than a level: copied from the median's bytes just stored, a
  // copy of like width would read them back as one word and stall.
  int found[Channels] = {};
  // Half the own range's reach: pixels within as much of the counted one
  // can use its count.
  const int nearNarrow = p.MedianDifference - 1 - (p.MedianDifference - 1) / 2;
  // A kept near count further off leaves fewer than half the points shared.
  const long nearReach = side - (long(window.h[0].half) + side - 1) / side;
  const int least = (p.EdgeThreshold + 5) / 6;
  const int jumpWidth = VectorWidth();
  SJumpHits jumpHits;
  // The jumps of the whole line, a bit a pixel, worked out before the walk:
  // it reads only the work image. Wider lines scan for jumps as they go.
  alignas(64) UInt64 jumpMap[kMapWords];
  UInt64 jumpWords[(kMapWords + 63) / 64];
  const long x0 = long(line->x0), x1 = long(line->x1);
  // A guess count's median guessed from the mean of the four pixels left of
  // the pixel (every examined one has them from x0 = 4 on): one pixel's
  // noise alone leaves a guess several levels off. Moved towards the pixel
  // by a speck's pull on the median, about 32 / points of a level (`pull`
  // in quarter levels). Four that differ by the median difference or more
  // hold a speck themselves: then the pixel a far step left.
  const bool leftMean = x0 >= 4;
  const int pull = 128 / points;
#if defined(__x86_64__)
  const bool mapped = (jumpWidth == 64 || (jumpWidth == 32 && Channels == 3 && Wide)) &&
                      x1 - x0 <= 64 * (kMapWords - 1) && (Channels == 1 || p.EdgeThreshold <= 255);
  SJumpRows* planes = Channels == 3 && mapped && jumpWidth == 64 ? s.jumpRows : nullptr;
  if (planes && (planes->x0 != x0 || planes->x1 != x1)) planes = nullptr;
  UInt64* map = jumpMap;
  UInt64* mapMarks = jumpWords;
  if (planes && planes->maps && planes->made[line->y % planes->maps] == line->y + 1) {
    map = planes->MapOf(line->y);
    mapMarks = map + planes->mapWords;
  } else if (planes && Wide)
    VX_MAPS(PlanesJumpMap)(*planes, row, long(line->y), p.NearDistance, p.FarDistance, rowBytes,
                  p.EdgeThreshold, jumpMap, jumpWords, rowBytes);
  else if (mapped && jumpWidth == 32) {
    if constexpr (Channels == 3 && Wide)
      ColourJumpMapAvx2(row, x0, x1, neighbours, p.EdgeThreshold, jumpMap, jumpWords);
  } else if (mapped)
    VX_MAPS(JumpMap<Channels, Wide>)(row, x0, x1, neighbours, p.EdgeThreshold, jumpMap, jumpWords,
                                     rowBytes);
  // Only with the whole window's rows in the buffer.
  const long rowAt = long(row - held.buffer);
  if (planes && s.nearBlocks && counted && s.nearBlocks->side == side &&
      s.nearBlocks->words == planes->mapWords && rowAt >= halfSide * rowBytes &&
      size_t(rowAt + (halfSide + 1) * rowBytes) <= held.bytes)
    VX_MAPS(TellNearBlocks<Wide>)(*planes, *s.nearBlocks, row, long(line->y), rowBytes,
                                  p.MedianDifference,
                         window.h[0].half, map, mapMarks);
#else
  const bool mapped = false;
#endif
  UInt32 clusterTests = 0, guessCounts = 0;
#if defined(__x86_64__)
  SClusterLanes clusterLanes = {};
  // 64 lanes hold 21 whole pixels in colour, 64 in grey.
  clusterLanes.reach = (Channels == 3 ? 63 : 64) / Channels - side;
  clusterLanes.x = x0 - clusterLanes.reach - 1;
#endif
  int counter = 0;
  for (long x = x0; x < x1; ++x) {
    if (counter == 0 && mapped) {
      x = NextJump(map, mapMarks, x0, x);
      if (x >= x1) break;
      counter = runLength;
    } else if (counter == 0) {
      x = NextPossibleJump<F>(row, x, x1, neighbours, least, jumpWidth, &jumpHits);
      if (x >= x1) break;
    }
    const UInt8* pixel = row + x * F::kBytes;
    if (counter == 0) {
      UInt32 left, up;
      JumpSums<Channels, Wide>(pixel, neighbours, &left, &up);
      if (factor * left >= p.EdgeThreshold || factor * up >= p.EdgeThreshold) counter = runLength;
    }
    if (counter == 0) continue;

    // A pixel is corrected when it stands far enough from the median and its
    // window is uniform; the median is the cheaper test, so it goes first.
    UInt8 median[Channels];
    bool farEnough = false;
    bool uniform;
    if (sorted) {
      small.Load(pixel, x, s.filter, size_t(pixel - held.buffer) + groupReach <= held.bytes);
      for (int c = 0; c < Channels; ++c) {
        median[c] = small.Level(points / 2, c);
        farEnough |= diff(F::Level(pixel, c), median[c]) >= p.MedianDifference;
      }
      uniform = farEnough;
      for (int c = 0; c < Channels && uniform; ++c)
        uniform = small.Clustered(c, points, reaches[c], needed);
    } else {
      const UInt8* corner = pixel - halfSide * (rowBytes + F::kBytes);
      // The median among the steps of a guess count decides the pixel
      // exactly; a median outside them, or a window not in one tone window
      // round the guess, goes on to the next test.
      enum { kMissed, kSettled, kUnclustered } verdict = kMissed;
      const UInt32 half = window.h[0].half;
      const auto correct = [&] {
        UInt8* out = CalcAdrsAt(*s.destInfo, s.dest, UInt32(x), line->y);
        for (int c = 0; c < Channels; ++c) F::Store(out, c, median[c]);
        --counter;
        correctedAt = x;
      };
      // With `median` found: whether the pixel is corrected.
      const auto settle = [&](const UInt32* inRange) {
        foundAt = x;
        std::copy_n(median, Channels, found);
        for (int c = 0; c < Channels; ++c)
          farEnough |= diff(F::Level(pixel, c), median[c]) >= p.MedianDifference;
        if (!farEnough) {
          counter = 0;
          return kSettled;
        }
        bool clustered = true;
        for (int c = 0; c < Channels; ++c) clustered &= inRange[c] >= needed;
        if (!clustered) return kUnclustered;
        correct();
        return kSettled;
      };
      // From each channel's first step with half the window.
      UInt8 halfStep[Channels];
      UInt32 inRange[Channels];
      long spanAt = -1;  // the entry whose lanes' span counts tell the cluster
      const auto decide = [&] {
        for (int c = 0; c < Channels; ++c) {
          const int k = halfStep[c];
          // At the first step the median may lie lower still.
          if (k == 0 || k == kGuessSteps) return kMissed;
          median[c] = UInt8(laneFirst[c] + k);
        }
        return settle(inRange);
      };
      // The first steps with half the window and the levels in range: kept
      // for the window `dx` pixels right of the counted one, or from `counts`.
      const auto take = [&](long dx, const SWindowCounts* counts) {
        if (summed && laneCounts.spanCounted) spanAt = dx;
        for (int c = 0; c < Channels; ++c) {
          if (summed) {
            halfStep[c] = laneCounts.halfStep[dx * Channels + c];
            inRange[c] = laneCounts.inRange[dx * Channels + c];
          } else {
            int k = 0;
            while (k < kGuessSteps && counts->atMost[k][c] < half) ++k;
            halfStep[c] = UInt8(k);
            inRange[c] = counts->inRange[c];
          }
        }
      };
      // Window sums at hand tell a pixel as cheaply as the kept near counts,
      // and tell a speck's pixels, which those never do; the ranges below
      // serve only the tests after them.
      if (x - laneX <= laneReach && summed) {
        take(x - laneX, nullptr);
        verdict = decide();
#if defined(__x86_64__)
        // Told near: the pixels after it that the same sums tell near would
        // each end their run at once, so they are passed over together. Sums
        // reaching fewer pixels pass over too few to pay, and so does a line
        // of 3 bytes a pixel, whose own tests cost little.
        if constexpr (Channels == 3 && Wide) {
          const long ahead = std::min({8L, laneReach - (x - laneX), long(line->x1) - x - 1});
          if (verdict == kSettled && !farEnough && wideSums && laneReach >= 8 && ahead > 0) {
            UInt32 jumped;
            const UInt32 missed = VX_MAPS(SumsMissNear)(
                pixel + F::kBytes, int(ahead), neighbours, p.EdgeThreshold, laneCounts,
                x + 1 - laneX, laneFirst[0] | laneFirst[1] << 8 | laneFirst[2] << 16,
                p.MedianDifference, &jumped);
            const int passed = missed ? __builtin_ctz(missed) : int(ahead);
            if (const UInt32 told = jumped & ((1u << passed) - 1)) {
              foundAt = x + 1 + (31 - __builtin_clz(told));
              for (int c = 0; c < Channels; ++c)
                found[c] = UInt8(laneFirst[c] + laneCounts.halfStep[(foundAt - laneX) * 3 + c]);
            }
            x += passed;
          }
        }
#endif
        if (verdict == kSettled) continue;
      }
      // The pixel's own range: at least half the window in it puts the
      // median within the distance.
      UInt8 low[Channels], high[Channels];
      for (int c = 0; c < Channels; ++c) {
        const int v = F::Level(pixel, c);
        low[c] = UInt8(std::max(0, v - p.MedianDifference + 1));
        high[c] = UInt8(std::min(255, v + p.MedianDifference - 1));
      }
      // Beside a corrected pixel the speck mostly goes on, and a pixel far
      // from its left neighbour mostly starts one: the near test would only
      // cost a count, as a pixel near its median is told as well by the
      // guessed or the counted median.
      bool nearTest = counted && correctedAt != x - 1;
      for (int c = 0; c < Channels && nearTest; ++c)
        nearTest = diff(F::Level(pixel, c), F::Level(pixel - F::kBytes, c)) <
                   p.MedianDifference;
      if (verdict == kMissed && nearTest && s.parking &&
          NearFromKept<Channels>(*s.parking, x, line->y, side, nearReach, low, high, half)) {
        counter = 0;
        continue;
      }
      SWindowCounts counts;
      if (x - laneX <= laneReach && !summed) {
        const UInt8* shifted = laneWindow + kLaneBytes - Channels * (x - laneX);
        // The median mostly stays the one found last: when its step has
        // half the window and the step below does not, in every channel,
        // it is the median here too.
        UInt8 step[Channels];
        bool hinted = true;
        for (int c = 0; c < Channels; ++c) {
          const int k = found[c] - laneFirst[c];
          hinted &= k >= 1 && k < kGuessSteps;
          step[c] = UInt8(k);
        }
        if (hinted) {
          UInt32 below[Channels], at[Channels];
          lanes.pair(&laneCounts, side, shifted, step, below, at, inRange);
          for (int c = 0; c < Channels; ++c) hinted &= below[c] < half && at[c] >= half;
        }
        if (hinted) {
          std::copy_n(found, Channels, median);
          verdict = settle(inRange);
        } else {
          lanes.sums(&laneCounts, side, shifted, half, &counts);
          take(0, &counts);
          verdict = decide();
        }
      }
      if (verdict == kSettled) continue;
      if (verdict == kMissed && counted && size_t(corner - held.buffer) + countReach <= held.bytes) {
        if (nearTest) {
          // Counted over a narrower range and the whole window, so that the
          // pixels round it whose own range holds it can use the count.
          UInt8 narrowLow[Channels], narrowHigh[Channels];
          for (int c = 0; c < Channels; ++c) {
            const int v = F::Level(pixel, c);
            narrowLow[c] = UInt8(std::max(0, v - nearNarrow));
            narrowHigh[c] = UInt8(std::min(255, v + nearNarrow));
          }
          counters.inRange(corner, rowBytes, side, narrowLow, narrowHigh, narrowLow,
                           s.parking ? 0 : half, &counts);
          bool near = true, close = true;
          for (int c = 0; c < Channels; ++c) {
            near &= counts.inRange[c] >= half;
            close &= counts.inRange[c] >= half / 2;
          }
          if (near) {
            if (s.parking)
              KeepNear<Channels>(*s.parking, x, line->y, narrowLow, narrowHigh, counts.inRange);
            counter = 0;
            continue;
          }
          // The own range is counted only when the narrower one held at
          // least a quarter of the window: short of that the pixel is a
          // speck's, which the counts below tell.
          if (close) {
            counters.inRange(corner, rowBytes, side, low, high, low, half, &counts);
            near = true;
            for (int c = 0; c < Channels; ++c) near &= counts.inRange[c] >= half;
            if (near) {
              counter = 0;
              continue;
            }
          }
        }
        // A guess count and the window's counts from it.
        const auto count = [&]() __attribute__((always_inline)) {
          ++guessCounts;
#if defined(__x86_64__)
          if (slicedSums) {
            const auto sliced = VX_PLANES(SlicedCounts<Channels, Wide>);
            sliced(corner, rowBytes, side, low, high, laneFirst, spanSteps, sumEntries, half,
                   needed, slicedSums, &laneCounts);
            take(0, nullptr);
            return;
          }
#endif
          countLanes(corner, rowBytes, side, low, high, laneFirst, &laneCounts);
#if defined(__x86_64__)
          if (narrowSums) {
            LaneWindowSumsAvx2<Channels>(&laneCounts, side, half);
            take(0, nullptr);
            return;
          }
          if (summed) {
            if constexpr (Channels == 3)
              VX_MAPS(LaneWindowSums<3>)(&laneCounts, side, sumEntries, half, needed, true);
            else
              VX_MAPS(LaneWindowSums<1>)(&laneCounts, side, sumEntries, half, needed, true);
            take(0, nullptr);
            return;
          }
#endif
          lanes.sums(&laneCounts, side, laneWindow + kLaneBytes, half, &counts);
          take(0, &counts);
        };
        // The median guessed from the last one found beside, or the one
        // found at this pixel on the line above, or from the background
        // just left of the pixel.
        const SParking::Found* above = s.parking ? AboveAt(*s.parking, x) : nullptr;
        const bool fromAbove = foundAt != x - 1 && above;
        for (int c = 0; c < Channels; ++c) {
          int guess = foundAt == x - 1 ? found[c]
                      : fromAbove      ? int(above->levels >> (8 * c) & 0xFF)
                                       : F::Level(pixel - far, c);
          if (foundAt != x - 1 && !fromAbove && leftMean) {
            int sum = 0, lo = 255, hi = 0;
            for (int i = 1; i <= 4; ++i) {
              const int v = F::Level(pixel - i * F::kBytes, c);
              sum += v;
              lo = std::min(lo, v);
              hi = std::max(hi, v);
            }
            const int own = 4 * F::Level(pixel, c);
            if (hi - lo < p.MedianDifference)
              guess = (sum + (own > sum ? pull : own < sum ? -pull : 0)) >> 2;
          }
          const int g = std::clamp(guess, kGuessSteps / 2, 255 - kGuessSteps / 2);
          laneFirst[c] = UInt8(g - kGuessSteps / 2);
          low[c] = around[c][g][0];
          high[c] = around[c][g][1];
        }
        count();
        laneX = x;
        verdict = decide();
        if (verdict != kMissed && s.parking && s.parking->foundCount < SParking::kMostFound) {
          UInt32 levels = 0;
          for (int c = 0; c < Channels; ++c) levels |= UInt32(median[c]) << (8 * c);
          s.parking->found[s.parking->foundCount++] = {UInt32(x), levels};
        }
        if (verdict == kSettled) continue;
        // A median just past the steps is mostly a guess a few levels off:
        // one more count, each channel that missed moved a step span towards
        // its median, costs far less than the histograms.
        if (verdict == kMissed && MoveGuesses<Channels>(halfStep, around, laneFirst, low, high)) {
          count();
          verdict = decide();
          if (verdict == kSettled) continue;
        }
      }
      // A window short of a cluster in the tone window round its guess may
      // still have one in another tone window: only those holding the median
      // can, as a cluster holds at least half the window. Per channel, they
      // run from the lowest to the highest, their ends rising. Too few in
      // the span of them all, or in the span of those between the lowest and
      // the highest when neither has a cluster, is none; a cluster in the
      // lowest, the highest, the centred one, or any window at all, is one.
      // Channels left unknown go to the histograms.
      if (verdict == kUnclustered && needed >= half && counted &&
          size_t(corner - held.buffer) + countReach <= held.bytes) {
        ++clusterTests;
#if defined(__x86_64__)
        if (spanAt >= 0) {
          if (!laneCounts.spanSummed) {
            laneCounts.fewInSpan = fewInSpan(laneCounts, needed);
            laneCounts.spanSummed = true;
          }
          if (laneCounts.fewInSpan >> (spanAt * Channels) & ((1u << Channels) - 1)) {
            counter = 0;
            continue;
          }
        }
#endif
        const SToneWindow* lowest[Channels];
        const SToneWindow* highest[Channels];
        bool spanned = true;
        for (int c = 0; c < Channels; ++c) {
          lowest[c] = tables[c] + starts[c][median[c]];
          spanned &= lowest[c]->firstLinear != 0xFFFFFFFF && lowest[c]->firstEncoded <= median[c];
          // The first window reaching as high as any: it holds the others
          // that do.
          highest[c] = tables[c] + starts[c][reaches[c][median[c]]];
        }
        if (!spanned) {
          counter = 0;
          continue;
        }
        bool one[Channels] = {}, none[Channels] = {};
        // Counts each channel's levels from `first` to `last`: with `neg`,
        // fewer than `needed` is no cluster where none was found; otherwise
        // `needed` is one. True once the verdict is known.
        const auto told = [&](const auto& first, const auto& last, bool neg) {
          for (int c = 0; c < Channels; ++c) {
            low[c] = first(c);
            high[c] = last(c);
          }
          counters.inRange(corner, rowBytes, side, low, high, low, 0, &counts);
          bool any = false, every = true;
          for (int c = 0; c < Channels; ++c) {
            const bool enough = counts.inRange[c] >= needed;
            if (neg)
              none[c] |= !enough && !one[c];
            else
              one[c] |= enough;
            any |= none[c];
            every &= one[c];
          }
          return any || every;
        };
        // The window holding the pixel's own level that reaches furthest
        // towards the median, for a speck whose level shares a tone window
        // with the rest.
        const auto pivot = [&](int c) {
          const int v = F::Level(pixel, c);
          return tables[c] + starts[c][v < median[c] ? reaches[c][v] : v];
        };
        const auto spanLow = [&](int c) { return UInt8(lowest[c]->firstEncoded); };
        const auto spanHigh = [&](int c) { return UInt8(highest[c]->lastEncoded); };
        const auto lowestTop = [&](int c) { return UInt8(lowest[c]->lastEncoded); };
        bool firstTwo = false;  // the first two tests told by the lanes
#if defined(__x86_64__)
        if (firstClusterTests) {
          UInt8 ends[3 * Channels];
          for (int c = 0; c < Channels; ++c) {
            ends[c] = spanLow(c);
            ends[Channels + c] = spanHigh(c);
            ends[2 * Channels + c] = lowestTop(c);
          }
          const UInt32 few = firstClusterTests(clusterLanes, corner, rowBytes, x, ends, needed);
          // Too few in the span is none; enough in the lowest, in every
          // channel, is one; else the lowest's verdicts go on.
          if (few & ((1u << Channels) - 1)) {
            counter = 0;
            continue;
          }
          if (!few) {
            correct();
            continue;
          }
          for (int c = 0; c < Channels; ++c) one[c] = !(few >> (Channels + c) & 1);
          firstTwo = true;
        }
#endif
        const bool known =
            (!firstTwo && (told(spanLow, spanHigh, true) || told(spanLow, lowestTop, false))) ||
            told([&](int c) { return UInt8(highest[c]->firstEncoded); }, spanHigh, false) ||
            told([&](int c) { return UInt8(pivot(c)->firstEncoded); },
                 [&](int c) { return UInt8(pivot(c)->lastEncoded); }, false) ||
            told([&](int c) { return around[c][median[c]][0]; },
                 [&](int c) { return around[c][median[c]][1]; }, false) ||
            told(
                [&](int c) {
                  return highest[c] - lowest[c] < 2 ? UInt8(1) : UInt8(lowest[c][1].firstEncoded);
                },
                [&](int c) {
                  return highest[c] - lowest[c] < 2 ? UInt8(0) : UInt8(highest[c][-1].lastEncoded);
                },
                true);
        if (known) {
          bool every = true;
          for (int c = 0; c < Channels; ++c) every &= one[c];
          if (every)
            correct();
          else
            counter = 0;
          continue;
        }
      }
      window.Enter(x);
      for (int c = 0; c < Channels; ++c) {
        const UInt8 v = F::Level(pixel, c);
        median[c] = GroupedMedian(window.h[c], lastMedian[c]);
        lastMedian[c] = median[c];
        farEnough |= diff(v, median[c]) >= p.MedianDifference;
      }
      uniform = farEnough;
      for (int c = 0; c < Channels && uniform; ++c)
        uniform = Clustered(window.h[c], tables[c], starts[c], needed);
      window.Leave();
    }
    if (uniform) {
      UInt8* out = CalcAdrsAt(*s.destInfo, s.dest, UInt32(x), line->y);
      for (int c = 0; c < Channels; ++c) F::Store(out, c, median[c]);
      --counter;
      correctedAt = x;
    } else {
      counter = 0;
    }
  }
  window.Release();
  s.clusterTests = s.clusterTests / 2 + clusterTests;
  s.guessCounts = s.guessCounts / 2 + guessCounts;
  return 0;
}

// A one-channel view of a pixel format: the channel that decides.
template <class F>
struct Deciding {
  static constexpr int kBytes = F::kBytes;
  static UInt8 Level(const UInt8* pixel, int) { return F::Level(pixel, F::kDecision); }
};

// A speck candidate: the background band its window's border must lie in,
// the band of levels left alone when it is painted, and how many window
// pixels must be background.
struct SSpeck {
  int backgroundLow, backgroundHigh, keepLow, keepHigh;
  UInt32 needed;
  UInt8 spread;  // widest red or blue spread over the border (colour)
};

// Whether every border point of the window lies in the background band and,
// in colour, red and blue spread over the border no wider than the band.
template <class F, int Channels>
bool BorderOnBackground(const tagFILTER_INFO& filter, const UInt8* pixel, const SSpeck& speck) {
  int low[3] = {255, 255, 255}, high[3] = {0, 0, 0};
  for (int i = 0; i < filter.count[kBoundary]; ++i) {
    const UInt8* q = pixel + filter.offset[kBoundary][i];
    const int v = F::Level(q, F::kDecision);
    if (v < speck.backgroundLow || v > speck.backgroundHigh) return false;
    if constexpr (Channels == 3)
      for (int c = 0; c < 3; c += 2) {
        low[c] = std::min(low[c], int(F::Level(q, c)));
        high[c] = std::max(high[c], int(F::Level(q, c)));
      }
  }
  if constexpr (Channels == 3)
    for (int c = 0; c < 3; c += 2)
      if (high[c] - low[c] + 1 > speck.spread) return false;
  return true;
}

// Red and blue spread over the border no wider than the band.
template <class F>
bool BorderSpreadWithin(const tagFILTER_INFO& filter, const UInt8* pixel, const SSpeck& speck) {
  int low[2] = {255, 255}, high[2] = {0, 0};
  for (int i = 0; i < filter.count[kBoundary]; ++i) {
    const UInt8* q = pixel + filter.offset[kBoundary][i];
    for (int c = 0; c < 2; ++c) {
      low[c] = std::min(low[c], int(F::Level(q, 2 * c)));
      high[c] = std::max(high[c], int(F::Level(q, 2 * c)));
    }
  }
  return high[0] - low[0] + 1 <= speck.spread && high[1] - low[1] + 1 <= speck.spread;
}

#if defined(__x86_64__)
// The same by gathers, 16 border points at a time in 24 bits (each lane the
// four bytes from the byte before the pixel: red in byte 1, blue in byte 3),
// 8 in 48 bits (the eight from two bytes before: the high bytes of red and
// blue in bytes 3 and 7). `ring` holds the border offsets, the last vector
// padded with the first one, which leaves the extremes as they are; the
// caller makes sure the bytes before the border are in the work image.
template <bool Wide>
__attribute__((target("avx512f,avx512bw"))) bool BorderSpreadWithinAvx512(const SInt32* ring,
                                                                          int count,
                                                                          const UInt8* pixel,
                                                                          int spread) {
  __m512i low = _mm512_set1_epi16(-1), high = _mm512_setzero_si512();
  for (int i = 0; i < count; i += Wide ? 8 : 16) {
    const __m512i none = _mm512_setzero_si512();
    __m512i v;
    if constexpr (Wide)
      v = _mm512_mask_i32gather_epi64(
          none, 0xFF, _mm256_load_si256(reinterpret_cast<const __m256i*>(ring + i)), pixel - 2, 1);
    else
      v = _mm512_mask_i32gather_epi32(none, 0xFFFF, _mm512_load_si512(ring + i), pixel - 1, 1);
    v = _mm512_srli_epi16(v, 8);
    low = _mm512_min_epu16(low, v);
    high = _mm512_max_epu16(high, v);
  }
  // Fold to the first 128 bits, then the lanes of a pixel's red and blue together.
  low = _mm512_min_epu16(low, _mm512_maskz_shuffle_i64x2(0xFF, low, low, 0xEE));
  high = _mm512_max_epu16(high, _mm512_maskz_shuffle_i64x2(0xFF, high, high, 0xEE));
  low = _mm512_min_epu16(low, _mm512_maskz_shuffle_i64x2(0xFF, low, low, 0x55));
  high = _mm512_max_epu16(high, _mm512_maskz_shuffle_i64x2(0xFF, high, high, 0x55));
  low = _mm512_min_epu16(low, _mm512_bsrli_epi128(low, 8));
  high = _mm512_max_epu16(high, _mm512_bsrli_epi128(high, 8));
  if constexpr (!Wide) {
    low = _mm512_min_epu16(low, _mm512_bsrli_epi128(low, 4));
    high = _mm512_max_epu16(high, _mm512_bsrli_epi128(high, 4));
  }
  alignas(64) UInt16 lo[32], hi[32];
  _mm512_store_si512(lo, low);
  _mm512_store_si512(hi, high);
  constexpr int kRed = Wide ? 1 : 0, kBlue = Wide ? 3 : 1;
  return hi[kRed] - lo[kRed] + 1 <= spread && hi[kBlue] - lo[kBlue] + 1 <= spread;
}
#endif

// Whether `length` levels from `top` and from `bottom` all lie in [low, high].
bool RowsInBand(const UInt8* top, const UInt8* bottom, long length, int low, int high) {
  const unsigned width = unsigned(high - low);
  unsigned outside = 0;
  for (long i = 0; i < length; ++i)
    outside |=
        unsigned(unsigned(top[i] - low) > width) | unsigned(unsigned(bottom[i] - low) > width);
  return !outside;
}

#if defined(__x86_64__)
__attribute__((target("avx512f,avx512bw"))) bool RowsInBandAvx512(const UInt8* top,
                                                                  const UInt8* bottom, long length,
                                                                  int low, int high) {
  const __m512i lo = _mm512_set1_epi8(char(low)), hi = _mm512_set1_epi8(char(high));
  for (long i = 0; i < length; i += 64) {
    const UInt64 lanes = length - i >= 64 ? ~UInt64(0) : (UInt64(1) << (length - i)) - 1;
    const __m512i a = _mm512_maskz_loadu_epi8(lanes, top + i);
    const __m512i b = _mm512_maskz_loadu_epi8(lanes, bottom + i);
    if (_mm512_mask_cmplt_epu8_mask(lanes, a, lo) | _mm512_mask_cmpgt_epu8_mask(lanes, a, hi) |
        _mm512_mask_cmplt_epu8_mask(lanes, b, lo) | _mm512_mask_cmpgt_epu8_mask(lanes, b, hi))
      return false;
  }
  return true;
}
#endif

// What makes a pixel a speck candidate on a line: its level is the darkest
// of a window spanning at least `dark` levels, or the lightest of one
// spanning at least `light`, and the window's side columns lie in the
// background band such a speck would have: a dark speck's reaches
// `darkWidth` below the window's lightest level, a light speck's
// `lightWidth` above its darkest. Most pixels that are the darkest or
// lightest of their window beside a speck fail on the side columns, so they
// are passed over a vector at a time. Without column extremes the side
// columns point at the window's own extremes, which always pass.
struct SCandidates {
  const UInt8 *levels, *windowMin, *windowMax;
  const UInt8 *leftMin, *leftMax, *rightMin, *rightMax;  // indexed by the pixel's x
  int dark, light, darkWidth, lightWidth;
};

bool IsCandidate(const SCandidates& c, long x) {
  const int v = c.levels[x], lo = c.windowMin[x], hi = c.windowMax[x];
  return (v == lo && hi - lo >= c.dark && c.leftMin[x] >= hi - c.darkWidth &&
          c.rightMin[x] >= hi - c.darkWidth) ||
         (v == hi && hi - lo >= c.light && c.leftMax[x] <= lo + c.lightWidth &&
          c.rightMax[x] <= lo + c.lightWidth);
}

// The first candidate from `x` on.
long NextCandidate(const SCandidates& c, long x, long end) {
#if defined(__SSE2__)
  const __m128i darkLimit = _mm_set1_epi8(char(c.dark));
  const __m128i lightLimit = _mm_set1_epi8(char(c.light));
  const __m128i darkWidth = _mm_set1_epi8(char(c.darkWidth));
  const __m128i lightWidth = _mm_set1_epi8(char(c.lightWidth));
  const auto load = [](const UInt8* q) {
    return _mm_loadu_si128(reinterpret_cast<const __m128i*>(q));
  };
  const auto atLeast = [](__m128i a, __m128i b) { return _mm_cmpeq_epi8(_mm_max_epu8(a, b), a); };
  for (; x + 16 <= end; x += 16) {
    const __m128i lo = load(c.windowMin + x), hi = load(c.windowMax + x), v = load(c.levels + x);
    const __m128i spread = _mm_subs_epu8(hi, lo);
    const __m128i darkLow = _mm_subs_epu8(hi, darkWidth), lightHigh = _mm_adds_epu8(lo, lightWidth);
    const __m128i darkest =
        _mm_and_si128(_mm_and_si128(_mm_cmpeq_epi8(v, lo), atLeast(spread, darkLimit)),
                      _mm_and_si128(atLeast(load(c.leftMin + x), darkLow),
                                    atLeast(load(c.rightMin + x), darkLow)));
    const __m128i lightest =
        _mm_and_si128(_mm_and_si128(_mm_cmpeq_epi8(v, hi), atLeast(spread, lightLimit)),
                      _mm_and_si128(atLeast(lightHigh, load(c.leftMax + x)),
                                    atLeast(lightHigh, load(c.rightMax + x))));
    const int hit = _mm_movemask_epi8(_mm_or_si128(darkest, lightest));
    if (hit) return x + __builtin_ctz(unsigned(hit));
  }
#endif
  while (x < end && !IsCandidate(c, x)) ++x;
  return x;
}

// The first candidate from `x` on, and in `bits` those of the 64 pixels
// from it (bit i for pixel x + i); `end` and no bits when there is none. A
// speck's pixels are candidates side by side, so they come from one search.
long NextCandidates(const SCandidates& c, long x, long end, UInt64* bits) {
  x = NextCandidate(c, x, end);
  *bits = x < end;
  for (long at = x + 1, stop = std::min(end, x + 64); at < stop; ++at) {
    at = NextCandidate(c, at, stop);
    if (at < stop) *bits |= UInt64(1) << (at - x);
  }
  return x;
}

#if defined(__x86_64__)
// The same, 64 pixels at a time, `bits` those of the first vector holding
// one; the last vector of the line is masked.
__attribute__((target("avx512f,avx512bw"))) long NextCandidatesAvx512(const SCandidates& c,
                                                                      long x, long end,
                                                                      UInt64* bits) {
  const __m512i darkLimit = _mm512_set1_epi8(char(c.dark));
  const __m512i lightLimit = _mm512_set1_epi8(char(c.light));
  const __m512i darkWidth = _mm512_set1_epi8(char(c.darkWidth));
  const __m512i lightWidth = _mm512_set1_epi8(char(c.lightWidth));
  for (; x < end; x += 64) {
    const UInt64 lanes = end - x >= 64 ? ~UInt64(0) : (UInt64(1) << (end - x)) - 1;
    const __m512i lo = _mm512_maskz_loadu_epi8(lanes, c.windowMin + x);
    const __m512i hi = _mm512_maskz_loadu_epi8(lanes, c.windowMax + x);
    const __m512i v = _mm512_maskz_loadu_epi8(lanes, c.levels + x);
    const __m512i spread = _mm512_subs_epu8(hi, lo);
    UInt64 darkest =
        _mm512_mask_cmpeq_epu8_mask(lanes, v, lo) & _mm512_cmpge_epu8_mask(spread, darkLimit);
    UInt64 lightest =
        _mm512_mask_cmpeq_epu8_mask(lanes, v, hi) & _mm512_cmpge_epu8_mask(spread, lightLimit);
    // Flat and noisy lines mostly stop here, without the side columns' loads.
    if (!(darkest | lightest)) continue;
    const __m512i darkLow = _mm512_subs_epu8(hi, darkWidth);
    const __m512i lightHigh = _mm512_adds_epu8(lo, lightWidth);
    darkest &= _mm512_cmpge_epu8_mask(_mm512_maskz_loadu_epi8(lanes, c.leftMin + x), darkLow) &
               _mm512_cmpge_epu8_mask(_mm512_maskz_loadu_epi8(lanes, c.rightMin + x), darkLow);
    lightest &= _mm512_cmple_epu8_mask(_mm512_maskz_loadu_epi8(lanes, c.leftMax + x), lightHigh) &
                _mm512_cmple_epu8_mask(_mm512_maskz_loadu_epi8(lanes, c.rightMax + x), lightHigh);
    *bits = darkest | lightest;
    if (*bits) return x;
  }
  *bits = 0;
  return end;
}

// The same on 32-byte vectors, two to the 64 pixels; the line's last
// pixels short of 64 go to the narrower search, which reads no further.
__attribute__((target("avx2"))) long NextCandidatesAvx2(const SCandidates& c, long x, long end,
                                                        UInt64* bits) {
  const __m256i darkLimit = _mm256_set1_epi8(char(c.dark));
  const __m256i lightLimit = _mm256_set1_epi8(char(c.light));
  const __m256i darkWidth = _mm256_set1_epi8(char(c.darkWidth));
  const __m256i lightWidth = _mm256_set1_epi8(char(c.lightWidth));
  for (; x + 64 <= end; x += 64) {
    UInt64 found = 0;
    for (long h = 0; h < 64; h += 32) {
      const long i = x + h;
      const __m256i lo = Load256(c.windowMin + i), hi = Load256(c.windowMax + i),
                    v = Load256(c.levels + i);
      const __m256i spread = _mm256_subs_epu8(hi, lo);
      const __m256i darkest =
          _mm256_and_si256(_mm256_cmpeq_epi8(v, lo), AtLeast256(spread, darkLimit));
      const __m256i lightest =
          _mm256_and_si256(_mm256_cmpeq_epi8(v, hi), AtLeast256(spread, lightLimit));
      // Flat and noisy lines mostly stop here, without the side columns' loads.
      if (_mm256_testz_si256(_mm256_or_si256(darkest, lightest), _mm256_set1_epi8(-1))) continue;
      const __m256i darkLow = _mm256_subs_epu8(hi, darkWidth);
      const __m256i lightHigh = _mm256_adds_epu8(lo, lightWidth);
      const __m256i dark =
          _mm256_and_si256(darkest, _mm256_and_si256(AtLeast256(Load256(c.leftMin + i), darkLow),
                                                     AtLeast256(Load256(c.rightMin + i), darkLow)));
      const __m256i light = _mm256_and_si256(
          lightest, _mm256_and_si256(AtLeast256(lightHigh, Load256(c.leftMax + i)),
                                     AtLeast256(lightHigh, Load256(c.rightMax + i))));
      found |= UInt64(UInt32(_mm256_movemask_epi8(_mm256_or_si256(dark, light)))) << h;
    }
    if (found) {
      *bits = found;
      return x;
    }
  }
  if (x < end) return NextCandidates(c, x, end, bits);
  *bits = 0;
  return end;
}
#endif

// Bit i set for each of `length` (at most 64) levels from `q` that lies
// outside [low, high].
UInt64 OutsideBits(const UInt8* q, long length, int low, int high) {
  const unsigned width = unsigned(high - low);
  UInt64 bits = 0;
  for (long i = 0; i < length; ++i) bits |= UInt64(unsigned(q[i] - low) > width) << i;
  return bits;
}

#if defined(__x86_64__)
__attribute__((target("avx512f,avx512bw"))) UInt64 OutsideBitsAvx512(const UInt8* q, long length,
                                                                     int low, int high) {
  const UInt64 lanes = length >= 64 ? ~UInt64(0) : (UInt64(1) << length) - 1;
  const __m512i v = _mm512_maskz_loadu_epi8(lanes, q);
  return _mm512_mask_cmplt_epu8_mask(lanes, v, _mm512_set1_epi8(char(low))) |
         _mm512_mask_cmpgt_epu8_mask(lanes, v, _mm512_set1_epi8(char(high)));
}
#endif

using OutsideBitsFunction = UInt64 (*)(const UInt8*, long, int, int);

// The output's pixel (x, y): in the destination above the keep buffer's first
// line, else in the keep buffer.
inline UInt8* OutputAt(const SModuleState& s, UInt32 x, UInt32 y) {
  return y < s.keepInfo.OriginY ? CalcAdrsAt(*s.destInfo, s.dest, x, y)
                                : CalcAdrsAt(s.keepInfo, s.keep, x, y);
}

// A speck's window in the output, seen through the output's levels: which
// pixels lie outside the keep band, and painting them with the medians.
struct SPaintedWindow {
  const SModuleState& s;
  UInt8* levels;  // the output's levels of the examined line
  long width;     // of a row of levels
  OutsideBitsFunction outside;
  int squareHalf;  // of a square window tested a wide vector at a time, else -1
  // That test, for the vector width (with `squareHalf` set).
  bool (*square)(const UInt8*, long, long, long, int, int, int, UInt64*);
  // Square windows with column extremes: those of the work image at the
  // examined line, which are the output's in a column no window has painted
  // in the window's rows; else null.
  const UInt8 *columnMin, *columnMax;
  UInt32* paintedEnd;
  UInt32 top;  // the window's first line

  // Calls `visit(row, start, bits)` for each row of the window at `x` from
  // column `firstColumn` on, with the bits of its pixels from `start` outside
  // [low, high], in the window's order, until it returns true.
  template <class Visit>
  bool Rows(long x, long firstColumn, int low, int high, Visit visit) const {
    for (UInt32 k = 0; k < s.windowRows.count; ++k) {
      const SWindowRows::Row& r = s.windowRows.row[k];
      for (long start = std::max(x + r.dx, firstColumn), end = x + r.dx + r.length; start < end;
           start += 64) {
        const UInt64 bits =
            outside(levels + r.dy * width + start, std::min(end - start, 64L), low, high);
        if (bits && visit(r, start, bits)) return true;
      }
    }
    return false;
  }
};

// The output's levels start as the work image's: they are copied when a
// call's first speck is looked at, so calls without specks do not pay.
void FillOutputLevels(SModuleState& s) {
  const size_t above = size_t(s.scope.top) * s.workInfo.ImageWidth;
  std::memcpy(s.outputLevels - above, s.levels - above, s.levelsBytes);
  s.outputLevelsFilled = true;
}

#if defined(__x86_64__)
// A square window's rows, from column `start` on for `length` (1 to 64)
// levels: bit i of bits[k], when asked, for each level of row k outside
// [low, high], and whether any is. A masked load a row, with no call or
// branch between rows: the test runs for most candidates.
__attribute__((target("avx512f,avx512bw"))) bool SquareOutsideAvx512(
    const UInt8* levels, long width, long start, long length, int half, int low, int high,
    UInt64* bits) {
  const UInt64 lanes = length >= 64 ? ~UInt64(0) : (UInt64(1) << length) - 1;
  const __m512i lo = _mm512_set1_epi8(char(low)), range = _mm512_set1_epi8(char(high - low));
  const UInt8* q = levels - half * width + start;
  UInt64 any = 0;
  for (int k = 0; k <= 2 * half; ++k, q += width) {
    const __m512i v = _mm512_maskz_loadu_epi8(lanes, q);
    const UInt64 b = _mm512_mask_cmpgt_epu8_mask(lanes, _mm512_sub_epi8(v, lo), range);
    if (bits) bits[k] = b;
    any |= b;
  }
  return any != 0;
}
// The same on 32-byte vectors. Each row reads 32 or 64 bytes from `start`,
// past the window's last column: the caller keeps that inside the plane and
// the room after it (the painted ends, four bytes a column).
__attribute__((target("avx2"))) bool SquareOutsideAvx2(const UInt8* levels, long width, long start,
                                                       long length, int half, int low, int high,
                                                       UInt64* bits) {
  const UInt64 lanes = length >= 64 ? ~UInt64(0) : (UInt64(1) << length) - 1;
  const __m256i lo = _mm256_set1_epi8(char(low)), range = _mm256_set1_epi8(char(high - low));
  // Bit i for each level of 32 from `q` above the range once `lo` is taken off.
#define VX_ABOVE(q) \
  ~UInt32(_mm256_movemask_epi8(AtLeast256(range, _mm256_sub_epi8(Load256(q), lo))))
  const UInt8* q = levels - half * width + start;
  UInt64 any = 0;
  for (int k = 0; k <= 2 * half; ++k, q += width) {
    UInt64 b = VX_ABOVE(q);
    if (length > 32) b |= UInt64(VX_ABOVE(q + 32)) << 32;
    b &= lanes;
    if (bits) bits[k] = b;
    any |= b;
  }
#undef VX_ABOVE
  return any != 0;
}
#endif

constexpr long kFewColumns = 4;

// Whether painting a speck's window from column `firstColumn` on would change
// the output: whether a pixel there, as painted so far, lies outside the keep
// band. The pixels of one speck are specks side by side, and the first of
// them painted most of the others' windows: for those, painting mostly would
// not, and neither the background count nor the medians are needed. The
// examined pixel is looked at first, since a speck not painted yet lies
// outside.
bool PaintChanges(const SPaintedWindow& w, long x, long firstColumn, const SSpeck& speck) {
  if (x >= firstColumn && (w.levels[x] < speck.keepLow || w.levels[x] > speck.keepHigh))
    return true;
  // The few columns a window adds to the clean one beside it are mostly
  // unpainted: their extremes decide at once.
  if (w.columnMin && x + w.squareHalf + 1 - firstColumn <= kFewColumns) {
    bool unpainted = true;
    for (long c = std::max(firstColumn, x - w.squareHalf); c <= x + w.squareHalf && unpainted;
         ++c) {
      unpainted = w.paintedEnd[c] <= w.top;
      if (unpainted && (w.columnMin[c] < speck.keepLow || w.columnMax[c] > speck.keepHigh))
        return true;
    }
    if (unpainted) return false;
  }
#if defined(__x86_64__)
  if (const int h = w.squareHalf; h >= 0) {
    for (long start = std::max(x - h, firstColumn), end = x + h + 1; start < end; start += 64)
      if (w.square(w.levels, w.width, start, std::min(end - start, 64L), h, speck.keepLow,
                   speck.keepHigh, nullptr))
        return true;
    return false;
  }
#endif
  return w.Rows(x, firstColumn, speck.keepLow, speck.keepHigh,
                [](const SWindowRows::Row&, long, UInt64) { return true; });
}

// Paints a speck's window into the output from column `firstColumn` on: each
// pixel outside the keep band takes the medians, row by row in the window's
// order, so a later speck sees what an earlier one painted. The pixels of a
// row do not see each other, so a row at once paints as a point at a time
// does. Only the pixels painted are written.
template <class F, int Channels>
void PaintWindow(const SPaintedWindow& w, long x, UInt32 y, long firstColumn, const SSpeck& speck,
                 const UInt8* median) {
  if (w.paintedEnd)
    std::fill_n(w.paintedEnd + x - w.squareHalf, 2 * w.squareHalf + 1, y + w.squareHalf + 1);
  const auto paint = [&](long dy, long start, UInt64 bits) {
    const UInt32 ty = UInt32(long(y) + dy);
    for (; bits; bits &= bits - 1) {
      const long tx = start + __builtin_ctzll(bits);
      UInt8* q = OutputAt(w.s, UInt32(tx), ty);
      for (int c = 0; c < Channels; ++c) F::Store(q, c, median[c]);
      w.levels[dy * w.width + tx] = median[F::kDecision];
    }
  };
#if defined(__x86_64__)
  // Each pixel is tested before it is painted, whatever the order of the
  // parts, so all rows of a part are tested first.
  if (const int h = w.squareHalf; h >= 0) {
    for (long start = std::max(x - h, firstColumn), end = x + h + 1; start < end; start += 64) {
      UInt64 bits[2 * kMaxHalf + 1];
      if (!w.square(w.levels, w.width, start, std::min(end - start, 64L), h, speck.keepLow,
                    speck.keepHigh, bits))
        continue;
      for (int k = 0; k <= 2 * h; ++k)
        if (bits[k]) paint(k - h, start, bits[k]);
    }
    return;
  }
#endif
  w.Rows(x, firstColumn, speck.keepLow, speck.keepHigh,
         [&](const SWindowRows::Row& r, long start, UInt64 bits) {
           paint(r.dy, start, bits);
           return false;
         });
}

void MakeLineWindows(const SModuleState& s, UInt32 y);

// The text rule. The window's darkest and lightest levels come from the
// extremes prepared for the call, so a pixel that is no speck costs a few
// comparisons whatever the radius.
template <int Channels, bool Wide>
UInt8 TextLine(const tagLINE_INFO* line) {
  using F = Format<Channels, Wide>;
  constexpr int g = F::kDecision;
  SModuleState& s = State();
  const tagMURL2_PARAM& p = s.param;
  const tagFILTER_INFO& filter = s.filter;
  const long rowBytes = long(s.workInfo.BytesPerLine);
  const SHeldLine inBuffer = HeldLine(s, line->y);
  const UInt8 *held = inBuffer.buffer, *row = inBuffer.row;
  const size_t heldBytes = inBuffer.bytes;
  const size_t at = size_t(line->y - s.extremesFirstLine) * s.workInfo.ImageWidth;
  if (s.windowsByLine) MakeLineWindows(s, line->y);
  const UInt8* windowMin = s.windowMin + (s.windowsByLine ? 0 : at);
  const UInt8* windowMax = s.windowMax + (s.windowsByLine ? 0 : at);
  const UInt32 points = filter.count[kAll];
  const UInt8* levels = s.levels + at;
  const long first = line->x0, end = line->x1;
  const int dark = p.DarkMinRange, light = p.LightMinRange;
  Window<F, Channels> window(filter, s.rowEdges, nullptr, row, long(s.workInfo.BytesPerLine));
  // Square windows are counted a vector at a time: the background band, and
  // the medians among a few levels round a guess; where the guess misses,
  // the histograms decide.
  const int halfSide = -filter.dx[0], side = 2 * halfSide + 1;
  const bool counted = points == UInt32(side * side);
  const SWindowCounters counters = WindowCountersFor(s.workInfo.BitsPerPixel);
  WindowCountsFunction countGuess = counters.guess;
#if defined(__x86_64__)
  if (VectorWidth() == 64 && HasBitPlanes() && PlaneCountsFit<Channels>(side))
    countGuess = GuessPlanes<Channels, Wide>;
#endif
  const long countReach = counted ? WindowCountReach(Channels, Wide, side, rowBytes) : 0;
  const bool paintWide = VectorWidth() == 64;
  // 32-byte rows read up to 31 levels past a window: lines that narrow
  // leave too little room after the plane.
  [[maybe_unused]] const bool paintAvx2 = VectorWidth() == 32 && s.workInfo.ImageWidth >= 32;
  SPaintedWindow output{s,
                        s.outputLevels + at,
                        long(s.workInfo.ImageWidth),
                        OutsideBits,
                        -1,
                        nullptr,
                        nullptr,
                        nullptr,
                        nullptr,
                        0};
#if defined(__x86_64__)
  if (paintWide) {
    output.outside = OutsideBitsAvx512;
    output.square = SquareOutsideAvx512;
  }
  if (paintAvx2) output.square = SquareOutsideAvx2;
  if (counted && output.square) output.squareHalf = halfSide;
#endif
  // The last speck painted on the line: its place, band and medians.
  long paintedAt = -1;
  SSpeck painted{};
  UInt8 paintedMedian[3] = {};
  // The last pixel whose window lies wholly in its keep band as the output
  // stands: nothing has been painted since.
  long cleanAt = -1;
  SSpeck clean{};
  long foundAt = -2;  // the last pixel whose medians the counts found
  UInt8 foundMedian[Channels] = {};
  auto next = NextCandidates;
  auto rowsInBand = RowsInBand;
#if defined(__x86_64__)
  if (paintWide) {
    next = NextCandidatesAvx512;
    rowsInBand = RowsInBandAvx512;
  }
  if (paintAvx2) next = NextCandidatesAvx2;
#endif
  const bool ringPlanes = counted && halfSide == int(s.scope.top) && s.columnMin;
  const UInt8* columnMin = ringPlanes ? s.columnMin + at : nullptr;
  const UInt8* columnMax = ringPlanes ? s.columnMax + at : nullptr;
  SCandidates candidates{levels,
                         windowMin,
                         windowMax,
                         windowMax,
                         windowMin,
                         windowMax,
                         windowMin,
                         dark,
                         light,
                         p.DarkBackgroundWidth,
                         std::max(0, p.LightBackgroundWidth - (Channels == 1 ? 1 : 0))};
  if (ringPlanes && output.squareHalf >= 0) {
    output.columnMin = columnMin;
    output.columnMax = columnMax;
    output.paintedEnd = s.paintedEnd;
    output.top = line->y - UInt32(halfSide);
  }
  if (ringPlanes) {
    candidates.leftMin = columnMin - halfSide;
    candidates.leftMax = columnMax - halfSide;
    candidates.rightMin = columnMin + halfSide;
    candidates.rightMax = columnMax + halfSide;
  }
  const long ringRows = long(halfSide) * long(s.workInfo.ImageWidth);
  // In colour the border's red and blue are gathered, from a byte or two
  // before each point: from the first line on that is inside the work image.
  alignas(64) SInt32 ring[kMaxPoints + 16];
  const int ringCount = filter.count[kBoundary];
  const bool ringGathered = Channels == 3 && ringPlanes && paintWide &&
                            line->y >= s.workInfo.OriginY + UInt32(halfSide) + 1;
  if (ringGathered) {
    std::copy_n(filter.offset[kBoundary], ringCount, ring);
    std::fill_n(ring + ringCount, 16, ring[0]);
  }
  // The rows of a window that painting changes mostly lie in lines long gone
  // from the caches: on 64-byte vectors without the byte permutes they are
  // all asked for at once, from the byte before the border gathers to the
  // end of the counts' vectors, so the border and the counts wait for them
  // together, not a few rows at a time. A window a few pixels right of one
  // asked for reads mostly the same lines.
#if defined(__x86_64__)
  const bool fetchWindows = counted && paintWide && !HasVbmi();
#else
  const bool fetchWindows = false;
#endif
  const long fetchBytes = 2 + std::max(long(side) * F::kBytes, Wide ? 128L : 64L);
  long fetchedAt = first - 4;
  // The candidates of 64 pixels from `at` not looked at yet, and where the
  // search goes on after them.
  UInt64 bits = 0;
  for (long at = first, from = first;;) {
    if (!bits) {
      at = next(candidates, from, end, &bits);
      if (!bits) break;
      from = at + 64;
    }
    const long x = at + long(__builtin_ctzll(bits));
    bits &= bits - 1;
    const UInt8* pixel = row + x * F::kBytes;
    const UInt16 value = F::Sample(pixel, g);
    const UInt16 prev = x > first ? F::Sample(pixel - F::kBytes, g) : value;
    const int level = F::Level(pixel, g);
    SSpeck speck{};
    bool found = false;
    if (value <= prev && level <= windowMin[x]) {
      const int top = windowMax[x];
      if (top - level >= p.DarkMinRange) {
        speck = {std::max(0, top - p.DarkBackgroundWidth),
                 top,
                 std::max(0, top - p.DarkKeepWidth),
                 top,
                 points * p.DarkPercent / 100,
                 p.DarkBackgroundWidth};
        found = true;
      }
    } else if (value >= prev && level >= windowMax[x]) {
      const int bottom = windowMin[x];
      if (level - bottom >= p.LightMinRange) {
        // Grey backgrounds are one level narrower than colour ones.
        const int width = p.LightBackgroundWidth - (Channels == 1 ? 1 : 0);
        speck = {bottom,
                 std::min(255, bottom + width),
                 bottom,
                 std::min(255, bottom + p.LightKeepWidth),
                 points * p.LightPercent / 100,
                 p.LightBackgroundWidth};
        found = true;
      }
    }
    if (!found) continue;
    // The border of a square window: its left and right columns from the
    // column extremes, its top and bottom rows from the levels.
    const long left = x - halfSide, right = x + halfSide;
    const int low = speck.backgroundLow, high = speck.backgroundHigh;
    if (ringPlanes && (columnMin[left] < low || columnMax[left] > high || columnMin[right] < low ||
                       columnMax[right] > high))
      continue;
    // Of a square window that holds what the clean one held, only the columns
    // past it are looked at.
    const bool cleanLeft = counted && cleanAt >= 0 && speck.keepLow <= clean.keepLow &&
                           speck.keepHigh >= clean.keepHigh;
    if (!s.outputLevelsFilled) FillOutputLevels(s);
    if (!PaintChanges(output, x, cleanLeft ? cleanAt + halfSide + 1 : 0, speck)) {
      cleanAt = x;
      clean = speck;
      continue;
    }
    if (fetchWindows && x >= fetchedAt + 4) {
      fetchedAt = x;
      const UInt8* q = pixel - halfSide * (rowBytes + F::kBytes) - 2;
      for (int r = 0; r < side; ++r, q += rowBytes) {
        for (long b = 0; b < fetchBytes - 1; b += 64) __builtin_prefetch(q + b);
        __builtin_prefetch(q + fetchBytes - 1);
      }
    }
    if (ringPlanes) {
      if (!rowsInBand(levels + left - ringRows, levels + left + ringRows, side, low, high))
        continue;
      if constexpr (Channels == 3) {
#if defined(__x86_64__)
        if (ringGathered) {
          if (!BorderSpreadWithinAvx512<Wide>(ring, ringCount, pixel, speck.spread)) continue;
        } else
#endif
            if (!BorderSpreadWithin<F>(filter, pixel, speck)) {
          continue;
        }
      }
    } else if (!BorderOnBackground<F, Channels>(filter, pixel, speck)) {
      continue;
    }
    UInt8 median[3] = {};
    bool decided = false;
    const UInt8* corner = pixel - halfSide * (rowBytes + F::kBytes);
    if (counted && size_t(corner - held) + countReach <= heldBytes) {
      UInt8 low[Channels] = {}, high[Channels] = {}, first[Channels];
      low[g] = UInt8(speck.backgroundLow);
      high[g] = UInt8(speck.backgroundHigh);
      // The medians guessed from the last ones found beside, or from the
      // window's left edge, which lies on the background.
      for (int c = 0; c < Channels; ++c) {
        const int guess =
            foundAt == x - 1 ? foundMedian[c] : F::Level(pixel - halfSide * F::kBytes, c);
        first[c] =
            UInt8(std::clamp(guess, kGuessSteps / 2, 255 - kGuessSteps / 2) - kGuessSteps / 2);
      }
      SWindowCounts counts;
      countGuess(corner, rowBytes, side, low, high, first, 0, &counts);
      if (counts.inRange[g] < speck.needed) continue;
      const UInt32 half = window.h[0].half;
      UInt8 halfStep[Channels];
      const auto settle = [&] {
        bool all = true;
        for (int c = 0; c < Channels; ++c) {
          int k = 0;
          while (k < kGuessSteps && counts.atMost[k][c] < half) ++k;
          halfStep[c] = UInt8(k);
          // At the first step the median may lie lower still.
          all &= k > 0 && k < kGuessSteps;
          median[c] = UInt8(first[c] + k);
        }
        return all;
      };
      decided = settle();
      // A median just past the steps is mostly a guess a few levels off:
      // one more count, the band's the same, costs far less than the
      // histograms.
      if (!decided && MoveGuesses<Channels>(halfStep, nullptr, first, low, high)) {
        countGuess(corner, rowBytes, side, low, high, first, 0, &counts);
        decided = settle();
      }
      if (decided) {
        foundAt = x;
        std::copy_n(median, Channels, foundMedian);
      }
    }
    if (!decided) {
      // The pixels of one speck are candidates side by side, so the window's
      // histograms mostly slide one step.
      window.Enter(x);
      UInt32 inBand = 0;
      for (int v = speck.backgroundLow; v <= speck.backgroundHigh; ++v)
        inBand += window.h[g].bin[v];
      if (inBand < speck.needed) {
        window.Leave();
        continue;
      }
      for (int c = 0; c < Channels; ++c) median[c] = GroupedMedian(window.h[c], speck.keepHigh);
      window.Leave();
    }
    // A speck painted just to the left with the same band and medians left
    // each pixel of its window in the band or at the medians, which painting
    // again would not change: of a square window only the columns it did not
    // cover are painted.
    const bool same = paintedAt >= 0 && speck.keepLow == painted.keepLow &&
                      speck.keepHigh == painted.keepHigh &&
                      std::equal(median, median + Channels, paintedMedian);
    const long firstColumn = counted && same ? paintedAt + halfSide + 1 : 0;
    PaintWindow<F, Channels>(output, x, line->y, firstColumn, speck, median);
    paintedAt = x;
    painted = speck;
    std::copy_n(median, Channels, paintedMedian);
    // Painted with medians in the band, the window now lies in it.
    const bool inBand = median[g] >= speck.keepLow && median[g] <= speck.keepHigh;
    cleanAt = inBand ? x : -1;
    clean = speck;
  }
  return 0;
}

#if defined(__x86_64__)
// Where the level byte (byte `At` of `Bytes`) of each of 64 pixels lies: in
// which 128 bytes of theirs, and where in those.
template <int Bytes, int At>
struct SLevelPick {
  static constexpr int kParts = (64 * Bytes + 127) / 128;
  UInt8 index[kParts][64] = {};
  UInt64 lanes[kParts] = {};
  constexpr SLevelPick() {
    for (int i = 0; i < 64; ++i) {
      const int b = Bytes * i + At;
      index[b / 128][i] = UInt8(b % 128);
      lanes[b / 128] |= UInt64(1) << i;
    }
  }
};

// The level bytes of one row, 64 pixels at a time by byte permutes.
template <int Bytes, int At>
__attribute__((target("avx512f,avx512bw,avx512vbmi"))) void ReadRowLevelsVbmi(const UInt8* row,
                                                                              UInt32 width,
                                                                              UInt8* out) {
  static constexpr SLevelPick<Bytes, At> kPick;
  UInt32 x = 0;
  for (; x + 64 <= width; x += 64) {
    const UInt8* q = row + size_t(x) * Bytes;
    __m512i levels = _mm512_setzero_si512();
    for (int k = 0; k < kPick.kParts; ++k) {
      const __m512i low = _mm512_loadu_si512(q + 128 * k);
      const __m512i high = 128 * k + 64 < 64 * Bytes ? _mm512_loadu_si512(q + 128 * k + 64) : low;
      const __m512i index = _mm512_loadu_si512(kPick.index[k]);
      levels = _mm512_mask_blend_epi8(kPick.lanes[k], levels,
                                      _mm512_permutex2var_epi8(low, index, high));
    }
    _mm512_storeu_si512(out + x, levels);
  }
  for (; x < width; ++x) out[x] = row[size_t(x) * Bytes + At];
}

// The same without byte permutes: the pixels' words (bytes widened to
// words) are picked by word permutes, 32 at a time, then narrowed to the
// level bytes.
template <int Bytes, int At>
struct SWordPick {
  static constexpr bool kWide = Bytes % 2 == 0;
  static constexpr int kWords = kWide ? Bytes / 2 : Bytes;  // words a pixel
  static constexpr int kWord = kWide ? At / 2 : At;
  static constexpr int kShift = kWide ? 8 * (At % 2) : 0;
  // Indices into the first two vectors, and into the last two for the
  // lanes of `upper`.
  UInt16 first[32] = {}, second[32] = {};
  UInt32 upper = 0;
  constexpr SWordPick() {
    for (int j = 0; j < 32; ++j) {
      const int w = kWords * j + kWord;
      first[j] = UInt16(w & 63);
      second[j] = UInt16((w + 32) & 63);
      if (w >= 64) upper |= UInt32(1) << j;
    }
  }
};

// With `Copy`, the row's `bytes` bytes also go to `to` and `also` (either
// null) from the same loads, so that a line copied in is read once.
template <int Bytes, int At, bool Copy = false>
__attribute__((target("avx512f,avx512bw"))) void ReadRowLevelsBw(const UInt8* row, UInt32 width,
                                                                 UInt8* out, UInt8* to = nullptr,
                                                                 UInt8* also = nullptr,
                                                                 size_t bytes = 0) {
  using P = SWordPick<Bytes, At>;
  static_assert(P::kWords == 1 || P::kWords == 3);
  static constexpr P kPick;
  const __m512i first = _mm512_loadu_si512(kPick.first);
  const __m512i second = _mm512_loadu_si512(kPick.second);
  UInt32 x = 0;
  for (; x + 64 <= width; x += 64) {
    const UInt8* q = row + size_t(x) * Bytes;
    for (int h = 0; h < 2; ++h) {
      __m512i v[P::kWords];
      for (int k = 0; k < P::kWords; ++k) {
        const int i = h * P::kWords + k;
        if constexpr (P::kWide) {
          v[k] = _mm512_loadu_si512(q + 64 * i);
          if constexpr (Copy) {
            const size_t b = size_t(x) * Bytes + 64 * i;
            if (to) _mm512_storeu_si512(to + b, v[k]);
            if (also) _mm512_storeu_si512(also + b, v[k]);
          }
        } else {
          const __m256i part = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(q + 32 * i));
          if constexpr (Copy) {
            const size_t b = size_t(x) * Bytes + 32 * i;
            if (to) _mm256_storeu_si256(reinterpret_cast<__m256i*>(to + b), part);
            if (also) _mm256_storeu_si256(reinterpret_cast<__m256i*>(also + b), part);
          }
          v[k] = _mm512_maskz_cvtepu8_epi16(~UInt32(0), part);
        }
      }
      __m512i words = v[0];
      if constexpr (P::kWords == 3)
        words = _mm512_mask_blend_epi16(kPick.upper, _mm512_permutex2var_epi16(v[0], first, v[1]),
                                        _mm512_permutex2var_epi16(v[1], second, v[2]));
      if constexpr (P::kShift != 0) words = _mm512_srli_epi16(words, P::kShift);
      _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + x + 32 * h),
                          _mm512_maskz_cvtepi16_epi8(~UInt32(0), words));
    }
  }
  if constexpr (Copy) {
    const size_t b = size_t(x) * Bytes;
    if (to) std::memcpy(to + b, row + b, bytes - b);
    if (also) std::memcpy(also + b, row + b, bytes - b);
  }
  for (; x < width; ++x) out[x] = row[size_t(x) * Bytes + At];
}

// The same on 32-byte vectors: each 16 bytes of 16 pixels' bytes give their
// level bytes by a byte shuffle, 16 pixels to a 128-bit half.
template <int Bytes, int At>
__attribute__((target("avx2"))) void ReadRowLevelsAvx2(const UInt8* row, UInt32 width, UInt8* out) {
  static constexpr SShufflePick<Bytes, At> kPick;
  const auto load = [](const UInt8* q) {
    return _mm_loadu_si128(reinterpret_cast<const __m128i*>(q));
  };
  UInt32 x = 0;
  for (; x + 32 <= width; x += 32) {
    const UInt8* q = row + size_t(x) * Bytes;
    __m256i levels = _mm256_setzero_si256();
    for (int k = 0; k < Bytes; ++k) {
      const __m256i v = _mm256_inserti128_si256(_mm256_castsi128_si256(load(q + 16 * k)),
                                                load(q + 16 * (Bytes + k)), 1);
      const __m256i index = _mm256_broadcastsi128_si256(load(kPick.index[k]));
      levels = _mm256_or_si256(levels, _mm256_shuffle_epi8(v, index));
    }
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + x), levels);
  }
  for (; x < width; ++x) out[x] = row[size_t(x) * Bytes + At];
}

bool HasVbmi() {
  static const bool vbmi = __builtin_cpu_supports("avx512vbmi");
  return vbmi && sBitPlanesAllowed;
}

// The level byte of a pixel format.
template <int Channels, bool Wide>
constexpr int LevelAt() {
  using F = Format<Channels, Wide>;
  return F::kBytes / Channels * (F::kDecision + 1) - 1;
}
#endif

}  // namespace

bool CopyReadingTextLevels(UInt32 i, const UInt8* from, UInt8* to, UInt8* also, size_t bytes) {
#if defined(__x86_64__)
  SModuleState& s = State();
  const UInt32 r = s.workInfo.OriginY + i - s.levelsFirstLine;
  // With the byte permutes the levels are read after the fill.
  if (!s.levelsStarted || r != s.levelsNext || r >= s.levelRows || VectorWidth() != 64 || HasVbmi())
    return false;
  const UInt32 width = s.workInfo.ImageWidth;
  UInt8* out = s.levelPlane + size_t(r) * width;
  switch (s.workInfo.BitsPerPixel) {
    case 16:
      ReadRowLevelsBw<2, LevelAt<1, true>(), true>(from, width, out, to, also, bytes);
      break;
    case 24:
      ReadRowLevelsBw<3, LevelAt<3, false>(), true>(from, width, out, to, also, bytes);
      break;
    case 48:
      ReadRowLevelsBw<6, LevelAt<3, true>(), true>(from, width, out, to, also, bytes);
      break;
    default:
      return false;
  }
  ++s.levelsNext;
  return true;
#else
  (void)i, (void)from, (void)to, (void)also, (void)bytes;
  return false;
#endif
}

namespace {

// The deciding channel's levels of rows [first, first + rows) of the work image.
template <int Channels, bool Wide>
void ReadLevels(const SModuleState& s, UInt32 first, UInt32 rows, UInt8* out) {
  using F = Format<Channels, Wide>;
  const UInt32 width = s.workInfo.ImageWidth;
#if defined(__x86_64__)
  if constexpr (F::kBytes > 1) {
    constexpr int kAt = LevelAt<Channels, Wide>();
    if (VectorWidth() == 64 && HasVbmi()) {
      for (UInt32 r = 0; r < rows; ++r)
        ReadRowLevelsVbmi<F::kBytes, kAt>(WorkLine(s, first - s.workInfo.OriginY + r), width,
                                          out + size_t(r) * width);
      return;
    }
    if (VectorWidth() == 64) {
      for (UInt32 r = 0; r < rows; ++r)
        ReadRowLevelsBw<F::kBytes, kAt>(WorkLine(s, first - s.workInfo.OriginY + r), width,
                                        out + size_t(r) * width);
      return;
    }
    if (VectorWidth() == 32) {
      for (UInt32 r = 0; r < rows; ++r)
        ReadRowLevelsAvx2<F::kBytes, kAt>(WorkLine(s, first - s.workInfo.OriginY + r), width,
                                          out + size_t(r) * width);
      return;
    }
  }
#endif
  for (UInt32 r = 0; r < rows; ++r) {
    const UInt8* row = WorkLine(s, first - s.workInfo.OriginY + r);
    for (UInt32 x = 0; x < width; ++x)
      out[size_t(r) * width + x] = F::Level(row + x * F::kBytes, F::kDecision);
  }
}

// outMin[x] = min(aMin[x], bMin[x]) and outMax[x] = max(aMax[x], bMax[x])
// for x < count, a vector at a time. An output may be its first input, lane
// for lane; it overlaps no other.
void PairExtremes(const UInt8* aMin, const UInt8* bMin, const UInt8* aMax, const UInt8* bMax,
                  UInt32 count, UInt8* outMin, UInt8* outMax) {
  UInt32 x = 0;
#if defined(__SSE2__)
  const auto load = [](const UInt8* q) {
    return _mm_loadu_si128(reinterpret_cast<const __m128i*>(q));
  };
  for (; x + 16 <= count; x += 16) {
    _mm_storeu_si128(reinterpret_cast<__m128i*>(outMin + x),
                     _mm_min_epu8(load(aMin + x), load(bMin + x)));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(outMax + x),
                     _mm_max_epu8(load(aMax + x), load(bMax + x)));
  }
#endif
  for (; x < count; ++x) {
    outMin[x] = std::min(aMin[x], bMin[x]);
    outMax[x] = std::max(aMax[x], bMax[x]);
  }
}

#if defined(__x86_64__)
__attribute__((target("avx2"))) void PairExtremesAvx2(const UInt8* aMin, const UInt8* bMin,
                                                      const UInt8* aMax, const UInt8* bMax,
                                                      UInt32 count, UInt8* outMin, UInt8* outMax) {
  using V = __m256i;
  UInt32 x = 0;
  for (; x + 32 <= count; x += 32) {
    const V loA = _mm256_loadu_si256(reinterpret_cast<const V*>(aMin + x));
    const V loB = _mm256_loadu_si256(reinterpret_cast<const V*>(bMin + x));
    const V hiA = _mm256_loadu_si256(reinterpret_cast<const V*>(aMax + x));
    const V hiB = _mm256_loadu_si256(reinterpret_cast<const V*>(bMax + x));
    _mm256_storeu_si256(reinterpret_cast<V*>(outMin + x), _mm256_min_epu8(loA, loB));
    _mm256_storeu_si256(reinterpret_cast<V*>(outMax + x), _mm256_max_epu8(hiA, hiB));
  }
  PairExtremes(aMin + x, bMin + x, aMax + x, bMax + x, count - x, outMin + x, outMax + x);
}

// The last vector of a row is masked, so no scalar tail is left.
__attribute__((target("avx512f,avx512bw"))) void PairExtremesAvx512(const UInt8* aMin,
                                                                    const UInt8* bMin,
                                                                    const UInt8* aMax,
                                                                    const UInt8* bMax, UInt32 count,
                                                                    UInt8* outMin, UInt8* outMax) {
  for (UInt32 x = 0; x < count; x += 64) {
    const UInt64 lanes = count - x >= 64 ? ~UInt64(0) : (UInt64(1) << (count - x)) - 1;
    const __m512i loA = _mm512_maskz_loadu_epi8(lanes, aMin + x);
    const __m512i loB = _mm512_maskz_loadu_epi8(lanes, bMin + x);
    const __m512i hiA = _mm512_maskz_loadu_epi8(lanes, aMax + x);
    const __m512i hiB = _mm512_maskz_loadu_epi8(lanes, bMax + x);
    _mm512_mask_storeu_epi8(outMin + x, lanes, _mm512_min_epu8(loA, loB));
    _mm512_mask_storeu_epi8(outMax + x, lanes, _mm512_max_epu8(hiA, hiB));
  }
}
#endif

// The same over three inputs: outMin[x] = min(aMin[x], bMin[x], cMin[x]),
// and outMax likewise, so a line's last doubling and its window can share a
// pass. Here two pairs, the second in place.
void TripleExtremes(const UInt8* aMin, const UInt8* bMin, const UInt8* cMin, const UInt8* aMax,
                    const UInt8* bMax, const UInt8* cMax, UInt32 count, UInt8* outMin,
                    UInt8* outMax) {
  PairExtremes(aMin, bMin, aMax, bMax, count, outMin, outMax);
  PairExtremes(outMin, cMin, outMax, cMax, count, outMin, outMax);
}

#if defined(__x86_64__)
__attribute__((target("avx2"))) void TripleExtremesAvx2(const UInt8* aMin, const UInt8* bMin,
                                                        const UInt8* cMin, const UInt8* aMax,
                                                        const UInt8* bMax, const UInt8* cMax,
                                                        UInt32 count, UInt8* outMin,
                                                        UInt8* outMax) {
  using V = __m256i;
  UInt32 x = 0;
  for (; x + 32 <= count; x += 32) {
    const V loA = _mm256_loadu_si256(reinterpret_cast<const V*>(aMin + x));
    const V loB = _mm256_loadu_si256(reinterpret_cast<const V*>(bMin + x));
    const V loC = _mm256_loadu_si256(reinterpret_cast<const V*>(cMin + x));
    const V hiA = _mm256_loadu_si256(reinterpret_cast<const V*>(aMax + x));
    const V hiB = _mm256_loadu_si256(reinterpret_cast<const V*>(bMax + x));
    const V hiC = _mm256_loadu_si256(reinterpret_cast<const V*>(cMax + x));
    _mm256_storeu_si256(reinterpret_cast<V*>(outMin + x),
                        _mm256_min_epu8(_mm256_min_epu8(loA, loB), loC));
    _mm256_storeu_si256(reinterpret_cast<V*>(outMax + x),
                        _mm256_max_epu8(_mm256_max_epu8(hiA, hiB), hiC));
  }
  TripleExtremes(aMin + x, bMin + x, cMin + x, aMax + x, bMax + x, cMax + x, count - x, outMin + x,
                 outMax + x);
}

__attribute__((target("avx512f,avx512bw"))) void TripleExtremesAvx512(
    const UInt8* aMin, const UInt8* bMin, const UInt8* cMin, const UInt8* aMax, const UInt8* bMax,
    const UInt8* cMax, UInt32 count, UInt8* outMin, UInt8* outMax) {
  for (UInt32 x = 0; x < count; x += 64) {
    const UInt64 lanes = count - x >= 64 ? ~UInt64(0) : (UInt64(1) << (count - x)) - 1;
    const __m512i loA = _mm512_maskz_loadu_epi8(lanes, aMin + x);
    const __m512i loB = _mm512_maskz_loadu_epi8(lanes, bMin + x);
    const __m512i loC = _mm512_maskz_loadu_epi8(lanes, cMin + x);
    const __m512i hiA = _mm512_maskz_loadu_epi8(lanes, aMax + x);
    const __m512i hiB = _mm512_maskz_loadu_epi8(lanes, bMax + x);
    const __m512i hiC = _mm512_maskz_loadu_epi8(lanes, cMax + x);
    _mm512_mask_storeu_epi8(outMin + x, lanes, _mm512_min_epu8(_mm512_min_epu8(loA, loB), loC));
    _mm512_mask_storeu_epi8(outMax + x, lanes, _mm512_max_epu8(_mm512_max_epu8(hiA, hiB), hiC));
  }
}
#endif

using PairExtremesFn = void (*)(const UInt8*, const UInt8*, const UInt8*, const UInt8*, UInt32,
                                UInt8*, UInt8*);
using TripleExtremesFn = void (*)(const UInt8*, const UInt8*, const UInt8*, const UInt8*,
                                  const UInt8*, const UInt8*, UInt32, UInt8*, UInt8*);

struct ExtremesFns {
  PairExtremesFn pair;
  TripleExtremesFn triple;
};

ExtremesFns ExtremesFor(int width) {
#if defined(__x86_64__)
  if (width == 64) return {PairExtremesAvx512, TripleExtremesAvx512};
  if (width == 32) return {PairExtremesAvx2, TripleExtremesAvx2};
#endif
  (void)width;
  return {PairExtremes, TripleExtremes};
}

// Running minimum and maximum of `count` rows of `width` levels over
// windows of `span` rows, row i of the result covering rows i to
// i + span - 1: per block of `span` rows a running extreme from its top
// (prefix) and from its bottom (suffix), so each window is the suffix of one
// block and the prefix of the next (van Herk, Gil and Werman). Rows are
// handled in strips of kExtremesStrip columns, a row of a strip at a time, so
// the loops run along memory and a strip's prefixes and suffixes stay in the
// cache between their writing and their reading.
constexpr UInt32 kExtremesStrip = 1024;

void RunningExtremes(PairExtremesFn pair, const UInt8* in, UInt32 count, UInt32 width, UInt32 span,
                     UInt8* prefixMin, UInt8* prefixMax, UInt8* suffixMin, UInt8* suffixMax,
                     UInt8* outMin, UInt8* outMax) {
  for (UInt32 x = 0; x < width; x += kExtremesStrip) {
    const UInt32 w = std::min(kExtremesStrip, width - x);  // the strip's bytes a row
    for (UInt32 r = 0; r < count; ++r) {
      const UInt8* v = in + size_t(r) * width + x;
      UInt8* lo = prefixMin + size_t(r) * w;
      UInt8* hi = prefixMax + size_t(r) * w;
      if (r % span == 0) {
        std::memcpy(lo, v, w);
        std::memcpy(hi, v, w);
      } else {
        pair(lo - w, v, hi - w, v, w, lo, hi);
      }
    }
    for (UInt32 r = count; r-- > 0;) {
      const UInt8* v = in + size_t(r) * width + x;
      UInt8* lo = suffixMin + size_t(r) * w;
      UInt8* hi = suffixMax + size_t(r) * w;
      if (r % span == span - 1 || r == count - 1) {
        std::memcpy(lo, v, w);
        std::memcpy(hi, v, w);
      } else {
        pair(lo + w, v, hi + w, v, w, lo, hi);
      }
    }
    for (UInt32 r = 0; r + span <= count; ++r) {
      const size_t a = size_t(r) * w, b = size_t(r + span - 1) * w, o = size_t(r) * width + x;
      pair(suffixMin + a, prefixMin + b, suffixMax + a, prefixMax + b, w, outMin + o, outMax + o);
    }
  }
}

// How many rows ahead a strip's levels are fetched, and its outputs made
// ready for writing: a strip's rows lie a line apart, a stride the hardware
// does not foresee.
constexpr UInt32 kColumnAhead = 8;

// The same a strip of W columns at a time, the strips' last one flush with
// the right edge (so strips may overlap, and the width must be at least W).
// Per strip, the prefixes go down the rows into `prefix` (2 x W bytes a
// row, which stays in the first-level cache), and the suffixes come back up
// in registers, each meeting its prefix at once: the suffixes are never
// stored, and none is made for rows below the last window's block.
template <int W>
__attribute__((always_inline)) inline void ColumnExtremesBody(const UInt8* in, UInt32 count,
                                                              UInt32 width, UInt32 span,
                                                              UInt8* prefix, UInt8* outMin,
                                                              UInt8* outMax) {
  using V = typename NearLanes<W>::V;
  const UInt32 windows = count - span + 1;
  const UInt32 last = std::min(count - 1, (windows - 1) / span * span + span - 1);
  for (UInt32 x = 0;; x += W) {
    const UInt32 at = std::min(x, width - W);
    const UInt8* column = in + at;
    V lo{}, hi{};
    for (UInt32 r = 0, k = 0; r < count; ++r, k = k + 1 == span ? 0 : k + 1) {
      V v;
      if (r + kColumnAhead < count) {
        const UInt8* ahead = column + size_t(r + kColumnAhead) * width;
        __builtin_prefetch(ahead);
        __builtin_prefetch(ahead + W - 1);
      }
      LoadLanes<W>(v, column + size_t(r) * width);
      if (k == 0) {
        lo = hi = v;
      } else {
        lo = lo < v ? lo : v;
        hi = hi > v ? hi : v;
      }
      std::memcpy(prefix + size_t(2 * r) * W, &lo, W);
      std::memcpy(prefix + size_t(2 * r + 1) * W, &hi, W);
    }
    // k: the row's place in its block.
    for (UInt32 r = last + 1, k = last % span; r-- > 0; k = k == 0 ? span - 1 : k - 1) {
      V v;
      LoadLanes<W>(v, column + size_t(r) * width);
      if (r == last || k == span - 1) {
        lo = hi = v;
      } else {
        lo = lo < v ? lo : v;
        hi = hi > v ? hi : v;
      }
      if (r < windows) {
        if (r >= kColumnAhead) {
          const size_t ahead = size_t(r - kColumnAhead) * width + at;
          __builtin_prefetch(outMin + ahead, 1);
          __builtin_prefetch(outMin + ahead + W - 1, 1);
          __builtin_prefetch(outMax + ahead, 1);
          __builtin_prefetch(outMax + ahead + W - 1, 1);
        }
        V a, b;
        LoadLanes<W>(a, prefix + size_t(2 * (r + span - 1)) * W);
        LoadLanes<W>(b, prefix + size_t(2 * (r + span - 1) + 1) * W);
        a = a < lo ? a : lo;
        b = b > hi ? b : hi;
        std::memcpy(outMin + size_t(r) * width + at, &a, W);
        std::memcpy(outMax + size_t(r) * width + at, &b, W);
      }
    }
    if (at + W >= width) return;
  }
}

using ColumnExtremesFn = void (*)(const UInt8*, UInt32, UInt32, UInt32, UInt8*, UInt8*, UInt8*);

void ColumnExtremes16(const UInt8* in, UInt32 count, UInt32 width, UInt32 span, UInt8* prefix,
                      UInt8* outMin, UInt8* outMax) {
  ColumnExtremesBody<16>(in, count, width, span, prefix, outMin, outMax);
}

#if defined(__x86_64__)
__attribute__((target("avx2"))) void ColumnExtremes32(const UInt8* in, UInt32 count,
                                                      UInt32 width, UInt32 span, UInt8* prefix,
                                                      UInt8* outMin, UInt8* outMax) {
  ColumnExtremesBody<32>(in, count, width, span, prefix, outMin, outMax);
}

__attribute__((target("avx512f,avx512bw"))) void ColumnExtremes64(const UInt8* in, UInt32 count,
                                                                  UInt32 width, UInt32 span,
                                                                  UInt8* prefix, UInt8* outMin,
                                                                  UInt8* outMax) {
  ColumnExtremesBody<64>(in, count, width, span, prefix, outMin, outMax);
}
#endif

// The widest strip routine at most `vector` bytes wide that fits `width`
// columns; none below 16.
ColumnExtremesFn ColumnExtremesFor(int vector, UInt32 width) {
#if defined(__x86_64__)
  if (vector >= 64 && width >= 64) return ColumnExtremes64;
  if (vector >= 32 && width >= 32) return ColumnExtremes32;
#endif
  (void)vector;
  return width >= 16 ? ColumnExtremes16 : nullptr;
}

// The same along one line: window x covers levels x - n to x + n. Each
// pass doubles the levels an entry covers, and a window is two overlapping
// entries, or three once entries reach a third of it (span 17: three
// doublings and a three-way pass, not four and a pair); every pass runs
// straight along memory.
void LineExtremes(const ExtremesFns& fns, const UInt8* lo, const UInt8* hi, UInt32 width, UInt32 n,
                  UInt8* work, UInt8* outMin, UInt8* outMax) {
  const PairExtremesFn pair = fns.pair;
  const UInt32 span = 2 * n + 1;
  if (span > width) return;
  UInt8* nextMin = work;
  UInt8* nextMax = nextMin + width;
  UInt8* spareMin = nextMax + width;
  UInt8* spareMax = spareMin + width;
  const UInt8* curMin = lo;
  const UInt8* curMax = hi;
  UInt32 k = 1;  // entry x covers levels x to x + k - 1
  for (; 3 * k < span; k *= 2) {
    pair(curMin, curMin + k, curMax, curMax + k, width + 1 - 2 * k, nextMin, nextMax);
    curMin = nextMin;
    curMax = nextMax;
    std::swap(nextMin, spareMin);
    std::swap(nextMax, spareMax);
  }
  const UInt32 shift = span - k;
  if (2 * k >= span) {  // two entries cover the window
    pair(curMin, curMin + shift, curMax, curMax + shift, width + 1 - span, outMin + n, outMax + n);
    return;
  }
  fns.triple(curMin, curMin + k, curMin + shift, curMax, curMax + k, curMax + shift,
             width + 1 - span, outMin + n, outMax + n);
}

#if defined(__x86_64__)
// The same 64 windows at a time in registers: the 64 + 2n levels they cover
// lie in two vectors, and each pass shifts the pair by byte permutes, so
// nothing goes back to memory between the passes (n at most 32). The second
// vector's shift takes its own lanes round again: those lanes are past what
// the windows read. Past the line's end the loads give 0, which only
// windows past the last reach.
__attribute__((target("avx512f,avx512bw,avx512vbmi"))) void LineExtremesVbmi(
    const UInt8* lo, const UInt8* hi, UInt32 width, UInt32 n, UInt8* outMin, UInt8* outMax) {
  const UInt32 span = 2 * n + 1;
  if (span > width) return;
  const UInt32 count = width + 1 - span;
  const __m512i iota = _mm512_loadu_si512(kLaneIndex);
  __m512i doubling[6];
  int passes = 0;
  UInt32 k = 1;
  for (; 3 * k < span; k *= 2) doubling[passes++] = _mm512_add_epi8(iota, _mm512_set1_epi8(char(k)));
  const __m512i byK = _mm512_add_epi8(iota, _mm512_set1_epi8(char(k)));
  const __m512i byShift = _mm512_add_epi8(iota, _mm512_set1_epi8(char(span - k)));
  const bool pair = 2 * k >= span;
  const auto mask = [](UInt32 bytes) {
    return bytes >= 64 ? ~UInt64(0) : (UInt64(1) << bytes) - 1;
  };
  for (UInt32 x = 0; x < count; x += 64) {
    const UInt32 left = width - x;
    const UInt64 first = mask(left), second = left > 64 ? mask(left - 64) : 0;
    __m512i a0 = _mm512_maskz_loadu_epi8(first, lo + x);
    __m512i a1 = _mm512_maskz_loadu_epi8(second, lo + x + 64);
    __m512i b0 = _mm512_maskz_loadu_epi8(first, hi + x);
    __m512i b1 = _mm512_maskz_loadu_epi8(second, hi + x + 64);
    for (int i = 0; i < passes; ++i) {
      const __m512i by = doubling[i];
      a0 = _mm512_min_epu8(a0, _mm512_permutex2var_epi8(a0, by, a1));
      b0 = _mm512_max_epu8(b0, _mm512_permutex2var_epi8(b0, by, b1));
      // The masked form: GCC's plain one passes an undefined source.
      a1 = _mm512_min_epu8(a1, _mm512_maskz_permutexvar_epi8(~UInt64(0), by, a1));
      b1 = _mm512_max_epu8(b1, _mm512_maskz_permutexvar_epi8(~UInt64(0), by, b1));
    }
    __m512i wMin = _mm512_min_epu8(a0, _mm512_permutex2var_epi8(a0, byShift, a1));
    __m512i wMax = _mm512_max_epu8(b0, _mm512_permutex2var_epi8(b0, byShift, b1));
    if (!pair) {
      wMin = _mm512_min_epu8(wMin, _mm512_permutex2var_epi8(a0, byK, a1));
      wMax = _mm512_max_epu8(wMax, _mm512_permutex2var_epi8(b0, byK, b1));
    }
    const UInt64 lanes = mask(count - x);
    _mm512_mask_storeu_epi8(outMin + n + x, lanes, wMin);
    _mm512_mask_storeu_epi8(outMax + n + x, lanes, wMax);
  }
}
#endif

// A whole line's extremes a strip of kExtremesStrip windows at a time, each
// strip's passes kept in the cache; strips overlap by the window's reach.
void LineExtremesInStrips(const ExtremesFns& fns, const UInt8* lo, const UInt8* hi, UInt32 width,
                          UInt32 n, UInt8* work, UInt8* outMin, UInt8* outMax) {
  for (UInt32 x = 0;; x += kExtremesStrip) {
    const UInt32 w = std::min(kExtremesStrip + 2 * n, width - x);
    LineExtremes(fns, lo + x, hi + x, w, n, work, outMin + x, outMax + x);
    if (x + w >= width) return;
  }
}

// The window extremes of line `y` from its column extremes.
void MakeLineWindows(const SModuleState& s, UInt32 y) {
  const UInt32 width = s.workInfo.ImageWidth;
  const size_t at = size_t(y - s.extremesFirstLine) * width;
#if defined(__x86_64__)
  if (VectorWidth() == 64 && HasVbmi() && s.scope.top <= 32) {
    LineExtremesVbmi(s.columnMin + at, s.columnMax + at, width, s.scope.top, s.windowMin,
                     s.windowMax);
    return;
  }
#endif
  LineExtremesInStrips(ExtremesFor(VectorWidth()), s.columnMin + at, s.columnMax + at, width,
                       s.scope.top, s.lineWork, s.windowMin, s.windowMax);
}

}  // namespace

UInt8 StartTextLevels(UInt32 firstLine, UInt32 end) {
  SModuleState& s = State();
  UInt32 keptRows = s.keptLevelsRows;
  s.keptLevelsRows = 0;
  if (end <= firstLine) return kMurl2OK;
  const UInt32 width = s.workInfo.ImageWidth, lines = end - firstLine;
  const UInt32 n = s.scope.top, rows = lines + 2 * n;
  const UInt64 plane = UInt64(width) * lines, rowPlane = UInt64(width) * rows;
  const UInt64 blockPlane = UInt64(std::min(width, kExtremesStrip)) * rows;
  // The cross's window extremes are made for every line at once.
  const bool cross = s.filter.count[kAll] == 5;
  const UInt64 windowPlane = cross ? plane : width;
  const UInt64 bytes = 2 * windowPlane + 2 * plane + 2 * rowPlane + 4 * blockPlane +
                       4 * UInt64(width) + 4 * UInt64(width) + 4;
  if (bytes > 0xFFFFFFF0u) return kMurl2NoMemory;
  // Each plane is written before it is read, over the pixels the line routines examine.
  if (s.extremesRoom < bytes) {
    FreeKeptLevels();
    keptRows = 0;
    s.extremes = reinterpret_cast<UInt8*>(kNewPtrUncleared(UInt32(bytes)));
    if (!s.extremes) return kMurl2NoMemory;
    s.extremesRoom = UInt32(bytes);
  }
  s.windowMin = s.extremes;
  s.windowMax = s.windowMin + windowPlane;
  s.extremesFirstLine = firstLine;
  UInt8* columnMin = s.windowMax + windowPlane;
  UInt8* columnMax = columnMin + plane;
  s.columnMin = s.columnMax = nullptr;
  UInt8* levels = columnMax + plane;
  UInt8* lineWork = levels + rowPlane + 4 * blockPlane;
  s.lineWork = lineWork;
  s.levels = levels + size_t(n) * width;
  s.outputLevels = lineWork + 4 * size_t(width) + size_t(n) * width;
  s.outputLevelsFilled = false;
  s.levelsBytes = rowPlane;
  // The first rows are the lines the last call kept, whose levels it left
  // in the same block.
  const UInt32 kept = s.keptLevelsFirst == firstLine - n ? std::min(keptRows, rows) : 0;
  if (kept) std::memmove(levels, s.keptLevels, size_t(kept) * width);
  s.paintedEnd = reinterpret_cast<UInt32*>(s.extremes + (bytes - 4 * UInt64(width)) / 4 * 4);
  std::fill_n(s.paintedEnd, width, 0u);
  s.levelPlane = levels;
  s.levelsFirstLine = firstLine - n;
  s.levelRows = rows;
  s.levelsNext = kept;
  s.levelsStarted = true;
  return kMurl2OK;
}

UInt8 PrepareTextExtremes(UInt32 firstLine, UInt32 end) {
  SModuleState& s = State();
  if (!s.levelsStarted)
    if (UInt8 status = StartTextLevels(firstLine, end)) return status;
  if (!s.levelsStarted) return kMurl2OK;
  const UInt32 width = s.workInfo.ImageWidth, lines = end - firstLine;
  const UInt32 n = s.scope.top, span = 2 * n + 1, rows = lines + 2 * n;
  const bool cross = s.filter.count[kAll] == 5;
  UInt8* levels = s.levelPlane;
  UInt8* columnMin = s.windowMax + (cross ? UInt64(width) * lines : width);
  UInt8* columnMax = columnMin + UInt64(width) * lines;
  // The four blocks of the running extremes follow the levels.
  const UInt64 blockPlane = UInt64(std::min(width, kExtremesStrip)) * rows;
  UInt8* block0 = levels + UInt64(width) * rows;
  // The rows the fill has not read.
  const UInt32 next = s.levelsNext;
  const UInt32 from = s.levelsFirstLine + next;
  UInt8* out = levels + size_t(next) * width;
  switch (s.workInfo.BitsPerPixel) {
    case 8:
      ReadLevels<1, false>(s, from, rows - next, out);
      break;
    case 16:
      ReadLevels<1, true>(s, from, rows - next, out);
      break;
    case 24:
      ReadLevels<3, false>(s, from, rows - next, out);
      break;
    default:
      ReadLevels<3, true>(s, from, rows - next, out);
      break;
  }
  s.levelsNext = rows;
  s.extremesEnd = end;
  if (cross) {  // five points, counted directly
    for (UInt32 i = 0; i < lines; ++i) {
      const UInt8* above = levels + size_t(i) * width;
      const UInt8* r = above + width;
      const UInt8* below = r + width;
      for (UInt32 x = 1; x + 1 < width; ++x) {
        const UInt8 v[] = {r[x], r[x - 1], r[x + 1], above[x], below[x]};
        s.windowMin[size_t(i) * width + x] = *std::min_element(v, v + 5);
        s.windowMax[size_t(i) * width + x] = *std::max_element(v, v + 5);
      }
    }
    return kMurl2OK;
  }
  // Down the columns here, along each line as it is examined.
  const ExtremesFns fns = ExtremesFor(VectorWidth());
  if (const ColumnExtremesFn columns = ColumnExtremesFor(VectorWidth(), width))
    columns(levels, rows, width, span, block0, columnMin, columnMax);
  else
    RunningExtremes(fns.pair, levels, rows, width, span, block0, block0 + blockPlane,
                    block0 + 2 * blockPlane, block0 + 3 * blockPlane, columnMin, columnMax);
  s.columnMin = columnMin;
  s.columnMax = columnMax;
  s.windowsByLine = true;
  return kMurl2OK;
}

// Keeps the output's levels of the lines kept for the next call: those from
// the keep start to the last line with levels.
bool KeepLevels(SModuleState& s) {
  const UInt32 width = s.workInfo.ImageWidth, n = s.scope.top;
  const UInt32 from = s.keepInfo.OriginY, to = s.extremesEnd + n;
  if (s.keepInfo.ImageLength == 0 || to <= from || from + n < s.extremesFirstLine) return false;
  const UInt8* plane = s.outputLevelsFilled ? s.outputLevels : s.levels;
  s.keptLevels = plane + (long(from) - long(s.extremesFirstLine)) * long(width);
  s.keptLevelsFirst = from;
  s.keptLevelsRows = to - from;
  return true;
}

void FreeKeptLevels() {
  SModuleState& s = State();
  kDisposePtr(s.extremes);
  s.extremes = nullptr;
  s.extremesRoom = 0;
  s.keptLevels = nullptr;
  s.keptLevelsRows = 0;
}

void FreeTextExtremes() {
  SModuleState& s = State();
  // The block is held for the next call of the image, which takes up the
  // levels of the lines kept; after the last, it goes.
  if (!(s.extremes && s.columnMin && KeepLevels(s))) FreeKeptLevels();
  s.windowMin = s.windowMax = s.levels = s.columnMin = s.columnMax = nullptr;
  s.windowsByLine = false;
  s.lineWork = nullptr;
  s.outputLevels = nullptr;
  s.outputLevelsFilled = false;
  s.paintedEnd = nullptr;
  s.levelsStarted = false;
  s.levelPlane = nullptr;
}

namespace {}  // namespace

UInt8 PhotoLine8(const tagLINE_INFO* line) { return PhotoLine<1, false>(line); }
UInt8 PhotoLine16(const tagLINE_INFO* line) { return PhotoLine<1, true>(line); }
UInt8 PhotoLine24(const tagLINE_INFO* line) { return PhotoLine<3, false>(line); }
UInt8 PhotoLine48(const tagLINE_INFO* line) { return PhotoLine<3, true>(line); }
UInt8 TextLine8(const tagLINE_INFO* line) { return TextLine<1, false>(line); }
UInt8 TextLine16(const tagLINE_INFO* line) { return TextLine<1, true>(line); }
UInt8 TextLine24(const tagLINE_INFO* line) { return TextLine<3, false>(line); }
UInt8 TextLine48(const tagLINE_INFO* line) { return TextLine<3, true>(line); }

}  // namespace murl2
