// The dust-removal block of the container the build generates: every key the
// framework can ask for finds its record, and the records register a shifted
// frame.
#include <gtest/gtest.h>

#include "correction/dustremoval/tests/DustFixture.h"

using namespace dusttest;

namespace {

std::vector<UInt8> Shipped() {
  return ReadBytes(std::string(std::getenv("VELLUMIX_LOCAL_DOMAIN")) +
                   "/Library/Preferences/Quillect 7100R/Quillect 7100R Processing.dat");
}

}  // namespace

TEST(DustShippedBlock, EveryKeyFindsItsRecord) {
  const auto container = Shipped();
  ASSERT_FALSE(container.empty());
  for (UInt8 inverted : {0, 1})
    for (UInt32 dpi : {600u, 1200u, 2400u, 4800u})
      for (UInt16 level : {0, 1, 2}) {
        tagDUST_IMAGE_INFO vis{};
        vis.xResolution = vis.yResolution = dpi;
        vis.inverted = inverted;
        tagDUST_CORRECT_PARAM c{};
        tagDUST_SCALE_PARAM s{};
        ASSERT_EQ(Set_Correct_Param(container.data(), UInt32(container.size()), &vis, &c, &s,
                                    kProduct, level),
                  kDustOK)
            << int(inverted) << " " << dpi << " " << level;
        EXPECT_EQ(c.wIrBlend, 1);
        EXPECT_LE(c.wSlideStepY * c.wSlideRangeY, 127);
        EXPECT_LE(c.wSlideRangeY, 15);
        EXPECT_LE(c.wSlideRangeX, 10);
        EXPECT_GE(c.wBlockSize, 16);
        EXPECT_LE(c.wBlockMargin, c.wBlockSize);
        EXPECT_LE(c.wExpandRadius, 10);
      }
}

namespace {
SInt8 sSeenDy;
UInt8 RecordDy(UInt8*, const tagDUST_IMAGE_INFO*, UInt8*, const tagDUST_IMAGE_INFO*, const UInt16*,
               SInt8 dy, const double*, double, const tagDUST_CORRECT_PARAM*, UInt16,
               DustStageProgress) {
  sSeenDy = dy;
  return kDustOK;
}
}  // namespace

TEST(DustShippedBlock, RecordsRegisterShiftedFrames) {
  const auto container = Shipped();
  SetDustCoverStage(&RecordDy);
  for (UInt32 dpi : {600u, 1200u, 2400u, 4800u})
    for (UInt8 inverted : {0, 1}) {
      FrameSpec frameSpec;
      frameSpec.dpi = dpi;
      frameSpec.inverted = inverted;
      frameSpec.channels = 3;
      frameSpec.width = 640;
      frameSpec.lines = 400;
      frameSpec.stepX = frameSpec.stepY = dpi <= 1200 ? 1 : dpi == 2400 ? 2 : 4;
      frameSpec.dy = -2;
      const Frame f = MakeFrame(frameSpec);
      const FramePaths paths = WriteFrameFiles(f);
      sSeenDy = 99;
      EXPECT_EQ(Murl1Execute(&paths.visibleSpec, &f.vis, &paths.irSpec, &f.ir, 0x1400000,
                             container.data(), UInt32(container.size()), kProduct, 2, 10, nullptr),
                kDustOK);
      EXPECT_EQ(sSeenDy, -2) << dpi << " " << int(inverted);
    }
  SetDustCoverStage(nullptr);
}
