// The offscreen view: its panes draw into a world of their own, which is
// then copied onto the window; without a world they draw straight on.

#include <gtest/gtest.h>

#include "platform/classlib/LOffscreenView.h"
#include "platform/classlib/URegistrar.h"
#include "platform/quickdraw/Offscreen.h"
#include "platform/quickdraw/QuickDraw.h"
#include "platform/uitest/TestSession.h"
#include "platform/uitest/tests/KitTestSupport.h"

using kit::PaneID;

namespace {

// Paints its frame red and notes which pixels it drew into.
class TestProbe : public LPane {
 public:
  static constexpr ClassIDT class_ID = Fcc("Tprb");
  explicit TestProbe(LStream* s) : LPane(s) {}
  std::vector<PixMapHandle> drawnInto;

 protected:
  void DrawSelf() override {
    drawnInto.push_back(GetPortPixMap(GetMacPort()));
    Rect r;
    CalcLocalFrameRect(r);
    RGBColor red{0xFFFF, 0, 0};
    RGBForeColor(&red);
    PaintRect(&r);
  }
};

}  // namespace

TEST(OffscreenView, PanesDrawIntoAWorldThatIsCopiedOntoTheWindow) {
  for (bool worldsFail : {false, true}) {
    SCOPED_TRACE(worldsFail ? "no world: straight onto the window" : "through a world");
    kit::TestSession s{"kit_tests.rsrc"};
    RegisterClass_(TestProbe);
    LWindow* w = LWindow::CreateWindow(1060, s.Top());
    w->Show();
    auto* probe = dynamic_cast<TestProbe*>(w->FindPaneByID(PaneID("PROB")));
    ASSERT_NE(probe, nullptr);
    PixMapHandle windowPixels = GetPortPixMap(GetWindowPort(w->GetMacWindow()));
    kit::FailGWorlds(worldsFail, worldsFail);
    w->UpdatePort();
    kit::FailGWorlds(false, false);
    ASSERT_EQ(probe->drawnInto.size(), 1u);
    EXPECT_EQ(probe->drawnInto[0] == windowPixels, worldsFail);
    EXPECT_EQ(GetPortPixMap(GetWindowPort(w->GetMacWindow())), windowPixels)
        << "the window has its own pixels back";
    EXPECT_EQ(PortPixel(w, 16, 16).green, 0) << "the probe's red reached the window";
    EXPECT_EQ(PortPixel(w, 16, 16).red, 0xFFFF);
    EXPECT_EQ(PortPixel(w, 40, 16).green, 0xFFFF) << "beside the probe: the view's white";
    EXPECT_EQ(PortPixel(w, 5, 5).green, 0xFFFF);
  }
}
