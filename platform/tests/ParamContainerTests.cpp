#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "platform/bytes/ByteOrder.h"
#include "platform/params/ParamContainer.h"

using vx::ParamStep;
using Bytes = std::vector<std::uint8_t>;

namespace {

TEST(ByteOrder, ReadsAndWritesBothOrders) {
  const std::uint8_t b[8] = {0x01, 0x82, 0x03, 0xF4, 0x05, 0x06, 0x07, 0x88};
  EXPECT_EQ(vx::LoadLe16(b), 0x8201u);
  EXPECT_EQ(vx::LoadLe32(b), 0xF4038201u);
  EXPECT_EQ(vx::LoadLe64(b), 0x88070605F4038201ull);
  EXPECT_EQ(vx::LoadBe16(b), 0x0182u);
  EXPECT_EQ(vx::LoadBe32(b), 0x018203F4u);
  EXPECT_EQ(vx::LoadLe(b, 3), 0x038201u);
  EXPECT_EQ(vx::LoadBe(b, 3), 0x018203u);
  EXPECT_EQ(vx::LoadLe(b, 0), 0u);

  std::uint8_t out[4] = {};
  vx::StoreLe32(out, 0xF4038201u);
  EXPECT_EQ(vx::LoadLe32(out), 0xF4038201u);
  vx::StoreBe32(out, 0xF4038201u);
  EXPECT_EQ(vx::LoadBe32(out), 0xF4038201u);
  EXPECT_EQ(out[0], 0xF4);
  vx::StoreLe16(out, 0xABCD);
  EXPECT_EQ(out[0], 0xCD);
  EXPECT_EQ(out[1], 0xAB);
}

TEST(ByteOrder, InsideNeverWraps) {
  struct Case {
    std::uint64_t offset, length, size;
    bool inside;
  } cases[] = {
      {0, 0, 0, true},      {0, 8, 8, true},
      {8, 0, 8, true},      {9, 0, 8, false},
      {4, 5, 8, false},     {1, ~0ull, 8, false},
      {~0ull, 2, 8, false}, {0xFFFFFFFF, 1, 0xFFFFFFFF, false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(vx::Inside(c.offset, c.length, c.size), c.inside)
        << c.offset << "+" << c.length << " in " << c.size;
}

// A container of one module block holding product entries in the given
// order; each entry: id, option at +22, word at +20, and a 4-byte sub-block.
constexpr std::uint32_t kModule = 0x10a00;
constexpr std::uint32_t kBlock = 32 + 16;  // after the one directory entry
struct Entry {
  std::string id;
  std::uint16_t option = 0, field = 0;
};
const std::string kProduct = "QLS-7100R       ";

Bytes Container(const std::vector<Entry>& entries) {
  const std::uint32_t blockSize =
      32 + 32 * std::uint32_t(entries.size()) + 4 * std::uint32_t(entries.size());
  Bytes c(kBlock + blockSize);
  std::memcpy(c.data(), "VXIPPDEF", 8);
  vx::StoreLe32(c.data() + 8, vx::kParamVersion);
  vx::StoreLe32(c.data() + 12, std::uint32_t(c.size()));
  vx::StoreLe32(c.data() + 16, 1);
  vx::StoreLe32(c.data() + 32, kModule);
  vx::StoreLe32(c.data() + 40, blockSize);
  vx::StoreLe32(c.data() + 44, kBlock);
  std::uint8_t* b = c.data() + kBlock;
  std::memcpy(b, "IPPB    ", 8);
  vx::StoreLe32(b + 8, kModule);
  vx::StoreLe32(b + 12, blockSize);
  vx::StoreLe32(b + 16, std::uint32_t(entries.size()));
  for (std::size_t n = 0; n < entries.size(); ++n) {
    std::uint8_t* e = b + 32 + 32 * n;
    std::memcpy(e, entries[n].id.data(), 16);
    vx::StoreLe32(e + 16, std::uint32_t(n));  // the stamp tells the entries apart
    vx::StoreLe16(e + 20, entries[n].field);
    vx::StoreLe16(e + 22, entries[n].option);
    vx::StoreLe32(e + 24, 4);
    vx::StoreLe32(e + 28, std::uint32_t(32 + 32 * entries.size() + 4 * n));
  }
  return c;
}

struct WalkCase {
  const char* what;
  std::vector<Entry> entries;
  std::function<void(vx::ParamWalk&)> choose;
  std::function<void(Bytes&)> damage;
  ParamStep step;
  std::uint32_t stamp = 0;  // of the entry found
};

TEST(ParamContainer, WalkFindsOrRefusesAsEachReaderChooses) {
  const Entry product{kProduct};
  const Entry other{"OTHER-MODEL     "};
  auto none = [](auto&) {};
  const WalkCase cases[] = {
      {"first match wins", {other, product, product}, none, none, ParamStep::kFound, 1},
      {"skipped device option",
       {{kProduct, 1}, {kProduct, 2}},
       [](vx::ParamWalk& w) {
         w.deviceOption = vx::ParamMatch::kSkip;
         w.deviceOptionValue = 2;
       },
       none,
       ParamStep::kFound,
       1},
      {"skipped reserved word",
       {{kProduct, 0, 3}, product},
       [](vx::ParamWalk& w) { w.productField = vx::ParamMatch::kSkip; },
       none,
       ParamStep::kFound,
       1},
      {"checked reserved word",
       {{kProduct, 0, 3}, product},
       [](vx::ParamWalk& w) { w.productField = vx::ParamMatch::kCheck; },
       none,
       ParamStep::kProductField},
      {"no such product", {other}, none, none, ParamStep::kNoProduct},
      {"no products", {}, none, none, ParamStep::kProductsEmpty},
      {"checked module option",
       {product},
       [](vx::ParamWalk& w) { w.moduleOption = vx::ParamMatch::kCheck; },
       [](Bytes& c) { vx::StoreLe16(c.data() + 36, 1); },
       ParamStep::kModuleOption},
      {"skipped module option",
       {product},
       [](vx::ParamWalk& w) { w.moduleOption = vx::ParamMatch::kSkip; },
       [](Bytes& c) { vx::StoreLe16(c.data() + 36, 1); },
       ParamStep::kNoModule},
      {"another module",
       {product},
       [](vx::ParamWalk& w) { w.moduleId = 0x10100; },
       none,
       ParamStep::kNoModule},
      {"empty directory",
       {product},
       none,
       [](Bytes& c) { vx::StoreLe32(c.data() + 16, 0); },
       ParamStep::kDirectoryEmpty},
      {"bad magic", {product}, none, [](Bytes& c) { c[0] = 'x'; }, ParamStep::kHeadMagic},
      {"bad version", {product}, none, [](Bytes& c) { c[10] = 2; }, ParamStep::kHeadMagic},
      {"size field",
       {product},
       none,
       [](Bytes& c) { vx::StoreLe32(c.data() + 12, 1); },
       ParamStep::kSizeField},
      {"directory past the end, stopping",
       {product},
       none,
       [](Bytes& c) {
         vx::StoreLe32(c.data() + 16, 0x10000000);
         vx::StoreLe32(c.data() + 32, 0x1);
       },
       ParamStep::kNoModule},
      {"directory past the end, whole",
       {product},
       [](vx::ParamWalk& w) { w.directory = vx::ParamExtent::kWhole; },
       [](Bytes& c) { vx::StoreLe32(c.data() + 16, 6); },
       ParamStep::kDirectoryBeyond},
      {"directory past the end after the match",
       {product},
       [](vx::ParamWalk& w) { w.directory = vx::ParamExtent::kFail; },
       [](Bytes& c) { vx::StoreLe32(c.data() + 16, 0xFFFFFFFF); },
       ParamStep::kFound},
      {"block past the end",
       {product},
       none,
       [](Bytes& c) { vx::StoreLe32(c.data() + 40, std::uint32_t(c.size())); },
       ParamStep::kBlockOutside},
      {"block offset past the end",
       {product},
       none,
       [](Bytes& c) { vx::StoreLe32(c.data() + 44, 0xFFFFFFF0); },
       ParamStep::kBlockOutside},
      {"block head only inside",
       {product},
       [](vx::ParamWalk& w) { w.block = vx::ParamBlockExtent::kHead; },
       [](Bytes& c) {
         vx::StoreLe32(c.data() + 40, 0x1000);
         vx::StoreLe32(c.data() + kBlock + 12, 0x1000);
       },
       ParamStep::kFound},
      {"block whole after its fields",
       {product},
       [](vx::ParamWalk& w) { w.block = vx::ParamBlockExtent::kHeadThenWhole; },
       [](Bytes& c) {
         vx::StoreLe32(c.data() + 40, 0x1000);
         vx::StoreLe32(c.data() + kBlock + 12, 0x1000);
       },
       ParamStep::kBlockOutside},
      {"block tag", {product}, none, [](Bytes& c) { c[kBlock] = 'X'; }, ParamStep::kBlockTag},
      {"block id", {product}, none, [](Bytes& c) { c[kBlock + 9] ^= 1; }, ParamStep::kBlockId},
      {"block size field",
       {product},
       none,
       [](Bytes& c) { c[kBlock + 12] ^= 1; },
       ParamStep::kBlockSizeField},
      {"product table past the block, stopping",
       {other, product},
       none,
       [](Bytes& c) { vx::StoreLe32(c.data() + kBlock + 16, 0x08000000); },
       ParamStep::kFound,
       1},
      {"product table past the block, whole",
       {product},
       [](vx::ParamWalk& w) { w.products = vx::ParamExtent::kWhole; },
       [](Bytes& c) { vx::StoreLe32(c.data() + kBlock + 16, 3); },
       ParamStep::kProductsBeyond},
      {"product entry cut by the block's end",
       {other, product},
       none,
       [](Bytes& c) {
         vx::StoreLe32(c.data() + 40, 32 + 32 + 31);
         vx::StoreLe32(c.data() + kBlock + 12, 32 + 32 + 31);
       },
       ParamStep::kNoProduct},
  };
  for (const WalkCase& c : cases) {
    SCOPED_TRACE(c.what);
    Bytes file = Container(c.entries);
    c.damage(file);
    vx::ParamWalk walk;
    walk.moduleId = kModule;
    c.choose(walk);
    vx::ParamProduct found;
    ASSERT_EQ(
        vx::FindParamBlock(file.data(), std::uint32_t(file.size()), walk, kProduct.data(), &found),
        c.step);
    if (c.step == ParamStep::kFound) {
      EXPECT_EQ(vx::LoadLe32(file.data() + found.stampOffset()), c.stamp);
      EXPECT_EQ(found.subSize, 4u);
      EXPECT_EQ(found.subOffset, kBlock + 32 + 32 * c.entries.size() + 4 * c.stamp);
    }
  }
}

// Every length of a good container cut short: the head's checks in their
// order, and no read past the end (the sanitizer sees the cut copy).
TEST(ParamContainer, ShortContainersFailAtTheHead) {
  const Bytes whole = Container({{kProduct}});
  struct Case {
    std::uint32_t size;
    bool wholeHeadFirst;
    ParamStep step;
  } cases[] = {
      {0, false, ParamStep::kHeadShort},       {11, false, ParamStep::kHeadShort},
      {12, false, ParamStep::kSizeFieldShort}, {16, false, ParamStep::kHeadTruncated},
      {31, false, ParamStep::kHeadTruncated},  {31, true, ParamStep::kHeadShort},
      {32, true, ParamStep::kNoModule},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.size);
    Bytes cut(whole.begin(), whole.begin() + c.size);
    if (c.size >= 16) vx::StoreLe32(cut.data() + 12, c.size);
    if (c.size >= 20) vx::StoreLe32(cut.data() + 16, 1);
    vx::ParamWalk walk;
    walk.moduleId = kModule;
    walk.wholeHeadFirst = c.wholeHeadFirst;
    vx::ParamProduct found;
    EXPECT_EQ(vx::FindParamBlock(cut.data(), c.size, walk, kProduct.data(), &found), c.step);
  }
  vx::ParamProduct found;
  EXPECT_EQ(vx::FindParamBlock(nullptr, 64, vx::ParamWalk{}, kProduct.data(), &found),
            ParamStep::kHeadShort);
}

TEST(ParamContainer, SubBlockFrame) {
  // A 64-byte sub-block: head, 32 bytes of tables, trailer.
  auto frame = [] {
    Bytes b(64);
    std::memcpy(b.data(), "TTPPSB  ", 8);
    vx::StoreLe32(b.data() + 8, 0x20000);
    vx::StoreLe32(b.data() + 12, 64);
    std::memcpy(b.data() + 48, "TTPPSB  ", 8);
    vx::StoreLe32(b.data() + 56, 0xFFFFFFFF);
    std::memcpy(b.data() + 60, "/end", 4);
    return b;
  };
  struct Case {
    const char* what;
    std::function<void(Bytes&)> damage;
    std::uint64_t available;
    std::uint32_t minSize;
    vx::ParamFrame result;
  } cases[] = {
      {"good", [](Bytes&) {}, 64, 48, vx::ParamFrame::kGood},
      {"tag", [](Bytes& b) { b[0] = 'X'; }, 64, 48, vx::ParamFrame::kDamaged},
      {"version", [](Bytes& b) { b[8] = 1; }, 64, 48, vx::ParamFrame::kDamaged},
      {"size field", [](Bytes& b) { b[12] = 63; }, 64, 48, vx::ParamFrame::kSize},
      {"ends past what holds it", [](Bytes&) {}, 63, 48, vx::ParamFrame::kSize},
      {"below the least size", [](Bytes&) {}, 64, 80, vx::ParamFrame::kDamaged},
      {"trailer tag", [](Bytes& b) { b[48] = 'X'; }, 64, 48, vx::ParamFrame::kDamaged},
      {"trailer mark", [](Bytes& b) { b[57] = 0; }, 64, 48, vx::ParamFrame::kDamaged},
      {"trailer end", [](Bytes& b) { b[63] = 'D'; }, 64, 48, vx::ParamFrame::kDamaged},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Bytes b = frame();
    c.damage(b);
    EXPECT_EQ(
        vx::CheckParamSubBlockFrame(b.data(), c.available, 64, "TTPPSB  ", 0x20000, c.minSize),
        c.result);
  }
}

TEST(ParamContainer, CodesMapStepsWithADefault) {
  constexpr auto codes = vx::ParamCodes<std::int16_t>(213)
                             .With(ParamStep::kNoModule, 211)
                             .With(ParamStep::kHeadMagic, 209);
  EXPECT_EQ(codes(ParamStep::kFound), 0);
  EXPECT_EQ(codes(ParamStep::kNoModule), 211);
  EXPECT_EQ(codes(ParamStep::kHeadMagic), 209);
  EXPECT_EQ(codes(ParamStep::kBlockTag), 213);
  EXPECT_EQ(codes(ParamStep::kProductField), 213);
}

}  // namespace
