// The film thumbnail grids of the scanning window: how big a grid is, how
// grids are made, filled and turned into the pages of a tab control when the
// frames overflow one, how the image area is laid out around them, and which
// grid is shown now. The static operations take the window as a view so the
// compact film window can use them too.
#include <cstdio>
#include <cstring>

#include "core/advanced/CAdvMain.h"
#include "core/advanced/CPageAdvanced.h"
#include "core/device/CScanner.h"
#include "core/mainwindow/CVellumixUI.h"
#include "core/mainwindow/ThumbnailGridMaker.h"
#include "core/tone/CAdvTone.h"
#include "core/twain/CapabilityIds.h"
#include "core/twain/CapabilityStore.h"
#include "core/uikit/CPreviewFrame.h"
#include "core/uikit/CVXTabsControl.h"
#include "platform/classlib/LAttachment.h"
#include "platform/classlib/LMultiPanelView.h"
#include "platform/classlib/UGAColorRamp.h"

namespace {

constexpr PaneIDT kImageAreaID = Fcc("Imge");
constexpr PaneIDT kThumbTabsID = Fcc("TnTb");
constexpr PaneIDT kThumbPanelsID = Fcc("TnMP");
constexpr ResIDT kThumbTabTextTraits = 16012;
// The multi-panel view answers this itself: the host's handling is skipped.
constexpr MessageT kPanelAttachmentMessage = 811;

// {least thumbnail maximum, rows, columns}, searched in this order.
struct SGridDimension {
  UInt32 leastMaximum;
  long rows;
  long columns;
};
// The search takes the first row whose value is not above the maximum, so the rows must run from
// the largest value down; with {1, 1, 1} on top, a maximum of 12 would give a single cell.
constexpr SGridDimension sThumnailViewDimension[] = {
    {7, 4, 3},
    {5, 3, 2},
    {2, 2, 2},
    {1, 1, 1},
};

// While this is null, MakeThumbnailGrid builds a plain CThumbnailListView itself.
ui::ThumbnailGridMaker sGridMaker = nullptr;

bool InThumbnailMode() {
  return CCapMgr::GetCapValue(ICAP_LIGHTPATH, -1) == 1 &&
         CCapMgr::GetCapValue(kCapThumbnail, -1) != 0;
}

SPaneInfo PaneFilling(LView* inSuper, PaneIDT inID, const Rect& inFrame, bool inVisible) {
  SPaneInfo pane;
  pane.paneID = inID;
  pane.width = SInt16(inFrame.right - inFrame.left);
  pane.height = SInt16(inFrame.bottom - inFrame.top);
  pane.visible = inVisible;
  pane.enabled = true;
  pane.bindings = SBooleanRect{true, true, true, true};
  pane.left = 0;
  pane.top = 0;
  pane.userCon = 0;
  pane.superView = inSuper;
  return pane;
}

LView* ImageArea(LView* inWindow) {
  return inWindow ? dynamic_cast<LView*>(inWindow->FindPaneByID(kImageAreaID)) : nullptr;
}

CVXTabsControl* ThumbTabs(LView* inWindow) {
  return inWindow ? dynamic_cast<CVXTabsControl*>(inWindow->FindPaneByID(kThumbTabsID)) : nullptr;
}

// The tab control keeps its multi-panel view inside it (a user constant
// cannot hold an address on this platform).
LMultiPanelView* ThumbPanels(LView* inTabsOrWindow) {
  // A null argument gives null, so callers can look up the tabs, then the panels inside them, and
  // test both results once.
  return inTabsOrWindow
             ? dynamic_cast<LMultiPanelView*>(inTabsOrWindow->FindPaneByID(kThumbPanelsID))
             : nullptr;
}

SInt16 Width(const Rect& r) { return SInt16(r.right - r.left); }
SInt16 Height(const Rect& r) { return SInt16(r.bottom - r.top); }

}  // namespace

namespace ui {

void SetThumbnailGridMaker(ThumbnailGridMaker inMaker) { sGridMaker = inMaker; }

CThumbnailListView* MakeThumbnailGrid(const SPaneInfo& inPaneInfo, const SViewInfo& inViewInfo,
                                      long inRows, long inColumns, long inFirst, bool inListed,
                                      bool inFocusMarks) {
  if (sGridMaker)
    return sGridMaker(inPaneInfo, inViewInfo, inRows, inColumns, inFirst, inListed, inFocusMarks);
  return new CThumbnailListView(inPaneInfo, inViewInfo, inRows, inColumns, inFirst, inListed,
                                inFocusMarks);
}

}  // namespace ui

// Picks the grid shape from the thumbnail maximum: 6 skips the row for 7, meets the row for 5 and
// gives 3 rows by 2 columns. If no row matches, as with a maximum of 0, pick still points at the
// first row and the grid is 4 by 3.
CThumbnailListView* CVellumixUI::CreateThumbnailView(LView* inWindow) {
  const UInt32 maximum = UInt32(GetThumbnailMaximum());
  const SGridDimension* pick = &sThumnailViewDimension[0];
  for (const SGridDimension& row : sThumnailViewDimension)
    if (row.leastMaximum <= maximum) {
      pick = &row;
      break;
    }
  return CreateThumbnailListView(UInt32(pick->rows), UInt32(pick->columns), inWindow, 0, true);
}

CThumbnailListView* CVellumixUI::CreateThumbnailListView(unsigned long inRows,
                                                         unsigned long inColumns, LView* inWindow,
                                                         unsigned long inFirst, UInt8 inListed) {
  LView* area = ImageArea(inWindow);
  ThrowIfNil_(area);
  Rect frame;
  area->CalcLocalFrameRect(frame);
  const bool focusMarks = CScanner::GetDeviceType(kDeviceField3) == 0;
  CThumbnailListView* grid =
      ui::MakeThumbnailGrid(PaneFilling(area, 0, frame, true), SViewInfo{}, long(inRows),
                            long(inColumns), long(inFirst), inListed != 0, focusMarks);
  grid->FinishCreate();
  // The window hears the focus moving ("TFCi", "TFCd").
  if (auto* listener = dynamic_cast<LListener*>(inWindow)) grid->AddListener(listener);
  return grid;
}

// Builds the tab control hidden, with an empty multi-panel view inside it. It has no tabs yet:
// InsertThumbnailListView adds one per grid, and UpdateThumbnailTab names it and makes the control
// visible.
void CVellumixUI::CreateThumbailListTabPanel(LView* inWindow) {
  LView* area = ImageArea(inWindow);
  ThrowIfNil_(area);
  Rect frame;
  area->CalcLocalFrameRect(frame);

  const RGBColor selected{0x2222, 0x2222, 0x2222};
  const RGBColor unselected{0x4F4F, 0x4F4F, 0x4F4F};
  auto* tabs = new CVXTabsControl(PaneFilling(area, kThumbTabsID, frame, false), SViewInfo{},
                                  kThumbTabsID, 128, 0, 1, 3, selected, unselected,
                                  UGAColorRamp::GetColor(5), 0, CVXTabsControlImp::class_ID);
  if (auto* imp = dynamic_cast<CVXTabsControlImp*>(tabs->GetControlImp()))
    imp->SetTextTraitsID(kThumbTabTextTraits);
  tabs->FinishCreate();
  tabs->SetMaxValue(0);
  tabs->SetValue(0);

  SPaneInfo pane = PaneFilling(tabs, kThumbPanelsID, Rect{0, 0, 0, 0}, true);
  auto* panels = new LMultiPanelView(pane, SViewInfo{});
  // The same number goes into the tab control's constructor, and the panels listen to the control
  // below: that is how a change of tab switches the grid on show, so the two must stay equal.
  panels->SetSwitchMessage(kThumbTabsID);
  panels->FinishCreate();
  panels->AddAttachment(new LAttachment(kPanelAttachmentMessage, false));

  tabs->AddListener(panels);
  AdjustThumbailListTabPanel(tabs, false);
}

// Adds a grid as the last panel and raises the tab count with it, so that tab n and panel n stay
// the same grid. Without a tab control it does nothing, so the first grid of a window stays
// directly in the image area.
void CVellumixUI::InsertThumbnailListView(CThumbnailListView* inGrid, LView* inWindow) {
  CVXTabsControl* tabs = ThumbTabs(inWindow);
  LMultiPanelView* panels = ThumbPanels(tabs);
  if (!inGrid || !tabs || !panels) return;
  const UInt16 count = panels->GetPanelCount();

  Rect frame;
  panels->CalcLocalFrameRect(frame);
  inGrid->ResizeFrameTo(Width(frame), Height(frame), false);
  inGrid->PutInside(panels);
  inGrid->PlaceInSuperFrameAt(0, 0, false);
  inGrid->Hide();
  panels->AddPanel(0, inGrid, UInt16(count + 1));
  // The grid is made to overhang the panel view: 4 pixels on the left and 3 above from the move,
  // then 9 - 4 = 5 on the right and 9 - 3 = 6 below from the growth. A panel view of 300 by 200
  // thus holds a grid of 309 by 209.
  inGrid->MoveBy(-4, -3, false);
  inGrid->ResizeFrameBy(9, 9, false);

  tabs->SetMaxValue(tabs->GetMaxValue() + 1);
  tabs->SetValue(1);
}

// Renames the grid's tab to the range of frames it holds: a grid whose first frame is number 13
// and that holds 3 frames gets "13 - 15". If the first cell has no record, the range starts at 1.
void CVellumixUI::UpdateThumbnailTab(CThumbnailListView* inGrid, LView* inWindow, long inCount) {
  CVXTabsControl* tabs = ThumbTabs(inWindow);
  LMultiPanelView* panels = ThumbPanels(tabs);
  if (!inGrid || !tabs || !panels) return;

  SInt16 tab = 1;
  for (UInt16 n = 1; n <= panels->GetPanelCount(); ++n)
    if (panels->GetPanel(n) == inGrid) tab = SInt16(n);
  long first = 1;
  SThumbnail frame;
  if (inGrid->GetThumbnailInfo(1, frame)) first = frame.number;

  char title[64];
  std::snprintf(title, sizeof title, "%ld - %ld", first, first + inCount - 1);
  ControlTabInfoRec info{};
  info.version = 0;
  info.iconSuiteID = 0;
  info.name[0] = UInt8(std::strlen(title));
  std::memcpy(info.name + 1, title, info.name[0]);
  tabs->SetDataTag(tab, kControlTabInfoTag, sizeof info, &info);
  tabs->Show();
}

// Fits the tab control round the current grid. The control is first stretched over the whole
// superview and asked how much room its content has; the grid class reduces that to a size that
// suits its rows and columns, and the control is then shrunk and centred. Without a current grid
// there is no shape to fit and nothing moves.
void CVellumixUI::AdjustThumbailListTabPanel(CVXTabsControl* inTabs, UInt8 inRefresh) {
  if (!inTabs) return;
  LView* super = inTabs->GetSuperView();
  LMultiPanelView* panels = ThumbPanels(inTabs);
  CThumbnailListView* current = CThumbnailListView::GetCurrentListView();
  if (!super || !panels || !current) return;

  Rect area;
  super->CalcLocalFrameRect(area);
  inTabs->PlaceInSuperFrameAt(0, 0, false);
  inTabs->ResizeFrameTo(Width(area), Height(area), false);

  Rect content{};
  inTabs->GetDataTag(0, kControlTabContentRectTag, sizeof content, &content);
  // 16 pixels are kept free, 8 on either side of the panels. With a content width of 416 the grid
  // is offered 400; if it settles for 380, the control is resized by 380 - 416 + 16 = -20.
  short width = SInt16(Width(content) - 16);
  short height = Height(area);
  long rows = 0, columns = 0;
  current->GetDimension(rows, columns);
  CThumbnailListView::CalcBestThumbnailViewFrameSize(rows, columns, width, height);

  inTabs->ResizeFrameBy(SInt16(width - Width(content) + 16), SInt16(height - Height(area)), false);
  panels->ResizeFrameTo(width, height, false);

  SDimension16 size;
  inTabs->GetFrameSize(size);
  inTabs->PlaceInSuperFrameAt((Width(area) - size.width) / 2, (Height(area) - size.height) / 2,
                              inRefresh != 0);

  // The content rectangle is already in the control's own coordinates.
  inTabs->GetDataTag(0, kControlTabContentRectTag, sizeof content, &content);
  panels->PlaceInSuperFrameAt(content.left + 8, 0, inRefresh != 0);
}

// Places the image area inside the preview frame. The margins come from the grid on show, which in
// zoom mode is the zoomed one; outside zoom mode a tab control replaces them with fixed values.
// With no grid they start at 0.
void CVellumixUI::CalcFrameRectForThumbnail(UInt8 inRefresh) {
  CThumbnailListView* grid =
      mZoomMode ? mThumbnailListView : CThumbnailListView::GetCurrentListView();
  SInt16 top = 0, left = 0, bottom = 0, right = 0;
  long cells = 0;
  if (grid) {
    long rows = 0, columns = 0;
    grid->GetDimension(rows, columns);
    cells = rows * columns;
    CThumbnailListView::GetViewMargin(top, left, bottom, right, cells);
  }
  CVXTabsControl* tabs = ThumbTabs(this);
  if (tabs && !mZoomMode) {
    left = 24;
    right = 24;
    top = 10;
    bottom = 12;
  }
  if (cells <= 12 && !tabs) right = SInt16(right + 2);

  LView* area = ImageArea(this);
  LPane* previewFrame = FindPaneByID(Fcc("PFrm"));
  if (!area || !previewFrame) return;
  Rect f;
  previewFrame->CalcPortFrameRect(f);
  if (mAdvancedMode)
    if (LPane* scan = FindPaneByID(Fcc("Scan"))) {
      Rect button;
      scan->CalcPortFrameRect(button);
      // In advanced mode the area starts below the Scan button. With the frame's top at 60 and the
      // button's bottom at 95, the top margin grows by 35 and the height computed next loses the
      // same 35.
      top = SInt16(top + (button.bottom - f.top));
    }
  area->ResizeFrameTo(SInt16(Width(f) - left - right), SInt16(Height(f) - top - bottom), false);
  if (tabs) AdjustThumbailListTabPanel(tabs, inRefresh);

  Rect now;
  // Read after the resizing and in the same port coordinates as f, so the difference is the move
  // still needed.
  area->CalcPortFrameRect(now);
  area->MoveBy(f.left + left - now.left, f.top + top - now.top, true);
}

// Appends a frame to the current grid, opening another when that one is full or none exists. The
// first grid stands alone; when it is full, it moves into a new tab control and the next grid
// becomes the second tab. outRecord is written only when the new frame can be read back, so
// callers preset its view to null and test it.
void CVellumixUI::AddThumbnailImage(CImage* inImage, SThumbnail& outRecord, UInt8 inRefresh) {
  CThumbnailListView* grid = CThumbnailListView::GetCurrentListView();
  if (!grid || grid->IsFull()) {
    if (!ThumbPanels(this) && grid) {
      // The first grid has just filled up: it becomes the first tab.
      if (LView* area = ImageArea(this)) area->RemoveSubPane(grid);
      CreateThumbailListTabPanel(this);
      InsertThumbnailListView(grid, this);
      UpdateThumbnailTab(grid, this, grid->GetThumbnailCount());
    }
    grid = CreateThumbnailView(this);
    InsertThumbnailListView(grid, this);
    CalcFrameRect(false);
    if (LView* area = ImageArea(this)) area->Refresh();
  }
  if (!grid) return;

  // Frames are appended, so the returned position also serves as the number of frames in the grid
  // for the tab's title.
  const long position = grid->AddThumbnail(inImage, inRefresh != 0);
  UpdateThumbnailTab(grid, this, position);
  SThumbnail record;
  if (!grid->GetThumbnailInfo(position, record)) return;
  if (auto* view = record.view) {
    // The panel hears the view before the window, the tone model after it.
    view->RemoveListener(this);
    if (mPageAdvanced && mPageAdvanced->GetAdvMain())
      view->AddListener(mPageAdvanced->GetAdvMain());
    view->AddListener(this);
    if (mPageAdvanced && mPageAdvanced->GetAdvTone())
      view->AddListener(mPageAdvanced->GetAdvTone());
  }
  outRecord = record;
}

// Clears the grids, the tab control and the zoomed grid, in that order. The tone panel's target is
// emptied as well, so that it does not keep an image or view that went with them.
void CVellumixUI::DeleteThumbnailPanes() {
  CThumbnailListView::Cleanup(true);
  delete ThumbTabs(this);
  if (mThumbnailListView) {
    delete mThumbnailListView;
    mThumbnailListView = nullptr;
    mZoomMode = 0;
  }
  if (mPageAdvanced && mPageAdvanced->GetAdvTone())
    mPageAdvanced->GetAdvTone()->SetTargetImage(nullptr, nullptr);
}

// Gives the grid the user is looking at: the chosen tab's panel, or the lone grid when there are
// no tabs. Outside thumbnail mode the answer is null even if grids still exist.
CThumbnailListView* CVellumixUI::GetCurrentThumbnailView() {
  if (!InThumbnailMode()) return nullptr;
  if (LMultiPanelView* panels = ThumbPanels(this))
    return dynamic_cast<CThumbnailListView*>(panels->GetCurrentPanel());
  return CThumbnailListView::GetCurrentListView();
}
