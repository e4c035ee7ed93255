/*
 * Checks QuickDraw drawing by looking at the pixels it leaves in offscreen worlds. Canvas makes a
 * white world the current port, so drawing calls, which name no target, land there; results are
 * then read as text pictures, as an ink rectangle or as raw bytes. Coverage runs from pen
 * geometry, patterns and transfer modes to pixel depths, CopyBits, deep masks and clipping. Rect
 * lists top, left, bottom, right and Point lists v before h, while MoveTo, SetCPixel and
 * SetRectRgn take the horizontal value first.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "platform/classlib/LGWorld.h"
#include "platform/events/KitErrors.h"
#include "platform/memory/Memory.h"
#include "platform/quickdraw/QuickDraw.h"

namespace {

const RGBColor kBlack{0, 0, 0}, kWhite{0xFFFF, 0xFFFF, 0xFFFF};
// Alternate rows are 10101010 and 01010101, a checkerboard that inks half the pixels.
const Pattern kGray{{0xAA, 0x55, 0xAA, 0x55, 0xAA, 0x55, 0xAA, 0x55}};

// A 32-bit world made current for the test, white, with a normal pen.
class Canvas {
 public:
  explicit Canvas(Rect bounds, SInt16 depth = 32, CTabHandle table = nullptr)
      : world_(bounds, depth, 0, table, nullptr, &kWhite) {
    // The old port must be saved before the switch; the pen, colour and clip calls must follow it,
    // because they act on the current port.
    GetGWorld(&savedPort_, &savedDevice_);
    SetGWorld(world_.GetMacGWorld(), nullptr);
    PenNormal();
    RGBForeColor(&kBlack);
    RGBBackColor(&kWhite);
    ClipRect(&bounds);
  }
  // The body runs before world_ is destroyed, so the world is no longer the current port when it
  // goes away.
  ~Canvas() { SetGWorld(savedPort_, savedDevice_); }
  GWorldPtr Port() const { return world_.GetMacGWorld(); }
  LGWorld& World() { return world_; }
  // Rows of '#' (not white) and '.' over r.
  std::vector<std::string> Picture(const Rect& r) const {
    // Judges by red alone: any colour with full red, pure red included, reads as '.'.
    std::vector<std::string> rows;
    for (SInt16 v = r.top; v < r.bottom; ++v) {
      std::string row;
      for (SInt16 h = r.left; h < r.right; ++h)
        row += kit::PixelAt(Port(), h, v).red == 0xFFFF ? '.' : '#';
      rows.push_back(row);
    }
    return rows;
  }
  // The rectangle covering every non-white pixel ({0,0,0,0} when none).
  Rect Inked() const {
    Rect b;
    GetPortBounds(Port(), &b);
    // Starts inside out, so the first inked pixel sets all four sides. If nothing is inked, top
    // stays above bottom and the empty rectangle is returned.
    Rect ink{32767, 32767, -32768, -32768};
    for (SInt16 v = b.top; v < b.bottom; ++v)
      for (SInt16 h = b.left; h < b.right; ++h)
        if (kit::PixelAt(Port(), h, v).red != 0xFFFF) {
          // Bottom and right are exclusive, hence the + 1: a lone pixel at h 5, v 7 gives {7, 5,
          // 8, 6}.
          ink = {std::min(ink.top, v), std::min(ink.left, h), std::max(ink.bottom, SInt16(v + 1)),
                 std::max(ink.right, SInt16(h + 1))};
        }
    return ink.top > ink.bottom ? Rect{0, 0, 0, 0} : ink;
  }

 private:
  LGWorld world_;
  CGrafPtr savedPort_;
  GDHandle savedDevice_;
};

// A vector can be compared and printed by the test macros, which a plain Rect struct cannot offer.
std::vector<int> Sides(const Rect& r) { return {r.top, r.left, r.bottom, r.right}; }

TEST(Raster, PenRules) {
  struct Case {
    const char* what;
    void (*draw)();
    Rect inked;
  } cases[] = {
      {"a point's pixel lies below and right",
       [] {
         MoveTo(5, 7);
         LineTo(5, 7);
       },
       {7, 5, 8, 6}},
      {"FrameRect stays inside",
       [] {
         Rect r{10, 10, 20, 20};
         FrameRect(&r);
       },
       {10, 10, 20, 20}},
      {"PaintRect excludes the right column and bottom row",
       [] {
         Rect r{10, 10, 20, 20};
         PaintRect(&r);
       },
       {10, 10, 20, 20}},
      {"a 3 x 3 pen hangs below and right along the line",
       [] {
         // The pen's top left corner travels the line, so the ink ends at 321 + 3 = 324 across and
         // 221 + 3 = 224 down.
         PenSize(3, 3);
         MoveTo(22, 221);
         LineTo(321, 221);
       },
       {221, 22, 224, 324}},
      {"a diagonal includes both ends",
       [] {
         MoveTo(3, 3);
         LineTo(0, 0);
       },
       {0, 0, 4, 4}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A new canvas for each case, so a pen size set by one does not carry over to the next.
    Canvas canvas({0, 0, 240, 340});
    c.draw();
    EXPECT_EQ(Sides(canvas.Inked()), Sides(c.inked));
  }
  Canvas canvas({0, 0, 24, 24});
  Rect r{10, 10, 20, 20};
  FrameRect(&r);
  EXPECT_EQ(canvas.Picture({9, 9, 12, 12}), (std::vector<std::string>{"...", ".##", ".#."}));
  // Two wide and three high: the sides are 2 columns thick, top and bottom 3 rows, which leaves 8
  // - 6 = 2 rows with 4 clear columns.
  PenSize(2, 3);
  Rect s{0, 0, 8, 8};
  FrameRect(&s);
  EXPECT_EQ(canvas.Picture({0, 0, 8, 8}),
            (std::vector<std::string>{"########", "########", "########", "##....##", "##....##",
                                      "########", "########", "########"}));
}

TEST(Raster, PatternStaysAlignedToLocalOriginAfterSetOrigin) {
  Canvas canvas({0, 0, 16, 16});
  Pattern corner{{0x80, 0, 0, 0, 0, 0, 0, 0}};  // one pixel per 8 x 8 cell
  SetOrigin(3, 5);                              // the port's top left is now local (3, 5)
  // Clip and fill are given in the moved coordinates: 16 rows from 5 and 16 columns from 3, which
  // is the whole port again.
  Rect all{5, 3, 21, 19};
  ClipRect(&all);
  FillRect(&all, &corner);
  // Local (8, 8) and (16, 8) ... lie at memory columns 5 and 13, rows 3 and 11.
  // The world addresses its pixels in the moved coordinates.
  std::vector<std::pair<int, int>> inked;
  // h and v count from the world's corner, so 3 and 5 are added to reach local coordinates. A
  // pattern tied to that corner would ink columns 0 and 8 instead.
  for (int v = 0; v < 16; ++v)
    for (int h = 0; h < 16; ++h)
      if (canvas.World().GetPixelAddr(h + 3, v + 5)[1] == 0) inked.push_back({h, v});
  EXPECT_EQ(inked, (std::vector<std::pair<int, int>>{{5, 3}, {13, 3}, {5, 11}, {13, 11}}));
}

TEST(Raster, XorTwiceRestoresAndArithmeticModes) {
  Canvas canvas({0, 0, 8, 8});
  Rect r{0, 0, 8, 8};
  const RGBColor mid{0x1234, 0x8000, 0xF0F0};
  RGBForeColor(&mid);
  PaintRect(&r);
  // Eight rows of 8 pixels at 4 bytes each, copied out so that later drawing cannot alter it.
  std::vector<UInt8> before(canvas.World().GetBaseAddr(), canvas.World().GetBaseAddr() + 8 * 32);
  PenMode(patXor);
  PenPat(&kGray);
  PaintRect(&r);
  // Without this check, a PaintRect that did nothing would pass the comparison below.
  EXPECT_NE(std::memcmp(before.data(), canvas.World().GetBaseAddr(), before.size()), 0);
  PaintRect(&r);
  EXPECT_EQ(std::memcmp(before.data(), canvas.World().GetBaseAddr(), before.size()), 0);

  // For blend, op weighs the source. 0x4444 of 0xFFFF is 4/15, so black over white leaves 11/15 of
  // 255 = 187, or 0xBB; 0x2222 leaves 13/15, or 221 = 0xDD.
  struct Case {
    SInt16 mode;
    UInt16 op;
    RGBColor dst, src;
    UInt8 expected;
  } cases[] = {
      {blend, 0x4444, kWhite, kBlack, 0xBB},
      {blend, 0x2222, kWhite, kBlack, 0xDD},
      {addMax, 0, {0x3000, 0x3000, 0x3000}, {0x9000, 0x9000, 0x9000}, 0x90},  // keep lighter
      {addMax, 0, {0x9000, 0x9000, 0x9000}, {0x3000, 0x3000, 0x3000}, 0x90},
      {addMin, 0, {0x3000, 0x3000, 0x3000}, {0x9000, 0x9000, 0x9000}, 0x30},  // keep darker
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mode);
    // Puts back the plain copy mode, without which dst would itself be painted with the previous
    // case's mode.
    PenNormal();
    RGBForeColor(&c.dst);
    PaintRect(&r);
    RGBColor op{c.op, c.op, c.op};
    OpColor(&op);
    RGBForeColor(&c.src);
    PenMode(c.mode);
    PaintRect(&r);
    const UInt8* px = canvas.World().GetPixelAddr(3, 3);
    EXPECT_EQ((std::vector<int>{px[0], px[1], px[2], px[3]}),
              (std::vector<int>{0, c.expected, c.expected, c.expected}));
  }
  // Setting the mode is accepted; the refusal comes at drawing time, as an exception whose text
  // names the mode.
  PenMode(36);
  try {
    PaintRect(&r);
    FAIL() << "mode 36 drew";
  } catch (const kit::Unsupported& e) {
    EXPECT_NE(std::string(e.what()).find("transfer mode 36"), std::string::npos) << e.what();
  }
}

TEST(Raster, Depths) {
  // Four colours: white, red, green, black; depth 8 takes the nearest.
  auto table = reinterpret_cast<CTabHandle>(NewHandleClear(ColorTableSize(4)));
  (*table)->ctSize = 3;
  const RGBColor colours[4] = {kWhite, {0xFFFF, 0, 0}, {0, 0xFFFF, 0}, kBlack};
  for (int k = 0; k < 4; ++k) (*table)->ctTable[k] = {SInt16(k), colours[k]};
  {
    // At depth 8 a pixel is one byte holding a table index, so the checks expect 1 for red and 3
    // for black. The inner block ends the canvas before its table is disposed of.
    Canvas canvas({0, 0, 4, 4}, 8, table);
    const RGBColor darkRed{0xC000, 0x2000, 0x1000};
    SetCPixel(1, 1, &darkRed);
    EXPECT_EQ(canvas.World().GetRowAddr(1)[1], 1);
    const RGBColor nearlyBlack{0x2000, 0x2000, 0x2000};
    SetCPixel(2, 1, &nearlyBlack);
    EXPECT_EQ(canvas.World().GetRowAddr(1)[2], 3);
  }
  DisposeCTable(table);
  Canvas canvas({0, 0, 2, 2});
  const RGBColor c{0x12AB, 0x3456, 0xFE01};
  SetCPixel(1, 0, &c);
  const UInt8* px = canvas.World().GetPixelAddr(1, 0);
  // Each component keeps its high byte and drops the rest without rounding: 0x12AB becomes 0x12.
  // The pixel's first byte carries no colour and stays 0.
  EXPECT_EQ((std::vector<int>{px[0], px[1], px[2], px[3]}),
            (std::vector<int>{0, 0x12, 0x34, 0xFE}));
}

// A 32-bit world whose column h (of 8) has grey level 10 * h.
void Ramp(LGWorld& w) {
  for (SInt32 v = w.GetBounds().top; v < w.GetBounds().bottom; ++v)
    for (SInt32 h = w.GetBounds().left; h < w.GetBounds().right; ++h) {
      UInt8* p = w.GetPixelAddr(h, v);
      // Counted from the left edge, the first column holds 1 and the second 11.
      p[1] = p[2] = p[3] = UInt8(10 * (h - w.GetBounds().left) + 1);
    }
}

TEST(Raster, CopyBitsStretchesColourisesAndMasks) {
  LGWorld src({0, 0, 1, 2});
  Ramp(src);
  Canvas canvas({0, 0, 3, 8});
  // Two source columns spread over five: target column k takes source column k * 2 / 5 rounded
  // down, giving 0, 0, 0, 1, 1. Columns 0, 6 and 7 lie outside dr and stay white.
  Rect sr{0, 0, 1, 2}, dr{0, 1, 1, 6};
  CopyBits(GetPortBitMapForCopyBits(src.GetMacGWorld()), GetPortBitMapForCopyBits(canvas.Port()),
           &sr, &dr, srcCopy, nullptr);
  std::vector<int> got;
  for (int h = 0; h < 8; ++h) got.push_back(canvas.World().GetPixelAddr(h, 0)[1]);
  EXPECT_EQ(got, (std::vector<int>{255, 1, 1, 1, 11, 11, 255, 255})) << "columns 0, 0, 0, 1, 1";

  // A 1-bit source in the fore and back colours, its rectangle cut to its map.
  UInt8 bits[4] = {0xA0, 0, 0, 0};  // 1 0 1 0
  BitMap mono{reinterpret_cast<Ptr>(bits), 4, {0, 0, 1, 4}};
  const RGBColor red{0xFFFF, 0, 0}, blue{0, 0, 0xFFFF};
  RGBForeColor(&red);
  RGBBackColor(&blue);
  // Both rectangles are 6 wide, so nothing is scaled. Set bits come out red and clear bits blue,
  // and the two columns past the map leave their targets white.
  Rect msr{0, 0, 1, 6}, mdr{1, 0, 2, 6};  // two columns beyond the map
  CopyBits(&mono, GetPortBitMapForCopyBits(canvas.Port()), &msr, &mdr, srcCopy, nullptr);
  std::string row;
  for (int h = 0; h < 8; ++h) {
    RGBColor c = kit::PixelAt(canvas.Port(), SInt16(h), 1);
    row += c.red == 0xFFFF && c.blue == 0xFFFF ? '.' : c.red == 0xFFFF ? 'r' : 'b';
  }
  EXPECT_EQ(row, "rbrb....");

  // A mask region limits the change.
  RgnHandle mask = NewRgn();
  SetRectRgn(mask, 2, 2, 4, 3);
  // Covers the full width of row 2, while the mask admits columns 2 and 3.
  Rect wide{2, 0, 3, 8};
  CopyBits(GetPortBitMapForCopyBits(src.GetMacGWorld()), GetPortBitMapForCopyBits(canvas.Port()),
           &sr, &wide, srcCopy, mask);
  DisposeRgn(mask);
  EXPECT_EQ(canvas.Picture({2, 0, 3, 8}), (std::vector<std::string>{"..##...."}));
}

TEST(Raster, CopyDeepMaskBlendsByTheMasksGrey) {
  LGWorld src({0, 0, 1, 3}, 32, 0, nullptr, nullptr, &kBlack);
  LGWorld mask({0, 0, 1, 3});
  // With a black source over a white canvas, the result should equal the mask's own grey.
  const UInt8 greys[3] = {0x00, 0x80, 0xFF};
  for (int h = 0; h < 3; ++h) {
    UInt8* p = mask.GetPixelAddr(h, 0);
    p[1] = p[2] = p[3] = greys[h];
  }
  Canvas canvas({0, 0, 1, 3});
  Rect r{0, 0, 1, 3};
  CopyDeepMask(GetPortBitMapForCopyBits(src.GetMacGWorld()),
               GetPortBitMapForCopyBits(mask.GetMacGWorld()),
               GetPortBitMapForCopyBits(canvas.Port()), &r, &r, &r, srcCopy, nullptr);
  EXPECT_EQ(canvas.World().GetPixelAddr(0, 0)[1], 0x00) << "black gives the source";
  EXPECT_NEAR(canvas.World().GetPixelAddr(1, 0)[1], 0x80, 1) << "mid grey lands halfway";
  EXPECT_EQ(canvas.World().GetPixelAddr(2, 0)[1], 0xFF) << "white keeps the destination";
}

TEST(Raster, ClipRegionLimitsShapes) {
  Canvas canvas({0, 0, 6, 6});
  RgnHandle clip = NewRgn();
  // The slanted edge is v + h = 6. Pixel centres add one half each way, so a pixel is inside when
  // its v + h is below 5: five pixels in row 0, none in row 5.
  kit::PolygonRgn(clip, {{0, 0}, {0, 6}, {6, 0}});  // the top-left triangle
  SetClip(clip);
  Rect all{0, 0, 6, 6};
  PaintRect(&all);
  RgnHandle back = NewRgn();
  GetClip(back);
  EXPECT_TRUE(EqualRgn(back, clip));
  DisposeRgn(back);
  DisposeRgn(clip);
  // Pixels whose centres lie inside the triangle.
  EXPECT_EQ(canvas.Picture(all),
            (std::vector<std::string>{"#####.", "####..", "###...", "##....", "#.....", "......"}));
}

}  // namespace
