#include "emulator/Scene.h"

#include <algorithm>
#include <array>
#include <cmath>

#include "emulator/Noise.h"

namespace emu {

namespace {

constexpr int32_t kFilmShift = 46;
constexpr int32_t kFilmLeft = 6768;
constexpr int32_t kFilmTop = 3159;
constexpr uint16_t kWhite = 65535;
constexpr uint16_t kMark = 1311;  // 2 %
// The built-in strip's extent, where its grain lies and the adapter's dust.
constexpr int32_t kFilmWidth = 3300, kFilmLength = 21600;
// What dust lets through, of 65536: dark on the glass, opaque in the adapter.
constexpr uint32_t kGlassDust = 5243, kFilmDust = 1966;

// sRGB bytes to linear light.
const std::array<uint16_t, 256>& Linear() {
  static const std::array<uint16_t, 256> table = [] {
    std::array<uint16_t, 256> t{};
    for (int i = 0; i < 256; ++i) {
      const double c = i / 255.0;
      const double l = c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
      t[size_t(i)] = uint16_t(std::lround(l * 65535.0));
    }
    return t;
  }();
  return table;
}

// The same light as floats, for the filters.
const std::array<float, 256>& LinearFloat() {
  static const std::array<float, 256> table = [] {
    std::array<float, 256> t{};
    for (size_t i = 0; i < 256; ++i) t[i] = float(Linear()[i]);
    return t;
  }();
  return table;
}

inline int32_t FloorHalf(double v) { return int32_t(std::floor(v / 2.0)); }

}  // namespace

void Scene::Configure(const ModelSettings& s, std::vector<std::string>* errors) {
  markWidth_ = int32_t(s.markWidth);
  markLine_ = int32_t(s.markLine);
  const auto load = [&](const std::string& path, uint32_t dpi, bool film,
                        std::shared_ptr<Content>* content, std::string* loadedPath,
                        uint32_t* loadedDpi) {
    if (*content && path == *loadedPath && dpi == *loadedDpi) return;
    *loadedPath = path;
    *loadedDpi = dpi;
    content->reset();
    if (!path.empty()) {
      std::string error;
      *content = LoadPngContent(path, dpi, film, &error);
      if (!*content) {
        if (errors) errors->push_back(error);
        loadedPath->clear();  // tried again, and reported again, next time
      }
    }
    if (film) builtInFilm_ = !*content;
    if (!*content) *content = film ? MakeFilmChart() : MakeGlassChart();
  };
  load(s.glassPath, s.glassDpi, false, &glass_, &glassPath_, &glassDpi_);
  load(s.filmPath, s.filmDpi, true, &film_, &filmPath_, &filmDpi_);
  grain_ = s.grainPercent / 100.0;
  irShiftX_ = s.irShiftX;
  irShiftY_ = s.irShiftY;
  LayDust(s.dust, s.seed);
  guide_ = s.guide[0] <= 255;
  for (int i = 0; i < 3; ++i) {
    // Full reflectance comes out of the shading at 64000 of 65535: aim at
    // the middle of the 8-bit step.
    const double light = (s.guide[i] + 0.5) * 256.0 * 65535.0 / 64000.0;
    guideLight_[i] = uint16_t(std::min(light, 65535.0));
  }
}

void Scene::Guide(int32_t y, const std::vector<int32_t>& xs, uint16_t* r, uint16_t* g,
                  uint16_t* b) const {
  constexpr int32_t kLeft = 9000, kRight = 12000, kEdgeTop = 2362, kEdgeBottom = 3307;
  const uint16_t v = guideLight_[y < kEdgeTop ? 0 : y < kEdgeBottom ? 1 : 2];
  for (size_t i = 0; i < xs.size(); ++i) {
    if (xs[i] >= kLeft && xs[i] < kRight) r[i] = g[i] = b[i] = v;
  }
}

std::vector<Scene::Defect> Scene::Scatter(uint32_t count, uint64_t key, double width,
                                          double height) {
  std::vector<Defect> out;
  for (uint32_t k = 0; k < count; ++k) {
    const auto u = [&](uint64_t draw) { return Uniform(Hash(key, uint64_t(k) * 8 + draw)); };
    Defect d{};
    d.x0 = u(0) * width;
    d.y0 = u(1) * height;
    if (u(2) < 0.7) {
      // A speck, 40 to 250 micrometres across.
      d.x1 = d.x0;
      d.y1 = d.y0;
      d.radius = 2.0 + 10.0 * u(3);
    } else {
      // A hair or a fibre, 20 to 60 micrometres wide, 3 to 16 mm long.
      const double length = 300.0 + 1200.0 * u(4), angle = 2.0 * M_PI * u(5);
      d.x1 = d.x0 + length * std::cos(angle);
      d.y1 = d.y0 + length * std::sin(angle);
      d.radius = 1.0 + 2.0 * u(3);
    }
    d.top = int32_t(std::floor(std::min(d.y0, d.y1) - d.radius));
    d.bottom = int32_t(std::ceil(std::max(d.y0, d.y1) + d.radius));
    out.push_back(d);
  }
  return out;
}

void Scene::LayDust(uint32_t count, uint32_t seed) {
  glassDust_ = Scatter(count, emu::Key(seed, Draw::kDust, 0), 20400.0, 28056.0);
  filmDust_ =
      Scatter(count, emu::Key(seed, Draw::kDust, 1), double(kFilmWidth), double(kFilmLength));
}

bool Scene::Crosses(const std::vector<Defect>& defects, int32_t y) {
  for (const Defect& d : defects) {
    if (y >= d.top && y <= d.bottom) return true;
  }
  return false;
}

void Scene::Cover(const std::vector<Defect>& defects, int32_t y, const std::vector<int32_t>& xs,
                  uint32_t share, uint16_t* r, uint16_t* g, uint16_t* b) {
  const double py = y + 0.5;
  for (const Defect& d : defects) {
    if (y < d.top || y > d.bottom) continue;
    const double lo = std::min(d.x0, d.x1) - d.radius, hi = std::max(d.x0, d.x1) + d.radius;
    const auto first = std::lower_bound(xs.begin(), xs.end(), int32_t(std::floor(lo)));
    const double dx = d.x1 - d.x0, dy = d.y1 - d.y0, length2 = dx * dx + dy * dy;
    for (auto it = first; it != xs.end() && *it <= hi; ++it) {
      const double px = *it + 0.5;
      // The distance from the defect's spine (a point or a segment).
      double t = length2 > 0 ? ((px - d.x0) * dx + (py - d.y0) * dy) / length2 : 0.0;
      t = std::clamp(t, 0.0, 1.0);
      const double ex = px - (d.x0 + t * dx), ey = py - (d.y0 + t * dy);
      if (ex * ex + ey * ey >= d.radius * d.radius) continue;
      const size_t i = size_t(it - xs.begin());
      r[i] = uint16_t(r[i] * share >> 16);
      g[i] = uint16_t(g[i] * share >> 16);
      b[i] = uint16_t(b[i] * share >> 16);
    }
  }
}

Scene::Positions Scene::Place(const std::vector<int32_t>& u) const {
  Positions at;
  at.u = u;
  at.glass.resize(u.size());
  at.film.resize(u.size());
  for (size_t i = 0; i < u.size(); ++i) {
    at.glass[i] = u[i] - GlassLeft();
    at.film[i] = at.glass[i] + kFilmShift - kFilmLeft;
  }
  return at;
}

int32_t Scene::RowOf(double travel) const { return FloorHalf(travel - GlassEdge()); }

Scene::RowKey Scene::Key(Light light, int32_t y) const {
  RowKey key;
  key.light = light;
  const int64_t own = int64_t(y) + (int64_t(1) << 40);
  switch (light) {
    case Light::kNone:
      break;
    case Light::kReflective:
      if (y < 0) {
        key.place = y < MarkRows() ? 2 : 1;
      } else {
        key.place = 3;
        key.content = glass_->RowKey(y);
        if (Crosses(glassDust_, y) || InGuide(y)) key.row = own;
      }
      break;
    case Light::kFilm:
    case Light::kInfrared: {
      const int32_t filmY = y - kFilmTop - (light == Light::kInfrared ? irShiftY_ : 0);
      key.place = 3;
      key.content = film_->RowKey(filmY);
      if (Crosses(filmDust_, filmY)) key.row = own;
      break;
    }
  }
  return key;
}

void Scene::Grain(int32_t y, const std::vector<int32_t>& xs, uint16_t* r, uint16_t* g,
                  uint16_t* b) const {
  if (y < 0 || y >= kFilmLength) return;
  const uint64_t key = emu::Key(0, Draw::kGrain, uint64_t(uint32_t(y)));
  const float strength = float(grain_);
  for (size_t i = 0; i < xs.size(); ++i) {
    if (xs[i] < 0 || xs[i] >= kFilmWidth) continue;
    const uint64_t h = Hash(key, uint64_t(uint32_t(xs[i])));
    uint16_t* const channels[3] = {r, g, b};
    for (int c = 0; c < 3; ++c) {
      const float v = channels[c][i] * (1.0f + strength * Gaussian::Of(h, c));
      channels[c][i] = uint16_t(std::clamp(v, 0.0f, 65535.0f));
    }
  }
}

int32_t Scene::FilmRow(Light light, int32_t y) const {
  return y - kFilmTop - (light == Light::kInfrared ? irShiftY_ : 0);
}

const std::vector<int32_t>* Scene::Content8(Light light, int32_t y, const Positions& at) const {
  const size_t n = at.u.size();
  r8_.resize(n);
  g8_.resize(n);
  b8_.resize(n);
  ir8_.resize(n);
  const bool shifted = light == Light::kInfrared && (irShiftX_ != 0 || irShiftY_ != 0);
  const std::vector<int32_t>* film = &at.film;
  if (shifted) {
    irFilm_.resize(n);
    for (size_t i = 0; i < n; ++i) irFilm_[i] = at.film[i] - irShiftX_;
    film = &irFilm_;
  }
  if (light == Light::kReflective) {
    glass_->Row(y, at.glass.data(), uint32_t(n), r8_.data(), g8_.data(), b8_.data(), nullptr);
  } else {
    film_->Row(FilmRow(light, y), film->data(), uint32_t(n), r8_.data(), g8_.data(), b8_.data(),
               ir8_.data());
  }
  return film;
}

bool Scene::Bare(Light light, int32_t y) const {
  switch (light) {
    case Light::kReflective:
      return y >= 0 && !InGuide(y) && !Crosses(glassDust_, y);
    case Light::kFilm:
    case Light::kInfrared: {
      const int32_t filmY = FilmRow(light, y);
      const bool grain = light == Light::kFilm && builtInFilm_ && grain_ > 0 && filmY >= 0 &&
                         filmY < kFilmLength;
      return !grain && !Crosses(filmDust_, filmY);
    }
    case Light::kNone:
      break;
  }
  return false;
}

void Scene::Row(Light light, int32_t y, const Positions& at, float* r, float* g,
                float* b) const {
  const size_t n = at.u.size();
  if (!Bare(light, y)) {
    for (auto& v : wide_) v.resize(n);
    Row(light, y, at, wide_[0].data(), wide_[1].data(), wide_[2].data());
    for (size_t i = 0; i < n; ++i) {
      r[i] = float(wide_[0][i]);
      g[i] = float(wide_[1][i]);
      b[i] = float(wide_[2][i]);
    }
    return;
  }
  const float* linear = LinearFloat().data();
  if (light == Light::kReflective &&
      glass_->LinearRow(y, at.glass.data(), uint32_t(n), linear, r, g, b))
    return;
  if (light == Light::kFilm &&
      film_->LinearRow(FilmRow(light, y), at.film.data(), uint32_t(n), linear, r, g, b))
    return;
  Content8(light, y, at);
  if (light == Light::kInfrared) {
    for (size_t i = 0; i < n; ++i) r[i] = g[i] = b[i] = float(ir8_[i] * 257);
    return;
  }
  for (size_t i = 0; i < n; ++i) {
    r[i] = linear[r8_[i]];
    g[i] = linear[g8_[i]];
    b[i] = linear[b8_[i]];
  }
}

void Scene::Row(Light light, int32_t y, const Positions& at, uint16_t* r, uint16_t* g,
                uint16_t* b) const {
  const size_t n = at.u.size();
  if (light == Light::kNone) {
    std::fill(r, r + n, 0);
    std::fill(g, g + n, 0);
    std::fill(b, b + n, 0);
    return;
  }
  if (light == Light::kReflective && y < 0) {
    const bool mark = y < MarkRows();
    for (size_t i = 0; i < n; ++i) {
      const uint16_t v = mark && at.u[i] < 8 * markWidth_ - 20 ? kMark : kWhite;
      r[i] = g[i] = b[i] = v;
    }
    return;
  }
  const std::vector<int32_t>* film = Content8(light, y, at);
  const int32_t filmY = FilmRow(light, y);
  const std::array<uint16_t, 256>& linear = Linear();
  if (light == Light::kInfrared) {
    // Film dyes let infrared through; what blocks it is dust and the strip.
    for (size_t i = 0; i < n; ++i) r[i] = g[i] = b[i] = uint16_t(ir8_[i] * 257);
  } else {
    for (size_t i = 0; i < n; ++i) {
      r[i] = linear[r8_[i]];
      g[i] = linear[g8_[i]];
      b[i] = linear[b8_[i]];
    }
  }
  if (light == Light::kReflective) {
    if (InGuide(y)) Guide(y, at.glass, r, g, b);
    Cover(glassDust_, y, at.glass, kGlassDust, r, g, b);
    return;
  }
  if (light == Light::kFilm && builtInFilm_ && grain_ > 0) Grain(filmY, at.film, r, g, b);
  Cover(filmDust_, filmY, *film, kFilmDust, r, g, b);
}

}  // namespace emu
