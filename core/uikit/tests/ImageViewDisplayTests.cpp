// The preview pane on a private X server: a person's drag makes a crop, a
// click on an arrow of the zoomed scroller scrolls it, and the screen shows
// the kit's own pixels.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "core/uikit/CImageView.h"
#include "core/uikit/UIKitClasses.h"
#include "core/uikit/tests/ImageViewFixture.h"
#include "platform/classlib/LScrollerView.h"
#include "platform/classlib/LWindow.h"
#include "platform/display/tests/KitOnDisplay.h"
#include "platform/resources/Resources.h"

namespace {

class PaneOnDisplay : public vx::xtest::KitOnDisplay {
 protected:
  void SetUp() override {
    StartOn("uikit_tests.rsrc");
    if (!Started()) return;
    layouts_ = vx::OpenResourceFile(UIKIT_LAYOUTS, false);
    RegisterUIKitClasses();
    w_ = LWindow::CreateWindow(imageview::kScrolledPane, S().Top());
    w_->Show();
    w_->Activate();
    view_ = dynamic_cast<CImageView*>(w_->FindPaneByID(kit::PaneID("ImgV")));
    view_->SetImageFrame(TRect<double>(0, 0, 800, 600));
    view_->AddListener(&heard_);
    id_ = Shown(w_);
  }
  void TearDown() override {
    delete w_;
    if (layouts_ != -1) CloseResFile(layouts_);
    KitOnDisplay::TearDown();
  }
  // A local point of the pane on the real screen.
  Point Real(SInt16 h, SInt16 v) const {
    Point p{v, h};
    view_->LocalToPortPoint(p);
    return OnScreen(w_, p);
  }

  SInt16 layouts_ = -1;
  LWindow* w_ = nullptr;
  CImageView* view_ = nullptr;
  imageview::Listener heard_;
  unsigned long id_ = 0;
};

TEST_F(PaneOnDisplay, DragAcrossThePaneMakesACrop) {
  ASSERT_NE(id_, 0u);
  const Point from = Real(50, 40), to = Real(150, 120);
  X().MoveTo(from.h, from.v);
  PumpUntil([] { return false; }, 100);
  // The drag runs inside the pane's click: the person moves on their own.
  std::thread person([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    for (int i = 1; i <= 10; ++i) {
      X().MoveTo(from.h + (to.h - from.h) * i / 10, from.v + (to.v - from.v) * i / 10);
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    X().Release();
  });
  X().Press();
  const bool heard = PumpUntil([&] { return heard_.Count(msg_CropChanged) > 0; });
  person.join();
  ASSERT_TRUE(heard);
  const TRect<double> crop = heard_.Of(msg_CropChanged).back().rect;
  EXPECT_EQ(crop, TRect<double>(100, 80, 300, 240));
}

TEST_F(PaneOnDisplay, ArrowOfTheZoomedScrollerScrollsIt) {
  ASSERT_NE(id_, 0u);
  view_->ExecZoom(true);
  w_->UpdatePort();
  auto* scroller = dynamic_cast<LScrollerView*>(w_->FindPaneByID(kit::PaneID("ImgS")));
  ASSERT_NE(scroller, nullptr);
  Rect bar{};
  scroller->GetVScrollbar()->CalcPortFrameRect(bar);
  SPoint32 before;
  view_->GetScrollPosition(before);
  // The down arrow at the bar's bottom end.
  const Point arrow =
      OnScreen(w_, Point{SInt16(bar.bottom - 5), SInt16((bar.left + bar.right) / 2)});
  X().MoveTo(arrow.h, arrow.v);
  PumpUntil([] { return false; }, 100);
  // The arrow steps while it is held: the person lets go a little later.
  std::thread person([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    X().Release();
  });
  X().Press();
  const bool scrolled = PumpUntil([&] {
    SPoint32 now;
    view_->GetScrollPosition(now);
    return now.v > before.v;
  });
  person.join();
  EXPECT_TRUE(scrolled);
}

TEST_F(PaneOnDisplay, ScreenShowsTheKitsPixels) {
  ASSERT_NE(id_, 0u);
  view_->SetCropRect(TRect<double>(100, 80, 300, 240), true);
  w_->UpdatePort();
  EXPECT_TRUE(PumpUntil([&] { return ServerShowsTheKitsPixels(w_, id_); }));
}

}  // namespace
