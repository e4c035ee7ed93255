/*
 * Shows an image in a pane together with one crop or, in multi-crop mode, a list of crops that
 * each have their own tracker. The single crop lives in mCrop and is drawn by mTracker; the others
 * live in mMultiCrops, and mFocusedCrop decides which of them SetCropRect and GetCropRect work on.
 * Changing a crop updates the stored geometry first, then passes it through DrawCrop, which
 * converts it to view pixels for the tracker, and last tells listeners with msg_CropChanged.
 * Pictures arrive whole through DrawSelf or band by band through the three-argument SetImage.
 */
#include "core/uikit/CImageView.h"

#include <cmath>
#include <memory>

#include "core/image/CImage.h"
#include "core/multicrop/CMultiRectTracker.h"
#include "core/uikit/CImageScroller.h"
#include "core/uikit/CRectTracker.h"
#include "core/uikit/UUI.h"
#include "platform/classlib/LGWorld.h"
#include "platform/classlib/UDrawingState.h"
#include "platform/classlib/UGAColorRamp.h"
#include "platform/quickdraw/Offscreen.h"

namespace {

CRectTracker* MakeMultiCropTracker(SInt32 kind, LView* view, LCommander* commander) {
  if (kind == 1) return new CMultiPolyTracker(view, commander);
  return new CMultiRectTracker(view, commander);
}

Boolean IsValidMultiCrop(const TArray<Rect>& rects, SInt16 index) {
  return CMultiRectTracker::IsValidCrop(rects, index);
}

CRectTracker* FindMultiCropTracker(LView* view, Point portPoint) {
  return CMultiRectTracker::FindTracker(view, portPoint);
}

}  // namespace

const CImageView::SMultiCropServices CImageView::kDefaultMultiCropServices = {
    &MakeMultiCropTracker, &IsValidMultiCrop, &FindMultiCropTracker,
    &CMultiRectTracker::AdjustCursorAll, &CMultiRectTracker::UnfocusAll};

// The table is a mutable copy of the defaults shared by all views. Replacing a pointer in it
// affects later calls only; trackers already made stay as they are.
CImageView::SMultiCropServices& CImageView::MultiCropServices() {
  static SMultiCropServices services = kDefaultMultiCropServices;
  return services;
}

const double CImageView::sZoomRatio[kMaxZoomLevel + 1] = {1.0, 1.5, 2.0, 3.0, 4.0};
CImageView* CImageView::sFocusImageView = nullptr;
CImageView* CImageView::sPointedImageView = nullptr;

CImageView::CImageView(LStream* inStream) : LView(inStream) {}

CImageView::CImageView(const SPaneInfo& inPaneInfo, const SViewInfo& inViewInfo)
    : LView(inPaneInfo, inViewInfo) {}

CImageView::~CImageView() {
  delete mTracker;
  ReleaseMultiCrops();
  // A tone window asks for the pointed view long after a thumbnail went.
  if (sFocusImageView == this) sFocusImageView = nullptr;
  if (sPointedImageView == this) sPointedImageView = nullptr;
}

void CImageView::FinishCreateSelf() {
  LView::FinishCreateSelf();
  // Under any other kind of superview mScroller stays null and no scroll bars are touched.
  mScroller = dynamic_cast<CImageScroller*>(GetSuperView());
  if (mScroller) mScroller->HideScrollBars();
  // Until this runs mTracker is null, which is why DrawCrop, DrawSelf and SetRemovalCropMode test
  // it.
  mTracker = new CRectTracker(this);
}

void CImageView::GetDimensionsRatio(double& outTurned, double& outUpright) const {
  outTurned = mRatioTurned;
  outUpright = mRatioUpright;
}

void CImageView::SetDimensionsRatio(double inTurned, double inUpright) {
  mRatioTurned = inTurned;
  mRatioUpright = inUpright;
}

const double* CImageView::GetDimensionsRatio() const {
  // Only 1 and 3 count as turned. SetRotate stores its argument unreduced, so callers must keep it
  // within 0 to 3; a 5 would pick the upright ratio.
  return (mRotation == 1 || mRotation == 3) ? &mRatioTurned : &mRatioUpright;
}

// ---- Image and rotation ----

void CImageView::SetImage(CImage* inImage) {
  mImage = inImage;
  Refresh();
}

void CImageView::SetRotate(long inQuarterTurns) {
  mRotation = SInt32(inQuarterTurns);
  mCropInvalid = false;
  BroadcastCrop(mCrop);
}

void CImageView::ResetRotate(bool inRefresh) {
  mRotation = 0;
  if (inRefresh) Refresh();
}

// ---- Crops ----

void CImageView::BroadcastCrop(const TRect<double>& inCrop) {
  // A copy: listeners may set the crop again while they hear this one.
  TRect<double> crop = inCrop;
  BroadcastMessage(msg_CropChanged, &crop);
}

TRect<double>& CImageView::EntryRect(const SMultiCropDesc& inEntry) {
  // The geometry pointer is untyped, so kind must match what was allocated: 1 for an SPoly,
  // anything else for a TRect<double>. The result refers into the entry, which lets SetCropRect
  // write through it.
  if (inEntry.kind == 1) return static_cast<SPoly*>(inEntry.geometry)->bounds;
  return *static_cast<TRect<double>*>(inEntry.geometry);
}

CImageView::SMultiCropDesc* CImageView::FindEntry(const CRectTracker* inTracker) const {
  if (!inTracker) return nullptr;
  for (ArrayIndexT i = 1; i <= mMultiCrops.GetCount(); ++i) {
    if (mMultiCrops[i]->tracker == inTracker) return mMultiCrops[i];
  }
  return nullptr;
}

void CImageView::SetCropRect(const TRect<double>& inCrop, bool inRedraw) {
  bool changed = false;
  if (!mMultiCropMode) {
    // An equal crop is dropped without redraw or broadcast, unless mCropInvalid forces it through.
    if (inCrop != mCrop || mCropInvalid) {
      mCrop = inCrop;
      changed = true;
    }
  } else if (SMultiCropDesc* entry = FindEntry(mFocusedCrop)) {
    TRect<double>& rect = EntryRect(*entry);
    if (inCrop != rect || mCropInvalid) {
      rect = inCrop;
      changed = true;
    }
  }
  if (!changed) return;
  DrawCrop(inRedraw);
  if (inRedraw && FocusExposed(false)) {
    Refresh();
    UUI::UpdatePort(this);
  }
  // Cleared before the broadcast, so a listener that sends back the crop already held finds
  // nothing changed and the exchange ends.
  mCropInvalid = false;
  BroadcastCrop(mCrop);
}

void CImageView::SetCropRect(const Rect& inCrop, bool inRedraw) {
  SetCropRect(TRect<double>(inCrop), inRedraw);
}

void CImageView::GetCropRect(TRect<double>& outCrop) const {
  if (!mMultiCropMode) {
    outCrop = mCrop;
  } else if (SMultiCropDesc* entry = FindEntry(mFocusedCrop)) {
    outCrop = EntryRect(*entry);
  } else {
    outCrop.Empty();
  }
}

void CImageView::GetCropRect(Rect& outCrop) const { outCrop = Rect(mCrop); }

void CImageView::GetNearestCrop(TRect<double>* ioPoly) const {
  if (!mMultiCropMode) {
    *ioPoly = mCrop;
    return;
  }
  ArrayIndexT i = FindNearestCropIndex();
  if (i == 0) {
    ioPoly->Empty();
    return;
  }
  const SMultiCropDesc& entry = *mMultiCrops[i];
  // In multi-crop mode the caller's pointer must lead to a whole SPoly, since more than a
  // rectangle is written here. In single-crop mode, and when there is no crop, only the rectangle
  // is written.
  SPoly* poly = reinterpret_cast<SPoly*>(ioPoly);
  // A rectangle crop hands out its own four corners.
  *poly = entry.kind == 1 ? *static_cast<SPoly*>(entry.geometry) : SPoly(EntryRect(entry));
}

void CImageView::SetRemovalCropMode(bool inOn) {
  if (mTracker) mTracker->SetRemovalCropMode(inOn);
}

// ---- Multi-crop mode ----

void CImageView::DeleteEntry(SMultiCropDesc* inEntry) {
  // The focus must not outlive its tracker, because FindEntry compares against it later.
  if (inEntry->tracker == mFocusedCrop) mFocusedCrop = nullptr;
  delete inEntry->tracker;
  if (inEntry->kind == 1) {
    delete static_cast<SPoly*>(inEntry->geometry);
  } else {
    delete static_cast<TRect<double>*>(inEntry->geometry);
  }
  delete inEntry;
}

void CImageView::ReleaseMultiCrops() {
  for (ArrayIndexT i = 1; i <= mMultiCrops.GetCount(); ++i) DeleteEntry(mMultiCrops[i]);
  // TArray counts from 1, so removing everything after 0 empties the list of the pointers just
  // deleted.
  mMultiCrops.RemoveAllItemsAfter(0);
}

void CImageView::SetMultiCropMode(bool inOn, bool inRefresh) {
  mMultiCropMode = inOn;
  mFocusedCrop = nullptr;
  // Setting the mode discards the single crop and all multi-crops, even when the mode is the one
  // already in force.
  mCrop.Empty();
  ReleaseMultiCrops();
  if (inRefresh) Refresh();
}

// Appends an entry owning the geometry; a failure on the way leaves the
// entries before it in the list.
void CImageView::AppendCrop(SInt32 inKind, void* inGeometry) {
  auto entry = std::make_unique<SMultiCropDesc>(SMultiCropDesc{inKind, nullptr, inGeometry});
  try {
    // The tracker may fail to be made or the list may fail to grow. Either way the handler frees
    // the geometry and any tracker through DeleteEntry, so the caller must not free the geometry
    // itself.
    entry->tracker = MultiCropServices().makeTracker(inKind, this, this);
    mMultiCrops.AddItem(entry.get());
  } catch (...) {
    DeleteEntry(entry.release());
    throw;
  }
  // The list now holds the raw pointer, and DeleteEntry frees it later.
  entry.release();
}

void CImageView::SetCropTARect(const TArray<Rect>& inRects, bool inDraw) {
  if (mMultiCropMode) {
    mFocusedCrop = nullptr;
    ReleaseMultiCrops();
    for (ArrayIndexT i = 1; i <= inRects.GetCount(); ++i) {
      // Rejected rectangles are skipped, so entry numbers can differ from the caller's: if the
      // second of three fails, the third becomes entry 2.
      if (!MultiCropServices().isValidCrop(inRects, SInt16(i))) continue;
      AppendCrop(0, new TRect<double>(inRects[i]));
    }
  }
  DrawCrop(inDraw);
  if (inDraw) Refresh();
  // The index is 0 outside multi-crop mode and for an empty list, and then nothing is broadcast.
  if (ArrayIndexT i = FindNearestCropIndex()) {
    mCropInvalid = false;
    BroadcastCrop(EntryRect(*mMultiCrops[i]));
  }
}

void CImageView::SetPolyCrop(const TArray<SPoly>& inPolys, bool inDraw) {
  if (mMultiCropMode) {
    mFocusedCrop = nullptr;
    ReleaseMultiCrops();
    for (ArrayIndexT i = 1; i <= inPolys.GetCount(); ++i) AppendCrop(1, new SPoly(inPolys[i]));
  }
  DrawCrop(inDraw);
  if (inDraw) Refresh();
  if (ArrayIndexT i = FindNearestCropIndex()) {
    mCropInvalid = false;
    BroadcastCrop(EntryRect(*mMultiCrops[i]));
  }
}

void CImageView::GetCropTARect(TArray<Rect>& outRects) const {
  outRects.RemoveAllItemsAfter(0);
  for (ArrayIndexT i = 1; i <= mMultiCrops.GetCount(); ++i) {
    outRects.AddItem(Rect(EntryRect(*mMultiCrops[i])));
  }
}

void CImageView::GetPolyCrop(TArray<SPoly>& outPolys) const {
  outPolys.RemoveAllItemsAfter(0);
  for (ArrayIndexT i = 1; i <= mMultiCrops.GetCount(); ++i) {
    const SMultiCropDesc& entry = *mMultiCrops[i];
    outPolys.AddItem(entry.kind == 1 ? *static_cast<SPoly*>(entry.geometry)
                                     : SPoly(EntryRect(entry)));
  }
}

// Picks the crop whose top left corner lies closest to the origin, and returns 0 for none.
ArrayIndexT CImageView::FindNearestCropIndex() const {
  if (!mMultiCropMode) return 0;
  ArrayIndexT found = 0;
  long bestDistance = 0;
  double bestTop = 0;
  for (ArrayIndexT i = 1; i <= mMultiCrops.GetCount(); ++i) {
    const SMultiCropDesc& entry = *mMultiCrops[i];
    if (!entry.tracker) continue;
    const TRect<double>& r = EntryRect(entry);
    long distance = long(std::trunc(std::sqrt(r.left * r.left + r.top * r.top)));
    // Distances are cut to whole numbers, so near ties are common and the higher crop wins them.
    // With left 3, top 4 held as best, a crop at left 4, top 3 also has distance 5 and replaces it
    // because 3 is less than 4. The held top is cut as well: 3.2 does not displace 3.6, since 3.2
    // is not below 3.
    if (found == 0 || distance < bestDistance ||
        (distance == bestDistance && r.top < std::trunc(bestTop))) {
      found = i;
      bestDistance = distance;
      bestTop = r.top;
    }
  }
  return found;
}

// ---- Drawing ----

void CImageView::DrawCrop(CRectTracker* inTracker, TRect<double>* inGeometry, bool inDraw,
                          bool inPolygon) {
  if (!inTracker) return;
  if (inPolygon) {
    // A polygon tracker reads its argument as a polygon in view pixels.
    SPoly sel;
    CalcSelPoly(*reinterpret_cast<const SPoly*>(inGeometry), sel);
    inTracker->SetSelRect(reinterpret_cast<const Rect*>(&sel), false);
  } else {
    TRect<double> sel;
    CalcSelRect(*inGeometry, sel);
    Rect r = Rect(sel);
    inTracker->SetSelRect(&r, false);
  }
  if (inDraw) inTracker->Draw();
}

void CImageView::DrawCrop(bool inDraw) {
  if (!mMultiCropMode) {
    DrawCrop(mTracker, &mCrop, inDraw, false);
    return;
  }
  for (ArrayIndexT i = 1; i <= mMultiCrops.GetCount(); ++i) {
    SMultiCropDesc& entry = *mMultiCrops[i];
    // For a polygon this passes the address of its bounds, which the callee casts back to the
    // whole SPoly, so bounds must stay the first member of SPoly.
    DrawCrop(entry.tracker, &EntryRect(entry), inDraw, entry.kind == 1);
  }
}

Rect CImageView::PictureRect() const {
  Point topLeft;
  ImageToLocalPoint(SPoint32{0, 0}, topLeft);
  SDimension32 size;
  GetImageSize(size);
  // QuickDraw edges are 16-bit, so the zoomed picture's far edges must not pass 32767.
  return Rect{topLeft.v, topLeft.h, SInt16(topLeft.v + size.height),
              SInt16(topLeft.h + size.width)};
}

void CImageView::DrawSelf() {
  StColorPenState colors;
  StColorPenState::Normalize();
  Rect frame;
  CalcLocalFrameRect(frame);
  StClipRgnState savedClip;
  StRegion clip;
  GetClip(clip);

  bool suspended = mDrawSuspension.Get() > 0;
  if (!suspended && !mMultiCropMode && mTracker) {
    DrawCrop(true);
    // The picture must not paint over the frame just drawn.
    StRegion frameRgn;
    mTracker->GetCropRegion(frameRgn);
    // In single-crop mode the frame is drawn first and cut out of the clip. In multi-crop mode the
    // order is reversed: the picture goes down first and the crops are drawn over it.
    clip -= frameRgn;
  }
  SetClip(clip);

  LGWorld* picture = mImage && !suspended ? mImage->GetImage() : nullptr;
  if (picture) {
    Rect dest = PictureRect();
    PixMapHandle pixels = picture->GetPixMap();
    // The pixels of an offscreen world must stay locked while they are copied.
    LockPixels(pixels);
    picture->CopyImage(GetMacPort(), dest, srcCopy);
    UnlockPixels(pixels);
    if (mMultiCropMode) DrawCrop(true);
  } else {
    // No picture to show (none yet, or drawing suspended): a blank pane.
    RGBColor blank = UGAColorRamp::GetColor(0);
    RGBForeColor(&blank);
    PaintRect(&frame);
  }
}

// Paints only the band of rows from inFirstRow up to inLastRow. Rows count from 1 and the last is
// left out: 11 and 21 give a band from 10 to 20 below the picture's top.
void CImageView::SetImage(CImage* inImage, unsigned long inFirstRow, unsigned long inLastRow) {
  FocusDraw();
  mImage = inImage;
  Rect dest = PictureRect();
  StColorState colors;
  StColorState::Normalize();
  LGWorld* picture = inImage ? inImage->GetImage() : nullptr;
  if (!picture) return;

  Rect band = picture->GetBounds();
  const SInt16 f = SInt16(inFirstRow), span = SInt16(inLastRow - inFirstRow);
  // The image's rotation decides which edge the rows start from: the top, the right, the bottom or
  // the left for 0 to 3 turns. With one turn and a right edge of 100, rows 11 to 21 give right 90
  // and left 80.
  switch (inImage->GetRotate()) {
    case 1:
      band.right = SInt16(band.right - f + 1);
      band.left = SInt16(band.right - span);
      break;
    case 2:
      band.bottom = SInt16(band.bottom - f + 1);
      band.top = SInt16(band.bottom - span);
      break;
    case 3:
      band.left = SInt16(band.left + f - 1);
      band.right = SInt16(band.left + span);
      break;
    default:
      band.top = SInt16(band.top + f - 1);
      band.bottom = SInt16(band.top + span);
      break;
  }
  Rect bounds = picture->GetBounds();
  // Scales the band to where it lands in the view. A picture 100 high shown 200 high from 0 turns
  // 10 to 20 into 20 to 40, and the step below then moves the top to 19.
  MapRect(&band, &bounds, &dest);
  // One pixel toward the rows painted before, which the stretch may share.
  switch (inImage->GetRotate()) {
    case 1:
      ++band.right;
      break;
    case 2:
      ++band.bottom;
      break;
    case 3:
      --band.left;
      break;
    default:
      --band.top;
      break;
  }
  if (EmptyRect(&band)) return;

  PixMapHandle pixels = picture->GetPixMap();
  LockPixels(pixels);
  if (FocusExposed(false)) {
    CGrafPtr port = GetMacPort();
    StRegion mask;
    GetPortVisibleRegion(port, mask);
    StRegion bandRgn(band);
    // The copy below uses the full picture and destination rectangles and lets this mask confine
    // it to the band. Every band is thus stretched by the same mapping as the whole picture, so
    // neighbouring bands line up.
    mask &= bandRgn;
    CopyBits(GetPortBitMapForCopyBits(picture->GetMacGWorld()), GetPortBitMapForCopyBits(port),
             &bounds, &dest, srcCopy, mask);
    // The band may have painted over crop frames, so they are drawn again on top.
    DrawCrop(true);
  }
  UnlockPixels(pixels);
}
