// The scanning window, built as the data source builds it, on a private Xvfb:
// the server shows its pixels, and the person's click on a page tab reaches
// the tabs.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "core/mainwindow/CSimItem.h"
#include "core/mainwindow/tests/MainWindowFixture.h"
#include "core/mainwindow/tests/OnDisplay.h"
#include "core/twain/CapabilityIds.h"
#include "core/uikit/CRuler.h"
#include "core/uikit/UIGuards.h"
#include "platform/classlib/LControl.h"
#include "platform/display/tests/KitOnDisplay.h"

// The tool bar's test reads the rulers.
class CVellumixUIViewToolsTestAccess {
 public:
  static CRuler* Ruler(CVellumixUI* ui, int index) { return ui->mRulers[index]; }
};

namespace {

// What the page tabs broadcast.
class Heard : public LListener {
 public:
  void ListenToMessage(MessageT inMessage, void*) override { messages.push_back(inMessage); }
  std::vector<MessageT> messages;
};

class MainWindowOnDisplay : public OnDisplay<MainWindowTest> {
 protected:
  // Shows the window in front and waits till the server shows the kit's
  // pixels of it; its real window, 0 when the server never mapped it.
  unsigned long ShowOnServer(vx::xtest::WindowsOnServer& screen) {
    w->Show();
    w->Select();
    const unsigned long id = screen.Shown(w);
    if (id != 0)
      EXPECT_TRUE(screen.PumpUntil([&] { return screen.ServerShowsTheKitsPixels(w, id); }));
    return id;
  }
};

TEST_F(MainWindowOnDisplay, TheServerShowsTheWindowAndAClickOnTheSecondTabReachesTheTabs) {
  ASSERT_NE(Build(), nullptr);
  // At the layout's size, as the picture shows it: a first start opens the
  // window at most of the screen.
  w->ResizeWindowTo(860, 468);
  vx::xtest::WindowsOnServer screen(*server_);
  const unsigned long id = ShowOnServer(screen);
  ASSERT_NE(id, 0u);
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

// The preview's tool bar: the person's click on the turn button turns the
// shown preview, and one on the ruler button shows the rulers; the server
// shows the kit's pixels each time.
TEST_F(MainWindowOnDisplay, ClicksOnTheTurnAndRulerButtonsReachThePreview) {
  ASSERT_NE(Build(), nullptr);
  CImage* image = FreeCropPreview(PREVIEW_PNG);
  ASSERT_NE(image, nullptr);
  CVellumixUITestAccess::SetPreview(w, image);
  CImageView* view = CVellumixUITestAccess::MainView(w);
  ASSERT_NE(view, nullptr);
  view->SetImage(image);
  SetCap(ICAP_ORIENTATION, 0);
  // The advanced tool bar, as the advanced page shows it.
  w->FindPaneByID(Fcc("SToo"))->Hide();
  w->FindPaneByID(Fcc("Tool"))->Show();
  w->UpdateControls();
  vx::xtest::WindowsOnServer screen(*server_);
  const unsigned long id = ShowOnServer(screen);
  ASSERT_NE(id, 0u);

  screen.ClickPane(w, "t 90");
  EXPECT_TRUE(screen.PumpUntil([&] { return view->GetRotate() == 1; }));
  EXPECT_EQ(CCapMgr::GetCapValue(ICAP_ORIENTATION, -1), 1u);
  EXPECT_TRUE(screen.PumpUntil([&] { return screen.ServerShowsTheKitsPixels(w, id); }));

  LPane* rulerButton = w->FindPaneByID(Fcc("tRlr"));
  ASSERT_TRUE(rulerButton->IsVisible());
  ASSERT_TRUE(rulerButton->IsEnabled());
  screen.ClickPane(w, "tRlr");
  EXPECT_TRUE(
      screen.PumpUntil([&] { return CVellumixUIViewToolsTestAccess::Ruler(w, 1) != nullptr; }));
  CRuler* ruler = CVellumixUIViewToolsTestAccess::Ruler(w, 1);
  ASSERT_NE(ruler, nullptr);
  EXPECT_TRUE(ruler->IsVisible());
  EXPECT_TRUE(screen.PumpUntil([&] { return screen.ServerShowsTheKitsPixels(w, id); }));
  view->SetImage(nullptr);  // the window deletes its preview
}

}  // namespace
