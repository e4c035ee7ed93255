// The grain filter's kernels, weight table and line routines. A pixel is an
// extreme when fewer than T pixels of the histogram window lie below it, or
// fewer than T above it; only then does it become the seep window's mean,
// each neighbour weighted by its likeness to the pixel.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "core/base/MemoryBlocks.h"
#include "core/filters/GrainBlocks.h"
#include "core/filters/GrainInternal.h"
#include "platform/cpu/ProcessorLevel.h"

namespace gercg {

void FilterClear(tagFILTER_INFO* kernel) {
  std::memset(kernel->mask, 0, sizeof kernel->mask);
  kernel->top = kernel->bottom = kernel->left = kernel->right = 0;
  kernel->count = 0;
  for (auto& list : kernel->list) list.clear();
}

namespace {

void SetCircle(tagFILTER_INFO* kernel, double radius, bool centre) {
  FilterClear(kernel);
  for (int dy = -kKernelHalf; dy <= kKernelHalf; ++dy)
    for (int dx = -kKernelHalf; dx <= kKernelHalf; ++dx) {
      if (!centre && dx == 0 && dy == 0) continue;
      if (std::sqrt(double(dx * dx + dy * dy)) <= radius) {
        kernel->mask[dy + kKernelHalf][dx + kKernelHalf] = 1;
        ++kernel->count;
      }
    }
}

bool At(const tagFILTER_INFO& k, int dx, int dy) {
  if (dx < -kKernelHalf || dx > kKernelHalf || dy < -kKernelHalf || dy > kKernelHalf) return false;
  return k.mask[dy + kKernelHalf][dx + kKernelHalf] != 0;
}

}  // namespace

void FilterSetCircleSeep(tagFILTER_INFO* kernel, double radius) {
  SetCircle(kernel, radius, false);
}
void FilterSetCircle(tagFILTER_INFO* kernel, double radius) { SetCircle(kernel, radius, true); }

void FilterScope(tagFILTER_INFO* kernel) {
  int top = 0, bottom = 0, left = 0, right = 0;
  for (int dy = -kKernelHalf; dy <= kKernelHalf; ++dy)
    for (int dx = -kKernelHalf; dx <= kKernelHalf; ++dx)
      if (At(*kernel, dx, dy)) {
        top = std::max(top, -dy);
        bottom = std::max(bottom, dy);
        left = std::max(left, -dx);
        right = std::max(right, dx);
      }
  kernel->top = UInt8(top);
  kernel->bottom = UInt8(bottom);
  kernel->left = UInt8(left);
  kernel->right = UInt8(right);
}

void FilterCalcOffset(tagFILTER_INFO* kernel, const tagRASTER_INFO& ring) {
  const SInt32 pixelBytes = SInt32(ring.SamplesPerPixel * ring.BitsPerSample / 8);
  const SInt32 n = SInt32(ring.RingRows);
  for (auto& list : kernel->list) list.clear();
  for (int dy = -kKernelHalf; dy <= kKernelHalf; ++dy)
    for (int dx = -kKernelHalf; dx <= kKernelHalf; ++dx) {
      if (!At(*kernel, dx, dy)) continue;
      tagFILTER_POINT p{dx, dy, {}};
      for (SInt32 j = 0; j < kMaxRingRows; ++j) {
        if (j >= n) {
          p.offset[j] = kNoOffset;
          continue;
        }
        const SInt32 r = ((j + dy) % n + n) % n;
        p.offset[j] = (r - j) * SInt32(ring.RowBytes) + dx * pixelBytes;
      }
      const bool rightIn = dx < kKernelHalf && At(*kernel, dx + 1, dy);
      const bool leftIn = dx > -kKernelHalf && At(*kernel, dx - 1, dy);
      kernel->list[kAllPoints].push_back(p);
      kernel->list[rightIn ? kInteriorPoints : kRightEdge].push_back(p);
      if (!leftIn) kernel->list[kLeftEdge].push_back(p);
    }
  tagFILTER_POINT end{0, 0, {}};
  std::fill(std::begin(end.offset), std::end(end.offset), kNoOffset);
  for (auto& list : kernel->list) list.push_back(end);
}

void InitWeightTable(tagGERCG_PARAM* param) {
  const auto& c = param->SeepCurve;
  for (int d = 0; d < kGercGWeightEntries; ++d) {
    const double t = d / 765.0;
    int k = 1;
    while (k < 4 && !(c[k].x >= t)) ++k;
    const double y = c[k - 1].y - (c[k - 1].y - c[k].y) * (t - c[k - 1].x) / (c[k].x - c[k - 1].x);
    param->Weight[d] = UInt8(std::clamp(std::trunc(100.0 * y), 0.0, 100.0));
  }
}

namespace {

UInt32 ExtremeLimit(const State& s) {
  return UInt32(std::trunc(s.param.ExtremeRatio * s.histogram.count));
}

// No pixel has the whole histogram window below or above it, so with this
// limit every pixel is an extreme and no window is counted. The planes then
// hold only the seep window's rows, and the block routines build no
// histogram pointers: both ask here.
bool EveryPixelExtreme(const State& s) { return ExtremeLimit(s) >= s.histogram.count; }

// The block routines of each processor level, in the order of the levels.
// Only the widest looks weights up from rows it keeps (byte permutes).
struct BlockRoutines {
  void (*split)(const void*, UInt32, UInt32, UInt32, SInt8* const*, void* const*);
  void (*block)(const BlockRow&, UInt32, UInt32);
  bool keepsWeights;
};
constexpr BlockRoutines kBlocksByLevel[] = {
    {SplitRowBaseline, BlockRowBaseline, false},
    {SplitRowAvx2, BlockRowAvx2, false},
    {SplitRowAvx512, BlockRowAvx512, true},
};

const BlockRoutines& Blocks() {
  return kBlocksByLevel[static_cast<int>(vx::CurrentProcessorLevel())];
}

// Each pair of seep points is a point and its mirror, the list running
// backward points first: point i mirrors point n - 1 - i.
bool SeepMirrors() {
  const auto& e = S().seep.list[kAllPoints];
  const size_t n = e.empty() ? 0 : e.size() - 1;
  for (size_t i = 0; i < n; ++i)
    if (e[i].dx != -e[n - 1 - i].dx || e[i].dy != -e[n - 1 - i].dy || (i < n / 2 && e[i].dy > 0))
      return false;
  return n % 2 == 0;
}

// The weights kept per row, where the widest build runs.
void SetUpWeights(UInt32 stride) {
  Planes& p = S().planes;
  const tagFILTER_INFO& seep = S().seep;
  if (!Blocks().keepsWeights || seep.count == 0 || !SeepMirrors() || S().weighEveryPair) return;
  const UInt64 bytes = UInt64(stride) * (seep.count / 2) * (seep.bottom + 1u);
  if (bytes > 0x7FFFFFFFull) return;
  p.weights = reinterpret_cast<UInt8*>(kNewPtr(UInt32(bytes)));
  if (!p.weights) return;
  std::memset(p.weights, 0, size_t(bytes));
  p.weightPoints = seep.count / 2;
  p.weightRows = seep.bottom + 1u;
}

}  // namespace

bool SetUpPlanes(bool on) {
  Planes& p = S().planes;
  if (p.memory) kDisposePtr(reinterpret_cast<Ptr>(p.memory));
  if (p.weights) kDisposePtr(reinterpret_cast<Ptr>(p.weights));
  p.memory = p.weights = nullptr;
  p.stride = p.weightPoints = p.weightRows = 0;
  p.rows = p.reach[0] = p.reach[1] = 0;
  std::fill(std::begin(p.row), std::end(p.row), -1);
  std::fill(std::begin(p.weightRow), std::end(p.weightRow), -1);
  p.pointsRow = -1;
  p.weightsSet = false;
  if (!on || S().ringRowsOnly) return true;
  const State& s = S();
  const tagRASTER_INFO& r = s.ring;
  // With every pixel an extreme no histogram window is counted: only the
  // seep window's rows are split, in as few slots, which stay in cache.
  if (EveryPixelExtreme(s)) {
    p.reach[0] = s.seep.top;
    p.reach[1] = s.seep.bottom;
  } else {
    p.reach[0] = s.maxScope[0];
    p.reach[1] = s.maxScope[1];
  }
  const UInt32 rows = p.reach[0] + p.reach[1] + 1u;
  // A multiple of 32, so 16-bit sample planes after the levels stay aligned.
  const UInt64 stride = (UInt64(r.ImageWidth) + kPlaneLead + kPlaneTail + 31) & ~UInt64(31);
  // Levels and samples of every slot, then one row of results.
  const UInt64 bytes =
      stride * r.SamplesPerPixel * (rows * (1 + r.BitsPerSample / 8) + r.BitsPerSample / 8);
  if (bytes > 0x7FFFFFFFull) return false;
  p.memory = reinterpret_cast<UInt8*>(kNewPtr(UInt32(bytes)));
  if (!p.memory) return false;
  std::memset(p.memory, 0, size_t(bytes));
  p.stride = UInt32(stride);
  p.rows = rows;
  SetUpWeights(p.stride);
  return true;
}

namespace {

// A pixel format: Sample is the stored sample, C the channels. Histogram
// levels and differences use the high byte of 16-bit samples.
template <class S_, int C>
struct Format {
  using Sample = S_;
  static constexpr int kChannels = C;
  static constexpr int kBytes = int(sizeof(Sample)) * C;
  static UInt32 Level(Sample s) {
    if constexpr (sizeof(Sample) == 1)
      return s;
    else
      return UInt32(s >> 8);
  }
};

// A histogram of levels with 16 coarse bins over it, so the count below a
// level takes at most 31 additions.
struct Histogram {
  UInt32 bin[256];
  UInt32 coarse[16];
  void Clear() {
    std::memset(bin, 0, sizeof bin);
    std::memset(coarse, 0, sizeof coarse);
  }
  void Add(UInt32 v) {
    ++bin[v];
    ++coarse[v >> 4];
  }
  void Remove(UInt32 v) {
    --bin[v];
    --coarse[v >> 4];
  }
  UInt32 Below(UInt32 v) const {
    UInt32 n = 0;
    for (UInt32 c = 0; c < (v >> 4); ++c) n += coarse[c];
    for (UInt32 l = v & ~15u; l < v; ++l) n += bin[l];
    return n;
  }
};

// The per-row working state: the kernels' offsets for one ring slot.
struct Offsets {
  std::vector<SInt32> seep, all, interior, rightEdge, leftEdge;
};

// Up to this many points a window is counted afresh for each pixel: cheaper
// than sliding its histogram and summing the bins below a level.
constexpr UInt32 kCountedWindow = 32;

void Gather(const std::vector<tagFILTER_POINT>& list, UInt32 slot, std::vector<SInt32>* out) {
  out->clear();
  for (const tagFILTER_POINT& p : list)
    if (p.offset[slot] != kNoOffset) out->push_back(p.offset[slot]);
}

// The similarity-weighted mean of pixel `p` over its seep neighbours, given
// as pointers by `neighbour(i)` for i below `count`.
template <class F, class Neighbour>
void WeightedMean(const typename F::Sample* p, UInt32 count, Neighbour neighbour,
                  typename F::Sample* mean) {
  const UInt8* weight = S().param.Weight;
  UInt32 sum[F::kChannels], total = 100;
  UInt32 level[F::kChannels];
  for (int c = 0; c < F::kChannels; ++c) {
    sum[c] = 100u * p[c];
    level[c] = F::Level(p[c]) << 8;
  }
  for (UInt32 i = 0; i < count; ++i) {
    const typename F::Sample* q = neighbour(i);
    UInt32 d = 0;
    for (int c = 0; c < F::kChannels; ++c) d += s_Difference[level[c] + F::Level(q[c])];
    const UInt32 w = F::kChannels == 1 ? weight[3 * d] : weight[d];
    for (int c = 0; c < F::kChannels; ++c) sum[c] += w * q[c];
    total += w;
  }
  for (int c = 0; c < F::kChannels; ++c) mean[c] = typename F::Sample(sum[c] / total);
}

// Writes output pixel x: its mean in each channel flagged extreme, else its
// own value.
template <class F>
void Replace(const typename F::Sample* p, const bool* extreme, const typename F::Sample* mean,
             typename F::Sample* out) {
  for (int c = 0; c < F::kChannels; ++c) out[c] = extreme[c] ? mean[c] : p[c];
}

// The border routine: windows recounted for each pixel, with the image
// extended by repeating its first and last rows and columns.
template <class F>
void LineEdge(UInt32 r, UInt32 x0, UInt32 x1, typename F::Sample* out) {
  using Sample = typename F::Sample;
  const State& s = S();
  const UInt32 n = s.ring.RingRows;
  const SInt64 width = s.zone.Width, height = s.zone.Height;
  const UInt32 limit = ExtremeLimit(s);
  const Sample* rowOf[kKernelSpan];
  for (int dy = -kKernelHalf; dy <= kKernelHalf; ++dy) {
    const SInt64 y = std::clamp<SInt64>(SInt64(r) + dy, 0, height - 1);
    rowOf[dy + kKernelHalf] = reinterpret_cast<const Sample*>(s.ring.Row[UInt32(y) % n]);
  }
  auto pixel = [&](UInt32 x, const tagFILTER_POINT& q) {
    const SInt64 xx = std::clamp<SInt64>(SInt64(x) + q.dx, 0, width - 1);
    return rowOf[q.dy + kKernelHalf] + xx * F::kChannels;
  };
  const auto& hist = s.histogram.list[kAllPoints];
  const auto& seep = s.seep.list[kAllPoints];
  const UInt32 nh = s.histogram.count;
  // No pixel is an extreme with a limit of 0, and every pixel is with a
  // limit of the whole window: no need to count.
  const bool none = limit == 0, all = limit >= nh;
  for (UInt32 x = x0; x < x1; ++x) {
    const Sample* p = rowOf[kKernelHalf] + size_t(x) * F::kChannels;
    bool extreme[F::kChannels] = {};
    bool any = all;
    for (int c = 0; c < F::kChannels && !none && !all; ++c) {
      const UInt32 lp = F::Level(p[c]);
      UInt32 below = 0, same = 0;
      for (UInt32 i = 0; i + 1 < hist.size(); ++i) {
        const UInt32 l = F::Level(pixel(x, hist[i])[c]);
        below += l < lp;
        same += l == lp;
      }
      const UInt32 above = nh - same - below;
      extreme[c] = below < limit || above < limit;
      any = any || extreme[c];
    }
    if (all) std::fill(extreme, extreme + F::kChannels, true);
    Sample* o = out + size_t(x) * F::kChannels;
    if (!any) {
      std::copy(p, p + F::kChannels, o);
      continue;
    }
    Sample mean[F::kChannels];
    WeightedMean<F>(
        p, UInt32(seep.size() - 1), [&](UInt32 i) { return pixel(x, seep[i]); }, mean);
    Replace<F>(p, extreme, mean, o);
  }
}

// The planes of slot j: channel c's levels, and its samples.
SInt8* LevelPlane(const Planes& p, UInt32 j, int c, int channels) {
  return reinterpret_cast<SInt8*>(p.memory) + (size_t(j) * channels + c) * p.stride + kPlaneLead;
}
template <class F>
typename F::Sample* SamplePlane(const Planes& p, UInt32 j, int c) {
  const size_t levels = size_t(p.stride) * p.rows * F::kChannels;
  return reinterpret_cast<typename F::Sample*>(p.memory + levels) +
         (size_t(j) * F::kChannels + c) * p.stride + kPlaneLead;
}

template <class F>
typename F::Sample* ResultPlane(const Planes& p, int c) {
  return SamplePlane<F>(p, p.rows, c);
}

// The plane slot of image row y; rows beyond the top or bottom are the edge
// row's.
UInt32 ClampedSlot(SInt64 y) {
  const State& s = S();
  return UInt32(std::clamp<SInt64>(y, 0, SInt64(s.zone.Height) - 1) % s.planes.rows);
}

// The first and last pixel repeated over the plane's lead and as far past
// the row as any window reaches, as the image is extended at its borders.
template <class T>
void ExtendPlane(T* plane, UInt32 width) {
  std::fill(plane - kPlaneLead, plane, plane[0]);
  std::fill(plane + width, plane + width + kPlaneLead, plane[width - 1]);
}

// Brings the planes of every row the windows of row y reach up to date.
template <class F>
void RefreshPlanes(UInt32 y) {
  State& s = S();
  Planes& p = s.planes;
  for (SInt64 dy = -SInt64(p.reach[0]); dy <= SInt64(p.reach[1]); ++dy) {
    const UInt32 j = ClampedSlot(SInt64(y) + dy);
    const SInt64 row = std::clamp<SInt64>(SInt64(y) + dy, 0, SInt64(s.zone.Height) - 1);
    if (p.row[j] == row) continue;
    p.row[j] = row;
    SInt8* level[F::kChannels];
    void* sample[F::kChannels];
    for (int c = 0; c < F::kChannels; ++c) {
      level[c] = LevelPlane(p, j, c, F::kChannels);
      sample[c] = SamplePlane<F>(p, j, c);
    }
    const UInt32 bits = sizeof(typename F::Sample) * 8;
    const UInt8* in = s.ring.Row[UInt64(row) % s.ring.RingRows];
    Blocks().split(in, s.zone.Width, F::kChannels, bits, level, sample);
    for (int c = 0; c < F::kChannels; ++c) {
      ExtendPlane(level[c], s.zone.Width);
      ExtendPlane(static_cast<typename F::Sample*>(sample[c]), s.zone.Width);
    }
  }
}

// Forward point k's weights in weight slot j, indexed by pixel.
UInt8* WeightPlane(const Planes& p, UInt32 j, UInt32 k) {
  return p.weights + (size_t(j) * p.weightPoints + k) * p.stride + kPlaneLead;
}

// Brings the kept weights of rows y and the seep rows above it up to date,
// over the pixels the blocks of [x0, x1) reach; per seep point, where its
// weights to the pixels of row y lie.
template <class F>
const UInt8* const* KeptWeights(UInt32 slot, UInt32 y, UInt32 x0, UInt32 x1, const BlockRow& r) {
  State& s = S();
  Planes& p = s.planes;
  const UInt32 n = p.rows, half = p.weightPoints;
  const auto& e = s.seep.list[kAllPoints];
  const UInt32 reach = std::max(s.seep.left, s.seep.right);
  static std::vector<const SInt8*> pointLevel;
  static std::vector<UInt8*> out;
  static std::vector<const UInt8*> weight;
  for (UInt32 dy = 0; dy <= s.seep.top; ++dy) {
    const UInt32 j = (y - dy) % p.weightRows;
    if (p.weightRow[j] == SInt64(y) - dy) continue;
    p.weightRow[j] = SInt64(y) - dy;
    const UInt32 own = (slot + n - dy) % n;  // the plane slot of row y - dy
    WeightRow job{};
    // Blocks overrun x1 by up to 63 pixels; the backward points look back by their reach.
    job.x0 = x0 - reach;
    job.x1 = x1 + 64 + reach;
    job.points = half;
    pointLevel.clear();
    out.clear();
    for (int c = 0; c < F::kChannels; ++c) {
      job.level[c] = LevelPlane(p, own, c, F::kChannels);
      for (UInt32 k = 0; k < half; ++k) {
        const tagFILTER_POINT& q = e[half + k];
        pointLevel.push_back(LevelPlane(p, (own + UInt32(q.dy)) % n, c, F::kChannels) + q.dx);
      }
    }
    for (UInt32 k = 0; k < half; ++k) out.push_back(WeightPlane(p, j, k));
    job.pointLevel = pointLevel.data();
    job.planeStride = p.stride;
    job.weightBytes = r.weightBytes;
    job.weightCap = r.weightCap;
    job.out = out.data();
    WeightRowAvx512(job, F::kChannels);
  }
  weight.assign(2 * half, nullptr);
  for (UInt32 k = 0; k < half; ++k) {
    const tagFILTER_POINT& q = e[half + k];
    weight[half + k] = WeightPlane(p, y % p.weightRows, k);
    weight[half - 1 - k] = WeightPlane(p, (y - UInt32(q.dy)) % p.weightRows, k) - q.dx;
  }
  return weight.data();
}

// Pixels [x0, x1) of row y over whole blocks of pixels, the image extended
// at its borders by its edge rows and columns. With `keep`, every window of
// the range lies inside the image and the widest build may keep weights.
template <class F>
void BlockRange(UInt32 y, UInt32 x0, UInt32 x1, typename F::Sample* out, UInt32 limit, bool keep) {
  State& s = S();
  RefreshPlanes<F>(y);
  const Planes& p = s.planes;
  const UInt32 slot = ClampedSlot(y);
  static std::vector<const SInt8*> hist, seepLevel;
  static std::vector<const void*> seepSample;
  static SInt32 weight[kGercGWeightEntries];
  static UInt8 weightBytes[768];
  static int cap = 0;  // past the last difference with a weight
  // A row's border ranges and centre share the points and weights.
  const bool fresh = s.planes.pointsRow != SInt64(y);
  s.planes.pointsRow = y;
  if (fresh) {
    hist.clear();
    seepLevel.clear();
    seepSample.clear();
  }
  const auto& h = s.histogram.list[kAllPoints];
  const auto& e = s.seep.list[kAllPoints];
  const bool all = EveryPixelExtreme(s);
  if (fresh) {
    // Channel 0's planes of each row the windows reach; a channel's planes
    // lie one stride after the last one's.
    const SInt8* levelAt[kKernelSpan];
    const typename F::Sample* sampleAt[kKernelSpan];
    for (int dy = -int(p.reach[0]); dy <= int(p.reach[1]); ++dy) {
      const UInt32 j = ClampedSlot(SInt64(y) + dy);
      levelAt[dy + kKernelHalf] = LevelPlane(p, j, 0, F::kChannels);
      sampleAt[dy + kKernelHalf] = SamplePlane<F>(p, j, 0);
    }
    for (int c = 0; c < F::kChannels; ++c) {
      const size_t plane = size_t(c) * p.stride;
      // With every pixel an extreme the histogram window is never counted.
      for (size_t i = 0; i + 1 < h.size() && !all; ++i)
        if (h[i].dx != 0 || h[i].dy != 0)
          hist.push_back(levelAt[h[i].dy + kKernelHalf] + plane + h[i].dx);
      for (size_t i = 0; i + 1 < e.size(); ++i) {
        seepLevel.push_back(levelAt[e[i].dy + kKernelHalf] + plane + e[i].dx);
        seepSample.push_back(sampleAt[e[i].dy + kKernelHalf] + plane + e[i].dx);
      }
    }
  }
  // Grey pixels have one difference where colour ones sum three.
  const int step = F::kChannels == 1 ? 3 : 1;
  const int largest = (kGercGWeightEntries - 1) / step;
  // The table is the image's: set at its first row.
  const bool firstRow = !s.planes.weightsSet;
  s.planes.weightsSet = true;
  if (firstRow) cap = 0;
  for (int d = 0; d <= largest && firstRow; ++d) {
    weight[d] = s.param.Weight[d * step];
    weightBytes[d] = UInt8(weight[d]);
    if (weight[d] != 0) cap = d + 1;
  }

  BlockRow row{};
  row.x0 = x0;
  row.x1 = x1;
  row.limit = limit;
  row.all = all;
  row.histPoints = UInt32(hist.size() / F::kChannels);
  row.seepPoints = UInt32(seepLevel.size() / F::kChannels);
  for (int c = 0; c < F::kChannels; ++c) {
    row.level[c] = LevelPlane(p, slot, c, F::kChannels);
    row.sample[c] = SamplePlane<F>(p, slot, c);
    row.result[c] = ResultPlane<F>(p, c);
  }
  row.histLevel = hist.data();
  row.seepLevel = seepLevel.data();
  row.seepSample = seepSample.data();
  row.planeStride = p.stride;
  row.weight = weight;
  row.weightBytes = weightBytes;
  row.weightCap = UInt32(std::min(cap, largest));
  const BlockRoutines& blocks = Blocks();
  if (keep && p.weights && blocks.keepsWeights)
    row.seepWeight = KeptWeights<F>(slot, y, x0, x1, row);
  row.out = out;
  blocks.block(row, F::kChannels, sizeof(typename F::Sample) * 8);
}

// The border routine over whole blocks where the rows are split into planes.
template <class F>
void Border(UInt32 y, UInt32 x0, UInt32 x1, typename F::Sample* out) {
  const UInt32 limit = ExtremeLimit(S());
  if (S().planes.memory && limit != 0 && x0 < x1)
    BlockRange<F>(y, x0, x1, out, limit, false);
  else
    LineEdge<F>(y, x0, x1, out);
}

// The centre routine: the histogram window slides along the row, updated by
// its edge lists; every window lies inside the image.
template <class F>
void LineCenter(UInt32 slot, UInt32 x0, UInt32 x1, typename F::Sample* out) {
  using Sample = typename F::Sample;
  if (x0 >= x1) return;
  const State& s = S();
  const UInt8* row = s.ring.Row[slot];
  const UInt32 limit = ExtremeLimit(s);
  const UInt32 nh = s.histogram.count;
  const Sample* src = reinterpret_cast<const Sample*>(row);
  static Offsets o;
  Gather(s.seep.list[kAllPoints], slot, &o.seep);
  auto at = [&](UInt32 x, SInt32 offset) {
    return reinterpret_cast<const Sample*>(row + size_t(x) * F::kBytes + offset);
  };
  auto mean = [&](UInt32 x, const Sample* p, const bool* extreme) {
    Sample m[F::kChannels];
    WeightedMean<F>(
        p, UInt32(o.seep.size()), [&](UInt32 i) { return at(x, o.seep[i]); }, m);
    Replace<F>(p, extreme, m, out + size_t(x) * F::kChannels);
  };

  if (limit == 0) {  // nothing counts as an extreme
    std::copy(src + size_t(x0) * F::kChannels, src + size_t(x1) * F::kChannels,
              out + size_t(x0) * F::kChannels);
    return;
  }
  if (S().planes.memory) {
    BlockRange<F>(S().zone.RowsOutput, x0, x1, out, limit, true);
    return;
  }
  if (limit >= nh) {  // every pixel has fewer than nh pixels above or below it
    bool all[F::kChannels];
    std::fill(all, all + F::kChannels, true);
    for (UInt32 x = x0; x < x1; ++x) mean(x, src + size_t(x) * F::kChannels, all);
    return;
  }

  if (nh <= kCountedWindow) {
    Gather(s.histogram.list[kAllPoints], slot, &o.all);
    for (UInt32 x = x0; x < x1; ++x) {
      const Sample* p = src + size_t(x) * F::kChannels;
      bool extreme[F::kChannels];
      bool any = false;
      for (int c = 0; c < F::kChannels; ++c) {
        const UInt32 lp = F::Level(p[c]);
        UInt32 below = 0, same = 0;
        for (SInt32 off : o.all) {
          const UInt32 l = F::Level(at(x, off)[c]);
          below += l < lp;
          same += l == lp;
        }
        const UInt32 above = nh - same - below;
        extreme[c] = below < limit || above < limit;
        any = any || extreme[c];
      }
      if (any) {
        mean(x, p, extreme);
      } else {
        std::copy(p, p + F::kChannels, out + size_t(x) * F::kChannels);
      }
    }
    return;
  }

  Gather(s.histogram.list[kInteriorPoints], slot, &o.interior);
  Gather(s.histogram.list[kRightEdge], slot, &o.rightEdge);
  Gather(s.histogram.list[kLeftEdge], slot, &o.leftEdge);
  static Histogram h[F::kChannels];
  for (auto& one : h) one.Clear();
  for (SInt32 off : o.interior) {
    const Sample* q = at(x0, off);
    for (int c = 0; c < F::kChannels; ++c) h[c].Add(F::Level(q[c]));
  }
  for (UInt32 x = x0; x < x1; ++x) {
    for (SInt32 off : o.rightEdge) {
      const Sample* q = at(x, off);
      for (int c = 0; c < F::kChannels; ++c) h[c].Add(F::Level(q[c]));
    }
    const Sample* p = src + size_t(x) * F::kChannels;
    bool extreme[F::kChannels];
    bool any = false;
    for (int c = 0; c < F::kChannels; ++c) {
      const UInt32 lp = F::Level(p[c]);
      const UInt32 below = h[c].Below(lp);
      const UInt32 above = nh - h[c].bin[lp] - below;
      extreme[c] = below < limit || above < limit;
      any = any || extreme[c];
    }
    if (any) {
      mean(x, p, extreme);
    } else {
      std::copy(p, p + F::kChannels, out + size_t(x) * F::kChannels);
    }
    for (SInt32 off : o.leftEdge) {
      const Sample* q = at(x, off);
      for (int c = 0; c < F::kChannels; ++c) h[c].Remove(F::Level(q[c]));
    }
  }
}

// The line protocol around one format's pair of routines.
template <class F>
UInt8 RunLine(tagGERCG_LINE_INFO* line, void (*edge)(UInt32, UInt32, UInt32, typename F::Sample*),
              void (*center)(UInt32, UInt32, UInt32, typename F::Sample*)) {
  State& s = S();
  tagZONE_INFO& z = s.zone;
  tagRASTER_INFO& r = s.ring;
  if (line->InputLine != s.lastLine.InputLine) return kGercGForeignInputLine;
  if (!line->OutputLine) return kGercGNoOutputLine;
  if (z.RowsOutput >= z.Height) return kGercGImageComplete;
  const UInt32 bottom = s.maxScope[1];
  if (z.RowsReceived < bottom && z.RowsReceived + 1 < z.Height) {
    line->LineReady = 0;
  } else {
    const UInt32 y = z.RowsOutput;
    auto* out = static_cast<typename F::Sample*>(line->OutputLine);
    if (y < z.TopEnd || y >= z.BottomStart) {
      edge(y, 0, z.Width, out);
    } else {
      edge(y, 0, z.LeftEnd, out);
      center(r.NextOutputSlot, z.LeftEnd, z.RightStart, out);
      edge(y, z.RightStart, z.Width, out);
    }
    ++z.RowsOutput;
    r.NextOutputSlot = z.RowsOutput % r.RingRows;
    line->LineReady = 1;
  }
  if (line->InputLine) {
    ++z.RowsReceived;
    r.NextInputSlot = z.RowsReceived % r.RingRows;
  }
  line->InputLine = z.RowsReceived < z.Height ? r.Row[r.NextInputSlot] : nullptr;
  s.lastLine = *line;
  return kGercGOK;
}

using F8 = Format<UInt8, 1>;
using F16 = Format<UInt16, 1>;
using F24 = Format<UInt8, 3>;
using F48 = Format<UInt16, 3>;

void GercGLine8Edge(UInt32 r, UInt32 x0, UInt32 x1, UInt8* out) { Border<F8>(r, x0, x1, out); }
void GercGLine8Center(UInt32 j, UInt32 x0, UInt32 x1, UInt8* out) {
  LineCenter<F8>(j, x0, x1, out);
}
void GercGLine16Edge(UInt32 r, UInt32 x0, UInt32 x1, UInt16* out) { Border<F16>(r, x0, x1, out); }
void GercGLine16Center(UInt32 j, UInt32 x0, UInt32 x1, UInt16* out) {
  LineCenter<F16>(j, x0, x1, out);
}
void GercGLine24Edge(UInt32 r, UInt32 x0, UInt32 x1, UInt8* out) { Border<F24>(r, x0, x1, out); }
void GercGLine24Center(UInt32 j, UInt32 x0, UInt32 x1, UInt8* out) {
  LineCenter<F24>(j, x0, x1, out);
}
void GercGLine48Edge(UInt32 r, UInt32 x0, UInt32 x1, UInt16* out) { Border<F48>(r, x0, x1, out); }
void GercGLine48Center(UInt32 j, UInt32 x0, UInt32 x1, UInt16* out) {
  LineCenter<F48>(j, x0, x1, out);
}

}  // namespace

UInt8 GercGLine8(tagGERCG_LINE_INFO* line) {
  return RunLine<F8>(line, GercGLine8Edge, GercGLine8Center);
}
UInt8 GercGLine16(tagGERCG_LINE_INFO* line) {
  return RunLine<F16>(line, GercGLine16Edge, GercGLine16Center);
}
UInt8 GercGLine24(tagGERCG_LINE_INFO* line) {
  return RunLine<F24>(line, GercGLine24Edge, GercGLine24Center);
}
UInt8 GercGLine48(tagGERCG_LINE_INFO* line) {
  return RunLine<F48>(line, GercGLine48Edge, GercGLine48Center);
}

}  // namespace gercg
