// The dust and scratch removal's block reader, its band-height answer and the
// checks of a source band.
#include <gtest/gtest.h>

#include <functional>

#include "core/filters/tests/DustScratchFixture.h"

using namespace murl2test;

namespace {

// The two overloads take the type before the level, the other way round from Murl2Param, so the
// arguments are swapped here. The final 1 is needed for a read to succeed: BrokenContainers checks
// that a 0 there gives kMurl2BadState.
UInt8 Read(const std::vector<UInt8>& c, tagMURL2_PARAM* p, UInt16 type = 0x3000, UInt16 level = 0,
           UInt32 resolution = 300) {
  return Murl2Param(p, resolution, level, type, Product(), c.data(), UInt32(c.size()), 1);
}

// For the tests that look only at the status: the values go into a zeroed structure that is
// dropped on return.
UInt8 Read(const std::vector<UInt8>& c, UInt16 type = 0x3000, UInt16 level = 0) {
  tagMURL2_PARAM p{};
  return Read(c, &p, type, level);
}

}  // namespace

// The numbers within the photo entry all differ, and so do those within the text entry, so a value
// read from the wrong place shows up as a wrong number. One structure serves all three reads, so
// each must set the mode and extra lines afresh over the previous answer.
TEST(DustScratchReader, PhotoAndTextValues) {
  Block k;
  k.gammaNumerator = 9;
  k.gammaDenominator = 5;
  // The entry opens with its resolution and level. The red window width, 30, stands before the
  // cluster share, 70, while green and blue, 31 and 32, follow it. The radius is held in tenths,
  // so 35 reads as 3.5.
  k.photo[0] = {300, 0, 2, 5, 90, 30, 70, 31, 32, 35, 25};
  k.text[0] = {300, 0, 41, 50, 20, 10, 60, 55, 25, 12, 70};
  ProductEntry product{SubBlock(k)};
  // The word belongs to the product entry rather than the sub-block, and must come back unchanged
  // in both photo and text mode.
  product.word = 0xA1B2C3D4;
  const auto c = Container({product});
  tagMURL2_PARAM p{};
  ASSERT_EQ(Read(c, &p, 0x3001), kMurl2OK);
  EXPECT_EQ(p.Mode, kMurl2Photo);
  EXPECT_EQ(p.NearDistance, 2);
  EXPECT_EQ(p.FarDistance, 5);
  EXPECT_EQ(p.EdgeThreshold, 90);
  EXPECT_EQ(p.WindowWidthR, 30);
  EXPECT_EQ(p.ClusterPercent, 70);
  EXPECT_EQ(p.WindowWidthG, 31);
  EXPECT_EQ(p.WindowWidthB, 32);
  EXPECT_DOUBLE_EQ(p.PhotoRadius, 3.5);
  EXPECT_EQ(p.MedianDifference, 25);
  EXPECT_DOUBLE_EQ(p.Gamma, 1.8);
  EXPECT_EQ(p.BandExtra, 8);  // trunc(1 + 7.0)
  EXPECT_EQ(p.ProductWord, 0xA1B2C3D4u);

  // The text entry replaces the photo values: 41 tenths read as 4.1, and the extra lines now come
  // from the whole part of that radius, 4.
  ASSERT_EQ(Read(c, &p, 0x1001), kMurl2OK);
  EXPECT_EQ(p.Mode, kMurl2Text);
  EXPECT_DOUBLE_EQ(p.TextRadius, 4.1);
  EXPECT_EQ(p.LightMinRange, 50);
  EXPECT_EQ(p.LightBackgroundWidth, 20);
  EXPECT_EQ(p.LightKeepWidth, 10);
  EXPECT_EQ(p.LightPercent, 60);
  EXPECT_EQ(p.DarkMinRange, 55);
  EXPECT_EQ(p.DarkBackgroundWidth, 25);
  EXPECT_EQ(p.DarkKeepWidth, 12);
  EXPECT_EQ(p.DarkPercent, 70);
  EXPECT_EQ(p.BandExtra, 9);  // 2 x 4 + 1
  EXPECT_EQ(p.ProductWord, 0xA1B2C3D4u);

  // Copy mode uses no window, so one extra line is left whatever the radii in the block.
  ASSERT_EQ(Read(c, &p, 0xF000), kMurl2OK);
  EXPECT_EQ(p.Mode, kMurl2Copy);
  EXPECT_EQ(p.BandExtra, 1);
}

TEST(DustScratchReader, LastMatchingDocumentTypeGivesTheMode) {
  Block k;
  // Each pair is a document type and its mode. The two entries for 0x3000 disagree on purpose, and
  // the last pair is for another type, so taking simply the table's last entry would give the
  // wrong mode.
  k.types = {{0x3000, 0}, {0x1000, 1}, {0x3000, 2}, {0x2000, 1}};
  tagMURL2_PARAM p{};
  // 0x3001 finds the entries for 0x3000, so its lowest bit plays no part in the match. Of the
  // modes 0 and 2 found there, the later one, 2, gives text.
  ASSERT_EQ(Read(Container(k), &p, 0x3001), kMurl2OK);
  EXPECT_EQ(p.Mode, kMurl2Text);
  // A type without an entry is the caller's error and has its own status; a listed type with the
  // unknown mode 3, below, is blamed on the sub-block.
  EXPECT_EQ(Read(Container(k), 0xF000), kMurl2BadDocumentType);
  k.types = {{0x3000, 3}};
  EXPECT_EQ(Read(Container(k)), kMurl2SubBlock);
}

TEST(DustScratchReader, EntriesPassedOver) {
  // The radius works as a label: 5.0 can only come from the usable block and 9.0 only from the one
  // that must not be read.
  Block usable, other;
  usable.photo[0].radius10 = 50;
  other.photo[0].radius10 = 90;
  ProductEntry skipped{SubBlock(other)};
  // An option other than 0 makes the reader pass over an entry even though its product id matches.
  skipped.option = 1;
  ProductEntry stranger{SubBlock(other)};
  // The id is padded with spaces to 16 characters, so it has the usual form and differs only in
  // the name.
  stranger.id = "QLS-7000        ";
  tagMURL2_PARAM p{};
  // Both unusable entries stand before the usable one, so the reader has to go on searching after
  // a mismatch instead of giving up or taking the first entry.
  ASSERT_EQ(Read(Container({stranger, skipped, ProductEntry{SubBlock(usable)}}, 1), &p), kMurl2OK);
  EXPECT_DOUBLE_EQ(p.PhotoRadius, 5.0);
  // With nothing but a passed-over entry left, the answer is the same as for a product that is not
  // there at all.
  EXPECT_EQ(Read(Container({skipped})), kMurl2NoProduct);
  // Of two entries for one resolution and level, the first holds.
  usable.photo.push_back(other.photo[0]);
  ASSERT_EQ(Read(Container(usable), &p), kMurl2OK);
  EXPECT_DOUBLE_EQ(p.PhotoRadius, 5.0);
}

// Values are checked only for the mode the document type selects, so the same damage can be an
// error for 0x3000 and harmless for 0x1000. Limits are tried on both sides where it matters: an
// edge threshold of 765 reads, 766 does not.
TEST(DustScratchReader, MissingEntriesAndValuesOutOfRange) {
  struct Case {
    // Printed when a case fails, as the loop's line number is the same for all of them.
    const char* name;
    std::function<void(Block&)> change;
    UInt16 type;
    UInt8 status;
  };
  // Gamma is judged by its quotient: 1/11, about 0.09, is too low and 41/10 = 4.1 too high. A
  // denominator of 0 has to be refused before the division.
  const Case cases[] = {
      {"resolution not listed",
       [](Block& k) {
         k.resolutions = {600, 1200};
       },
       0x3000, kMurl2NoResolution},
      {"no photo entry for the level", [](Block& k) { k.photo[0].level = 1; }, 0x3000,
       kMurl2SubBlock},
      {"no photo entry for the resolution",
       [](Block& k) {
         // 300 stays in the resolution list, so the search gets as far as the photo entries and
         // fails there. Without 300 in the list the status would be kMurl2NoResolution.
         k.resolutions.push_back(600);
         k.photo[0].resolution = 600;
       },
       0x3000, kMurl2SubBlock},
      {"no text entry", [](Block& k) { k.text.clear(); }, 0x1000, kMurl2SubBlock},
      {"text reads without photo entries", [](Block& k) { k.photo.clear(); }, 0x1000, kMurl2OK},
      {"near distance", [](Block& k) { k.photo[0].nearDistance = 33; }, 0x3000, kMurl2SubBlock},
      {"far distance", [](Block& k) { k.photo[0].farDistance = 33; }, 0x3000, kMurl2SubBlock},
      {"far below near", [](Block& k) { k.photo[0].nearDistance = 3; }, 0x3000, kMurl2SubBlock},
      {"edge threshold", [](Block& k) { k.photo[0].edgeThreshold = 766; }, 0x3000, kMurl2SubBlock},
      {"edge threshold at its limit", [](Block& k) { k.photo[0].edgeThreshold = 765; }, 0x3000,
       kMurl2OK},
      {"cluster share", [](Block& k) { k.photo[0].cluster = 101; }, 0x3000, kMurl2SubBlock},
      {"photo radius low", [](Block& k) { k.photo[0].radius10 = 4; }, 0x3000, kMurl2SubBlock},
      {"photo radius high", [](Block& k) { k.photo[0].radius10 = 321; }, 0x3000, kMurl2SubBlock},
      {"photo radius limits",
       [](Block& k) {
         // The first entry gets the largest accepted radius, 320 tenths or 32 pixels; 321 is
         // refused above. The smallest, 5 tenths, is read in ExtraLinesAndChecks.
         k.photo = {{}, {}};
         k.photo[0].radius10 = 320;
       },
       0x3000, kMurl2OK},
      {"gamma denominator 0", [](Block& k) { k.gammaDenominator = 0; }, 0x3000, kMurl2SubBlock},
      {"gamma low", [](Block& k) { k.gammaNumerator = 1, k.gammaDenominator = 11; }, 0x3000,
       kMurl2SubBlock},
      {"gamma high", [](Block& k) { k.gammaNumerator = 41, k.gammaDenominator = 10; }, 0x3000,
       kMurl2SubBlock},
      {"gamma ignored in text", [](Block& k) { k.gammaDenominator = 0; }, 0x1000, kMurl2OK},
      {"text radius", [](Block& k) { k.text[0].radius10 = 321; }, 0x1000, kMurl2SubBlock},
      {"light range below background",
       [](Block& k) { k.text[0].lightMin = k.text[0].lightBackground - 1; }, 0x1000,
       kMurl2SubBlock},
      {"light background below keep",
       [](Block& k) { k.text[0].lightBackground = k.text[0].lightKeep - 1; }, 0x1000,
       kMurl2SubBlock},
      {"light share", [](Block& k) { k.text[0].lightPercent = 101; }, 0x1000, kMurl2SubBlock},
      {"dark range below background",
       [](Block& k) { k.text[0].darkMin = k.text[0].darkBackground - 1; }, 0x1000, kMurl2SubBlock},
      {"dark background below keep",
       [](Block& k) { k.text[0].darkBackground = k.text[0].darkKeep - 1; }, 0x1000, kMurl2SubBlock},
      {"dark share", [](Block& k) { k.text[0].darkPercent = 101; }, 0x1000, kMurl2SubBlock},
      {"photo values ignored in text", [](Block& k) { k.photo[0].cluster = 200; }, 0x1000,
       kMurl2OK},
  };
  for (const Case& c : cases) {
    // A fresh block for each case keeps one change from hiding or causing the result of the next.
    Block k;
    c.change(k);
    EXPECT_EQ(Read(Container(k), c.type), c.status) << c.name;
  }
}

// Damages one field at a time in a container that is known to read, so each status can be put down
// to that field.
TEST(DustScratchReader, BrokenContainers) {
  const std::vector<UInt8> good = Container(Block{});
  ASSERT_EQ(Read(good), kMurl2OK);
  // The container's head takes 32 bytes and its single directory entry 16, which puts the module's
  // block at 48.
  const UInt32 dir = 32, block = 48;
  // The offset in the product entry counts from the start of the module's block, not of the
  // container, so block is added to it.
  const UInt32 product = block + 32, sub = block + murl2::GetDwordIntel(&good[product + 28]);
  // This size covers the sub-block's head, tables and 16-byte trailer; the trailer cases below
  // count back from its end.
  const UInt32 subSize = murl2::GetDwordIntel(&good[sub + 12]);
  struct Case {
    const char* name;
    std::function<void(std::vector<UInt8>&)> change;
    UInt8 status;
  };
  // The counts are chosen to test the arithmetic too: a directory of 0x10000000 entries of 16
  // bytes comes to 0x100000000, which is 0 in 32 bits, so a check multiplying in 32 bits would let
  // it pass. The module id is held in both the directory and the block, and a wrong one in either
  // place gives kMurl2NoModule.
  const Case cases[] = {
      {"magic", [](auto& c) { c[0] = 'x'; }, kMurl2ContainerHead},
      {"version", [](auto& c) { c[9] = 2; }, kMurl2ContainerHead},
      {"size field", [](auto& c) { Put32(c, 12, UInt32(c.size() + 1)); }, kMurl2ContainerSize},
      {"directory beyond the container", [](auto& c) { Put32(c, 16, 0x10000000); },
       kMurl2ContainerSize},
      {"no module", [&](auto& c) { Put32(c, dir, 0x10100); }, kMurl2NoModule},
      {"module option", [&](auto& c) { Put16(c, dir + 4, 1); }, kMurl2NoModule},
      {"block beyond the container", [&](auto& c) { Put32(c, dir + 8, UInt32(c.size())); },
       kMurl2ModuleBlockSize},
      {"block tag", [&](auto& c) { c[block] = 'x'; }, kMurl2ModuleBlock},
      {"block id", [&](auto& c) { Put32(c, block + 8, 0x10500); }, kMurl2NoModule},
      {"block size", [&](auto& c) { Put32(c, block + 12, 999); }, kMurl2ModuleBlockSize},
      {"products beyond the block", [&](auto& c) { Put32(c, block + 16, 1000); },
       kMurl2ModuleBlockSize},
      {"product id", [&](auto& c) { c[product] = 'x'; }, kMurl2NoProduct},
      {"sub-block beyond the container", [&](auto& c) { Put32(c, product + 28, 0xFFFFFF00); },
       kMurl2SubBlockSize},
      {"sub-block longer than the container",
       [&](auto& c) { Put32(c, product + 24, subSize + 16); }, kMurl2SubBlockSize},
      {"sub-block size field", [&](auto& c) { Put32(c, sub + 12, subSize - 4); },
       kMurl2SubBlockSize},
      {"sub-block tag", [&](auto& c) { c[sub + 2] = 'x'; }, kMurl2SubBlock},
      {"sub-block version", [&](auto& c) { Put32(c, sub + 8, 0x00020000); }, kMurl2SubBlock},
      {"trailer tag", [&](auto& c) { c[sub + subSize - 16] = 'x'; }, kMurl2SubBlock},
      {"trailer mark", [&](auto& c) { c[sub + subSize - 8] = 0; }, kMurl2SubBlock},
      {"trailer end", [&](auto& c) { c[sub + subSize - 1] = 'x'; }, kMurl2SubBlock},
      {"resolution table beyond the sub-block", [&](auto& c) { Put32(c, sub + 32, 1000); },
       kMurl2SubBlock},
      {"type table beyond the sub-block", [&](auto& c) { Put32(c, sub + 64, 0x0FFFFFFF); },
       kMurl2SubBlock},
  };
  for (const Case& c : cases) {
    // The damage goes into a copy, so good stays whole for the later cases and for the shortened
    // containers below.
    std::vector<UInt8> bad = good;
    c.change(bad);
    EXPECT_EQ(Read(bad), c.status) << c.name;
  }
  tagMURL2_PARAM p{};
  // A null pointer counts as no data even with a size given, and a size of 0 even with a pointer.
  EXPECT_EQ(Murl2Param(&p, 300, 0, 0, Product(), nullptr, 100, 1), kMurl2NoParamData);
  EXPECT_EQ(Murl2Param(&p, 300, 0, 0, Product(), good.data(), 0, 1), kMurl2NoParamData);
  EXPECT_EQ(Murl2Param(&p, 300, 0, 0, Product(), good.data(), UInt32(good.size()), 0),
            kMurl2BadState);
  // A sub-block cut short: every table is checked against its size.
  for (UInt32 cut = 48; cut < subSize; cut += 8) {
    // The sub-block is the last part of the container, so everything before it can be kept as it
    // is. It then gets its first cut - 16 bytes and the original trailer: a cut of 48 keeps 32
    // bytes and adds 16, leaving the trailer where the resolution table began.
    std::vector<UInt8> shortened(good.begin(), good.begin() + sub);
    shortened.insert(shortened.end(), good.begin() + sub, good.begin() + sub + cut - 16);
    shortened.insert(shortened.end(), good.end() - 16, good.end());
    // All five sizes are rewritten to agree with the shorter data. If one were left, the read
    // would stop at a size check and never reach the tables this loop is about.
    Put32(shortened, sub + 12, cut);
    Put32(shortened, product + 24, cut);
    Put32(shortened, block + 12, UInt32(shortened.size() - block));
    Put32(shortened, dir + 8, UInt32(shortened.size() - block));
    Put32(shortened, 12, UInt32(shortened.size()));
    const UInt8 status = Read(shortened, 0x1000);
    // Which status comes out depends on where the cut falls, as trailer bytes may now be read as
    // part of a table; both are refusals.
    EXPECT_TRUE(status == kMurl2SubBlock || status == kMurl2NoResolution) << cut;
  }
}

TEST(DustScratchBandHeight, ExtraLinesAndChecks) {
  struct Case {
    // Radii are in tenths. 29 gives trunc(1 + 5.8) = 6 lines for photo and 2 x 2 + 1 = 5 for text.
    // A text radius of 0 still gives 3, since it counts as 1.
    UInt16 photoRadius10, textRadius10;
    UInt32 photo, text;
  };
  // Photo trunc(1 + 2r); text 2 x trunc(r) + 1, the cross counting as 1.
  const Case cases[] = {{5, 0, 2, 3},   {7, 7, 2, 3},     {10, 10, 3, 3},    {15, 19, 4, 3},
                        {29, 29, 6, 5}, {80, 80, 17, 17}, {320, 320, 65, 65}};
  for (const Case& c : cases) {
    // One block carries both radii, so the three calls differ only in document type and show that
    // each mode uses its own radius.
    Block k;
    k.photo[0].radius10 = c.photoRadius10;
    k.text[0].radius10 = c.textRadius10;
    const auto container = Container(k);
    UInt32 extra = 0;
    ASSERT_EQ(Murl2BandHeight(&extra, 300, 300, 0, 0x3000, Product(), container.data(),
                              UInt32(container.size())),
              kMurl2OK);
    EXPECT_EQ(extra, c.photo) << c.photoRadius10;
    ASSERT_EQ(Murl2BandHeight(&extra, 300, 300, 0, 0x1000, Product(), container.data(),
                              UInt32(container.size())),
              kMurl2OK);
    EXPECT_EQ(extra, c.text) << c.textRadius10;
    ASSERT_EQ(Murl2BandHeight(&extra, 300, 300, 0, 0xF000, Product(), container.data(),
                              UInt32(container.size())),
              kMurl2OK);
    EXPECT_EQ(extra, 1u);
  }
  const auto c = Container(Block{});
  const UInt32 n = UInt32(c.size());
  // A marker value: the five refused calls below must leave it alone, which the last line of the
  // test checks.
  UInt32 extra = 77;
  EXPECT_EQ(Murl2BandHeight(&extra, 300, 600, 0, 0, Product(), c.data(), n),
            kMurl2ResolutionsDiffer);
  EXPECT_EQ(Murl2BandHeight(&extra, 300, 300, 3, 0, Product(), c.data(), n), kMurl2BadLevel);
  EXPECT_EQ(Murl2BandHeight(&extra, 300, 300, 0, 0x4000, Product(), c.data(), n),
            kMurl2BadDocumentType);
  EXPECT_EQ(Murl2BandHeight(&extra, 300, 300, 0, 0, Product(), nullptr, n), kMurl2NoParamData);
  // The two resolutions agree here, so the call passes that check and fails only because 600 is
  // not in the block.
  EXPECT_EQ(Murl2BandHeight(&extra, 600, 600, 0, 0, Product(), c.data(), n), kMurl2NoResolution);
  EXPECT_EQ(extra, 77u);
}

TEST(DustScratchExecute, SourceChecks) {
  const auto c = Container(Block{});
  struct Case {
    const char* name;
    std::function<void(tagMURL2_IMAGE_INFO&)> change;
    UInt16 level;
    // Signed, as Murl2Execute is given it. A type of 0x8000 or more, such as 0xF000, would need a
    // cast in the table below.
    SInt16 type;
    UInt8 status;
  };
  // Each case spoils one thing in a band that is otherwise accepted. Ten pixels of 24 bits need 30
  // bytes, so 29 bytes a row is one too few.
  const Case cases[] = {
      {"width 0", [](auto& s) { s.ImageWidth = 0; }, 0, 0x3000, kMurl2BadWidth},
      {"row bytes", [](auto& s) { s.BytesPerLine = 29; }, 0, 0x3000, kMurl2BadRowBytes},
      {"no lines", [](auto& s) { s.ImageLength = 0; }, 0, 0x3000, kMurl2BadLength},
      {"origin x", [](auto& s) { s.OriginX = 1; }, 0, 0x3000, kMurl2BadOriginX},
      {"origin y", [](auto& s) { s.OriginY = 0; }, 0, 0x3000, kMurl2BadOriginY},
      {"resolutions", [](auto& s) { s.YResolution = 600; }, 0, 0x3000, kMurl2ResolutionsDiffer},
      {"bits", [](auto& s) { s.BitsPerPixel = 12; }, 0, 0x3000, kMurl2BadBits},
      {"flags", [](auto& s) { s.BandFlags = 7; }, 0, 0x3000, kMurl2BadFlags},
      {"level", [](auto&) {}, 3, 0x3000, kMurl2BadLevel},
      {"document type", [](auto&) {}, 0, 0x5000, kMurl2BadDocumentType},
      {"resolution not listed", [](auto& s) { s.XResolution = s.YResolution = 600; }, 0, 0x3000,
       kMurl2NoResolution},
      {"later band without a first", [](auto& s) { s.BandFlags = 0; }, 0, 0x3000, kMurl2BadState},
  };
  for (const Case& k : cases) {
    // Drops whatever an earlier case may have begun. The last case depends on it: a band with
    // flags 0 is refused only while no first band has been taken.
    Murl2Cancel();
    tagMURL2_IMAGE_INFO src{10, 30, 4, 0, 0xFFFFFFFF, 300, 300, 24, 3};
    k.change(src);
    // Four rows of 30 bytes need 120, so the input is large enough for every case, including those
    // that get past the first checks.
    std::vector<UInt8> in(200), out(400);
    tagMURL2_IMAGE_INFO dst{};
    EXPECT_EQ(Murl2Execute(&dst, out.data(), &src, in.data(), k.level, k.type, Product(), c.data(),
                           UInt32(c.size())),
              k.status)
        << k.name;
  }
  // The band is sound again, so the missing parameter data alone decides the status.
  tagMURL2_IMAGE_INFO src{10, 30, 4, 0, 0xFFFFFFFF, 300, 300, 24, 3}, dst{};
  std::vector<UInt8> in(200), out(400);
  EXPECT_EQ(Murl2Execute(&dst, out.data(), &src, in.data(), 0, 0, Product(), nullptr, 0),
            kMurl2NoParamData);
}
