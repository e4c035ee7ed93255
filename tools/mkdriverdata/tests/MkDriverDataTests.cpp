#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "tools/mkdriverdata/Container.h"
#include "tools/mkdriverdata/Description.h"
#include "tools/mkdriverdata/DriverData.h"

namespace fs = std::filesystem;
using namespace mkdriverdata;

namespace {

std::vector<ModuleBlock> Modules(const std::string& text) {
  Description d = Description::FromText("test.txt", text);
  return ReadModules(d);
}

std::string ErrorOf(const std::string& text) {
  try {
    Modules(text);
  } catch (const DescriptionError& e) {
    return e.what();
  }
  return "";
}

}  // namespace

TEST(MkDriverData, ModuleDescriptionGivesLittleEndianValues) {
  auto modules = Modules(R"(
    module 0x10100   # unsharp mask
      product "QLS-7100R" option 2 stamp 9
        ascii "AUPPSB  "
        u16 1 0x203
        i16 -2
        u32 0x04050607
        zero 2
        f32 1.5
      end
    end)");
  ASSERT_EQ(modules.size(), 1u);
  EXPECT_EQ(modules[0].id, 0x10100u);
  const ProductBlock& p = modules[0].products.at(0);
  EXPECT_EQ(p.productId, "QLS-7100R       ");
  EXPECT_EQ(p.option, 2);
  EXPECT_EQ(p.stamp, 9u);
  std::vector<std::uint8_t> want = {'A', 'U', 'P', 'P', 'S', 'B', ' ', ' ', 1, 0, 3, 2, 0xFE, 0xFF,
                                    7, 6, 5, 4, 0, 0, 0, 0, 0xC0, 0x3F};
  EXPECT_EQ(p.data, want);
}

TEST(MkDriverData, DescriptionFaultsNameTheirLine) {
  struct Case {
    const char* text;
    const char* message;
  };
  const Case cases[] = {
      {"module 1\n product \"A\"\n u8 256\n end\nend", "test.txt:3: 256 is out of range"},
      {"module 1\n product \"A\"\n u9 1\n end\nend", "test.txt:3: a value or \"end\" was expected"},
      {"module 1\n product \"12345678901234567\"\n end\nend", "longer than 16 bytes"},
      {"module 1\n product \"A\"\n u8 1", "unexpected end"},
      {"module 1\n product \"A\n", "unterminated string"},
      {"modul 1", "\"module\" was expected"},
  };
  for (const Case& c : cases) {
    EXPECT_NE(ErrorOf(c.text).find(c.message), std::string::npos) << c.text << " -> " << ErrorOf(c.text);
  }
  EXPECT_THROW(BuildContainer(Modules("module 1 end module 1 end")), DescriptionError);
}

TEST(MkDriverData, EmptyContainerIsAValidHeader) {
  std::vector<std::uint8_t> c = BuildContainer({});
  ASSERT_EQ(c.size(), 32u);
  EXPECT_EQ(std::string(c.begin(), c.begin() + 8), "VXIPPDEF");
  EXPECT_EQ(c[10], 1);  // version 0x10000
  EXPECT_EQ(c[12], 32);
}

// The files land under the names of the compiled string lists.
TEST(MkDriverData, GeneratesUnderTheStringListsNames) {
  fs::path root = fs::path(std::getenv("VELLUMIX_TEST_ROOT"));
  fs::path desc = root / "desc";
  fs::copy(fs::path(std::getenv("VELLUMIX_SOURCE_DIR")) / "resources" / "DriverData", desc,
           fs::copy_options::recursive);
  fs::remove_all(desc / "Processing");  // the one module below only
  fs::create_directories(desc / "Processing");
  std::ofstream(desc / "Processing" / "Grain.txt") << "module 0x10a00 product \"QLS-7100R\" u8 1 end end\n";
  std::ofstream(desc / "ParamDB.txt") << "file 3 u32 2 end\nfile 6 ramp16 3 end\n";
  Options o{VX_CORE_RSRC, (root / "domain").string(), desc.string()};
  std::vector<std::string> written = Generate(o);
  fs::path prefs = root / "domain" / "Library" / "Preferences" / "Quillect 7100R";
  EXPECT_TRUE(fs::is_regular_file(prefs / "Quillect 7100R Processing.dat"));
  EXPECT_TRUE(fs::is_regular_file(prefs / "Quillect 7100R Model 2 Processing.dat"));
  EXPECT_EQ(fs::file_size(prefs / "Quillect 7100R Processing.dat"), 32u + 16u + 32u + 32u + 1u);
  EXPECT_EQ(fs::file_size(prefs / "Quillect 7100R Model 2 Base Gamma.dat"), 4u);
  std::ifstream reflective(prefs / "Quillect 7100R Reflective.dat", std::ios::binary);
  std::string ramp((std::istreambuf_iterator<char>(reflective)), std::istreambuf_iterator<char>());
  EXPECT_EQ(ramp, std::string("\x00\x00\x7f\xff\xff\xff", 6));
  fs::path profiles = root / "domain" / "Library" / "ColorSync" / "Profiles";
  EXPECT_TRUE(fs::is_regular_file(profiles / "Quillect 7100R Negative.icc"));
  EXPECT_TRUE(fs::is_regular_file(profiles / "sRGB Display.icc"));
  EXPECT_TRUE(fs::is_regular_file(prefs / "Quillect 7100R Binarize Thresholds.txt"));
  EXPECT_TRUE(fs::is_regular_file(prefs / "Quillect 7100R Model 2 Frames.txt"));
  for (const std::string& f : written) EXPECT_TRUE(fs::exists(f)) << f;
  // A fault in a description leaves the files already there whole.
  std::ofstream(desc / "Processing" / "Grain.txt") << "module 0x10a00 product \"QLS-7100R\" u8 1\n";
  EXPECT_THROW(Generate(o), DescriptionError);
  EXPECT_EQ(fs::file_size(prefs / "Quillect 7100R Processing.dat"), 113u);
}
