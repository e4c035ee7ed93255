// Table views: a grid of cells, rows and columns counted from 1, each cell
// holding data of its own. The view works with three parts it owns: a
// geometry (where cells lie in the image), a selector (which cells are
// selected) and a storage (the cells' data). Inserting or removing rows
// tells all three; the image is sized to the table.
//
// A click selects through ClickSelect (the selector; with drag select on, a
// drag moves the selection with the mouse) and then runs ClickCell; a click
// beside every cell clears the selection. SelectionChanged runs once for
// each change of the selection. The view draws the cells its frame shows
// (DrawCell) and highlights the selected ones: filled while the view is
// active, outlined while it is not.
#pragma once

#include "platform/classlib/LView.h"

using TableIndexT = UInt32;

struct STableCell {
  TableIndexT row = 0;
  TableIndexT col = 0;
  STableCell() = default;
  STableCell(TableIndexT inRow, TableIndexT inCol) : row(inRow), col(inCol) {}
  void SetCell(TableIndexT inRow, TableIndexT inCol) {
    row = inRow;
    col = inCol;
  }
  Boolean IsNullCell() const { return row == 0 && col == 0; }
  bool operator==(const STableCell&) const = default;
};

class LTableGeometry;
class LTableSelector;
class LTableStorage;

class LTableView : public LView {
 public:
  static constexpr ClassIDT class_ID = Fcc("tabv");

  // The view fields; the parts are set in code.
  explicit LTableView(LStream* inStream);
  ~LTableView() override;

  // The view owns each part it is given (and deletes the one it replaces).
  void SetTableGeometry(LTableGeometry* geometry);
  void SetTableSelector(LTableSelector* selector);
  void SetTableStorage(LTableStorage* storage);
  LTableGeometry* GetTableGeometry() const { return mTableGeometry; }
  LTableSelector* GetTableSelector() const { return mTableSelector; }
  LTableStorage* GetTableStorage() const { return mTableStorage; }

  // Rows and columns. New cells take the data given (or none).
  void GetTableSize(TableIndexT& outRows, TableIndexT& outCols) const;
  virtual void InsertRows(UInt32 howMany, TableIndexT afterRow, const void* data = nullptr,
                          UInt32 dataSize = 0, Boolean refresh = false);
  virtual void InsertCols(UInt32 howMany, TableIndexT afterCol, const void* data = nullptr,
                          UInt32 dataSize = 0, Boolean refresh = false);
  virtual void RemoveRows(UInt32 howMany, TableIndexT fromRow, Boolean refresh);
  virtual void RemoveCols(UInt32 howMany, TableIndexT fromCol, Boolean refresh);
  void RemoveAllRows(Boolean refresh);
  Boolean IsValidRow(TableIndexT row) const { return row >= 1 && row <= mRows; }
  Boolean IsValidCol(TableIndexT col) const { return col >= 1 && col <= mCols; }
  Boolean IsValidCell(const STableCell& cell) const {
    return IsValidRow(cell.row) && IsValidCol(cell.col);
  }
  // The next cell row by row ((0, 0) gives the first); false past the last.
  Boolean GetNextCell(STableCell& ioCell) const;

  // Cell data (see LTableStorage): ioSize in the buffer's size, out the
  // data's; a null buffer only asks the size.
  void SetCellData(const STableCell& cell, const void* data, UInt32 size);
  void GetCellData(const STableCell& cell, void* outData, UInt32& ioSize) const;

  // Selection.
  Boolean CellIsSelected(const STableCell& cell) const;
  // The null cell when none is selected.
  STableCell GetFirstSelectedCell() const;
  // The next selected cell after ioCell, row by row; false when none.
  Boolean GetNextSelectedCell(STableCell& ioCell) const;
  virtual void SelectCell(const STableCell& cell);
  virtual void SelectAllCells();
  virtual void UnselectCell(const STableCell& cell);
  virtual void UnselectAllCells();
  // Runs once for each change of the selection (the selector calls it).
  virtual void SelectionChanged() {}
  void SetUseDragSelect(Boolean useDragSelect) { mUseDragSelect = useDragSelect; }
  Boolean GetUseDragSelect() const { return mUseDragSelect; }

  // Geometry. Image coordinates are 32-bit (see LView).
  Boolean GetCellHitBy(const SPoint32& imagePoint, STableCell& outCell) const;
  void GetImageCellBounds(const STableCell& cell, SInt32& outLeft, SInt32& outTop, SInt32& outRight,
                          SInt32& outBottom) const;
  // The cell's rectangle in local coordinates; false when the frame does
  // not show any of it.
  Boolean GetLocalCellRect(const STableCell& cell, Rect& outRect) const;
  UInt16 GetRowHeight(TableIndexT row) const;
  UInt16 GetColWidth(TableIndexT col) const;
  virtual void SetRowHeight(UInt16 height, TableIndexT fromRow, TableIndexT toRow);
  virtual void SetColWidth(UInt16 width, TableIndexT fromCol, TableIndexT toCol);
  // Sizes the image to the table.
  virtual void AdjustImageSize(Boolean refresh);
  // Scrolls (held within the image, with refresh) until the cell shows.
  virtual void ScrollCellIntoFrame(const STableCell& cell);
  virtual void RefreshCell(const STableCell& cell);

  // The click on a cell: the selector's answer (true goes on to ClickCell).
  virtual Boolean ClickSelect(const STableCell& cell, const SMouseDownEvent& mouseDown);
  virtual void ClickCell(const STableCell& /*cell*/, const SMouseDownEvent& /*mouseDown*/) {}

 protected:
  void DrawSelf() override;
  void ClickSelf(const SMouseDownEvent& mouseDown) override;
  void ActivateSelf() override;
  void DeactivateSelf() override;
  // Draws one cell's content; rect is in local coordinates.
  virtual void DrawCell(const STableCell& /*cell*/, const Rect& /*rect*/) {}
  // Marks a selected cell before (active: a fill under the content) or
  // after (inactive: an outline) DrawCell.
  virtual void HiliteCellActively(const STableCell& cell, const Rect& rect);
  virtual void HiliteCellInactively(const STableCell& cell, const Rect& rect);
  void RefreshSelection();

  LTableGeometry* mTableGeometry = nullptr;
  LTableSelector* mTableSelector = nullptr;
  LTableStorage* mTableStorage = nullptr;
  TableIndexT mRows = 0;
  TableIndexT mCols = 0;
  Boolean mUseDragSelect = false;
};
