// A thumbnail grid double for the tests of the windows that use the grids:
// cells holding images (no views or tick boxes), ticks, a focus that
// broadcasts "TFCi" and "TFCd" as the real grid does, and a record of the
// view layouts asked for.
#pragma once

#include <vector>

#include "core/multicrop/CThumbnailListView.h"
#include "core/uikit/CImageView.h"

namespace multicroptest {

class TestThumbnailGrid : public CThumbnailListView {
 public:
  TestThumbnailGrid(long rows, long columns, bool listed = true, bool focusMarks = true,
                    LView* superView = nullptr)
      : CThumbnailListView(SFilmUnit{}, Pane(superView), SViewInfo{}, rows, columns, listed,
                           focusMarks) {}

  long AddThumbnail(CImage* image, bool) override {
    if (!image || IsFull()) return 0;
    SThumbnail cell;
    cell.image = image;
    cell.view = nullptr;
    cell.cell = Rect{};
    cell.checkBox = nullptr;
    cell.focused = 0;
    cell.number = SInt16(CThumbnailListView::GetImageCount() + 1);
    cells.push_back(cell);
    ticks.push_back(false);
    return long(cells.size());
  }
  long GetThumbnailCount() const override { return long(cells.size()); }
  bool GetThumbnailInfo(long position, SThumbnail& thumbnail) const override {
    if (position < 1 || position > long(cells.size())) return false;
    thumbnail = cells[size_t(position - 1)];
    return true;
  }
  void SetCheck(long position, bool on) override {
    if (position >= 1 && position <= long(ticks.size())) ticks[size_t(position - 1)] = on;
  }
  bool GetCheck(long position) const override {
    return position >= 1 && position <= long(ticks.size()) && ticks[size_t(position - 1)];
  }
  // Moves the focus among every listed grid's cells of this double's kind.
  void Focus(long position, bool) override {
    if (position < 1 || position > long(cells.size())) return;
    SThumbnail& target = cells[size_t(position - 1)];
    BroadcastMessage(msg_FocusChanging, &target);
    for (long n = 1; n <= CThumbnailListView::GetImageCount(); ++n) {
      SThumbnail frame;
      CThumbnailListView* grid = nullptr;
      if (CThumbnailListView::GetIndThumbnail(n, frame, &grid))
        if (auto* double_ = dynamic_cast<TestThumbnailGrid*>(grid))
          for (SThumbnail& cell : double_->cells) cell.focused = 0;
    }
    target.focused = 1;
    BroadcastMessage(msg_FocusChanged, &target);
  }
  void AdjustThumbnailView(const SThumbnail& thumbnail, bool redraw) override {
    adjusted.push_back(thumbnail.number);
    (void)redraw;
  }

  std::vector<SThumbnail> cells;
  std::vector<bool> ticks;
  std::vector<SInt16> adjusted;

 protected:
  void SetCellImageValue(long position, const CImageValue& width,
                         const CImageValue& height) override {
    cells[size_t(position - 1)].width = width;
    cells[size_t(position - 1)].height = height;
  }

 private:
  static SPaneInfo Pane(LView* superView) {
    SPaneInfo info;
    info.width = 300;
    info.height = 200;
    info.superView = superView;
    return info;
  }
};

}  // namespace multicroptest

namespace multicroptest {

// The grid double at the size a window asks for, whose cells show their
// images in image views laid out in rows and columns (3 pixels inset).
class ViewGrid : public TestThumbnailGrid {
 public:
  ViewGrid(const SPaneInfo& pane, long rows, long columns, bool listed, bool focusMarks)
      : TestThumbnailGrid(rows, columns, listed, focusMarks, pane.superView) {
    ResizeFrameTo(pane.width, pane.height, false);
  }
  long AddThumbnail(CImage* image, bool redraw) override {
    const long position = TestThumbnailGrid::AddThumbnail(image, redraw);
    if (!position) return 0;
    SDimension16 size;
    GetFrameSize(size);
    const SInt16 cellWidth = SInt16(size.width / mColumns);
    const SInt16 cellHeight = SInt16(size.height / mRows);
    SPaneInfo pane;
    pane.width = SInt16(cellWidth - 6);
    pane.height = SInt16(cellHeight - 6);
    pane.left = ((position - 1) % mColumns) * cellWidth + 3;
    pane.top = ((position - 1) / mColumns) * cellHeight + 3;
    pane.superView = this;
    auto* view = new CImageView(pane, SViewInfo{});
    view->SetImage(image);
    cells.back().view = view;
    return position;
  }
};

}  // namespace multicroptest
