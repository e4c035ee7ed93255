// The parts of a table view: geometry (where cells lie), selector (which are
// selected) and storage (what they hold), each made for one table and owned
// by it, with the kit's usual kind of each: equal rows and columns, one
// selected cell at most, and cells stored by value.
#pragma once

#include <vector>

#include "platform/classlib/LTableView.h"

// What every part has: the table it serves (which owns it).
class LTablePart {
 public:
  explicit LTablePart(LTableView* table) : mTableView(table) {}
  virtual ~LTablePart() = default;
  LTablePart(const LTablePart&) = delete;
  LTablePart& operator=(const LTablePart&) = delete;

 protected:
  LTableView* mTableView;
};

class LTableGeometry : public LTablePart {
 public:
  explicit LTableGeometry(LTableView* table) : LTablePart(table) {}

  virtual void GetImageCellBounds(const STableCell& cell, SInt32& outLeft, SInt32& outTop,
                                  SInt32& outRight, SInt32& outBottom) const = 0;
  // False (and the nearest cell) when the point lies beside every cell.
  virtual Boolean GetCellHitBy(const SPoint32& imagePoint, STableCell& outCell) const = 0;
  virtual void GetTableDimensions(UInt32& outWidth, UInt32& outHeight) const = 0;
  virtual UInt16 GetRowHeight(TableIndexT row) const = 0;
  virtual void SetRowHeight(UInt16 height, TableIndexT fromRow, TableIndexT toRow) = 0;
  virtual UInt16 GetColWidth(TableIndexT col) const = 0;
  virtual void SetColWidth(UInt16 width, TableIndexT fromCol, TableIndexT toCol) = 0;
  virtual void InsertRows(UInt32 /*howMany*/, TableIndexT /*afterRow*/) {}
  virtual void InsertCols(UInt32 /*howMany*/, TableIndexT /*afterCol*/) {}
  virtual void RemoveRows(UInt32 /*howMany*/, TableIndexT /*fromRow*/) {}
  virtual void RemoveCols(UInt32 /*howMany*/, TableIndexT /*fromCol*/) {}
};

// Every row as high and every column as wide as every other.
class LTableMonoGeometry : public LTableGeometry {
 public:
  LTableMonoGeometry(LTableView* table, UInt16 colWidth, UInt16 rowHeight);

  void GetImageCellBounds(const STableCell& cell, SInt32& outLeft, SInt32& outTop, SInt32& outRight,
                          SInt32& outBottom) const override;
  Boolean GetCellHitBy(const SPoint32& imagePoint, STableCell& outCell) const override;
  void GetTableDimensions(UInt32& outWidth, UInt32& outHeight) const override;
  UInt16 GetRowHeight(TableIndexT) const override { return mRowHeight; }
  void SetRowHeight(UInt16 height, TableIndexT, TableIndexT) override;
  UInt16 GetColWidth(TableIndexT) const override { return mColWidth; }
  void SetColWidth(UInt16 width, TableIndexT, TableIndexT) override;

 private:
  UInt16 mColWidth;
  UInt16 mRowHeight;
};

class LTableSelector : public LTablePart {
 public:
  explicit LTableSelector(LTableView* table) : LTablePart(table) {}

  virtual Boolean CellIsSelected(const STableCell& cell) const = 0;
  virtual STableCell GetFirstSelectedCell() const = 0;
  virtual void SelectCell(const STableCell& cell) = 0;
  virtual void SelectAllCells() = 0;
  virtual void UnselectCell(const STableCell& cell) = 0;
  virtual void UnselectAllCells() = 0;
  // The mouse went down on a cell; true lets the table go on to ClickCell.
  virtual Boolean ClickSelect(const STableCell& cell, const SMouseDownEvent& mouseDown) = 0;
  // The same while the mouse is dragged (the table's drag select).
  virtual Boolean DragSelect(const STableCell& cell, const SMouseDownEvent& mouseDown) = 0;
  // Rows and columns come and go: selected cells move with them.
  virtual void InsertRows(UInt32 /*howMany*/, TableIndexT /*afterRow*/) {}
  virtual void InsertCols(UInt32 /*howMany*/, TableIndexT /*afterCol*/) {}
  virtual void RemoveRows(UInt32 /*howMany*/, TableIndexT /*fromRow*/) {}
  virtual void RemoveCols(UInt32 /*howMany*/, TableIndexT /*fromCol*/) {}
};

// One selected cell at most.
class LTableSingleSelector : public LTableSelector {
 public:
  explicit LTableSingleSelector(LTableView* table) : LTableSelector(table) {}

  Boolean CellIsSelected(const STableCell& cell) const override;
  STableCell GetFirstSelectedCell() const override { return mSelectedCell; }
  void SelectCell(const STableCell& cell) override;
  // Selects the first cell (one at most).
  void SelectAllCells() override;
  void UnselectCell(const STableCell& cell) override;
  void UnselectAllCells() override;
  Boolean ClickSelect(const STableCell& cell, const SMouseDownEvent& mouseDown) override;
  Boolean DragSelect(const STableCell& cell, const SMouseDownEvent& mouseDown) override;
  void InsertRows(UInt32 howMany, TableIndexT afterRow) override;
  void InsertCols(UInt32 howMany, TableIndexT afterCol) override;
  void RemoveRows(UInt32 howMany, TableIndexT fromRow) override;
  void RemoveCols(UInt32 howMany, TableIndexT fromCol) override;

 private:
  void Change(const STableCell& cell);

  STableCell mSelectedCell;
};

class LTableStorage : public LTablePart {
 public:
  explicit LTableStorage(LTableView* table) : LTablePart(table) {}

  virtual void SetCellData(const STableCell& cell, const void* data, UInt32 size) = 0;
  // Copies at most ioSize bytes (none for a null buffer) and sets ioSize to
  // the cell's size; 0 for a cell outside the table.
  virtual void GetCellData(const STableCell& cell, void* outData, UInt32& ioSize) const = 0;
  // The first cell, row by row, whose data equals the bytes given.
  virtual Boolean FindCellData(STableCell& outCell, const void* data, UInt32 size) const = 0;
  virtual void InsertRows(UInt32 howMany, TableIndexT afterRow, const void* data, UInt32 size) = 0;
  virtual void InsertCols(UInt32 howMany, TableIndexT afterCol, const void* data, UInt32 size) = 0;
  virtual void RemoveRows(UInt32 howMany, TableIndexT fromRow) = 0;
  virtual void RemoveCols(UInt32 howMany, TableIndexT fromCol) = 0;
  virtual void GetStorageSize(TableIndexT& outRows, TableIndexT& outCols) const = 0;
};

// Cells by value, in one array row by row. With a data size every cell
// holds exactly that many bytes (shorter data is padded with zeros, longer
// cut); with 0 each cell keeps the size it was given.
class LTableArrayStorage : public LTableStorage {
 public:
  LTableArrayStorage(LTableView* table, UInt32 dataSize);

  void SetCellData(const STableCell& cell, const void* data, UInt32 size) override;
  void GetCellData(const STableCell& cell, void* outData, UInt32& ioSize) const override;
  Boolean FindCellData(STableCell& outCell, const void* data, UInt32 size) const override;
  void InsertRows(UInt32 howMany, TableIndexT afterRow, const void* data, UInt32 size) override;
  void InsertCols(UInt32 howMany, TableIndexT afterCol, const void* data, UInt32 size) override;
  void RemoveRows(UInt32 howMany, TableIndexT fromRow) override;
  void RemoveCols(UInt32 howMany, TableIndexT fromCol) override;
  void GetStorageSize(TableIndexT& outRows, TableIndexT& outCols) const override;
  UInt32 GetDataSize() const { return mDataSize; }

 private:
  using Cell = std::vector<UInt8>;
  Cell MakeCell(const void* data, UInt32 size) const;
  bool Valid(const STableCell& cell) const;

  UInt32 mDataSize;
  TableIndexT mRows = 0;
  TableIndexT mCols = 0;
  std::vector<Cell> mCells;  // row by row
};
