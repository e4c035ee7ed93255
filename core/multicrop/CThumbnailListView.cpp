/*
 * Presents the frames of several thumbnail grids as one sequence numbered from 1, in the order the
 * grids were listed. The static calls turn a frame number into a grid and a position through
 * FindFrame, then use that grid's own cell methods. The grid list, the item IDs and the two mode
 * flags are shared by the whole class. Listed grids join in their constructor and leave in their
 * destructor, and Cleanup relies on this to empty the list.
 */
#include "core/multicrop/CThumbnailListView.h"

#include <algorithm>

#include "core/image/CImage.h"
#include "core/uikit/CImageView.h"

std::vector<CThumbnailListView*> CThumbnailListView::sGrids;
// Keyed by image address; the map does not own the images, and entries stay until Cleanup.
std::map<const CImage*, std::pair<unsigned long, unsigned long>> CThumbnailListView::sItemIDs;
bool CThumbnailListView::sFocusOffMode = false;
bool CThumbnailListView::sCheckButtonOffMode = false;

namespace {

// Refuses a grid before any of it is made.
const SPaneInfo& Refuse(const SPaneInfo&) { ThrowMultiCropUnavailable(); }

}  // namespace

// The throw comes while the base argument is evaluated, so LView is not built and the grid never
// enters sGrids.
CThumbnailListView::CThumbnailListView(const SPaneInfo& inPaneInfo, const SViewInfo& inViewInfo,
                                       long rows, long columns, long, bool, bool)
    : LView(Refuse(inPaneInfo), inViewInfo), mRows(rows), mColumns(columns) {}

// The SFilmUnit argument selects the constructor that does build a grid. Only a listed grid takes
// part in frame numbering. Passing focusMarks as false switches both modes on for the whole class,
// while true leaves them as they are.
CThumbnailListView::CThumbnailListView(SFilmUnit, const SPaneInfo& inPaneInfo,
                                       const SViewInfo& inViewInfo, long rows, long columns,
                                       bool listed, bool focusMarks)
    : LView(inPaneInfo, inViewInfo), mRows(rows), mColumns(columns) {
  if (listed) sGrids.push_back(this);
  if (!focusMarks) {
    sFocusOffMode = true;
    sCheckButtonOffMode = true;
  }
}

CThumbnailListView::~CThumbnailListView() {
  // An unlisted grid is simply not found, and the erase then covers an empty range.
  sGrids.erase(std::remove(sGrids.begin(), sGrids.end(), this), sGrids.end());
}

// The base grid has no cells.
long CThumbnailListView::AddThumbnail(CImage*, bool) { return 0; }
long CThumbnailListView::GetThumbnailCount() const { return 0; }
bool CThumbnailListView::GetThumbnailInfo(long, SThumbnail&) const { return false; }
void CThumbnailListView::SetCheck(long, bool) {}
bool CThumbnailListView::GetCheck(long) const { return false; }
void CThumbnailListView::Focus(long, bool) {}
void CThumbnailListView::AdjustThumbnailView(const SThumbnail&, bool) {}
void CThumbnailListView::SetCellImageValue(long, const CImageValue&, const CImageValue&) {}

CThumbnailListView* CThumbnailListView::GetCurrentListView() {
  // The current grid is the one listed last; deleting it makes the one before it current.
  return sGrids.empty() ? nullptr : sGrids.back();
}

long CThumbnailListView::GetImageCount() {
  long count = 0;
  for (const CThumbnailListView* grid : sGrids) count += grid->GetThumbnailCount();
  return count;
}

// Walks the grids, subtracting each count until the number fits. With grids of 4 and 6 cells,
// frame 7 becomes position 3 of the second grid, and frame 11 is not found. On failure the outputs
// are left untouched.
bool CThumbnailListView::FindFrame(long number, CThumbnailListView** found, long* position) {
  if (number < 1) return false;
  for (CThumbnailListView* grid : sGrids) {
    const long count = grid->GetThumbnailCount();
    if (number <= count) {
      *found = grid;
      *position = number;
      return true;
    }
    number -= count;
  }
  return false;
}

bool CThumbnailListView::GetIndThumbnail(long number, SThumbnail& thumbnail,
                                         CThumbnailListView** grid) {
  CThumbnailListView* found = nullptr;
  long position = 0;
  // The false result past the last frame is what ends the loops that count n upward without asking
  // for a total.
  if (!FindFrame(number, &found, &position) || !found->GetThumbnailInfo(position, thumbnail))
    return false;
  if (grid) *grid = found;
  return true;
}

bool CThumbnailListView::GetThumbnailInfo(CThumbnailListView* grid, long position,
                                          SThumbnail& thumbnail) {
  return grid && grid->GetThumbnailInfo(position, thumbnail);
}

bool CThumbnailListView::GetCheck(CThumbnailListView* grid, long position) {
  return grid && grid->GetCheck(position);
}

// Returns the lowest focused frame number, or 0 for none; 0 is never a valid frame.
long CThumbnailListView::GetFocus() {
  SThumbnail thumbnail;
  for (long n = 1; GetIndThumbnail(n, thumbnail, nullptr); ++n)
    if (thumbnail.focused) return n;
  return 0;
}

bool CThumbnailListView::GetFocusedThumbnail(SThumbnail& thumbnail, CThumbnailListView** grid) {
  const long focus = GetFocus();
  return focus > 0 && GetIndThumbnail(focus, thumbnail, grid);
}

void CThumbnailListView::SetFocus(long number, bool redraw) {
  CThumbnailListView* grid = nullptr;
  long position = 0;
  // A number outside the sequence is ignored.
  if (FindFrame(number, &grid, &position)) grid->Focus(position, redraw);
}

void CThumbnailListView::SetSelect(long number, bool on) {
  CThumbnailListView* grid = nullptr;
  long position = 0;
  if (FindFrame(number, &grid, &position)) grid->SetCheck(position, on);
}

bool CThumbnailListView::IsSelect(long number) {
  CThumbnailListView* grid = nullptr;
  long position = 0;
  return FindFrame(number, &grid, &position) && grid->GetCheck(position);
}

bool CThumbnailListView::IsNonSelected() { return GetThumbnailCheckState() == 0; }

void CThumbnailListView::SetSelectAll(bool on) {
  for (long n = 1, count = GetImageCount(); n <= count; ++n) SetSelect(n, on);
}

UInt32 CThumbnailListView::GetThumbnailCheckState() {
  UInt32 mask = 0;
  // Frame n is bit n - 1, so ticking frames 1 and 3 gives 5. The cap at 32 keeps the shift inside
  // the mask's width.
  for (long n = 1, count = std::min(GetImageCount(), 32L); n <= count; ++n)
    if (IsSelect(n)) mask |= 1u << (n - 1);
  return mask;
}

// Inverse of GetThumbnailCheckState: a clear bit unticks its frame, so 5 ticks 1 and 3 and unticks
// the others up to 32. Later frames keep their state.
void CThumbnailListView::SetThumbnailCheckState(UInt32 mask) {
  for (long n = 1, count = std::min(GetImageCount(), 32L); n <= count; ++n)
    SetSelect(n, (mask >> (n - 1)) & 1);
}

long CThumbnailListView::GetThumbnailViewToIndex(CImageView* view) {
  SThumbnail thumbnail;
  // A null view stops the loop at once, so cells without a view are never matched and the result
  // is 0.
  for (long n = 1; view && GetIndThumbnail(n, thumbnail, nullptr); ++n)
    if (thumbnail.view == view) return n;
  return 0;
}

bool CThumbnailListView::GetImageValue(CImageValue& width, CImageValue& height, long number) {
  SThumbnail thumbnail;
  // Number 0 means the focused frame. Width and height are written only when a frame is found.
  const bool found = number == 0 ? GetFocusedThumbnail(thumbnail, nullptr)
                                 : GetIndThumbnail(number, thumbnail, nullptr);
  if (!found) return false;
  width = thumbnail.width;
  height = thumbnail.height;
  return true;
}

void CThumbnailListView::SetImageValue(const CImageValue& width, const CImageValue& height,
                                       long number) {
  // With nothing focused the number stays 0, which FindFrame rejects, so no cell changes.
  if (number == 0) number = GetFocus();
  CThumbnailListView* grid = nullptr;
  long position = 0;
  if (FindFrame(number, &grid, &position)) grid->SetCellImageValue(position, width, height);
}

bool CThumbnailListView::ShowsImage(const CImage* image) {
  SThumbnail thumbnail;
  for (long n = 1; image && GetIndThumbnail(n, thumbnail, nullptr); ++n)
    if (thumbnail.image == image) return true;
  return false;
}

void CThumbnailListView::SetCurrentItemID(unsigned long purposeID, unsigned long outputID,
                                          CImage* image) {
  // IDs are kept only for an image some listed grid shows; setting them again replaces the earlier
  // pair.
  if (ShowsImage(image)) sItemIDs[image] = {purposeID, outputID};
}

bool CThumbnailListView::GetCurrentItemID(unsigned long* purposeID, unsigned long* outputID,
                                          CImage* image) {
  // An entry can outlast its image's place in the grids, so being shown is checked before the map
  // is consulted. Either output pointer may be null.
  if (!ShowsImage(image)) return false;
  auto kept = sItemIDs.find(image);
  if (kept == sItemIDs.end()) return false;
  if (purposeID) *purposeID = kept->second.first;
  if (outputID) *outputID = kept->second.second;
  return true;
}

// Appends to the array without clearing it. Where a frame has a view, its current crop is stored
// in the image first, so the caller receives images with up-to-date selections.
void CThumbnailListView::GetAllImage(TArray<CImage*>& images, unsigned char tickedOnly) {
  SThumbnail thumbnail;
  for (long n = 1; GetIndThumbnail(n, thumbnail, nullptr); ++n) {
    if (!thumbnail.image || (tickedOnly && !IsSelect(n))) continue;
    if (thumbnail.view) {
      TRect<double> crop;
      thumbnail.view->GetCropRect(crop);
      thumbnail.image->SetSelectInfo(crop);
    }
    images.AddItem(thumbnail.image);
  }
}

void CThumbnailListView::UpdateAllThumbnail() {
  for (CThumbnailListView* grid : sGrids) grid->Refresh();
}

void CThumbnailListView::UpdateFocusedThumbnail(unsigned char redraw, CThumbnailListView* grid) {
  SThumbnail thumbnail;
  CThumbnailListView* holder = nullptr;
  if (grid) {
    for (long p = 1; p <= grid->GetThumbnailCount(); ++p)
      if (grid->GetThumbnailInfo(p, thumbnail) && thumbnail.focused) holder = grid;
  } else if (!GetFocusedThumbnail(thumbnail, &holder)) {
    holder = nullptr;
  }
  if (holder) holder->AdjustThumbnailView(thumbnail, redraw);
}

void CThumbnailListView::Cleanup(bool deleteImages) {
  if (deleteImages) {
    // The images are gathered before any is deleted, because the walk still reads the grids' cells
    // and must not run over freed images.
    std::vector<CImage*> images;
    SThumbnail thumbnail;
    for (long n = 1; GetIndThumbnail(n, thumbnail, nullptr); ++n) images.push_back(thumbnail.image);
    for (CImage* image : images) delete image;
  }
  // Each grid leaves the list as it is deleted.
  while (!sGrids.empty()) delete sGrids.back();
  // The keys are addresses, and a later image could be allocated at an old one and pick up its
  // IDs.
  sItemIDs.clear();
}

// Shrinks the frame so each cell is 4 wide to 5 high, taking the available size in and giving the
// fitted size back. For 2 by 2 cells, 400 x 600 gives cells of 200 x 300; 200 is under 240, so
// height drops to 250 and the frame becomes 400 x 500. With 600 x 400, cells narrow to 160 and the
// frame is 320 x 400. Zero rows or columns leave the size alone, avoiding a division by zero.
void CThumbnailListView::CalcBestThumbnailViewFrameSize(long rows, long columns, short& width,
                                                        short& height) {
  if (rows == 0 || columns == 0) return;
  long cellWidth = width / columns;
  long cellHeight = height / rows;
  if (double(cellWidth) < 0.8 * double(cellHeight))
    cellHeight = long(1.25 * double(cellWidth));
  else
    cellWidth = long(0.8 * double(cellHeight));
  width = short(cellWidth * columns);
  height = short(cellHeight * rows);
}

void CThumbnailListView::GetViewMargin(short& top, short& left, short& bottom, short& right,
                                       long cells) {
  // The three layouts are 7 or more cells, 5 or 6, and 4 or fewer.
  if (cells > 6) {
    top = 13, left = 29, bottom = 12, right = 29;
  } else if (cells >= 5) {
    top = 9, left = 59, bottom = 8, right = 59;
  } else {
    top = 35, left = 6, bottom = 34, right = 6;
  }
}
