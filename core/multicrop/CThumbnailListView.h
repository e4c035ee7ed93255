// The grids of film-frame thumbnails, and the class-wide list of the grids
// made listed: frames are numbered from 1 across the listed grids in list
// order, and the class-wide operations work on that list.
//
// Multi-crop and film-frame scanning are missing from this build: making a
// grid throws kErrMultiCropUnavailable, so the list stays empty and every
// class-wide query answers as with no grid. The class-wide focus-off and
// check-button-off flags are kept. A grid's cells are its subclasses' (the
// tests' doubles); the base grid has none.
//
// Module state: the list and the flags, main thread only.
#pragma once

#include <map>
#include <utility>
#include <vector>

#include "core/base/CImageValue.h"
#include "core/base/Geometry.h"
#include "core/base/Values.h"
#include "core/multicrop/CMultiRectTracker.h"
#include "platform/classlib/LBroadcaster.h"
#include "platform/classlib/LView.h"
#include "platform/classlib/TArray.h"

class CImage;
class CImageView;
class LControl;

// One frame as the grids hold it and hand it in "TFCi" and "TFCd".
struct SThumbnail {
  SThumbnail() : width(), height() {}
  SThumbnail(const SThumbnail& other) = default;
  SThumbnail& operator=(const SThumbnail& other) = default;

  CImage* image;  // owned by the grids
  CImageView* view;
  Rect cell;
  LControl* checkBox;
  UInt8 focused;
  SInt16 number;  // from 1, across every listed grid
  CImageValue width;
  CImageValue height;
};

class CThumbnailListView : public LView, public LBroadcaster {
 public:
  static constexpr MessageT msg_FocusChanging = Fcc("TFCi");
  static constexpr MessageT msg_FocusChanged = Fcc("TFCd");

  // Throws kErrMultiCropUnavailable.
  CThumbnailListView(const SPaneInfo& inPaneInfo, const SViewInfo& inViewInfo, long rows,
                     long columns, long firstNumber, bool listed, bool focusMarks);
  ~CThumbnailListView() override;

  // ---- One grid ----
  // The position (from 1) of the image's new cell; 0 without an image or
  // when the grid is full.
  virtual long AddThumbnail(CImage* image, bool redraw);
  virtual long GetThumbnailCount() const;
  // False when the position is out of range.
  virtual bool GetThumbnailInfo(long position, SThumbnail& thumbnail) const;
  virtual void SetCheck(long position, bool on);
  virtual bool GetCheck(long position) const;
  // Moves the focus mark to the position, broadcasting "TFCi" before and
  // "TFCd" after.
  virtual void Focus(long position, bool redraw);
  // Lays the frame's view out again in its cell.
  virtual void AdjustThumbnailView(const SThumbnail& thumbnail, bool redraw);
  bool IsFull() const { return GetThumbnailCount() >= mRows * mColumns; }
  void GetDimension(long& rows, long& columns) const {
    rows = mRows;
    columns = mColumns;
  }
  // Selection changes by clicks are blocked while the counter is above 0.
  void DisableSelChange() { ++mSelChangeDisabled; }
  void EnableSelChange() {
    if (mSelChangeDisabled > 0) --mSelChangeDisabled;
  }
  bool IsSelChangeDisabled() const { return mSelChangeDisabled > 0; }

  // ---- Every listed grid ----
  static CThumbnailListView* GetCurrentListView();
  static long GetImageCount();
  static bool GetIndThumbnail(long number, SThumbnail& thumbnail, CThumbnailListView** grid);
  static bool GetFocusedThumbnail(SThumbnail& thumbnail, CThumbnailListView** grid);
  // A cell of the grid; false without the grid or the cell.
  static bool GetThumbnailInfo(CThumbnailListView* grid, long position, SThumbnail& thumbnail);
  static bool GetCheck(CThumbnailListView* grid, long position);
  static long GetFocus();
  static void SetFocus(long number, bool redraw);
  static void SetSelect(long number, bool on);
  static bool IsSelect(long number);
  static bool IsNonSelected();
  static void SetSelectAll(bool on);
  // Bit n - 1 for frame n.
  static UInt32 GetThumbnailCheckState();
  static void SetThumbnailCheckState(UInt32 mask);
  static long GetThumbnailViewToIndex(CImageView* view);
  // The crop sizes stored with frame n (0: the focused one); false without it.
  static bool GetImageValue(CImageValue& width, CImageValue& height, long number);
  static void SetImageValue(const CImageValue& width, const CImageValue& height, long number);
  // The purpose and output size ids kept for the frame that shows the image;
  // nothing is kept for an image no frame shows.
  static void SetCurrentItemID(unsigned long purposeID, unsigned long outputID, CImage* image);
  static bool GetCurrentItemID(unsigned long* purposeID, unsigned long* outputID, CImage* image);
  // The frames' images, or the ticked ones, each view's crop stored in its image.
  static void GetAllImage(TArray<CImage*>& images, unsigned char tickedOnly);
  static void UpdateAllThumbnail();
  // Lays the focused frame's view out again (of the grid, else of all).
  static void UpdateFocusedThumbnail(unsigned char redraw, CThumbnailListView* grid);
  static bool WasViewClicked() { return false; }
  // Deletes the frames' images when asked, then every listed grid; the kept
  // item ids go.
  static void Cleanup(bool deleteImages);

  static void SetFocusOffMode(bool on) { sFocusOffMode = on; }
  static bool GetFocusOffMode() { return sFocusOffMode; }
  static void SetCheckButtonOffMode(bool on) { sCheckButtonOffMode = on; }
  static bool GetCheckButtonOffMode() { return sCheckButtonOffMode; }

  // The grid's size for its cells at aspect 0.8 (width to height); nothing
  // when rows or columns is 0.
  static void CalcBestThumbnailViewFrameSize(long rows, long columns, short& width, short& height);
  static void GetViewMargin(short& top, short& left, short& bottom, short& right, long cells);

 protected:
  // For the film unit's own grids and for doubles; joins the list when
  // listed, and with no focus marks switches both class-wide modes on.
  struct SFilmUnit {};
  CThumbnailListView(SFilmUnit, const SPaneInfo& inPaneInfo, const SViewInfo& inViewInfo, long rows,
                     long columns, bool listed, bool focusMarks);
  // Stores the crop sizes with the cell at the position.
  virtual void SetCellImageValue(long position, const CImageValue& width,
                                 const CImageValue& height);

  long mRows;
  long mColumns;
  long mSelChangeDisabled = 0;

 private:
  static bool FindFrame(long number, CThumbnailListView** grid, long* position);
  // Whether a frame of a listed grid shows the image.
  static bool ShowsImage(const CImage* image);
  static std::vector<CThumbnailListView*> sGrids;
  static std::map<const CImage*, std::pair<unsigned long, unsigned long>> sItemIDs;
  static bool sFocusOffMode;
  static bool sCheckButtonOffMode;
};
