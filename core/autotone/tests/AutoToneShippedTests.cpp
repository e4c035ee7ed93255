// The automatic tone block of the container the build generates: every
// source and resolution finds its tuning, and the synthetic pages it was
// tuned on are told apart; an image object reaches the module through the
// shared container holder.
#include <gtest/gtest.h>

#include <memory>

#include "core/autotone/tests/StadTestSupport.h"
#include "core/autotone/tests/SyntheticPages.h"
#include "core/device/tests/ScannerTestSupport.h"
#include "core/image/CImage.h"
#include "core/image/UImage.h"
#include "core/image/tests/ImageTestSupport.h"
#include "core/twain/BundleResources.h"
#include "core/twain/OrvelParam.h"
#include "emulator/Content.h"

using namespace stadtest;

namespace {

struct Shipped {
  StBundleRes framework{kFrameworkBundleID};
  StCurResAndSetVXResFile current;
  ScannerIop iop;
  StReadParamFile param;
  UInt8 name[CScanner::kDeviceNameSize + 8] = {};

  Shipped() { CIop::GetIop()->GetScanner()->GetDeviceName(name); }
  UInt32 Size() const { return UInt32(param.GetDataSize()); }
  const UInt8* Data() const { return reinterpret_cast<const UInt8*>(param.GetData()); }
};

}  // namespace

// Every source the callers put, at every criterion's edges and their
// neighbours from 50 to 9600 dpi.
TEST(StadShippedBlock, EverySourceAndResolutionFindsItsCriterion) {
  Shipped shipped;
  ASSERT_NE(shipped.Data(), nullptr) << shipped.param.GetError();
  for (UInt16 source : {kStadSourceReflective, kStadSourcePositiveFilm, kStadSourceNegativeFilm}) {
    tagSTAD_IMAGE_INFO info{};
    info.DevTypeOption = source;
    tagSTAD_CONTEXT ctx{};
    UInt32 stamp = 0;
    ASSERT_EQ(LoadParameterOfSTAD(&ctx, shipped.name, &info, &ctx.IPPforSTAD, &stamp,
                                  shipped.Size(), shipped.Data()),
              kStadOK)
        << std::hex << source;
    const tagSTAD_PARAMS& p = ctx.IPPforSTAD;
    EXPECT_EQ(p.ParamFormat, UInt32(kStadParamLong));
    EXPECT_GT(p.CriteriaLogBaseClip, 2.41f);
    EXPECT_NE(p.fPhotoParameterD1, 0.0);
    for (int k = 0; k < 5; ++k) EXPECT_EQ(p.GammaAlgorithm[k], 1) << k;
    std::vector<UInt32> resolutions = {50, 51, 9599, 9600};
    for (UInt16 c = 0; c < p.NumberOfCriteria; ++c) {
      for (UInt32 edge : {p.Criteria[c].resolution_min, p.Criteria[c].resolution_max}) {
        for (UInt32 r : {edge - 1, edge, edge + 1}) {
          if (r >= 50 && r <= 9600) resolutions.push_back(r);
        }
      }
    }
    for (UInt32 r : resolutions) {
      tagSTAD_PARAMS selected = p;
      info.XResolution = r;
      UInt16 count = 0;
      SInt16 index = -1;
      EXPECT_EQ(SelectParameterOfSTAD(&info, &selected, &count, &index), kStadOK) << r;
    }
  }
}

class StadShippedPages : public ::testing::TestWithParam<Kind> {};

// Every page of the tuning set, at 75 and 300 dpi, grey and colour, 8 and 16
// bits, is recognised as what it is.
TEST_P(StadShippedPages, AreRecognised) {
  Shipped shipped;
  ASSERT_NE(shipped.Data(), nullptr);
  const Kind kind = GetParam();
  const UInt16 expected = kind == Kind::kText || kind == Kind::kTintedText ? kStadDocText
                          : kind == Kind::kIllustration                    ? kStadDocIllustration
                                                                           : kStadDocPhoto;
  for (UInt32 dpi : {75u, 300u}) {
    const Image page = Render(kind, dpi, 3, 16);
    for (UInt16 colors : {1, 3}) {
      for (UInt16 bits : {8, 16}) {
        const Image im = Convert(page, colors, bits);
        UInt16 type = 0;
        ASSERT_EQ(DocumentTypeRecognize(0, shipped.name, &im.info, im.pixels.data(), &type,
                                        shipped.Size(), shipped.Data()),
                  kStadOK);
        EXPECT_EQ(type & 0xF000, expected) << KindName(kind) << " " << dpi << " dpi, " << colors
                                           << " x " << bits << ": " << std::hex << type;
      }
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Set, StadShippedPages,
                         ::testing::Values(Kind::kText, Kind::kTintedText, Kind::kIllustration,
                                           Kind::kPhoto, Kind::kDarkPhoto, Kind::kLightPhoto),
                         [](const auto& info) {
                           std::string n = KindName(info.param);
                           for (char& c : n) c = c == ' ' ? '_' : c;
                           return n;
                         });

namespace {

class StadImageTest : public imagetest::ImageCacheTest {
 protected:
  void SetUp() override {
    ImageCacheTest::SetUp();
    UImage::Initialize();
  }
};

}  // namespace

// The emulator's glass chart as a 75 dpi preview: the image object hands it
// to the module with the shipped container and gets a document type.
TEST_F(StadImageTest, ChartPreviewGetsADocumentType) {
  Shipped shipped;
  CImage::SetDeviceName(reinterpret_cast<const char*>(shipped.name));
  const SInt16 w = 637, h = 876;
  auto chart = emu::MakeGlassChart();
  std::vector<int32_t> xs(static_cast<size_t>(w));
  for (SInt16 x = 0; x < w; ++x) xs[size_t(x)] = 32 * x + 16;
  const size_t n = static_cast<size_t>(w);
  std::vector<UInt8> rows(n * size_t(h) * 3), r(n), g(n), b(n);
  for (SInt16 y = 0; y < h; ++y) {
    chart->Row(32 * y + 16, xs.data(), UInt32(w), r.data(), g.data(), b.data(), nullptr);
    for (SInt16 x = 0; x < w; ++x) {
      UInt8* p = rows.data() + (size_t(y) * w + size_t(x)) * 3;
      p[0] = r[size_t(x)], p[1] = g[size_t(x)], p[2] = b[size_t(x)];
    }
  }
  CImage image(imagetest::R(0, 0, h, w), 75, 8, 3, 0, kImageReflective, 0);
  image.SetRawData(0, h, rows.data());
  const UInt16 type = image.GetDocumentType(75, Rect{0, 0, h, w}, nullptr);
  EXPECT_NE(type & 0xF000, kStadDocUnknown) << std::hex << type;
  EXPECT_NE(type & 0xF000, 0);
}
