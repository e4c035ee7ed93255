// The film thumbnail grids of the scanning window: grid sizes, filling,
// overflow into tabs, the image area's margins, the grid shown now and
// removing them, with the grid double standing in for multi-crop's grid.
#include <string>
#include <vector>

#include "core/advanced/CAdvMain.h"
#include "core/advanced/CPageAdvanced.h"
#include "core/mainwindow/ThumbnailGridMaker.h"
#include "core/mainwindow/tests/MainWindowFixture.h"
#include "core/mainwindow/tests/ThumbnailTestSupport.h"
#include "core/multicrop/tests/support/MultiCropTestSupport.h"
#include "core/tone/CAdvTone.h"
#include "core/twain/CapabilityIds.h"
#include "core/uikit/CVXTabsControl.h"
#include "platform/classlib/LMultiPanelView.h"

namespace {

using thumbtest::ThumbnailWindowTest;

// Reads the title through the control's tab info tag. The name is a Pascal string, so name[0]
// holds the length and the text starts at name + 1; it has no terminating zero to rely on. Tabs
// count from 1.
std::string TabTitle(CVXTabsControl* tabs, SInt16 tab) {
  ControlTabInfoRec info{};
  tabs->GetDataTag(tab, kControlTabInfoTag, sizeof info, &info);
  return std::string(reinterpret_cast<const char*>(info.name + 1), info.name[0]);
}

// Makes one grid per maximum and reads its size back. A maximum of 6 gives 3 rows of 2 columns,
// while 0 and -1 fall back to the 4 x 3 grid that 12 gives.
TEST_F(ThumbnailWindowTest, GridSizeFollowsTheThumbnailMaximum) {
  struct Case {
    long maximum, rows, columns;
  };
  for (const Case c : {Case{6, 3, 2}, Case{12, 4, 3}, Case{4, 2, 2}, Case{1, 1, 1}, Case{0, 4, 3},
                       Case{-1, 4, 3}}) {
    SCOPED_TRACE(c.maximum);
    CVellumixUI::SetThumbnailMaximum(c.maximum);
    CThumbnailListView* grid = CVellumixUI::CreateThumbnailView(w);
    ASSERT_NE(grid, nullptr);
    long rows = 0, columns = 0;
    grid->GetDimension(rows, columns);
    EXPECT_EQ(rows, c.rows);
    EXPECT_EQ(columns, c.columns);
    // Listed, inside the image area and heard by the window.
    EXPECT_EQ(CThumbnailListView::GetCurrentListView(), grid);
    EXPECT_EQ(grid->GetSuperView(), w->FindPaneByID(Fcc("Imge")));
    EXPECT_TRUE(grid->HasListener(w));
    // The grid goes at the end of its pass, so that the next pass checks the current list view
    // against its own new grid.
    CThumbnailListView::Cleanup(false);
  }
}

TEST_F(ThumbnailWindowTest, FramesOverflowIntoTitledTabs) {
  // Fourteen is more than the twelve cells of a 4 x 3 grid, so frame 13 is the first to need a
  // second grid and frame 14 shows the second title growing.
  CVellumixUI::SetThumbnailMaximum(14);
  std::vector<SInt16> numbers;
  for (int n = 1; n <= 14; ++n) {
    // A new record for each frame, so the number read back is the one this call wrote and not one
    // left from the frame before.
    SThumbnail record;
    w->AddThumbnailImage(Frame(), record, false);
    numbers.push_back(record.number);
    auto* tabs = dynamic_cast<CVXTabsControl*>(w->FindPaneByID(Fcc("TnTb")));
    // Up to frame 12 there must be no tab control at all, not just a hidden one.
    if (n <= 12) {
      EXPECT_EQ(tabs, nullptr) << n;
      continue;
    }
    ASSERT_NE(tabs, nullptr) << n;
    auto* panels = dynamic_cast<LMultiPanelView*>(w->FindPaneByID(Fcc("TnMP")));
    ASSERT_NE(panels, nullptr);
    EXPECT_EQ(panels->GetPanelCount(), 2);
    EXPECT_EQ(tabs->GetMaxValue(), 2);
    EXPECT_NE(tabs->GetVisibleState(), triState_Off) << "shown once titled";
    EXPECT_EQ(TabTitle(tabs, 1), "1 - 12");
    EXPECT_EQ(TabTitle(tabs, 2), n == 13 ? "13 - 13" : "13 - 14");
  }
  std::vector<SInt16> expected;
  for (SInt16 n = 1; n <= 14; ++n) expected.push_back(n);
  EXPECT_EQ(numbers, expected);
  // The count runs over both panels, 12 + 2, and not just over the grid shown.
  EXPECT_EQ(CThumbnailListView::GetImageCount(), 14);
}

TEST_F(ThumbnailWindowTest, ImageAreaMarginsWithAndWithoutTabs) {
  CVellumixUI::SetThumbnailMaximum(14);
  SThumbnail record;
  w->AddThumbnailImage(Frame(), record, false);
  // One 4 x 3 grid: its own margins (13, 29, 12, 29), two more on the right.
  EXPECT_EQ(Margins(), (std::vector<int>{13, 29, 12, 31}));
  // With frame 1 already added, this ends at 13 frames, one more than a grid holds, so the margins
  // are now those of the layout with tabs.
  for (int n = 2; n <= 13; ++n) w->AddThumbnailImage(Frame(), record, false);
  EXPECT_EQ(Margins(), (std::vector<int>{10, 24, 12, 24}));
  // A zoomed frame's one-cell list gives its own margins even with tabs.
  auto* zoomCell = new multicroptest::TestThumbnailGrid(1, 1, false, true, w);
  CVellumixUIThumbnailTestAccess::SetZoomList(w, zoomCell);
  CVellumixUITestAccess::SetZoom(w, 1);
  // The zoom list and the zoom state were put straight into the window, so the layout is
  // recalculated here before the margins are read again.
  w->CalcFrameRect(false);
  EXPECT_EQ(Margins(), (std::vector<int>{35, 6, 34, 6}));
}

TEST_F(ThumbnailWindowTest, CurrentGridIsTheShownTabAndNoneOutsideThumbnailMode) {
  // A maximum of 4 gives 2 x 2 grids, so the fifth frame sits alone in a second panel. Adding it
  // leaves the first tab shown, and setting the tab control's value is what moves the current grid
  // to panel 2.
  CVellumixUI::SetThumbnailMaximum(4);
  SThumbnail record;
  for (int n = 1; n <= 5; ++n) w->AddThumbnailImage(Frame(), record, false);
  auto* panels = dynamic_cast<LMultiPanelView*>(w->FindPaneByID(Fcc("TnMP")));
  auto* tabs = dynamic_cast<CVXTabsControl*>(w->FindPaneByID(Fcc("TnTb")));
  ASSERT_TRUE(panels && tabs);
  EXPECT_EQ(w->GetCurrentThumbnailView(), panels->GetPanel(1));
  tabs->SetValue(2);
  EXPECT_EQ(w->GetCurrentThumbnailView(), panels->GetPanel(2));
  EXPECT_EQ(w->GetCurrentThumbnailView(), CThumbnailListView::GetCurrentListView());

  // The grids still exist here; either capability at 0 is enough to get null. Thumbnail mode goes
  // back to 1 before the light path is changed, so that the second check depends on the light path
  // alone.
  SetCap(kCapThumbnail, 0);
  EXPECT_EQ(w->GetCurrentThumbnailView(), nullptr);
  SetCap(kCapThumbnail, 1);
  SetCap(ICAP_LIGHTPATH, 0);
  EXPECT_EQ(w->GetCurrentThumbnailView(), nullptr);
}

TEST_F(ThumbnailWindowTest, DeletingThePanesLeavesNoGridTabOrZoomList) {
  // With one cell per grid, three frames are enough to bring up the tabs. A zoom list and the zoom
  // state are added, so that one delete call has every kind of pane to remove.
  CVellumixUI::SetThumbnailMaximum(1);
  SThumbnail record;
  for (int n = 1; n <= 3; ++n) w->AddThumbnailImage(Frame(), record, false);
  ASSERT_NE(w->FindPaneByID(Fcc("TnTb")), nullptr);
  CVellumixUIThumbnailTestAccess::SetZoomList(
      w, new multicroptest::TestThumbnailGrid(1, 1, false, true, w));
  CVellumixUITestAccess::SetZoom(w, 1);

  w->DeleteThumbnailPanes();
  EXPECT_EQ(CThumbnailListView::GetCurrentListView(), nullptr);
  EXPECT_EQ(CThumbnailListView::GetImageCount(), 0);
  EXPECT_EQ(w->FindPaneByID(Fcc("TnTb")), nullptr);
  EXPECT_EQ(w->FindPaneByID(Fcc("TnMP")), nullptr);
  EXPECT_EQ(CVellumixUIThumbnailTestAccess::ZoomList(w), nullptr);
  EXPECT_EQ(w->IsZoomInMode(), 0u);
  // Nothing is left to delete a second time.
  w->DeleteThumbnailPanes();
}

TEST_F(ThumbnailWindowTest, FrameViewIsHeardByPanelWindowAndTone) {
  // The listener checks below are made on record.view, so this test needs frames that come with a
  // view.
  useViews = true;
  SThumbnail record;
  w->AddThumbnailImage(Frame(), record, false);
  ASSERT_NE(record.view, nullptr);
  CPageAdvanced* page = w->GetPageAdvanced();
  ASSERT_NE(page, nullptr);
  EXPECT_TRUE(record.view->HasListener(page->GetAdvMain()));
  EXPECT_TRUE(record.view->HasListener(w));
  EXPECT_TRUE(record.view->HasListener(page->GetAdvTone()));
  EXPECT_EQ(record.number, 1);
}

// A frame with a diagonal ramp of its own hue, so every cell differs.
CImage* RampFrame(int n) {
  auto* image = new CImage(Rect{0, 0, 120, 180}, 75, 8, 3, 0, kImageReflective, 0);
  // Rows are addressed by the image's own row size, which need not be the 540 bytes that the
  // samples fill.
  const size_t rowBytes = size_t(image->GetRowBytes());
  std::vector<UInt8> samples(rowBytes * 120);
  for (size_t y = 0; y < 120; ++y)
    for (size_t x = 0; x < 180; ++x)
      for (size_t c = 0; c < 3; ++c)
        samples[y * rowBytes + x * 3 + c] = UInt8(c == size_t(n % 3) ? 255 - x : (x + y) / 2);
  image->SetRawData(0, 120, samples.data());
  image->ImageProcessing(0, 120, true, true);
  return image;
}

TEST_F(ThumbnailWindowTest, LookOfOneGridAndOfTwoGridsInTabs) {
  useViews = true;
  // Twelve frames fill the first grid and the thirteenth opens the second tab, so one window gives
  // both pictures. The first must be compared before frame 13 is added.
  CVellumixUI::SetThumbnailMaximum(13);
  SThumbnail record;
  for (int n = 1; n <= 12; ++n) w->AddThumbnailImage(RampFrame(n), record, false);
  w->FindPaneByID(Fcc("Imge"))->Show();
  w->Show();
  s->Pump(2);
  EXPECT_TRUE(s->MatchesGolden(w, "core/mainwindow/tests/golden/thumbnails_one_grid"));
  w->AddThumbnailImage(RampFrame(13), record, false);
  s->Pump(2);
  EXPECT_TRUE(s->MatchesGolden(w, "core/mainwindow/tests/golden/thumbnails_two_tabs"));
}

}  // namespace
