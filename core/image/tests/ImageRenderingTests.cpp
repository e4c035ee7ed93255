/*
 * Checks how a CImage turns raw rows into its offscreen picture: in chunks with progress calls,
 * turned and mirrored, inverted, sharpened by a module and restored by the restoration library.
 * The usual path is a fixture helper that makes the image, SetRawData for the rows,
 * ImageProcessing for the drawing, then At or GetOffscreenPixel for the pixels that came out. The
 * progress callback and the module hooks belong to the process rather than to one image, so they
 * outlive the image a test makes. The last test takes the render's steps row by row and compares
 * the results.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "core/image/CImage.h"
#include "core/image/ImageModules.h"
#include "core/image/UImage.h"
#include "core/image/tests/ImageTestSupport.h"
#include "correction/colorrestore/tests/RestoreFixture.h"
#include "platform/classlib/LGWorld.h"

using imagetest::ImageCacheTest;
using imagetest::Pixel;
using imagetest::R;

namespace {

struct CallbackLog {
  std::vector<std::pair<UInt32, UInt32>> calls;
};
// Record ignores its two user pointers and finds the running test's log here. SetUp points this at
// the fixture's member and TearDown clears it, since the log dies with the fixture; while it is
// null, Record drops the call.
CallbackLog* gLog = nullptr;

void Record(UInt32 done, UInt32 total, void*, void*) {
  if (gLog) gLog->calls.emplace_back(done, total);
}

class RenderTest : public imagetest::DriverTest {
 protected:
  void SetUp() override {
    DriverTest::SetUp();
    UImage::Initialize();
    identity.resize(kGammaCurveEntries);
    // Entry i holds i over the whole 16-bit range, so a curve made of this table leaves values as
    // they are.
    for (UInt32 i = 0; i < kGammaCurveEntries; ++i) identity[i] = UInt16(i);
    gLog = &log;
  }
  void TearDown() override {
    // The callback is static in CImage and stays set after the image is gone, so it is taken out
    // before the log goes and before another test renders.
    CImage::SetProcessingCallback(nullptr, nullptr, nullptr, 20);
    gLog = nullptr;
    DriverTest::TearDown();
  }

  // A film image shown in black and white has no scan-flow row: its rows are
  // drawn as they are, which keeps the geometry visible.
  std::unique_ptr<CImage> Plain(SInt16 h, SInt16 w, SInt32 rotation, long mirror = 0) {
    auto image = std::make_unique<CImage>(R(0, 0, h, w), 75, 8, 3, rotation, kImageFilm, mirror);
    image->ConvertColor(kColorModeBlackWhite, false);
    return image;
  }
  // A reflective colour preview with neutral tone curves.
  std::unique_ptr<CImage> Preview(SInt16 h, SInt16 w) {
    auto image = std::make_unique<CImage>(R(0, 0, h, w), 75, 8, 3, 0, kImageReflective, 0);
    const UInt16* c = identity.data();
    image->SetToneCurve(c, c, c, false);
    return image;
  }
  // Reads the offscreen pixel at column h and row v. These are positions in the drawn picture,
  // after a turn or mirror, not raw ones. The four bytes are copied into one value so that it
  // compares directly with Pixel().
  static UInt32 At(const CImage& image, SInt32 h, SInt32 v) {
    UInt32 p;
    std::memcpy(&p, image.GetImage()->GetPixelAddr(h, v), 4);
    return p;
  }

  std::vector<UInt16> identity;
  CallbackLog log;
};

}  // namespace

TEST_F(RenderTest, TwentyRowsPerCallbackGiveFiftyChunksAndFiftyOneCalls) {
  auto image = Plain(1000, 8, 0);
  std::vector<UInt8> rows(1000 * 8 * 3, 0x40);
  image->SetRawData(0, 1000, rows.data());
  CImage::SetProcessingCallback(&Record, nullptr, nullptr, 20);
  EXPECT_EQ(image->ImageProcessing(0, 1000, true, true), noErr);
  // 1000 rows at 20 a chunk make 50 chunks. A call comes before each chunk with the rows done so
  // far (0, 20, up to 980), and a closing call reports 1000 of 1000, which makes 51.
  ASSERT_EQ(log.calls.size(), 51u);
  EXPECT_EQ(log.calls[1], std::make_pair(20u, 1000u));
  EXPECT_EQ(log.calls.back(), std::make_pair(1000u, 1000u));
  EXPECT_EQ(At(*image, 7, 999), Pixel(0x40, 0x40, 0x40));
}

// A preview draws each band as it arrives: the rows still to come stay white
// on screen and in the raw rows.
TEST_F(RenderTest, ABandDrawnBeforeTheRestArrivesLeavesTheRestWhite) {
  auto image = Plain(6, 4, 0);
  std::vector<UInt8> rows(6 * 4 * 3, 0x40);
  // The end row is exclusive, so only rows 0 and 1 are given. At 4 pixels of 3 bytes a row they
  // are bytes 0 to 23 of 72; the 48 after them must read 0xFF.
  ASSERT_EQ(image->SetRawData(0, 2, rows.data()), noErr);
  ASSERT_EQ(image->ImageProcessing(0, 2, true, true), noErr);
  EXPECT_EQ(At(*image, 3, 1), Pixel(0x40, 0x40, 0x40));
  EXPECT_EQ(At(*image, 3, 2), Pixel(0xFF, 0xFF, 0xFF));
  std::vector<UInt8> raw(rows.size());
  image->GetRawData(raw.data(), 0, 0, 0, 0);
  EXPECT_EQ(std::vector<UInt8>(raw.begin(), raw.begin() + 24), std::vector<UInt8>(24, 0x40));
  EXPECT_EQ(std::vector<UInt8>(raw.begin() + 24, raw.end()), std::vector<UInt8>(48, 0xFF));
}

TEST_F(RenderTest, QuarterTurnsMapRawPixelsIntoTheOffscreen) {
  // 100 rows of 200 pixels turned once make a picture 100 wide and 200 high. The turn is
  // clockwise: the raw top-left pixel lands top right, at column 99, row 0.
  auto image = Plain(100, 200, 1);
  std::vector<UInt8> rows(100 * 200 * 3, 0);
  rows[0] = 255;  // raw (0, 0) red
  image->SetRawData(0, 100, rows.data());
  image->ImageProcessing(0, 100, true, true);
  Rect b;
  image->GetImage()->GetBounds(b);
  EXPECT_EQ(b.right, 100);
  EXPECT_EQ(b.bottom, 200);
  unsigned long ox, oy;
  ASSERT_TRUE(image->RawToOffscreenPixel(0, 0, ox, oy));
  EXPECT_EQ(ox, 99u);
  EXPECT_EQ(oy, 0u);
  EXPECT_EQ(image->GetOffscreenPixel(0, 0), Pixel(255, 0, 0));

  // RotateImage sets the turn and does not add to the one in force. A half turn puts raw (0, 0) at
  // (199, 99); one and two quarter turns added up would have put it at (0, 199).
  image->RotateImage(2, true);
  ASSERT_TRUE(image->RawToOffscreenPixel(0, 0, ox, oy));
  EXPECT_EQ(ox, 199u);
  EXPECT_EQ(oy, 99u);
  EXPECT_EQ(image->GetOffscreenPixel(0, 0), Pixel(255, 0, 0));
  EXPECT_EQ(At(*image, 199, 99), Pixel(255, 0, 0));

  for (SInt32 rotation : {0, 1, 2, 3}) {
    for (Boolean mirror : {false, true}) {
      // The turn is set with false and the mirror with true, so the picture is read after both are
      // in place. The red pixel is the only one that is not black, so finding it where the mapping
      // says proves that mapping and drawing agree in all eight positions.
      image->RotateImage(rotation, false);
      image->MirrorImage(mirror, true, nullptr);
      EXPECT_EQ(image->GetOffscreenPixel(0, 0), Pixel(255, 0, 0))
          << "rotation " << rotation << " mirror " << int(mirror);
      Rect o;
      ASSERT_TRUE(image->RawToOffscreenRect(R(0, 0, 1, 1), o));
      EXPECT_EQ(At(*image, o.left, o.top), Pixel(255, 0, 0));
      EXPECT_EQ(o.right - o.left, 1);
      EXPECT_EQ(o.bottom - o.top, 1);
    }
  }
}

// The 2 rows of 4 become a picture 2 wide and 4 high. Raw row 0 is its right column, read
// downwards, so raw pixel x is at row v = x; the black raw row 1 is the left column. The rising
// red values would show a column drawn upside down.
TEST_F(RenderTest, QuarterTurnDrawsRowsAsColumns) {
  auto image = Plain(2, 4, 1);
  std::vector<UInt8> rows(2 * 4 * 3, 0);
  for (int x = 0; x < 4; ++x) rows[3 * x] = UInt8(10 + x);  // row 0: red 10..13
  image->SetRawData(0, 2, rows.data());
  image->ImageProcessing(0, 2, true, true);
  for (int v = 0; v < 4; ++v) {
    EXPECT_EQ(At(*image, 1, v), Pixel(UInt8(10 + v), 0, 0));
    EXPECT_EQ(At(*image, 0, v), Pixel(0, 0, 0));
  }
}

TEST_F(RenderTest, NegativeImagesGetABlackBackground) {
  for (Boolean negative : {false, true}) {
    auto image = Plain(20, 4, 0);
    image->NegaPosiImage(negative, false);
    std::vector<UInt8> rows(20 * 4 * 3, 0x30);
    image->SetRawData(0, 10, rows.data());
    // Only rows 0 to 9 are given and drawn, so row 15 shows the background and row 5 the image.
    // Inverting takes a value from 255: 0xFF - 0x30 = 0xCF.
    image->ImageProcessing(0, 10, false, true);
    UInt8 back = negative ? 0 : 255;
    EXPECT_EQ(At(*image, 0, 15), Pixel(back, back, back));
    UInt8 shown = negative ? 0xCF : 0x30;
    EXPECT_EQ(At(*image, 0, 5), Pixel(shown, shown, shown));
  }
}

TEST_F(RenderTest, HiddenImageRendersOnceWhenShown) {
  auto image = Plain(10, 4, 0);
  std::vector<UInt8> rows(10 * 4 * 3, 1);
  image->SetRawData(0, 10, rows.data());
  CImage::SetProcessingCallback(&Record, nullptr, nullptr, 20);
  image->SetVisible(false);
  image->NegaPosiImage(true, true);
  // Both changes ask for a redraw, but a hidden image only notes it in bit 0 of its pending flags.
  // Upright, the picture would be 4 wide; the width of 10 checked at the end shows that the single
  // late render included this turn.
  image->RotateImage(1, true);
  EXPECT_TRUE(log.calls.empty());
  EXPECT_EQ(image->GetPending() & 1, 1u);
  EXPECT_EQ(image->GetImage(), nullptr);
  image->SetVisible(true);
  EXPECT_EQ(log.calls.size(), 2u);  // one chunk and the closing call
  EXPECT_EQ(image->GetPending() & 1, 0u);
  ASSERT_NE(image->GetImage(), nullptr);
  EXPECT_EQ(image->GetImage()->GetWidth(), 10);
}

TEST_F(RenderTest, LockedRefreshDrawsNothing) {
  auto image = Plain(4, 4, 0);
  std::vector<UInt8> rows(48, 1);
  image->SetRawData(0, 4, rows.data());
  image->DisableRefresh();
  image->ImageProcessing(0, 4, true, true);
  EXPECT_EQ(image->GetImage(), nullptr);
  // The render is asked for again after this call; the test does not rely on EnableRefresh to draw
  // what was skipped.
  image->EnableRefresh();
  image->ImageProcessing(0, 4, true, true);
  EXPECT_NE(image->GetImage(), nullptr);
}

TEST_F(RenderTest, UnsharpMaskWaitsForTheWholeImage) {
  // Static, because a lambda used as a plain function pointer cannot capture a local variable.
  static int execs = 0;
  SImageModules saved = ImageModules();
  ImageModules().ausmInit = [](const void*, UInt32, const UInt8*, const tagAUSM_PARAM*,
                               const tagAUSM_IMAGE_INFO*, const tagAUSM_IMAGE_INFO*) -> UInt8 {
    return 0;
  };
  // Gives each row back once its input is in, and nothing on a flush.
  ImageModules().ausmExec = [](const void* source, UInt32 size, const tagAUSM_IMAGE_INFO* in,
                               void* destination, UInt32 room, tagAUSM_IMAGE_INFO* out) -> UInt8 {
    ++execs;
    EXPECT_GE(room, size);
    out->height = in->height;
    if (in->height) std::memcpy(destination, source, size);
    return 0;
  };
  ImageModules().ausmEnd = []() -> UInt8 { return 0; };
  auto image = Preview(300, 8);
  std::vector<UInt8> rows(300 * 8 * 3, 0x80);
  image->SetRawData(0, 300, rows.data());
  image->SetUnsharp(true, false);
  // The answer is dropped on purpose. The call is there so that the next check speaks of the band
  // render alone and not of the changes made while setting up.
  image->IsDirty();
  image->ImageProcessing(100, 200, false, true);
  EXPECT_EQ(execs, 0);
  EXPECT_TRUE(image->IsDirty());
  image->ImageProcessing(0, 300, true, true);
  EXPECT_EQ(execs, 300);
  EXPECT_FALSE(image->IsDirty());

  // A module that never gives rows back ends the render with an error.
  ImageModules().ausmExec = [](const void*, UInt32, const tagAUSM_IMAGE_INFO*, void*, UInt32,
                               tagAUSM_IMAGE_INFO* out) -> UInt8 {
    out->height = 0;
    return 0;
  };
  EXPECT_EQ(image->ImageProcessing(0, 300, true, true), kImageErrToneOrUnsharp);
  // Without the module the render says so.
  ImageModules().ausmExec = nullptr;
  EXPECT_EQ(image->ImageProcessing(0, 300, true, true), kErrModuleNotAvailable);
  // The hooks are global and this fixture does not put them back itself. The checks above are all
  // EXPECT, which carries on after a failure, so this line is reached even then.
  ImageModules() = saved;
}

TEST_F(RenderTest, MirrorSwapsQuarterTurns) {
  auto image = Plain(2, 2, 1);
  SInt32 rotation = -1;
  // The third argument receives the turn that results. A mirror reverses the sense of a turn, so 1
  // becomes 4 - 1 = 3, while a half turn stays 2.
  image->MirrorImage(true, false, &rotation);
  EXPECT_EQ(rotation, 3);
  auto upright = Plain(2, 2, 2);
  upright->MirrorImage(true, false, &rotation);
  EXPECT_EQ(rotation, 2);
  upright->SetThreshold(10, true);  // colour image: stored, neither marked nor rendered
  auto colour = Preview(2, 2);
  colour->IsDirty();
  colour->SetThreshold(10, true);
  EXPECT_EQ(colour->GetThreshold(), 10);
  EXPECT_FALSE(colour->IsDirty());
  EXPECT_EQ(colour->GetImage(), nullptr);
}

TEST_F(RenderTest, TheCallbacksUserDataReachItWholeAsAddresses) {
  auto image = Plain(40, 2, 0);
  std::vector<UInt8> rows(40 * 2 * 3, 0x40);
  image->SetRawData(0, 40, rows.data());
  static std::vector<std::pair<void*, void*>> seen;
  seen.clear();
  // Addresses above 4 GB lose their high half in 32 bits.
  auto* first = reinterpret_cast<void*>(uintptr_t(0x7FFF'1234'5678ull));
  auto* second = reinterpret_cast<void*>(uintptr_t(0x5555'8765'4321ull));
  // The two addresses are made up and must not be followed; the callback only stores them. Cut to
  // 32 bits, the first would come back as 0x12345678 and fail the comparison.
  CImage::SetProcessingCallback([](UInt32, UInt32, void* a, void* b) { seen.emplace_back(a, b); },
                                first, second, 20);
  image->ImageProcessing(0, 40, true, true);
  ASSERT_FALSE(seen.empty());
  for (const auto& [a, b] : seen) {
    EXPECT_EQ(a, first);
    EXPECT_EQ(b, second);
  }
}
TEST_F(RenderTest, ChunkedNegativeRenderDrawsTheLastChunkOverAllRows) {
  auto image = Plain(60, 2, 0);
  image->NegaPosiImage(true, false);
  std::vector<UInt8> rows(60 * 2 * 3, 0x10);
  image->SetRawData(0, 60, rows.data());
  struct Probe {
    CImage* image;
    std::vector<UInt32> seen;
  };
  // Static for the callback's sake, which can capture nothing. It holds a bare pointer to the
  // image, valid here because the callback runs inside the image's own ImageProcessing.
  static Probe probe;
  probe = Probe{image.get(), {}};
  CImage::SetProcessingCallback(
      [](UInt32 done, UInt32, void*, void*) {
        // Before the second chunk the first one is drawn, not yet inverted.
        if (done == 20)
          probe.seen.push_back(
              *reinterpret_cast<UInt32*>(probe.image->GetImage()->GetPixelAddr(0, 0)));
      },
      nullptr, nullptr, 20);
  // The calls come at 0, 20, 40 and 60 rows, so the probe looks once, at row 0. It still finds
  // 0x10 there; when the render is over the same row reads 0xFF - 0x10 = 0xEF, like the last one.
  image->ImageProcessing(0, 60, true, true);
  ASSERT_EQ(probe.seen.size(), 1u);
  EXPECT_EQ(probe.seen[0], Pixel(0x10, 0x10, 0x10));
  EXPECT_EQ(At(*image, 1, 0), Pixel(0xEF, 0xEF, 0xEF));
  EXPECT_EQ(At(*image, 1, 59), Pixel(0xEF, 0xEF, 0xEF));
}

TEST_F(RenderTest, RestorationBandRenderDrawsNothing) {
  auto image = Preview(40, 4);
  std::vector<UInt8> rows(40 * 4 * 3, 0x80);
  image->SetRawData(0, 40, rows.data());
  image->SetGERCC(EGercC(1), false, false);
  // Only half of the rows are asked for. With restoration on such a band is not drawn, and the
  // image stays dirty so that a whole render is still known to be due.
  image->ImageProcessing(0, 20, false, false);
  EXPECT_EQ(image->GetImage(), nullptr);
  EXPECT_TRUE(image->IsDirty());
  // The whole render asks the restoration library, whose block the test's
  // container has not.
  EXPECT_EQ(image->ImageProcessing(0, 40, true, false), kGerccNoModule);
  // The failed restoration is reported by the return value, yet the picture has been made: a
  // caller gets both an error and an offscreen.
  EXPECT_NE(image->GetImage(), nullptr);
}

// A film image in black and white matches no scan-flow row: the chain skips
// every step a row would select and still draws its rows.
TEST_F(RenderTest, ImageWithoutScanFlowRowRendersItsRows) {
  auto image = Plain(3, 3, 0);
  std::vector<UInt8> rows(27, 0x55);
  image->SetRawData(0, 3, rows.data());
  EXPECT_EQ(image->ImageProcessing(0, 3, true, true), noErr);
  EXPECT_EQ(image->GetScanFlow(), nullptr);
  EXPECT_EQ(At(*image, 2, 2), Pixel(0x55, 0x55, 0x55));
}

// With restoration on, the whole render hands its finished 8-bit rows to the
// restoration library, shows what the library made of them and keeps the
// work area the analysis filled.
TEST_F(RenderTest, RestorationRestoresThePreviewAndKeepsItsWorkArea) {
  // Static, since the hook below hands out a pointer into these bytes instead of a copy, and
  // because its lambda cannot capture a local.
  static const std::vector<UInt8> container = [] {
    gercc_test::Record r;
    r.level = 2;
    r.highShadowPerChannel = 1;
    for (auto& p : r.highPercent) p[0] = 1;
    for (auto& p : r.shine) p[0] = 12, p[1] = 10;
    gercc_test::Container c;
    c.records = {r};
    return c.Bytes();
  }();
  ImageModules().holdContainer = [](Ptr* data, UInt32* size, SInt16* error) {
    *data = Ptr(container.data());
    *size = UInt32(container.size());
    *error = 0;
  };
  CImage::SetDeviceName(gercc_test::kProduct);
  const SInt16 w = 30, h = 20;
  std::vector<UInt8> rows(size_t(w) * h * 3);
  for (SInt16 y = 0; y < h; ++y)
    for (SInt16 x = 0; x < w; ++x) {
      UInt8* p = &rows[(size_t(y) * w + x) * 3];
      // The ramps stay inside a byte: with x up to 29 and y up to 19 the largest values are 206,
      // 205 and 137, so nothing wraps round.
      p[0] = UInt8(90 + 4 * x), p[1] = UInt8(70 + 4 * x + y), p[2] = UInt8(50 + 3 * x);
    }
  auto plain = Preview(h, w);
  plain->SetRawData(0, h, rows.data());
  ASSERT_EQ(plain->ImageProcessing(0, h, true, false), noErr);
  // The restoration's input is the finished picture, not the raw rows. The expected image is
  // therefore filled from a render of the same rows without restoration and then given to the
  // library directly, which changes it in place.
  gercc_test::Image expected(w, h, 8);
  for (SInt16 y = 0; y < h; ++y)
    for (SInt16 x = 0; x < w; ++x) {
      UInt8 bytes[4];
      const UInt32 shown = At(*plain, x, y);
      std::memcpy(bytes, &shown, 4);
      // The first byte of an offscreen pixel in memory is no colour; red, green and blue are bytes
      // 1 to 3.
      for (int c = 0; c < 3; ++c) expected.Set(x, y, c, bytes[c + 1]);
    }

  auto image = Preview(h, w);
  image->SetRawData(0, h, rows.data());
  image->SetGERCC(EGercC(3), false, false);
  ASSERT_EQ(image->ImageProcessing(0, h, true, false), noErr);
  auto work = std::make_unique<gercc_test::WorkArea>();
  const tagGERCC_DOCUMENT_INFO document{0, 0, 0};
  const tagGERCC_IMAGE_INFO info = expected.Info();
  ASSERT_EQ(GERCCInciry(container.data(), UInt32(container.size()), gercc_test::kProduct, &document,
                        work.get(), 2, &info, expected.data.data()),
            0);
  int changed = 0;
  for (SInt16 y = 0; y < h; ++y)
    for (SInt16 x = 0; x < w; ++x) {
      const UInt32 want = Pixel(UInt8(expected.Get(x, y, 0)), UInt8(expected.Get(x, y, 1)),
                                UInt8(expected.Get(x, y, 2)));
      ASSERT_EQ(At(*image, x, y), want) << x << "," << y;
      changed += want != At(*plain, x, y);
    }
  // Without this check the comparison above would also pass if the library had changed nothing.
  // More than 300 of the 600 pixels must differ from the plain render.
  EXPECT_GT(changed, w * h / 2) << "the preview was restored";
  ASSERT_NE(image->GetGERCCInfo(), nullptr);
  EXPECT_EQ(std::memcmp(image->GetGERCCInfo(), work.get(), kGerccWorkAreaSize), 0);
  CImage::SetDeviceName("");
}

namespace {

// Gives a test the steps a render takes for its rows, one call per row.
class StepImage : public CImage {
 public:
  using CImage::CImage;
  using CImage::ImageProcessingSelf;
};

}  // namespace

// Each render, drawn in two bands, equals the rows taken through the render's
// steps one by one: every value of every channel, with three different tone
// curves, for a reflective and a film image, with and without the first gamma.
TEST_F(RenderTest, RenderedPixelsEqualTheRowsTakenThroughEachStep) {
  // Red falls as the input rises, green follows a square (32768 gives 16384) and blue is neutral,
  // so a curve applied to the wrong channel shows.
  std::vector<UInt16> red(kGammaCurveEntries), green(kGammaCurveEntries);
  for (UInt32 i = 0; i < kGammaCurveEntries; ++i) {
    red[i] = UInt16(65535 - i);
    green[i] = UInt16(UInt64(i) * i / 65535);
  }
  constexpr SInt16 kWidth = 256, kHeight = 5;
  std::vector<UInt8> rows(size_t(kWidth) * kHeight * 3);
  // In row y, pixel x and channel c this gives 7x + y plus 0, 2 or 4, modulo 256. As 7 is odd, x
  // from 0 to 255 takes each channel through all 256 values in every row.
  for (size_t i = 0; i < rows.size(); ++i) rows[i] = UInt8(i * 7 / 3 + i / 768);
  for (const EImageClass kind : {kImageReflective, kImageFilm}) {
    for (const unsigned char firstGamma : {0, 1}) {
      SCOPED_TRACE(testing::Message() << "class " << kind << ", first gamma " << int(firstGamma));
      StepImage image(R(0, 0, kHeight, kWidth), 75, 8, 3, 0, kind, 0);
      image.SetToneCurve(red.data(), green.data(), identity.data(), false);
      ASSERT_EQ(image.SetRawData(0, kHeight, rows.data()), noErr);
      // Two uneven bands, rows 0 and 1 and then 2 to 4, so a step that depended on where a band
      // starts would differ from the single rows below.
      ASSERT_EQ(image.ImageProcessing(0, 2, firstGamma, true), noErr);
      ASSERT_EQ(image.ImageProcessing(2, kHeight, firstGamma, true), noErr);
      for (SInt16 y = 0; y < kHeight; ++y) {
        std::vector<UInt8> row(rows.begin() + y * kWidth * 3, rows.begin() + (y + 1) * kWidth * 3);
        // Six bytes a pixel, room for a row that the steps widen to 16 bits a channel.
        std::vector<UInt8> work(size_t(kWidth) * 6);
        SImageParam part{};
        part.bitsPerPixel = 24;
        part.width = kWidth;
        part.height = 1;
        part.rowBytes = kWidth * 3;
        part.data = reinterpret_cast<Ptr>(row.data());
        image.ImageProcessingSelf(&part, reinterpret_cast<Ptr>(work.data()), kWidth * 6,
                                  firstGamma);
        // The steps can leave the row at 48 bits, while the offscreen holds 8 bits a channel, so
        // it is narrowed first. The result is then read through part.data and not from row, as the
        // steps may have moved it to the work buffer.
        if (part.bitsPerPixel == 48) UImage::Do16bitTo8bit(&part, false);
        const auto* want = reinterpret_cast<const UInt8*>(part.data);
        for (SInt16 x = 0; x < kWidth; ++x) {
          ASSERT_EQ(At(image, x, y), Pixel(want[3 * x], want[3 * x + 1], want[3 * x + 2]))
              << "pixel " << x << ", " << y;
        }
      }
    }
  }
}
