// What the sensor sees along the carriage's travel: the calibration strip and
// the reference mark at the home end, the glass with its content, and, under
// the film lamp or the infrared light, the film in the adapter.
//
// Units. Along the travel: 1/4800 inch from home (half motor steps, the
// carriage's unit). Across: sensor positions u in 1/2400 inch, as the
// 1200-dpi mode numbers the sensor (its pixel p at u = 2p).
//
// Geometry, from the reference mark (settings mark=W,L: a border W pixels
// wide at 300 dpi that turns bright at 600-dpi line L):
//   the mark:        u < 8W - 20, travel < 8 (L - 3); reflectance 2 %
//   the strip:       travel below the glass edge; reflectance 100 %
//   the glass edge:  travel 8L + 2070
//   glass x, y:      u - 2S and (travel - edge) / 2, S = 4W + 104 (1/2400 inch)
//   film x, y:       glass x + 46 and glass y; the film content's top left at
//                    (6768, 3159): the adapter's origin (2 x 3384, 5358 / 2)
//                    and 480 below it, where the film calibration reads clear
// which is where the device library's mark detection and begin-pixel rules
// put them. Outside its content the glass shows white paper, the adapter
// clear light.
//
// Rows: the glass's rows of 1/2400 inch, row y spanning the travel from
// edge + 2y to edge + 2y + 2 (the strip's rows are those below 0).
//
// The film guide (settings guide=A,B,C): lying on the glass, its edge crosses
// the strip where the driver looks for it (9000 to 12000 across, the top two
// inches): a dark holder above 2362 (2.5 cm), a light edge down to 3307
// (3.5 cm), dark again below, each band's light chosen so that a grey scan
// with linear tables gives its 8-bit mean.
//
// Beyond the content: dust (settings dust=N) lays N specks and hairs on the
// glass, dark in visible light, and N in the film adapter, opaque to every
// light; the built-in film has grain (settings grain), which the infrared
// light does not see.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "emulator/Content.h"
#include "emulator/Settings.h"

namespace emu {

class Scene {
 public:
  enum class Light { kNone, kReflective, kFilm, kInfrared };

  // The travel where the glass begins, and its first sensor position.
  int32_t GlassEdge() const { return 8 * markLine_ + 2070; }
  int32_t GlassLeft() const { return 2 * (4 * markWidth_ + 104); }

  // Takes the mark and the content the settings name (loading a PNG only
  // when its name or resolution changed); a file that cannot be read is
  // named in errors and the built-in chart stands in.
  void Configure(const ModelSettings& settings, std::vector<std::string>* errors);

  // The content positions of a pass's sensor positions (increasing).
  struct Positions {
    std::vector<int32_t> u, glass, film;
  };
  Positions Place(const std::vector<int32_t>& u) const;

  // The row holding a travel position.
  int32_t RowOf(double travel) const;

  // Linear light (0 to 65535: reflectance, or transmittance under the film
  // lights) per channel at the positions on row y.
  void Row(Light light, int32_t y, const Positions& at, uint16_t* r, uint16_t* g,
           uint16_t* b) const;
  // The same light as floats, as the filters take it.
  void Row(Light light, int32_t y, const Positions& at, float* r, float* g, float* b) const;
  // Rows with equal keys are equal.
  struct RowKey {
    Light light = Light::kNone;
    int place = 0;  // 0 dark, 1 the strip, 2 the strip with the mark, 3 content
    uint64_t content = 0;
    int64_t row = 0;  // a row of its own (dust crosses it), else 0
    bool operator==(const RowKey&) const = default;
  };
  RowKey Key(Light light, int32_t y) const;

 private:
  // A speck (a disc) or a hair (a line of some width), in glass or film
  // content positions (1/2400 inch).
  struct Defect {
    double x0, y0, x1, y1, radius;
    int32_t top, bottom;  // the rows it touches
  };
  void LayDust(uint32_t count, uint32_t seed);
  static std::vector<Defect> Scatter(uint32_t count, uint64_t key, double width, double height);
  // Darkens the positions a defect covers on row y to share (of 65536).
  static bool Crosses(const std::vector<Defect>& defects, int32_t y);
  static void Cover(const std::vector<Defect>& defects, int32_t y, const std::vector<int32_t>& xs,
                    uint32_t share, uint16_t* r, uint16_t* g, uint16_t* b);
  void Grain(int32_t y, const std::vector<int32_t>& xs, uint16_t* r, uint16_t* g,
             uint16_t* b) const;

  // The film content's row under the light on row y.
  int32_t FilmRow(Light light, int32_t y) const;
  // The content's bytes on row y into r8_, g8_, b8_, ir8_; answers the film
  // positions they were drawn at.
  const std::vector<int32_t>* Content8(Light light, int32_t y, const Positions& at) const;
  // Whether row y is the content alone: no mark, guide, dust or grain on it.
  bool Bare(Light light, int32_t y) const;

  // Rows of the strip below this one show the mark.
  int32_t MarkRows() const { return (8 * (markLine_ - 3) - GlassEdge()) / 2; }

  // The film guide's bands over rows [0, kGuideBottom) of the glass.
  bool InGuide(int32_t y) const { return guide_ && y >= 0 && y < kGuideBottom; }
  void Guide(int32_t y, const std::vector<int32_t>& xs, uint16_t* r, uint16_t* g,
             uint16_t* b) const;
  static constexpr int32_t kGuideBottom = 4800;  // 2 inches

  int32_t markWidth_ = 10, markLine_ = 20;
  bool guide_ = false;
  uint16_t guideLight_[3] = {0, 0, 0};
  std::shared_ptr<Content> glass_, film_;
  std::string glassPath_, filmPath_;
  uint32_t glassDpi_ = 0, filmDpi_ = 0;
  bool builtInFilm_ = true;
  double grain_ = 0;
  int32_t irShiftX_ = 0, irShiftY_ = 0;  // where the infrared pass sees the film
  mutable std::vector<int32_t> irFilm_;
  std::vector<Defect> glassDust_, filmDust_;
  mutable std::vector<uint8_t> r8_, g8_, b8_, ir8_;
  mutable std::array<std::vector<uint16_t>, 3> wide_;
};

}  // namespace emu
