// What lies on the glass and in the film adapter: an image drawn row by row
// at the positions a pass's pixels fall on. Positions are in 1/2400 inch
// from the content's top left corner; values are sRGB bytes (the film's
// infrared channel: its infrared transmittance, 255 clear).
//
// Two kinds: the built-in synthetic charts (SyntheticChart.cpp), and a PNG
// file read with libpng (PngContent.cpp).
#pragma once

#include <cstdint>
#include <memory>
#include <string>

namespace emu {

class Content {
 public:
  virtual ~Content() = default;

  // Fills r, g, b (and ir when given) for the n positions xs (increasing) on
  // row y. Positions outside the content get its surround.
  virtual void Row(int32_t y, const int32_t* xs, uint32_t n, uint8_t* r, uint8_t* g, uint8_t* b,
                   uint8_t* ir) const = 0;
  // The same row as linear light, r, g and b through table (an entry a
  // byte value), drawn straight where the content can; false where it
  // cannot (then Row, and the table, serve).
  virtual bool LinearRow(int32_t /*y*/, const int32_t* /*xs*/, uint32_t /*n*/,
                         const float* /*table*/, float* /*r*/, float* /*g*/, float* /*b*/) const {
    return false;
  }
  // Rows with equal keys are equal wherever they are sampled.
  virtual uint64_t RowKey(int32_t y) const = 0;
};

// The built-in test chart of the glass: grey and colour gradients, grey and
// colour patches, a resolution wedge across and along, and four distinct
// photos on white paper; 8.5 x 11.69 inches.
std::unique_ptr<Content> MakeGlassChart();
// The built-in film: a 35 mm strip of six framed pictures with perforations,
// dust on it that blocks visible and infrared light alike.
std::unique_ptr<Content> MakeFilmChart();
// A PNG file at dpi pixels an inch (an alpha channel is the infrared
// transmittance); surround white for the glass, clear for film. Null with a
// message in *error when the file cannot be read.
std::unique_ptr<Content> LoadPngContent(const std::string& path, uint32_t dpi, bool film,
                                        std::string* error);

}  // namespace emu
