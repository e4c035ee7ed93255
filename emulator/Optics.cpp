#include "emulator/Optics.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <map>

namespace emu {

namespace {

constexpr double kSubSamples = 2.0;  // sub-samples across a footprint
// Taps below this share of the largest are left out: finer on the sensor's
// own grid, where the lens's tails make the edge spread, coarser between
// sub-samples, where they are lost in the sub-sampling anyway.
constexpr double kSmallest = 1.0 / 256.0, kSmallestSubSampled = 1.0 / 16.0;

// The integral of the unit Gaussian's CDF (sigma s) from minus infinity to x.
double Psi(double x, double s) {
  if (s <= 0) return std::max(x, 0.0);
  const double z = x / s;
  const double cdf = 0.5 * std::erfc(-z / std::sqrt(2.0));
  const double pdf = std::exp(-0.5 * z * z) / std::sqrt(2.0 * M_PI);
  return x * cdf + s * pdf;
}

// The share of the footprint's box (width w) blurred by the Gaussian that
// falls below x, relative to the centre. Neighbouring taps' bounds meet and
// the box's edges fall on other taps' bounds, so the last few values of Psi
// serve again (the same argument, the same value).
class Below {
 public:
  Below(double w, double s) : w_(w), s_(s) {
    recent_.fill({std::numeric_limits<double>::quiet_NaN(), 0.0});  // matches nothing
  }
  double operator()(double x) { return (PsiAt(x + w_ / 2) - PsiAt(x - w_ / 2)) / w_; }

 private:
  double PsiAt(double x) {
    for (const auto& [at, value] : recent_) {
      if (at == x) return value;
    }
    const double value = Psi(x, s_);
    recent_[next_++ % recent_.size()] = {x, value};
    return value;
  }
  double w_, s_;
  std::array<std::pair<double, double>, 6> recent_;
  size_t next_ = 0;
};

}  // namespace

int32_t Pitch(double w) { return std::max<int32_t>(1, int32_t(std::floor(w / kSubSamples))); }

namespace {

// The taps of a sample centred at c on the grid of pitch p.
std::vector<Tap> GridTaps(double c, double w, double sigma, int32_t p) {
  const double reach = w / 2 + 3.5 * sigma + p;
  // Grid points x stand for the cells from x + 1/2 - p/2 to x + 1/2 + p/2.
  const int32_t first = int32_t(std::floor((c - reach) / p)) * p;
  std::vector<Tap> taps;
  double sum = 0, most = 0;
  Below below(w, sigma);
  for (int32_t x = first; x <= c + reach; x += p) {
    const double lo = x + 0.5 - p / 2.0 - c, hi = lo + p;
    const double share = below(hi) - below(lo);
    taps.push_back({x, float(share)});
    most = std::max(most, share);
  }
  const double smallest = p > 1 ? kSmallestSubSampled : kSmallest;
  std::erase_if(taps, [&](const Tap& t) { return t.weight < most * smallest; });
  for (const Tap& t : taps) sum += t.weight;
  for (Tap& t : taps) t.weight = float(t.weight / sum);
  return taps;
}

// The grid point at or below c.
double GridBase(double c, int32_t p) { return std::floor(c / p) * p; }

}  // namespace

std::vector<Tap> SampleTaps(double c, double w, double sigma, bool ideal) {
  if (ideal) return {{int32_t(std::floor(c)), 1.0f}};
  TapCache cache(w, sigma);
  return cache.At(c);
}

TapCache::TapCache(double w, double sigma) : w_(std::max(w, 1.0)), sigma_(sigma), p_(Pitch(w_)) {}

std::vector<Tap> TapCache::At(double c) {
  // The weights depend only on where the centre lies between grid points.
  const double base = GridBase(c, p_), at = c - base;
  const std::vector<Tap>* found = nullptr;
  for (const auto& [offset, taps] : made_) {
    if (offset == at) found = &taps;
  }
  if (!found) {
    if (made_.size() >= kKept) made_.clear();
    made_.emplace_back(at, GridTaps(at, w_, sigma_, p_));
    found = &made_.back().second;
  }
  std::vector<Tap> taps = *found;
  for (Tap& t : taps) t.cell += int32_t(base);
  return taps;
}

Taps MakeTaps(const std::vector<double>& centres, double w, double sigma, bool ideal) {
  std::vector<std::vector<Tap>> each(centres.size());
  size_t most = 1;
  std::map<int32_t, uint32_t> cells;
  TapCache cache(w, sigma);
  for (size_t i = 0; i < centres.size(); ++i) {
    each[i] = ideal ? SampleTaps(centres[i], w, sigma, true) : cache.At(centres[i]);
    most = std::max(most, each[i].size());
    for (const Tap& t : each[i]) cells.emplace(t.cell, 0);
  }
  Taps taps;
  for (auto& [cell, index] : cells) {
    index = uint32_t(taps.cells.size());
    taps.cells.push_back(cell);
  }
  taps.index.assign(most, std::vector<uint32_t>(centres.size(), 0));
  taps.weight.assign(most, std::vector<float>(centres.size(), 0.0f));
  for (size_t i = 0; i < centres.size(); ++i) {
    for (size_t k = 0; k < most; ++k) {
      // A sample with fewer taps repeats its first cell at no weight.
      const bool real = k < each[i].size();
      const Tap& t = real ? each[i][k] : each[i][0];
      taps.index[k][i] = cells[t.cell];
      taps.weight[k][i] = real ? t.weight : 0.0f;
    }
  }
  if (centres.size() > 1 && taps.index[0][1] > taps.index[0][0]) {
    const uint32_t stride = taps.index[0][1] - taps.index[0][0];
    bool even = true;
    for (size_t k = 0; k < most && even; ++k) {
      for (size_t i = 0; i < centres.size() && even; ++i) {
        even = taps.index[k][i] == taps.index[k][0] + stride * i &&
               taps.weight[k][i] == taps.weight[k][0];
      }
    }
    if (even) taps.stride = stride;
  }
  return taps;
}

}  // namespace emu
