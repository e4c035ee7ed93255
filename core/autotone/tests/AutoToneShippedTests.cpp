// The automatic tone block of the container the build generates: every
// source and resolution finds its tuning, and the synthetic pages it was
// tuned on are told apart; an image object reaches the module through the
// shared container holder.
#include <gtest/gtest.h>

#include <memory>

#include "core/autotone/AutoToneInternal.h"
#include "core/autotone/SecondBaseGamma.h"
#include "core/autotone/tests/StadTestSupport.h"
#include "core/autotone/tests/SyntheticPages.h"
#include "core/base/BundleResources.h"
#include "core/base/OrvelParam.h"
#include "core/device/tests/ScannerTestSupport.h"
#include "core/image/CImage.h"
#include "core/image/UImage.h"
#include "core/image/tests/ImageTestSupport.h"
#include "emulator/Content.h"

using namespace stadtest;

namespace {

// Runs the automatic tone module on the container that ships with the build, using synthetic pages
// and the emulator's chart. Shipped opens the resources, reads the container and asks the scanner
// for its device name; the tests pass that name and the container's bytes to the module. Some
// tests call the module directly through Make or DocumentTypeRecognize, others go through CImage,
// which takes the device name from static state that must be set first. Version-11 curves are
// reached either by option 4 or by a patched copy of the container.
struct Shipped {
  // Members are constructed from top to bottom and destroyed in reverse, so the resource and
  // scanner objects are in place before param is built and outlive it. Keep this order.
  StBundleRes framework{kFrameworkBundleID};
  StCurResAndSetVXResFile current;
  ScannerIop iop;
  StReadParamFile param;
  // Zeroed and longer than the device name size, so a name that fills its whole field is still
  // followed by a zero.
  UInt8 name[CScanner::kDeviceNameSize + 8] = {};

  // The body runs after all members are constructed, so iop already exists when the scanner is
  // asked through CIop.
  Shipped() { CIop::GetIop()->GetScanner()->GetDeviceName(name); }
  UInt32 Size() const { return UInt32(param.GetDataSize()); }
  // The pointer comes from param, so the tests keep their Shipped object alive for as long as they
  // use it.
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
    // The parameters are loaded into the context's own IPPforSTAD, so one object holds both
    // results.
    ASSERT_EQ(LoadParameterOfSTAD(&ctx, shipped.name, &info, &ctx.IPPforSTAD, &stamp,
                                  shipped.Size(), shipped.Data()),
              kStadOK)
        << std::hex << source;
    const tagSTAD_PARAMS& p = ctx.IPPforSTAD;
    EXPECT_EQ(p.ParamFormat, UInt32(kStadParamLong));
    EXPECT_GT(p.CriteriaLogBaseClip, 2.41f);
    EXPECT_NE(p.fPhotoParameterD1, 0.0);
    for (int k = 0; k < 5; ++k) EXPECT_EQ(p.GammaAlgorithm[k], 1) << k;
    // The outer limits and their inner neighbours are tried even if no criterion has an edge
    // there.
    std::vector<UInt32> resolutions = {50, 51, 9599, 9600};
    for (UInt16 c = 0; c < p.NumberOfCriteria; ++c) {
      for (UInt32 edge : {p.Criteria[c].resolution_min, p.Criteria[c].resolution_max}) {
        // An edge of 299 adds 298, 299 and 300, so a gap of a single dpi between two criteria
        // would be found. Neighbours such as 49 or 9601 are dropped below because they lie outside
        // the supported range.
        for (UInt32 r : {edge - 1, edge, edge + 1}) {
          if (r >= 50 && r <= 9600) resolutions.push_back(r);
        }
      }
    }
    for (UInt32 r : resolutions) {
      // A fresh copy for each resolution, since selection writes the chosen factors into the
      // structure it is given.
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
  // Tinted text counts as text. The kinds not named here, dark and light photos among them, must
  // come out as photos.
  const UInt16 expected = kind == Kind::kText || kind == Kind::kTintedText ? kStadDocText
                          : kind == Kind::kIllustration                    ? kStadDocIllustration
                                                                           : kStadDocPhoto;
  for (UInt32 dpi : {75u, 300u}) {
    // The page is rendered once for each resolution in its richest form and then converted, so the
    // four grey, colour, 8-bit and 16-bit variants show the same content. With two resolutions
    // that makes eight checks for each kind.
    const Image page = Render(kind, dpi, 3, 16);
    for (UInt16 colors : {1, 3}) {
      for (UInt16 bits : {8, 16}) {
        const Image im = Convert(page, colors, bits);
        UInt16 type = 0;
        ASSERT_EQ(DocumentTypeRecognize(0, shipped.name, &im.info, im.pixels.data(), &type,
                                        shipped.Size(), shipped.Data()),
                  kStadOK);
        // Only the top four bits hold the main type. The lower bits carry further detail, such as
        // the curve version, and are left out of the comparison.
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
                           // GoogleTest accepts only letters, digits and underscores in these
                           // names, so the spaces of the kind names are replaced.
                           for (char& c : n) c = c == ' ' ? '_' : c;
                           return n;
                         });

namespace {

class StadImageTest : public imagetest::ImageCacheTest {
 protected:
  static constexpr SInt16 kW = 637, kH = 876;

  void SetUp() override {
    ImageCacheTest::SetUp();
    UImage::Initialize();
  }

  // The emulator's glass chart as a 75 dpi colour preview, kH x kW.
  static void LoadChartPreview(CImage& image) {
    auto chart = emu::MakeGlassChart();
    const size_t n = size_t(kW);
    std::vector<int32_t> xs(n);
    // Each preview pixel samples the middle of a 32 by 32 cell of the chart: column 0 reads
    // position 16 and column 636 reads 20368. At 75 dpi this amounts to 2400 chart positions to
    // the inch.
    for (SInt16 x = 0; x < kW; ++x) xs[size_t(x)] = 32 * x + 16;
    std::vector<UInt8> rows(n * size_t(kH) * 3), r(n), g(n), b(n);
    for (SInt16 y = 0; y < kH; ++y) {
      chart->Row(32 * y + 16, xs.data(), UInt32(kW), r.data(), g.data(), b.data(), nullptr);
      for (size_t x = 0; x < n; ++x) {
        // Chart rows arrive as separate red, green and blue planes, while the image takes them
        // interleaved, three bytes a pixel and no padding between rows. The image given must
        // therefore be 8-bit colour and kW pixels wide.
        UInt8* p = rows.data() + (size_t(y) * n + x) * 3;
        p[0] = r[x], p[1] = g[x], p[2] = b[x];
      }
    }
    image.SetRawData(0, kH, rows.data());
  }
};

}  // namespace

// The emulator's glass chart as a 75 dpi preview: the image object hands it
// to the module with the shipped container and gets a document type.
TEST_F(StadImageTest, ChartPreviewGetsADocumentType) {
  Shipped shipped;
  // The name belongs to the class, not to one image, and GetDocumentType has no parameter for it,
  // so it has to be set before the call.
  CImage::SetDeviceName(reinterpret_cast<const char*>(shipped.name));
  CImage image(imagetest::R(0, 0, kH, kW), 75, 8, 3, 0, kImageReflective, 0);
  LoadChartPreview(image);
  const UInt16 type = image.GetDocumentType(75, Rect{0, 0, kH, kW}, nullptr);
  EXPECT_NE(type & 0xF000, kStadDocUnknown) << std::hex << type;
  // A type with no main part at all would pass the check for the unknown type, so zero is ruled
  // out separately.
  EXPECT_NE(type & 0xF000, 0);
}

namespace {

struct Curves {
  UInt8 status;
  tagSTAD_GAMMA_INFO gamma{};
  // Room for three tables of 65536 entries whatever the image's colours. The table of channel t
  // starts at t * 65536.
  std::vector<UInt16> tables = std::vector<UInt16>(3 * 65536, 0x5A5A);
};

Curves Make(const Shipped& shipped, const Image& im, UInt8 option) {
  Curves c;
  c.status = AdaptiveGammaGenerate(&option, shipped.name, &im.info, im.pixels.data(), &c.gamma,
                                   c.tables.data(), shipped.Size(), shipped.Data());
  return c;
}

// For 16-bit images only: samples are interleaved with the low byte first, and rows are
// BytesPerLine apart. In a colour image, x = 2 and c = 1 lead to bytes 14 and 15 of the row.
UInt32 Sample(const Image& im, UInt32 x, UInt32 y, int c) {
  const UInt8* p =
      im.pixels.data() + size_t(y) * im.info.BytesPerLine + size_t(x) * im.info.Colors * 2;
  return UInt32(p[2 * c]) | UInt32(p[2 * c + 1]) << 8;
}

// The curves never fall, and at most 1 % of the samples of each end is
// clipped to black or to white.
void ExpectEndsKept(const Curves& c, const Image& im) {
  const int colors = im.info.Colors;
  for (int t = 0; t < colors; ++t) {
    // A failed ASSERT leaves only this helper, not the test that called it, so the clipping counts
    // below are skipped but the caller goes on.
    for (UInt32 j = 1; j < 65536; ++j)
      ASSERT_GE(c.tables[t * 65536 + j], c.tables[t * 65536 + j - 1]);
  }
  // Counts run over all channels together, so the limit applies to the whole image and not to each
  // colour. An image without samples gives 0 / 0, which is not a number and fails both
  // comparisons.
  UInt64 black = 0, white = 0, samples = 0;
  for (UInt32 y = 0; y < im.info.ImageLength; ++y) {
    for (UInt32 x = 0; x < im.info.ImageWidth; ++x) {
      for (int ch = 0; ch < colors; ++ch) {
        // Each channel is looked up in its own table, with the 16-bit sample itself as the index.
        const UInt16 out = c.tables[size_t(ch) * 65536 + Sample(im, x, y, ch)];
        black += out == 0, white += out == 65535, ++samples;
      }
    }
  }
  EXPECT_LE(double(black) / samples, 0.01);
  EXPECT_LE(double(white) / samples, 0.01);
}

// The shipped container with every kind's curve selector at version 11.
std::vector<UInt8> Version11Container(const Shipped& shipped) {
  // The patch goes into a copy, so the shipped bytes stay as they are for other calls.
  std::vector<UInt8> copy(shipped.Data(), shipped.Data() + shipped.Size());
  UInt32 stamp = 0, size = 0, offset = 0;
  if (SeekImageProcessingSubParameterBlock(0x10500, shipped.name, kStadSourceReflective,
                                           UInt32(copy.size()), copy.data(), &stamp, &size,
                                           &offset) != kStadOK) {
    // An empty result means that the sub-block was not found; callers must test for it before
    // using the data.
    return {};
  }
  // Bytes 140 to 143 of the sub-block hold the curve selectors, which are 1 in the shipped block.
  // Only the sub-block of the reflective source is changed, so film sources do not get version 11
  // through this copy.
  for (int k = 0; k < 4; ++k) copy[offset + 140 + k] = 2;
  return copy;
}

}  // namespace

// Photos keep their shadows and highlights with either curve version.
class StadShippedPhotoCurves : public ::testing::TestWithParam<Kind> {};

TEST_P(StadShippedPhotoCurves, KeepShadowAndHighlightDetail) {
  Shipped shipped;
  const Kind kind = GetParam();
  const Image page = Render(kind, 75, 3, 16);
  // Options 3 and 4 both treat the page as a photo; option 4 also asks for the version-11 curve.
  for (UInt8 option : {3, 4}) {
    for (UInt16 colors : {1, 3}) {
      const Image im = Convert(page, colors, 16);
      const Curves c = Make(shipped, im, option);
      SCOPED_TRACE(testing::Message()
                   << KindName(kind) << " " << colors << " option " << int(option));
      ASSERT_EQ(c.status, kStadOK);
      // The version bits are masked out, because option 4 sets 0x0100 and option 3 is held to the
      // same main type.
      EXPECT_EQ(c.gamma.DocType & 0xF000, kStadDocPhoto);
      ExpectEndsKept(c, im);
    }
  }
}

// An illustration whose paper is most of the page keeps the paper off full
// white under the version-11 curve as well.
TEST(StadShippedCurves, Version11IllustrationKeepsItsPaper) {
  Shipped shipped;
  const std::vector<UInt8> v11 = Version11Container(shipped);
  ASSERT_FALSE(v11.empty());
  const Image im = Render(Kind::kIllustration, 75, 3, 16);
  Curves c;
  const UInt8 option = 0;
  // Called directly because Make passes the shipped container, and this test needs the patched
  // one.
  c.status = AdaptiveGammaGenerate(&option, shipped.name, &im.info, im.pixels.data(), &c.gamma,
                                   c.tables.data(), UInt32(v11.size()), v11.data());
  ASSERT_EQ(c.status, kStadOK);
  // The wider mask keeps the version digit, so the check covers both the illustration type and the
  // use of version 11.
  EXPECT_EQ(c.gamma.DocType & 0xFF00, kStadDocIllustration | 0x0100);
  ExpectEndsKept(c, im);
}

INSTANTIATE_TEST_SUITE_P(Set, StadShippedPhotoCurves,
                         ::testing::Values(Kind::kPhoto, Kind::kDarkPhoto, Kind::kLightPhoto,
                                           Kind::kFlatPhoto, Kind::kHighKeyPhoto),
                         [](const auto& info) {
                           std::string n = KindName(info.param);
                           // This set includes kinds whose names may hold hyphens, which
                           // GoogleTest does not accept in a test name either.
                           for (char& c : n) c = (c == ' ' || c == '-') ? '_' : c;
                           return n;
                         });

// Text pages: the paper goes to white and the ink near black, one curve
// for all three colours.
TEST(StadShippedCurves, TextPagesPutPaperAtWhiteAndInkNearBlack) {
  Shipped shipped;
  struct Case {
    Kind kind;
    double paper;  // grey level of the paper
  };
  // Grey is 0.3 red, 0.59 green and 0.11 blue. Plain text paper comes to 0.9289 and dark text
  // paper to 0.5478.
  const Case cases[] = {{Kind::kText, 0.3 * 0.93 + 0.59 * 0.93 + 0.11 * 0.92},
                        {Kind::kTintedText, 0.3 * 0.86 + 0.59 * 0.8 + 0.11 * 0.62},
                        {Kind::kDarkText, 0.3 * 0.55 + 0.59 * 0.55 + 0.11 * 0.53}};
  for (const Case& k : cases) {
    const Image page = Render(k.kind, 75, 3, 16);
    const Image grey = Convert(page, 1, 16);
    const Curves c = Make(shipped, grey, 1);
    SCOPED_TRACE(KindName(k.kind));
    ASSERT_EQ(c.status, kStadOK);
    EXPECT_TRUE(c.gamma.DocType == 0x1000 || c.gamma.DocType == 0x1008)
        << std::hex << c.gamma.DocType;
    // The paper's grey level is the index into the curve. For dark text, entry 35900 must be
    // lifted to at least 95 % of full white, about 62258.
    EXPECT_GE(c.tables[UInt32(k.paper * 65535)], 0.95 * 65535);
    // Ink is taken at a tenth of full scale, entry 6553, and the curve may not make it lighter
    // than that.
    EXPECT_LE(c.tables[UInt32(0.1 * 65535)], 0.10 * 65535);
  }
  const Image colour = Render(Kind::kText, 300, 3, 16);
  const Curves c = Make(shipped, colour, 0);
  ASSERT_EQ(c.status, kStadOK);
  EXPECT_EQ(c.gamma.DocType & 0xF000, kStadDocText);
  EXPECT_EQ(c.gamma.NumberOfGammaTable, 3u);
  // The second and third tables are each compared with the first; separate curves would shift the
  // colour of the paper and the ink.
  EXPECT_TRUE(std::equal(c.tables.begin(), c.tables.begin() + 65536, c.tables.begin() + 65536));
  EXPECT_TRUE(std::equal(c.tables.begin(), c.tables.begin() + 65536, c.tables.begin() + 2 * 65536));
}

TEST(StadShippedCurves, ColourPhotoEndToEnd) {
  Shipped shipped;
  const Image im = Render(Kind::kPhoto, 300, 3, 16);
  const Curves c = Make(shipped, im, 0);
  ASSERT_EQ(c.status, kStadOK) << StadStatusText(c.status);
  // With this mask a version-11 curve would fail, as it adds 0x0100 to the type.
  EXPECT_EQ(c.gamma.DocType & 0xFF00, kStadDocPhoto);
  EXPECT_EQ(c.gamma.NumberOfGammaTable, 3u);
}

// The second base gamma of every source is the image's own base second
// gamma for that source, colour and grey.
TEST_F(StadImageTest, SecondBaseGammaEqualsTheImagesBaseCurves) {
  Shipped shipped;
  struct Source {
    UInt16 option;
    EImageClass imageClass;
  };
  for (Source s :
       {Source{kStadSourceReflective, kImageReflective},
        Source{kStadSourcePositiveFilm, kImageFilm}, Source{kStadSourceNegativeFilm, kImageFilm}}) {
    for (UInt16 colors : {1, 3}) {
      CImage image(imagetest::R(0, 0, 60, 60), 75, 8, colors, 0, s.imageClass, 0);
      UInt16* base[3] = {};
      image.Get2ndBaseGamma(&base[0], &base[1], &base[2]);
      const tagL2BG_GAMMA_REQUEST request{0, s.option, 0, colors, 1, 16, 16};
      tagL2BG_GAMMA_INFO result{};
      std::vector<UInt16> tables(3 * 65536);
      UInt32 bytes = 0;
      ASSERT_EQ(LoadSecondBaseGamma(shipped.name, &request, &result, &bytes, tables.data(),
                                    shipped.Size(), shipped.Data()),
                kStadOK);
      // Only as many tables as there are colours are compared, so a grey image uses base[0] alone.
      for (int t = 0; t < colors; ++t) {
        EXPECT_TRUE(
            std::equal(tables.begin() + t * 65536, tables.begin() + (t + 1) * 65536, base[t]))
            << std::hex << s.option << " " << colors << " table " << t;
      }
    }
  }
}

// The chart preview gets automatic curves and no automatic-tone error.
TEST_F(StadImageTest, ChartPreviewGetsAutomaticCurves) {
  Shipped shipped;
  CImage::SetDeviceName(reinterpret_cast<const char*>(shipped.name));
  CImage image(imagetest::R(0, 0, kH, kW), 75, 8, 3, 0, kImageReflective, 0);
  LoadChartPreview(image);
  TRect<double> area(0, 0, kH, kW);
  EXPECT_TRUE(image.AdaptiveGammaGenerate(&area, true, false));
  // The return value and the stored error are checked separately, so an error kept by the image is
  // noticed even if the call reports success.
  EXPECT_EQ(image.GetStadError(), 0);
  // The curves are shared by the class, so they are read straight after the call, before another
  // image can replace them.
  const UInt16* curves = CImage::GetSharedSTADGamma();
  bool identity = true;
  // Steps of 251 test 262 entries of the first table, and the loop stops at the first one that
  // differs from its index.
  for (UInt32 j = 0; j < 65536 && identity; j += 251) identity = curves[j] == j;
  EXPECT_FALSE(identity) << "automatic curves, not the base ones";
}

// Version-11 curves end to end: forced for the photo kind by option 4, and
// through a container whose selectors ask for them for every kind.
TEST(StadShippedCurves, Version11EndToEnd) {
  Shipped shipped;
  const Image im = Render(Kind::kPhoto, 75, 3, 16);
  const Curves forced = Make(shipped, im, 4);
  ASSERT_EQ(forced.status, kStadOK) << StadStatusText(forced.status);
  EXPECT_EQ(forced.gamma.DocType & 0xFF00, kStadDocPhoto | 0x0100);

  const std::vector<UInt8> copy = Version11Container(shipped);
  ASSERT_FALSE(copy.empty());
  for (UInt8 option : {2, 8, 12}) {
    Curves c;
    c.status = AdaptiveGammaGenerate(&option, shipped.name, &im.info, im.pixels.data(), &c.gamma,
                                     c.tables.data(), UInt32(copy.size()), copy.data());
    ASSERT_EQ(c.status, kStadOK) << int(option);
    // Only the version digit is compared, so the main type may differ from one option to the next.
    EXPECT_EQ(c.gamma.DocType & 0x0F00, 0x0100) << int(option);
  }
}
