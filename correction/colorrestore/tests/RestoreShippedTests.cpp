// The block the build ships, read from its description, on faded copies of
// a known chart.
#include <gtest/gtest.h>

#include <memory>

#include "correction/colorrestore/tests/FadedImages.h"
#include "tools/mkdriverdata/Container.h"

using namespace gercc_test;

namespace {

std::vector<std::uint8_t> ShippedContainer() {
  auto d = mkdriverdata::Description::FromFile(VX_SOURCE_DIR
                                               "/resources/DriverData/Processing/ColorRestore.txt");
  return mkdriverdata::BuildContainer(mkdriverdata::ReadModules(d));
}

std::uint8_t Restore(const std::vector<std::uint8_t>& container, tagGERCC_DOCUMENT_INFO document,
                     std::uint16_t level, Image& image, WorkArea* work) {
  const tagGERCC_IMAGE_INFO info = image.Info();
  return GERCCInciry(container.data(), std::uint32_t(container.size()), kProduct, &document, work,
                     level, &info, image.data.data());
}

}  // namespace

// Every key the callers make finds a record, and every record is in range.
TEST(RestoreShipped, EveryCallerKeyFindsACheckedRecord) {
  const auto container = ShippedContainer();
  for (std::uint16_t kind : {0, 1})
    for (std::uint16_t negative : {0, 1})
      for (std::uint16_t type : {0x0000, 0x1080, 0x2000, 0x3100, 0x3200})
        for (std::uint16_t level : {0, 1, 2}) {
          tagGERCC_PARAM p{};
          const tagGERCC_DOCUMENT_INFO document{kind, negative, type};
          ASSERT_EQ(GERCC_SetParam(&p, container.data(), std::uint32_t(container.size()), kProduct,
                                   &document, level),
                    0)
              << kind << " " << negative << " " << type << " " << level;
          EXPECT_EQ(GERCC_CHK_ParamDat(&p), 0);
        }
}

// At full strength and the strongest level the chart comes back: greys lose
// at least half their cast, black falls by at least 15 levels, the grey scale
// spreads, the image comes nearer the known one, and level 2 nearer than level
// 0. The preview is analysed at 8 bits, as the image object renders it, and
// its work area restores the 16-bit final scan of the same chart too.
TEST(RestoreShipped, FadedChartsComeBack) {
  const auto container = ShippedContainer();
  for (bool film : {false, true}) {
    SCOPED_TRACE(film ? "film" : "print");
    const Image known = KnownImage(8), known16 = KnownImage(16);
    const Image faded = Faded(known, 1.0, film), faded16 = Faded(known16, 1.0, film);
    const Measures before = Measure(faded, known);
    Measures after[3];
    auto work = std::make_unique<WorkArea>();
    for (std::uint16_t level = 0; level < 3; ++level) {
      Image image = faded;
      ASSERT_EQ(Restore(container, {std::uint16_t(film), 0, 0x1080}, level, image, work.get()), 0);
      after[level] = Measure(image, known);
    }
    Image scan = faded16;
    const tagGERCC_LINE_INFO line = scan.Line();
    for (std::uint32_t y = 0; y < scan.height; ++y) {
      std::uint8_t* row = scan.data.data() + std::size_t(y) * line.bytesPerLine;
      ASSERT_EQ(GERCCExecute(work.get(), &line, row, row), 0);
    }
    const Measures final = Measure(scan, known16);
    for (const Measures& m : {after[2], final}) {
      EXPECT_LE(m.neutralChroma, before.neutralChroma / 2);
      EXPECT_LE(m.darkest, before.darkest - 15);
      EXPECT_GT(m.spread, before.spread);
      EXPECT_LT(m.difference, before.difference);
    }
    EXPECT_LE(after[2].difference, after[0].difference);
  }
}
