// The container reader: each damaged container ends in its own status before
// any image file is opened, and no container makes it read outside its bytes.
#include <gtest/gtest.h>

#include <functional>

#include "correction/dustremoval/tests/DustFixture.h"

using namespace dusttest;

namespace {

// Holds the outcome of one call: the status beside both output structures, so a test can check the
// fields as well as the answer.
struct Read {
  UInt8 status;
  tagDUST_CORRECT_PARAM c;
  tagDUST_SCALE_PARAM s;
};

// Calls Set_Correct_Param directly, with no image file involved. Only the two resolutions and the
// inverted flag of the image record are set. The default arguments match the key of an unchanged
// Record, so a test alters just the argument it is about. The outputs start zeroed.
Read ReadParams(const std::vector<UInt8>& container, const char* product = kProduct,
                UInt32 resolution = 1200, UInt8 inverted = 0, UInt16 level = 2) {
  tagDUST_IMAGE_INFO vis{};
  vis.xResolution = vis.yResolution = resolution;
  vis.inverted = inverted;
  Read r{};
  r.status = Set_Correct_Param(container.data(), UInt32(container.size()), &vis, &r.c, &r.s,
                               product, level);
  return r;
}

SubBlock WithRecords(std::vector<Record> records) {
  SubBlock s;
  s.records = std::move(records);
  return s;
}

// Builds a container with one product entry from a sub-block the test has already altered, which
// ContainerWith, taking only records, does not allow.
std::vector<UInt8> Single(const SubBlock& s) {
  return ContainerBytes({{kProduct, SubBlockBytes(s)}});
}

}  // namespace

// Both records share resolution and inversion and differ in level, 1 against 2. The range of 7
// rather than 3 therefore shows that the key, not the position, selects the record.
TEST(DustParams, ReadsTheMatchingRecordAndTheScale) {
  Record other;
  other.level = 1;
  other.rangeY = 3;
  Record wanted;
  wanted.rangeY = 7;
  wanted.kLowNum = 3, wanted.kLowDen = 4;
  wanted.correctFloor = -1;
  SubBlock s = WithRecords({other, wanted});
  // A scale entry is a signed numerator and its divisor: -3 over 1000 must arrive in dScale2 as
  // -0.003, with the sign kept.
  s.scale[1][0] = -3, s.scale[1][1] = 1000;
  const Read r = ReadParams(Single(s));
  ASSERT_EQ(r.status, kDustOK);
  EXPECT_EQ(r.c.wSlideRangeY, 7);
  EXPECT_DOUBLE_EQ(r.c.dThresholdFactorLow, 0.75);
  EXPECT_EQ(r.c.wCorrectFloor, -1);
  EXPECT_DOUBLE_EQ(r.s.dScale2, -0.003);
  EXPECT_EQ(r.s.dwOpticalCenter, 5100u);
}

TEST(DustParams, DamagedContainersAnswerTheirStatus) {
  struct Case {
    const char* what;
    std::function<void(std::vector<UInt8>&)> damage;
    UInt8 status;
  };
  // The offsets are absolute positions in the container the fixture builds, so a change of its
  // layout means revising them. The damage is done in place and leaves the length alone; only the
  // size word case makes that word disagree with it.
  const std::vector<Case> cases = {
      {"version 0x00010001", [](auto& c) { Put(c, 8, 0x00010001, 4); }, kDustContainerHead},
      {"bad magic", [](auto& c) { c[3] = 'X'; }, kDustContainerHead},
      {"size word one byte off", [](auto& c) { Put(c, 12, c.size() + 1, 4); }, kDustContainerSize},
      {"no dust module", [](auto& c) { Put(c, 48, 0x00010301, 4); }, kDustNoModule},
      {"module beyond the end", [](auto& c) { Put(c, 60, c.size() - 8, 4); }, kDustNoModule},
      {"module block size differs", [](auto& c) { Put(c, 56, 64, 4); }, kDustModuleSize},
      {"module tag", [](auto& c) { c[96] = 'X'; }, kDustModuleBlock},
  };
  for (const Case& k : cases) {
    // A fresh container for each case keeps one damage from hiding behind another.
    std::vector<UInt8> c = ContainerWith({Record{}});
    k.damage(c);
    EXPECT_EQ(ReadParams(c).status, k.status) << k.what;
  }
}

TEST(DustParams, ProductIdentity) {
  const auto c = ContainerWith({Record{}});
  // An identity must have exactly 16 characters, trailing blanks included: 15 and 17 are a bad
  // argument, while a well-formed but unknown one is a missing product.
  EXPECT_EQ(ReadParams(c, "QLS-7100R      ").status, kDustBadArgument);  // 15 characters
  EXPECT_EQ(ReadParams(c, "QLS-7100R        ").status, kDustBadArgument);
  EXPECT_EQ(ReadParams(c, "QLS-7200R       ").status, kDustNoProduct);

  // Two entries of one identity: the first counts.
  Record first, second;
  first.rangeY = 2, second.rangeY = 9;
  const auto twice = ContainerBytes({{kProduct, SubBlockBytes(WithRecords({first}))},
                                     {kProduct, SubBlockBytes(WithRecords({second}))}});
  const Read r = ReadParams(twice);
  ASSERT_EQ(r.status, kDustOK);
  EXPECT_EQ(r.c.wSlideRangeY, 2);
}

TEST(DustParams, SubBlockChecks) {
  // The optical centre may lie from 4000 to 6300, both ends included.
  for (UInt32 centre : {3999u, 4000u, 6300u, 6301u}) {
    SubBlock s = WithRecords({Record{}});
    s.opticalCenter = centre;
    EXPECT_EQ(ReadParams(Single(s)).status,
              (centre == 3999 || centre == 6301) ? kDustSubBlock : kDustOK)
        << centre;
  }
  SubBlock old = WithRecords({Record{}});
  old.version = 0x00010004;
  EXPECT_EQ(ReadParams(Single(old)).status, kDustSubBlock);
  // Each of the four scale terms has its own divisor, and a zero in any one refuses the sub-block.
  for (int i = 0; i < 4; ++i) {
    SubBlock s = WithRecords({Record{}});
    s.scale[i][1] = 0;
    EXPECT_EQ(ReadParams(Single(s)).status, kDustSubBlock) << "scale " << i;
  }
  // The sub-block's own size word must agree with its entry.
  auto bytes = SubBlockBytes(WithRecords({Record{}}));
  // The size word is at offset 0. One byte too few gives a status of its own, distinct from
  // kDustSubBlock.
  Put(bytes, 0, bytes.size() - 1, 4);
  EXPECT_EQ(ReadParams(ContainerBytes({{kProduct, bytes}})).status, kDustSubBlockSize);
}

TEST(DustParams, RecordKeysAndValues) {
  // No record for the key, on each of the three key words.
  EXPECT_EQ(ReadParams(ContainerWith({Record{}}), kProduct, 2400).status, kDustSubBlock);
  EXPECT_EQ(ReadParams(ContainerWith({Record{}}), kProduct, 1200, 1).status, kDustSubBlock);
  EXPECT_EQ(ReadParams(ContainerWith({Record{}}), kProduct, 1200, 0, 0).status, kDustSubBlock);
  // A record whose size word is not 160 never matches, even with its key.
  Record odd;
  odd.size = 159;
  // The range of 1 marks this record: if it were taken by mistake, the check below would see 1
  // instead of the default 5.
  odd.rangeY = 1;
  EXPECT_EQ(ReadParams(ContainerWith({odd})).status, kDustSubBlock);
  const Read after = ReadParams(ContainerWith({odd, Record{}}));
  EXPECT_EQ(after.status, kDustOK);
  EXPECT_EQ(after.c.wSlideRangeY, 5);

  Record range;
  // 255 is the largest deviation range accepted. The record is found by its key first, so 256 is a
  // bad parameter and not a missing record.
  range.deviationRange = 256;
  EXPECT_EQ(ReadParams(ContainerWith({range})).status, kDustBadParameter);
  range.deviationRange = 255;
  EXPECT_EQ(ReadParams(ContainerWith({range})).status, kDustOK);

  // Global threshold values no band could use: a method above 2, or the
  // peak method with a factor (low or high) not strictly between 0 and 1.
  struct Threshold {
    UInt16 method, lowNum, lowDen, highNum, highDen;
    UInt8 status;
  };
  // With method 0, 1/1, 0/1 and a high factor of 3/2 are refused, while 1/2 with 9/10 passes.
  // Methods 1 and 2 accept a factor of 40, as the limits of 0 and 1 apply to the peak method
  // alone.
  for (const Threshold& t :
       {Threshold{3, 2, 1, 2, 1, kDustBadParameter}, Threshold{0, 1, 1, 1, 2, kDustBadParameter},
        Threshold{0, 1, 2, 3, 2, kDustBadParameter}, Threshold{0, 0, 1, 1, 2, kDustBadParameter},
        Threshold{0, 1, 2, 9, 10, kDustOK}, Threshold{1, 40, 1, 40, 1, kDustOK},
        Threshold{2, 40, 1, 40, 1, kDustOK}}) {
    Record r;
    r.thresholdMethod = t.method;
    r.kLowNum = t.lowNum;
    r.kLowDen = t.lowDen;
    r.kHighNum = t.highNum;
    r.kHighDen = t.highDen;
    EXPECT_EQ(ReadParams(ContainerWith({r})).status, t.status)
        << t.method << " " << t.lowNum << "/" << t.lowDen << " " << t.highNum << "/" << t.highDen;
  }

  // A zero divisor in any ratio of the record.
  UInt16 Record::*divisors[] = {&Record::kLowDen,     &Record::kHighDen,  &Record::kbLowDen,
                                &Record::kbHighDen,   &Record::devMinDen, &Record::blockDarkDen,
                                &Record::devLimitDen, &Record::darkDen};
  for (auto field : divisors) {
    // A new record each time leaves one zero divisor at a time. The answer is kDustSubBlock, not
    // the kDustBadParameter given for a ratio out of range.
    Record r;
    r.*field = 0;
    EXPECT_EQ(ReadParams(ContainerWith({r})).status, kDustSubBlock);
  }
}

// Cut anywhere, with its size word telling the truth, a container never
// reads outside itself and never passes.
TEST(DustParams, TruncatedContainersNeverPass) {
  const auto whole = ContainerWith({Record{}});
  // The uncut container has to pass, or the failures below would prove nothing about the cuts.
  ASSERT_EQ(ReadParams(whole).status, kDustOK);
  for (size_t n = 0; n < whole.size(); ++n) {
    std::vector<UInt8> cut(whole.begin(), whole.begin() + n);
    // The size word fills bytes 12 to 15, so it exists only from 16 bytes on. Without the rewrite
    // the size check would refuse these cuts and the later checks would go untested.
    if (n >= 16) Put(cut, 12, n, 4);
    // Asks for no spare capacity behind the cut, so that a memory checker can notice a read past
    // the end, which the status alone would not show.
    cut.shrink_to_fit();
    EXPECT_NE(ReadParams(cut).status, kDustOK) << n;
  }
}
