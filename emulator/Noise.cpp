#include "emulator/Noise.h"

#include <cmath>

namespace emu {

namespace {

// The normal distribution's quantile by bisection of its CDF: slow, but made
// once.
double Quantile(double p) {
  double lo = -8.0, hi = 8.0;
  for (int k = 0; k < 80; ++k) {
    const double mid = (lo + hi) / 2;
    if (0.5 * std::erfc(-mid / std::sqrt(2.0)) < p)
      lo = mid;
    else
      hi = mid;
  }
  return (lo + hi) / 2;
}

}  // namespace

const std::array<float, 1u << Gaussian::kBits>& Gaussian::Table() {
  static const std::array<float, 1u << kBits> table = [] {
    constexpr size_t n = 1u << kBits;
    std::array<double, n> q{};
    double sum = 0, squares = 0;
    for (size_t i = 0; i < n; ++i) {
      q[i] = Quantile((double(i) + 0.5) / double(n));
      sum += q[i];
      squares += q[i] * q[i];
    }
    const double mean = sum / n, spread = std::sqrt(squares / n - mean * mean);
    std::array<float, n> t{};
    for (size_t i = 0; i < n; ++i) t[i] = float((q[i] - mean) / spread);
    return t;
  }();
  return table;
}

}  // namespace emu
