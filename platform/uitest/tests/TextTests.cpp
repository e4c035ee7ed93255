// The kit's font: metrics, widths by style, drawing, truncation, line
// breaking and the byte types of UTF-8.

#include <gtest/gtest.h>

#include <string>

#include "platform/classlib/LGWorld.h"
#include "platform/events/KitErrors.h"
#include "platform/quickdraw/QuickDraw.h"
#include "platform/quickdraw/Text.h"
#include "platform/uitest/TestSession.h"

namespace {

const RGBColor kBlack{0, 0, 0}, kWhite{0xFFFF, 0xFFFF, 0xFFFF};

// A white 32-bit world made current, black on white.
struct Canvas {
  LGWorld world;
  explicit Canvas(Rect r) : world(r, 32, 0, nullptr, nullptr, &kWhite) {
    SetGWorld(world.GetMacGWorld(), nullptr);
    ClipRect(&r);
    RGBForeColor(&kBlack);
    RGBBackColor(&kWhite);
  }
  bool Ink(SInt16 h, SInt16 v) { return kit::PixelAt(world.GetMacGWorld(), h, v).red != 0xFFFF; }
  // The inked columns of row v over [left, right), as '#' and '.'.
  std::string Row(SInt16 v, SInt16 left, SInt16 right) {
    std::string s;
    for (SInt16 h = left; h < right; ++h) s += Ink(h, v) ? '#' : '.';
    return s;
  }
};

struct PString {
  Str255 s{};
  explicit PString(const std::string& text) {
    s[0] = UInt8(text.size());
    text.copy(reinterpret_cast<char*>(s + 1), text.size());
  }
  std::string Text() const { return std::string(reinterpret_cast<const char*>(s + 1), s[0]); }
};

const std::string kEllipsis = "\xE2\x80\xA6";

}  // namespace

TEST(Text, WidthsAndMetricsFollowSizeAndStyle) {
  kit::TestSession s;
  Canvas c{{0, 0, 20, 20}};
  PString scan{"Scan"};
  struct Case {
    SInt16 size;
    StyleParameter face;
    SInt16 width, ascent, descent, leading;
  } cases[] = {
      {9, normal, 24, 8, 2, 1},
      {10, normal, 24, 8, 2, 1},
      {11, normal, 28, 10, 3, 2},
      {12, normal, 28, 10, 3, 2},
      {0, normal, 28, 10, 3, 2},
      {9, bold, 28, 8, 2, 1},
      {9, condense, 20, 8, 2, 1},
      {9, extend, 28, 8, 2, 1},
      {12, bold | condense, 28, 10, 3, 2},
      {9, italic | underline, 24, 8, 2, 1},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(std::to_string(k.size) + " face " + std::to_string(k.face));
    TextSize(k.size);
    TextFace(k.face);
    EXPECT_EQ(StringWidth(scan.s), k.width);
    EXPECT_EQ(TextWidth("xScanx", 1, 4), k.width);
    FontInfo info;
    GetFontInfo(&info);
    EXPECT_EQ(info.ascent, k.ascent);
    EXPECT_EQ(info.descent, k.descent);
    EXPECT_EQ(info.leading, k.leading);
    EXPECT_EQ(info.widMax, k.width / 4);
  }
  TextFace(normal);
  TextSize(9);
  // A sequence of any length is one character; a stray byte too.
  EXPECT_EQ(TextWidth("\xC3\xA9", 0, 2), 6);
  EXPECT_EQ(TextWidth("a\xF0\x9F\x93\xB7z", 0, 6), 18);
  EXPECT_EQ(TextWidth("\x80\x80", 0, 2), 12);
  EXPECT_EQ(TextWidth("\xE2\x80", 0, 2), 6) << "a cut sequence is one character";
  EXPECT_EQ(TextWidth(kEllipsis.data(), 0, 3), 6);
}

TEST(Text, DrawsFromTheBaselineAndMovesThePen) {
  kit::TestSession s;
  Canvas c{{0, 0, 40, 20}};
  TextSize(9);
  MoveTo(2, 10);
  PString l{"L"};
  DrawString(l.s);
  Point pen;
  GetPen(&pen);
  EXPECT_EQ(pen.h, 8);
  EXPECT_EQ(pen.v, 10);
  // "L" fills column 0 of its cell from the cap line (row 1) to the
  // baseline, and its foot is the row above the baseline.
  for (SInt16 v = 2; v < 12; ++v) {
    SCOPED_TRACE(v);
    bool stem = v >= 3 && v <= 9;
    EXPECT_EQ(c.Ink(2, v), stem);
  }
  EXPECT_EQ(c.Row(9, 0, 10), "..#####...");
  EXPECT_EQ(c.Row(8, 0, 10), "..#.......");

  // Bold doubles each column one pixel to the right.
  TextFace(bold);
  MoveTo(2, 30);
  DrawString(l.s);
  EXPECT_EQ(c.Row(29, 0, 10), "..######..");
  EXPECT_EQ(c.Row(28, 0, 10), "..##......");
  GetPen(&pen);
  EXPECT_EQ(pen.h, 9);
}

TEST(Text, AnUnknownCharacterIsABoxAndSrcCopyPaintsTheCells) {
  kit::TestSession s;
  Canvas c{{0, 0, 12, 20}};
  TextSize(9);
  MoveTo(0, 9);
  DrawText("\xC3\xA9", 0, 2);
  EXPECT_EQ(c.Row(2, 0, 7), "#####..");
  EXPECT_EQ(c.Row(5, 0, 7), "#...#..");
  EXPECT_EQ(c.Row(8, 0, 7), "#####..");
  EXPECT_EQ(c.Row(9, 0, 7), ".......");

  // srcCopy paints the whole cell in the back colour: a black back colour
  // blackens the cell around a space.
  RGBBackColor(&kBlack);
  TextMode(srcCopy);
  MoveTo(12, 9);
  DrawText(" ", 0, 1);
  for (SInt16 v = 1; v < 11; ++v) EXPECT_EQ(c.Row(v, 12, 19), "######.") << v;
  EXPECT_EQ(c.Row(0, 12, 19), ".......");
  TextMode(srcXor);
  RGBBackColor(&kWhite);
  MoveTo(12, 9);
  DrawText("L", 0, 1);
  EXPECT_EQ(c.Row(8, 12, 19), ".....#.") << "XOR inverts the glyph's pixels only";
  EXPECT_EQ(c.Row(7, 12, 19), ".#####.");
  TextMode(99);
  EXPECT_THROW(DrawText("L", 0, 1), kit::Unsupported);
}

TEST(Text, DrawingKeepsToTheClip) {
  kit::TestSession s;
  Canvas c{{0, 0, 20, 30}};
  TextSize(9);
  Rect clip{0, 0, 20, 8};
  ClipRect(&clip);
  MoveTo(0, 9);
  DrawText("HHHH", 0, 4);
  for (SInt16 v = 0; v < 20; ++v)
    for (SInt16 h = 0; h < 30; ++h)
      if (c.Ink(h, v)) {
        EXPECT_LT(h, 8) << h << "," << v;
      }
  EXPECT_TRUE(c.Ink(0, 5));
}

TEST(Text, TruncStringFitsTheWidthWithAnEllipsis) {
  kit::TestSession s;
  Canvas c{{0, 0, 4, 4}};
  TextSize(9);  // 6 pixels a character
  struct Case {
    std::string text;
    SInt16 width;
    TruncCode where;
    SInt16 result;
    std::string expected;
  } cases[] = {
      {"Scanner", 42, truncEnd, notTruncated, "Scanner"},
      {"Scanner", 100, truncMiddle, notTruncated, "Scanner"},
      {"Scanner", 41, truncEnd, truncated, "Scann" + kEllipsis},
      {"Scanner", 30, truncEnd, truncated, "Scan" + kEllipsis},
      {"Scanner", 30, truncMiddle, truncated, "Sc" + kEllipsis + "er"},
      {"Scanner", 35, truncMiddle, truncated, "Sc" + kEllipsis + "er"},
      {"Scanner", 24, truncMiddle, truncated, "Sc" + kEllipsis + "r"},
      {"Scanner", 6, truncEnd, truncated, kEllipsis},
      {"Scanner", 5, truncEnd, smTruncErr, ""},
      {"caf\xC3\xA9s.tif", 30, truncEnd, truncated, "caf\xC3\xA9" + kEllipsis},
      {"/Users/x/Pictures/Scans", 60, truncMiddle, truncated, "/User" + kEllipsis + "cans"},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.text + " at " + std::to_string(k.width));
    PString p{k.text};
    EXPECT_EQ(TruncString(k.width, p.s, k.where), k.result);
    EXPECT_EQ(p.Text(), k.expected);
    EXPECT_LE(StringWidth(p.s), std::max<SInt16>(k.width, 0));
  }
  // A full string of 255 bytes stays within 255 with its three-byte ellipsis.
  PString full{std::string(255, 'a')};
  EXPECT_EQ(TruncString(1524, full.s, truncEnd), truncated);
  EXPECT_EQ(full.Text(), std::string(252, 'a') + kEllipsis);
  PString middle{std::string(255, 'a')};
  EXPECT_EQ(TruncString(1524, middle.s, truncMiddle), truncated);
  EXPECT_EQ(middle.s[0], 255);
  EXPECT_EQ(middle.Text().find(kEllipsis), 126u);
}

TEST(Text, StyledLineBreakBreaksAtWordsThenCharacters) {
  kit::TestSession s;
  Canvas c{{0, 0, 4, 4}};
  TextSize(9);
  auto lines = [](std::string text, SInt16 width) {
    std::vector<std::string> out;
    SInt32 start = 0, len = SInt32(text.size());
    while (true) {
      Fixed w = Fixed(width) << 16;
      SInt32 offset = 1;
      StyledLineBreak(text.data(), len, start, len, 0, &w, &offset);
      out.push_back(text.substr(size_t(start), size_t(offset - start)));
      if (offset >= len) return out;
      start = offset;
    }
  };
  PString two{"One Two"};
  EXPECT_EQ(lines("One Two Six", StringWidth(two.s)),
            (std::vector<std::string>{"One Two ", "Six"}));
  EXPECT_EQ(lines("One Two Six", 200), (std::vector<std::string>{"One Two Six"}));
  EXPECT_EQ(lines("Film\rType", 200), (std::vector<std::string>{"Film\r", "Type"}));
  EXPECT_EQ(lines("\rvalue", 200), (std::vector<std::string>{"\r", "value"}));
  EXPECT_EQ(lines("Negative", 20), (std::vector<std::string>{"Neg", "ati", "ve"}));
  EXPECT_EQ(lines("ab", 2), (std::vector<std::string>{"a", "b"}))
      << "one character a line at least";
  EXPECT_EQ(lines("One   Two", 24), (std::vector<std::string>{"One   ", "Two"}))
      << "spaces overhang the width";

  // The overflow answer reduces the width by the run's; a run that does not
  // begin a line and has no word that fits breaks before itself.
  Fixed w = 100 << 16;
  SInt32 offset = 1;
  EXPECT_EQ(StyledLineBreak(const_cast<char*>("Scan"), 4, 0, 4, 0, &w, &offset), smBreakOverflow);
  EXPECT_EQ(offset, 4);
  EXPECT_EQ(w, 76 << 16);
  w = 10 << 16;
  offset = 0;
  EXPECT_EQ(StyledLineBreak(const_cast<char*>("Scan"), 4, 0, 4, 0, &w, &offset), smBreakWord);
  EXPECT_EQ(offset, 0);
  offset = 1;
  EXPECT_EQ(StyledLineBreak(const_cast<char*>("Scan"), 4, 0, 4, 0, &w, &offset), smBreakChar);
  EXPECT_EQ(offset, 1);
}

TEST(Text, CharacterByteTypeOfUtf8) {
  char text[] = "a\xC3\xA9\xE2\x80\xA6";
  EXPECT_EQ(CharacterByteType(text, 0, smSystemScript), smSingleByte);
  EXPECT_EQ(CharacterByteType(text, 1, smSystemScript), smFirstByte);
  EXPECT_EQ(CharacterByteType(text, 2, smSystemScript), smLastByte);
  EXPECT_EQ(CharacterByteType(text, 3, smSystemScript), smFirstByte);
  EXPECT_EQ(CharacterByteType(text, 4, smSystemScript), smLastByte);
}

TEST(Text, GlyphSheetInBothStrikes) {
  kit::TestSession s;
  // Every glyph and a box, plain, bold and condensed, at sizes 9 and 12.
  std::string all;
  for (char ch = 0x20; ch < 0x7F; ++ch) all += ch;
  all += kEllipsis + "\xC3\xA9";
  Canvas c{{0, 0, 176, 400}};
  SInt16 v = 12;
  for (SInt16 size : {9, 12}) {
    for (StyleParameter face :
         {StyleParameter(normal), StyleParameter(bold), StyleParameter(condense)}) {
      TextSize(size);
      TextFace(face);
      for (size_t half = 0; half < 2; ++half) {
        std::string part = half ? all.substr(48) : all.substr(0, 48);
        MoveTo(4, v);
        DrawText(part.data(), 0, SInt16(part.size()));
        v = SInt16(v + (size <= 10 ? 11 : 15));
      }
    }
  }
  EXPECT_TRUE(s.MatchesGolden(c.world.GetMacGWorld(), "text-glyph-sheet"));
}
