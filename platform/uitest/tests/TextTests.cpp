// The kit's typeface: metrics, widths by style, UTF-8, drawing in each text
// mode, truncation, line breaking and the byte types of UTF-8.

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "platform/classlib/LGWorld.h"
#include "platform/classlib/UTextDrawing.h"
#include "platform/events/KitErrors.h"
#include "platform/quickdraw/QuickDraw.h"
#include "platform/quickdraw/Text.h"
#include "platform/quickdraw/font/GlyphCache.h"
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
  RGBColor At(SInt16 h, SInt16 v) { return kit::PixelAt(world.GetMacGWorld(), h, v); }
  bool Ink(SInt16 h, SInt16 v) { return At(h, v).red != 0xFFFF; }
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
const std::string kReplacement = "\xEF\xBF\xBD";

SInt16 Width(const std::string& text) { return TextWidth(text.data(), 0, SInt16(text.size())); }

void Draw(const std::string& text, SInt16 h, SInt16 v) {
  MoveTo(h, v);
  DrawText(text.data(), 0, SInt16(text.size()));
}

bool operator==(const RGBColor& a, const RGBColor& b) {
  return a.red == b.red && a.green == b.green && a.blue == b.blue;
}

}  // namespace

TEST(Text, WidthsAndMetricsFollowSizeAndStyle) {
  kit::TestSession s;
  Canvas c{{0, 0, 20, 20}};
  // The line metrics of the face at the sizes the theme uses.
  struct Case {
    SInt16 size;
    SInt16 ascent, descent, leading;
  } cases[] = {{9, 8, 2, 0},   {10, 9, 2, 1},  {11, 10, 3, 0},
               {12, 11, 3, 0}, {13, 12, 3, 0}, {0, 12, 3, 0}};
  for (const Case& k : cases) {
    SCOPED_TRACE(k.size);
    TextSize(k.size);
    FontInfo info;
    GetFontInfo(&info);
    EXPECT_EQ(info.ascent, k.ascent);
    EXPECT_EQ(info.descent, k.descent);
    EXPECT_EQ(info.leading, k.leading);
    EXPECT_GE(info.widMax, Width("W"));
    EXPECT_EQ(TextWidth("xScanx", 1, 4), Width("Scan"));
  }
  TextSize(13);
  EXPECT_GT(Width("W"), Width("i")) << "proportional";
  EXPECT_EQ(Width("Scan"), Width("S") + Width("c") + Width("a") + Width("n"))
      << "a width is the sum of its characters' advances";
  SInt16 plain = Width("Scanner");
  TextSize(0);
  EXPECT_EQ(Width("Scanner"), plain) << "size 0 is the system size";
  TextSize(13);
  struct StyleCase {
    StyleParameter face;
    int sign;  // of the width against plain
  } styles[] = {{bold, 1},      {condense, -1}, {extend, 1},         {italic, 0},
                {underline, 0}, {outline, 0},   {bold | condense, 0}};
  for (const StyleCase& k : styles) {
    SCOPED_TRACE(k.face);
    TextFace(k.face);
    SInt16 w = Width("Scanner");
    if (k.sign > 0) EXPECT_GT(w, plain);
    if (k.sign < 0) EXPECT_LT(w, plain);
    if (k.sign == 0 && !(k.face & bold)) EXPECT_EQ(w, plain);
  }
  TextFace(normal);
  TextSize(30);
  EXPECT_GT(Width("Scanner"), 2 * plain);
  TextSize(255);
  SInt16 largest = Width("Scan");
  TextSize(32767);
  EXPECT_EQ(Width("Scan"), largest) << "larger sizes draw at 255";
}

TEST(Text, Utf8CharactersAndMalformedSequences) {
  kit::TestSession s;
  Canvas c{{0, 0, 20, 20}};
  TextSize(13);
  // "é" as one character, not two boxes; Greek and Cyrillic have glyphs of
  // their own, of their own widths.
  EXPECT_EQ(Width("caf\xC3\xA9"), Width("caf") + Width("\xC3\xA9"));
  EXPECT_EQ(Width("\xC3\xA9"), Width("e"));
  const std::string notdef = "\xE4\xB8\xAD";  // a CJK character the face lacks
  EXPECT_GT(Width(notdef), 0);
  EXPECT_NE(Width("\xCE\xA9"), Width(notdef));  // Omega
  EXPECT_NE(Width("\xD0\x96"), Width(notdef));  // Zhe
  EXPECT_NE(Width(kReplacement), Width(notdef));
  // Each malformed sequence is one U+FFFD.
  struct Case {
    std::string bytes;
    int replacements;
  } cases[] = {
      {"\x80", 1},              // a stray continuation byte
      {"\x80\x80", 2},          // two of them
      {"\xE2\x80", 1},          // a cut sequence
      {"\xC0\xAF", 1},          // overlong
      {"\xED\xA0\x80", 1},      // a surrogate
      {"\xF5\x80\x80\x80", 1},  // beyond U+10FFFF
      {"a\xE2\x80z", 1},        // cut inside a word
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.bytes.size());
    SInt16 plain = 0;
    for (char ch : k.bytes)
      if (UInt8(ch) < 0x80) plain = SInt16(plain + Width(std::string(1, ch)));
    EXPECT_EQ(Width(k.bytes), plain + k.replacements * Width(kReplacement));
  }
}

TEST(Text, DrawsAntiAliasedFromTheBaselineInTheForeColour) {
  kit::TestSession s;
  Canvas c{{0, 0, 40, 80}};
  TextSize(13);
  const RGBColor red{0xFFFF, 0, 0};
  RGBForeColor(&red);
  Draw("Lo", 2, 20);
  Point pen;
  GetPen(&pen);
  EXPECT_EQ(pen.h, 2 + Width("Lo"));
  EXPECT_EQ(pen.v, 20);
  FontInfo info;
  GetFontInfo(&info);
  int full = 0, grey = 0;
  for (SInt16 v = 0; v < 40; ++v) {
    for (SInt16 h = 0; h < 80; ++h) {
      RGBColor px = c.At(h, v);
      if (px == kWhite) continue;
      SCOPED_TRACE(std::to_string(h) + "," + std::to_string(v));
      // Red blended into white: the red channel stays full.
      EXPECT_EQ(px.red, 0xFFFF);
      EXPECT_EQ(px.green, px.blue);
      EXPECT_GE(v, 20 - info.ascent);
      EXPECT_LT(v, 20) << "L and o sit on the baseline";
      EXPECT_GE(h, 2);
      (px == red ? full : grey)++;
    }
  }
  EXPECT_GT(full, 3);
  EXPECT_GT(grey, 4) << "the curve of the o is anti-aliased";
  // The L's foot is covered in full on the row above the baseline.
  EXPECT_TRUE(c.At(5, 19) == red);

  // Underline runs the advance under the baseline.
  RGBForeColor(&kBlack);
  TextFace(underline);
  Draw("ij", 2, 34);
  SInt16 w = Width("ij");
  EXPECT_EQ(c.Row(35, 2, SInt16(2 + w)), std::string(size_t(w), '#'));
}

TEST(Text, GreekCyrillicAndAMissingGlyphAreDrawn) {
  kit::TestSession s;
  Canvas c{{0, 0, 20, 120}};
  TextSize(13);
  auto inkOf = [&](const std::string& text) {
    Rect r{0, 0, 20, 120};
    EraseRect(&r);
    Draw(text, 2, 15);
    std::string all;
    for (SInt16 v = 0; v < 20; ++v) all += c.Row(v, 0, 30);
    return all;
  };
  std::string box = inkOf("\xE4\xB8\xAD");
  EXPECT_NE(box.find('#'), std::string::npos) << "the face's .notdef is drawn";
  for (const std::string& text : {std::string("\xCE\xA9"), std::string("\xD0\x96"),
                                  std::string("\xCE\xBB"), std::string("\xD1\x8F")}) {
    std::string ink = inkOf(text);
    EXPECT_NE(ink.find('#'), std::string::npos) << text;
    EXPECT_NE(ink, box) << text << " is drawn as itself, not the missing glyph";
  }
}

TEST(Text, TextModesOnColourPixels) {
  kit::TestSession s;
  const RGBColor grey{0x8080, 0x8080, 0x8080}, blue{0, 0, 0xFFFF};
  struct Case {
    SInt16 mode;
    RGBColor empty;    // a pixel of the cells the glyph does not touch
    RGBColor covered;  // a pixel the glyph covers in full
  } cases[] = {
      {srcOr, grey, kBlack}, {srcCopy, blue, kBlack},    {srcXor, grey, {0x7F7F, 0x7F7F, 0x7F7F}},
      {srcBic, grey, blue},  {notSrcCopy, kBlack, blue},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.mode);
    Canvas c{{0, 0, 20, 40}};
    RGBBackColor(&grey);
    Rect all{0, 0, 20, 40};
    EraseRect(&all);
    RGBBackColor(&blue);
    TextSize(13);
    TextMode(k.mode);
    Draw("L", 2, 15);
    FontInfo info;
    GetFontInfo(&info);
    EXPECT_TRUE(c.At(2, SInt16(15 - info.ascent)) == k.empty) << "the cell's top left";
    EXPECT_TRUE(c.At(5, 14) == k.covered) << "the L's foot";
    EXPECT_TRUE(c.At(2, SInt16(15 + info.descent)) == grey) << "under the cells nothing changes";
  }
  // XOR twice restores the pixels.
  Canvas c{{0, 0, 20, 40}};
  TextMode(srcXor);
  TextSize(13);
  Draw("Scan", 0, 15);
  Draw("Scan", 0, 15);
  for (SInt16 v = 0; v < 20; ++v) EXPECT_EQ(c.Row(v, 0, 40), std::string(40, '.')) << v;
  TextMode(99);
  EXPECT_THROW(DrawText("L", 0, 1), kit::Unsupported);
}

TEST(Text, DrawingKeepsToTheClip) {
  kit::TestSession s;
  Canvas c{{0, 0, 20, 60}};
  TextSize(13);
  Rect clip{0, 0, 20, 8};
  ClipRect(&clip);
  Draw("HHHH", 0, 12);
  bool any = false;
  for (SInt16 v = 0; v < 20; ++v)
    for (SInt16 h = 0; h < 60; ++h)
      if (c.Ink(h, v)) {
        any = true;
        EXPECT_LT(h, 8) << h << "," << v;
      }
  EXPECT_TRUE(any);
}

TEST(Text, TruncStringFitsTheWidthWithAnEllipsis) {
  kit::TestSession s;
  Canvas c{{0, 0, 4, 4}};
  TextSize(13);
  // Widths are those of the expected answers, so each is the longest text
  // that fits.
  struct Case {
    std::string text;
    std::string fitted;  // the width is this text's
    int less;            // pixels taken off that width
    TruncCode where;
    SInt16 result;
    std::string expected;
  } cases[] = {
      {"Scanner", "Scanner", 0, truncEnd, notTruncated, "Scanner"},
      {"Scanner", "Scanner", -50, truncMiddle, notTruncated, "Scanner"},
      {"Scanner settings", "Scanne" + kEllipsis, 0, truncEnd, truncated, "Scanne" + kEllipsis},
      {"Scanner settings", "Scan" + kEllipsis, 0, truncEnd, truncated, "Scan" + kEllipsis},
      {"Scanner", "Sc" + kEllipsis + "er", 0, truncMiddle, truncated, "Sc" + kEllipsis + "er"},
      {"Scanner", kEllipsis, 0, truncEnd, truncated, kEllipsis},
      {"Scanner", kEllipsis, 1, truncEnd, smTruncErr, ""},
      {"caf\xC3\xA9s.tif", "caf\xC3\xA9" + kEllipsis, 0, truncEnd, truncated,
       "caf\xC3\xA9" + kEllipsis},
      {"\xCE\x95\xCE\xB9\xCE\xBA\xCF\x8C\xCE\xBD\xCE\xB1", "\xCE\x95\xCE\xB9" + kEllipsis, 0,
       truncEnd, truncated, "\xCE\x95\xCE\xB9" + kEllipsis},
  };
  for (const Case& k : cases) {
    SInt16 width = SInt16(Width(k.fitted) - k.less);
    SCOPED_TRACE(k.text + " at " + std::to_string(width));
    PString p{k.text};
    EXPECT_EQ(TruncString(width, p.s, k.where), k.result);
    EXPECT_EQ(p.Text(), k.expected);
    EXPECT_LE(StringWidth(p.s), std::max<SInt16>(width, 0));
  }
  // Any width: the answer fits it and never splits a character.
  for (SInt16 width = 0; width < 80; ++width) {
    PString p{"/Users/x/Caf\xC3\xA9 Scans"};
    if (TruncString(width, p.s, truncMiddle) == smTruncErr) continue;
    EXPECT_LE(StringWidth(p.s), width);
    EXPECT_EQ(p.Text().find(kReplacement), std::string::npos);
    EXPECT_EQ(Width(p.Text()), StringWidth(p.s));
  }
  // A full string of 255 bytes stays within 255 with its three-byte ellipsis.
  PString full{std::string(255, 'a')};
  EXPECT_EQ(TruncString(SInt16(StringWidth(full.s) - 1), full.s, truncEnd), truncated);
  EXPECT_EQ(full.Text(), std::string(252, 'a') + kEllipsis);
  PString middle{std::string(255, 'a')};
  EXPECT_EQ(TruncString(SInt16(StringWidth(middle.s) - 1), middle.s, truncMiddle), truncated);
  EXPECT_EQ(middle.s[0], 255);
  EXPECT_EQ(middle.Text().find(kEllipsis), 126u);
}

// A line in a box: placed by its justification, cut at its end to the box's
// width, the baseline the ascent below the box's top, the pen kept.
TEST(Text, DrawTruncatedWithJustPlacesAndCutsOneLine) {
  kit::TestSession s;
  Canvas c{{0, 0, 30, 120}};
  TextSize(13);
  const Rect all{0, 0, 30, 120}, box{4, 10, 22, 110};
  // The inked columns' extent in the box's rows.
  auto extent = [&](SInt16& first, SInt16& last) {
    first = 120;
    last = -1;
    for (SInt16 v = 0; v < 30; ++v)
      for (SInt16 h = 0; h < 120; ++h)
        if (c.Ink(h, v)) first = std::min(first, h), last = std::max(last, h);
  };
  struct Case {
    std::string text;
    SInt16 just;
    std::string drawn;  // what the line shows; empty: cut to the box
    int left;           // where it starts: -1 box left, 0 centred, 1 flush right
  } cases[] = {
      {"Scan", teFlushLeft, "Scan", -1},
      {"Scan", teFlushDefault, "Scan", -1},
      {"Scan", teCenter, "Scan", 0},
      {"Scan", teFlushRight, "Scan", 1},
      {"Scanner settings and more", teCenter, "", -1},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.text + " " + std::to_string(k.just));
    EraseRect(&all);
    MoveTo(3, 3);
    PString p{k.text};
    UTextDrawing::DrawTruncatedWithJust(p.s, box, k.just);
    Point pen;
    GetPen(&pen);
    EXPECT_EQ(pen.h, 3);
    EXPECT_EQ(pen.v, 3);
    SInt16 first, last;
    extent(first, last);
    ASSERT_GE(last, first) << "something is drawn";
    EXPECT_GE(first, box.left);
    EXPECT_LT(last, box.right);
    if (k.drawn.empty()) continue;
    const SInt16 width = Width(k.drawn);
    const SInt16 start = k.left < 0   ? box.left
                         : k.left > 0 ? SInt16(box.right - width)
                                      : SInt16(box.left + (box.right - box.left - width) / 2);
    EXPECT_NEAR(first, start, 2);
  }
  // Too narrow for the ellipsis, or no text: nothing.
  EraseRect(&all);
  PString p{"Scan"};
  UTextDrawing::DrawTruncatedWithJust(p.s, Rect{4, 10, 22, 12}, teCenter);
  UTextDrawing::DrawTruncatedWithJust(nullptr, box, teCenter);
  SInt16 first, last;
  extent(first, last);
  EXPECT_LT(last, first);
}

TEST(Text, StyledLineBreakBreaksAtWordsThenCharacters) {
  kit::TestSession s;
  Canvas c{{0, 0, 4, 4}};
  TextSize(13);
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
  // The widths are StringWidth's: a line as wide as the width fits, one
  // pixel less does not.
  SInt16 two = Width("One Two");
  EXPECT_EQ(lines("One Two Six", two), (std::vector<std::string>{"One Two ", "Six"}));
  EXPECT_EQ(lines("One Two Six", SInt16(two - 1)), (std::vector<std::string>{"One ", "Two Six"}));
  EXPECT_EQ(lines("One Two Six", 200), (std::vector<std::string>{"One Two Six"}));
  EXPECT_EQ(lines("Film\rType", 200), (std::vector<std::string>{"Film\r", "Type"}));
  EXPECT_EQ(lines("\rvalue", 200), (std::vector<std::string>{"\r", "value"}));
  std::vector<std::string> parts = lines("Negative", Width("Neg"));
  EXPECT_EQ(parts.front(), "Neg");
  std::string joined;
  for (size_t k = 0; k < parts.size(); ++k) {
    joined += parts[k];
    EXPECT_LE(Width(parts[k]), Width("Neg")) << parts[k];
    if (k + 1 < parts.size()) EXPECT_GT(Width(parts[k] + parts[k + 1][0]), Width("Neg"));
  }
  EXPECT_EQ(joined, "Negative");
  EXPECT_EQ(lines("\xCE\xB1\xCE\xB2", 2), (std::vector<std::string>{"\xCE\xB1", "\xCE\xB2"}))
      << "one character a line at least, never half of one";
  EXPECT_EQ(lines("One   Two", std::max(Width("One"), Width("Two"))),
            (std::vector<std::string>{"One   ", "Two"}))
      << "spaces overhang the width";

  // The overflow answer reduces the width by the run's; a run that does not
  // begin a line and has no word that fits breaks before itself.
  Fixed w = 100 << 16;
  SInt32 offset = 1;
  EXPECT_EQ(StyledLineBreak(const_cast<char*>("Scan"), 4, 0, 4, 0, &w, &offset), smBreakOverflow);
  EXPECT_EQ(offset, 4);
  EXPECT_EQ(w, (100 - Width("Scan")) << 16);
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

TEST(Text, AMissingFontFileIsAClearError) {
  kit::TestSession s;
  Canvas c{{0, 0, 4, 4}};
  std::string folder = kit::font::FontFolder();
  kit::font::SetFontFolder("/nonexistent/fonts");
  TextSize(13);
  try {
    Width("Scan");
    ADD_FAILURE() << "no error";
  } catch (const kit::font::FontMissing& e) {
    EXPECT_EQ(e.GetErrorCode(), fnfErr);
    std::string what = e.what();
    EXPECT_NE(what.find("/nonexistent/fonts/DejaVuSans.ttf"), std::string::npos) << what;
    EXPECT_NE(what.find("fonts-dejavu-core"), std::string::npos) << what;
  }
  TextFace(condense);
  try {
    Width("Scan");
    ADD_FAILURE() << "no error";
  } catch (const kit::font::FontMissing& e) {
    EXPECT_NE(std::string(e.what()).find("fonts-dejavu-extra"), std::string::npos) << e.what();
  }
  kit::font::SetFontFolder(folder);
  EXPECT_GT(Width("Scan"), 0) << "the font is found again";
}

TEST(Text, TheGlyphCacheAnswersManyThreadsAlike) {
  // A fresh cache filled from four threads at once, against one thread.
  std::string folder = kit::font::FontFolder();
  auto widths = [] {
    long sum = 0;
    for (int size = 9; size <= 14; ++size)
      for (UInt8 face : {UInt8(normal), UInt8(bold), UInt8(italic | condense)})
        for (char32_t code = 0x391; code < 0x450; ++code)
          sum += kit::font::StrikeOf(size, face).Get(code).advance * code;
    return sum;
  };
  kit::font::SetFontFolder(folder);
  long results[4] = {};
  std::vector<std::thread> threads;
  for (long& r : results) threads.emplace_back([&r, &widths] { r = widths(); });
  for (std::thread& t : threads) t.join();
  long alone = widths();
  for (long r : results) EXPECT_EQ(r, alone);
}

TEST(Text, GlyphSheet) {
  kit::TestSession s;
  // Every ASCII glyph, Latin, Greek and Cyrillic letters and a missing
  // glyph, in each face, at the small and the system size.
  std::string all;
  for (char ch = 0x20; ch < 0x7F; ++ch) all += ch;
  all += kEllipsis +
         "caf\xC3\xA9 \xCE\x95\xCE\xBB\xCE\xBB\xCE\xB7\xCE\xBD\xCE\xB9\xCE\xBA\xCE\xAC "
         "\xD0\x9A\xD0\xB8\xD1\x80\xD0\xB8\xD0\xBB\xD0\xBB\xD0\xB8\xD1\x86\xD0\xB0 \xE4\xB8\xAD";
  Canvas c{{0, 0, 640, 400}};
  SInt16 v = 14;
  for (SInt16 size : {11, 13}) {
    for (StyleParameter face :
         {StyleParameter(normal), StyleParameter(bold), StyleParameter(italic),
          StyleParameter(condense), StyleParameter(extend), StyleParameter(underline)}) {
      TextSize(size);
      TextFace(face);
      for (size_t third = 0; third < 3; ++third) {
        Draw(third < 2 ? all.substr(third * 40, 40) : all.substr(80), 4, v);
        v = SInt16(v + size + 5);
      }
    }
  }
  EXPECT_TRUE(s.MatchesGolden(c.world.GetMacGWorld(), "text-glyph-sheet"));
}
