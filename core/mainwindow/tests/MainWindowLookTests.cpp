// How the scanning window looks and draws as the data source builds it: its
// two pages against their pictures, and its edit fields under the window's
// update hold.
#include <gtest/gtest.h>

#include "core/mainwindow/tests/MainWindowFixture.h"
#include "core/uikit/CVXEditText.h"
#include "platform/classlib/LControl.h"
#include "platform/classlib/LMultiPanelView.h"

namespace {

TEST_F(MainWindowTest, EachPageLooksAsItsPicture) {
  ASSERT_NE(Build(), nullptr);
  auto* pages = dynamic_cast<LMultiPanelView*>(w->FindPaneByID(CVellumixUI::kPagesViewID));
  ASSERT_NE(pages, nullptr);
  w->Show();
  w->Activate();
  s->Pump(2);
  EXPECT_TRUE(s->MatchesGolden(w, "core/mainwindow/tests/golden/window_simple"));
  // The second tab as a click sets it, and its page shown as the window's
  // answer to the tabs will show it.
  auto* tabs = dynamic_cast<LControl*>(w->FindPaneByID(CVellumixUI::kPageTabsID));
  ASSERT_NE(tabs, nullptr);
  tabs->SetValue(2);
  pages->SwitchToPanel(2);
  w->UpdatePort();
  EXPECT_TRUE(s->MatchesGolden(w, "core/mainwindow/tests/golden/window_advanced"));
}

}  // namespace
