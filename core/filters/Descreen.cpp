// Descreen: the model table, the filter patterns, the filter record, the
// band driver with its kept rows, and the border, centre and running-sum
// functions for 8, 16, 24 and 48-bit pixels.
#include <algorithm>
#include <cstring>
#include <type_traits>
#include <vector>

#include "core/base/MemoryBlocks.h"
#include "core/filters/DescreenInternal.h"

namespace moire {

namespace {

// --- Patterns -------------------------------------------------------------

// A pattern as its non-zero area: first row, first column, then the rows.
struct PatternArea {
  int row, column;
  std::vector<std::vector<UInt8>> weights;
};

const PatternArea kAreas[16] = {
    {4, 4, {{0, 0, 1, 0, 0}, {0, 1, 1, 1, 0}, {1, 1, 1, 1, 1}, {0, 1, 1, 1, 0}, {0, 0, 1, 0, 0}}},
    {4,
     4,
     {{0, 0, 1, 1, 0, 0},
      {0, 1, 3, 3, 1, 0},
      {1, 3, 4, 4, 3, 1},
      {1, 3, 4, 4, 3, 1},
      {0, 1, 3, 3, 1, 0},
      {0, 0, 1, 1, 0, 0}}},
    {3,
     3,
     {{0, 0, 1, 1, 1, 0, 0},
      {0, 1, 3, 4, 3, 1, 0},
      {1, 3, 6, 7, 6, 3, 1},
      {1, 4, 7, 9, 7, 4, 1},
      {1, 3, 6, 7, 6, 3, 1},
      {0, 1, 3, 4, 3, 1, 0},
      {0, 0, 1, 1, 1, 0, 0}}},
    {3,
     3,
     {{0, 0, 1, 1, 1, 1, 0, 0},
      {0, 1, 3, 4, 4, 3, 1, 0},
      {1, 3, 6, 8, 8, 6, 3, 1},
      {1, 4, 8, 11, 11, 8, 4, 1},
      {1, 4, 8, 11, 11, 8, 4, 1},
      {1, 3, 6, 8, 8, 6, 3, 1},
      {0, 1, 3, 4, 4, 3, 1, 0},
      {0, 0, 1, 1, 1, 1, 0, 0}}},
    {5, 5, {{0, 1, 0}, {1, 1, 1}, {0, 1, 0}}},
    {5, 5, {{0, 1, 1, 0}, {1, 3, 3, 1}, {1, 3, 3, 1}, {0, 1, 1, 0}}},
    {4, 4, {{0, 1, 1, 1, 0}, {1, 3, 4, 3, 1}, {1, 4, 5, 4, 1}, {1, 3, 4, 3, 1}, {0, 1, 1, 1, 0}}},
    {4,
     4,
     {{0, 1, 1, 1, 1, 0},
      {1, 3, 4, 4, 3, 1},
      {1, 4, 5, 5, 4, 1},
      {1, 4, 5, 5, 4, 1},
      {1, 3, 4, 4, 3, 1},
      {0, 1, 1, 1, 1, 0}}},
    {3,
     3,
     {{0, 0, 0, 1, 0, 0, 0},
      {0, 0, 1, 1, 1, 0, 0},
      {0, 1, 1, 1, 1, 1, 0},
      {1, 1, 1, 1, 1, 1, 1},
      {0, 1, 1, 1, 1, 1, 0},
      {0, 0, 1, 1, 1, 0, 0},
      {0, 0, 0, 1, 0, 0, 0}}},
    {3,
     3,
     {{0, 0, 0, 1, 1, 0, 0, 0},
      {0, 0, 1, 3, 3, 1, 0, 0},
      {0, 1, 3, 4, 4, 3, 1, 0},
      {1, 3, 4, 4, 4, 4, 3, 1},
      {1, 3, 4, 4, 4, 4, 3, 1},
      {0, 1, 3, 4, 4, 3, 1, 0},
      {0, 0, 1, 3, 3, 1, 0, 0},
      {0, 0, 0, 1, 1, 0, 0, 0}}},
    {2,
     2,
     {{0, 0, 0, 1, 1, 1, 0, 0, 0},
      {0, 0, 1, 3, 4, 3, 1, 0, 0},
      {0, 1, 3, 6, 7, 6, 3, 1, 0},
      {1, 3, 6, 8, 9, 8, 6, 3, 1},
      {1, 4, 7, 9, 9, 9, 7, 4, 1},
      {1, 3, 6, 8, 9, 8, 6, 3, 1},
      {0, 1, 3, 6, 7, 6, 3, 1, 0},
      {0, 0, 1, 3, 4, 3, 1, 0, 0},
      {0, 0, 0, 1, 1, 1, 0, 0, 0}}},
    {2,
     2,
     {{0, 0, 0, 1, 1, 1, 1, 0, 0, 0},
      {0, 0, 1, 3, 4, 4, 3, 1, 0, 0},
      {0, 1, 3, 6, 8, 8, 6, 3, 1, 0},
      {1, 3, 6, 10, 12, 12, 10, 6, 3, 1},
      {1, 4, 8, 12, 15, 15, 12, 8, 4, 1},
      {1, 4, 8, 12, 15, 15, 12, 8, 4, 1},
      {1, 3, 6, 10, 12, 12, 10, 6, 3, 1},
      {0, 1, 3, 6, 8, 8, 6, 3, 1, 0},
      {0, 0, 1, 3, 4, 4, 3, 1, 0, 0},
      {0, 0, 0, 1, 1, 1, 1, 0, 0, 0}}},
    {5,
     1,
     {{0, 0, 1, 2, 3, 4, 4, 3, 2, 1, 0, 0},
      {1, 2, 5, 8, 11, 13, 13, 11, 8, 5, 2, 1},
      {1, 2, 5, 8, 11, 13, 13, 11, 8, 5, 2, 1},
      {0, 0, 1, 2, 3, 4, 4, 3, 2, 1, 0, 0}}},
    {2,
     2,
     {{0, 0, 0, 0, 1, 0, 0, 0, 0},
      {0, 0, 0, 1, 1, 1, 0, 0, 0},
      {0, 0, 1, 1, 1, 1, 1, 0, 0},
      {0, 1, 1, 1, 1, 1, 1, 1, 0},
      {1, 1, 1, 1, 1, 1, 1, 1, 1},
      {0, 1, 1, 1, 1, 1, 1, 1, 0},
      {0, 0, 1, 1, 1, 1, 1, 0, 0},
      {0, 0, 0, 1, 1, 1, 0, 0, 0},
      {0, 0, 0, 0, 1, 0, 0, 0, 0}}},
    {6, 6, {{1}}},
    {6, 6, {{1}}},
};

// s_bFilterPattern: the patterns in force; changes last until the program ends.
UInt8 (&Patterns())[16][kMoirePatternBytes] {
  static UInt8 patterns[16][kMoirePatternBytes] = {};
  static bool built = false;
  if (!built) {
    built = true;
    for (int i = 0; i < 16; ++i)
      for (size_t r = 0; r < kAreas[i].weights.size(); ++r)
        for (size_t c = 0; c < kAreas[i].weights[r].size(); ++c)
          patterns[i][(kAreas[i].row + r) * kMoirePatternSide + kAreas[i].column + c] =
              kAreas[i].weights[r][c];
  }
  return patterns;
}

// --- Model table ------------------------------------------------------------

struct ModelRow {
  UInt32 inputX, inputY, outputX, outputY;
  UInt16 xRatio, yRatio;
  UInt8 pattern;
};

struct Model {
  const char* identity;  // 16 characters, space-padded
  std::vector<ModelRow> rows;
};

// s_DevName: this scanner's rows cover every input resolution and reduction
// its descreen resolution tables can ask for.
std::vector<Model>& Models() {
  static std::vector<Model> models = {
      {"QLS-7100R       ",
       {{600, 600, 600, 600, 1, 1, 0},
        {600, 600, 300, 300, 2, 2, 1},
        {600, 600, 200, 200, 3, 3, 2},
        {600, 600, 150, 150, 4, 4, 3},
        {600, 600, 150, 300, 4, 2, 12},
        {300, 300, 300, 300, 1, 1, 4},
        {300, 300, 150, 150, 2, 2, 5},
        {300, 300, 100, 100, 3, 3, 6},
        {300, 300, 75, 75, 4, 4, 7},
        {1200, 1200, 1200, 1200, 1, 1, 13},
        {2400, 2400, 2400, 2400, 1, 1, 13}}},
  };
  return models;
}

constexpr UInt32 kResolutions[] = {2400, 1200, 800, 600, 400, 300};  // s_dwResolutionList

ModelRow* FindRow(UInt32 xResolution, UInt32 yResolution, UInt32 xRatio, UInt32 yRatio,
                  const UInt8* identity) {
  const SInt32 model = CheckDevice(identity);
  if (model < 0) return nullptr;
  for (ModelRow& row : Models()[size_t(model)].rows)
    if (row.inputX == xResolution && row.inputY == yResolution && row.xRatio == xRatio &&
        row.yRatio == yRatio)
      return &row;
  return nullptr;
}

// --- The band driver's state ------------------------------------------------

struct Run {
  bool open = false;  // a first band was taken and the last not yet
  tagMOIRE_IMAGE_INFO format{};
  UInt32 xRatio = 1, yRatio = 1;
  UInt8* kept = nullptr;  // s_pvKeepImageBuffer, rows at the band's row bytes
  UInt32 keptFirst = 0, keptCount = 0;
  UInt32 nextRow = 0;  // the input row after the previous output
  tagFILTER_INFO filter{};
  bool runningSum = false;
  UInt32 allocations = 0;
};

Run& R() {
  static Run run;
  return run;
}

bool sForceDirect = false;

// One job's rows: the kept rows followed by the band, as row pointers.
struct Rows {
  std::vector<const UInt8*> row;
  UInt32 width = 0;  // cut to whole groups of the x reduction
};

// --- Pixel functions ----------------------------------------------------------

template <class S, int C>
struct Format {
  using Sample = S;
  static constexpr int kChannels = C;
  static constexpr int kBytes = int(sizeof(S)) * C;
};

// Weighted mean over the taps that lie inside the rows in hand; a pixel with
// no weight in hand keeps its value.
template <class F>
void Border(const tagFILTER_INFO& f, const Rows& rows, UInt32 y, UInt32 x0, UInt32 x1, UInt32 xr,
            typename F::Sample* out) {
  using Sample = typename F::Sample;
  const SInt64 height = SInt64(rows.row.size()), width = rows.width;
  for (UInt32 x = x0; x < x1; x += xr) {
    UInt32 sum[F::kChannels] = {}, weight = 0;
    for (SInt32 t = 0; t < f.count[kAllTaps]; ++t) {
      const tagTAP& tap = f.list[kAllTaps][t];
      const SInt64 yy = SInt64(y) + tap.dy, xx = SInt64(x) + tap.dx;
      if (yy < 0 || yy >= height || xx < 0 || xx >= width) continue;
      const Sample* p = reinterpret_cast<const Sample*>(rows.row[size_t(yy)]) + xx * F::kChannels;
      for (int c = 0; c < F::kChannels; ++c) sum[c] += tap.weight * p[c];
      weight += tap.weight;
    }
    Sample* o = out + size_t(x / xr) * F::kChannels;
    const Sample* self = reinterpret_cast<const Sample*>(rows.row[y]) + size_t(x) * F::kChannels;
    for (int c = 0; c < F::kChannels; ++c) o[c] = weight ? Sample(sum[c] / weight) : self[c];
  }
}

// Whole division of a weighted sum by the pattern's total without a divide
// per sample. (n + 0.5) / d lies at least 0.5 / d from any whole number, far
// more than the rounding of one double product for sums below 2^31, so the
// truncated product is n / d exactly. (Signed, so that the conversions run
// on whole vectors.)
class Divider {
 public:
  explicit Divider(UInt32 d) : inverse_(1.0 / d) {}
  SInt32 operator()(SInt32 n) const { return SInt32((double(n) + 0.5) * inverse_); }

 private:
  double inverse_;
};

// Output pixels summed per stretch: their sums stay in the first-level cache
// while every tap row passes over them.
constexpr UInt32 kStretch = 512;

template <class Sample>
void Divide(const SInt32* sums, size_t samples, const Divider& divide, Sample* out) {
  for (size_t i = 0; i < samples; ++i) out[i] = Sample(divide(sums[i]));
}

// Every tap inside: the tap addresses are taken once for the row. At 1 x 1
// each tap adds its weighted samples over a stretch of pixels at a time.
template <class F>
void Center(const tagFILTER_INFO& f, const Rows& rows, UInt32 y, UInt32 x0, UInt32 x1, UInt32 xr,
            typename F::Sample* out) {
  using Sample = typename F::Sample;
  constexpr int C = F::kChannels;
  const SInt32 n = f.count[kAllTaps];
  const Sample* base[kMaxTaps];
  SInt32 weight[kMaxTaps];
  for (SInt32 t = 0; t < n; ++t) {
    const tagTAP& tap = f.list[kAllTaps][t];
    base[t] = reinterpret_cast<const Sample*>(rows.row[size_t(SInt64(y) + tap.dy)]) +
              (SInt64(x0) + tap.dx) * C;
    weight[t] = tap.weight;
  }
  const Divider divide(f.total);
  const UInt32 outputs = x0 < x1 ? (x1 - x0 + xr - 1) / xr : 0;
  Sample* o = out + size_t(x0 / xr) * C;
  SInt32 sums[kStretch * C];  // at most 400 x 65535
  for (UInt32 k0 = 0; k0 < outputs; k0 += kStretch) {
    const UInt32 m = std::min(kStretch, outputs - k0);
    const size_t samples = size_t(m) * C;
    if (xr == 1) {
      std::fill_n(sums, samples, 0);
      for (SInt32 t = 0; t < n; ++t) {
        const SInt32 w = weight[t];
        const Sample* b = base[t] + size_t(k0) * C;
        for (size_t i = 0; i < samples; ++i) sums[i] += w * b[i];
      }
    } else {  // the taps of one output pixel are far apart: two pixels at a time
      const size_t step = size_t(xr) * C;
      UInt32 k = 0;
      for (; k + 1 < m; k += 2) {
        const size_t at = size_t(k0 + k) * step;
        SInt32 a[C] = {}, b[C] = {};
        for (SInt32 t = 0; t < n; ++t) {
          const Sample* p = base[t] + at;
          const SInt32 w = weight[t];
          for (int c = 0; c < C; ++c) {
            a[c] += w * p[c];
            b[c] += w * p[step + c];
          }
        }
        for (int c = 0; c < C; ++c) sums[k * C + c] = a[c], sums[(k + 1) * C + c] = b[c];
      }
      for (; k < m; ++k) {
        const size_t at = size_t(k0 + k) * step;
        SInt32 a[C] = {};
        for (SInt32 t = 0; t < n; ++t)
          for (int c = 0; c < C; ++c) a[c] += weight[t] * base[t][at + c];
        for (int c = 0; c < C; ++c) sums[k * C + c] = a[c];
      }
    }
    Divide(sums, samples, divide, o + size_t(k0) * C);
  }
}

// The change that each sample of a stretch brings to the running sum: its
// run ends less the run starts one pixel back. With as many starts as ends
// (the diamonds), all taps go in one pass; 8-bit samples add up in 16 bits
// (9 x 255 stays far inside).
template <int N, int C, class Sample>
void FlatChanges(const Sample* const* ends, const Sample* const* starts, size_t at, size_t from,
                 size_t samples, SInt32* change) {
  using Sum = std::conditional_t<sizeof(Sample) == 1, SInt16, SInt32>;
  const Sample *e[N], *b[N];
  for (int t = 0; t < N; ++t) {
    e[t] = ends[t] + at;
    b[t] = starts[t] + at + from - C;
  }
  for (size_t i = 0; i < from; ++i) {
    Sum v = 0;
    for (int t = 0; t < N; ++t) v = Sum(v + e[t][i]);
    change[i] = v;
  }
  for (size_t i = from; i < samples; ++i) {
    Sum v = 0;
    for (int t = 0; t < N; ++t) v = Sum(v + e[t][i] - b[t][i - from]);
    change[i] = v;
  }
}

template <int C, class Sample>
void AnyChanges(const Sample* const* ends, SInt32 nEnds, const Sample* const* starts,
                SInt32 nStarts, size_t at, size_t from, size_t samples, SInt32* change) {
  switch (nEnds == nStarts ? nEnds : 0) {
    case 3:
      return FlatChanges<3, C>(ends, starts, at, from, samples, change);
    case 5:
      return FlatChanges<5, C>(ends, starts, at, from, samples, change);
    case 7:
      return FlatChanges<7, C>(ends, starts, at, from, samples, change);
    case 9:
      return FlatChanges<9, C>(ends, starts, at, from, samples, change);
    default:
      break;
  }
  std::fill_n(change, samples, 0);
  for (SInt32 t = 0; t < nEnds; ++t) {
    const Sample* e = ends[t] + at;
    for (size_t i = 0; i < samples; ++i) change[i] += e[i];
  }
  for (SInt32 t = 0; t < nStarts; ++t) {
    const Sample* b = starts[t] + at;
    for (size_t i = from; i < samples; ++i) change[i] -= *(b + i - C);
  }
}

// Flat patterns at 1 x 1: a running sum along the row, adding the taps that
// end a run and taking away those that start one. The changes of a stretch
// are summed first, then run along.
template <class F>
void Difference(const tagFILTER_INFO& f, const Rows& rows, UInt32 y, UInt32 x0, UInt32 x1, UInt32,
                typename F::Sample* out) {
  using Sample = typename F::Sample;
  constexpr int C = F::kChannels;
  if (x0 >= x1) return;
  auto pointers = [&](TapList list, const Sample** p) {
    for (SInt32 t = 0; t < f.count[list]; ++t) {
      const tagTAP& tap = f.list[list][t];
      p[t] = reinterpret_cast<const Sample*>(rows.row[size_t(SInt64(y) + tap.dy)]) +
             (SInt64(x0) + tap.dx) * C;
    }
  };
  const Sample *interior[kMaxTaps], *ends[kMaxTaps], *starts[kMaxTaps];
  pointers(kInteriorTaps, interior);
  pointers(kRunEnds, ends);
  pointers(kRunStarts, starts);
  SInt32 sum[C] = {};
  for (SInt32 t = 0; t < f.count[kInteriorTaps]; ++t)
    for (int c = 0; c < C; ++c) sum[c] += interior[t][c];
  const Divider divide(UInt32(f.count[kAllTaps]));
  Sample* o = out + size_t(x0) * C;
  SInt32 change[kStretch * C];
  for (UInt32 k0 = 0, n = x1 - x0; k0 < n; k0 += kStretch) {
    const size_t at = size_t(k0) * C, samples = size_t(std::min(kStretch, n - k0)) * C;
    AnyChanges<C>(ends, f.count[kRunEnds], starts, f.count[kRunStarts], at, k0 == 0 ? C : 0,
                  samples, change);
    for (size_t i = 0; i < samples; i += C)
      for (int c = 0; c < C; ++c) change[i + c] = sum[c] += change[i + c];
    Divide(change, samples, divide, o + at);
  }
}

using RowFunction = void (*)(const tagFILTER_INFO&, const Rows&, UInt32, UInt32, UInt32, UInt32,
                             void*);

template <class F, void (*Fn)(const tagFILTER_INFO&, const Rows&, UInt32, UInt32, UInt32, UInt32,
                              typename F::Sample*)>
void Untyped(const tagFILTER_INFO& f, const Rows& rows, UInt32 y, UInt32 x0, UInt32 x1, UInt32 xr,
             void* out) {
  Fn(f, rows, y, x0, x1, xr, static_cast<typename F::Sample*>(out));
}

using F8 = Format<UInt8, 1>;
using F16 = Format<UInt16, 1>;
using F24 = Format<UInt8, 3>;
using F48 = Format<UInt16, 3>;

// DescreenBorder8 .. 48, DescreenCenter8 .. 48, DescreenDifference8 .. 48.
struct Functions {
  RowFunction border, center, difference;
};

Functions FunctionsFor(UInt32 pixelBits) {
  switch (pixelBits) {
    case 8:
      return {Untyped<F8, Border<F8>>, Untyped<F8, Center<F8>>, Untyped<F8, Difference<F8>>};
    case 16:
      return {Untyped<F16, Border<F16>>, Untyped<F16, Center<F16>>, Untyped<F16, Difference<F16>>};
    case 24:
      return {Untyped<F24, Border<F24>>, Untyped<F24, Center<F24>>, Untyped<F24, Difference<F24>>};
    default:
      return {Untyped<F48, Border<F48>>, Untyped<F48, Center<F48>>, Untyped<F48, Difference<F48>>};
  }
}

UInt32 RoundUp(UInt32 v, UInt32 m) { return (v + m - 1) / m * m; }

bool Supported(UInt32 resolution) { return CheckResolution(resolution) >= 0; }

UInt32 PixelBytes(const tagMOIRE_IMAGE_INFO& i) { return UInt32(i.channels) * i.bits / 8; }

void FreeKept() {
  kDisposePtr(R().kept);
  R().kept = nullptr;
}

}  // namespace

SInt32 CheckDevice(const UInt8* identity) {
  if (!identity) return -1;
  const char* id = reinterpret_cast<const char*>(identity);
  const size_t n = strnlen(id, 64);
  const auto& models = Models();
  for (size_t m = 0; m < models.size(); ++m)
    if (n == std::strlen(models[m].identity) && std::memcmp(id, models[m].identity, n) == 0)
      return SInt32(m);
  return -1;
}

SInt32 CheckResolution(UInt32 resolution) {
  for (size_t i = 0; i < std::size(kResolutions); ++i)
    if (kResolutions[i] == resolution) return SInt32(i);
  return -1;
}

SInt32 CalcScale(SInt32 index) {
  SInt32 sum = 0;
  for (UInt8 w : Patterns()[index]) sum += w;
  return sum;
}

void SetFilterPattern(tagFILTER_INFO* info, SInt32 index) {
  for (int r = 0; r < kMoirePatternSide; ++r)
    for (int c = 0; c < kMoirePatternSide; ++c)
      info->weight[r][c] = Patterns()[index][r * kMoirePatternSide + c];
}

void SetFilterInfo(tagFILTER_INFO* info) {
  info->total = 0;
  info->top = info->bottom = info->left = info->right = 0;
  for (SInt32& n : info->count) n = 0;
  auto at = [&](int r, int c) {
    return r >= 0 && r < kMoirePatternSide && c >= 0 && c < kMoirePatternSide && info->weight[r][c];
  };
  for (int r = 0; r < kMoirePatternSide; ++r)
    for (int c = 0; c < kMoirePatternSide; ++c) {
      const UInt32 w = info->weight[r][c];
      if (!w) continue;
      info->total += w;
      info->top = std::max(info->top, kCentre - r);
      info->bottom = std::max(info->bottom, r - kCentre);
      info->left = std::max(info->left, kCentre - c);
      info->right = std::max(info->right, c - kCentre);
      const tagTAP tap{c - kCentre, r - kCentre, w, 0};
      info->list[kAllTaps][info->count[kAllTaps]++] = tap;
      if (at(r, c + 1))
        info->list[kInteriorTaps][info->count[kInteriorTaps]++] = tap;
      else
        info->list[kRunEnds][info->count[kRunEnds]++] = tap;
      if (!at(r, c - 1)) info->list[kRunStarts][info->count[kRunStarts]++] = tap;
    }
  for (int l = 0; l < 4; ++l) info->list[l][info->count[l]] = {0, 0, 0, kNoOffset};
}

bool UsesRunningSum(const tagFILTER_INFO& info, UInt32 xRatio, UInt32 yRatio) {
  if (xRatio != 1 || yRatio != 1 || info.count[kAllTaps] == 0) return false;
  for (SInt32 t = 0; t < info.count[kAllTaps]; ++t)
    if (info.list[kAllTaps][t].weight != 1) return false;
  return info.count[kRunEnds] + info.count[kRunStarts] < info.count[kAllTaps];
}

Probe Look() {
  const Run& run = R();
  return {run.kept != nullptr, run.runningSum, run.keptFirst, run.keptCount, run.allocations};
}

void ForceDirect(bool direct) { sForceDirect = direct; }

}  // namespace moire

using namespace moire;

UInt32 MoireCalcDestImage(tagMOIRE_IMAGE_INFO* destination, const tagMOIRE_IMAGE_INFO* source,
                          UInt32 xRatio, UInt32 yRatio) {
  if (!destination || !source) return 0;
  if (source->channels != 1 && source->channels != 3) return kMoireBadChannels;
  if (source->bits != 8 && source->bits != 16) return kMoireBadBits;
  const UInt32 pixelBytes = PixelBytes(*source);
  if (destination->alignment == 0 || source->width == 0 || source->rows == 0) return 0;
  if (UInt64(source->rowBytes) < UInt64(source->width) * pixelBytes) return 0;
  if (!Supported(source->xResolution) || !Supported(source->yResolution)) return 0;
  if (source->alignment == 0 || source->rowBytes % source->alignment != 0) return 0;
  if (xRatio < 1 || xRatio > 4 || yRatio < 1 || yRatio > 4) return 0;
  const UInt16 alignment = destination->alignment;
  tagMOIRE_IMAGE_INFO d = *source;
  d.width = source->width / xRatio;
  d.rowBytes = RoundUp(d.width * pixelBytes, alignment);
  d.rows = source->rows / yRatio;
  d.xResolution = source->xResolution / xRatio;
  d.yResolution = source->yResolution / yRatio;
  d.alignment = alignment;
  *destination = d;
  return d.rowBytes * d.rows;
}

UInt8 MoireCancel() {
  FreeKept();
  Run& run = R();
  run.open = false;
  run.keptFirst = run.keptCount = 0;
  return kMoireOK;
}

SInt32 MoireGetTable(UInt32 xResolution, UInt32 yResolution, UInt32 xRatio, UInt32 yRatio,
                     const UInt8* identity) {
  const ModelRow* row = FindRow(xResolution, yResolution, xRatio, yRatio, identity);
  return row ? row->pattern : -1;
}

SInt32 MoireSetTable(UInt32 xResolution, UInt32 yResolution, UInt32 xRatio, UInt32 yRatio,
                     UInt8 pattern, const UInt8* identity) {
  if (CheckDevice(identity) < 0) return -1;
  if (ModelRow* row = FindRow(xResolution, yResolution, xRatio, yRatio, identity))
    row->pattern = UInt8(pattern & 15);
  return 0;
}

SInt32 MoireGetFilterPattern(SInt32 index, UInt8* pattern) {
  if (index < 0 || index > 15 || !pattern) return -1;
  std::memcpy(pattern, Patterns()[index], kMoirePatternBytes);
  return CalcScale(index);
}

SInt32 MoireSetFilterPattern(SInt32 index, const UInt8* pattern) {
  if (index < 0 || index > 15 || !pattern) return -1;
  for (int i = 0; i < kMoirePatternBytes; ++i)
    if (pattern[i] > 32) return -1;
  std::memcpy(Patterns()[index], pattern, kMoirePatternBytes);
  return CalcScale(index);
}

UInt8 MoireExecute(tagMOIRE_IMAGE_INFO* destination, void* destinationBuffer,
                   const tagMOIRE_IMAGE_INFO* source, const void* sourceBuffer, UInt32 xRatio,
                   UInt32 yRatio, UInt8 first, UInt8 last, const UInt8* identity) {
  if (!destination || !source || destination->alignment == 0 || !destinationBuffer)
    return kMoireBadState;
  const tagMOIRE_IMAGE_INFO band = *source;
  if (band.channels != 1 && band.channels != 3) return kMoireBadChannels;
  if (band.bits != 8 && band.bits != 16) return kMoireBadBits;
  if (band.width == 0) return kMoireBadWidth;
  const UInt32 pixelBytes = PixelBytes(band);
  if (UInt64(band.rowBytes) < UInt64(band.width) * pixelBytes) return kMoireBadRowBytes;
  if (band.rows == 0) return kMoireBadHeight;
  if (!Supported(band.xResolution)) return kMoireBadXResolution;
  if (!Supported(band.yResolution)) return kMoireBadYResolution;
  if (band.alignment == 0 || band.rowBytes % band.alignment != 0 || !sourceBuffer)
    return kMoireBadState;
  if (xRatio < 1 || xRatio > 4 || yRatio < 1 || yRatio > 4) return kMoireBadReduction;
  if (first > 1) return kMoireBadFirst;
  if (last > 1) return kMoireBadLast;
  if (CheckDevice(identity) < 0) return kMoireUnknownModel;
  if (band.width < xRatio) return kMoireNarrowBand;

  Run& run = R();
  if (first) {
    const SInt32 pattern =
        MoireGetTable(band.xResolution, band.yResolution, xRatio, yRatio, identity);
    if (pattern < 0) return kMoireNoTableRow;
    SetFilterPattern(&run.filter, pattern);
    SetFilterInfo(&run.filter);
    run.runningSum = !sForceDirect && UsesRunningSum(run.filter, xRatio, yRatio);
    FreeKept();
    run.open = true;
    run.format = band;
    run.xRatio = xRatio;
    run.yRatio = yRatio;
    run.keptFirst = run.keptCount = 0;
    run.nextRow = 0;
  } else if (!run.open || band.channels != run.format.channels || band.bits != run.format.bits ||
             band.width != run.format.width || band.rowBytes != run.format.rowBytes ||
             xRatio != run.xRatio || yRatio != run.yRatio) {
    // A band with no image open, or one unlike the image's first band.
    return kMoireBadState;
  }
  const tagFILTER_INFO& f = run.filter;
  const UInt32 xr = xRatio, yr = yRatio;
  const UInt32 rowBytes = band.rowBytes;
  const auto* bandBytes = static_cast<const UInt8*>(sourceBuffer);

  // The rows in hand: the kept rows, then the band; on the last band the
  // image ends at its last whole group of yRatio rows.
  UInt32 keptCount = first ? 0 : run.keptCount;
  UInt32 bandRows = band.rows;
  const UInt32 combinedFirst = first ? 0 : run.keptFirst;
  if (last) {
    const UInt32 drop = (combinedFirst + keptCount + bandRows) % yr;
    const UInt32 fromBand = std::min(drop, bandRows);
    bandRows -= fromBand;
    keptCount -= std::min(drop - fromBand, keptCount);
  }
  Rows rows;
  rows.width = band.width - band.width % xr;
  for (UInt32 i = 0; i < keptCount; ++i) rows.row.push_back(run.kept + size_t(i) * rowBytes);
  for (UInt32 i = 0; i < bandRows; ++i) rows.row.push_back(bandBytes + size_t(i) * rowBytes);
  const UInt32 height = UInt32(rows.row.size());
  const UInt32 combinedEnd = combinedFirst + height;

  // Zones, and the rows to compute: a group of yRatio rows is computed once
  // its first row has the taps below it inside whole groups. Rows of a group
  // still open may be the ones the last band drops, so no tap may read them.
  const UInt32 bottomRows = std::min<UInt32>(UInt32(f.bottom), height);
  const UInt32 bottomStart = height - bottomRows;
  const UInt32 topEnd = std::min<UInt32>(UInt32(f.top), bottomStart);
  const UInt32 start = run.nextRow - combinedFirst;
  const UInt32 groupsEnd = combinedEnd / yr * yr;
  const UInt32 wholeRows = groupsEnd > combinedFirst ? groupsEnd - combinedFirst : 0;
  const UInt32 end =
      last ? height : (wholeRows > UInt32(f.bottom) ? wholeRows - UInt32(f.bottom) : 0);
  const UInt32 count = start < end ? RoundUp(end - start, yr) : 0;

  tagMOIRE_IMAGE_INFO out = band;
  out.width = rows.width / xr;
  out.rowBytes = RoundUp(out.width * pixelBytes, destination->alignment);
  out.rows = count / yr;
  out.xResolution = band.xResolution / xr;
  out.yResolution = band.yResolution / yr;
  out.alignment = destination->alignment;

  // Columns: the border function on [0, L) and [R, width), the centre
  // function between, each on whole groups of xRatio columns.
  const UInt32 width = rows.width;
  const UInt32 left = std::min(RoundUp(UInt32(f.left), xr), width);
  const UInt32 right =
      UInt32(f.right) < width - left ? left + RoundUp(width - left - UInt32(f.right), xr) : left;
  const Functions fn = FunctionsFor(band.channels * band.bits);
  const RowFunction centre = run.runningSum ? fn.difference : fn.center;
  auto* outBytes = static_cast<UInt8*>(destinationBuffer);
  for (UInt32 y = start; y < start + count; y += yr) {
    void* o = outBytes + size_t((y - start) / yr) * out.rowBytes;
    if (f.total == 0) {  // a pattern without weight keeps every pixel
      fn.border(f, rows, y, 0, width, xr, o);
    } else if (y < topEnd || y >= bottomStart) {
      fn.border(f, rows, y, 0, width, xr, o);
    } else {
      fn.border(f, rows, y, 0, left, xr, o);
      if (left < right) centre(f, rows, y, left, right, xr, o);
      fn.border(f, rows, y, right, width, xr, o);
    }
  }
  run.nextRow += count;

  if (last) {
    FreeKept();
    run.open = false;
    run.keptFirst = run.keptCount = 0;
  } else {
    // Keep the rows the next band's first rows need above them.
    const UInt32 need =
        std::max<UInt32>(UInt32(f.top + f.bottom),
                         run.nextRow < combinedEnd + f.top ? combinedEnd + f.top - run.nextRow : 0);
    const UInt32 keep = std::min(need, height);
    if (first) {
      const UInt64 size = UInt64(f.top + f.bottom + 4) * rowBytes;
      run.kept = size <= 0xFFFFFFFFull ? reinterpret_cast<UInt8*>(kNewPtr(UInt32(size))) : nullptr;
      ++run.allocations;
      if (!run.kept) {
        run.open = false;
        *destination = out;
        return kMoireNoMemory;
      }
    }
    // The kept rows may come from the kept buffer itself: they move down.
    for (UInt32 i = 0; i < keep; ++i)
      std::memmove(run.kept + size_t(i) * rowBytes, rows.row[height - keep + i], rowBytes);
    run.keptFirst = combinedEnd - keep;
    run.keptCount = keep;
  }
  *destination = out;
  return kMoireOK;
}
