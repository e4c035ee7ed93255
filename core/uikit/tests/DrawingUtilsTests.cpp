/*
 * Checks the tab parts picture pixel by pixel: where parts lie in it, how they are tinted and
 * masked, and how far shadows reach. Most tests draw into 32-bit offscreen worlds and read the
 * bytes back, with red at px[1], green at px[2] and blue at px[3]. The picture is static state of
 * UVXDrawingUtils: Initialize has to find it in an open resource file before a part is drawn, and
 * Terminate unloads it. RotateBits needs no picture, so its test opens a bare session.
 */
#include <gtest/gtest.h>

#include "core/uikit/UVXDrawingUtils.h"
#include "platform/classlib/LException.h"
#include "platform/classlib/LGWorld.h"
#include "platform/uitest/TestSession.h"

namespace {

const RGBColor kWhite{0xFFFF, 0xFFFF, 0xFFFF}, kRed{0xFFFF, 0, 0}, kBlue{0, 0, 0xFFFF};

// Gives a Rect as a vector, which EXPECT_EQ can compare and print; the order is top, left, bottom,
// right.
std::vector<int> Sides(const Rect& r) { return {r.top, r.left, r.bottom, r.right}; }

// Loads the picture for one test. The session is a member, so it is ready before the constructor
// body calls Initialize and ends only after the destructor body has called Terminate.
struct Parts {
  kit::TestSession s{"uikit_tests.rsrc"};
  Parts() { UVXDrawingUtils::Initialize(); }
  ~Parts() { UVXDrawingUtils::Terminate(); }
  // The picture's pixel (grey level) at the part's (x, y).
  int Grey(ETabsParts part, int x, int y) {
    Rect r;
    UVXDrawingUtils::GetPartsRect(part, r);
    // Red alone is enough for a grey pixel. x and y count from the part's own corner: part 14
    // starts at left 18 and top 26, so its (1, 2) is column 19, row 28 of the picture.
    return UVXDrawingUtils::GetPartsWorld()->GetPixelAddr(r.left + x, r.top + y)[1];
  }
};

// The rectangle around the pixels that satisfy pred ({0,0,0,0} when none).
template <typename Pred>
Rect Around(LGWorld& w, Pred pred) {
  // Starts inside out, so the first match replaces all four sides. Bottom and right lie one past
  // the pixel: a single match at h 3, v 5 gives top 5, left 3, bottom 6, right 4.
  Rect b = w.GetBounds(), out{32767, 32767, -32768, -32768};
  for (SInt16 v = b.top; v < b.bottom; ++v)
    for (SInt16 h = b.left; h < b.right; ++h)
      if (pred(w.GetPixelAddr(h, v)))
        out = {std::min(out.top, v), std::min(out.left, h), std::max(out.bottom, SInt16(v + 1)),
               std::max(out.right, SInt16(h + 1))};
  return out.top > out.bottom ? Rect{0, 0, 0, 0} : out;
}

TEST(TabParts, PartRectangles) {
  Rect r;
  UVXDrawingUtils::GetPartsRect(14, r);
  EXPECT_EQ(Sides(r), (std::vector<int>{26, 18, 34, 26}));
  UVXDrawingUtils::GetPartsRect(2, r);
  EXPECT_EQ(Sides(r), (std::vector<int>{0, 24, 20, 38}));
}

TEST(TabParts, LoadingOnceUnloadingTwiceAndAMissingPicture) {
  {
    Parts p;
    LGWorld* first = UVXDrawingUtils::GetPartsWorld();
    ASSERT_NE(first, nullptr);
    EXPECT_GE(first->GetWidth(), 78);
    EXPECT_GE(first->GetHeight(), 34);
    UVXDrawingUtils::Initialize();
    EXPECT_EQ(UVXDrawingUtils::GetPartsWorld(), first) << "a second Initialize keeps the picture";
    UVXDrawingUtils::Terminate();
    // The second Terminate has to cope with a picture already gone, and p's destructor adds a
    // third.
    UVXDrawingUtils::Terminate();
    EXPECT_FALSE(UVXDrawingUtils::IsLoaded());
  }
  // The session in p ended with the block above and this one names no resource file, so Initialize
  // must throw and leave nothing loaded.
  kit::TestSession none;
  try {
    UVXDrawingUtils::Initialize();
    ADD_FAILURE() << "loaded a picture that is not there";
  } catch (const LException& e) {
    EXPECT_EQ(e.GetErrorCode(), resNotFound);
  }
  EXPECT_FALSE(UVXDrawingUtils::IsLoaded());
}

// The destination has the size of the shadow, not of the shape. Part 8 gets 8 x 6 pixels and fills
// the left 6 x 6 with red, leaving two columns of shadow; part 10 gets 8 x 8 and leaves shadow on
// the right and below.
TEST(TabParts, ShadowsFallTwoPixelsBeyondTheirShapes) {
  Parts p;
  struct Case {
    ETabsParts part, shadow;
    Rect dest, shadowArea, partArea;
  } cases[] = {
      {8, 12, {10, 10, 16, 18}, {10, 10, 16, 18}, {10, 10, 16, 16}},
      {10, 14, {10, 10, 18, 18}, {10, 10, 18, 18}, {10, 10, 16, 16}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.part);
    LGWorld w(Rect{0, 0, 30, 30}, 32, 0, nullptr, nullptr, &kWhite);
    SetGWorld(w.GetMacGWorld(), nullptr);
    UVXDrawingUtils::DrawPartsWithShadow(
        c.part, c.shadow, kRed, reinterpret_cast<const BitMap*>(*w.GetPixMap()), c.dest, srcCopy);
    Rect changed =
        Around(w, [](const UInt8* px) { return px[1] != 0xFF || px[2] != 0xFF || px[3] != 0xFF; });
    // White and grey have equal red and green, so the margin of 0x40 counts only pixels clearly
    // tinted by the shape.
    Rect red = Around(w, [](const UInt8* px) { return px[1] > px[2] + 0x40; });
    EXPECT_EQ(Sides(changed), Sides(c.shadowArea));
    EXPECT_EQ(Sides(red), Sides(c.partArea));
  }
}

// Red over blue makes the blend readable: a picture grey of 0x40 should give red 0xBF, while pure
// white leaves the blue at 0xFF.
TEST(TabParts, DrawPartsColoursByCoverageAndMasksAreTheBlackPixels) {
  Parts p;
  for (ETabsParts part = 0; part < UVXDrawingUtils::kPartsCount; ++part) {
    SCOPED_TRACE(part);
    Rect r;
    UVXDrawingUtils::GetPartsRect(part, r);
    SInt16 width = SInt16(r.right - r.left), height = SInt16(r.bottom - r.top);
    LGWorld w(Rect{0, 0, height, width}, 32, 0, nullptr, nullptr, &kBlue);
    SetGWorld(w.GetMacGWorld(), nullptr);
    UVXDrawingUtils::DrawParts(part, kRed, reinterpret_cast<const BitMap*>(*w.GetPixMap()),
                               w.GetBounds(), srcCopy, nullptr);
    RgnHandle mask = UVXDrawingUtils::BuildPartsMask(part);
    for (int y = 0; y < height; ++y)
      for (int x = 0; x < width; ++x) {
        int grey = p.Grey(part, x, y);
        const UInt8* px = w.GetPixelAddr(x, y);
        if (grey == 0xFF) {
          ASSERT_EQ(px[3], 0xFF) << "white keeps the destination at " << x << "," << y;
        }
        if (grey == 0x00) {
          ASSERT_EQ(px[1], 0xFF) << "black gives the colour at " << x << "," << y;
        }
        ASSERT_NEAR(px[1], 0xFF - grey, 1) << x << "," << y;
        // Only full black is in the mask; a soft edge pixel, even at grey 1, is outside. Point
        // takes v before h.
        ASSERT_EQ(PtInRgn(Point{SInt16(y), SInt16(x)}, mask), grey == 0) << x << "," << y;
      }
    DisposeRgn(mask);
  }
}

TEST(TabParts, RotateBitsTurnsAQuarterClockwise) {
  kit::TestSession s;
  LGWorld src(Rect{0, 0, 14, 40});
  for (int v = 0; v < 14; ++v)
    for (int h = 0; h < 40; ++h) {
      UInt8* px = src.GetPixelAddr(h, v);
      // Each source pixel carries its column in red and its row in green, so a turned pixel tells
      // where it came from.
      px[1] = UInt8(h);
      px[2] = UInt8(v);
    }
  LGWorld dst(Rect{100, 200, 140, 214});  // any origin; 14 wide, 40 high
  UVXDrawingUtils::RotateBits(src.GetPixMap(), dst.GetPixMap(), src.GetBounds(), dst.GetBounds());
  // Source pixel (h, v) should land at column 213 - v, row 100 + h: (39, 0) arrives at (213, 139).
  auto at = [&](int h, int v) {
    return std::pair<int, int>{dst.GetPixelAddr(h, v)[1], dst.GetPixelAddr(h, v)[2]};
  };
  EXPECT_EQ(at(200, 100), (std::pair<int, int>{0, 13}))
      << "the source's bottom left at the top left";
  EXPECT_EQ(at(213, 100), (std::pair<int, int>{0, 0})) << "its top left at the top right";
  EXPECT_EQ(at(213, 139), (std::pair<int, int>{39, 0}));
  // Rectangles reaching past either map are cut, never read or written out.
  Rect wide{100, 190, 150, 230};
  UVXDrawingUtils::RotateBits(src.GetPixMap(), dst.GetPixMap(), Rect{-5, -5, 30, 60}, wide);
}

TEST(TabParts, AllPartsInTwoColoursWithShadows) {
  Parts p;
  LGWorld w(Rect{0, 0, 96, 200}, 32, 0, nullptr, nullptr, &kWhite);
  SetGWorld(w.GetMacGWorld(), nullptr);
  const auto* dest = reinterpret_cast<const BitMap*>(*w.GetPixMap());
  // Shapes with their shadows, then every part alone, in red and in blue.
  const std::pair<ETabsParts, ETabsParts> shadowed[] = {{1, 2},  {3, 5},  {4, 6},  {7, 11},
                                                        {8, 12}, {9, 13}, {10, 14}};
  // Each colour takes a band 48 pixels high, with the shadowed pairs 2 below its top and the
  // single parts 24 below. Part 0 is in no pair and is drawn only alone.
  for (int row = 0; row < 2; ++row) {
    const RGBColor& colour = row ? kBlue : kRed;
    SInt16 top = SInt16(row * 48), left = 2;
    for (auto [part, shadow] : shadowed) {
      Rect s;
      UVXDrawingUtils::GetPartsRect(shadow, s);
      Rect d{SInt16(top + 2), left, SInt16(top + 2 + s.bottom - s.top),
             SInt16(left + s.right - s.left)};
      UVXDrawingUtils::DrawPartsWithShadow(part, shadow, colour, dest, d, srcCopy);
      left = SInt16(d.right + 2);
    }
    left = 2;
    for (ETabsParts part = 0; part < UVXDrawingUtils::kPartsCount; ++part) {
      Rect r;
      UVXDrawingUtils::GetPartsRect(part, r);
      Rect d{SInt16(top + 24), left, SInt16(top + 24 + r.bottom - r.top),
             SInt16(left + r.right - r.left)};
      UVXDrawingUtils::DrawParts(part, colour, dest, d, srcCopy, nullptr);
      left = SInt16(d.right + 1);
    }
  }
  EXPECT_TRUE(p.s.MatchesGolden(w.GetMacGWorld(), "core/uikit/tests/golden/tab-parts"));
}

}  // namespace
