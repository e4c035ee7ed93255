// Colour masking: the download table, the software table and its one-key
// cache, and masking pixels of every size.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "core/base/BundleResources.h"
#include "core/device/ParamDB.h"
#include "core/device/tests/ScannerTestSupport.h"
#include "core/image/ColorMasking.h"
#include "core/image/UImage.h"

namespace fs = std::filesystem;

namespace {

// Every coefficient starts at zero, so a test sets only the ones it needs, and a colour row left
// unset comes out as 0.
SMasking Table(SInt32 terms) {
  SMasking m{};
  m.terms = terms;
  return m;
}

// kMaskingUnit stands for a factor of 1: with it on the diagonal each sample comes back unchanged,
// at 8 and at 16 bits.
SMasking Identity() {
  SMasking m = Table(3);
  m.coefficient[0][0] = m.coefficient[1][1] = m.coefficient[2][2] = kMaskingUnit;
  return m;
}

// One pixel of each size through a table: its R, G, B afterwards.
std::vector<UInt32> MaskOne(const SMasking& m, UInt32 bits, UInt32 r, UInt32 g, UInt32 b) {
  // The marker lands in byte 0, which is the X of a 32-bit pixel; at the other sizes the red
  // sample overwrites it.
  UInt8 buffer[8] = {0xEE};
  SImageParam p{bits, 1, 1, 8, reinterpret_cast<Ptr>(buffer)};
  if (bits == 48) {
    const UInt16 s[3] = {UInt16(r), UInt16(g), UInt16(b)};
    std::memcpy(buffer, s, 6);
  } else {
    // A 32-bit pixel is X, R, G, B, so its colour starts one byte in.
    UInt8* px = buffer + (bits == 32 ? 1 : 0);
    px[0] = UInt8(r), px[1] = UInt8(g), px[2] = UInt8(b);
  }
  UImage::DoMaskingImage(&p, &m);
  if (bits == 48) {
    UInt16 s[3];
    std::memcpy(s, buffer, 6);
    return {s[0], s[1], s[2]};
  }
  if (bits == 32) {
    EXPECT_EQ(buffer[0], 0xEE) << "X is left alone";
  }
  const UInt8* px = buffer + (bits == 32 ? 1 : 0);
  return {px[0], px[1], px[2]};
}

TEST(ColorMasking, LinearDownloadTable) {
  UInt16 table[27];
  // The fill makes an entry that was skipped show up as 0x5555; a zeroed table would hide it.
  std::memset(table, 0x55, sizeof table);
  EXPECT_EQ(UImage::MakeLinearMasking(table), table);
  // The table is three rows of nine terms, so the diagonal falls at 0, 9 + 1 = 10 and 18 + 2 = 20.
  for (int i = 0; i < 27; ++i) EXPECT_EQ(table[i], (i == 0 || i == 10 || i == 20) ? 8192 : 0) << i;
}

TEST(ColorMasking, IdentityAtEveryPixelSizeAndExtreme) {
  for (UInt32 bits : {24u, 32u, 48u}) {
    const UInt32 top = bits == 48 ? 65535 : 255;
    for (UInt32 v : {0u, 1u, top / 2, top}) {
      EXPECT_EQ(MaskOne(Identity(), bits, v, top - v, v), (std::vector<UInt32>{v, top - v, v}))
          << bits << " bits, " << v;
    }
  }
  // An all-zero table would turn a colour pixel black, so a surviving 77 shows that the 8-bit
  // image was not touched.
  SImageParam grey{8, 1, 1, 1, nullptr};
  UInt8 g = 77;
  grey.data = reinterpret_cast<Ptr>(&g);
  SMasking zero = Table(3);
  UImage::DoMaskingImage(&grey, &zero);
  EXPECT_EQ(g, 77) << "other depths are left unchanged";
}

TEST(ColorMasking, SquareTermsAndClamping) {
  SMasking square = Table(9);
  square.coefficient[0][3] = kMaskingUnit;  // R squared into red
  EXPECT_EQ(MaskOne(square, 24, 255, 0, 0)[0], 255u);
  // Squares are scaled back to the sample range: 128 * 128 / 255 is about 64, and full red stays
  // 255.
  EXPECT_EQ(MaskOne(square, 24, 128, 0, 0)[0], 64u);
  SMasking three = square;
  // The square coefficient is still in the table. Only the term count keeps it out, and the linear
  // terms are zero, so red is 0.
  three.terms = 3;
  EXPECT_EQ(MaskOne(three, 24, 128, 0, 0)[0], 0u) << "3 terms use R, G, B only";

  SMasking negative = Identity();
  // Green becomes G - 3R: 100 - 600 = -500 at 8 bits, which must clamp to 0.
  negative.coefficient[1][0] = -3 * kMaskingUnit;
  EXPECT_EQ(MaskOne(negative, 24, 200, 100, 0)[1], 0u);
  EXPECT_EQ(MaskOne(negative, 48, 60000, 100, 0)[1], 0u);
  // Sums far beyond 32 bits on 16-bit samples clamp, never wrap.
  SMasking large = Table(9);
  // The three linear terms alone give 3 * 20000 * 65535, about 3.9 billion, which is past a signed
  // 32-bit sum even before the unit's own scale.
  for (auto& row : large.coefficient)
    for (auto& c : row) c = 20000 * kMaskingUnit;
  EXPECT_EQ(MaskOne(large, 48, 65535, 65535, 65535), (std::vector<UInt32>{65535, 65535, 65535}));
  EXPECT_EQ(MaskOne(large, 24, 255, 255, 255), (std::vector<UInt32>{255, 255, 255}));
}

// A scratch driver folder holding one masking file with three records.
class SoftMaskingTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const fs::path local = fs::path(std::getenv("VELLUMIX_TEST_ROOT")) / "mask-local";
    const fs::path folder = local / "Library" / "Preferences" / "Quillect 7100R";
    fs::create_directories(folder);
    // The old domain is copied before setenv replaces it, so TearDown can put it back.
    saved_ = std::getenv("VELLUMIX_LOCAL_DOMAIN");
    setenv("VELLUMIX_LOCAL_DOMAIN", local.c_str(), 1);
    std::vector<UInt8> file(3 * kMaskingRecordSize, 0);
    const auto put = [&](int record, int at, SInt16 v) {
      // Values are stored high byte first, -1000 as FC 18, to agree with the kPDBSwap16 set on
      // each entry below.
      file[record * kMaskingRecordSize + at * 2] = UInt8(UInt16(v) >> 8);
      file[record * kMaskingRecordSize + at * 2 + 1] = UInt8(v);
    };
    // Entry 27 is the divisor: 2000 / 1000 of a unit of 8192 gives 16384, and -1000 gives -8192.
    put(0, 0, 2000), put(0, 10, -1000), put(0, 20, 1000), put(0, 27, 1000);  // scale 1000
    put(1, 0, 8192), put(1, 27, 0);                                          // scale 0
    // 1 / 1 gives 8192, unlike the 16384 of record 0, so a test can tell which set was read.
    put(2, 0, 1), put(2, 27, 1);
    std::ofstream(folder / "Mask.dat", std::ios::binary)
        .write(reinterpret_cast<const char*>(file.data()), std::streamsize(file.size()));
    db_ = new CParamDB;
    const auto add = [&](SInt16 id, UInt32 flags, int record) {
      SPDBDesc d;
      d.type = kSoftMaskingRecordType;
      d.id = id;
      d.value = 2;
      d.flags = flags;
      d.fileName[0] = 8;
      std::memcpy(d.fileName + 1, "Mask.dat", 8);
      d.offset = UInt32(record) * kMaskingRecordSize;
      d.size = kMaskingRecordSize;
      d.swap = kPDBSwap16;
      db_->AddData(d);
    };
    add(0, kSoftMaskingFlag, 0);
    add(1, kSoftMaskingFlag, 1);
    // Same id and value as the first entry: only the flag separates the two sets.
    add(0, kSoftMaskingFlag2, 2);
  }
  void TearDown() override {
    delete db_;
    UImage::Terminate();
    setenv("VELLUMIX_LOCAL_DOMAIN", saved_.c_str(), 1);
  }

  StBundleRes framework_{kFrameworkBundleID};
  StCurResAndSetVXResFile current_;
  ScannerIop iop_;
  CParamDB* db_ = nullptr;
  std::string saved_;
};

TEST_F(SoftMaskingTest, RecordsAreScaledAndCachedByKey) {
  SMasking* m = UImage::GetSoftMaskingData(0, 0, 2, 0);
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(m->terms, 9);
  EXPECT_EQ(m->coefficient[0][0], 16384);
  EXPECT_EQ(m->coefficient[1][1], -8192);
  EXPECT_EQ(m->coefficient[2][2], 8192);
  EXPECT_EQ(m->coefficient[0][1], 0);

  // The same key is answered from the cache: the database is not asked.
  delete db_;
  // TearDown deletes db_ again, so it has to be null by then.
  db_ = nullptr;
  EXPECT_EQ(UImage::GetSoftMaskingData(0, 0, 2, 0), m);
  // A miss with no database must come back as null.
  EXPECT_EQ(UImage::GetSoftMaskingData(0, 0, 2, 1), nullptr) << "another key needs the database";
}

TEST_F(SoftMaskingTest, MissingRecordOrScaleZeroMeansNoMasking) {
  EXPECT_EQ(UImage::GetSoftMaskingData(1, 0, 2, 0), nullptr) << "scale 0";
  EXPECT_EQ(UImage::GetSoftMaskingData(5, 0, 2, 0), nullptr) << "no record";
  // The last argument selects between the two flags registered for id 0.
  SMasking* second = UImage::GetSoftMaskingData(0, 0, 2, 1);
  ASSERT_NE(second, nullptr) << "the flag byte picks the second set";
  EXPECT_EQ(second->coefficient[0][0], 8192);

  UInt16 table[27];
  // Starting from the linear table means that a failed lookup still leaves a usable identity to
  // download.
  UImage::MakeLinearMasking(table);
  UImage::GetDownloadMaskingData(3, 0, 2, 0, table);
  EXPECT_EQ(table[0], 8192) << "no download record: the table is left as it was";
}

}  // namespace
