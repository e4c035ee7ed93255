// The built-in charts, drawn from a list of regions. Most rows of the glass
// chart depend on the position across only (gradients, patches, the wedge's
// upright bars), so their rows share one key and a pass reuses a line it has
// made; the photos, the wedge's lying bars and the film strip change from row
// to row.

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

#include "emulator/Content.h"
#include "emulator/Noise.h"

namespace emu {

namespace {

enum class Fill {
  kGreyRamp,
  kHueRamp,
  kChannelRamp,
  kPatch,
  kUprightBars,
  kLyingBars,
  kSunset,
  kRings,
  kLandscape,
  kChecker,
  kFilmBase,
  kPerforations,
  kHalftone,
  kSlantedEdge,
  kTexture,
};

struct Region {
  int32_t x0, y0, x1, y1;
  Fill fill;
  int32_t a = 0;  // period, channel or variant
  uint8_t r = 0, g = 0, b = 0;
};

bool ChangesAlong(Fill f) {
  switch (f) {
    case Fill::kLyingBars:
    case Fill::kSunset:
    case Fill::kRings:
    case Fill::kLandscape:
    case Fill::kChecker:
    case Fill::kPerforations:
    case Fill::kHalftone:
    case Fill::kSlantedEdge:
    case Fill::kTexture:
      return true;
    default:
      return false;
  }
}

// Whether a region draws every cell it spans (the perforations only punch
// holes in what lies beneath).
bool Covers(Fill f) { return f != Fill::kPerforations; }

// A speck of dust on the film: it blocks most light, infrared included.
struct Speck {
  int32_t x, y, radius;
};

struct Rgb {
  uint8_t r, g, b;
};

// n bytes of v: the gaps between regions are short, where the library's
// fill costs more to start than the stores themselves.
inline void Run(uint8_t* p, uint32_t n, uint8_t v) {
  const uint64_t word = 0x0101010101010101ull * v;
  uint32_t i = 0;
  for (; i + 8 <= n; i += 8) std::memcpy(p + i, &word, 8);
  for (; i < n; ++i) p[i] = v;
}

// Where a row is drawn: sRGB bytes (and the infrared channel, when asked
// for), or linear light through a table of the 256 byte values.
struct Bytes {
  uint8_t *r, *g, *b, *ir;
  void Put(uint32_t i, Rgb c) {
    r[i] = c.r;
    g[i] = c.g;
    b[i] = c.b;
  }
  void Infrared(uint32_t i, uint8_t v) {
    if (ir) ir[i] = v;
  }
  void Fill(uint32_t from, uint32_t to, Rgb c) {
    Run(r + from, to - from, c.r);
    Run(g + from, to - from, c.g);
    Run(b + from, to - from, c.b);
  }
};

struct Linear {
  const float* table;
  float *r, *g, *b;
  void Put(uint32_t i, Rgb c) {
    r[i] = table[c.r];
    g[i] = table[c.g];
    b[i] = table[c.b];
  }
  void Infrared(uint32_t, uint8_t) {}
  void Fill(uint32_t from, uint32_t to, Rgb c) {
    std::fill(r + from, r + to, table[c.r]);
    std::fill(g + from, g + to, table[c.g]);
    std::fill(b + from, b + to, table[c.b]);
  }
};

inline uint8_t Mix(uint8_t a, uint8_t b, int32_t t, int32_t span) {
  if (span <= 0) return a;
  t = std::clamp(t, 0, span);
  return uint8_t(a + (int32_t(b) - int32_t(a)) * t / span);
}

inline Rgb MixRgb(Rgb a, Rgb b, int32_t t, int32_t span) {
  return {Mix(a.r, b.r, t, span), Mix(a.g, b.g, t, span), Mix(a.b, b.b, t, span)};
}

// A hue from 0 to 1535 at full saturation.
inline Rgb Hue(int32_t h) {
  const uint8_t up = uint8_t(h & 255), down = uint8_t(255 - (h & 255));
  switch ((h >> 8) % 6) {
    case 0:
      return {255, up, 0};
    case 1:
      return {down, 255, 0};
    case 2:
      return {0, 255, up};
    case 3:
      return {0, down, 255};
    case 4:
      return {up, 0, 255};
    default:
      return {255, 0, down};
  }
}

// x / d for x >= 0 as x moves from cell to cell: neighbours mostly share a
// quotient or are one apart, so a compare replaces the division.
class Quotient {
 public:
  explicit Quotient(int64_t d) : d_(d > 0 ? d : 1) {}
  int64_t operator()(int64_t x) {
    if (x >= low_ && x < low_ + d_) return q_;
    if (x >= low_ + d_ && x < low_ + 2 * d_) {
      ++q_;
      low_ += d_;
    } else if (x < low_ && x >= low_ - d_) {
      --q_;
      low_ -= d_;
    } else {
      q_ = x / d_;
      low_ = q_ * d_;
    }
    return q_;
  }
  // x % d of the last x.
  int64_t Remainder(int64_t x) const { return x - low_; }

 private:
  int64_t d_, q_ = 0, low_ = 0;
};

// std::round (halves away from zero) without the library call, for |s| <
// 2^52; s - its truncation is exact there.
inline double Nearest(double s) {
  const double t = double(int64_t(s));
  const double f = s - t;
  return f >= 0.5 ? t + 1.0 : f <= -0.5 ? t - 1.0 : t;
}

constexpr Rgb kRingColours[8] = {{220, 40, 40},   {250, 200, 40}, {40, 160, 70}, {40, 90, 200},
                                 {240, 240, 235}, {120, 50, 160}, {30, 30, 30},  {250, 130, 170}};

// The halftone patch: round black dots on a screen of kScreenLpi lines an
// inch at kScreenDegrees, printed from a grey image whose ink coverage runs
// from kCoverageTop at the patch's top to kCoverageBottom at its bottom.
constexpr double kScreenLpi = 200.0, kScreenDegrees = 45.0;
constexpr double kCoverageTop = 0.10, kCoverageBottom = 0.70;
constexpr Rgb kInk{20, 20, 22};
// The slanted edge: dark left of a line kEdgeDegrees off the upright.
constexpr double kEdgeDegrees = 5.0;
constexpr Rgb kEdgeDark{40, 40, 40}, kEdgeLight{220, 220, 220};

// The textured patch: value noise of four octaves (periods 96, 24, 6 and 2
// units, weights 0.45, 0.3, 0.15, 0.1) tinting a bark-brown to a moss-green,
// drawn once, when first seen, into a table of 1200-dpi cells.
class Texture {
 public:
  static const Texture& Get(int32_t w, int32_t h) {
    static const Texture texture(w, h);
    return texture;
  }
  // The cell holding the patch's position (x, y), in 1/2400 inch.
  uint8_t At(int32_t x, int32_t y) const {
    x = std::clamp(x / 2, 0, w_ - 1);
    y = std::clamp(y / 2, 0, h_ - 1);
    return cells_[size_t(y) * size_t(w_) + size_t(x)];
  }

 private:
  Texture(int32_t width, int32_t height)
      : w_(width / 2), h_(height / 2), cells_(size_t(w_) * size_t(h_)) {
    const int32_t w = w_, h = h_;
    constexpr int32_t kPeriods[4] = {48, 12, 3, 1};
    constexpr float kWeights[4] = {0.45f, 0.3f, 0.15f, 0.1f};
    const uint64_t key = Key(0, Draw::kTexture);
    // Row by row, each octave's two lattice rows made as the rows reach
    // them: no buffers the size of the patch to clear and fault in.
    struct Octave {
      int32_t p, cw, j = -1;
      std::vector<float> fractions, top, low;
    };
    std::array<Octave, 4> octaves;
    for (int o = 0; o < 4; ++o) {
      Octave& v = octaves[size_t(o)];
      v.p = kPeriods[o];
      v.cw = w / v.p + 2;
      v.fractions.resize(size_t(v.p));
      for (int32_t k = 0; k < v.p; ++k) v.fractions[size_t(k)] = float(k) / float(v.p);
      v.top.resize(size_t(v.cw));
      v.low.resize(size_t(v.cw));
    }
    const auto latticeRow = [&](int o, int32_t j, std::vector<float>* out) {
      const int32_t cw = octaves[size_t(o)].cw;
      const uint64_t first = (uint64_t(o) << 40) + uint64_t(j) * uint64_t(cw);
      for (int32_t i = 0; i < cw; ++i) (*out)[size_t(i)] = float(Uniform(Hash(key, first + i)));
    };
    std::vector<float> sum(static_cast<size_t>(w));
    for (int32_t y = 0; y < h; ++y) {
      std::fill(sum.begin(), sum.end(), 0.0f);
      for (int o = 0; o < 4; ++o) {
        Octave& v = octaves[size_t(o)];
        const int32_t p = v.p, j = y / p;
        if (j != v.j) {
          if (j == v.j + 1 && v.j >= 0) {
            std::swap(v.top, v.low);
          } else {
            latticeRow(o, j, &v.top);
          }
          latticeRow(o, j + 1, &v.low);
          v.j = j;
        }
        const float fy = v.fractions[size_t(y % p)];
        const float* top = v.top.data();
        const float* low = v.low.data();
        // Cell x lies in lattice interval x / p at x % p: walked as the two.
        for (int32_t i = 0, x = 0; x < w; ++i) {
          for (int32_t k = 0; k < p && x < w; ++k, ++x) {
            const float fx = v.fractions[size_t(k)];
            const float a = top[i] + (top[i + 1] - top[i]) * fx;
            const float b = low[i] + (low[i + 1] - low[i]) * fx;
            sum[size_t(x)] += kWeights[o] * (a + (b - a) * fy);
          }
        }
      }
      uint8_t* out = &cells_[size_t(y) * size_t(w)];
      for (int32_t x = 0; x < w; ++x)
        out[x] = uint8_t(std::clamp(sum[size_t(x)] * 255.0f, 0.0f, 255.0f));
    }
  }
  int32_t w_, h_;
  std::vector<uint8_t> cells_;
};

class SyntheticChart : public Content {
 public:
  SyntheticChart(std::vector<Region> regions, Rgb surround, std::vector<Speck> specks)
      : regions_(std::move(regions)), surround_(surround), specks_(std::move(specks)) {
    for (const Region& region : regions_)
      hills_.push_back(region.fill == Fill::kLandscape ? Hills(region) : std::vector<int32_t>());
  }

  void Row(int32_t y, const int32_t* xs, uint32_t n, uint8_t* r, uint8_t* g, uint8_t* b,
           uint8_t* ir) const override {
    if (ir) std::fill(ir, ir + n, 255);
    Bytes out{r, g, b, ir};
    Regions(y, xs, n, out);
    for (const Speck& s : specks_) {
      const int32_t dy = y - s.y;
      if (dy <= -s.radius || dy >= s.radius) continue;
      int32_t hw = 0;
      while ((hw + 1) * (hw + 1) + dy * dy < s.radius * s.radius) ++hw;
      const uint32_t i0 = uint32_t(std::lower_bound(xs, xs + n, s.x - hw) - xs);
      const uint32_t i1 = uint32_t(std::lower_bound(xs, xs + n, s.x + hw + 1) - xs);
      for (uint32_t i = i0; i < i1; ++i) {
        r[i] = uint8_t(r[i] * 3 / 10);
        g[i] = uint8_t(g[i] * 3 / 10);
        b[i] = uint8_t(b[i] * 3 / 10);
        if (ir) ir[i] = 20;
      }
    }
  }

  bool LinearRow(int32_t y, const int32_t* xs, uint32_t n, const float* table, float* r, float* g,
                 float* b) const override {
    // The specks darken the bytes.
    for (const Speck& s : specks_) {
      if (y - s.y > -s.radius && y - s.y < s.radius) return false;
    }
    Linear out{table, r, g, b};
    Regions(y, xs, n, out);
    return true;
  }

  uint64_t RowKey(int32_t y) const override {
    uint64_t mask = 0;
    for (size_t k = 0; k < regions_.size(); ++k) {
      const Region& region = regions_[k];
      if (y < region.y0 || y >= region.y1) continue;
      if (ChangesAlong(region.fill)) return (uint64_t(1) << 63) | uint32_t(y);
      mask |= uint64_t(1) << (k % 62);
    }
    for (const Speck& s : specks_) {
      if (y > s.y - s.radius && y < s.y + s.radius) return (uint64_t(1) << 63) | uint32_t(y);
    }
    return mask;
  }

 private:
  // The regions on row y over the surround.
  template <class Out>
  void Regions(int32_t y, const int32_t* xs, uint32_t n, Out& out) const {
    // The surround goes only where no region draws: every cell below
    // `settled` holds the surround or what a region drew.
    uint32_t settled = 0;
    for (const Region& region : regions_) {
      if (y < region.y0 || y >= region.y1) continue;
      const uint32_t i0 = uint32_t(std::lower_bound(xs, xs + n, region.x0) - xs);
      const uint32_t i1 = uint32_t(std::lower_bound(xs, xs + n, region.x1) - xs);
      if (i0 >= i1) continue;
      const uint32_t gapEnd = Covers(region.fill) ? i0 : i1;
      if (gapEnd > settled) out.Fill(settled, gapEnd, surround_);
      settled = std::max(settled, i1);
      Draw(region, hills_[size_t(&region - regions_.data())], y, xs, i0, i1, out);
    }
    if (settled < n) out.Fill(settled, n, surround_);
  }

  // A landscape's hill line at each place of its period.
  static std::vector<int32_t> Hills(const Region& k) {
    const int32_t w = k.x1 - k.x0, h = k.y1 - k.y0;
    const int32_t period = std::max(w / 3, 2);
    std::vector<int32_t> hills(size_t(period), 0);
    for (int32_t t = 0; t < period; ++t) {
      const int32_t tri = (t < period / 2 ? t : period - t) * (h / 6) / std::max(period / 2, 1);
      hills[size_t(t)] = h / 2 + h / 12 - tri;
    }
    return hills;
  }

  template <class Out>
  static void Draw(const Region& k, const std::vector<int32_t>& hills, int32_t y,
                   const int32_t* xs, uint32_t i0, uint32_t i1, Out& out) {
    const int32_t w = k.x1 - k.x0, h = k.y1 - k.y0, ly = y - k.y0;
    const auto put = [&](uint32_t i, Rgb c) { out.Put(i, c); };
    switch (k.fill) {
      case Fill::kGreyRamp:
        for (uint32_t i = i0; i < i1; ++i) {
          const uint8_t v = uint8_t(int64_t(xs[i] - k.x0) * 255 / (w - 1));
          put(i, {v, v, v});
        }
        break;
      case Fill::kHueRamp:
        for (uint32_t i = i0; i < i1; ++i) put(i, Hue(int32_t(int64_t(xs[i] - k.x0) * 1536 / w)));
        break;
      case Fill::kChannelRamp:
        for (uint32_t i = i0; i < i1; ++i) {
          const uint8_t v = uint8_t(int64_t(xs[i] - k.x0) * 255 / (w - 1));
          put(i, {uint8_t(k.a == 0 ? v : 0), uint8_t(k.a == 1 ? v : 0), uint8_t(k.a == 2 ? v : 0)});
        }
        break;
      case Fill::kPatch:
        for (uint32_t i = i0; i < i1; ++i) put(i, {k.r, k.g, k.b});
        break;
      case Fill::kUprightBars:
        for (uint32_t i = i0; i < i1; ++i) {
          const uint8_t v = ((xs[i] - k.x0) / (k.a / 2)) & 1 ? 250 : 10;
          put(i, {v, v, v});
        }
        break;
      case Fill::kLyingBars: {
        const uint8_t v = (ly / (k.a / 2)) & 1 ? 250 : 10;
        for (uint32_t i = i0; i < i1; ++i) put(i, {v, v, v});
        break;
      }
      case Fill::kSunset: {
        // Sky from its top colour to the horizon's, a sun, dark ground.
        const Rgb top = k.a ? Rgb{40, 60, 140} : Rgb{255, 170, 70};
        const Rgb low = k.a ? Rgb{230, 120, 90} : Rgb{190, 50, 80};
        const Rgb sun = k.a ? Rgb{250, 250, 220} : Rgb{255, 235, 130};
        const int32_t horizon = h * 7 / 10;
        const Rgb sky = MixRgb(top, low, ly, horizon);
        const int64_t cx = w / 2, cy = h * 11 / 20, radius = std::min(w, h) * 3 / 20;
        const int64_t dy = ly - cy;
        for (uint32_t i = i0; i < i1; ++i) {
          const int64_t dx = xs[i] - k.x0 - cx;
          if (ly >= horizon)
            put(i, {60, 42, 30});
          else if (dx * dx + dy * dy < radius * radius)
            put(i, sun);
          else
            put(i, sky);
        }
        break;
      }
      case Fill::kRings: {
        // Rings of equal area: each colour band a fixed step of the squared
        // distance from the centre.
        const int64_t dy = ly - h / 2;
        const int64_t step = int64_t(std::min(w, h)) * std::min(w, h) / (k.a ? 96 : 64);
        Quotient bands(step);
        for (uint32_t i = i0; i < i1; ++i) {
          const int64_t dx = xs[i] - k.x0 - w / 2;
          put(i, kRingColours[(bands(dx * dx + dy * dy) + k.a) % 8]);
        }
        break;
      }
      case Fill::kLandscape: {
        const Rgb sky = MixRgb({70, 120, 210}, {200, 225, 245}, ly, h / 2);
        const int32_t period = std::max(w / 3, 2);
        const int32_t field = ((ly / 240) & 1) ? 0 : 25;
        Quotient periods(period);
        for (uint32_t i = i0; i < i1; ++i) {
          const int32_t lx = xs[i] - k.x0;
          periods(lx);
          const int32_t hill = hills[periods.Remainder(lx)];
          if (ly < hill)
            put(i, sky);
          else if (lx < w / 3 && ly > h * 4 / 5)
            put(i, {50, 90, 150});  // a lake
          else
            put(i, {uint8_t(60 + field), uint8_t(130 + field), 50});
        }
        break;
      }
      case Fill::kChecker: {
        const int32_t cw = std::max(w / 8, 1), ch = std::max(h / 8, 1);
        const Rgb one = k.a ? Rgb{30, 120, 110} : Rgb{200, 40, 50};
        const Rgb two = k.a ? Rgb{240, 220, 180} : Rgb{240, 240, 240};
        Quotient columns(cw);
        const int32_t row = ly / ch;
        for (uint32_t i = i0; i < i1; ++i) {
          const int32_t lx = xs[i] - k.x0;
          const int64_t diagonal = int64_t(lx) * h - int64_t(ly) * w;
          if (diagonal > -int64_t(w) * 200 && diagonal < int64_t(w) * 200)
            put(i, {250, 210, 30});
          else
            put(i, ((columns(lx) + row) & 1) ? one : two);
        }
        break;
      }
      case Fill::kHalftone: {
        const double coverage = kCoverageTop + (kCoverageBottom - kCoverageTop) * ly / h;
        const double radius2 = coverage / M_PI;  // in screen cells
        const double a = kScreenDegrees * M_PI / 180.0, f = kScreenLpi / 2400.0;
        const double ca = std::cos(a) * f, sa = std::sin(a) * f;
        for (uint32_t i = i0; i < i1; ++i) {
          const double lx = xs[i] - k.x0 + 0.5, yy = ly + 0.5;
          double s = lx * ca + yy * sa, t = -lx * sa + yy * ca;
          s -= Nearest(s);
          t -= Nearest(t);
          put(i, s * s + t * t < radius2 ? kInk : Rgb{k.r, k.g, k.b});
        }
        break;
      }
      case Fill::kSlantedEdge: {
        const double edge = w / 2.0 + (ly + 0.5 - h / 2.0) * std::tan(kEdgeDegrees * M_PI / 180.0);
        for (uint32_t i = i0; i < i1; ++i)
          put(i, xs[i] - k.x0 + 0.5 < edge ? kEdgeDark : kEdgeLight);
        break;
      }
      case Fill::kTexture: {
        const Texture& texture = Texture::Get(w, h);
        for (uint32_t i = i0; i < i1; ++i) {
          const uint8_t v = texture.At(xs[i] - k.x0, ly);
          put(i, MixRgb({92, 64, 40}, {120, 160, 70}, v, 255));
        }
        break;
      }
      case Fill::kFilmBase:
        for (uint32_t i = i0; i < i1; ++i) {
          put(i, {k.r, k.g, k.b});
          out.Infrared(i, 230);
        }
        break;
      case Fill::kPerforations:
        // Holes along both edges of the strip, every a units.
        if (ly % k.a < k.a * 3 / 5) {
          for (uint32_t i = i0; i < i1; ++i) {
            const int32_t lx = xs[i] - k.x0;
            if (lx < 240 || lx >= w - 240) {
              put(i, {255, 255, 255});
              out.Infrared(i, 255);
            }
          }
        }
        break;
    }
  }

  std::vector<Region> regions_;
  Rgb surround_;
  std::vector<Speck> specks_;
  std::vector<std::vector<int32_t>> hills_;  // per region, for the landscapes
};

}  // namespace

std::unique_ptr<Content> MakeGlassChart() {
  std::vector<Region> regions;
  const int32_t left = 240, right = 20176;
  // Gradients: grey, hues, then red, green and blue.
  regions.push_back({left, 240, right, 1200, Fill::kGreyRamp});
  regions.push_back({left, 1440, right, 1920, Fill::kHueRamp});
  for (int c = 0; c < 3; ++c)
    regions.push_back({left, 1920 + 160 * c, right, 2080 + 160 * c, Fill::kChannelRamp, c});
  // Twelve grey steps and twelve colour patches.
  const int32_t patch = (right - left) / 12;
  for (int k = 0; k < 12; ++k) {
    const uint8_t v = uint8_t(255 - k * 255 / 11);
    regions.push_back(
        {left + k * patch, 2640, left + (k + 1) * patch, 3600, Fill::kPatch, 0, v, v, v});
  }
  constexpr Rgb kPatches[12] = {{220, 30, 30},   {30, 170, 50},  {30, 60, 210},   {40, 200, 220},
                                {210, 40, 170},  {240, 220, 40}, {230, 180, 150}, {150, 100, 70},
                                {110, 160, 230}, {80, 120, 40},  {250, 140, 30},  {110, 50, 150}};
  for (int k = 0; k < 12; ++k) {
    regions.push_back({left + k * patch, 3840, left + (k + 1) * patch, 4800, Fill::kPatch, 0,
                       kPatches[k].r, kPatches[k].g, kPatches[k].b});
  }
  // The resolution wedge: bar pairs of 96 down to 2 units (25 to 1200 pairs
  // an inch), upright (across) and lying (along).
  const int32_t periods[] = {96, 48, 24, 12, 8, 4, 2};
  for (int k = 0; k < 7; ++k) {
    const int32_t x0 = 480 + k * 2800;
    regions.push_back({x0, 5040, x0 + 2400, 6480, Fill::kUprightBars, periods[k]});
    regions.push_back({x0, 6720, x0 + 2400, 7680, Fill::kLyingBars, periods[k]});
  }
  // Four photos.
  regions.push_back({960, 8160, 9600, 14400, Fill::kSunset, 0});
  regions.push_back({10800, 8640, 19440, 15360, Fill::kRings, 0});
  regions.push_back({1440, 15840, 9120, 26880, Fill::kLandscape, 0});
  regions.push_back({10560, 16800, 19680, 25440, Fill::kChecker, 0});
  // Textures with known parameters: a halftone, a slanted edge, fine texture.
  regions.push_back({10560, 25680, 14400, 27840, Fill::kHalftone, 0, 235, 235, 232});
  regions.push_back({14640, 25680, 16560, 27840, Fill::kSlantedEdge});
  regions.push_back({16800, 25680, 19680, 27840, Fill::kTexture});
  return std::make_unique<SyntheticChart>(std::move(regions), Rgb{235, 235, 232},
                                          std::vector<Speck>{});
}

std::unique_ptr<Content> MakeFilmChart() {
  std::vector<Region> regions;
  constexpr int32_t kWidth = 3300, kFrames = 6, kPitch = 3600, kFrame = 3400;
  regions.push_back({0, 0, kWidth, kFrames * kPitch, Fill::kFilmBase, 0, 22, 18, 16});
  regions.push_back({0, 0, kWidth, kFrames * kPitch, Fill::kPerforations, 450});
  const Fill pictures[kFrames] = {Fill::kSunset,  Fill::kRings,  Fill::kLandscape,
                                  Fill::kChecker, Fill::kSunset, Fill::kRings};
  std::vector<Speck> specks;
  uint32_t seed = 0x2545F491u;
  const auto next = [&seed](uint32_t range) {
    seed = seed * 1664525u + 1013904223u;
    return int32_t((seed >> 8) % range);
  };
  for (int k = 0; k < kFrames; ++k) {
    const int32_t y0 = 100 + k * kPitch;
    regions.push_back({520, y0, kWidth - 520, y0 + kFrame, pictures[k], k >= 4 ? 1 : 0});
    for (int s = 0; s < 5; ++s)
      specks.push_back({560 + next(2180), y0 + 40 + next(kFrame - 80), 12 + next(60)});
  }
  return std::make_unique<SyntheticChart>(std::move(regions), Rgb{255, 255, 255},
                                          std::move(specks));
}

}  // namespace emu
