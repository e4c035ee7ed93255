// The modules the preview hands its pixels to, reached through the image:
// colour matching between installed profiles, colour masking from the
// parameter database and the adaptive unsharp mask over the shipped
// container.
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <vector>

#include "core/device/ParamDB.h"
#include "core/image/CImage.h"
#include "core/image/CMMProfInfo.h"
#include "core/image/ColorMasking.h"
#include "core/image/ColorMatching.h"
#include "core/image/ImageModules.h"
#include "core/image/UImage.h"
#include "core/image/tests/ImageTestSupport.h"
#include "core/image/tests/ProfileTestSupport.h"
#include "platform/classlib/LGWorld.h"

namespace fs = std::filesystem;
using imagetest::R;

namespace {

using Rgb = std::array<int, 3>;

class ImageModuleTest : public imagetest::DriverTest {
 protected:
  void SetUp() override {
    DriverTest::SetUp();
    UImage::Initialize();
    identity.resize(kGammaCurveEntries);
    for (UInt32 i = 0; i < kGammaCurveEntries; ++i) identity[i] = UInt16(i);
  }
  void TearDown() override {
    delete db_;
    CImage::SetDeviceName("");
    UImage::Terminate();
    DriverTest::TearDown();
  }

  // A reflective colour preview with neutral tone curves whose raw rows
  // are the given rows of 8-bit RGB.
  std::unique_ptr<CImage> Preview(SInt16 h, SInt16 w, const std::vector<UInt8>& rows,
                                  EImageClass kind = kImageReflective) {
    auto image = std::make_unique<CImage>(R(0, 0, h, w), 75, 8, 3, 0, kind, 0);
    const UInt16* c = identity.data();
    image->SetToneCurve(c, c, c, false);
    image->SetRawData(0, h, const_cast<UInt8*>(rows.data()));
    return image;
  }
  static Rgb At(const CImage& image, SInt32 h, SInt32 v) {
    UInt8 p[4];
    std::memcpy(p, image.GetImage()->GetPixelAddr(h, v), 4);
    return {p[1], p[2], p[3]};
  }

  std::vector<UInt16> identity;
  CParamDB* db_ = nullptr;
};

// A module that gives each band back unchanged.
struct PassThrough {
  static UInt8 Init(const void*, UInt32, const UInt8*, const tagAUSM_PARAM*,
                    const tagAUSM_IMAGE_INFO*, const tagAUSM_IMAGE_INFO*) {
    return 0;
  }
  static UInt8 Exec(const void* source, UInt32 size, const tagAUSM_IMAGE_INFO* in,
                    void* destination, UInt32, tagAUSM_IMAGE_INFO* out) {
    out->height = in->height;
    if (in->height) std::memcpy(destination, source, size);
    return 0;
  }
  static UInt8 End() { return 0; }
  static void Install() {
    ImageModules().ausmInit = &Init;
    ImageModules().ausmExec = &Exec;
    ImageModules().ausmEnd = &End;
  }
};

}  // namespace

TEST_F(ImageModuleTest, ColourMatchingConvertsBetweenTheChosenProfiles) {
  const fs::path profiles = local_ / "Library/ColorSync/Profiles";
  fs::create_directories(profiles);
  const auto install = [&](const char* name, const imagetest::SProfileSpec& s) {
    const auto bytes = imagetest::MakeProfile(s);
    std::ofstream(profiles / name, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
  };
  install("scanner.icc", {.gamma = 1.0});
  install("monitor.icc", {.cls = cmsSigDisplayClass, .description = "Monitor", .gamma = 2.2});
  SCMMProfInfo source{}, destination{};
  imagetest::SetName(source, "scanner.icc");
  imagetest::SetName(destination, "monitor.icc");
  ASSERT_EQ(GetProfileNameAndHeader(&source, 0), noErr);
  ASSERT_EQ(GetProfileNameAndHeader(&destination, 0), noErr);

  const std::vector<UInt8> rows(8 * 8 * 3, 0x30);
  auto image = Preview(8, 8, rows);
  image->SetColorSetting(kColorSettingColorSync, false, &source, &destination);
  const UInt32 calls = cmm_MatchCount();
  ASSERT_EQ(image->ImageProcessing(0, 8, true, true), noErr);
  EXPECT_EQ(cmm_MatchCount() - calls, 8u) << "one call per row";
  const Rgb matched = At(*image, 3, 3);
  EXPECT_EQ(cmm_OpenProfileCount(), 0u);

  // The same render with the monitor's profile gone goes on unmatched.
  fs::remove(profiles / "monitor.icc");
  const UInt32 before = cmm_MatchCount();
  ASSERT_EQ(image->ImageProcessing(0, 8, true, true), noErr);
  EXPECT_EQ(cmm_MatchCount(), before);
  const Rgb plain = At(*image, 3, 3);
  // Linear samples encoded for a 2.2 display come out lighter.
  for (int c = 0; c < 3; ++c) EXPECT_GT(matched[c], plain[c] + 20) << c;
  EXPECT_EQ(matched[0], matched[1]);
  EXPECT_EQ(matched[1], matched[2]);
}

TEST_F(ImageModuleTest, ColourMaskingAppliesTheDatabaseTableOfTheKey) {
  // One record: red doubled, green negated, blue kept (scale 1000).
  std::vector<UInt8> record(kMaskingRecordSize, 0);
  const auto put = [&](int at, SInt16 v) {
    record[at * 2] = UInt8(UInt16(v) >> 8);
    record[at * 2 + 1] = UInt8(v);
  };
  put(0, 2000), put(10, -1000), put(20, 1000), put(27, 1000);
  std::ofstream(driverFolder / "Mask.dat", std::ios::binary)
      .write(reinterpret_cast<const char*>(record.data()), std::streamsize(record.size()));

  std::vector<UInt8> rows(4 * 4 * 3);
  for (size_t i = 0; i < rows.size(); i += 3) rows[i] = 0x40, rows[i + 1] = 0x80, rows[i + 2] = 0x60;
  auto image = Preview(4, 4, rows);
  ASSERT_EQ(image->ImageProcessing(0, 4, true, true), noErr);
  const Rgb plain = At(*image, 1, 1);

  db_ = new CParamDB;
  const auto add = [&](SInt16 id, UInt8 negative) {
    SPDBDesc d;
    d.type = kSoftMaskingRecordType;
    d.id = id;
    d.value = 2;  // colour
    d.mode = negative;
    d.flags = kSoftMaskingFlag;
    d.fileName[0] = 8;
    std::memcpy(d.fileName + 1, "Mask.dat", 8);
    d.offset = 0;
    d.size = kMaskingRecordSize;
    d.swap = kPDBSwap16;
    db_->AddData(d);
  };
  add(1, 0);  // film only: the reflective preview is not masked
  ASSERT_EQ(image->ImageProcessing(0, 4, true, true), noErr);
  EXPECT_EQ(At(*image, 1, 1), plain);

  add(0, 0);
  ASSERT_EQ(image->ImageProcessing(0, 4, true, true), noErr);
  const Rgb masked = At(*image, 1, 1);
  EXPECT_GT(masked[0], plain[0]);
  EXPECT_EQ(masked[1], 0);
  EXPECT_EQ(masked[2], plain[2]);
}

TEST_F(ImageModuleTest, UnsharpMaskSharpensWithTheShippedSettings) {
  // The generated container, in the scratch driver folder the holder reads.
  const fs::path built = fs::path(savedDomain_) / "Library/Preferences/Quillect 7100R";
  fs::copy_file(built / "Quillect 7100R Processing.dat", driverFolder / "Quillect 7100R Processing.dat",
                fs::copy_options::overwrite_existing);
  ImageModules().holdContainer = savedModules_.holdContainer;
  ImageModules().releaseContainer = savedModules_.releaseContainer;
  CImage::SetDeviceName("QLS-7100R       ");  // as the main window gives it from the scanner

  // A vertical edge: dark left half, light right half.
  const SInt16 size = 64;
  std::vector<UInt8> rows(size_t(size) * size * 3);
  for (size_t y = 0; y < size_t(size); ++y)
    for (size_t x = 0; x < size_t(size); ++x)
      std::memset(&rows[(y * size + x) * 3], x < size_t(size) / 2 ? 0x50 : 0xB0, 3);
  auto render = [&](EImageClass kind, bool unsharp, bool real) {
    const SImageModules modules = ImageModules();
    if (!real) PassThrough::Install();
    auto image = Preview(size, size, rows, kind);
    image->SetUnsharp(unsharp, false);
    EXPECT_EQ(image->ImageProcessing(0, size, true, true), noErr);
    ImageModules() = modules;
    std::vector<Rgb> row;
    for (SInt32 x = 0; x < size; ++x) row.push_back(At(*image, x, size / 2));
    return row;
  };

  const auto sharp = render(kImageReflective, true, true);
  const auto soft = render(kImageReflective, true, false);
  const int edge = size / 2;
  EXPECT_LT(sharp[edge - 1][1], soft[edge - 1][1]) << "the dark side gets darker at the edge";
  EXPECT_GT(sharp[edge][1], soft[edge][1]) << "the light side gets lighter";
  EXPECT_EQ(sharp[4], soft[4]) << "flat areas stay as they were";
  EXPECT_EQ(sharp[size - 5], soft[size - 5]);

  // Film whose unsharp switch is off still goes through the module, whose
  // entry for it leaves the rows as they are.
  EXPECT_EQ(render(kImageFilm, false, true), render(kImageFilm, false, false));

  // Without a container the render says the unsharp mask failed.
  fs::remove(driverFolder / "Quillect 7100R Processing.dat");
  auto image = Preview(size, size, rows);
  image->SetUnsharp(true, false);
  EXPECT_NE(image->ImageProcessing(0, size, true, true), noErr);
}
