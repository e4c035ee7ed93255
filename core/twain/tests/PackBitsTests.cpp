// The packing of picture rows at every processor level against the
// byte-by-byte routine: runs of every length at every place, rows around the
// vector widths, the 127/128 limits of a packet; and the split of RGB rows.

#include <gtest/gtest.h>

#include <optional>
#include <random>
#include <vector>

#include "core/twain/PackBits.h"
#include "platform/testsupport/ProcessorLevelScope.h"

namespace {

// One case per level, each running that level's width.
class PackBits : public testing::TestWithParam<vx::ProcessorLevel> {
 protected:
  void SetUp() override {
    VX_REQUIRE_PROCESSOR_LEVEL(GetParam());
    level_.emplace(GetParam());
  }
  std::optional<vx::ScopedProcessorLevel> level_;
};

// Unpacks what PackBitsRow wrote; empty when the packets are malformed.
std::vector<UInt8> Unpack(const std::vector<UInt8>& packed) {
  std::vector<UInt8> row;
  for (size_t i = 0; i < packed.size();) {
    const UInt8 n = packed[i++];
    if (n < 128) {
      if (i + n + 1 > packed.size()) return {};
      row.insert(row.end(), packed.begin() + long(i), packed.begin() + long(i + n + 1));
      i += n + 1;
    } else {
      if (n == 128 || i >= packed.size()) return {};
      row.insert(row.end(), size_t(257 - n), packed[i++]);
    }
  }
  return row;
}

// Packs src at the level in force and compares with the byte-by-byte
// packing; src is exactly its row, so a read past it is caught by the
// sanitizer.
void ExpectSamePacking(const std::vector<UInt8>& src, const std::string& what) {
  const auto count = static_cast<UInt32>(src.size());
  std::vector<UInt8> plain(PackedRowRoom(count));
  plain.resize(PackBitsRowPlain(src.data(), count, plain.data()));
  ASSERT_LE(plain.size(), count + (count + 127) / 128) << what;
  ASSERT_EQ(Unpack(plain), src) << what;
  std::vector<UInt8> packed(PackedRowRoom(count));
  packed.resize(PackBitsRow(src.data(), count, packed.data()));
  ASSERT_EQ(packed, plain) << what;
}

TEST_P(PackBits, PacksAsTheBytePacking) {
  std::mt19937 random(23);
  const UInt32 counts[] = {1,  2,  3,  4,  5,  8,   15,  16,  17,  18,  31,  32,  33,  34,  35,
                           63, 64, 65, 66, 67, 127, 128, 129, 130, 131, 255, 256, 257, 258, 1533};
  const UInt32 runs[] = {1,  2,  3,   4,   5,   15,  16,  17,  31,  32,  33,  62,  63,  64,
                         65, 66, 126, 127, 128, 129, 130, 131, 191, 255, 256, 257, 258, 400};
  // Two byte values make chance runs and triples everywhere; 256 almost none.
  for (UInt32 values : {2u, 256u}) {
    for (UInt32 count : counts) {
      std::vector<UInt8> base(count);
      for (auto& b : base) b = static_cast<UInt8>(random() % values);
      ExpectSamePacking(base, "no run");
      if (HasFatalFailure()) return;
      for (UInt32 run : runs) {
        if (run > count) break;
        for (UInt32 at = 0; at + run <= count; at += at < 140 ? 1 : 61) {
          std::vector<UInt8> src = base;
          std::fill_n(src.begin() + at, run, static_cast<UInt8>(random()));
          ExpectSamePacking(src, std::to_string(values) + " values, " + std::to_string(count) +
                                     " bytes, run of " + std::to_string(run) + " at " +
                                     std::to_string(at));
          if (HasFatalFailure()) return;
        }
      }
    }
  }
  // Rows of one value, and rows of pairs (never three alike: all literal).
  for (UInt32 count : counts) {
    ExpectSamePacking(std::vector<UInt8>(count, 7), "one value");
    std::vector<UInt8> pairs(count);
    for (UInt32 i = 0; i < count; ++i) pairs[i] = static_cast<UInt8>(i / 2);
    ExpectSamePacking(pairs, "pairs");
    if (HasFatalFailure()) return;
  }
}

TEST_P(PackBits, SplitsRgbRowsByComponent) {
  std::mt19937 random(7);
  for (UInt32 width : {1u, 2u, 15u, 16u, 17u, 31u, 32u, 33u, 63u, 64u, 65u, 100u, 511u}) {
    std::vector<UInt8> pixels(3 * width);
    for (auto& b : pixels) b = static_cast<UInt8>(random());
    std::vector<UInt8> want(3 * width);
    for (UInt32 x = 0; x < width; ++x)
      for (UInt32 c = 0; c < 3; ++c) want[c * width + x] = pixels[3 * x + c];
    std::vector<UInt8> got(3 * width);
    SplitRgbRow(pixels.data(), width, got.data());
    ASSERT_EQ(got, want) << width << " pixels";
  }
}

INSTANTIATE_TEST_SUITE_P(Levels, PackBits, testing::ValuesIn(vx::kEveryProcessorLevel),
                         vx::ProcessorLevelTestName());

}  // namespace
