// Theme buttons and popup arrows: shapes, colours and goldens; the modern
// theme's shapes: anti-aliased coverage, push buttons and the default ring,
// check marks and radio dots with their mixed, disabled and pressed states,
// titles in a gap of their frame, and progress bars.

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <utility>
#include <vector>

#include "platform/appearance/Appearance.h"
#include "platform/appearance/ThemeButtons.h"
#include "platform/appearance/ThemeLook.h"
#include "platform/classlib/LGWorld.h"
#include "platform/classlib/LStdControls.h"
#include "platform/classlib/LWindow.h"
#include "platform/classlib/UTextTraits.h"
#include "platform/events/KitErrors.h"
#include "platform/quickdraw/Coverage.h"
#include "platform/quickdraw/QuickDraw.h"
#include "platform/uitest/TestSession.h"

namespace {

const RGBColor kBackground{0xDDDD, 0xDDDD, 0xDDDD};
const RGBColor kPaper{0xECEC, 0xECEC, 0xECEC};

struct Canvas {
  LGWorld world;
  Canvas(SInt16 width, SInt16 height, const RGBColor& back = kBackground)
      : world(Rect{0, 0, height, width}, 32, 0, nullptr, nullptr, &back) {
    SetGWorld(world.GetMacGWorld(), nullptr);
    Rect all{0, 0, height, width};
    ClipRect(&all);
    RGBBackColor(&back);
    EraseRect(&all);
  }
  int Grey(int h, int v) { return world.GetPixelAddr(h, v)[1]; }
  RGBColor At(SInt16 h, SInt16 v) { return kit::PixelAt(world.GetMacGWorld(), h, v); }
  CGrafPtr Port() { return world.GetMacGWorld(); }
};

// A canvas in the light window grey the theme's controls stand on.
struct Paper : Canvas {
  Paper(SInt16 width, SInt16 height) : Canvas(width, height, kPaper) {}
};

bool Same(const RGBColor& a, const RGBColor& b) {
  return a.red == b.red && a.green == b.green && a.blue == b.blue;
}

bool IsPaper(const RGBColor& c) { return Same(c, kPaper); }

// The box around the pixels of r that ink accepts.
template <class Ink>
Rect InkBox(CGrafPtr port, const Rect& r, Ink ink) {
  Rect box{SHRT_MAX, SHRT_MAX, SHRT_MIN, SHRT_MIN};
  for (SInt16 v = r.top; v < r.bottom; ++v)
    for (SInt16 h = r.left; h < r.right; ++h)
      if (ink(kit::PixelAt(port, h, v))) {
        box.left = std::min(box.left, h);
        box.top = std::min(box.top, v);
        box.right = std::max(box.right, SInt16(h + 1));
        box.bottom = std::max(box.bottom, SInt16(v + 1));
      }
  return box;
}

}  // namespace

TEST(ThemeButtons, TheSmallBevelButtonsFaceAndFrameFollowStateValueAndAdornment) {
  kit::TestSession s;
  struct Case {
    ThemeButtonDrawInfo info;
    int frame, face, topLeft, bottomRight;
  } cases[] = {
      {{kThemeStateActive, kThemeButtonOff, kThemeAdornmentNone}, 0x77, 0xDD, 0xFF, 0xAA},
      {{kThemeStatePressed, kThemeButtonOff, kThemeAdornmentNone}, 0x77, 0x77, 0x55, 0x99},
      {{kThemeStateInactive, kThemeButtonOff, kThemeAdornmentNone}, 0xAA, 0xEE, 0xEE, 0xEE},
      {{kThemeStateActive, kThemeButtonOn, kThemeAdornmentNone}, 0x77, 0x77, 0x55, 0x99},
      {{kThemeStateInactive, kThemeButtonOn, kThemeAdornmentNone}, 0xAA, 0xCC, 0xCC, 0xCC},
      {{kThemeStateActive, kThemeButtonOff, kThemeAdornmentDefault}, 0x22, 0xDD, 0xFF, 0xAA},
      {{kThemeStateInactive, kThemeButtonOff, kThemeAdornmentDefault}, 0xAA, 0xEE, 0xEE, 0xEE},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message()
                 << c.info.state << "/" << c.info.value << "/" << c.info.adornment);
    Canvas canvas(20, 20);
    Rect r{2, 2, 18, 18};
    ASSERT_EQ(DrawThemeButton(&r, kThemeSmallBevelButton, &c.info, nullptr, nullptr, nullptr, 0),
              noErr);
    EXPECT_EQ(canvas.Grey(1, 1), 0xDD) << "nothing outside the rectangle";
    EXPECT_EQ(canvas.Grey(2, 2), c.frame);
    EXPECT_EQ(canvas.Grey(17, 17), c.frame) << "the frame stays inside";
    EXPECT_EQ(canvas.Grey(3, 3), c.topLeft);
    EXPECT_EQ(canvas.Grey(16, 16), c.bottomRight);
    EXPECT_EQ(canvas.Grey(10, 10), c.face);
  }
  ThemeButtonDrawInfo info{kThemeStateActive, kThemeButtonOff, kThemeAdornmentNone};
  Rect r{0, 0, 10, 10};
  EXPECT_THROW(DrawThemeButton(&r, 0, &info, nullptr, nullptr, nullptr, 0), kit::Unsupported);
  info.state = 3;
  EXPECT_EQ(DrawThemeButton(&r, kThemeSmallBevelButton, &info, nullptr, nullptr, nullptr, 0),
            paramErr);
  EXPECT_EQ(DrawThemeButton(nullptr, kThemeSmallBevelButton, &info, nullptr, nullptr, nullptr, 0),
            paramErr);
}

TEST(ThemeButtons, ALabelProcedureDrawsInsideTheFace) {
  kit::TestSession s;
  Canvas canvas(20, 20);
  static Rect seen;
  auto label = [](const Rect* bounds, ThemeButtonKind, const ThemeButtonDrawInfo*, UInt32, SInt16,
                  Boolean) { seen = *bounds; };
  ThemeButtonDrawInfo info{kThemeStateActive, kThemeButtonOff, kThemeAdornmentNone};
  Rect r{2, 3, 18, 17};
  ASSERT_EQ(DrawThemeButton(&r, kThemeSmallBevelButton, &info, nullptr, nullptr, label, 0), noErr);
  EXPECT_EQ(seen.top, 4);
  EXPECT_EQ(seen.left, 5);
  EXPECT_EQ(seen.bottom, 16);
  EXPECT_EQ(seen.right, 15);
}

TEST(ThemeButtons, PopupArrowsAreCentredTrianglesInEachOrientationAndSize) {
  kit::TestSession s;
  // Dark pixels per row (left and right arrows: per column) in a 9 x 9 box.
  struct Case {
    ThemeArrowOrientation orientation;
    ThemePopupArrowSize size;
    std::vector<int> counts;
  } cases[] = {
      {kThemeArrowDown, kThemeArrow7pt, {0, 0, 7, 5, 3, 1, 0, 0, 0}},
      {kThemeArrowUp, kThemeArrow7pt, {0, 0, 1, 3, 5, 7, 0, 0, 0}},
      {kThemeArrowRight, kThemeArrow7pt, {0, 0, 7, 5, 3, 1, 0, 0, 0}},
      {kThemeArrowLeft, kThemeArrow7pt, {0, 0, 1, 3, 5, 7, 0, 0, 0}},
      {kThemeArrowDown, kThemeArrow5pt, {0, 0, 0, 5, 3, 1, 0, 0, 0}},
      {kThemeArrowDown, kThemeArrow9pt, {0, 0, 9, 7, 5, 3, 1, 0, 0}},
      {kThemeArrowDown, kThemeArrow3pt, {0, 0, 0, 3, 1, 0, 0, 0, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.orientation << "/" << c.size);
    Canvas canvas(9, 9);
    Rect r{0, 0, 9, 9};
    ASSERT_EQ(DrawThemePopupArrow(&r, c.orientation, c.size, kThemeStateActive, nullptr, 0), noErr);
    bool columns = c.orientation == kThemeArrowLeft || c.orientation == kThemeArrowRight;
    std::vector<int> counts(9, 0);
    for (int v = 0; v < 9; ++v)
      for (int h = 0; h < 9; ++h)
        if (canvas.Grey(h, v) == 0) ++counts[columns ? h : v];
    EXPECT_EQ(counts, c.counts);
  }
  Canvas canvas(9, 9);
  Rect r{0, 0, 9, 9};
  EXPECT_EQ(DrawThemePopupArrow(&r, 4, kThemeArrow7pt, kThemeStateActive, nullptr, 0), paramErr);
  EXPECT_EQ(DrawThemePopupArrow(&r, kThemeArrowUp, 4, kThemeStateActive, nullptr, 0), paramErr);
  EXPECT_EQ(DrawThemePopupArrow(&r, kThemeArrowUp, kThemeArrow7pt, 3, nullptr, 0), paramErr);
}

// The small bevel button in its three states with the default adornment, as
// a pair of scroll arrows draws it, and the 7-point arrow in its four
// orientations and three states on the button's face.
TEST(ThemeButtons, Goldens) {
  kit::TestSession s;
  {
    Canvas canvas(70, 24);
    ThemeDrawState states[] = {kThemeStateInactive, kThemeStateActive, kThemeStatePressed};
    for (int i = 0; i < 3; ++i) {
      Rect r{4, SInt16(4 + i * 22), 20, SInt16(4 + i * 22 + 18)};
      ThemeButtonDrawInfo info{states[i], kThemeButtonOff, kThemeAdornmentDefault};
      ASSERT_EQ(DrawThemeButton(&r, kThemeSmallBevelButton, &info, nullptr, nullptr, nullptr, 0),
                noErr);
    }
    EXPECT_TRUE(s.MatchesGolden(canvas.world.GetMacGWorld(), "theme-small-bevel-button"));
  }
  {
    Canvas canvas(48, 40);
    for (int state = 0; state < 3; ++state)
      for (int o = 0; o < 4; ++o) {
        Rect r{SInt16(3 + state * 12), SInt16(3 + o * 11), SInt16(3 + state * 12 + 9),
               SInt16(3 + o * 11 + 9)};
        if (state == kThemeStatePressed) {
          RGBColor face{0x7777, 0x7777, 0x7777};
          RGBForeColor(&face);
          PaintRect(&r);
        }
        InsetRect(&r, 1, 1);
        ASSERT_EQ(DrawThemePopupArrow(&r, ThemeArrowOrientation(o), kThemeArrow7pt,
                                      ThemeDrawState(state), nullptr, 0),
                  noErr);
      }
    EXPECT_TRUE(s.MatchesGolden(canvas.world.GetMacGWorld(), "theme-popup-arrows"));
  }
}

TEST(Coverage, EdgesBlendInteriorsAreExactAndTheClipHolds) {
  kit::TestSession s;
  Paper c(40, 40);
  const RGBColor black{0, 0, 0};
  Rect r{4, 4, 36, 36};
  kit::FillOvalAA(r, kit::Plain(black));
  EXPECT_EQ(c.At(20, 20).red, 0) << "the interior is the colour itself";
  EXPECT_TRUE(IsPaper(c.At(4, 4))) << "the corner outside the circle";
  // Along the edge some pixels are partly covered: neither paper nor black.
  bool blended = false;
  for (SInt16 h = 4; h < 20; ++h) {
    UInt16 red = c.At(h, 8).red;
    blended = blended || (red != 0 && red != kPaper.red);
  }
  EXPECT_TRUE(blended);
  // A clip stops it like any other drawing.
  Paper d(40, 40);
  Rect half{0, 0, 40, 20};
  ClipRect(&half);
  kit::FillRoundRectAA(r, 6, kit::Plain(black));
  EXPECT_EQ(d.At(19, 20).red, 0);
  EXPECT_TRUE(IsPaper(d.At(20, 20)));
  // The same call gives the same pixels.
  Paper e(40, 40);
  kit::SubPoint line[] = {{40, 40}, {200, 260}};
  kit::StrokeAA(line, 2, 13, black);
  Paper f(40, 40);
  kit::StrokeAA(line, 2, 13, black);
  for (SInt16 v = 0; v < 40; ++v)
    for (SInt16 h = 0; h < 40; ++h)
      ASSERT_TRUE(Same(e.At(h, v), kit::PixelAt(f.Port(), h, v))) << h << "," << v;
}

// A square whose corner radius is half its side is its inscribed circle: the
// rounded rectangle, which samples only near its corners, must give every
// pixel the oval gives, for odd and even sides, rings of any width and
// squares partly off the port.
TEST(Coverage, ARoundedSquareOfHalfItsSideIsItsCircle) {
  kit::TestSession s;
  const kit::ShapeFill fill{{0x1010, 0x6060, 0xD0D0}, {0xF0F0, 0x2020, 0x0404}};
  for (SInt16 side : {1, 2, 3, 7, 8, 13, 24})
    for (SInt16 at : {-5, 0, 3})
      for (SInt16 width : {0, 1, 2, 5}) {
        Rect r{at, SInt16(at + 1), SInt16(at + side), SInt16(at + 1 + side)};
        Paper round(32, 32), oval(32, 32);
        SetGWorld(round.world.GetMacGWorld(), nullptr);
        if (width == 0)
          kit::FillRoundRectAA(r, side, fill);
        else
          kit::FrameRoundRectAA(r, side, width, fill);
        SetGWorld(oval.world.GetMacGWorld(), nullptr);
        if (width == 0)
          kit::FillOvalAA(r, fill);
        else
          kit::FrameOvalAA(r, width, fill);
        for (SInt16 v = 0; v < 32; ++v)
          for (SInt16 h = 0; h < 32; ++h)
            ASSERT_TRUE(Same(round.At(h, v), oval.At(h, v)))
                << "side " << side << " at " << at << " width " << width << ": " << h << "," << v;
      }
}

TEST(PushButtons, TheDefaultRingLiesOutsideTheLabelsRoom) {
  kit::TestSession s{"kit_tests.rsrc"};
  LWindow* w = LWindow::CreateWindow(1010, s.Top());
  ASSERT_NE(w, nullptr);
  w->Show();
  auto* button = dynamic_cast<LPushButton*>(w->FindPaneByID(Fcc("Canc")));
  ASSERT_NE(button, nullptr);
  CGrafPtr port = w->GetMacPort();
  const unsigned char yes[] = "\3Yes";
  button->SetDescriptor(yes);
  SInt16 width;
  {
    StTextState saved;
    UTextTraits::SetPortTextTraits(button->GetTextTraitsID());
    width = StringWidth(yes);
  }
  auto dark = [](const RGBColor& c) { return c.red < 0x8000; };
  auto light = [](const RGBColor& c) { return c.red > 0x8000 && c.green > 0x8000; };
  // A roomy button, then one only just wider than its label: the default
  // one shows exactly the label a plain one shows, never squeezed by its ring.
  for (SInt16 frameWidth : {SInt16(70), SInt16(width + 4)}) {
    SCOPED_TRACE(frameWidth);
    button->ResizeFrameTo(frameWidth, 20, true);
    button->SetDefaultButton(false);
    w->UpdatePort();
    Rect frame;
    button->CalcPortFrameRect(frame);
    Rect face = kit::look::PushButtonFace(frame);
    InsetRect(&face, 2, 2);
    Rect plain = InkBox(port, face, dark);
    button->SetDefaultButton(true);
    w->UpdatePort();
    Rect onAccent = InkBox(port, face, light);
    ASSERT_LT(plain.left, plain.right) << "the label shows";
    EXPECT_EQ(onAccent.left, plain.left);
    EXPECT_EQ(onAccent.right, plain.right);
    EXPECT_EQ(onAccent.top, plain.top);
    EXPECT_EQ(onAccent.bottom, plain.bottom);
    // The ring: in the two outer pixels only, around a label that keeps away.
    RGBColor ring = kit::PixelAt(port, frame.left, SInt16((frame.top + frame.bottom) / 2));
    EXPECT_GT(ring.blue, ring.red);
    EXPECT_GE(onAccent.left, frame.left + kit::look::kRingRoom + 2);
    EXPECT_LE(onAccent.right, frame.right - kit::look::kRingRoom - 2);
  }
  delete w;
}

TEST(PushButtons, EnabledPressedDisabledAndDefaultLooksDiffer) {
  kit::TestSession s;
  struct Case {
    kit::look::ControlLook look;
    bool isDefault;
  } cases[] = {{{true, false}, false}, {{true, true}, false}, {{false, false}, false},
               {{true, false}, true},  {{true, true}, true},  {{false, false}, true}};
  // Each look by its face's middle and its ring's place.
  std::vector<std::pair<UInt32, UInt32>> seen;
  for (const Case& k : cases) {
    Paper c(40, 24);
    kit::look::DrawPushButton({0, 0, 24, 40}, k.look, k.isDefault);
    auto key = [](const RGBColor& p) {
      return UInt32(p.red >> 8) << 16 | (p.green >> 8) << 8 | p.blue >> 8;
    };
    seen.emplace_back(key(c.At(20, 12)), key(c.At(0, 12)));
  }
  for (size_t j = 0; j < seen.size(); ++j)
    for (size_t k = 0; k < j; ++k) EXPECT_NE(seen[j], seen[k]) << j << " and " << k;
}

TEST(CheckBoxes, ACheckMarkNotAnXAndADashWhenMixed) {
  kit::TestSession s;
  const Rect box{2, 2, 14, 14};
  const kit::look::ControlLook on{true, false};
  auto White = [](const RGBColor& c) { return c.red > 0xE000 && c.blue > 0xE000; };
  Paper checked(16, 16);
  kit::look::DrawCheckBoxMark(box, 1, on);
  const RGBColor fill = checked.At(4, 4);
  EXPECT_GT(fill.blue, 0xC000);
  EXPECT_LT(fill.red, 0x6000) << "a checked box is in the accent colour";
  // The stroke's bend, near the bottom left, is set; the corners an X would
  // reach (top left, bottom right) are not.
  EXPECT_TRUE(White(checked.At(7, 10)));
  EXPECT_TRUE(White(checked.At(10, 6)));
  EXPECT_TRUE(Same(checked.At(4, 4), fill)) << "top left";
  EXPECT_FALSE(White(checked.At(11, 11))) << "bottom right";
  Paper mixed(16, 16);
  kit::look::DrawCheckBoxMark(box, 2, on);
  EXPECT_TRUE(White(mixed.At(8, 8))) << "the dash's middle";
  EXPECT_FALSE(White(mixed.At(7, 10))) << "no check mark";
  Paper off(16, 16);
  kit::look::DrawCheckBoxMark(box, 0, on);
  EXPECT_TRUE(White(off.At(8, 8)));
  EXPECT_GT(off.At(8, 8).red, off.At(2, 8).red) << "a light box with a darker edge";
  // Disabled and pressed checked boxes each look their own.
  Paper pressed(16, 16);
  kit::look::DrawCheckBoxMark(box, 1, {true, true});
  Paper disabled(16, 16);
  kit::look::DrawCheckBoxMark(box, 1, {false, false});
  EXPECT_FALSE(Same(pressed.At(4, 4), fill));
  EXPECT_FALSE(Same(disabled.At(4, 4), fill));
  EXPECT_FALSE(Same(disabled.At(4, 4), pressed.At(4, 4)));
}

TEST(CheckBoxes, ACheckedBoxInAWindowShowsTheMarkBesideItsTitle) {
  kit::TestSession s{"kit_tests.rsrc"};
  LWindow* w = LWindow::CreateWindow(1020, s.Top());
  ASSERT_NE(w, nullptr);
  w->Show();
  w->UpdatePort();
  w->FocusDraw();  // the window's own origin, not the last pane's
  auto* box = dynamic_cast<LControlPane*>(w->FindPaneByID(Fcc("chk2")));
  ASSERT_TRUE(box && box->GetValue() == 1);
  Rect frame;
  box->CalcPortFrameRect(frame);
  // The 12-pixel box at the left, centred on the frame's height.
  const SInt16 left = frame.left, top = SInt16(frame.top + (frame.bottom - frame.top - 12) / 2);
  auto at = [&](int h, int v) {
    return kit::PixelAt(w->GetMacPort(), SInt16(left + h), SInt16(top + v));
  };
  // The top left corner, where an X would cross, is the box's own fill,
  // like a pixel of the same row away from any stroke; the check's bend
  // near the bottom is the mark.
  EXPECT_TRUE(Same(at(3, 3), at(6, 3)));
  EXPECT_FALSE(Same(at(5, 8), at(6, 3)));
  EXPECT_GT(at(5, 8).red, 0xE000) << "a white mark";
  EXPECT_GT(at(6, 3).blue, 0xC000) << "on the accent";
  delete w;
}

TEST(RadioButtons, ADotWhenOnADashWhenMixed) {
  kit::TestSession s;
  const Rect box{2, 2, 14, 14};
  auto White = [](const RGBColor& c) { return c.red > 0xE000 && c.blue > 0xE000; };
  Paper chosen(16, 16);
  kit::look::DrawRadioMark(box, 1, {true, false});
  EXPECT_TRUE(White(chosen.At(8, 8))) << "the dot";
  EXPECT_LT(chosen.At(4, 8).red, 0x6000) << "round it the accent";
  EXPECT_TRUE(IsPaper(chosen.At(2, 2))) << "a round box leaves its corners";
  Paper mixed(16, 16);
  kit::look::DrawRadioMark(box, 2, {true, false});
  EXPECT_TRUE(White(mixed.At(5, 8))) << "the dash reaches out of the dot's room";
  EXPECT_FALSE(White(chosen.At(5, 8)));
  Paper off(16, 16);
  kit::look::DrawRadioMark(box, 0, {false, false});
  EXPECT_GT(off.At(8, 8).red, 0xE000) << "an empty light box";
}

TEST(TitledFrames, TheTitleSitsInAGapOfTheTopLine) {
  kit::TestSession s;
  CFStringRef title = CFStringCreateWithCString(nullptr, "Group", kCFStringEncodingUTF8);
  for (ThemeTitledFrameKind kind :
       {kThemeTitledWell, kThemeTitledEditTextFrame, kThemeTitledPrimaryGroup}) {
    SCOPED_TRACE(kind);
    Paper c(120, 60);
    Rect room{4, 4, 56, 116};
    // The title in pure red, so its anti-aliased edges (red over the grey
    // paper) stay apart from the frame's grey line.
    RGBColor red{0xFFFF, 0, 0};
    RGBForeColor(&red);
    ASSERT_EQ(
        DrawThemeTitledFrame(kind, &room, title, kThemeSystemFont, kThemeStateActive, teFlushLeft),
        noErr);
    // The title's ink, from its top row down.
    auto ink = [](const RGBColor& p) { return p.red > p.green + 0x1000; };
    Rect text = InkBox(c.Port(), {room.top, room.left, SInt16(room.top + 20), room.right}, ink);
    ASSERT_LT(text.left, text.right) << "the title shows";
    EXPECT_GE(text.left, room.left + 10);
    // The frame's top line: the first row below the room's top that is not
    // paper at the right end, far from the title.
    SInt16 line = room.top;
    while (line < room.bottom && IsPaper(c.At(SInt16(room.right - 20), line))) ++line;
    ASSERT_LT(line, text.bottom) << "the line runs beside the title";
    EXPECT_GT(line, text.top);
    // Under and just beside the title that row is the background.
    for (SInt16 h = SInt16(text.left - 2); h < text.right + 2; ++h)
      if (!ink(c.At(h, line))) EXPECT_TRUE(IsPaper(c.At(h, line))) << h;
    EXPECT_TRUE(IsPaper(c.At(SInt16(text.left - 2), line)));
    EXPECT_TRUE(IsPaper(c.At(SInt16(text.right + 1), line)));
  }
  Rect r{0, 0, 10, 10};
  EXPECT_EQ(DrawThemeTitledFrame(7, &r, title, kThemeSystemFont, kThemeStateActive, 0), paramErr);
  CFRelease(title);
}

TEST(ProgressBars, TheAccentFillAndTheStripesThatMoveWithTheClock) {
  kit::TestSession s;
  Paper c(100, 20);
  kit::look::DrawProgressTrack({4, 0, 16, 100}, 40, true);
  EXPECT_GT(c.At(20, 10).blue, 0xC000);
  EXPECT_LT(c.At(20, 10).red, 0x6000) << "the done part";
  EXPECT_GT(c.At(60, 10).red, 0xD000) << "the rest of the track";
  // Stripes move a pixel a step and come back after a period of 16.
  auto Row = [](UInt32 phase) {
    Paper d(100, 20);
    kit::look::DrawIndeterminateTrack({4, 0, 16, 100}, phase, true);
    std::vector<UInt16> row;
    for (SInt16 h = 0; h < 100; ++h) row.push_back(d.At(h, 10).red);
    return row;
  };
  EXPECT_NE(Row(0), Row(1));
  EXPECT_EQ(Row(0), Row(16));
  std::vector<UInt16> moved = Row(1), first = Row(0);
  EXPECT_EQ(std::vector<UInt16>(moved.begin() + 21, moved.begin() + 80),
            std::vector<UInt16>(first.begin() + 20, first.begin() + 79));
}

TEST(ProgressBars, AnIndeterminateBarStepsAtEachRepeaterPass) {
  kit::TestSession s{"kit_tests.rsrc"};
  LWindow* w = LWindow::CreateWindow(1020, s.Top());
  ASSERT_NE(w, nullptr);
  w->Show();
  auto* bar = dynamic_cast<LProgressBar*>(w->FindPaneByID(Fcc("prg3")));
  ASSERT_TRUE(bar && bar->IsIndeterminate());
  EXPECT_TRUE(bar->IsRepeating());
  EventRecord event{};
  UInt32 before = bar->GetPhase();
  bar->SpendTime(event);
  EXPECT_EQ(bar->GetPhase(), before + 1);
  bar->Hide();
  bar->SpendTime(event);
  EXPECT_EQ(bar->GetPhase(), before + 1) << "a hidden bar stands still";
  bar->SetIndeterminate(false);
  EXPECT_FALSE(bar->IsRepeating());
  delete w;
}
