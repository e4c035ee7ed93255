/*
 * Checks that the parameter database finds its records in the driver's data files and hands them
 * out in host byte order. The fixture builds big-endian file images in memory; a test patches or
 * shortens them, writes them to a scratch preferences folder, and only then creates the database
 * and asks for records by key. A null result stands for a record that cannot be delivered. The
 * database is a single object, so a test deletes it before making another. The last test skips the
 * scratch folder and reads the files the build lays out.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "core/base/BundleResources.h"
#include "core/device/ParamDB.h"
#include "core/twain/CIop.h"
#include "tools/mkdriverdata/ParamFiles.h"

namespace fs = std::filesystem;

namespace {

class TestIop : public CIop {
 public:
  SInt16 GetFolderMdata(SInt16*, SInt32*) override { return -1; }
  OSErr Initialize() override { return noErr; }
  OSErr SetupCapabilities() override { return noErr; }
  void CloseDriver() override {}
};

const std::map<int, std::string> kFiles = {{3, "Quillect 7100R Base Gamma.dat"},
                                           {6, "Quillect 7100R Reflective.dat"},
                                           {8, "Quillect 7100R Negative.dat"},
                                           {10, "Quillect 7100R Positive.dat"}};

SPDBHeader Key(SInt16 id, UInt32 value, UInt8 mode, UInt32 flags) { return SPDBHeader{0, id, value, mode, flags}; }

// Stores the high byte first whatever the host's order: 0x0102 becomes the bytes 01 02. The caller
// must leave room for two bytes at the offset.
void PutBe16(std::vector<UInt8>& b, size_t at, UInt16 v) {
  b[at] = UInt8(v >> 8);
  b[at + 1] = UInt8(v);
}

// A scratch local domain holding the parameter files made from the shipped
// descriptions, which tests then change.
class ParamDBTest : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::path local = fs::path(std::getenv("VELLUMIX_TEST_ROOT")) / "pdb-local";
    folder_ = local / "Library" / "Preferences" / "Quillect 7100R";
    // Files left by an earlier test would otherwise stand in for one that a test leaves out on
    // purpose.
    fs::remove_all(folder_);
    fs::create_directories(folder_);
    // Read before the variable is overwritten, so that TearDown can put it back. The variable must
    // be set, since a string cannot be built from null.
    saved_ = std::getenv("VELLUMIX_LOCAL_DOMAIN");
    setenv("VELLUMIX_LOCAL_DOMAIN", local.c_str(), 1);
    auto d = mkdriverdata::Description::FromFile(std::string(std::getenv("VELLUMIX_SOURCE_DIR")) +
                                                 "/resources/DriverData/ParamDB.txt");
    for (auto& f : mkdriverdata::ReadParamFiles(d)) files_[f.item] = f.data;
  }
  void TearDown() override { setenv("VELLUMIX_LOCAL_DOMAIN", saved_.c_str(), 1); }

  // Writes only the items still in files_, so erasing an entry before this call is how a test
  // makes a file missing.
  void WriteAll() {
    for (auto& [item, data] : files_) Write(item, data);
  }
  void Write(int item, const std::vector<UInt8>& data) {
    std::ofstream(folder_ / kFiles.at(item), std::ios::binary)
        .write(reinterpret_cast<const char*>(data.data()), std::streamsize(data.size()));
  }

  StBundleRes framework{kFrameworkBundleID};
  StCurResAndSetVXResFile current;
  TestIop iop;
  fs::path folder_;
  std::string saved_;
  std::map<int, std::vector<UInt8>> files_;
};

}  // namespace

// Each entry is divided by the divisor and scaled by 8192, truncated, with the sign in bit 15:
// -1000/2000 gives 4096 plus the sign bit, 0x9000, and 1/3 gives 2730, 0x0AAA. The sign is that of
// the quotient, so -3/-3 is plain 8192, and it survives a magnitude that truncates to 0, as
// -1/10000 shows.
TEST(ParamDBMasking, ConversionToTheScannersForm) {
  struct Case {
    SInt16 c, d;
    UInt16 word;
  };
  const Case cases[] = {{1000, 2000, 0x1000}, {-1000, 2000, 0x9000}, {1, 3, 0x0AAA},
                        {-1, 3, 0x8AAA},      {-1, 10000, 0x8000},   {0, -5, 0x0000},
                        {8192, 8192, 8192},   {-3, -3, 8192}};
  for (const Case& c : cases) {
    SInt16 record[28] = {};
    record[0] = c.c;
    record[27] = c.d;
    UInt16 out[27];
    ASSERT_TRUE(CParamDB::ConvertMasking(record, out)) << c.c << "/" << c.d;
    EXPECT_EQ(out[0], c.word) << c.c << "/" << c.d;
  }
  // Divisor 0, and a quotient beyond the 15 bits of magnitude, are refused.
  UInt16 out[27] = {7};
  SInt16 zero[28] = {1};
  EXPECT_FALSE(CParamDB::ConvertMasking(zero, out));
  // 4 / 1 times 8192 is 32768, one more than 15 bits can hold.
  SInt16 large[28] = {4};
  large[27] = 1;
  EXPECT_FALSE(CParamDB::ConvertMasking(large, out));
  EXPECT_EQ(out[0], 7);
}

TEST_F(ParamDBTest, MaskingAsStoredAndInTheScannersForm) {
  // Byte offsets 0, 20 and 40 are words 0, 10 and 20, where an identity matrix has its ones; 54 is
  // word 27.
  PutBe16(files_[6], 0, UInt16(-1000));
  PutBe16(files_[6], 20, 2000);
  PutBe16(files_[6], 40, 2000);
  PutBe16(files_[6], 54, 2000);  // the divisor
  WriteAll();
  CParamDB* db = MakeScanParamDB();
  ASSERT_EQ(CParamDB::GetDB(), db);
  auto* stored = static_cast<SInt16*>(db->GetData(Key(0, 2, 0, kPDBMasking1)));
  ASSERT_NE(stored, nullptr);
  EXPECT_EQ(stored[0], -1000);
  EXPECT_EQ(stored[10], 2000);
  EXPECT_EQ(stored[27], 2000);
  auto* device = static_cast<UInt16*>(db->GetData(Key(0, 2, 0, kPDBMasking1Device)));
  ASSERT_NE(device, nullptr);
  EXPECT_EQ(device[0], 0x9000);
  EXPECT_EQ(device[10], 8192);
  EXPECT_EQ(device[1], 0);
  // The second set is the shipped identity.
  auto* second = static_cast<UInt16*>(db->GetData(Key(0, 2, 0, kPDBMasking2Device)));
  ASSERT_NE(second, nullptr);
  EXPECT_EQ(second[0], 8192);
  // A divisor of 0 is refused.
  PutBe16(files_[6], 393272 + 54, 0);
  // The record for value 1 starts at 393272: 56 bytes of masking and three gamma tables of 131072
  // bytes come before it. The old database is deleted and a new one made so that the changed file
  // is read.
  Write(6, files_[6]);
  delete db;
  db = MakeScanParamDB();
  // The stored form needs no division, so it is still delivered with a divisor of 0.
  EXPECT_NE(db->GetData(Key(0, 1, 0, kPDBMasking1)), nullptr);
  EXPECT_EQ(db->GetData(Key(0, 1, 0, kPDBMasking1Device)), nullptr);
  delete db;
  EXPECT_EQ(CParamDB::GetDB(), nullptr);
}

// Fetching base records must not push out a gamma file already loaded: a pointer obtained earlier
// has to stay good.
TEST_F(ParamDBTest, BaseRecordsComeFromSlotBInHostOrder) {
  WriteAll();
  CParamDB* db = MakeScanParamDB();
  auto* gamma = static_cast<UInt16*>(db->GetData(Key(1, 2, 0, kPDBGamma1)));  // positive film, slot A
  ASSERT_NE(gamma, nullptr);
  auto* base = static_cast<UInt32*>(db->GetData(Key(1, 0, 0, kPDBBaseRecord)));
  ASSERT_NE(base, nullptr);
  // File 3 at offset 256.
  base[1] = 0xDEADBEEF;  // the word not read marks it
  auto* film = static_cast<UInt8*>(db->GetData(Key(1, 0, 0, kPDBBaseRecord)));
  auto* reflective = static_cast<UInt8*>(db->GetData(Key(0, 0, 0, kPDBBaseRecord)));
  EXPECT_EQ(film - reflective, 256);
  // Checked after further fetches from the same file: a second swap would turn 2 into 0x02000000.
  EXPECT_EQ(base[0], 2u);  // two points, read in host order
  EXPECT_EQ(reinterpret_cast<UInt32*>(reflective)[0], 2u);
  // Slot A kept its file: the gamma table is still the same.
  EXPECT_EQ(db->GetData(Key(1, 2, 0, kPDBGamma1)), gamma);
  EXPECT_EQ(gamma[0x1234], 0x1234);
  EXPECT_EQ(gamma[65536 + 0xFFFF], 0xFFFF);
  delete db;
}

TEST_F(ParamDBTest, AlternatingFilesReloadAndSwapOnce) {
  // Entry 5 of the first gamma table, after the 56 bytes of masking. Its two bytes differ, so a
  // missing or double swap would show as 0x0201.
  PutBe16(files_[8], 56 + 2 * 5, 0x0102);
  WriteAll();
  CParamDB* db = MakeScanParamDB();
  for (int round = 0; round < 3; ++round) {
    auto* negative = static_cast<UInt16*>(db->GetData(Key(1, 2, 1, kPDBGamma1)));
    ASSERT_NE(negative, nullptr);
    EXPECT_EQ(negative[5], 0x0102) << round;
    auto* positive = static_cast<UInt16*>(db->GetData(Key(1, 2, 0, kPDBGamma1)));
    ASSERT_NE(positive, nullptr);
    EXPECT_EQ(positive[5], 5) << round;
  }
  EXPECT_EQ(db->GetData(Key(1, 2, 0, 0x4000)), nullptr);  // no kind in common
  EXPECT_EQ(db->GetData(Key(2, 2, 0, kPDBGamma1)), nullptr);
  delete db;
}

// Short files, missing files and records outside their file give null and
// never a read or a byte swap outside the loaded file.
TEST_F(ParamDBTest, ShortAndMissingFiles) {
  files_[6].resize(56 + 1000);  // the colour masking whole, the gamma cut
  files_[3].resize(130);
  files_.erase(8);
  WriteAll();
  CParamDB* db = MakeScanParamDB();
  EXPECT_NE(db->GetData(Key(0, 2, 0, kPDBMasking1Device)), nullptr);
  EXPECT_EQ(db->GetData(Key(0, 2, 0, kPDBGamma1)), nullptr);
  EXPECT_EQ(db->GetData(Key(0, 1, 0, kPDBMasking1)), nullptr);
  // The reflective base record sits at offset 0 and fits in the 130 bytes kept; the positive film
  // record at 256 would not.
  EXPECT_NE(db->GetData(Key(0, 0, 0, kPDBBaseRecord)), nullptr);
  EXPECT_EQ(db->GetData(Key(1, 0, 1, kPDBBaseRecord)), nullptr);
  EXPECT_EQ(db->GetData(Key(1, 2, 1, kPDBMasking1)), nullptr);
  EXPECT_NE(db->GetData(Key(1, 2, 0, kPDBMasking1)), nullptr);
  delete db;
}

// The files the build lays out load through the database.
TEST(ParamDBShipped, GeneratedFilesLoad) {
  StBundleRes framework{kFrameworkBundleID};
  StCurResAndSetVXResFile current;
  TestIop iop;
  CParamDB* db = MakeScanParamDB();
  for (SInt16 id : {0, 1}) {
    for (UInt8 mode : {0, 1}) {
      // Reflective originals have one file, with no negative counterpart.
      if (id == 0 && mode == 1) continue;
      auto* base = static_cast<UInt32*>(db->GetData(Key(id, 0, mode, kPDBBaseRecord)));
      ASSERT_NE(base, nullptr);
      EXPECT_EQ(base[0], 2u);
      for (UInt32 value : {1u, 2u}) {
        auto* masking = static_cast<UInt16*>(db->GetData(Key(id, value, mode, kPDBMasking1Device)));
        ASSERT_NE(masking, nullptr);
        EXPECT_EQ(masking[0], kMaskingOne);
        EXPECT_EQ(masking[10], kMaskingOne);
        EXPECT_EQ(masking[20], kMaskingOne);
        EXPECT_EQ(masking[1], 0);
        auto* gamma = static_cast<UInt16*>(db->GetData(Key(id, value, mode, kPDBGamma1)));
        ASSERT_NE(gamma, nullptr);
        // 40000 is 0x9C40; without the swap it would read 0x409C, which is 16540.
        EXPECT_EQ(gamma[40000], 40000);
      }
    }
  }
  EXPECT_NE(db->GetData(Key(0, 2, 0, kPDBGamma2)), nullptr);
  delete db;
}
