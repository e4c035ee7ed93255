// The update pass: invalid regions, what a pass redraws, and PNG output.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <tuple>

#include "platform/classlib/LWindow.h"
#include "platform/classlib/UDrawingState.h"
#include "platform/events/Input.h"
#include "platform/quickdraw/Png.h"
#include "platform/quickdraw/QuickDraw.h"
#include "platform/uitest/TestSession.h"

namespace {

// Drives the redraw pass and the kit's picture output against a small window holding two
// solid-colour panes. The redraw tests flood the port with a marker colour, invalidate something
// and pump, so a pixel still in the marker colour was not repainted; a shared draw counter shows
// which panes ran. The picture tests write the same window out as PNG, read it back, and compare
// it with a stored golden picture. Environment variables switch golden rewriting and dumping on,
// and are unset again after use.
const RGBColor kRed{0xFFFF, 0, 0}, kBlue{0, 0, 0xFFFF}, kMarker{0, 0x8000, 0};

// A pane that paints its frame in one colour and counts its draws; a click
// refreshes it and closes its window.
class PaintPane : public LPane {
 public:
  // Shared by all panes and not reset between tests, so tests compare it with a value taken just
  // beforehand.
  static inline int draws = 0;
  PaintPane(LView* super, const Rect& portFrame, RGBColor colour) : colour_(colour) {
    mFrameLocation = {portFrame.left, portFrame.top};
    mFrameSize = {SInt16(portFrame.right - portFrame.left),
                  SInt16(portFrame.bottom - portFrame.top)};
    PutInside(super);
  }

 protected:
  void DrawSelf() override {
    ++draws;
    Rect frame;
    CalcLocalFrameRect(frame);
    RGBForeColor(&colour_);
    PaintRect(&frame);
  }
  void ClickSelf(const SMouseDownEvent&) override {
    // The refresh comes first because closing takes away the window this pane sits in; nothing
    // touches the pane afterwards.
    Refresh();
    if (LWindow* w = LWindow::FetchWindowObject(GetMacWindow())) w->DoClose();
  }

 private:
  RGBColor colour_;
};

bool Same(const RGBColor& a, const RGBColor& b) {
  // Only the high byte of each channel counts, so 0xFEFF and 0xFFFF differ (0xFE against 0xFF)
  // while 0xFF00 and 0xFFFF are the same.
  return a.red >> 8 == b.red >> 8 && a.green >> 8 == b.green >> 8 && a.blue >> 8 == b.blue >> 8;
}

// Paints the whole port in the marker colour, bypassing the panes.
void FillWithMarker(CGrafPtr port) {
  // The port must be made current first, since the origin, clip, pen and colour calls below act on
  // the current port. The bounds are read after the origin is reset, so they match the coordinates
  // painted in.
  SetPort(port);
  SetOrigin(0, 0);
  Rect all;
  GetPortBounds(port, &all);
  ClipRect(&all);
  PenNormal();
  RGBForeColor(&kMarker);
  PaintRect(&all);
}

struct Fixture {
  // Declared first, so the session exists before the window and panes are made.
  kit::TestSession s;
  LWindow* w = new LWindow(kDocumentWindowClass, 0, Rect{100, 100, 180, 200});
  PaintPane* a = new PaintPane(w, {10, 10, 30, 30}, kRed);
  PaintPane* b = new PaintPane(w, {10, 50, 30, 70}, kBlue);
  Fixture() {
    w->Show();
    // Gets the first drawing done, so later counts and pixels show only what a test itself caused.
    s.Pump(1);
  }
};

TEST(UpdatePass, RefreshOfOnePaneRedrawsItsRectangleAndNothingElse) {
  Fixture f;
  CGrafPtr port = f.w->GetMacPort();
  EXPECT_TRUE(Same(kit::PixelAt(port, 15, 15), kRed));
  EXPECT_TRUE(Same(kit::PixelAt(port, 55, 15), kBlue));
  EXPECT_TRUE(Same(kit::PixelAt(port, 40, 40), {0xFFFF, 0xFFFF, 0xFFFF}))
      << "the window's background";

  FillWithMarker(port);
  f.a->Refresh();
  f.s.Pump(1);
  for (SInt16 v = 0; v < 80; ++v)
    for (SInt16 h = 0; h < 100; ++h) {
      // Right and bottom edges are exclusive: rows and columns 10 to 29 are red, 30 is marker
      // again.
      bool inA = v >= 10 && v < 30 && h >= 10 && h < 30;
      ASSERT_TRUE(Same(kit::PixelAt(port, h, v), inA ? kRed : kMarker)) << h << "," << v;
    }

  // UpdatePort draws at once, without a pass; a region refresh draws only
  // the panes under it, clipped to it.
  FillWithMarker(port);
  // Rows 20 to 24 and columns 55 to 59, wholly inside the blue pane. Below, row 22 is therefore
  // blue, while row 26 keeps the marker although the pane covers it.
  StRegion part(Rect{20, 55, 25, 60});
  f.b->RefreshRgn(part);
  int before = PaintPane::draws;
  f.w->UpdatePort();
  EXPECT_EQ(PaintPane::draws, before + 1) << "only the blue pane lies under the region";
  EXPECT_TRUE(Same(kit::PixelAt(port, 57, 22), kBlue));
  EXPECT_TRUE(Same(kit::PixelAt(port, 57, 26), kMarker));
  EXPECT_FALSE(kit::PortNeedsUpdate(port));
}

TEST(UpdatePass, InvalAndValidPortRectChangeTheRegion) {
  Fixture f;
  CGrafPtr port = f.w->GetMacPort();
  SetPort(port);
  SetOrigin(-10, -10);  // the calls take the port's current coordinates
  Rect r{0, 0, 20, 20};
  InvalPortRect(port, &r);
  Rect half{0, 0, 20, 10};
  ValidPortRect(port, &half);
  Rect bounds;
  // With the origin at -10, r lies at {10, 10, 30, 30} counted from the port's corner and half at
  // {10, 10, 30, 20}. Taking half away leaves columns 20 to 29.
  GetRegionBounds(kit::PortInvalidRgn(port), &bounds);
  EXPECT_EQ((std::vector<int>{bounds.top, bounds.left, bounds.bottom, bounds.right}),
            (std::vector<int>{10, 20, 30, 30}));
}

TEST(UpdatePass, AWindowClosedByAClickInThePassIsNotDrawn) {
  Fixture f;
  int before = PaintPane::draws;
  // A click on the red pane refreshes it, then closes the window.
  kit::Input::Click(Point{SInt16(100 + 20), SInt16(100 + 20)});
  f.s.Pump(1);
  EXPECT_EQ(PaintPane::draws, before);
}

TEST(PngOutput, WindowsAndTheDesktopAsPNG) {
  Fixture f;
  std::string folder = std::string(std::getenv("VELLUMIX_TEST_ROOT")) + "/png";
  std::filesystem::create_directories(folder);
  ASSERT_TRUE(kit::WritePNG(f.w->GetMacWindow(), folder + "/w.png"));
  ASSERT_TRUE(kit::WriteDesktopPNG(folder + "/desk.png"));
  for (auto [file, width, height] :
       {std::tuple{"w.png", 100, 80}, std::tuple{"desk.png", 1440, 900}}) {
    std::ifstream in(folder + "/" + file, std::ios::binary);
    // The extra parentheses around the first argument keep this from being parsed as a function
    // declaration.
    std::vector<UInt8> bytes((std::istreambuf_iterator<char>(in)),
                             std::istreambuf_iterator<char>());
    kit::PngImage image;
    ASSERT_TRUE(kit::DecodePNG(bytes.data(), bytes.size(), image)) << file;
    EXPECT_EQ(image.width, width);
    EXPECT_EQ(image.height, height);
  }
  std::string error;
  EXPECT_FALSE(kit::WritePNG(f.w->GetMacWindow(), folder + "/missing/w.png", &error));
  EXPECT_FALSE(std::filesystem::exists(folder + "/missing/w.png.partial"));

  // Every redrawn window lands in the dump folder as a numbered PNG.
  setenv("VELLUMIX_KIT_DUMP", folder.c_str(), 1);
  f.a->Refresh();
  f.s.Pump(1);
  unsetenv("VELLUMIX_KIT_DUMP");
  int dumped = 0;
  // Counts names that begin with 0, which leaves out w.png and desk.png written above to the same
  // folder.
  for (auto& e : std::filesystem::directory_iterator(folder))
    dumped += e.path().filename().string()[0] == '0';
  EXPECT_EQ(dumped, 1);
}

TEST(PngOutput, UndecodableDataIsAnErrorNotACrash) {
  const UInt8 truncated[] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n', 0,
                             0,    0,   13,  'I', 'H',  'D',  'R',  0,    0};
  kit::PngImage image;
  std::string error;
  EXPECT_FALSE(kit::DecodePNG(truncated, sizeof truncated, image, &error));
  EXPECT_FALSE(error.empty());
  EXPECT_FALSE(kit::DecodePNG(nullptr, 0, image, &error));
}

TEST(Goldens, AOnePixelChangeIsCaughtAndUpdatingRewrites) {
  Fixture f;
  CGrafPtr port = f.w->GetMacPort();
  std::string name = std::string(std::getenv("VELLUMIX_TEST_ROOT")) + "/goldens/two-panes";
  // While this is set the comparison writes the golden file, so the next call, with it unset, has
  // something real to compare with.
  setenv("VELLUMIX_UPDATE_GOLDEN", "1", 1);
  EXPECT_TRUE(f.s.MatchesGolden(f.w, name));
  unsetenv("VELLUMIX_UPDATE_GOLDEN");
  EXPECT_TRUE(f.s.MatchesGolden(f.w, name));

  SetPort(port);
  SetOrigin(0, 0);
  Rect all{0, 0, 80, 100};
  ClipRect(&all);
  const RGBColor nearlyWhite{0xFEFF, 0xFFFF, 0xFFFF};
  // Column 42, row 7 is white background above both panes, and red drops by a single 8-bit step,
  // from 0xFF to 0xFE.
  SetCPixel(42, 7, &nearlyWhite);
  kit::GoldenCheck check = kit::CompareGolden(port, name);
  EXPECT_FALSE(check.matches);
  EXPECT_EQ(check.differing, 1);
  EXPECT_EQ(check.first.h, 42);
  EXPECT_EQ(check.first.v, 7);
  EXPECT_TRUE(std::filesystem::exists(check.actual));
  EXPECT_TRUE(std::filesystem::exists(check.diff));
  EXPECT_FALSE(f.s.MatchesGolden(f.w, name));
}

}  // namespace
