/*
 * Checks a scope guard that redirects drawing into an offscreen world and, when its block ends,
 * copies the result to the port that was current before. Each test first makes a Target, whose
 * grey world becomes that port, then opens a guard in an inner block and reads the Target's pixels
 * afterwards. The order matters, because the guard draws back to the port it found.
 */
#include <gtest/gtest.h>

#include "core/uikit/StOffscreen.h"
#include "platform/appearance/Appearance.h"
#include "platform/classlib/LException.h"
#include "platform/classlib/LGWorld.h"
#include "platform/uitest/TestSession.h"

namespace {

const RGBColor kWhite{0xFFFF, 0xFFFF, 0xFFFF}, kBlack{0, 0, 0}, kGrey{0x8080, 0x8080, 0x8080};

// A 32-bit world that stands for a window's port, made current.
struct Target {
  // Declared before the world, so the session is up when the world is made and outlasts it.
  kit::TestSession s;
  LGWorld world{Rect{0, 0, 20, 20}, 32, 0, nullptr, nullptr, &kGrey};
  Target() {
    SetGWorld(world.GetMacGWorld(), nullptr);
    Rect all{0, 0, 20, 20};
    ClipRect(&all);
  }
  // A 32-bit pixel is four bytes: one unused, then red, green and blue. The grey 0x8080 reads as
  // 0x80.
  int Red(int h, int v) { return world.GetPixelAddr(h, v)[1]; }
};

TEST(StOffscreen, DrawingReachesThePortWhenTheGuardEndsWithItsMode) {
  Target t;
  Rect r{5, 5, 15, 15};
  {
    StOffscreen off(r, 32, nullptr, nullptr, &kWhite, addMin);  // keeps the darker
    ASSERT_NE(off.GetMacGWorld(), nullptr);
    CGrafPtr port;
    GetPort(&port);
    EXPECT_EQ(port, off.GetMacGWorld());
    // The left half only, columns 5 to 9. The right half keeps the erased white, which addMin must
    // not let through.
    Rect left{5, 5, 15, 10};
    RGBForeColor(&kBlack);
    PaintRect(&left);
    EXPECT_EQ(t.Red(6, 6), 0x80) << "nothing reaches the port yet";
  }
  CGrafPtr port;
  GetPort(&port);
  EXPECT_EQ(port, t.world.GetMacGWorld());
  EXPECT_EQ(t.Red(6, 6), 0x00) << "black drawn: darker";
  EXPECT_EQ(t.Red(12, 6), 0x80) << "white erased: the port's grey is darker";
  EXPECT_EQ(t.Red(2, 2), 0x80) << "outside the rectangle";
}

TEST(StOffscreen, DepthZeroWithoutBackgroundErasesWithThePortsBackColour) {
  Target t;
  const RGBColor blue{0, 0, 0xFFFF};
  RGBBackColor(&blue);
  { StOffscreen off(Rect{0, 0, 4, 4}); }
  const UInt8* px = t.world.GetPixelAddr(1, 1);
  EXPECT_EQ((std::vector<int>{px[1], px[2], px[3]}), (std::vector<int>{0, 0, 0xFF}));
}

TEST(StOffscreen, WithoutBackgroundTheWorldTakesThePortsWholeThemeState) {
  Target t;
  SetThemeBackground(kThemeBrushDialogBackgroundActive, 32, true);
  TextSize(9);
  TextFace(bold);
  PenSize(2, 2);
  {
    StOffscreen off(Rect{0, 0, 4, 4});
    CGrafPtr world = off.GetMacGWorld();
    EXPECT_EQ(GetPortTextSize(world), 9);
    EXPECT_EQ(GetPortTextFace(world), bold);
    // Reads the current port, which is the guard's world inside this block.
    PenState pen;
    GetPenState(&pen);
    EXPECT_EQ(pen.pnSize.h, 2);
  }
  EXPECT_EQ(t.Red(1, 1), 0xEC) << "erased in the theme background";
}

TEST(StOffscreen, TemporaryMemoryFailureRetriesInTheHeapAndBothFailingThrows) {
  Target t;
  // The first flag fails worlds in temporary memory, the second those in the heap.
  kit::FailGWorlds(true, false);
  EXPECT_NO_THROW({ StOffscreen off(Rect{0, 0, 4, 4}, 32, nullptr, nullptr, &kBlack); });
  EXPECT_EQ(t.Red(1, 1), 0);
  kit::FailGWorlds(true, true);
  try {
    StOffscreen off(Rect{0, 0, 4, 4}, 32, nullptr, nullptr, &kWhite);
    ADD_FAILURE() << "made a world";
  } catch (const LException& e) {
    EXPECT_EQ(e.GetErrorCode(), memFullErr);
  }
  kit::FailGWorlds(false, false);
  CGrafPtr port;
  GetPort(&port);
  EXPECT_EQ(port, t.world.GetMacGWorld()) << "the port is left as it was";
  // Still the black of the first guard: the failed one drew no white.
  EXPECT_EQ(t.Red(1, 1), 0);
}

}  // namespace
