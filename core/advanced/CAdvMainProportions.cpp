// Proportions of the crop frame: locking it to the crop's own proportions or
// to a fixed output size, setting a crop within the limits, the default crop
// of an output-size choice, and turning the crop with the output size.

#include "core/advanced/CAdvMain.h"
#include "core/advanced/CPageAdvanced.h"
#include "core/device/CScanner.h"
#include "core/mainwindow/CSimItem.h"
#include "core/mainwindow/CVellumixUI.h"
#include "core/twain/CapabilityIds.h"
#include "core/twain/CapabilityStore.h"
#include "core/twain/Twain.h"
#include "core/uikit/CIconDB.h"
#include "core/uikit/CImageView.h"
#include "core/uikit/UIGuards.h"
#include "core/uikit/UUI.h"
#include "platform/classlib/LPopupButton.h"

namespace {

constexpr long kIconKeepOn = 20002;
constexpr long kIconKeepOff = 20003;

// Both conditions are needed: the transmissive light path, which TWAIN numbers 1, and thumbnails
// switched on.
bool IsFilmThumbnailMode() { return CapWhole(ICAP_LIGHTPATH) == 1 && CapWhole(kCapThumbnail) != 0; }

CImageView* CurrentView() {
  return CAdvMain::sMainUI ? CAdvMain::sMainUI->GetImageView(false) : nullptr;
}

// Index 0 stands for no particular frame and is the answer wherever film thumbnails are not in
// use.
long FrameIndexOf(CImageView* view) {
  if (!view || !IsFilmThumbnailMode()) return 0;
  return CThumbnailListView::GetThumbnailViewToIndex(view);
}

bool IsZoomed() { return CAdvMain::sMainUI && CAdvMain::sMainUI->IsZoomInMode(); }

// A frame image made turned a quarter the other way keeps its crops against
// its right edge.
bool IsTurnedFrame(CImage* image) {
  return IsFilmThumbnailMode() && image && image->GetDefaultRotate() == 3;
}

}  // namespace

// Locking stores the crop's ratio both ways: a crop of 4 by 6 gives about 0.667 and 1.5. Unlocking
// clears the ratio and then sets the frame to its stored size, unless the crop is empty or
// mDimensionsCropLock is set.
void CAdvMain::KeepProportions(unsigned char inKeep, CImageView* inView, long inFrameIndex) {
  if (!inView) return;
  TRect<double> crop;
  inView->GetCropRect(crop);
  if (inKeep) {
    inView->SetDimensionsRatio(0, 0);
    CImageValue w, h;
    CalcCropSize(crop.Width(), crop.Height(), &w, &h, inView);
    const UInt32 units = CapWhole(kCapCustomUnits);
    const double cw = w.GetValue(units, -1, false), ch = h.GetValue(units, -1, false);
    // The ratio stays cleared if either side is zero, which avoids a division by zero and leaves
    // the frame free.
    if (cw > 0 && ch > 0) inView->SetDimensionsRatio(cw / ch, ch / cw);
    return;
  }
  inView->SetDimensionsRatio(0, 0);
  if (crop.IsEmpty() || mDimensionsCropLock.Get() != 0) return;
  // The frame takes the stored size exactly, undoing a ratio's rounding.
  StStopBroadcaster quiet(inView);
  CImageValue w, h;
  GetImageValue(w, h, inFrameIndex);
  // After a quarter turn the view's width runs along the image's height, so the stored values
  // change places before they reach the frame.
  const bool turned = inView->GetRotate() == 1 || inView->GetRotate() == 3;
  const CImageValue& first = turned ? h : w;
  const CImageValue& second = turned ? w : h;
  SetCropWH(true, first.GetPx(-1, false), inView, false);
  SetCropWH(false, second.GetPx(-1, false), inView, false);
}

// Sets the button and the lock together. For the current view the button may show something other
// than inValue, since a fixed size is displayed as off. Listening is stopped so that setting the
// button does not call back here.
void CAdvMain::OnKeepProportions(long inValue, unsigned char inFromControl, CImageView* inView) {
  StStopListener deaf(this);
  CImageView* view = inView ? inView : CurrentView();
  LView* page = sPageAdvanced;
  long shown = inValue;
  if (inFromControl && view && view == CurrentView() && sMainUI) {
    long icon = inValue != 0 ? kIconKeepOn : kIconKeepOff;
    LPane* popup = sMainUI->GetOutputSizePopupMenuControl();
    // A fixed output size keeps its proportions while the button shows off.
    if (popup && popup->GetValue() >= 1)
      icon = sMainUI->IsFreeItem(sMainUI->GetImage(false)) && inValue != 0 ? kIconKeepOn
                                                                           : kIconKeepOff;
    if (page) UIcons::SetIcon(page, long(Fcc("KPro")), icon);
    shown = icon == kIconKeepOn ? 1 : 0;
  }
  if (page) UUI::SetValue(page, long(Fcc("KPro")), shown);
  // The lock follows inValue, not what the button shows: with a fixed size and inValue 1, the
  // button reads 0 while the frame is locked.
  KeepProportions(inValue != 0, view, FrameIndexOf(view));
}

// Works on the current view only. A fixed size always locks the frame, while a free crop keeps
// whatever state it has, a nonzero ratio meaning locked.
void CAdvMain::KeepAspectRatio(COutputSizeItem* inItem, CImageView* inView) {
  if (!inItem || !inView || inView != CurrentView()) return;
  const bool removable = IsRemovableCropMode(inItem);
  if (inItem->IsFreeCropItem()) {
    double turned = 0, upright = 0;
    inView->GetDimensionsRatio(turned, upright);
    OnKeepProportions(turned != 0 || upright != 0 ? 1 : 0, true, inView);
  } else {
    OnKeepProportions(1, true, inView);
  }
  inView->SetRemovalCropMode(removable);
}

// Several views can show the same image, so the views are matched by image; KeepAspectRatio then
// accepts only the current one.
void CAdvMain::ApplyKeepAspectImage() {
  if (!sMainUI || !IsFilmThumbnailMode()) return;
  CImage* image = sMainUI->GetImage(false);
  if (!image) return;
  for (long i = 1; i <= sMainUI->GetImageViewCount(); ++i) {
    CImageView* view = sMainUI->GetIndImageView(i);
    if (view && view->GetImage() == image)
      KeepAspectRatio(sMainUI->GetOutputSizeItem(nullptr, nullptr), view);
  }
}

// The common way to put a crop into a view: limit it, centre it if asked, set it, store its
// values, then lock the proportions again. Does nothing while cropping is unavailable.
void CAdvMain::SetCrop(COutputSizeItem* inItem, TRect<double> const& inCrop, unsigned char inRedraw,
                       CImageView* inView, unsigned char inCentre) {
  if (!sMainUI || !sMainUI->IsAvailableCropMode()) return;
  CImageView* view = inView ? inView : CurrentView();
  if (!view) return;
  TRect<double> c = inCrop;
  const TRect<double> area = GetPreviewArea(view);
  // The minimum is checked after the maximum, so it works on a crop that has already been cut to
  // the area.
  CheckMaxCrop(inItem, area, c);
  CheckMinCrop(inItem, view, area, c);
  if (inCentre && !c.IsEmpty()) {
    // Limits come first because centring depends on the final size. With an area starting at 10
    // and 600 wide, a crop 200 wide ends up with its left edge at 210.
    c.OffsetRect(area.left - c.left + (area.Width() - c.Width()) / 2,
                 area.top - c.top + (area.Height() - c.Height()) / 2);
  }
  // An old ratio would otherwise still apply while the new rectangle is set. KeepAspectRatio below
  // takes the new ratio from the crop the view then has.
  view->SetDimensionsRatio(0, 0);
  view->SetCropRect(c, inRedraw);
  ApplyImageValue(view);
  CImageValue w, h;
  SetAdjustResolutionCrop(w, h, view);
  KeepAspectRatio(inItem, view);
  CorrectScale(inItem, view);
  if (CImage* image = view->GetImage()) image->ResetStadError();
}

// Grows one side and keeps the top left corner. For a 4 by 6 item, a crop of 300 by 300 needs a
// height of 450, so the bottom moves; for a 6 by 4 item the width becomes 450 instead. The result
// may reach past the preview area, and only SetCrop limits it.
void CAdvMain::CropAfterAdjustingRatio(TRect<double>& ioCrop, unsigned char,
                                       COutputSizeItem* inItem, unsigned char inApply) {
  COutputSizeItem* item =
      inItem ? inItem : (sMainUI ? sMainUI->GetOutputSizeItem(nullptr, nullptr) : nullptr);
  CImageView* view = CurrentView();
  if (!item || item->IsFreeCropItem() || !view) return;
  double iw = item->GetWidth(), ih = item->GetHeight();
  CImage* image = view->GetImage();
  // Film frames carry the swap state on the image, so each frame can be turned separately;
  // elsewhere the shared item holds it.
  const bool swapped =
      IsFilmThumbnailMode() && image ? bool(image->GetOutputSwapMode()) : bool(item->GetSwapMode());
  if (swapped) Swap_(iw, ih);
  if (iw <= 0 || ih <= 0) return;
  // The smallest rectangle of the item's proportions holding the crop.
  const double w = ioCrop.Width(), h = ioCrop.Height();
  if (h < ih * w / iw)
    ioCrop.bottom = ioCrop.top + w * ih / iw;
  else
    ioCrop.right = ioCrop.left + h * iw / ih;
  if (inApply) SetCrop(item, ioCrop, true, nullptr, false);
}

// Gives a view the crop that goes with a size: the saved crop if there is one, otherwise one
// computed from the item. The popups are consulted only for a missing item or purpose. Returns
// false, with the crop unchanged, if no item or view is found or the size does not fit.
Boolean CAdvMain::SetSimpleDefaultCrop(unsigned char inRedraw, CPurposeItem* inPurpose,
                                       COutputSizeItem* inItem, LPopupButton* inPurposePopup,
                                       LPopupButton* inPopup, CImageView* inView) {
  CImageView* view = inView ? inView : CurrentView();
  COutputSizeItem* item = inItem;
  if (!item && inPopup) {
    item = dynamic_cast<COutputSizeItem*>(
        reinterpret_cast<CSimItem*>(UUI::GetMenuItemRefCon(inPopup, inPopup->GetValue())));
  }
  CPurposeItem* purpose = inPurpose;
  if (!purpose && inPurposePopup) {
    purpose = dynamic_cast<CPurposeItem*>(reinterpret_cast<CSimItem*>(
        UUI::GetMenuItemRefCon(inPurposePopup, inPurposePopup->GetValue())));
  }
  if (!purpose) purpose = mAdvPurposeItem;
  if (!item || !view || !sMainUI) return false;
  if (!CheckOutputSizeItem(purpose, &item, inRedraw, inPurposePopup, inPopup, view)) return false;

  const bool zoomed = IsZoomed();
  const bool frames = IsFilmThumbnailMode();
  CImage* image = view->GetImage();
  TRect<double> c;
  if (!mSavedCrop.IsEmpty()) {
    c = mSavedCrop;
  } else {
    // A computed crop starts from the unswapped size, so swap states on the item, the image and
    // the main UI are cleared before it is measured.
    item->ResetSwapWH();
    if (image) image->ResetOutputItemWH();
    sMainUI->ResetSavedSwapMode();
    TRect<double> def;
    sMainUI->GetNormalDefaultCrop(def);
    if (item->IsFreeCropItem()) {
      c = def;
    } else if (CapWhole(ICAP_LIGHTPATH) == 1 && !frames && !zoomed) {
      // With transmissive light but neither frames nor zoom, the default crop is widened to the
      // item's proportions instead of taking the item's physical size.
      c = def;
      CropAfterAdjustingRatio(c, true, item, false);
    } else {
      // Pixel sizes and physical sizes are stored at different resolutions, so each needs its own
      // source value. At a source of 1200 and a preview of 100, a width of 2400 becomes 200.
      const double from = item->GetUnits() == kUnitPixels
                              ? double(CScanner::GetDPI(kResCustomSizeSource, 0))
                              : double(CScanner::GetDPI(kResPhysicalSize, 0));
      const double to = zoomed ? 300.0 : double(sMainUI->GetPreviewDPI());
      c = TRect<double>(def.left, def.top, def.left + ConvertRes_(item->GetWidth(), from, to),
                        def.top + ConvertRes_(item->GetHeight(), from, to));
    }
  }

  if (sMainUI->IsAvailableCropMode()) {
    TRect<double> d = c;
    bool centre = false;
    const TRect<double> area = GetPreviewArea(view);
    // Only a computed crop is moved to the area's corner; a saved one is used at the position it
    // was saved with.
    if (mSavedCrop.IsEmpty() && !d.IsEmpty()) {
      if (!zoomed || frames) d.OffsetRect(area.left, area.top);
      centre = frames;
      if (IsTurnedFrame(image)) {
        // Both sides are read before the edges change, because Width() would give the new value
        // once right has moved.
        const double w = d.Width(), h = d.Height();
        d.right = d.left + h;
        d.bottom = d.top + w;
        d.OffsetRect(area.right - d.right, 0);
      }
    }
    SetCrop(item, d, inRedraw, view, centre);
  }
  // A saved crop serves one call; the next call computes its crop from the item again.
  mSavedCrop.Empty();
  return true;
}

// Turns the current crop a quarter by exchanging its sides and those of the item and image, so
// that size and crop stay in step.
void CAdvMain::OutSizeProportion() {
  StDisableDrawInfo noDraw(CInfoWindow::GetInfoWindow());
  COutputSizeItem* item = sMainUI ? sMainUI->GetOutputSizeItem(nullptr, nullptr) : nullptr;
  CImageView* view = CurrentView();
  if (!item || !view) return;
  // A square looks the same when turned. Zero by zero is let through, so an item without a size of
  // its own can still have its crop turned.
  if (item->GetWidth() == item->GetHeight() && item->GetWidth() != 0) return;
  TRect<double> crop;
  view->GetCropRect(crop);
  CImage* image = view->GetImage();
  sMainUI->ResetSavedSwapMode();
  item->SwapWH();
  if (image) image->SwapOutputItemWH();

  const double right = crop.right;
  const double w = crop.Width(), h = crop.Height();
  crop.right = crop.left + h;
  crop.bottom = crop.top + w;
  // Exchanging sides keeps the left edge, but a turned frame must keep the right one. A crop from
  // 100 to 300 that is 100 high first spans 100 to 200, then moves by 100 to span 200 to 300.
  if (IsTurnedFrame(image)) crop.OffsetRect(right - crop.right, 0);

  if (!item->IsFreeCropItem()) {
    const TRect<double> area = GetPreviewArea(view);
    const bool inside = area.left <= crop.left && area.top <= crop.top &&
                        crop.right <= area.right && crop.bottom <= area.bottom;
    if (!inside) {
      double iw = item->GetWidth(), ih = item->GetHeight();
      const bool swapped = IsFilmThumbnailMode() && image ? bool(image->GetOutputSwapMode())
                                                          : bool(item->GetSwapMode());
      if (swapped) Swap_(iw, ih);
      const double q = ih / iw >= 1 ? ih / iw : iw / ih;
      if (crop.Width() > area.Width())
        crop.right = crop.left + crop.Height() * q;
      else if (crop.Height() > area.Height())
        crop.bottom = crop.top + crop.Width() * q;
    }
  }
  // The null view selects the current one, and centring is off so that the turned crop stays where
  // it was placed.
  SetCrop(item, crop, true, nullptr, false);
}

// Tells whether width and height count as exchanged. Mode -1 reads the stored state, from the
// image for film frames and from the item otherwise; other modes force the answer.
// IsInvalidOutputSizeItem passes 0 or 1, so its test does not depend on the stored state.
UInt8 CAdvMain::GetCurrentSwapMode(CImage* inImage, short inMode) {
  CImageView* view = CurrentView();
  CImage* image = inImage ? inImage : (view ? view->GetImage() : nullptr);
  COutputSizeItem* item = sMainUI ? sMainUI->GetOutputSizeItem(image, nullptr) : nullptr;
  const bool frame = IsFilmThumbnailMode() && image;
  if (sMainUI) sMainUI->SetSavedSwapMode();
  bool flag;
  if (inMode != -1)
    flag = inMode != 0;
  else if (frame)
    flag = image->GetOutputSwapMode();
  else
    flag = item && item->GetSwapMode();
  // A frame made with a quarter turn already has its sides exchanged, so the answer is inverted:
  // mode 0 with a default rotation of 1 gives true. This applies to forced modes as well.
  if (frame && (image->GetDefaultRotate() == 1 || image->GetDefaultRotate() == 3)) return !flag;
  return flag;
}
