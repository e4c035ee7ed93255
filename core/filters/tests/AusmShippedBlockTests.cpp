// The unsharp mask's block of the container the build generates, read as
// the callers read it: through the shared holder, for the scanner's own
// device name.
#include <gtest/gtest.h>

#include <memory>

#include "core/base/BundleResources.h"
#include "core/base/OrvelParam.h"
#include "core/device/tests/ScannerTestSupport.h"
#include "core/filters/AdaptiveUnsharpMask.h"

namespace {

struct Shipped {
  StBundleRes framework{kFrameworkBundleID};
  StCurResAndSetVXResFile current;
  ScannerIop iop;
  StReadParamFile param;
  UInt8 name[CScanner::kDeviceNameSize + 8] = {};

  Shipped() { CIop::GetIop()->GetScanner()->GetDeviceName(name); }

  UInt8 Load(tagAUSM_SETTINGS* s, const tagAUSM_PARAM& p, UInt32 resolution) {
    tagAUSM_IMAGE_INFO image{100, 300, 10, resolution, resolution, 3, 8};
    std::vector<UInt8> copy(param.GetData(), param.GetData() + param.GetDataSize());
    return AusmParamAccess(s, &image, &p, name, copy.data(), UInt32(copy.size()), kAusmLoad);
  }
};

}  // namespace

// Every key the preview and the final scan produce finds its entry at every
// resolution, with the sharpening on except where the user's switch is off.
TEST(AusmShippedBlock, EveryCallerKeyFindsItsEntry) {
  Shipped shipped;
  ASSERT_NE(shipped.param.GetData(), nullptr) << shipped.param.GetError();
  auto s = std::make_unique<tagAUSM_SETTINGS>();
  for (UInt8 film : {0, 1})
    for (UInt8 negative : {0, 1})
      for (UInt8 filmMode : {0, 1, 2})
        for (UInt16 variant : {0, 1})
          for (UInt16 type : {0x0000, 0x1001, 0x2000, 0x3001, 0xF000})
            for (UInt32 resolution : {50u, 300u, 2400u, 9600u}) {
              const tagAUSM_PARAM p{film, filmMode, negative, type, variant, 1};
              ASSERT_EQ(shipped.Load(s.get(), p, resolution), kAusmOK)
                  << int(film) << int(negative) << int(filmMode) << variant << " " << type << " "
                  << resolution;
              const bool switchedOff = film == 1 && filmMode == 1;
              EXPECT_EQ(s->ausm.enabled, switchedOff ? 0u : 1u);
              EXPECT_EQ(s->seep.enabled, 0u);
              EXPECT_EQ(s->ausm.shape, 1u);
              EXPECT_GT(s->ausm.channel[1].sharpening, 0);
              EXPECT_LE(s->ausm.channel[1].sharpening, 100);
            }
}

// A whole final-scan road over the shipped settings: one row in, one row
// out, every row delivered once.
TEST(AusmShippedBlock, FinalScanRoad) {
  Shipped shipped;
  ASSERT_NE(shipped.param.GetData(), nullptr);
  const tagAUSM_PARAM p{0, 0, 0, 0x3001, 0, 1};
  tagAUSM_IMAGE_INFO image{64, 64 * 3, 40, 600, 600, 3, 8};
  ASSERT_EQ(AusmInit(shipped.param.GetData(), shipped.param.GetDataSize(), shipped.name, &p, &image,
                     &image),
            kAusmOK);
  std::vector<UInt8> row(image.rowBytes), line(image.rowBytes);
  UInt32 out = 0;
  for (UInt32 y = 0; out < image.height && y < 100; ++y) {
    tagAUSM_IMAGE_INFO band = image;
    band.height = y < image.height ? 1 : 0;
    for (UInt32 x = 0; x < image.rowBytes; ++x) row[x] = UInt8((x / 3 + y) % 16 < 8 ? 40 : 200);
    ASSERT_EQ(AusmExec(row.data(), image.rowBytes, &band, line.data(), image.rowBytes, &band),
              kAusmOK);
    out += band.height;
  }
  EXPECT_EQ(out, image.height);
  EXPECT_EQ(AusmEnd(), kAusmOK);
}
