// The scene as the image stream draws it: the charts' rows do not depend on
// which positions a pass samples, and the float rows the filters take carry
// the same light as the 16-bit rows the reference takes.

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "emulator/Content.h"
#include "emulator/Scene.h"
#include "emulator/Settings.h"

namespace emu {
namespace {

struct Drawn {
  std::vector<uint8_t> r, g, b, ir;
};

Drawn Draw(const Content& content, int32_t y, const std::vector<int32_t>& xs) {
  Drawn d;
  const size_t n = xs.size();
  d.r.resize(n);
  d.g.resize(n);
  d.b.resize(n);
  d.ir.resize(n);
  content.Row(y, xs.data(), uint32_t(n), d.r.data(), d.g.data(), d.b.data(), d.ir.data());
  return d;
}

// Every cell across, and sparse increasing positions with small steps, steps
// beyond a period and jumps over whole regions.
TEST(Scene, AChartRowIsTheSameHoweverItIsSampled) {
  const struct {
    const char* name;
    std::unique_ptr<Content> chart;
    int32_t width;
    std::vector<int32_t> rows;
  } charts[] = {
      // The glass: gradients, the wedge, the four photos, the textures.
      {"glass", MakeGlassChart(), 20400, {300, 5100, 6800, 9000, 12000, 17000, 22000, 26000}},
      // The film: perforations, pictures and the strip's specks.
      {"film", MakeFilmChart(), 3300, {10, 200, 1900, 5600, 9000, 12800, 16400, 20000}},
  };
  for (const auto& c : charts) {
    std::vector<int32_t> dense;
    for (int32_t x = -50; x < c.width + 50; ++x) dense.push_back(x);
    std::vector<int32_t> sparse;
    uint32_t state = 12345;
    for (int32_t x = -40; x < c.width + 40;) {
      sparse.push_back(x);
      state = state * 1664525u + 1013904223u;
      const uint32_t pick = state >> 28;
      x += pick < 8 ? 1 + int32_t(pick) : pick < 14 ? 200 + int32_t(state >> 20 & 1023)
                                                    : 3000 + int32_t(state >> 16 & 4095);
    }
    for (int32_t y : c.rows) {
      const Drawn all = Draw(*c.chart, y, dense);
      const Drawn some = Draw(*c.chart, y, sparse);
      for (size_t i = 0; i < sparse.size(); ++i) {
        const size_t at = size_t(sparse[i] + 50);
        ASSERT_EQ(some.r[i], all.r[at]) << c.name << " row " << y << " x " << sparse[i];
        ASSERT_EQ(some.g[i], all.g[at]) << c.name << " row " << y << " x " << sparse[i];
        ASSERT_EQ(some.b[i], all.b[at]) << c.name << " row " << y << " x " << sparse[i];
        ASSERT_EQ(some.ir[i], all.ir[at]) << c.name << " row " << y << " x " << sparse[i];
      }
    }
  }
}

// Rows with the content alone and rows with the mark, the guide, dust and
// grain on them, under each light.
TEST(Scene, FloatRowsCarryTheSameLightAsTheSixteenBitRows) {
  ModelSettings settings;
  settings.dust = 40;
  settings.guide = {30, 200, 30};
  settings.irShiftX = 3;
  settings.irShiftY = -2;
  Scene scene;
  std::vector<std::string> errors;
  scene.Configure(settings, &errors);
  ASSERT_TRUE(errors.empty());

  std::vector<int32_t> u;
  for (int32_t x = 0; x < 21000; x += 3) u.push_back(x);
  const Scene::Positions at = scene.Place(u);
  const size_t n = u.size();
  std::vector<uint16_t> r16(n), g16(n), b16(n);
  std::vector<float> r(n), g(n), b(n);
  const Scene::Light lights[] = {Scene::Light::kNone, Scene::Light::kReflective,
                                 Scene::Light::kFilm, Scene::Light::kInfrared};
  for (Scene::Light light : lights) {
    for (int32_t y = -800; y < 30000; y += 37) {
      scene.Row(light, y, at, r16.data(), g16.data(), b16.data());
      scene.Row(light, y, at, r.data(), g.data(), b.data());
      for (size_t i = 0; i < n; ++i) {
        ASSERT_EQ(r[i], float(r16[i])) << "light " << int(light) << " row " << y << " x " << u[i];
        ASSERT_EQ(g[i], float(g16[i])) << "light " << int(light) << " row " << y << " x " << u[i];
        ASSERT_EQ(b[i], float(b16[i])) << "light " << int(light) << " row " << y << " x " << u[i];
      }
    }
  }
}

}  // namespace
}  // namespace emu
