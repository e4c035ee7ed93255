// An image's offscreen drawn into a window's pixels.

#include <gtest/gtest.h>

#include "core/image/UImage.h"
#include "platform/classlib/LGWorld.h"
#include "platform/classlib/LWindow.h"
#include "platform/quickdraw/QuickDraw.h"
#include "platform/uitest/TestSession.h"

namespace {

TEST(Pictures, AnImageOffscreenCopiesIntoAWindow) {
  kit::TestSession s;
  LWindow* w = new LWindow(kDocumentWindowClass, 0, Rect{100, 100, 140, 160});
  w->Show();
  s.Pump(1);
  const RGBColor teal{0x0000, 0x8080, 0x8080};
  // Rect runs top, left, bottom, right: 10 high, 20 wide, filled with teal.
  LGWorld* image = UImage::CreateOffscreen(Rect{0, 0, 10, 20}, 32, nullptr, &teal);
  ASSERT_NE(image, nullptr);
  CGrafPtr port = w->GetMacPort();
  SetPort(port);
  SetOrigin(0, 0);
  Rect all{0, 0, 40, 60};
  ClipRect(&all);
  // The copy doubles the size: 10 by 20 becomes 20 by 40, covering h 5 to 44 and v 5 to 24.
  Rect src{0, 0, 10, 20}, dst{5, 5, 25, 45};
  CopyBits(GetPortBitMapForCopyBits(image->GetMacGWorld()), GetPortBitMapForCopyBits(port), &src,
           &dst, srcCopy, nullptr);
  delete image;
  EXPECT_EQ(kit::PixelAt(port, 10, 10).green >> 8, 0x80);
  // At h 50 the pixel lies right of the copy, so the window's white must remain.
  EXPECT_EQ(kit::PixelAt(port, 50, 10).green >> 8, 0xFF);
}

}  // namespace
