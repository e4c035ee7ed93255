// The slider and the curve editor on a private X server: a person's drag
// moves the slider and is heard, a right click removes a curve point.
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <thread>

#include "core/tone/CCurveEditView.h"
#include "core/tone/CVXSlider.h"
#include "core/uikit/CIconDB.h"
#include "core/uikit/UIKitClasses.h"
#include "platform/classlib/LWindow.h"
#include "platform/display/tests/KitOnDisplay.h"
#include "platform/display/tests/XServer.h"
#include "platform/events/Pump.h"
#include "platform/resources/Resources.h"
#include "platform/uitest/TestSession.h"

namespace {

// Opens a tone layout on an X display and drives its panes with pointer input sent through the
// server. Open starts the kit, registers icons, opens the layouts and shows the window; if the kit
// does not start, id_ stays 0, so each test checks id_ before using w_. Real turns an offset
// inside a pane into a screen position, and the tests press there, then pump events until the
// pane's state changes.
class TonePaneOnDisplay : public vx::xtest::KitOnDisplay {
 protected:
  void Open(ResIDT layout) {
    StartOn("tone_framework.rsrc");
    if (!Started()) return;
    icons_ = std::make_unique<CIconDB>(Fcc("Orve"), -1);
    const long ids[] = {20108, 20109, 20110};
    icons_->RegisterIcons(3, ids);
    layouts_ = vx::OpenResourceFile(TONE_LAYOUTS, false);
    RegisterUIKitClasses();
    w_ = LWindow::CreateWindow(layout, S().Top());
    w_->Show();
    w_->Activate();
    id_ = Shown(w_);
  }
  // Also runs after Open returned early: a null w_ and an empty icons_ need no work, and -1 skips
  // the close.
  void TearDown() override {
    delete w_;
    icons_.reset();
    if (layouts_ != -1) CloseResFile(layouts_);
    KitOnDisplay::TearDown();
  }
  // Point takes v before h, so the vertical sum comes first.
  Point Real(const char* pane, SInt16 h, SInt16 v) const {
    Rect f{};
    w_->FindPaneByID(kit::PaneID(pane))->CalcPortFrameRect(f);
    return OnScreen(w_, Point{SInt16(f.top + v), SInt16(f.left + h)});
  }
  // The condition is never true, so this pumps events until the limit of 200 runs out.
  void Settle() {
    vx::xtest::PollUntil([] { return false; }, [] { kit::Pump(); }, 200);
  }
  std::unique_ptr<CIconDB> icons_;
  SInt16 layouts_ = -1;
  LWindow* w_ = nullptr;
  unsigned long id_ = 0;
};

TEST_F(TonePaneOnDisplay, ARealDragMovesTheSliderAndIsHeard) {
  Open(3914);
  ASSERT_NE(id_, 0u);
  auto* slider = dynamic_cast<CVXSlider*>(w_->FindPaneByID(kit::PaneID("Sldr")));
  ASSERT_NE(slider, nullptr);
  kit::Recorder heard(*w_);
  Settle();
  // Both ends carry the same offset of 7, so the drag covers 200 - 128 = 72 pixels.
  const Point thumb = Real("Sldr", 128 + 7, 8), to = Real("Sldr", 200 + 7, 8);
  X().MoveTo(thumb.h, thumb.v);
  X().Press();
  // The person drags while the kit holds this thread in the slider's loop.
  std::thread person([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    X().MoveTo((thumb.h + to.h) / 2, to.v);
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    X().MoveTo(to.h, to.v);
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    X().Release();
  });
  PumpUntil([&] { return slider->GetValue() == 200 && heard.Messages().size() >= 2; });
  // Joined before the assertions, since a failing ASSERT returns from the test and destroying a
  // joinable thread terminates the program.
  person.join();
  PumpUntil([] { return false; }, 300);
  EXPECT_EQ(slider->GetValue(), 200);
  ASSERT_FALSE(heard.Messages().empty());
  EXPECT_EQ(heard.Messages().back(), kit::PaneID("Sldr"));
}

TEST_F(TonePaneOnDisplay, ARealRightClickRemovesAMiddleCurvePoint) {
  Open(3910);
  ASSERT_NE(id_, 0u);
  auto* editor = dynamic_cast<CCurveEditView*>(w_->FindPaneByID(kit::PaneID("CvEV")));
  ASSERT_NE(editor, nullptr);
  const Point points[] = {{0, 0}, {100, 128}, {255, 255}};  // (output, input)
  editor->SetPoints(0, points, 3);
  editor->GenerateCurve(0, true);
  Settle();
  // Input 128 of a 148-pixel area, inside the 2-pixel frame.
  const Point at = Real("CvEV", SInt16(2 + 128 * 148 / 255), 40);
  // In integer division 128 * 148 / 255 is 74, so the click lands 76 pixels from the pane's left
  // edge.
  X().MoveTo(at.h, at.v);
  X().Press(3);
  X().Release(3);
  // Only the returned count matters here, so no buffer is passed: 3 points were set and 2 must
  // remain.
  EXPECT_TRUE(PumpUntil([&] { return editor->GetPoints(0, nullptr) == 2; }));
}

}  // namespace
