// The scanning window in film thumbnail mode for tests: the window's fixture
// with the grid double made wherever the window makes a grid, film on the
// light path and thumbnail mode on, and every grid gone at the end.
#pragma once

#include <algorithm>
#include <string>

#include "core/film/CThumbnailThread.h"
#include "core/image/CImage.h"
#include "core/mainwindow/ThumbnailGridMaker.h"
#include "core/mainwindow/tests/MainWindowFixture.h"
#include "core/multicrop/tests/support/MultiCropTestSupport.h"
#include "core/twain/CapabilityIds.h"
#include "core/uikit/CImageView.h"

// What the thumbnail tests reach of the window.
class CVellumixUIThumbnailTestAccess {
 public:
  static CThumbnailListView* ZoomList(CVellumixUI* ui) { return ui->mThumbnailListView; }
  static void SetZoomList(CVellumixUI* ui, CThumbnailListView* list) {
    ui->mThumbnailListView = list;
  }
  static UInt32 CheckState(CVellumixUI* ui) { return ui->mThumbnailCheck; }
  static UInt32 RunFlags(CVellumixUI* ui) { return ui->mRunFlags; }
  static SInt16 RowsShown(CVellumixUI* ui) { return ui->mRowsShown; }
  static void SetActivating(CVellumixUI* ui, bool on) { ui->mActivating = on; }
  // The scripted worker in place of the window's own, heard by the window.
  static void SetWorker(CVellumixUI* ui, CThumbnailThread* worker) {
    if (ui->mThumbnailThread) ui->mThumbnailThread->DeleteThread();
    ui->mThumbnailThread = worker;
    worker->AddListener(ui);
  }
};

namespace thumbtest {

class ThumbnailWindowTest : public MainWindowTest {
 protected:
  void SetUp() override {
    MainWindowTest::SetUp();
    if (HasFatalFailure()) return;
    useViews = false;
    ui::SetThumbnailGridMaker(&MakeGrid);
    savedMaximum_ = CVellumixUI::GetThumbnailMaximum();
    ASSERT_NE(Build(), nullptr);
    SetCap(ICAP_LIGHTPATH, 1);
    SetCap(kCapThumbnail, 1);
  }
  void TearDown() override {
    if (w) w->DeleteThumbnailPanes();
    CThumbnailListView::Cleanup(true);
    ui::SetThumbnailGridMaker(nullptr);
    CVellumixUI::SetThumbnailMaximum(savedMaximum_);
    MainWindowTest::TearDown();
  }

  // A small frame image, owned by the grids once added.
  static CImage* Frame() {
    return new CImage(Rect{0, 0, 20, 30}, 75, 8, 3, 0, kImageReflective, 0);
  }

  // The image area's distance from the preview frame's sides: top, left,
  // bottom, right.
  std::vector<int> Margins() {
    Rect frame, area;
    w->FindPaneByID(Fcc("PFrm"))->CalcPortFrameRect(frame);
    w->FindPaneByID(Fcc("Imge"))->CalcPortFrameRect(area);
    int top = area.top - frame.top;
    if (w->IsAdvancedMode()) {
      Rect scan;
      w->FindPaneByID(Fcc("Scan"))->CalcPortFrameRect(scan);
      top -= scan.bottom - frame.top;
    }
    return {top, area.left - frame.left, frame.bottom - area.bottom, frame.right - area.right};
  }

  static inline bool useViews = false;

 private:
  static CThumbnailListView* MakeGrid(const SPaneInfo& pane, const SViewInfo&, long rows,
                                      long columns, long, bool listed, bool focusMarks) {
    if (useViews) return new multicroptest::ViewGrid(pane, rows, columns, listed, focusMarks);
    auto* grid =
        new multicroptest::TestThumbnailGrid(rows, columns, listed, focusMarks, pane.superView);
    grid->ResizeFrameTo(pane.width, pane.height, false);
    return grid;
  }
  long savedMaximum_ = 0;
};

}  // namespace thumbtest
