// The files the build lays out in its local domain, read the way the
// framework reads them.

#include <gtest/gtest.h>
#include <lcms2.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "core/base/BundleResources.h"
#include "core/base/ThresholdFiles.h"
#include "core/twain/CIop.h"

namespace fs = std::filesystem;

namespace {

class TestIop : public CIop {
 public:
  SInt16 GetFolderMdata(SInt16*, SInt32*) override { return -1; }
  OSErr Initialize() override { return noErr; }
  OSErr SetupCapabilities() override { return noErr; }
  void CloseDriver() override {}
};

fs::path Local() { return std::getenv("VELLUMIX_LOCAL_DOMAIN"); }
fs::path Profiles() { return Local() / "Library" / "ColorSync" / "Profiles"; }
fs::path DriverFolder() { return Local() / "Library" / "Preferences" / "Quillect 7100R"; }

std::vector<unsigned char> Bytes(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::vector<unsigned char>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::string Code(const std::vector<unsigned char>& b, size_t at) { return std::string(b.begin() + long(at), b.begin() + long(at) + 4); }

}  // namespace

// The colour matching's search keeps a source profile of major version 2 and
// class "scnr", and a destination of major version 2, class "mntr" or
// "prtr" and data colour space "RGB ".
TEST(ShippedData, ProfilesPassTheSearchFiltersAndMatchToSRGB) {
  struct Case {
    const char* file;
    const char* cls;
  };
  const Case cases[] = {{"Quillect 7100R Reflective.icc", "scnr"},
                        {"Quillect 7100R Negative.icc", "scnr"},
                        {"Quillect 7100R Positive.icc", "scnr"},
                        {"Quillect 7100R Model 2 Reflective.icc", "scnr"},
                        {"sRGB Display.icc", "mntr"}};
  cmsHPROFILE display = cmsOpenProfileFromFile((Profiles() / "sRGB Display.icc").c_str(), "r");
  ASSERT_NE(display, nullptr);
  for (const Case& c : cases) {
    std::vector<unsigned char> b = Bytes(Profiles() / c.file);
    ASSERT_GE(b.size(), 128u) << c.file;
    EXPECT_EQ(b[8], 2) << c.file;  // major version
    EXPECT_EQ(Code(b, 12), c.cls) << c.file;
    EXPECT_EQ(Code(b, 16), "RGB ") << c.file;
    EXPECT_EQ(Code(b, 36), "acsp") << c.file;
    cmsHPROFILE profile = cmsOpenProfileFromMem(b.data(), cmsUInt32Number(b.size()));
    ASSERT_NE(profile, nullptr) << c.file;
    EXPECT_LT(cmsGetProfileVersion(profile), 3.0) << c.file;
    // A neutral profile: matching to the display leaves colours as they are.
    cmsHTRANSFORM t = cmsCreateTransform(profile, TYPE_RGB_8, display, TYPE_RGB_8, INTENT_PERCEPTUAL, 0);
    ASSERT_NE(t, nullptr) << c.file;
    const unsigned char in[4][3] = {{0, 0, 0}, {255, 255, 255}, {200, 40, 90}, {12, 128, 240}};
    unsigned char out[4][3];
    cmsDoTransform(t, in, out, 4);
    for (int i = 0; i < 4; ++i) {
      for (int ch = 0; ch < 3; ++ch) EXPECT_NEAR(out[i][ch], in[i][ch], 2) << c.file << " " << i;
    }
    cmsDeleteTransform(t);
    cmsCloseProfile(profile);
  }
  cmsCloseProfile(display);
}

TEST(ShippedData, ThresholdFilesReadThroughTheirReaders) {
  StBundleRes framework{kFrameworkBundleID};
  StCurResAndSetVXResFile current;
  TestIop iop;
  STHRESHOLD_DATA levels{};
  ASSERT_EQ(GetFileThreshold(&levels), noErr);
  EXPECT_EQ(levels.level[2], 128);
  EXPECT_EQ(levels.level[10], 128);
  EXPECT_EQ(levels.level[11], 0);
  SBinalizeThrData binarize{};
  ASSERT_EQ(GetBinalizeData(&binarize), noErr);
  EXPECT_EQ(binarize.value[0], 32);
  EXPECT_EQ(binarize.value[8], 2);
  EXPECT_FALSE(fs::exists(DriverFolder() / "Quillect 7100R User Thresholds.txt"));
}

// Until film frame detection brings its keys, the file is valid and holds
// only comments.
TEST(ShippedData, FilmFrameFileHoldsNoKeys) {
  for (const char* name : {"Quillect 7100R Frames.txt", "Quillect 7100R Model 2 Frames.txt"}) {
    std::ifstream in(DriverFolder() / name);
    ASSERT_TRUE(in) << name;
    std::string line;
    int lines = 0;
    while (std::getline(in, line)) {
      ++lines;
      EXPECT_TRUE(line.empty() || line[0] == '#') << line;
    }
    EXPECT_GT(lines, 0);
  }
}
