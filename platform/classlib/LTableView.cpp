/*
 * Keeps a table's row and column counts and hands the rest to a storage, a geometry and a
 * selector, each of which may be absent. Inserting and removing trim the request, update storage,
 * count, geometry and selector in that order, then resize the image. A click is turned from local
 * to image coordinates, then into a cell, which goes to the selector and, if it agrees, to
 * ClickCell. Drawing works backwards from the revealed area: its corners become cells, and the
 * cells between them are highlighted and drawn.
 */
#include "platform/classlib/LTableView.h"

#include <algorithm>

#include "platform/classlib/LTableParts.h"
#include "platform/classlib/UDrawingState.h"
#include "platform/quickdraw/QuickDraw.h"

namespace {

// The highlight of selected cells.
const RGBColor kHilite{0xAAAA, 0xCCCC, 0xFFFF};

}  // namespace

LTableView::LTableView(LStream* inStream) : LView(inStream) {}

// The parts' full declarations are needed here: deleting through the forward declarations alone
// would not run their virtual destructors. A part that was never set is null, which delete
// ignores.
LTableView::~LTableView() {
  delete mTableGeometry;
  delete mTableSelector;
  delete mTableStorage;
}

void LTableView::SetTableGeometry(LTableGeometry* geometry) {
  // Setting the same part again must do nothing, or the view would delete it and keep a dangling
  // pointer.
  if (geometry == mTableGeometry) return;
  delete mTableGeometry;
  // The image keeps its old size here; AdjustImageSize has to run before a different geometry
  // shows in the scroll range.
  mTableGeometry = geometry;
}

void LTableView::SetTableSelector(LTableSelector* selector) {
  if (selector == mTableSelector) return;
  delete mTableSelector;
  mTableSelector = selector;
}

// The view does not tell a new storage how many rows and columns exist already, so set it before
// the first insert unless the storage finds that out itself.
void LTableView::SetTableStorage(LTableStorage* storage) {
  if (storage == mTableStorage) return;
  delete mTableStorage;
  mTableStorage = storage;
}

void LTableView::GetTableSize(TableIndexT& rows, TableIndexT& cols) const {
  rows = mRows;
  cols = mCols;
}

void LTableView::InsertRows(UInt32 howMany, TableIndexT afterRow, const void* data, UInt32 dataSize,
                            Boolean refresh) {
  if (howMany == 0) return;
  // An afterRow of 0 inserts before the first row, and one past the end appends: with 5 rows, 99
  // becomes 5.
  afterRow = std::min(afterRow, mRows);
  if (mTableStorage) mTableStorage->InsertRows(howMany, afterRow, data, dataSize);
  // The count changes between the parts: a storage that asks the table for its size still sees the
  // old one, while geometry and selector see the new one.
  mRows += howMany;
  if (mTableGeometry) mTableGeometry->InsertRows(howMany, afterRow);
  if (mTableSelector) mTableSelector->InsertRows(howMany, afterRow);
  // Needs the new count and the updated geometry, so it comes last; it is told not to refresh
  // because the caller's choice is carried out below.
  AdjustImageSize(false);
  if (refresh) Refresh();
}

void LTableView::InsertCols(UInt32 howMany, TableIndexT afterCol, const void* data, UInt32 dataSize,
                            Boolean refresh) {
  if (howMany == 0) return;
  // Columns follow the same steps and order as InsertRows; keep the two alike.
  afterCol = std::min(afterCol, mCols);
  if (mTableStorage) mTableStorage->InsertCols(howMany, afterCol, data, dataSize);
  mCols += howMany;
  if (mTableGeometry) mTableGeometry->InsertCols(howMany, afterCol);
  if (mTableSelector) mTableSelector->InsertCols(howMany, afterCol);
  AdjustImageSize(false);
  if (refresh) Refresh();
}

void LTableView::RemoveRows(UInt32 howMany, TableIndexT fromRow, Boolean refresh) {
  if (howMany == 0 || !IsValidRow(fromRow)) return;
  // Cuts the request to the rows that exist: with 10 rows, removing 5 from row 8 gives 10 - 8 + 1
  // = 3. The IsValidRow test above keeps this unsigned subtraction from wrapping.
  howMany = std::min<UInt32>(howMany, mRows - fromRow + 1);
  if (mTableStorage) mTableStorage->RemoveRows(howMany, fromRow);
  mRows -= howMany;
  if (mTableGeometry) mTableGeometry->RemoveRows(howMany, fromRow);
  if (mTableSelector) mTableSelector->RemoveRows(howMany, fromRow);
  AdjustImageSize(false);
  if (refresh) Refresh();
}

void LTableView::RemoveCols(UInt32 howMany, TableIndexT fromCol, Boolean refresh) {
  if (howMany == 0 || !IsValidCol(fromCol)) return;
  howMany = std::min<UInt32>(howMany, mCols - fromCol + 1);
  if (mTableStorage) mTableStorage->RemoveCols(howMany, fromCol);
  mCols -= howMany;
  if (mTableGeometry) mTableGeometry->RemoveCols(howMany, fromCol);
  if (mTableSelector) mTableSelector->RemoveCols(howMany, fromCol);
  AdjustImageSize(false);
  if (refresh) Refresh();
}

// Columns stay. In an empty table howMany is 0, so RemoveRows returns at once.
void LTableView::RemoveAllRows(Boolean refresh) { RemoveRows(mRows, 1, refresh); }

Boolean LTableView::GetNextCell(STableCell& cell) const {
  if (mRows == 0 || mCols == 0) return false;
  if (cell.row == 0) {
    cell = {1, 1};
  } else if (cell.col < mCols) {
    ++cell.col;
  } else {
    // With 2 rows of 3 columns, (1, 3) goes on to (2, 1), and (2, 3) to (3, 1), which is not
    // valid: after a false result the cell lies past the table.
    ++cell.row;
    cell.col = 1;
  }
  return IsValidCell(cell);
}

void LTableView::SetCellData(const STableCell& cell, const void* data, UInt32 size) {
  if (mTableStorage) mTableStorage->SetCellData(cell, data, size);
}

void LTableView::GetCellData(const STableCell& cell, void* outData, UInt32& ioSize) const {
  if (mTableStorage) {
    mTableStorage->GetCellData(cell, outData, ioSize);
  } else {
    ioSize = 0;
  }
}

Boolean LTableView::CellIsSelected(const STableCell& cell) const {
  return mTableSelector && mTableSelector->CellIsSelected(cell);
}

STableCell LTableView::GetFirstSelectedCell() const {
  return mTableSelector ? mTableSelector->GetFirstSelectedCell() : STableCell{};
}

Boolean LTableView::GetNextSelectedCell(STableCell& cell) const {
  if (!mTableSelector) return false;
  if (cell.IsNullCell()) {
    // The null cell starts the walk, and the selector is asked directly for its first cell. With
    // nothing selected that is the null cell, which the validity test turns into false.
    STableCell first = GetFirstSelectedCell();
    if (!IsValidCell(first)) return false;
    cell = first;
    return true;
  }
  // Tests the cells one by one to the end of the table, so a full walk takes time in proportion to
  // rows times columns.
  while (GetNextCell(cell)) {
    if (CellIsSelected(cell)) return true;
  }
  return false;
}

void LTableView::SelectCell(const STableCell& cell) {
  if (mTableSelector) mTableSelector->SelectCell(cell);
}

void LTableView::SelectAllCells() {
  if (mTableSelector) mTableSelector->SelectAllCells();
}

void LTableView::UnselectCell(const STableCell& cell) {
  if (mTableSelector) mTableSelector->UnselectCell(cell);
}

void LTableView::UnselectAllCells() {
  if (mTableSelector) mTableSelector->UnselectAllCells();
}

Boolean LTableView::GetCellHitBy(const SPoint32& imagePoint, STableCell& cell) const {
  cell = {};
  // The geometry may fill in the nearest cell even when it answers false, so callers must go by
  // the result and not by the cell.
  return mTableGeometry && mTableGeometry->GetCellHitBy(imagePoint, cell) && IsValidCell(cell);
}

void LTableView::GetImageCellBounds(const STableCell& cell, SInt32& left, SInt32& top,
                                    SInt32& right, SInt32& bottom) const {
  // An invalid cell or a missing geometry leaves an empty rectangle, which GetLocalCellRect relies
  // on to answer false.
  left = top = right = bottom = 0;
  if (mTableGeometry && IsValidCell(cell))
    mTableGeometry->GetImageCellBounds(cell, left, top, right, bottom);
}

Boolean LTableView::GetLocalCellRect(const STableCell& cell, Rect& r) const {
  SInt32 left, top, right, bottom;
  GetImageCellBounds(cell, left, top, right, bottom);
  r = {0, 0, 0, 0};
  if (right <= left || bottom <= top) return false;
  SPoint32 pos;
  // Edges that merely touch do not count: scrolled to 100 with a frame 200 wide, a cell starting
  // at 299 is seen and one at 300 is not.
  GetScrollPosition(pos);
  // Seen by the frame at all?
  if (right <= pos.h || left >= pos.h + mFrameSize.width || bottom <= pos.v ||
      top >= pos.v + mFrameSize.height)
    return false;
  // Image coordinates have 32 bits and a Point's have 16, so the test above is made in image
  // coordinates and cells out of view are never converted.
  Point tl, br;
  ImageToLocalPoint({left, top}, tl);
  ImageToLocalPoint({right, bottom}, br);
  r = {tl.v, tl.h, br.v, br.h};
  return true;
}

UInt16 LTableView::GetRowHeight(TableIndexT row) const {
  return mTableGeometry ? mTableGeometry->GetRowHeight(row) : 0;
}

UInt16 LTableView::GetColWidth(TableIndexT col) const {
  return mTableGeometry ? mTableGeometry->GetColWidth(col) : 0;
}

void LTableView::SetRowHeight(UInt16 height, TableIndexT fromRow, TableIndexT toRow) {
  if (!mTableGeometry) return;
  mTableGeometry->SetRowHeight(height, fromRow, toRow);
  AdjustImageSize(false);
  Refresh();
}

void LTableView::SetColWidth(UInt16 width, TableIndexT fromCol, TableIndexT toCol) {
  if (!mTableGeometry) return;
  mTableGeometry->SetColWidth(width, fromCol, toCol);
  AdjustImageSize(false);
  Refresh();
}

void LTableView::AdjustImageSize(Boolean refresh) {
  UInt32 width = 0, height = 0;
  if (mTableGeometry) mTableGeometry->GetTableDimensions(width, height);
  ResizeImageTo(static_cast<SInt32>(width), static_cast<SInt32>(height), refresh);
}

void LTableView::ScrollCellIntoFrame(const STableCell& cell) {
  if (!IsValidCell(cell)) return;
  SInt32 left, top, right, bottom;
  GetImageCellBounds(cell, left, top, right, bottom);
  SPoint32 pos;
  GetScrollPosition(pos);
  // The least scroll that shows the cell; of one larger than the frame,
  // its top left.
  auto delta = [](SInt32 from, SInt32 to, SInt32 at, SInt32 size) -> SInt32 {
    // With the frame showing 100 to 150, a cell from 160 to 180 gives min(30, 60) = 30, just
    // enough to show its end. One from 120 to 200 is too large and gives min(50, 20) = 20, which
    // brings its start to the frame's edge.
    if (from < at) return from - at;
    if (to > at + size) return std::min(to - (at + size), from - at);
    return 0;
  };
  SInt32 dh = delta(left, right, pos.h, mFrameSize.width);
  SInt32 dv = delta(top, bottom, pos.v, mFrameSize.height);
  ScrollPinnedImageBy(dh, dv, true);
}

void LTableView::RefreshCell(const STableCell& cell) {
  Rect local;
  if (!GetLocalCellRect(cell, local)) return;
  // The revealed area is in port coordinates, so the cell's corners are converted before the two
  // are intersected.
  Point tl{local.top, local.left}, br{local.bottom, local.right};
  LocalToPortPoint(tl);
  LocalToPortPoint(br);
  Rect port{tl.v, tl.h, br.v, br.h};
  Rect revealed;
  if (!GetRevealedRect(revealed)) return;
  Rect shown;
  if (SectRect(&port, &revealed, &shown)) RefreshRect(shown);
}

void LTableView::RefreshSelection() {
  STableCell cell;
  while (GetNextSelectedCell(cell)) RefreshCell(cell);
}

Boolean LTableView::ClickSelect(const STableCell& cell, const SMouseDownEvent& mouseDown) {
  // Without a selector nothing is selected, but the click still reaches ClickCell.
  if (!mTableSelector) return true;
  return mUseDragSelect ? mTableSelector->DragSelect(cell, mouseDown)
                        : mTableSelector->ClickSelect(cell, mouseDown);
}

void LTableView::ClickSelf(const SMouseDownEvent& mouseDown) {
  SPoint32 image;
  LocalToImagePoint(mouseDown.whereLocal, image);
  STableCell cell;
  if (GetCellHitBy(image, cell)) {
    if (ClickSelect(cell, mouseDown)) ClickCell(cell, mouseDown);
  } else {
    UnselectAllCells();
  }
}

// Active and inactive highlights look different, so a change of state has to redraw the selected
// cells.
void LTableView::ActivateSelf() { RefreshSelection(); }

void LTableView::DeactivateSelf() { RefreshSelection(); }

void LTableView::HiliteCellActively(const STableCell&, const Rect& rect) {
  StColorPenState saved;
  RGBForeColor(&kHilite);
  PaintRect(&rect);
}

void LTableView::HiliteCellInactively(const STableCell&, const Rect& rect) {
  StColorPenState saved;
  PenNormal();
  RGBForeColor(&kHilite);
  FrameRect(&rect);
}

void LTableView::DrawSelf() {
  if (!mTableGeometry || mRows == 0 || mCols == 0) return;
  // Only the cells the frame shows: the corners of the revealed area, as
  // cells, bound the rows and columns to draw.
  Rect revealed;
  if (!GetRevealedRect(revealed)) return;
  // A Rect's bottom and right lie just outside it, so the last pixel is one less. With rows 20
  // high and 100 pixels shown from the image's top, pixel 99 gives row 5, where 100 would draw row
  // 6 needlessly.
  Point tl{revealed.top, revealed.left},
      br{static_cast<SInt16>(revealed.bottom - 1), static_cast<SInt16>(revealed.right - 1)};
  PortToLocalPoint(tl);
  PortToLocalPoint(br);
  SPoint32 first, last;
  LocalToImagePoint(tl, first);
  LocalToImagePoint(br, last);
  STableCell from, to;
  // The results are ignored on purpose: a corner beside the cells still gives the nearest one, and
  // the loops hold the range within 1 and the table's size.
  mTableGeometry->GetCellHitBy(first, from);
  mTableGeometry->GetCellHitBy(last, to);
  bool active = IsActive();
  for (TableIndexT row = std::max<TableIndexT>(from.row, 1); row <= std::min(to.row, mRows);
       ++row) {
    for (TableIndexT col = std::max<TableIndexT>(from.col, 1); col <= std::min(to.col, mCols);
         ++col) {
      STableCell cell{row, col};
      SInt32 left, top, right, bottom;
      mTableGeometry->GetImageCellBounds(cell, left, top, right, bottom);
      Point a, b;
      ImageToLocalPoint({left, top}, a);
      ImageToLocalPoint({right, bottom}, b);
      Rect r{a.v, a.h, b.v, b.h};
      bool selected = CellIsSelected(cell);
      if (selected && active) HiliteCellActively(cell, r);
      DrawCell(cell, r);
      if (selected && !active) HiliteCellInactively(cell, r);
    }
  }
}
