// The theme: the colour ramp, brushes, the drawing state, theme text and
// frames; text traits; the looks of the standard controls and the
// background attachments.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>

#include "platform/appearance/Appearance.h"
#include "platform/classlib/LAMControlImp.h"
#include "platform/classlib/LGWorld.h"
#include "platform/classlib/LStdControls.h"
#include "platform/classlib/LWindow.h"
#include "platform/classlib/UAttachments.h"
#include "platform/classlib/UGAColorRamp.h"
#include "platform/classlib/UTextTraits.h"
#include "platform/quickdraw/Icons.h"
#include "platform/uitest/TestSession.h"

namespace {

// Checks the theme calls, text traits and standard controls by what they leave behind: pixels,
// port settings and error codes. The lower-level tests draw into a Canvas, an offscreen world that
// becomes the current port, because the drawing calls take no port and act on the current one. The
// control tests open a window from kit_tests.rsrc and draw it active, then inactive. Single pixels
// pin down particular colours, and golden images cover whole looks; both need the drawing finished
// first.
const RGBColor kBlack{0, 0, 0}, kWhite{0xFFFF, 0xFFFF, 0xFFFF};

// A white offscreen world of 32-bit pixels, made current on construction with black on white and
// the clip set to its bounds. Making another Canvas moves the current port to that one.
struct Canvas {
  LGWorld world;
  explicit Canvas(Rect r) : world(r, 32, 0, nullptr, nullptr, &kWhite) {
    SetGWorld(world.GetMacGWorld(), nullptr);
    ClipRect(&r);
    RGBForeColor(&kBlack);
    RGBBackColor(&kWhite);
  }
  // Reads the red channel alone as a full 16-bit value, which is enough for greys, where the three
  // channels are equal.
  UInt16 Grey(SInt16 h, SInt16 v) { return kit::PixelAt(world.GetMacGWorld(), h, v).red; }
  CGrafPtr Port() { return world.GetMacGWorld(); }
};

struct CFText {
  // Owned here and released once by the destructor. CFRelease does not accept null, so the text
  // must be valid UTF-8 for the string to be created.
  CFStringRef s;
  explicit CFText(const char* text)
      : s(CFStringCreateWithCString(kCFAllocatorDefault, text, kCFStringEncodingUTF8)) {}
  ~CFText() { CFRelease(s); }
};

}  // namespace

// The ramp falls by 0x1111 a step as far as index 11, so index 5 is 0xFFFF - 5 * 0x1111 = 0xAAAA.
// It then skips 0x3333 and 0x1111 and ends with 0x2222 and black.
TEST(ColorRamp, FourteenGreys) {
  const UInt16 expected[14] = {0xFFFF, 0xEEEE, 0xDDDD, 0xCCCC, 0xBBBB, 0xAAAA, 0x9999,
                               0x8888, 0x7777, 0x6666, 0x5555, 0x4444, 0x2222, 0x0000};
  for (UInt8 i = 0; i < 14; ++i) {
    RGBColor c = UGAColorRamp::GetColor(i);
    EXPECT_EQ(c.red, expected[i]) << int(i);
    EXPECT_EQ(c.green, expected[i]) << int(i);
    EXPECT_EQ(c.blue, expected[i]) << int(i);
  }
  // An index past the end gives black, the last entry.
  EXPECT_EQ(UGAColorRamp::GetColor(200).red, 0);
}

TEST(ThemeBrushes, BackgroundPenAndTextColours) {
  kit::TestSession s;
  Canvas c{{0, 0, 10, 10}};
  Rect r{0, 0, 10, 10};
  EXPECT_EQ(SetThemeBackground(kThemeBrushDialogBackgroundActive, 32, true), noErr);
  // Setting the background draws nothing by itself; the erase brings the brush to the pixels. The
  // same holds for the pen and PaintRect below.
  EraseRect(&r);
  EXPECT_EQ(c.Grey(5, 5), 0xECEC);
  EXPECT_EQ(SetThemeBackground(777, 32, true), appearanceBadBrushIndexErr);
  // Erasing again shows that the refused call left the earlier brush in place.
  EraseRect(&r);
  EXPECT_EQ(c.Grey(5, 5), 0xECEC) << "an unknown brush changes nothing";
  RGBColor colour;
  EXPECT_EQ(GetThemeBrushAsColor(kThemeBrushWhite, 32, true, &colour), noErr);
  EXPECT_EQ(colour.red, 0xFFFF);
  EXPECT_EQ(GetThemeBrushAsColor(kThemeBrushPrimaryHighlightColor, 32, true, &colour), noErr);
  EXPECT_EQ(colour.green, 0xCCCC);
  EXPECT_EQ(SetThemePen(kThemeBrushBlack, 32, true), noErr);
  PaintRect(&r);
  EXPECT_EQ(c.Grey(5, 5), 0);
  EXPECT_EQ(SetThemeTextColor(kThemeTextColorDialogInactive, 32, true), noErr);
  // The theme's text colour is set as the port's foreground colour, so it can be read back from
  // there.
  GetForeColor(&colour);
  EXPECT_EQ(colour.red, 0x8888);
  EXPECT_EQ(SetThemeTextColor(99, 32, true), appearanceBadTextColorIndexErr);
}

TEST(ThemeDrawingState, RestoresPenColoursAndText) {
  kit::TestSession s;
  Canvas c{{0, 0, 10, 10}};
  SetThemeBackground(kThemeBrushDialogBackgroundActive, 32, true);
  // Pen, size, face and background are all moved off their defaults, so a restore that missed one
  // of those checked below would show.
  PenSize(3, 2);
  TextSize(9);
  TextFace(bold);
  ThemeDrawingState state = nullptr;
  ASSERT_EQ(GetThemeDrawingState(&state), noErr);
  EXPECT_EQ(NormalizeThemeDrawingState(), noErr);
  // Normalizing must really clear the bold face, or the restore after it would prove nothing.
  EXPECT_EQ(GetPortTextFace(c.Port()), normal);
  // Passing true also disposes of the saved state, so it must not be used again.
  ASSERT_EQ(SetThemeDrawingState(state, true), noErr);
  PenState pen;
  GetPenState(&pen);
  EXPECT_EQ(pen.pnSize.h, 3);
  EXPECT_EQ(GetPortTextSize(c.Port()), 9);
  EXPECT_EQ(GetPortTextFace(c.Port()), bold);
  RGBColor back;
  GetBackColor(&back);
  EXPECT_EQ(back.red, 0xECEC);
  EXPECT_EQ(SetThemeDrawingState(nullptr, true), paramErr);
}

TEST(ThemeText, DimensionsInTheThemeFonts) {
  kit::TestSession s;
  Canvas c{{0, 0, 10, 10}};
  // Expected widths are measured with TextWidth instead of written as numbers. Each call leaves
  // its font set on the current port.
  auto widthIn = [](ThemeFontID font, const char* text) {
    UseThemeFont(font, smSystemScript);
    return TextWidth(text, 0, SInt16(std::strlen(text)));
  };
  // Wrapping "One Two Six" at exactly this width puts "Six" on a second line: as wide as "One Two"
  // and 2 * 13 = 26 high. Without wrapping the width is ignored, and the text is one line of 13. A
  // return character breaks the line even then, and empty text still takes one line's height.
  SInt16 oneTwo = widthIn(kThemeSmallSystemFont, "One Two");
  // Lines of 15 pixels at the system size, 13 at the small one.
  struct Case {
    const char* text;
    ThemeFontID font;
    bool wrap;
    SInt16 width;  // the wrap width
    SInt16 outWidth, outHeight;
  } cases[] = {
      {"Scan", kThemeSystemFont, false, 0, widthIn(kThemeSystemFont, "Scan"), 15},
      {"Scan", kThemeSmallSystemFont, false, 0, widthIn(kThemeSmallSystemFont, "Scan"), 13},
      {"Scan", kThemeSmallEmphasizedSystemFont, false, 0,
       widthIn(kThemeSmallEmphasizedSystemFont, "Scan"), 13},
      {"One Two Six", kThemeSmallSystemFont, true, oneTwo, oneTwo, 26},
      {"One Two Six", kThemeSmallSystemFont, false, oneTwo,
       widthIn(kThemeSmallSystemFont, "One Two Six"), 13},
      {"Film\rType", kThemeSmallSystemFont, false, 0,
       std::max(widthIn(kThemeSmallSystemFont, "Film"), widthIn(kThemeSmallSystemFont, "Type")),
       26},
      {"", kThemeSystemFont, false, 0, 0, 15},
  };
  // These compare the first three rows by index, all of them "Scan", so keep those rows in place.
  EXPECT_GT(cases[0].outWidth, cases[1].outWidth);
  EXPECT_GT(cases[2].outWidth, cases[1].outWidth) << "emphasized is bold";
  for (const Case& k : cases) {
    SCOPED_TRACE(k.text);
    CFText text{k.text};
    // Point lists v first: the wrap width goes in through h, and the measured size comes back in
    // the same point.
    Point bounds{0, k.width};
    SInt16 baseline = 0;
    EXPECT_EQ(GetThemeTextDimensions(text.s, k.font, kThemeStateActive, k.wrap, &bounds, &baseline),
              noErr);
    EXPECT_EQ(bounds.h, k.outWidth);
    EXPECT_EQ(bounds.v, k.outHeight);
  }
  // The port's font comes back unchanged; the current port font is the
  // port's own.
  TextSize(9);
  TextFace(condense);
  CFText scan{"Scan"};
  Point bounds{0, 0};
  SInt16 baseline = 0;
  GetThemeTextDimensions(scan.s, kThemeSystemFont, kThemeStateActive, false, &bounds, &baseline);
  // Counted from the bottom of the text, so a baseline above it is negative.
  EXPECT_EQ(baseline, -3);
  EXPECT_EQ(GetPortTextSize(c.Port()), 9);
  GetThemeTextDimensions(scan.s, kThemeCurrentPortFont, kThemeStateActive, false, &bounds,
                         &baseline);
  // With the current port font the result must agree with a plain TextWidth under the size and
  // face set above.
  EXPECT_EQ(bounds.h, TextWidth("Scan", 0, 4));
  EXPECT_EQ(GetThemeTextDimensions(nullptr, kThemeSystemFont, 1, false, &bounds, nullptr),
            paramErr);
  EXPECT_EQ(GetThemeTextDimensions(scan.s, 77, 1, false, &bounds, nullptr), paramErr);
}

TEST(ThemeText, BoxWrapsJustifiesAndKeepsInside) {
  kit::TestSession s;
  Canvas c{{0, 0, 60, 160}};
  CFText text{"Scan the film strip at full size"};
  // Each box is 72 wide and 40 high, room for three lines of 13 pixels.
  Rect right{4, 4, 44, 76};
  EXPECT_EQ(DrawThemeTextBox(text.s, kThemeSmallSystemFont, kThemeStateActive, true, &right,
                             teFlushRight, nullptr),
            noErr);
  Rect centre{4, 84, 44, 156};
  DrawThemeTextBox(text.s, kThemeSmallSystemFont, kThemeStateInactive, true, &centre, teCenter,
                   nullptr);
  for (SInt16 v = 0; v < 60; ++v) {
    for (SInt16 h = 0; h < 160; ++h) {
      // Right and bottom edges are exclusive, as in QuickDraw rectangles: row 43 is in a box and
      // row 44 is not.
      bool inBox = (v >= 4 && v < 44) && ((h >= 4 && h < 76) || (h >= 84 && h < 156));
      if (!inBox) {
        // The first stray pixel ends the test, so one overflow does not report thousands of
        // failures.
        ASSERT_EQ(c.Grey(h, v), 0xFFFF) << h << "," << v;
      }
    }
  }
  EXPECT_TRUE(s.MatchesGolden(c.Port(), "theme-text-box"));
}

TEST(ThemeFrames, WellEditFrameGroupAndSeparator) {
  kit::TestSession s;
  struct Case {
    const char* golden;
    void (*draw)(const Rect*, ThemeDrawState);
  } cases[] = {{"theme-generic-well",
                [](const Rect* r, ThemeDrawState st) { DrawThemeGenericWell(r, st, true); }},
               {"theme-edit-text-frame",
                [](const Rect* r, ThemeDrawState st) { DrawThemeEditTextFrame(r, st); }},
               {"theme-primary-group",
                [](const Rect* r, ThemeDrawState st) { DrawThemePrimaryGroup(r, st); }},
               {"theme-separator", [](const Rect* r, ThemeDrawState st) {
                  DrawThemeSeparator(r, st);
                  // A second rectangle 2 wide and 16 high, near the right end, puts a vertical
                  // separator into the same golden as the horizontal one.
                  Rect down{r->top, SInt16(r->right - 4), r->bottom, SInt16(r->right - 2)};
                  DrawThemeSeparator(&down, st);
                }}};
  for (const Case& k : cases) {
    SCOPED_TRACE(k.golden);
    Canvas c{{0, 0, 28, 64}};
    // Over this grey the white parts of a frame show up, which they would not on the canvas's own
    // white.
    RGBColor grey = UGAColorRamp::GetColor(colorRamp_Gray2);
    RGBBackColor(&grey);
    Rect all{0, 0, 28, 64};
    EraseRect(&all);
    // Eight pixels lie between the two rectangles, which leaves room for frames drawn outside
    // them.
    Rect active{6, 6, 22, 28}, inactive{6, 36, 22, 58};
    k.draw(&active, kThemeStateActive);
    k.draw(&inactive, kThemeStateInactive);
    EXPECT_TRUE(s.MatchesGolden(c.Port(), k.golden));
  }
  // The well and the edit frame lie around the rectangle, the group inside.
  Canvas c{{0, 0, 20, 20}};
  // The top is 5, so row 4 is the first outside it and row 3 the second. The bottom is exclusive,
  // so row 15 is already outside. Grey takes h first: (8, 4) is column 8, row 4.
  Rect r{5, 5, 15, 15};
  DrawThemeEditTextFrame(&r, kThemeStateActive);
  EXPECT_EQ(c.Grey(8, 4), 0x8888) << "the darker top edge";
  EXPECT_EQ(c.Grey(8, 3), 0xCCCC) << "the shade outside it";
  EXPECT_EQ(c.Grey(8, 15), 0xAAAA) << "the lighter rest";
  EXPECT_EQ(c.Grey(8, 8), 0xFFFF) << "the field itself is not drawn";
  EXPECT_EQ(DrawThemePrimaryGroup(nullptr, kThemeStateActive), paramErr);
}

TEST(TextTraits, LoadAndSetOnThePort) {
  kit::TestSession s{"kit_tests.rsrc"};
  Canvas c{{0, 0, 10, 10}};
  TextTraitsH h = UTextTraits::LoadTextTraits(130);
  ASSERT_NE(h, nullptr);
  EXPECT_EQ((*h)->size, 10);
  EXPECT_EQ((*h)->style, bold);
  EXPECT_EQ((*h)->justification, teCenter);
  EXPECT_EQ((*h)->mode, srcOr);
  EXPECT_EQ((*h)->color.blue, 0xFFFF);
  // The font name is a Pascal string: byte 0 holds the length and the characters follow without a
  // terminator.
  EXPECT_EQ(std::string(reinterpret_cast<char*>((*h)->fontName + 1), (*h)->fontName[0]),
            "Lucida Grande");
  // Callers with the same id share this handle, so changing or disposing of it would affect the
  // others.
  EXPECT_EQ(UTextTraits::LoadTextTraits(130), h) << "one handle per id";
  EXPECT_EQ(UTextTraits::LoadTextTraits(0), nullptr);
  EXPECT_EQ(UTextTraits::LoadTextTraits(4321), nullptr);

  {
    // Saves the text state here and restores it at the closing brace, which the checks after the
    // block rely on.
    StTextState saved;
    // The justification is returned because the port has no place for it; the caller hands it on
    // when drawing text.
    EXPECT_EQ(UTextTraits::SetPortTextTraits(130), teCenter);
    EXPECT_EQ(GetPortTextSize(c.Port()), 10);
    EXPECT_EQ(GetPortTextFace(c.Port()), bold);
    RGBColor fore;
    GetForeColor(&fore);
    EXPECT_EQ(fore.blue, 0xFFFF);
    EXPECT_EQ(fore.red, 0);
  }
  EXPECT_EQ(GetPortTextSize(c.Port()), 0) << "StTextState puts the text state back";
  EXPECT_EQ(GetPortTextFace(c.Port()), normal);
  // No traits, or missing ones: the system traits.
  TextSize(9);
  // The size was set to 9 just before, so the 0 below shows that the system traits were applied
  // and the port was not left as it was.
  EXPECT_EQ(UTextTraits::SetPortTextTraits(4321), teFlushDefault);
  EXPECT_EQ(GetPortTextSize(c.Port()), 0);
  // The cast selects the overload that takes a traits pointer.
  EXPECT_EQ(UTextTraits::SetPortTextTraits(static_cast<ConstTextTraitsPtr>(nullptr)),
            teFlushDefault);
}

TEST(StandardControls, LooksInActiveAndInactiveWindows) {
  kit::TestSession s{"kit_tests.rsrc"};
  LWindow* w = LWindow::CreateWindow(1010, s.Top());
  ASSERT_NE(w, nullptr);
  w->Show();
  w->UpdatePort();
  EXPECT_TRUE(s.MatchesGolden(w, "controls-active"));
  // The window's theme brush: the light dialog grey where nothing else drew.
  EXPECT_EQ(kit::PixelAt(w->GetMacPort(), 2, 2).red, 0xECEC);
  w->Deactivate();
  // Deactivating need not invalidate every pixel, so the whole window is marked for drawing before
  // the inactive look is compared.
  w->Refresh();
  w->UpdatePort();
  EXPECT_EQ(kit::PixelAt(w->GetMacPort(), 2, 2).red, 0xF4F4);
  EXPECT_TRUE(s.MatchesGolden(w, "controls-inactive"));
}

TEST(StandardControls, DefaultRingAndColourErase) {
  kit::TestSession s{"kit_tests.rsrc"};
  LWindow* w = LWindow::CreateWindow(1010, s.Top());
  w->Show();
  w->UpdatePort();
  // Pane ids are four characters, so "OK" is padded with two spaces.
  auto* ok = dynamic_cast<LPushButton*>(w->FindPaneByID(Fcc("OK  ")));
  auto* cancel = dynamic_cast<LPushButton*>(w->FindPaneByID(Fcc("Canc")));
  ASSERT_TRUE(ok && cancel);
  EXPECT_TRUE(ok->IsDefaultButton()) << "the dialog's default";
  EXPECT_FALSE(cancel->IsDefaultButton());
  Rect frame;
  CGrafPtr port = w->GetMacPort();
  ok->CalcPortFrameRect(frame);
  // Taken from the OK button's frame and used for Cancel as well, although frame is recalculated
  // in between. The two buttons must therefore share a row in the layout.
  const SInt16 middle = SInt16((frame.top + frame.bottom) / 2);
  RGBColor ring = kit::PixelAt(port, frame.left, middle);
  // Compares channels by a margin, so the exact shade may vary while a grey, with red equal to
  // blue, fails. The sum is computed as int and cannot wrap.
  EXPECT_GT(ring.blue, ring.red + 0x2000) << "the default ring is in the light accent";
  // Five pixels in, the sample is past the ring and on the button's face.
  RGBColor face = kit::PixelAt(port, SInt16(frame.left + 5), middle);
  EXPECT_GT(face.blue, 0xC000);
  EXPECT_LT(face.red, 0x5000) << "the default face is in the accent blue";
  cancel->CalcPortFrameRect(frame);
  // The same value as the active window background: at its left edge a plain button leaves the
  // window showing.
  EXPECT_EQ(kit::PixelAt(port, frame.left, middle).red, 0xECEC) << "no ring round a plain button";
  EXPECT_GT(kit::PixelAt(port, SInt16(frame.left + 5), middle).red, 0xE000)
      << "a plain button's light face";

  // The erase attachment paints its pane's frame.
  LPane* box = w->FindPaneByID(Fcc("eras"));
  ASSERT_NE(box, nullptr);
  box->CalcPortFrameRect(frame);
  // One pixel in from the corner, where the colour can only match if the attachment painted the
  // frame out to its edge.
  RGBColor in = kit::PixelAt(port, SInt16(frame.left + 1), SInt16(frame.top + 1));
  EXPECT_EQ(in.red, 0xFFFF);
  EXPECT_EQ(in.green, 0xEEEE);
  EXPECT_EQ(in.blue, 0xCCCC);
}

TEST(Gallery, ActiveAndInactiveWindows) {
  kit::TestSession s{"kit_tests.rsrc"};
  LWindow* w = LWindow::CreateWindow(1020, s.Top());
  ASSERT_NE(w, nullptr);
  IconRef ref = nullptr;
  ASSERT_EQ(RegisterIconRefFromResource('VXtk', 1020, nullptr, 1020, &ref), noErr);
  ControlButtonContentInfo content;
  content.contentType = kControlContentIconRef;
  content.u.iconRef = ref;
  auto* icon = dynamic_cast<LControlPane*>(w->FindPaneByID(Fcc("gicn")));
  ASSERT_NE(icon, nullptr);
  // The icon is set before the window is shown, so the first drawing already includes it.
  icon->SetDataTag(0, kControlIconContentTag, sizeof content, &content);
  w->Show();
  w->UpdatePort();
  EXPECT_TRUE(s.MatchesGolden(w, "gallery-active"));
  w->Deactivate();
  w->Refresh();
  w->UpdatePort();
  EXPECT_TRUE(s.MatchesGolden(w, "gallery-inactive"));
  // The window goes first, so its icon control is gone before the icon's registration ends.
  delete w;
  UnregisterIconRef('VXtk', 1020);
}
