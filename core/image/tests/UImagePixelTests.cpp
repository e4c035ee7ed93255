/*
 * Checks the static pixel routines of UImage by running them on small hand-built buffers and
 * comparing the outcome with numbers worked out in advance. Image describes a caller's buffer as
 * an SImageParam without copying it, so a routine that works in place changes the test's own
 * array. Padding and output buffers are often primed with marker values, which shows what a
 * routine must leave alone. Memory shortage is simulated through the vx hooks, and the curve test
 * puts them back afterwards. Blocks, colour tables and worlds handed out by a routine belong to
 * the test, which disposes of them.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "core/base/MemoryBlocks.h"
#include "core/image/UImage.h"
#include "platform/classlib/LGWorld.h"
#include "platform/memory/Memory.h"

namespace {

// A rowBytes of 0 stands for packed rows. One-bit rows round up to whole bytes, so width 10 takes
// (10 + 7) / 8 = 2 bytes, while two 24-bit pixels take 2 * 24 / 8 = 6. Pass rowBytes to describe
// padded rows. The result points at data, which must outlive it.
SImageParam Image(UInt32 bits, UInt32 width, UInt32 height, void* data, UInt32 rowBytes = 0) {
  if (!rowBytes) rowBytes = bits == 1 ? (width + 7) / 8 : width * bits / 8;
  return {bits, width, height, rowBytes, static_cast<Ptr>(data)};
}

TEST(UImageCurves, InitializeBuildsTheCurvesAndAgainRebuildsThem) {
  // This holds only while nothing earlier in the same process has left the curves built.
  EXPECT_EQ(UImage::GetSoftGamma18Curve(), nullptr);
  ASSERT_EQ(UImage::Initialize(), noErr);
  EXPECT_TRUE(UImage::IsColorSync48bit());
  const UInt8* d8 = UImage::GetDefDegammaCurve8();
  const UInt16* d16 = UImage::GetDefDegammaCurve16();
  const UInt16* soft = UImage::GetSoftGamma18Curve();
  ASSERT_TRUE(d8 && d16 && soft);
  for (int i : {0, 1, 64, 128, 200, 255}) {
    // Curve values are truncated, not rounded: for i = 128 the power gives about 73.7 and the
    // table must hold 73.
    EXPECT_EQ(d8[i], UInt8(255.0 * std::pow(i / 255.0, 1.8))) << i;
    EXPECT_EQ(d16[i], UInt16(65535.0 * std::pow(i / 255.0, 1.8))) << i;
  }
  for (int i : {0, 1, 1000, 32768, 65535})
    EXPECT_EQ(soft[i], UInt16(65535.0 * std::pow(i / 65535.0, 1 / 1.8))) << i;
  ASSERT_EQ(UImage::Initialize(), noErr);  // no Terminate between
  EXPECT_EQ(UImage::GetSoftGamma18Curve()[65535], 65535);
  // One Terminate is enough after two Initialize calls, so the calls are not counted.
  UImage::Terminate();
  EXPECT_EQ(UImage::GetDefDegammaCurve8(), nullptr);
  EXPECT_EQ(UImage::GetDefDegammaCurve16(), nullptr);

  // With no temporary memory and the next allocation failing, Initialize has to report the error
  // and leave no curve behind. Both hooks are reset before the last check so that later tests can
  // allocate.
  vx::SetTempFreeMem(0);
  vx::FailNextAllocations(1);
  EXPECT_EQ(UImage::Initialize(), memFullErr);
  vx::FailNextAllocations(0);
  vx::ResetTempFreeMem();
  EXPECT_EQ(UImage::GetSoftGamma18Curve(), nullptr);
}

TEST(UImagePixels, BitDepthConversions) {
  UInt8 bytes[4] = {0, 1, 128, 255};
  SImageParam grey8 = Image(8, 4, 1, bytes);
  // A null destination makes the routine allocate the result, which the caller then disposes of.
  // Widening multiplies by 257, so 128 becomes 32896 and 255 reaches the full 65535.
  Ptr wide = UImage::Do8bitTo16bit(&grey8, nullptr);
  ASSERT_NE(wide, nullptr);
  const auto* w = reinterpret_cast<const UInt16*>(wide);
  EXPECT_EQ(std::vector<UInt16>(w, w + 4), (std::vector<UInt16>{0, 257, 32896, 65535}));
  kDisposePtr(wide);

  UInt16 samples[4] = {65535, 255, 256, 0};
  SImageParam grey16 = Image(16, 4, 1, samples);
  // The 1 asks for a new block; the 0 used further down converts in place and returns the source
  // pointer.
  Ptr narrow = UImage::Do16bitTo8bit(&grey16, 1);
  ASSERT_NE(narrow, nullptr);
  // Narrowing keeps the high byte, so 255 gives 0 and 256 gives 1. The bytes are read through a
  // signed Ptr, which is why 0xFF shows up as -1.
  EXPECT_EQ(std::vector<int>(narrow, narrow + 4), (std::vector<int>{-1, 0, 1, 0}));
  kDisposePtr(narrow);

  // 32-bit pixels drop X on their way to 48 bits.
  UInt8 xrgb[8] = {9, 1, 2, 3, 9, 255, 0, 128};
  SImageParam x32 = Image(32, 2, 1, xrgb);
  UInt16 rgb48[6];
  EXPECT_EQ(UImage::Do8bitTo16bit(&x32, reinterpret_cast<Ptr>(rgb48)),
            reinterpret_cast<Ptr>(rgb48));
  EXPECT_EQ(std::vector<UInt16>(rgb48, rgb48 + 6),
            (std::vector<UInt16>{257, 514, 771, 65535, 0, 32896}));

  // In place, padded 48-bit rows become packed 24-bit rows.
  UInt16 padded[2][4] = {{1 << 8, 2 << 8, 3 << 8, 0xEEEE}, {4 << 8, 5 << 8, 6 << 8, 0xEEEE}};
  // A row holds one 6-byte pixel and 2 bytes of padding. The second row starts at byte 8 in the
  // source but lands at byte 3 in the packed result, right after the first.
  SImageParam p48 = Image(48, 1, 2, padded, 8);
  EXPECT_EQ(UImage::Do16bitTo8bit(&p48, 0), reinterpret_cast<Ptr>(padded));
  const auto* packed = reinterpret_cast<const UInt8*>(padded);
  EXPECT_EQ(std::vector<int>(packed, packed + 6), (std::vector<int>{1, 2, 3, 4, 5, 6}));

  // A depth that the conversion does not handle gives null: 32 bits cannot be narrowed and 16 bits
  // cannot be widened.
  SImageParam other = Image(32, 1, 1, xrgb);
  EXPECT_EQ(UImage::Do16bitTo8bit(&other, 1), nullptr);
  EXPECT_EQ(UImage::Do8bitTo16bit(&grey16, nullptr), nullptr);
}

TEST(UImagePixels, TablesPerChannel) {
  std::vector<UInt16> r(256), g(256), b(256);
  for (int i = 0; i < 256; ++i) r[i] = UInt16(i), g[i] = UInt16(i * 2), b[i] = UInt16(i * 3);
  UInt8 xrgb[4] = {77, 10, 20, 30};
  SImageParam x32 = Image(32, 1, 1, xrgb);
  // The tables differ so that swapped channels would show: red 10 stays 10, green 20 doubles to 40
  // and blue 30 triples to 90. X has no place in the 48-bit result.
  Ptr out = UImage::DoApplyGammaAnd8bitTo16bit(&x32, r.data(), g.data(), b.data(), nullptr);
  ASSERT_NE(out, nullptr);
  const auto* o = reinterpret_cast<const UInt16*>(out);
  EXPECT_EQ(std::vector<UInt16>(o, o + 3), (std::vector<UInt16>{10, 40, 90}));
  kDisposePtr(out);

  std::vector<UInt8> r8(256), g8(256), b8(256);
  for (int i = 0; i < 256; ++i) r8[i] = UInt8(255 - i), g8[i] = UInt8(i / 2), b8[i] = 7;
  // This one works in place and skips X, so 77 survives while red becomes 255 - 10 = 245 and green
  // 20 / 2 = 10.
  UImage::DoApply8bitUserGamma(&x32, r8.data(), g8.data(), b8.data());
  EXPECT_EQ(std::vector<int>(xrgb, xrgb + 4), (std::vector<int>{77, 245, 10, 7}));

  // Six tables: the second set first.
  std::vector<UInt16> id(65536), plus1(65536), twice(65536);
  for (int i = 0; i < 65536; ++i) {
    id[i] = UInt16(i);
    // The clamp keeps the top entry at 65535 instead of wrapping to 0.
    plus1[i] = UInt16(std::min(i + 1, 65535));
    twice[i] = UInt16(std::min(i * 2, 65535));
  }
  UInt16 px[3] = {10, 20, 65535};
  SImageParam p48 = Image(48, 1, 1, px);
  // Red 10 goes through plus1 to 11 and then through twice to 22; the other order would give 21.
  // Green 20 becomes 21 and blue stays at the limit.
  UImage::DoApply16bitUserGamma(&p48, twice.data(), id.data(), id.data(), plus1.data(),
                                plus1.data(), id.data());
  EXPECT_EQ(std::vector<UInt16>(px, px + 3), (std::vector<UInt16>{22, 21, 65535}));
  UImage::DoApplyGammaRGB48(&p48, plus1.data(), id.data(), id.data());
  EXPECT_EQ(px[0], 23);
}

TEST(UImagePixels, ColourToGrey) {
  UInt8 rgb[6] = {255, 255, 255, 10, 0, 0};
  UInt8 grey[2] = {};
  SImageParam src = Image(24, 2, 1, rgb), dst = Image(8, 2, 1, grey);
  // Grey is (3 * red + 6 * green + blue) / 10, so a red of 10 alone gives 3 and white stays 255.
  UImage::DoColorToGray(&src, &dst, 0);
  EXPECT_EQ(grey[0], 255);
  EXPECT_EQ(grey[1], 3);
  UImage::DoColorToGray(&src, &dst, 1);  // green only
  EXPECT_EQ(grey[1], 0);
  UInt16 grey16[2] = {};
  SImageParam dst16 = Image(16, 2, 1, grey16);
  UImage::DoColorToGray(&src, &dst16, 0);
  EXPECT_EQ(grey16[0], 65535);
  EXPECT_EQ(grey16[1], 3 * 257);
  UInt16 rgb48[3] = {65535, 65535, 0};  // (3 + 6) * 65535 / 10
  SImageParam src48 = Image(48, 1, 1, rgb48);
  UInt16 out48[3] = {};
  SImageParam dst48 = Image(48, 1, 1, out48);
  // The exact result is 58981.5, which is cut to 58981. A 48-bit destination receives the grey in
  // all three of its samples.
  UImage::DoColorToGray(&src48, &dst48, 0);
  EXPECT_EQ(std::vector<UInt16>(out48, out48 + 3), std::vector<UInt16>(3, 58981));
}

TEST(UImagePixels, BlackAndWhiteThresholds) {
  struct Case {
    UInt32 threshold;
    ESFConvertBW method;
    UInt32 firstWhite;  // the smallest grey value that stays white
  };
  // The remapped method moves the limit up from the given threshold, except at 255, where it
  // stays. Gamma moves 128 to 173, the truncated value of about 173.9.
  const Case cases[] = {
      {127, kSFConvertBWThreshold, 127},
      {127, kSFConvertBWRemapped, 140},
      {128, kSFConvertBWRemapped, 142},
      {255, kSFConvertBWRemapped, 255},
      {128, kSFConvertBWGamma, UInt32(255 * std::pow(128 / 255.0, 1 / 1.8))},
  };
  std::vector<UInt8> ramp(256);
  for (int i = 0; i < 256; ++i) ramp[i] = UInt8(i);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.threshold);
    SImageParam src = Image(8, 256, 1, ramp.data());
    // The fill value 0x55 is neither black nor white, so a pixel left unwritten fails the check.
    std::vector<UInt8> out(256, 0x55);
    // The row bytes of 999 are wrong on purpose: the routine must replace them with the packed
    // value for the destination.
    SImageParam dst = Image(8, 256, 1, out.data(), 999);
    UImage::DoConvertToBW(&src, &dst, c.threshold, c.method, 0);
    EXPECT_EQ(dst.rowBytes, 256u);
    for (UInt32 v = 0; v < 256; ++v) ASSERT_EQ(out[v], v >= c.firstWhite ? 255 : 0) << v;
  }
  // One bit: a set bit is black; width 10 has rows of 2 bytes.
  UInt8 grey[10] = {0, 255, 0, 255, 0, 255, 0, 255, 255, 0};
  // The first byte starts clear and the second set, so the routine has to clear bits as well as
  // set them. Pixel 8 is white and clears the top bit of the second byte.
  UInt8 bits[2] = {0x00, 0xFF};
  SImageParam src = Image(8, 10, 1, grey);
  SImageParam dst = Image(1, 10, 1, bits, 77);
  UImage::DoConvertToBW(&src, &dst, 128, kSFConvertBWThreshold, 0);
  EXPECT_EQ(dst.rowBytes, 2u);
  EXPECT_EQ(bits[0], 0xAA);
  EXPECT_EQ(bits[1], 0x7F);  // pixel 9 black, bits past the width untouched
  // Method 0 or a 1-bit source write nothing.
  UInt8 untouched[2] = {1, 2};
  SImageParam none = Image(1, 10, 1, untouched);
  UImage::DoConvertToBW(&src, &none, 128, kSFConvertBWNone, 0);
  UImage::DoConvertToBW(&dst, &none, 128, kSFConvertBWThreshold, 0);
  EXPECT_EQ(untouched[0], 1);
  EXPECT_EQ(untouched[1], 2);
}

TEST(UImagePixels, NegativeOfEveryDepth) {
  // Twelve pixels leave four padding bits in the second byte. They are inverted too, because
  // one-bit rows are negated by whole bytes, unlike the padding byte of the 24-bit case below.
  UInt8 b1[2] = {0x0F, 0xF0};
  SImageParam i1 = Image(1, 12, 1, b1);
  UImage::DoNegaPosi(&i1);
  EXPECT_EQ(b1[0], 0xF0);
  EXPECT_EQ(b1[1], 0x0F);
  UInt16 s48[3] = {0, 1, 65535};
  SImageParam i48 = Image(48, 1, 1, s48);
  UImage::DoNegaPosi(&i48);
  EXPECT_EQ(std::vector<UInt16>(s48, s48 + 3), (std::vector<UInt16>{65535, 65534, 0}));
  UInt8 s24[4] = {0, 100, 255, 42};  // the padding byte is not a sample
  SImageParam i24 = Image(24, 1, 1, s24, 4);
  UImage::DoNegaPosi(&i24);
  EXPECT_EQ(std::vector<int>(s24, s24 + 4), (std::vector<int>{255, 155, 0, 42}));
}

TEST(UImageOrientation, MirrorKeepsTheMiddlePixel) {
  UInt8 rgb[9] = {1, 2, 3, 4, 5, 6, 7, 8, 9};
  SImageParam i24 = Image(24, 3, 1, rgb);
  // With an odd width the middle pixel has no partner and stays, and the samples inside a pixel
  // keep their order.
  UImage::DoInversion(&i24);
  EXPECT_EQ(std::vector<int>(rgb, rgb + 9), (std::vector<int>{7, 8, 9, 4, 5, 6, 1, 2, 3}));
  UInt16 g16[5] = {1, 2, 3, 4, 5};
  SImageParam i16 = Image(16, 5, 1, g16);
  UImage::DoInversion(&i16);
  EXPECT_EQ(std::vector<UInt16>(g16, g16 + 5), (std::vector<UInt16>{5, 4, 3, 2, 1}));
  // Eleven 1-bit pixels 1000 0000 110.
  UInt8 b1[2] = {0x80, 0xC0 | 0x01};
  SImageParam i1 = Image(1, 11, 1, b1);
  UImage::DoInversion(&i1);
  EXPECT_EQ(b1[0], 0x60);  // 011 0000 0001
  EXPECT_EQ(b1[1], 0x20 | 0x01);
  // Padded rows mirror their pixels, not their padding.
  UInt8 padded[4] = {1, 2, 3, 99};
  SImageParam ip = Image(8, 3, 1, padded, 4);
  UImage::DoInversion(&ip);
  EXPECT_EQ(std::vector<int>(padded, padded + 4), (std::vector<int>{3, 2, 1, 99}));
}

TEST(UImageOrientation, RotationsOfATwoByThreeImage) {
  // a b c
  // d e f
  const UInt8 src[6] = {'a', 'b', 'c', 'd', 'e', 'f'};
  SImageParam image = Image(8, 3, 2, const_cast<UInt8*>(src));
  struct Case {
    UInt8 direction;
    const char* result;
  };
  // Direction 1 is a quarter turn clockwise, 2 a half turn and 3 a quarter turn counterclockwise.
  // Clockwise, the first result row is the left column read upwards: d, a.
  const Case cases[] = {{1, "daebfc"}, {2, "fedcba"}, {3, "cfbead"}};
  for (const Case& c : cases) {
    // The seventh byte stays zero and ends the string for the comparison.
    char out[7] = {};
    UImage::DoRotate(&image, c.direction, out);
    EXPECT_STREQ(out, c.result) << int(c.direction);
  }
  char untouched[7] = "xxxxxx";
  UImage::DoRotate(&image, 4, untouched);
  EXPECT_STREQ(untouched, "xxxxxx");

  // 48 bits: whole pixels move.
  const UInt16 wide[6] = {1, 2, 3, 4, 5, 6};
  SImageParam w48 = Image(48, 2, 1, const_cast<UInt16*>(wide));
  UInt16 turned[6] = {};
  // A single row turned clockwise becomes a column with its left pixel on top, so the order in
  // memory does not change. The half turn below swaps the two pixels but not their samples.
  UImage::DoRotate(&w48, 1, reinterpret_cast<Ptr>(turned));
  EXPECT_EQ(std::vector<UInt16>(turned, turned + 6), (std::vector<UInt16>{1, 2, 3, 4, 5, 6}));
  UImage::DoRotate(&w48, 2, reinterpret_cast<Ptr>(turned));
  EXPECT_EQ(std::vector<UInt16>(turned, turned + 6), (std::vector<UInt16>{4, 5, 6, 1, 2, 3}));
}

TEST(UImageOrientation, OneBitRotationsSetEveryBitAndKeepTheRest) {
  // 3 pixels wide, 2 rows: 1 0 1 / 0 1 1 (set = black).
  UInt8 src[2] = {0xA0, 0x60};
  SImageParam image = Image(1, 3, 2, src);
  struct Case {
    UInt8 direction;
    std::vector<int> rows;
  };
  // Destination bits past the image are primed to 1 and must stay so.
  const Case cases[] = {
      {1, {0x40 | 0x3F, 0x80 | 0x3F, 0xC0 | 0x3F}},  // rows: 01, 10, 11
      {3, {0xC0 | 0x3F, 0x40 | 0x3F, 0x80 | 0x3F}},  // rows: 11, 01, 10
      {2, {0xC0 | 0x1F, 0xA0 | 0x1F}},               // 110 / 101
  };
  for (const Case& c : cases) {
    // Starting from 0xFF proves that white pixels clear their bits rather than relying on a zeroed
    // buffer.
    std::vector<UInt8> out(c.rows.size(), 0xFF);
    UImage::DoRotate(&image, c.direction, reinterpret_cast<Ptr>(out.data()));
    EXPECT_EQ(std::vector<int>(out.begin(), out.end()), c.rows) << int(c.direction);
  }
}

TEST(UImagePixels, XRGBAndRawDataRoundTrip) {
  const UInt8 raw[6] = {1, 2, 3, 4, 5, 6};
  UInt8 xrgb[2][12];
  std::memset(xrgb, 0xEE, sizeof xrgb);
  // The arguments are width, height and row bytes. X is written as 0, and the 8 bytes after the
  // pixel keep their 0xEE.
  UImage::RawDataToXRGB(1, 2, 12, raw, xrgb);
  EXPECT_EQ(std::vector<int>(xrgb[0], xrgb[0] + 4), (std::vector<int>{0, 1, 2, 3}));
  EXPECT_EQ(xrgb[0][4], 0xEE);
  UInt8 back[6] = {};
  UImage::XRGBToRawData(1, 2, 12, xrgb, back);
  EXPECT_EQ(std::vector<int>(back, back + 6), std::vector<int>(raw, raw + 6));

  // A world wider than 4,095 pixels: the whole row bytes count.
  Rect bounds{10, 20, 12, 20 + 5000};
  GWorldPtr world = nullptr;
  ASSERT_EQ(NewGWorld(&world, 32, &bounds, nullptr, nullptr, 0), noErr);
  std::vector<UInt8> in(5000 * 2 * 3), out(in.size());
  for (size_t i = 0; i < in.size(); ++i) in[i] = UInt8(i * 7);
  UImage::RawDataToXRGB(in.data(), GetGWorldPixMap(world));
  // Byte 20001 is the red of the first pixel in the second row, which comes from raw byte 5000 * 3
  // = 15000.
  EXPECT_EQ(GetPixBaseAddr(GetGWorldPixMap(world))[20000 + 1], Ptr(in.data())[15000]);
  UImage::XRGBToRawData(GetGWorldPixMap(world), out.data());
  EXPECT_EQ(in, out);
  DisposeGWorld(world);
}

TEST(UImagePixels, ColourTablesByDepthAndKind) {
  CTabHandle one = UImage::CreateCTabHandle(1, 1);
  ASSERT_NE(one, nullptr);
  // A table is an 8-byte header plus 8 bytes for an entry: 8 + 2 * 8 = 24 here, and 8 + 256 * 8 =
  // 2056 for 8 bits.
  EXPECT_EQ(GetHandleSize(reinterpret_cast<Handle>(one)), 24);
  EXPECT_EQ((*one)->ctSeed, 1);
  EXPECT_EQ(UInt16((*one)->ctFlags), 0x8000);
  EXPECT_EQ((*one)->ctTable[0].rgb.red, 65535);
  EXPECT_EQ((*one)->ctTable[1].value, 1);
  EXPECT_EQ((*one)->ctTable[1].rgb.blue, 0);
  DisposeCTable(one);
  CTabHandle reversed = UImage::CreateCTabHandle(1, 0);
  EXPECT_EQ((*reversed)->ctTable[0].rgb.green, 0);
  EXPECT_EQ((*reversed)->ctTable[1].rgb.green, 65535);
  DisposeCTable(reversed);
  for (SInt16 kind : {1, 2}) {
    CTabHandle eight = UImage::CreateCTabHandle(8, kind);
    ASSERT_NE(eight, nullptr);
    EXPECT_EQ(GetHandleSize(reinterpret_cast<Handle>(eight)), 2056);
    EXPECT_EQ((*eight)->ctSize, 255);
    // Seeds up to 1023 are reserved for system tables, so a table of its own needs a higher one.
    EXPECT_GT((*eight)->ctSeed, 1023);
    EXPECT_EQ((*eight)->ctTable[200].value, 200);
    // Kind 1 runs from white to black, so entry 200 is 255 - 200 = 55, widened by 257. Kind 2 runs
    // the other way.
    EXPECT_EQ((*eight)->ctTable[200].rgb.red, kind == 1 ? 55 * 257 : 200 * 257);
    // An 8-bit world can use it.
    Rect r{0, 0, 1, 1};
    GWorldPtr world = nullptr;
    EXPECT_EQ(NewGWorld(&world, 8, &r, eight, nullptr, 0), noErr);
    DisposeGWorld(world);
    DisposeCTable(eight);
  }
  EXPECT_EQ(UImage::CreateCTabHandle(32, 1), nullptr);
}

}  // namespace

// An offscreen is kept while its bounds stay, replaced when they change, and
// made on the heap when temporary memory is short.
TEST(UImageOffscreen, KeptReplacedAndMadeOnTheHeapWhenTemporaryMemoryIsShort) {
  const Rect small{0, 0, 20, 30};
  LGWorld* world = UImage::UpdateOffscreen(nullptr, small, nullptr);
  ASSERT_NE(world, nullptr);
  EXPECT_EQ(world->GetDepth(), 32);
  EXPECT_EQ(UImage::UpdateOffscreen(world, small, nullptr), world);

  const RGBColor white{0xFFFF, 0xFFFF, 0xFFFF};
  const Rect large{0, 0, 40, 50};
  // The bounds differ, so a new world comes back and the old pointer is not used again.
  world = UImage::UpdateOffscreen(world, large, &white);
  ASSERT_NE(world, nullptr);
  EXPECT_EQ(world->GetWidth(), 50);
  EXPECT_EQ(world->GetHeight(), 40);
  // This is the last pixel of the new size. Byte 0 is X, so byte 1 is red, which the white fill
  // must have reached.
  const UInt8* pixel = world->GetPixelAddr(49, 39);
  ASSERT_NE(pixel, nullptr);
  EXPECT_EQ(pixel[1], 0xFF);
  delete world;

  CTabHandle table = UImage::CreateCTabHandle(8, 0);
  ASSERT_NE(table, nullptr);
  vx::FailNextAllocations(1);  // temporary memory is short: the heap serves
  LGWorld* grey = UImage::CreateOffscreen(small, 8, table, nullptr);
  ASSERT_NE(grey, nullptr);
  EXPECT_EQ(grey->GetDepth(), 8);
  delete grey;
  DisposeCTable(table);
}
