#include "platform/classlib/LTableParts.h"

#include <algorithm>
#include <cstring>

#include "platform/events/Events.h"

// Geometry.

LTableMonoGeometry::LTableMonoGeometry(LTableView* table, UInt16 colWidth, UInt16 rowHeight)
    : LTableGeometry(table), mColWidth(colWidth), mRowHeight(rowHeight) {}

void LTableMonoGeometry::GetImageCellBounds(const STableCell& cell, SInt32& left, SInt32& top,
                                            SInt32& right, SInt32& bottom) const {
  if (!mTableView->IsValidCell(cell)) {
    left = top = right = bottom = 0;
    return;
  }
  left = static_cast<SInt32>((cell.col - 1) * SInt64{mColWidth});
  top = static_cast<SInt32>((cell.row - 1) * SInt64{mRowHeight});
  right = left + mColWidth;
  bottom = top + mRowHeight;
}

Boolean LTableMonoGeometry::GetCellHitBy(const SPoint32& p, STableCell& cell) const {
  TableIndexT rows, cols;
  mTableView->GetTableSize(rows, cols);
  auto index = [](SInt32 at, UInt16 size, TableIndexT count) -> TableIndexT {
    if (at < 0 || size == 0) return 1;
    return static_cast<TableIndexT>(
        std::min<SInt64>(at / size + 1, std::max<TableIndexT>(count, 1)));
  };
  cell = {index(p.v, mRowHeight, rows), index(p.h, mColWidth, cols)};
  return p.h >= 0 && p.v >= 0 && mColWidth > 0 && mRowHeight > 0 &&
         SInt64{p.h} < SInt64{cols} * mColWidth && SInt64{p.v} < SInt64{rows} * mRowHeight;
}

void LTableMonoGeometry::GetTableDimensions(UInt32& width, UInt32& height) const {
  TableIndexT rows, cols;
  mTableView->GetTableSize(rows, cols);
  width = static_cast<UInt32>(std::min<UInt64>(UInt64{cols} * mColWidth, 0x7FFFFFFF));
  height = static_cast<UInt32>(std::min<UInt64>(UInt64{rows} * mRowHeight, 0x7FFFFFFF));
}

void LTableMonoGeometry::SetRowHeight(UInt16 height, TableIndexT, TableIndexT) {
  mRowHeight = height;
}

void LTableMonoGeometry::SetColWidth(UInt16 width, TableIndexT, TableIndexT) { mColWidth = width; }

// Selection.

Boolean LTableSingleSelector::CellIsSelected(const STableCell& cell) const {
  return !mSelectedCell.IsNullCell() && cell == mSelectedCell;
}

void LTableSingleSelector::Change(const STableCell& cell) {
  if (cell == mSelectedCell) return;
  STableCell old = mSelectedCell;
  mSelectedCell = cell;
  mTableView->RefreshCell(old);
  mTableView->RefreshCell(cell);
  mTableView->SelectionChanged();
}

void LTableSingleSelector::SelectCell(const STableCell& cell) {
  if (mTableView->IsValidCell(cell)) Change(cell);
}

void LTableSingleSelector::SelectAllCells() { SelectCell({1, 1}); }

void LTableSingleSelector::UnselectCell(const STableCell& cell) {
  if (CellIsSelected(cell)) Change({});
}

void LTableSingleSelector::UnselectAllCells() { Change({}); }

Boolean LTableSingleSelector::ClickSelect(const STableCell& cell, const SMouseDownEvent&) {
  SelectCell(cell);
  return true;
}

Boolean LTableSingleSelector::DragSelect(const STableCell& cell, const SMouseDownEvent&) {
  SelectCell(cell);
  // The selection follows the mouse; outside the frame the table scrolls
  // towards it.
  while (StillDown()) {
    if (!mTableView->FocusDraw()) break;
    Point local;
    GetMouse(&local);
    SPoint32 image;
    mTableView->LocalToImagePoint(local, image);
    STableCell hit;
    mTableView->GetCellHitBy(image, hit);  // the nearest cell when beside all
    if (mTableView->IsValidCell(hit)) {
      SelectCell(hit);
      mTableView->ScrollCellIntoFrame(hit);
    }
  }
  return true;
}

void LTableSingleSelector::InsertRows(UInt32 howMany, TableIndexT afterRow) {
  if (!mSelectedCell.IsNullCell() && mSelectedCell.row > afterRow) mSelectedCell.row += howMany;
}

void LTableSingleSelector::InsertCols(UInt32 howMany, TableIndexT afterCol) {
  if (!mSelectedCell.IsNullCell() && mSelectedCell.col > afterCol) mSelectedCell.col += howMany;
}

void LTableSingleSelector::RemoveRows(UInt32 howMany, TableIndexT fromRow) {
  if (mSelectedCell.IsNullCell() || mSelectedCell.row < fromRow) return;
  if (mSelectedCell.row - fromRow < howMany) {
    mSelectedCell = {};
    mTableView->SelectionChanged();
  } else {
    mSelectedCell.row -= howMany;
  }
}

void LTableSingleSelector::RemoveCols(UInt32 howMany, TableIndexT fromCol) {
  if (mSelectedCell.IsNullCell() || mSelectedCell.col < fromCol) return;
  if (mSelectedCell.col - fromCol < howMany) {
    mSelectedCell = {};
    mTableView->SelectionChanged();
  } else {
    mSelectedCell.col -= howMany;
  }
}

// Storage.

LTableArrayStorage::LTableArrayStorage(LTableView* table, UInt32 dataSize)
    : LTableStorage(table), mDataSize(dataSize) {}

LTableArrayStorage::Cell LTableArrayStorage::MakeCell(const void* data, UInt32 size) const {
  if (!data) size = 0;
  Cell cell(mDataSize ? mDataSize : size, 0);
  if (data) std::memcpy(cell.data(), data, std::min<size_t>(cell.size(), size));
  return cell;
}

bool LTableArrayStorage::Valid(const STableCell& cell) const {
  return cell.row >= 1 && cell.row <= mRows && cell.col >= 1 && cell.col <= mCols;
}

void LTableArrayStorage::SetCellData(const STableCell& cell, const void* data, UInt32 size) {
  if (Valid(cell)) mCells[(cell.row - 1) * size_t{mCols} + cell.col - 1] = MakeCell(data, size);
}

void LTableArrayStorage::GetCellData(const STableCell& cell, void* outData, UInt32& ioSize) const {
  if (!Valid(cell)) {
    ioSize = 0;
    return;
  }
  const Cell& c = mCells[(cell.row - 1) * size_t{mCols} + cell.col - 1];
  if (outData) std::memcpy(outData, c.data(), std::min<size_t>(ioSize, c.size()));
  ioSize = static_cast<UInt32>(c.size());
}

Boolean LTableArrayStorage::FindCellData(STableCell& outCell, const void* data, UInt32 size) const {
  Cell wanted = MakeCell(data, size);
  for (size_t i = 0; i < mCells.size(); ++i) {
    if (mCells[i] == wanted) {
      outCell = {static_cast<TableIndexT>(i / mCols + 1), static_cast<TableIndexT>(i % mCols + 1)};
      return true;
    }
  }
  return false;
}

void LTableArrayStorage::InsertRows(UInt32 howMany, TableIndexT afterRow, const void* data,
                                    UInt32 size) {
  afterRow = std::min(afterRow, mRows);
  mCells.insert(mCells.begin() + static_cast<ptrdiff_t>(afterRow * size_t{mCols}),
                howMany * size_t{mCols}, MakeCell(data, size));
  mRows += howMany;
}

void LTableArrayStorage::InsertCols(UInt32 howMany, TableIndexT afterCol, const void* data,
                                    UInt32 size) {
  afterCol = std::min(afterCol, mCols);
  Cell fill = MakeCell(data, size);
  std::vector<Cell> cells;
  cells.reserve(mRows * size_t{mCols + howMany});
  for (TableIndexT r = 0; r < mRows; ++r) {
    auto row = mCells.begin() + static_cast<ptrdiff_t>(r * size_t{mCols});
    cells.insert(cells.end(), row, row + afterCol);
    cells.insert(cells.end(), howMany, fill);
    cells.insert(cells.end(), row + afterCol, row + mCols);
  }
  mCells = std::move(cells);
  mCols += howMany;
}

void LTableArrayStorage::RemoveRows(UInt32 howMany, TableIndexT fromRow) {
  if (fromRow < 1 || fromRow > mRows) return;
  howMany = std::min<UInt32>(howMany, mRows - fromRow + 1);
  auto first = mCells.begin() + static_cast<ptrdiff_t>((fromRow - 1) * size_t{mCols});
  mCells.erase(first, first + static_cast<ptrdiff_t>(howMany * size_t{mCols}));
  mRows -= howMany;
}

void LTableArrayStorage::RemoveCols(UInt32 howMany, TableIndexT fromCol) {
  if (fromCol < 1 || fromCol > mCols) return;
  howMany = std::min<UInt32>(howMany, mCols - fromCol + 1);
  std::vector<Cell> cells;
  cells.reserve(mRows * size_t{mCols - howMany});
  for (TableIndexT r = 0; r < mRows; ++r) {
    auto row = mCells.begin() + static_cast<ptrdiff_t>(r * size_t{mCols});
    cells.insert(cells.end(), row, row + (fromCol - 1));
    cells.insert(cells.end(), row + (fromCol - 1 + howMany), row + mCols);
  }
  mCells = std::move(cells);
  mCols -= howMany;
}

void LTableArrayStorage::GetStorageSize(TableIndexT& rows, TableIndexT& cols) const {
  rows = mRows;
  cols = mCols;
}
