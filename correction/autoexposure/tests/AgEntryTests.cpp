// The entry: the words of the auto-gain record, the exposure ratio, the
// checks of the image record, the working copy and the statuses.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

#include "correction/autoexposure/AutoExposureInternal.h"
#include "correction/autoexposure/tests/FilmFrames.h"

using namespace agtest;
using autoexposure::gAg;

namespace {

// Tells whether a call left a table alone. The tests fill tables with 0xABCD beforehand, so a
// single channel of a single entry that differs is enough for false.
bool Untouched(const std::vector<tagRGBSET>& t) {
  for (const auto& e : t)
    if (e.red != 0xABCD || e.green != 0xABCD || e.blue != 0xABCD) return false;
  return true;
}

// Compares both tables and the record byte for byte. The lengths come from a, so b needs tables at
// least as long, and the two calls must start from equal records because words that pass through
// unchanged are compared too.
bool SameTables(const Result& a, const Result& b) {
  return std::memcmp(a.scan.data(), b.scan.data(), a.scan.size() * sizeof(tagRGBSET)) == 0 &&
         std::memcmp(a.display.data(), b.display.data(), a.display.size() * sizeof(tagRGBSET)) ==
             0 &&
         std::memcmp(a.record.words, b.record.words, sizeof a.record.words) == 0;
}

}  // namespace

TEST(AgEntry, RecordWordsTheLibraryOwnsComeBackFixed) {
  tagsAgParameter record = PreviewRecord();
  // The preset values differ from the ones expected below, so a word that is merely handed back
  // fails the check.
  for (int w : {0, 3, 4, 5, 11, 12, 13, 14, 15, 16}) record.words[w] = 777;
  record.words[1] = 1000;
  record.words[17] = 5000;
  // Word 21 lies past words 0 to 20, which the working copy takes from the caller. The copy holds
  // 4096 there, so 0xBEEF coming back shows that this value is not written out.
  record.words[21] = 0xBEEF;
  for (const Frame& f : {Negative(64, 48), Slide(64, 48)}) {
    const Result r = Call(f, 100, 1, 2400, 0, 0, record);
    ASSERT_EQ(r.status, kAgOK);
    for (int w : {0, 3, 4, 5, 11, 12, 13, 14, 15, 16}) EXPECT_EQ(r.record.words[w], 4096) << w;
    EXPECT_EQ(r.record.words[1], 65535);
    EXPECT_EQ(r.record.words[17], 61000);
    EXPECT_EQ(r.record.words[21], 0xBEEF);
    // The gains the scan gets lie within the record's limits.
    for (int w : {8, 9, 10}) {
      EXPECT_GE(r.record.words[w], r.record.words[6]);
      EXPECT_LE(r.record.words[w], r.record.words[7]);
    }
    // Words 16 and 17 were just checked to be 4096 and 61000, so these literals are the record's
    // own limits.
    for (int w : {18, 19, 20}) {
      EXPECT_GE(r.record.words[w], 4096);
      EXPECT_LE(r.record.words[w], 61000);
    }
  }
}

TEST(AgEntry, RatiosOutsideTheRangeCountAsHundred) {
  const Frame f = Slide(64, 48);
  const Result hundred = Call(f, 100);
  // 30 lies below the range and 255 above it. The plus sign turns the 8-bit ratio into an int, so
  // a failure prints a number and not a character.
  for (std::uint8_t ratio : {30, 255}) EXPECT_TRUE(SameTables(Call(f, ratio), hundred)) << +ratio;
  for (std::uint8_t ratio : {50, 200}) {
    EXPECT_FALSE(SameTables(Call(f, ratio), hundred)) << +ratio;
    // gAg keeps the state of the latest call, which is the one made in the line above; another
    // call in between would change what is read here.
    EXPECT_EQ(gAg.MeRatio, ratio);
  }
}

TEST(AgEntry, NegativeBaseAndRescanChangeNothing) {
  const Frame f = Negative(64, 48);
  const Result plain = Call(f);
  // Each of the two calls departs from the plain one in a single argument, so a failure tells
  // which argument had an effect.
  EXPECT_TRUE(SameTables(Call(f, 100, 1, 2400, 1, 0), plain));
  EXPECT_TRUE(SameTables(Call(f, 100, 1, 2400, 0, 40000), plain));
}

TEST(AgEntry, BadImageRecordsWriteNoTable) {
  // The frame is 16 pixels wide, so a row of 16-bit colour takes 96 bytes and a grey one 32. The
  // short rows below offer 94 and 31, and a left edge of 1 asks for 17 pixels, or 102 bytes.
  const Frame f = Negative(16, 8);
  struct Case {
    const char* what;
    // Each function spoils one property of an otherwise good record, so the status can be traced
    // to that property.
    void (*change)(tagIMAGE_INFO&);
    std::uint8_t status;
  } cases[] = {
      {"colour format 2", [](tagIMAGE_INFO& i) { i.format = 2; }, kAgBadFormat},
      {"two channels", [](tagIMAGE_INFO& i) { i.channels = 2; }, kAgBadChannels},
      {"twelve bits", [](tagIMAGE_INFO& i) { i.bits = 12; }, kAgBadChannels},
      {"grey rows shorter than the width",
       [](tagIMAGE_INFO& i) { i.channels = 1, i.rowBytes = i.width * 2 - 1; }, kAgRowTooShort},
      {"colour rows one sample short", [](tagIMAGE_INFO& i) { i.rowBytes = i.width * 6 - 2; },
       kAgRowTooShort},
      {"area past the row's end", [](tagIMAGE_INFO& i) { i.left = 1; }, kAgRowTooShort},
      {"no width", [](tagIMAGE_INFO& i) { i.width = 0; }, kAgEmptyArea},
      {"no height", [](tagIMAGE_INFO& i) { i.height = 0; }, kAgEmptyArea},
  };
  for (const Case& c : cases) {
    Result r;
    r.record = PreviewRecord();
    // The record is made anew for each case and word 0 set to 1, so the 4096 expected afterwards
    // must come from this very call.
    r.record.words[0] = 1;
    r.scan.assign(kAgTableSize, tagRGBSET{0xABCD, 0xABCD, 0xABCD});
    r.display = r.scan;
    tagIMAGE_INFO info = f.Info();
    c.change(info);
    tagAGSCANINFO scan{1200, 1200, 48, 64, 32};
    const std::uint8_t hq = 1;
    EXPECT_EQ(DoAgFunc(f.samples.data(), &info, &r.record, r.scan.data(), r.display.data(), &scan,
                       0, &hq, 100, 0, 0, 0),
              c.status)
        << c.what;
    EXPECT_TRUE(Untouched(r.scan) && Untouched(r.display)) << c.what;
    // The record still comes back with the working values.
    EXPECT_EQ(r.record.words[0], 4096) << c.what;
    EXPECT_STRNE(AgStatusText(c.status), "unknown status");
  }
  // The image record is good here, so the status comes from the null pointers that follow it.
  tagIMAGE_INFO info = f.Info();
  EXPECT_EQ(DoAgFunc(f.samples.data(), &info, nullptr, nullptr, nullptr, nullptr, 0, nullptr, 100,
                     0, 0, 0),
            kAgNullArgument);
}

// Every allocation of a call, refused in turn: 16-bit colour is read in
// place and needs one block, 8-bit input a widened copy as well.
namespace {
// Allocations still to be granted. It stands outside the test because gAgAllocate is a plain
// function pointer and can carry no state. With 1, the first request gets memory and leaves 0; the
// second and later ones get null.
int gAllowed = 0;
void* Rationed(std::size_t bytes) { return gAllowed-- > 0 ? std::malloc(bytes) : nullptr; }
}  // namespace

TEST(AgEntry, RefusedAllocationGives48) {
  const Frame f = Negative(32, 24);
  std::vector<std::uint8_t> narrow(f.samples.size());
  for (std::size_t i = 0; i < narrow.size(); ++i) narrow[i] = std::uint8_t(f.samples[i] >> 8);
  // The allocator is shared by the whole test binary, so the old one must come back at the end.
  // The checks in the loop are EXPECT for that reason: a failing ASSERT would return before the
  // restore and starve later tests.
  auto* previous = autoexposure::gAgAllocate;
  autoexposure::gAgAllocate = Rationed;
  for (int bits : {16, 8})
    for (int allowed = 0; allowed < (bits == 16 ? 1 : 2); ++allowed) {
      // Set anew on each pass, since the call before has used up the count. 16-bit input runs with
      // 0 only; 8-bit input runs with 0 and then 1, where the first block is granted and the
      // second refused.
      gAllowed = allowed;
      Result r;
      r.record = PreviewRecord();
      r.scan.assign(kAgTableSize, tagRGBSET{0xABCD, 0xABCD, 0xABCD});
      r.display = r.scan;
      tagIMAGE_INFO info = f.Info();
      info.bits = std::uint16_t(bits);
      if (bits == 8) info.rowBytes = f.width * 3;
      tagAGSCANINFO scan{2400, 2400, 48, 256, 192};
      const std::uint8_t hq = 1;
      // The two buffers have different element types, so one side is cast to const void* to give
      // the conditional a common type.
      const void* pixels = bits == 16 ? static_cast<const void*>(f.samples.data()) : narrow.data();
      EXPECT_EQ(DoAgFunc(static_cast<const std::uint16_t*>(pixels), &info, &r.record, r.scan.data(),
                         r.display.data(), &scan, 0, &hq, 100, 0, 0, 0),
                kAgNoMemory)
          << bits << " " << allowed;
      EXPECT_TRUE(Untouched(r.scan) && Untouched(r.display));
    }
  autoexposure::gAgAllocate = previous;
}

// 8-bit buffers are read as 8-bit samples, a row at a time from column left.
TEST(AgEntry, EightBitBuffersAndOffsetAreasReadTheirOwnSamples) {
  const Frame f = Slide(40, 30);
  Frame narrow = f;
  // Keeps the high byte and repeats it in the low one, so 0x12AB becomes 0x1212 and 0xFFFF stays.
  // The 16-bit frame then holds no more detail than the 8-bit buffer made below, and the results
  // can be compared exactly.
  for (auto& s : narrow.samples) s = std::uint16_t((s >> 8) * 257);
  const Result wide = Call(narrow);

  std::vector<std::uint8_t> bytes(f.samples.size());
  for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = std::uint8_t(f.samples[i] >> 8);
  Result r = Call(narrow);
  tagIMAGE_INFO info = f.Info();
  info.bits = 8;
  info.rowBytes = f.width * 3;
  tagAGSCANINFO scan{2400, 2400, 48, 320, 240};
  const std::uint8_t hq = 1;
  // The earlier call wrote its gains into the record, so this call starts from a new one, as the
  // comparison of all words requires.
  r.record = PreviewRecord();
  ASSERT_EQ(DoAgFunc(reinterpret_cast<const std::uint16_t*>(bytes.data()), &info, &r.record,
                     r.scan.data(), r.display.data(), &scan, 0, &hq, 100, 0, 0, 0),
            kAgOK);
  EXPECT_TRUE(SameTables(r, wide));

  // The same frame inside a larger buffer, at column 5 and row 3.
  const std::uint32_t W = f.width + 9, rowBytes = W * 6 + 4;
  // With 49 pixels to a row, rowBytes is 298, or 149 samples, two more than the pixels fill.
  // Everything outside the frame is 0xFFFF, so reading from the wrong place brings in full-scale
  // samples.
  std::vector<std::uint16_t> big(rowBytes / 2 * (f.height + 5), 0xFFFF);
  // Copies row by row because the two strides differ. The first row lands at sample 3 × 149 + 15 =
  // 462.
  for (std::uint32_t y = 0; y < f.height; ++y)
    std::memcpy(&big[(y + 3) * rowBytes / 2 + 5 * 3], &narrow.samples[y * f.width * 3],
                f.width * 6);
  info = f.Info();
  // left and top count pixels and rows, while rowBytes spans the whole buffer's row. The area ends
  // at pixel 45, or byte 270 of 298, and so fits.
  info.left = 5, info.top = 3, info.rowBytes = rowBytes;
  Result offset = wide;
  offset.record = PreviewRecord();
  ASSERT_EQ(DoAgFunc(big.data(), &info, &offset.record, offset.scan.data(), offset.display.data(),
                     &scan, 0, &hq, 100, 0, 0, 0),
            kAgOK);
  EXPECT_TRUE(SameTables(offset, wide));
}

TEST(AgEntry, GreyInputWritesOnlyGreen) {
  for (bool negative : {true, false}) {
    const Frame colour = negative ? Negative(48, 32) : Slide(48, 32);
    std::vector<std::uint16_t> grey(colour.width * colour.height);
    // Takes the green sample of each pixel as the grey value.
    for (std::size_t i = 0; i < grey.size(); ++i) grey[i] = colour.samples[i * 3 + 1];
    Result r;
    r.record = PreviewRecord();
    r.scan.assign(kAgTableSize, tagRGBSET{0xABCD, 0xABCD, 0xABCD});
    r.display = r.scan;
    tagIMAGE_INFO info = colour.Info();
    info.channels = 1, info.rowBytes = colour.width * 2;
    tagAGSCANINFO scan{2400, 2400, 16, 384, 256};
    const std::uint8_t hq = 1;
    ASSERT_EQ(DoAgFunc(grey.data(), &info, &r.record, r.scan.data(), r.display.data(), &scan, 0,
                       &hq, 100, 0, 0, 0),
              kAgOK)
        << negative;
    for (const auto* t : {&r.scan, &r.display}) {
      EXPECT_EQ((*t)[100].red, 0xABCD);
      EXPECT_EQ((*t)[100].blue, 0xABCD);
      EXPECT_TRUE(Monotone(*t, negative, 1)) << negative;
    }
    // Shows that green was really written; unchanged red and blue alone would also fit a call that
    // wrote nothing.
    EXPECT_NE(r.display[1000].green, 0xABCD);
  }
}

// A frame with no light at all leaves no colour type behind for the next.
TEST(AgEntry, ColourTypeDoesNotOutliveACall) {
  // Red is raised fourfold to give the frame a colour type. The product is an int and is clamped
  // before narrowing, so 20000 becomes 65535 and does not wrap round.
  Frame red = Negative(64, 48);
  for (std::size_t p = 0; p < red.samples.size() / 3; ++p)
    red.samples[p * 3] = std::uint16_t(std::min(65535, red.samples[p * 3] * 4));
  Frame black = red;
  std::fill(black.samples.begin(), black.samples.end(), 0);
  const Result alone = Call(black);
  ASSERT_EQ(Call(red).status, kAgOK);
  // Makes sure the red frame did set a type; without that, the zero found after the black frame
  // would prove nothing.
  ASSERT_EQ(gAg.c_type, 1);
  const Result after = Call(black);
  EXPECT_EQ(gAg.c_type, 0);
  EXPECT_TRUE(SameTables(after, alone));
}

// Covers areas too small to have neighbours on every side, and flat frames whose histograms hold a
// single level, including both ends of the scale.
TEST(AgEntry, TinyAndFlatAreasGiveSoundTables) {
  struct Case {
    std::uint32_t w, h;
    std::uint16_t level;
  } cases[] = {{1, 1, 30000}, {1, 40, 20000}, {40, 1, 20000}, {2, 2, 0},
               {6, 6, 65535}, {7, 5, 1000},   {64, 48, 30000}};
  for (bool negative : {true, false})
    for (const Case& c : cases) {
      Frame f;
      f.width = c.w, f.height = c.h, f.negative = negative;
      f.samples.assign(std::size_t(c.w) * c.h * 3, c.level);
      const Result r = Call(f);
      // Stops at the first bad status, since the order of the tables means something only after a
      // call that succeeded.
      ASSERT_EQ(r.status, kAgOK) << c.w << "x" << c.h << " " << negative;
      EXPECT_TRUE(Monotone(r.display, negative)) << c.w << "x" << c.h << " " << negative;
      EXPECT_TRUE(Monotone(r.scan, negative)) << c.w << "x" << c.h << " " << negative;
    }
}
