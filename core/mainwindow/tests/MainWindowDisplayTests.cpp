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
#include "core/twain/CapabilityIds.h"
#include "core/uikit/CRuler.h"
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

class MainWindowOnDisplay : public MainWindowTest {
 protected:
  void SetUp() override {
    server_ = std::make_unique<vx::xtest::XServer>();
    if (server_->Missing()) GTEST_SKIP() << server_->Why();
    ASSERT_TRUE(server_->Ready()) << server_->Why();
    server_->UseForFrontEnd();
    MainWindowTest::SetUp();
    vx::SetVirtualClock(false);
    kit::SetStarvationLimit(0);
  }
  void TearDown() override {
    if (!server_ || !server_->Ready()) return;
    MainWindowTest::TearDown();
    vx::xtest::CloseFrontEnd();
    setenv("VELLUMIX_DISPLAY", "off", 1);
  }
  std::unique_ptr<vx::xtest::XServer> server_;
};

TEST_F(MainWindowOnDisplay, TheServerShowsTheWindowAndAClickOnTheSecondTabReachesTheTabs) {
  ASSERT_NE(Build(), nullptr);
  w->Show();
  w->Select();
  vx::xtest::WindowsOnServer screen(*server_);
  const unsigned long id = screen.Shown(w);
  ASSERT_NE(id, 0u);
  EXPECT_TRUE(screen.PumpUntil([&] { return screen.ServerShowsTheKitsPixels(w, id); }));
  EXPECT_TRUE(s->MatchesGolden(w, "core/mainwindow/tests/golden/window_simple"));

  auto* tabs = dynamic_cast<LControl*>(w->FindPaneByID(CVellumixUI::kPageTabsID));
  ASSERT_NE(tabs, nullptr);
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
  const auto& reached = ui::ReachedNotYetBuilt();
  EXPECT_NE(std::find(reached.begin(), reached.end(), "CVellumixUI::OnPanelMode"), reached.end())
      << "the window hears the tabs and turns to the page";
  tabs->RemoveListener(&heard);
}

}  // namespace

// The preview's tool bar: the person's click on the turn button turns the
// shown preview, and one on the ruler button shows the rulers; the server
// shows the kit's pixels each time.
namespace {

// A click in the middle of a pane, as the person makes it.
void ClickOn(vx::xtest::XServer& server, CVellumixUI* window, PaneIDT pane) {
  LPane* p = window->FindPaneByID(pane);
  ASSERT_NE(p, nullptr);
  Rect frame{};
  p->CalcPortFrameRect(frame);
  const Point at = vx::xtest::WindowsOnServer::OnScreen(
      window,
      Point{SInt16((frame.top + frame.bottom) / 2), SInt16((frame.left + frame.right) / 2)});
  server.Click(at.h, at.v);
}

TEST_F(MainWindowOnDisplay, ClicksOnTheTurnAndRulerButtonsReachThePreview) {
  ASSERT_NE(Build(), nullptr);
  CImage* image = PreviewFromPng(PREVIEW_PNG, 150);
  ASSERT_NE(image, nullptr);
  CVellumixUITestAccess::SetPreview(w, image);
  CImageView* view = CVellumixUITestAccess::MainView(w);
  view->SetImage(image);
  SetCap(ICAP_ORIENTATION, 0);
  // The advanced tool bar, as the advanced page shows it.
  w->FindPaneByID(Fcc("SToo"))->Hide();
  w->FindPaneByID(Fcc("Tool"))->Show();
  w->UpdateControls();
  w->FindPaneByID(Fcc("tRlr"))->Enable();  // as with a free output size
  w->Show();
  w->Select();
  vx::xtest::WindowsOnServer screen(*server_);
  const unsigned long id = screen.Shown(w);
  ASSERT_NE(id, 0u);
  EXPECT_TRUE(screen.PumpUntil([&] { return screen.ServerShowsTheKitsPixels(w, id); }));

  ClickOn(*server_, w, Fcc("t 90"));
  EXPECT_TRUE(screen.PumpUntil([&] { return view->GetRotate() == 1; }));
  EXPECT_EQ(CCapMgr::GetCapValue(ICAP_ORIENTATION, -1), 1u);
  EXPECT_TRUE(screen.PumpUntil([&] { return screen.ServerShowsTheKitsPixels(w, id); }));

  ClickOn(*server_, w, Fcc("tRlr"));
  EXPECT_TRUE(
      screen.PumpUntil([&] { return CVellumixUIViewToolsTestAccess::Ruler(w, 1) != nullptr; }));
  CRuler* ruler = CVellumixUIViewToolsTestAccess::Ruler(w, 1);
  ASSERT_NE(ruler, nullptr);
  EXPECT_TRUE(ruler->IsVisible());
  EXPECT_TRUE(screen.PumpUntil([&] { return screen.ServerShowsTheKitsPixels(w, id); }));
  view->SetImage(nullptr);  // the window deletes its preview
}

}  // namespace
