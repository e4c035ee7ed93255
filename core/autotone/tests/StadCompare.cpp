// Prints the photo curves that the shipped container makes on the synthetic
// photo set, with the version-10 curves (selectors 1) beside the version-11
// ones (selectors 2): black point, white point, mid-grey output and the
// share of samples clipped to black or white, and where the median lands.
// The illustration and the straight-through kind (photos made with option 8)
// follow. The figures the version-11 slots were chosen from (not a test).
//   stad_compare [slot=value ...]   tries other photo and illustration slots
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "core/autotone/tests/StadTestSupport.h"
#include "core/autotone/tests/SyntheticPages.h"

using namespace stadtest;

namespace {

constexpr size_t kSelectors = 140;   // photo, text, illustration, thru
constexpr size_t kPhotoVer11 = 160;  // 28 slots
constexpr size_t kIllustrationVer11 = 272;
constexpr size_t kSwitchPhoto = 72;

struct Figures {
  UInt8 status = 0;
  UInt16 docType = 0;
  double black = 0, white = 0, mid = 0, median = 0, clipped = 0;  // levels of 255, percent
};

Figures Measure(const Image& im, const std::vector<UInt8>& container, UInt8 option) {
  Figures f;
  std::vector<UInt16> curves(3 * 65536);
  tagSTAD_GAMMA_INFO gamma{};
  const std::string product = ProductId("QLS-7100R");
  f.status = AdaptiveGammaGenerate(&option, Id(product), &im.info, im.pixels.data(), &gamma,
                                   curves.data(), UInt32(container.size()), container.data());
  f.docType = gamma.DocType;
  if (f.status != kStadOK) return f;
  for (int c = 0; c < 3; ++c) {
    const UInt16* t = curves.data() + c * 65536;
    UInt32 black = 0, white = 65535;
    while (black < 65535 && t[black + 1] == 0) ++black;
    if (t[0] != 0) black = 0;
    while (white > 0 && t[white - 1] == 65535) --white;
    f.black += black / 257.0 / 3;
    f.white += white / 257.0 / 3;
    f.mid += t[32768] / 257.0 / 3;
  }
  size_t clipped = 0, samples = 0;
  std::vector<size_t> histogram(65536);
  for (UInt32 y = 0; y < im.info.ImageLength; ++y) {
    const UInt8* row = im.pixels.data() + size_t(y) * im.info.BytesPerLine;
    for (UInt32 x = 0; x < im.info.ImageWidth * 3; ++x) {
      const UInt16 in = UInt16(row[2 * x] | row[2 * x + 1] << 8);
      const UInt16 out = curves[(x % 3) * 65536 + in];
      clipped += out == 0 || out == 65535;
      if (x % 3 == 1) ++histogram[in];
      ++samples;
    }
  }
  f.clipped = 100.0 * double(clipped) / double(samples);
  // Where the green median lands: an even spread of tones puts it at mid-grey.
  size_t seen = 0, level = 0;
  while (level < 65535 && (seen += histogram[level]) < samples / 6) ++level;
  f.median = curves[65536 + level] / 257.0;
  return f;
}

std::vector<UInt8> Shipped() {
  std::ifstream in(std::string(VX_BUILD_LOCAL_DOMAIN) +
                       "/Library/Preferences/Quillect 7100R/Quillect 7100R Processing.dat",
                   std::ios::binary);
  return std::vector<UInt8>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<UInt8> v10 = Shipped();
  UInt32 stamp = 0, size = 0, offset = 0;
  if (v10.empty() || SeekImageProcessingSubParameterBlock(
                         0x10500, Id(ProductId("QLS-7100R")), kStadSourceReflective,
                         UInt32(v10.size()), v10.data(), &stamp, &size, &offset) != kStadOK) {
    std::fprintf(stderr, "the shipped container did not load\n");
    return 1;
  }
  std::vector<UInt8> v11 = v10;
  for (int k = 0; k < 4; ++k) v11[offset + kSelectors + k] = 2;
  for (int a = 1; a < argc; ++a) {
    int slot = 0, value = 0;
    if (std::sscanf(argv[a], "%d=%d", &slot, &value) != 2 || slot < 0 || slot > 27) {
      std::fprintf(stderr, "usage: stad_compare [slot=value ...]\n");
      return 2;
    }
    Put32(v11, offset + kPhotoVer11 + 4 * size_t(slot), UInt32(value));
    Put32(v11, offset + kIllustrationVer11 + 4 * size_t(slot), UInt32(value));
  }
  std::printf("switch 0x%02X\n", v10[offset + kSwitchPhoto]);
  std::printf("page|dpi|version|doc type|black|white|mid-grey out|median out|clipped %%\n");
  struct Row {
    Kind kind;
    UInt8 option;  // 0 classify, 8 straight-through
  };
  const Row rows[] = {{Kind::kPhoto, 0},     {Kind::kDarkPhoto, 0},    {Kind::kLightPhoto, 0},
                      {Kind::kFlatPhoto, 0}, {Kind::kHighKeyPhoto, 0}, {Kind::kIllustration, 0},
                      {Kind::kPhoto, 8},     {Kind::kDarkPhoto, 8}};
  for (const Row& row : rows) {
    for (UInt32 dpi : {75u, 300u}) {
      const Image im = Render(row.kind, dpi, 3, 16);
      const std::string name =
          std::string(KindName(row.kind)) + (row.option == 8 ? " (straight-through)" : "");
      for (int version : {10, 11}) {
        const Figures f = Measure(im, version == 10 ? v10 : v11, row.option);
        if (f.status != kStadOK) {
          std::printf("%s|%u|%d|status %u\n", name.c_str(), dpi, version, f.status);
          continue;
        }
        std::printf("%s|%u|%d|0x%04X|%.1f|%.1f|%.1f|%.1f|%.2f\n", name.c_str(), dpi, version,
                    f.docType, f.black, f.white, f.mid, f.median, f.clipped);
      }
    }
  }
  return 0;
}
