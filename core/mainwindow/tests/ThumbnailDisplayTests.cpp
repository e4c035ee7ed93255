// Film thumbnails on a private Xvfb: the person's click on a frame tab shows
// that tab's frames.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "core/base/MessageQueue.h"
#include "core/mainwindow/tests/OnDisplay.h"
#include "core/mainwindow/tests/ThumbnailTestSupport.h"
#include "core/uikit/CVXTabsControl.h"
#include "platform/classlib/LMultiPanelView.h"
#include "platform/display/tests/KitOnDisplay.h"

namespace {

using ThumbnailsOnDisplay = OnDisplay<thumbtest::ThumbnailWindowTest>;

TEST_F(ThumbnailsOnDisplay, AClickOnTheSecondTabShowsFramesThirteenAndFourteen) {
  CVellumixUI::SetThumbnailMaximum(14);
  SThumbnail record;
  for (int n = 1; n <= 14; ++n) w->AddThumbnailImage(Frame(), record, false);
  w->FindPaneByID(Fcc("Imge"))->Show();
  w->Show();
  w->Select();
  vx::xtest::WindowsOnServer screen(*server_);
  ASSERT_NE(screen.Shown(w), 0u);

  auto* tabs = dynamic_cast<CVXTabsControl*>(w->FindPaneByID(Fcc("TnTb")));
  auto* panels = dynamic_cast<LMultiPanelView*>(w->FindPaneByID(Fcc("TnMP")));
  ASSERT_TRUE(tabs && panels);
  auto* imp = dynamic_cast<CVXTabsControlImp*>(tabs->GetControlImp());
  ASSERT_NE(imp, nullptr);
  CVXTabsButton* second = imp->GetTabButtonByIndex(2);
  ASSERT_NE(second, nullptr);
  Rect frame{};
  second->CalcPortFrameRect(frame);
  const Point middle = vx::xtest::WindowsOnServer::OnScreen(
      w, Point{SInt16((frame.top + frame.bottom) / 2), SInt16((frame.left + frame.right) / 2)});
  // The window's shield drops clicks while a message waits, as the exposure
  // follow-up queued when the panel started does until the next idle time.
  ASSERT_TRUE(screen.PumpUntil([] {
    CMessageSender* queue = CMessageSender::GetCurrentSender();
    return !queue || queue->GetMsgQCount() == 0;
  }));
  server_->Click(middle.h, middle.v);
  EXPECT_TRUE(screen.PumpUntil([&] { return panels->GetCurrentIndex() == 2; }));

  auto* shown = dynamic_cast<multicroptest::TestThumbnailGrid*>(w->GetCurrentThumbnailView());
  ASSERT_NE(shown, nullptr);
  std::vector<SInt16> numbers;
  for (const SThumbnail& cell : shown->cells) numbers.push_back(cell.number);
  EXPECT_EQ(numbers, (std::vector<SInt16>{13, 14}));
}

}  // namespace
