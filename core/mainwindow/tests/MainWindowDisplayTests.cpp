// The scanning window, built as the data source builds it, on a private Xvfb:
// the server shows its pixels, and the person's click on a page tab reaches
// the tabs.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "core/mainwindow/tests/MainWindowFixture.h"
#include "core/mainwindow/tests/OnDisplay.h"
#include "core/uikit/UIGuards.h"
#include "platform/classlib/LControl.h"
#include "platform/display/tests/KitOnDisplay.h"

namespace {

// What the page tabs broadcast.
class Heard : public LListener {
 public:
  void ListenToMessage(MessageT inMessage, void*) override { messages.push_back(inMessage); }
  std::vector<MessageT> messages;
};

using MainWindowOnDisplay = OnDisplay<MainWindowTest>;

TEST_F(MainWindowOnDisplay, TheServerShowsTheWindowAndAClickOnTheSecondTabReachesTheTabs) {
  ASSERT_NE(Build(), nullptr);
  // At the layout's size, as the picture shows it: a first start opens the
  // window at most of the screen.
  w->ResizeWindowTo(860, 468);
  w->Show();
  w->Select();
  vx::xtest::WindowsOnServer screen(*server_);
  const unsigned long id = screen.Shown(w);
  ASSERT_NE(id, 0u);
  EXPECT_TRUE(screen.PumpUntil([&] { return screen.ServerShowsTheKitsPixels(w, id); }));
  EXPECT_TRUE(s->MatchesGolden(w, "core/mainwindow/tests/golden/window_simple"));

  auto* tabs = dynamic_cast<LControl*>(w->FindPaneByID(CVellumixUI::kPageTabsID));
  ASSERT_NE(tabs, nullptr);
  {
    // The first tab, as the simple page shows.
    StStopListener quiet(w);
    tabs->SetValue(1);
  }
  Heard heard;
  tabs->AddListener(&heard);
  ui::ClearReachedNotYetBuilt();
  // The second tab's title lies right of the first one's.
  Rect frame{};
  tabs->CalcPortFrameRect(frame);
  const Point title = vx::xtest::WindowsOnServer::OnScreen(
      w, Point{SInt16(frame.top + 10), SInt16(frame.left + 110)});
  server_->Click(title.h, title.v);
  EXPECT_TRUE(screen.PumpUntil([&] { return tabs->GetValue() == 2; }));
  EXPECT_EQ(heard.messages, std::vector<MessageT>{CVellumixUI::kPageTabsID});
  EXPECT_TRUE(screen.PumpUntil([&] { return !w->IsSimpleMode(); }))
      << "the window hears the tabs and turns to the page";
  tabs->RemoveListener(&heard);
}

}  // namespace
