/*
 * Tests the lookup of processing parameters in a container and the loading of that container from
 * disk. The lookup tests build a small container in memory, spoil one field at a time and expect
 * LookupParamBlock to answer with the matching status. The loader tests write such containers to a
 * scratch folder and read them through COrvelParam and StReadParamFile, whose holders share a
 * single load. That load needs a living controller, so a test that expects data makes a TestIop
 * first.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "core/base/BundleResources.h"
#include "core/base/OrvelParam.h"
#include "core/twain/CIop.h"
#include "tools/mkdriverdata/Container.h"

namespace fs = std::filesystem;
using mkdriverdata::BuildContainer;
using mkdriverdata::ModuleBlock;
using mkdriverdata::ProductBlock;

namespace {

// A controller with the least the base class asks for. Its existence is what matters, as the
// loader reads nothing without one.
class TestIop : public CIop {
 public:
  SInt16 GetFolderMdata(SInt16*, SInt32*) override { return -1; }
  OSErr Initialize() override { return noErr; }
  OSErr SetupCapabilities() override { return noErr; }
  void CloseDriver() override {}
};

const std::string kProduct = mkdriverdata::ProductId("QLS-7100R");
const UInt8* Id(const std::string& id) { return reinterpret_cast<const UInt8*>(id.data()); }

// Two modules; the unsharp mask has the product with two device options and
// another product.
std::vector<UInt8> Sample() {
  // The order counts: another product comes first, then this product with option 1, then with
  // option 0. A lookup for option 0 must pass two entries, one wrong by product and one by option,
  // to reach the third.
  ModuleBlock usm{kParamModuleUnsharpMask, 0, {}};
  usm.products.push_back(ProductBlock{mkdriverdata::ProductId("OTHER"), 0, 7, {9, 9}});
  usm.products.push_back(ProductBlock{kProduct, 1, 5, {1, 2, 3, 4, 5, 6}});
  usm.products.push_back(ProductBlock{kProduct, 0, 6, {7, 8, 9}});
  ModuleBlock grain{kParamModuleGrain, 0, {}};
  grain.products.push_back(ProductBlock{kProduct, 0, 0, {0xAA}});
  return BuildContainer({usm, grain});
}

UInt32 Le32(const std::vector<UInt8>& b, size_t at) {
  // The top byte is cast before the shift: as a plain int, a value of 0x80 or more would be
  // shifted into the sign bit.
  return b[at] | b[at + 1] << 8 | b[at + 2] << 16 | UInt32(b[at + 3]) << 24;
}
void PutLe32(std::vector<UInt8>& b, size_t at, UInt32 v) {
  // Lowest byte first: 0x20000 is stored as 00 00 02 00.
  for (int i = 0; i < 4; ++i) b[at + i] = UInt8(v >> 8 * i);
}

// With the defaults this looks up the sample's third entry, so a case names just what differs from
// that.
SInt16 Lookup(const std::vector<UInt8>& file, UInt32 module = kParamModuleUnsharpMask,
              const std::string& product = kProduct, UInt16 option = 0, SParamSubBlock* out = nullptr) {
  SParamSubBlock ignored;
  return LookupParamBlock(module, Id(product), option, UInt32(file.size()), file.data(), out ? out : &ignored);
}

// Offsets of the sample's first module block and its third product entry.
size_t UsmBlock(const std::vector<UInt8>& f) { return Le32(f, 32 + 12); }
// Skips the block's 32-byte header and two product entries of 32 bytes, so the entry starts 96
// bytes into the block.
size_t ThirdEntry(const std::vector<UInt8>& f) { return UsmBlock(f) + 32 + 2 * 32; }

}  // namespace

TEST(ParamLookup, FindsTheSubBlockOfProductAndOption) {
  std::vector<UInt8> f = Sample();
  SParamSubBlock sub;
  ASSERT_EQ(Lookup(f, kParamModuleUnsharpMask, kProduct, 0, &sub), kParamFound);
  EXPECT_EQ(sub.size, 3u);
  // The offset counts from the start of the file, not from the module's block.
  EXPECT_EQ(std::vector<UInt8>(f.begin() + sub.offset, f.begin() + sub.offset + 3), (std::vector<UInt8>{7, 8, 9}));
  // The stamp is the third value given to ProductBlock, 6 for this entry. It is found through an
  // offset of its own, apart from the data.
  EXPECT_EQ(Le32(f, sub.stampOffset), 6u);
  ASSERT_EQ(Lookup(f, kParamModuleUnsharpMask, kProduct, 1, &sub), kParamFound);
  EXPECT_EQ(sub.size, 6u);
  EXPECT_EQ(f[sub.offset], 1);
  ASSERT_EQ(Lookup(f, kParamModuleGrain, kProduct, 0, &sub), kParamFound);
  EXPECT_EQ(f[sub.offset], 0xAA);
}

// Each fault and the status it gives.
TEST(ParamLookup, EveryStatusFromTheContainerThatGivesIt) {
  struct Case {
    const char* what;
    // Changes the sample in place. The lambdas below capture nothing, so they convert to this
    // plain function pointer.
    void (*spoil)(std::vector<UInt8>&);
    UInt32 module;
    std::string product;
    UInt16 option;
    SInt16 status;
  };
  const Case cases[] = {
      {"magic", [](auto& f) { f[0] = 'Q'; }, kParamModuleUnsharpMask, kProduct, 0, kParamBadHeader},
      {"version", [](auto& f) { PutLe32(f, 8, 0x20000); }, kParamModuleUnsharpMask, kProduct, 0, kParamBadHeader},
      {"header shorter than itself", [](auto& f) { f.resize(20); }, kParamModuleUnsharpMask, kProduct, 0,
       kParamBadHeader},
      {"declared size", [](auto& f) { PutLe32(f, 12, UInt32(f.size() + 1)); }, kParamModuleGrain, kProduct, 0,
       kParamSizeMismatch},
      {"module absent", [](auto&) {}, kParamModuleAutoTone, kProduct, 0, kParamNoModule},
      {"module option", [](auto& f) { f[32 + 4] = 1; }, kParamModuleUnsharpMask, kProduct, 0, kParamBadModule},
      {"block tag", [](auto& f) { f[UsmBlock(f)] = 'X'; }, kParamModuleUnsharpMask, kProduct, 0, kParamBadModule},
      {"block id", [](auto& f) { PutLe32(f, UsmBlock(f) + 8, kParamModuleGrain); }, kParamModuleUnsharpMask,
       kProduct, 0, kParamBadModule},
      {"block size", [](auto& f) { PutLe32(f, UsmBlock(f) + 12, 8); }, kParamModuleUnsharpMask, kProduct, 0,
       kParamBadModule},
      {"product absent", [](auto&) {}, kParamModuleUnsharpMask, mkdriverdata::ProductId("QLS-7200"), 0,
       kParamNoProduct},
      {"product with another option only", [](auto&) {}, kParamModuleGrain, kProduct, 1, kParamNoProduct},
      {"sub-block past the end", [](auto& f) { PutLe32(f, ThirdEntry(f) + 24, UInt32(f.size())); },
       kParamModuleUnsharpMask, kProduct, 0, kParamBeyondFile},
      {"reserved entry field", [](auto& f) { f[ThirdEntry(f) + 20] = 1; }, kParamModuleUnsharpMask, kProduct, 0,
       kParamBadEntry},
  };
  for (const Case& c : cases) {
    // A fresh sample for each case, so that faults do not add up and each status comes from a
    // single change.
    std::vector<UInt8> f = Sample();
    c.spoil(f);
    EXPECT_EQ(Lookup(f, c.module, c.product, c.option), c.status) << c.what;
  }
}

TEST(ParamLookup, SubBlockEndingAtTheEndOfTheFileIsFoundOneByteMoreIsNot) {
  std::vector<UInt8> f = Sample();
  // The grain filter's sub-block is the last byte of the file.
  SParamSubBlock sub;
  ASSERT_EQ(Lookup(f, kParamModuleGrain, kProduct, 0, &sub), kParamFound);
  ASSERT_EQ(sub.offset + sub.size, f.size());
  // The file header takes 32 bytes and a directory entry 16, so 32 + 16 + 12 is the block offset
  // field of the second module. Adding the 32-byte block header leads to its first product entry.
  size_t entry = Le32(f, 32 + 16 + 12) + 32;
  // Field 24 of an entry is the size of its data. Raising it from 1 to 2 makes the sub-block end
  // one byte past the file.
  PutLe32(f, entry + 24, 2);
  EXPECT_EQ(Lookup(f, kParamModuleGrain), kParamBeyondFile);
}

// Counts and offsets that point outside the file give their status; the
// sanitizers see to it that nothing outside is read.
TEST(ParamLookup, CraftedCountsAndOffsetsStayInsideTheFile) {
  struct Case {
    const char* what;
    void (*spoil)(std::vector<UInt8>&);
    SInt16 status;
    // Has a default, so the rows that spoil the unsharp mask can leave it out.
    UInt32 module = kParamModuleUnsharpMask;
  };
  const Case cases[] = {
      {"huge directory count", [](auto& f) { PutLe32(f, 16, 0xFFFFFFFF); }, kParamNoModule, kParamModuleAutoTone},
      {"block offset past the end", [](auto& f) { PutLe32(f, 32 + 12, 0xFFFFFFF0); }, kParamBadModule},
      {"block header across the end", [](auto& f) { PutLe32(f, 32 + 12, UInt32(f.size() - 8)); }, kParamBadModule},
      {"huge product count",
       [](auto& f) {
         // With this count the search must stop at the end of the file, not at the number of
         // entries claimed.
         PutLe32(f, UsmBlock(f) + 16, 0xFFFFFFFF);
         // Without wiping the three real entries the product would be found at once and the huge
         // count never put to use.
         std::memset(&f[UsmBlock(f) + 32], 0, 3 * 32);  // no entry matches
       },
       kParamNoProduct},
      {"sub-block offset wraps", [](auto& f) { PutLe32(f, ThirdEntry(f) + 28, 0xFFFFFFFF); }, kParamBeyondFile},
  };
  for (const Case& c : cases) {
    std::vector<UInt8> f = Sample();
    c.spoil(f);
    // A copy of exactly the file's size, so a read past it is caught.
    std::vector<UInt8> exact(f.begin(), f.end());
    // Spare capacity behind the data could hide a read past the end.
    exact.shrink_to_fit();
    EXPECT_EQ(Lookup(exact, c.module), c.status) << c.what;
  }
  // A size of 0 must be refused before the data pointer is used, as it is null here.
  EXPECT_EQ(LookupParamBlock(kParamModuleGrain, Id(kProduct), 0, 0, nullptr, nullptr), kParamBadHeader);
}

namespace {

// The loader, with a scratch local domain holding the driver folder.
class ParamFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // VELLUMIX_TEST_ROOT and VELLUMIX_LOCAL_DOMAIN must both be set before the tests run, because
    // neither a path nor a string can be made from the null that getenv returns otherwise.
    local_ = fs::path(std::getenv("VELLUMIX_TEST_ROOT")) / "param-local";
    folder_ = local_ / "Library" / "Preferences" / "Quillect 7100R";
    fs::create_directories(folder_);
    // Copied into a string now, because the setenv below may invalidate the pointer that getenv
    // returned.
    saved_ = std::getenv("VELLUMIX_LOCAL_DOMAIN");
    setenv("VELLUMIX_LOCAL_DOMAIN", local_.c_str(), 1);
  }
  void TearDown() override { setenv("VELLUMIX_LOCAL_DOMAIN", saved_.c_str(), 1); }
  void Write(const std::vector<UInt8>& bytes) {
    // The stream is a temporary and closes at the end of the statement, so the file is complete
    // before a loader opens it.
    std::ofstream(folder_ / "Quillect 7100R Processing.dat", std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
  }

  StBundleRes framework{kFrameworkBundleID};
  StCurResAndSetVXResFile current;
  fs::path local_, folder_;
  std::string saved_;
};

}  // namespace

TEST_F(ParamFileTest, WithoutControllerNothingIsLoaded) {
  Write(Sample());
  // An arbitrary value that must still be there afterwards: without a controller the reader
  // returns null and does not touch the error.
  SInt16 error = 77;
  UInt32 size = 0;
  EXPECT_EQ(ReadParamFile(&size, &error), nullptr);
  EXPECT_EQ(error, 77);
  StReadParamFile param;
  EXPECT_EQ(param.GetData(), nullptr);
}

TEST_F(ParamFileTest, HoldersShareOneLoadUntilTheLastEnds) {
  TestIop iop;
  std::vector<UInt8> f = Sample();
  Write(f);
  // Held by pointer, so that the test can end this holder while others come and go.
  auto* first = new COrvelParam;
  ASSERT_NE(COrvelParam::GetData(), nullptr);
  EXPECT_EQ(COrvelParam::GetError(), 0);
  ASSERT_EQ(COrvelParam::GetDataSize(), f.size());
  EXPECT_EQ(std::memcmp(COrvelParam::GetData(), f.data(), f.size()), 0);
  Ptr block = COrvelParam::GetData();
  fs::remove(folder_ / "Quillect 7100R Processing.dat");
  {
    StReadParamFile second;  // not read again: the file is gone
    EXPECT_EQ(second.GetData(), block);
    EXPECT_EQ(second.GetDataSize(), f.size());
  }
  // The inner holder has ended, but the first one still lives, so the block must stay where it
  // was.
  EXPECT_EQ(COrvelParam::GetData(), block);
  // The last holder ends here: the block is released, and pointer and size go back to null and 0.
  delete first;
  EXPECT_EQ(COrvelParam::GetData(), nullptr);
  EXPECT_EQ(COrvelParam::GetDataSize(), 0u);
  // Loaded again by the next first holder: now missing.
  StReadParamFile again;
  EXPECT_EQ(again.GetData(), nullptr);
  EXPECT_EQ(again.GetError(), fnfErr);
}

TEST_F(ParamFileTest, LoadErrors) {
  TestIop iop;
  struct Case {
    const char* what;
    std::vector<UInt8> bytes;
    SInt16 error;
  };
  std::vector<UInt8> badMagic = Sample();
  badMagic[1] = 'Y';
  std::vector<UInt8> shortFile = Sample();
  // One byte is cut but the header still declares the full size, so the read comes up short by
  // one.
  shortFile.resize(shortFile.size() - 1);
  std::vector<UInt8> hugeSize = Sample();
  PutLe32(hugeSize, 12, 0xFFFFFFF0);  // refused before any memory is taken
  std::vector<UInt8> tinySize = Sample();
  // 4 is less than the 32 bytes of the header itself, so the declared size cannot be true.
  PutLe32(tinySize, 12, 4);
  const Case cases[] = {
      {"not a container", badMagic, kParamNotContainer},
      {"shorter than its header", {'V', 'X', 'I', 'P'}, kParamNotContainer},
      {"shorter than declared", shortFile, kParamReadFailed},
      {"declared size beyond the file", hugeSize, kParamReadFailed},
      {"declared size below the header", tinySize, kParamNotContainer},
  };
  for (const Case& c : cases) {
    Write(c.bytes);
    // Ends with each pass of the loop. If it outlived the pass, the next case would share this
    // load and its file would not be read.
    StReadParamFile param;
    EXPECT_EQ(param.GetData(), nullptr) << c.what;
    EXPECT_EQ(param.GetError(), c.error) << c.what;
  }
  // A file longer than declared loads its declared part.
  std::vector<UInt8> longer = Sample();
  size_t size = longer.size();
  longer.resize(size + 10, 0xEE);
  Write(longer);
  StReadParamFile param;
  ASSERT_NE(param.GetData(), nullptr);
  // The ten bytes of 0xEE lie past the declared size and are not counted.
  EXPECT_EQ(param.GetDataSize(), size);
  EXPECT_EQ(LookupParamBlock(kParamModuleGrain, Id(kProduct), 0, param.GetDataSize(), param.GetData(),
                             std::make_unique<SParamSubBlock>().get()),
            kParamFound);
}

// The container the build generates loads and passes the header checks.
TEST(ParamFileShipped, GeneratedContainerLoads) {
  StBundleRes framework{kFrameworkBundleID};
  StCurResAndSetVXResFile current;
  TestIop iop;
  StReadParamFile param;
  ASSERT_NE(param.GetData(), nullptr) << param.GetError();
  SParamSubBlock sub;
  // No module has the number 0xFFFF. The header checks come before the module search, so
  // kParamNoModule shows that the header and the declared size were accepted.
  EXPECT_EQ(LookupParamBlock(0xFFFF, Id(kProduct), 0, param.GetDataSize(), param.GetData(), &sub),
            kParamNoModule);
}
