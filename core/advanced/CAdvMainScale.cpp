// The panel's output scale: the scale field and its arrows, a scale typed
// directly or through a print size, its upper limit at a resolution, its
// resets when the output size or the page mode changes, the input resolution
// of fixed output sizes, and the choice of units.

#include <algorithm>
#include <cmath>
#include <string>

#include "core/advanced/CAdvMain.h"
#include "core/advanced/CPageAdvanced.h"
#include "core/base/DecimalText.h"
#include "core/base/MessageFormat.h"
#include "core/base/ShowMessage.h"
#include "core/device/CScanner.h"
#include "core/mainwindow/CSimItem.h"
#include "core/mainwindow/CVellumixUI.h"
#include "core/multicrop/CThumbnailListView.h"
#include "core/twain/CIop.h"
#include "core/twain/CapabilityIds.h"
#include "core/twain/CapabilityStore.h"
#include "core/twain/Twain.h"
#include "core/uikit/CImageView.h"
#include "core/uikit/CInfoWindow.h"
#include "core/uikit/UIGuards.h"
#include "core/uikit/UUI.h"
#include "platform/classlib/LCommander.h"
#include "platform/classlib/LControl.h"
#include "platform/classlib/LEditText.h"
#include "platform/classlib/LPopupButton.h"

namespace {

constexpr PaneIDT kScaleField = Fcc("aSca");
constexpr PaneIDT kScaleArrows = Fcc("arSc");
constexpr SInt32 kMsgScaleChanged = 1010;
const unsigned char kEmptyText[] = {0};

// False without a CIop or while its state is 0. The warnings and the posted scale-changed message
// wait on this, so a scale can be applied silently before the interface is up.
bool IsUIShown() {
  CIop* iop = CIop::GetIop();
  return iop && iop->GetState() != 0;
}

UInt32 CapU32(TW_UINT32 inID) { return UInt32(CCapMgr::GetCapValue(inID, TWTY_UINT32)); }

CInfoWindow* Palette() { return CAdvMain::sMainUI ? CAdvMain::sMainUI->GetInfoWindow() : nullptr; }

// The largest scale at a resolution: none above the scale limit's first
// resolution.
long ScaleLimitAt(unsigned long inResolution, bool inSimple) {
  // sMainUI is used here without a test, so a caller must have checked it first, as SetScaleMax
  // does.
  CVellumixUI* ui = CAdvMain::sMainUI;
  // Simple mode works the limit out at 1200 whatever the resolution, but the next test still uses
  // the real resolution, so the cap of 100 applies in simple mode too.
  long limit = ui->CalculateScaleMax(inSimple ? 1200 : long(inResolution));
  if (long(inResolution) > CScanner::GetDPI(kResScaleUpperLimit, 0)) limit = 100;
  return limit;
}

// A film frame whose output size is the free size.
bool IsFreeFrame(CImage* inFrame) {
  // The purpose is looked up for this very frame, because the output size item depends on it.
  // Needs a non-null sMainUI.
  CVellumixUI* ui = CAdvMain::sMainUI;
  COutputSizeItem* item = ui->GetOutputSizeItem(inFrame, ui->GetPurposeItem(inFrame, false));
  return item && item->IsFreeCropItem();
}

}  // namespace

LView* CAdvMain::Page() const { return sPageAdvanced; }

// Null when there is no capability store or when the scale capability is not held as a range, so
// callers must be ready to work without limits.
CCapRange* CAdvMain::ScaleRange() const {
  CCapMgr* store = CCapMgr::GetCapMgr();
  return store ? dynamic_cast<CCapRange*>(store->GetCapability(kCapScale, false)) : nullptr;
}

void CAdvMain::RefreshInfo(EInfoTag inTag) {
  if (CInfoWindow* palette = Palette()) palette->UpdateInfo(inTag);
}

// This decides where the scale lives. When true, the field's text is the scale and may be typed
// over; when false, the number in the field's user constant counts and the text is left alone.
Boolean CAdvMain::IsDrawScaleMode() {
  if (!sMainUI || !sMainUI->GetImageView(false)) return false;
  if (!sMainUI->IsAvailableCropMode() || sMainUI->IsDisableUpdateControls()) return false;
  return sMainUI->IsFreeItem(nullptr);
}

long CAdvMain::GetScaleValue() {
  LPane* field = Page() ? Page()->FindPaneByID(kScaleField) : nullptr;
  if (!field) return 0;
  if (!IsDrawScaleMode()) return field->GetUserCon();
  Str255 text = {};
  field->GetDescriptor(text);
  // Parsing stops at the first character that is not part of a number, so "150%" reads as 150 and
  // an empty field as 0. OnScaleEdit then checks the result against the range.
  return std::strtol(vx::TextOfPString(text).c_str(), nullptr, 10);
}

// Zero is not a scale here: it asks for the number already in the user constant to be written out
// again. While mIgnoreScaleUpdate is set the field stays untouched, but the info display is still
// refreshed.
void CAdvMain::UpdateScaleValue(long inValue) {
  StDisableDrawInfo noDraw(Palette());
  LPane* field = Page() ? Page()->FindPaneByID(kScaleField) : nullptr;
  if (!mIgnoreScaleUpdate && field) {
    const long value = inValue ? inValue : field->GetUserCon();
    if (IsDrawScaleMode()) {
      Str255 text;
      vx::SetPString(std::to_string(value), text);
      UUI::SetDescriptor(Page(), kScaleField, text, true);
    }
    // Stored in both modes, so that GetScaleValue still finds the right number after the output
    // size changes and the text stops being the source.
    field->SetUserCon(SInt32(value));
  }
  RefreshInfo(Fcc("Scle"));
}

void CAdvMain::IgnoreUpdateScale(unsigned char inIgnore) { mIgnoreScaleUpdate = inIgnore; }

// The common end of every scale change: OnScaleArrow and OnPrintSizeEdit put a number in the field
// and then call this to check and store it. Returns 1 if the scale was out of range and the old
// one was put back, 0 if it was accepted.
UInt8 CAdvMain::OnScaleEdit(unsigned char inByUser, unsigned char inSelectAll) {
  // Setting the arrows' value below can broadcast, and the arrow message leads through
  // OnScaleArrow back into this method.
  StStopListener quiet(this);
  StDisableDrawInfo noDraw(Palette());
  CCapRange* range = ScaleRange();
  const UInt32 current = CapU32(kCapScale);
  const long value = GetScaleValue();
  // Both limits are allowed values. The comparison is unsigned, so a typed -5 becomes 4294967291
  // and fails against the maximum. Without a range nothing is refused.
  if (range && (UInt32(value) < range->GetMinValue() || UInt32(value) > range->GetMaxValue())) {
    if (UInt32(value) != current && inByUser && IsUIShown()) {
      // Both limits travel in one parameter, the minimum in the high word and the maximum in the
      // low word, each cut to 16 bits.
      UInt32 word = MakeUInt32_(UInt16(range->GetMinValue()), UInt16(range->GetMaxValue()));
      ShowMessage(-20012, &word, false, true);
    }
    UpdateScaleValue(long(range->GetCurrentValue()));
    return 1;
  }
  CCapMgr::SetCapValue(kCapScale, CapValue(UInt32(value)), TWTY_UINT32);
  bool changed = false;
  if (CImage* image = sMainUI ? sMainUI->GetImage(false) : nullptr) {
    // Compared before the new scale is set, since afterwards the two would be equal. With no image
    // this stays false and no change is posted.
    changed = image->GetScale() != UInt32(value);
    image->SetScale(UInt32(value));
  }
  // The saved scale keeps the percentage in its high word. The low word belongs to something else
  // and is carried over: 150 with a low word of 7 gives 0x00960007.
  if (sMainUI)
    sMainUI->SetSavedScale(MakeUInt32_(UInt16(value), LoWord_(sMainUI->GetSavedScale())));

  LPane* arrows = Page() ? Page()->FindPaneByID(kScaleArrows) : nullptr;
  const bool arrowsShown = arrows && arrows->IsVisible();
  if (arrowsShown) arrows->Hide();
  if (arrows && sMainUI && sMainUI->IsFreeItem(nullptr)) arrows->SetValue(SInt32(value));
  // Writes the parsed number back, which also tidies the text: a typed "0150" becomes "150".
  UpdateScaleValue(value);
  CImageValue width;
  CImageValue height;
  GetImageValue(width, height, 0);
  DrawCropSize(width, height);
  if (inSelectAll && IsDrawScaleMode()) UUI::SelectAllText(Page(), kScaleField);
  if (changed && IsUIShown()) {
    if (CMessageSender* sender = CMessageSender::GetCurrentSender())
      sender->PostMessage(nullptr, kMsgScaleChanged, 0, 0, 0);
  }
  // Shown again only if the arrows were visible on entry, so a deliberately hidden control stays
  // hidden.
  if (arrowsShown) arrows->Show();

  RefreshInfo(Fcc("Scle"));
  if (sMainUI && !sMainUI->IsAvailableCropMode())
    UUI::SetDescriptor(sMainUI, Fcc("DaSi"), kEmptyText, false);
  if (Page()) UUI::UpdatePort(Page());
  return 0;
}

// Sets a scale from code or from the arrows by filling the field and letting OnScaleEdit read it
// back. A value outside the range is therefore replaced by the range's current one, without a
// message because inByUser is false. inForce writes the text even outside draw-scale mode.
void CAdvMain::OnScaleArrow(long inValue, unsigned char inSelectAll, unsigned char inForce) {
  StDisableDrawInfo noDraw(Palette());
  StStopListener quiet(this);
  auto* field = Page() ? dynamic_cast<LEditText*>(Page()->FindPaneByID(kScaleField)) : nullptr;
  const bool enabled = field && field->IsEnabled();
  // Noted before the text is replaced, so the keyboard focus can be given back to the field
  // afterwards.
  const bool wasTarget = field && LCommander::GetTarget() == field;
  if (field && (IsDrawScaleMode() || inForce)) {
    Str255 text;
    vx::SetPString(std::to_string(inValue), text);
    field->SetDescriptor(text);
    field->Draw(nullptr);
  }
  // Outside draw-scale mode this is what carries the value to OnScaleEdit. If mIgnoreScaleUpdate
  // is set, the user constant keeps its old number and that one is stored.
  UpdateScaleValue(inValue);
  if (enabled && (wasTarget || inSelectAll)) LCommander::SwitchTarget(field);
  OnScaleEdit(false, inSelectAll);
}

// Turns a print length into a whole percentage of the crop length. outExact receives the unrounded
// figure, which the caller needs for its range test.
long CAdvMain::ScaleFromPrintSize(double inTyped, double inCrop, double* outExact) {
  // A crop of no length gives no scale: the caller refuses it.
  const double exact = inCrop > 0 ? 100 * inTyped / inCrop : HUGE_VAL;
  if (outExact) *outExact = exact;
  // Written as a negation so that a crop that is not a number is caught together with zero and
  // negative ones.
  if (!(inCrop > 0)) return 0;
  // Adding half a percent before the cut rounds to the nearest whole percentage: 2 on a crop of 3
  // is 0.6667, then 0.6717, then 67; 10 on 3 gives 333.
  return long(100 * (inTyped / inCrop + 0.005));
}

// Converts the typed print width or height into one scale for both sides, then applies it through
// OnScaleEdit. Returns 1 if the size was refused, 0 if it was applied or was no change.
UInt8 CAdvMain::OnPrintSizeEdit(long inPaneID, unsigned char inByUser) {
  const UInt32 units = CapU32(kCapCustomUnits);
  CImageValue width;
  CImageValue height;
  GetImageValue(width, height, 0);
  CImageView* view = sMainUI ? sMainUI->GetImageView(false) : nullptr;
  // Rotations 1 and 3 exchange the sides, so the typed width must be measured against the crop's
  // height and the other way round.
  if (view && (view->GetRotate() == 1 || view->GetRotate() == 3)) std::swap(width, height);
  const bool isWidth = inPaneID == Fcc("aWiS");
  const double crop = (isWidth ? width : height).GetValue(units, -1, false);
  Str255 text = {};
  UUI::GetDescriptor(Page(), inPaneID, text);
  const double typed = StrToDouble(text, true);
  CImage* image = sMainUI ? sMainUI->GetImage(false) : nullptr;
  const unsigned long scale = image ? image->GetScale() : 0;
  const short decimals = units == kUnitPixels ? 0 : 2;
  double pw = 0;
  double ph = 0;
  if (sMainUI) sMainUI->CalcPrintSize(width, height, units, pw, ph, scale, nullptr);
  CImageValue::OmitValue(pw, decimals);
  CImageValue::OmitValue(ph, decimals);
  // The present print size is reduced to the same decimals before comparing, so leaving the field
  // unedited does not shift the scale. A crop of 1.11 at 133 prints 1.4763; working back from 1.47
  // would give 132.
  if ((isWidth ? pw : ph) == typed) {
    DrawCropSize(width, height);
    return 0;
  }
  double exact = 0;
  long percent = ScaleFromPrintSize(typed, crop, &exact);
  CCapRange* range = ScaleRange();
  const double minimum = range ? range->GetMinValue() : 0;
  const double maximum = range ? range->GetMaxValue() : HUGE_VAL;
  // The exact figure is tested, not the rounded one: with a maximum of 400, a size needing 400.4
  // is refused although it rounds to 400. The negated form also refuses a value that is not a
  // number.
  if (!(exact >= minimum && exact <= maximum)) {
    if (inByUser && IsUIShown()) ShowMessage(-20011, nullptr, false, true);
    DrawCropSize(width, height);
    return 1;
  }
  DrawCropSize(width, height);
  percent = std::clamp(percent, long(minimum), long(maximum));
  UpdateScaleValue(percent);
  OnScaleEdit(false, true);
  return 0;
}

// Brings the scale in line after the output size or page mode changes. A null inImage stands for
// the current image, or for every frame in thumbnail view. inKeep retains the stored scale where
// the mode allows one; otherwise it is reset.
void CAdvMain::ScaleAdjust(CImage* inImage, unsigned char inKeep) {
  if (!sMainUI) return;
  CImage* current = sMainUI->GetImage(false);
  CImage* image = inImage ? inImage : current;
  const bool film = CCapMgr::GetCapValue(ICAP_LIGHTPATH, -1) == 1;
  if (!(sMainUI->IsSimpleMode() && film)) {
    if (!inKeep) {
      // The panel shows the current image's scale, so another image must not drive its fields.
      if (image != current) return;
      // This writes 100 into the image and the saved scale, so the two resets have to follow it;
      // run first, their result would be overwritten.
      OnScaleArrow(100, false, false);
      sMainUI->ResetSavedScale();
      if (image) image->ResetScale();
    } else if (!image) {
      // With no image yet, the percentage comes from the high word of the saved scale, where
      // OnScaleEdit put it.
      OnScaleArrow(HiWord_(sMainUI->GetSavedScale()), false, false);
    } else if (image == current) {
      OnScaleArrow(long(image->GetScale()), false, false);
    }
    return;
  }
  if (CCapMgr::GetCapValue(kCapThumbnail, -1) != 0) {
    if (inImage) {
      if (IsFreeFrame(inImage)) {
        sMainUI->ScaleAutoAdjust(inImage, true);
      } else {
        if (!inKeep) {
          sMainUI->ResetSavedScale();
          inImage->ResetScale();
        }
        inImage->SetScale(100);
      }
      // Other frames keep their new scale to themselves; the panel is touched only for the frame
      // it is showing.
      if (inImage == current) OnScaleArrow(long(inImage->GetScale()), false, false);
      return;
    }
    // Every frame: 100, or the automatic scale for a free size.
    const long count = sMainUI->GetImageCount();
    // Images are numbered from 1, so the last index equals the count.
    for (long i = 1; i <= count; ++i) {
      CImage* frame = sMainUI->GetIndImage(i);
      if (frame && IsFreeFrame(frame))
        sMainUI->ScaleAutoAdjust(frame, true);
      else if (frame)
        frame->SetScale(100);
    }
    if (count > 0) {
      // The loop changed the frames directly, so the focus change is replayed for the focused one
      // to let the main window take up its new scale.
      SThumbnail focused;
      if (CThumbnailListView::GetFocusedThumbnail(focused, nullptr))
        sMainUI->OnThumbnailFocusChanged(focused);
    }
    return;
  }
  // Film strips: a free size fills the strip's frame at four times.
  if (sMainUI->IsFreeItem(nullptr)) {
    // Still subject to OnScaleEdit: if the range's maximum is below 400, this is refused and the
    // range's current scale stays.
    OnScaleArrow(400, false, false);
    return;
  }
  OnScaleArrow(100, false, false);
  if (!inKeep) {
    sMainUI->ResetSavedScale();
    if (image) image->ResetScale();
  }
}

// Sets the upper limit on the arrows and the capability first, then, outside simple mode, corrects
// the scale of each view with a free size. The order matters because OnScaleArrow checks against
// the range set here.
void CAdvMain::SetScaleMax() {
  if (!sMainUI) return;
  const bool simple = sMainUI->IsSimpleMode();
  const unsigned long r = CapU32(ICAP_XRESOLUTION);
  const long limit = ScaleLimitAt(r, simple);
  if (simple || sMainUI->IsFreeItem(nullptr)) {
    auto* arrows = Page() ? dynamic_cast<LControl*>(Page()->FindPaneByID(kScaleArrows)) : nullptr;
    CCapRange* range = ScaleRange();
    if ((arrows && arrows->GetMaxValue() != limit) ||
        (range && range->GetMaxValue() != UInt32(limit))) {
      if (arrows) arrows->SetMaxValue(SInt32(limit));
      if (range) range->SetMaxValue(UInt32(limit));
    }
  }
  if (simple) return;
  CImage* current = sMainUI->GetImage(false);
  for (long i = 1; i <= sMainUI->GetImageViewCount(); ++i) {
    CImageView* view = sMainUI->GetIndImageView(i);
    CImage* image = view ? view->GetImage() : nullptr;
    COutputSizeItem* item = sMainUI->GetOutputSizeItem(image, nullptr);
    // Views can differ in output resolution, so each is held to its own limit, not the panel's.
    const unsigned long ri = sMainUI->GetOutputResolution(image);
    const long limitI = ScaleLimitAt(ri, false);
    if (!sMainUI->IsAvailableCropMode() || !item || !item->IsFreeCropItem()) continue;
    const long scale = image ? long(image->GetScale()) : HiWord_(sMainUI->GetSavedScale());
    // A scale above the limit drops to it and a lower one stays: with a limit of 200, 250 becomes
    // 200 and 150 remains. Past the device's scale-limit resolution the limit is at most 100 and
    // the scale is forced to it, so 50 becomes 100 too.
    const long next =
        scale > limitI || (long(ri) > CScanner::GetDPI(kResScaleUpperLimit, 0) && scale != limitI)
            ? limitI
            : scale;
    if (!image || image == current)
      OnScaleArrow(next, false, false);
    else
      image->SetScale(UInt32(next));
  }
}

// Works out the input resolution at which the crop fills a fixed output size. A null item means
// the one selected in the output size menu, a null view the current view.
void CAdvMain::CorrectScale(COutputSizeItem* inItem, CImageView* inView) {
  if (!sMainUI) return;
  StDisableDrawInfo noDraw(Palette());
  COutputSizeItem* item = inItem;
  if (!item) {
    LPane* popup = sMainUI->GetOutputSizePopupMenuControl();
    if (popup)
      item = dynamic_cast<COutputSizeItem*>(
          reinterpret_cast<CSimItem*>(UUI::GetMenuItemRefCon(popup, popup->GetValue())));
  }
  CImageView* view = inView ? inView : sMainUI->GetImageView(false);
  if (!view || !item) return;
  CImage* image = view->GetImage();
  // The capability describes the current image, so it is written only for that one or when the
  // view has no image. Other images just keep their own value.
  const bool shared = !image || image == sMainUI->GetImage(false);
  if (item->IsFreeCropItem()) {
    // A free size has no fixed dimensions to fill, and 0 marks that no input resolution was
    // derived.
    if (shared) CCapMgr::SetCapValue(kCapInputResolution, CapValue(UInt32(0)), TWTY_UINT32);
    if (image) image->SetInputResolution(0);
    return;
  }
  const bool thumbnails =
      CCapMgr::GetCapValue(ICAP_LIGHTPATH, -1) == 1 && CCapMgr::GetCapValue(kCapThumbnail, -1) != 0;
  const bool swap = thumbnails && image ? image->GetOutputSwapMode() : item->GetSwapMode();
  double iw = item->GetWidth();
  double ih = item->GetHeight();
  if (swap) std::swap(iw, ih);
  const double preview = image ? image->GetResolution() : double(sMainUI->GetPreviewDPI());
  const double r = inView ? double(sMainUI->GetOutputResolution(image)) : CapU32(ICAP_XRESOLUTION);
  TRect<double> crop;
  view->GetCropRect(crop);
  // An empty crop scans the whole preview area, as the scan itself does.
  if (crop.Width() <= 0 || crop.Height() <= 0) crop = GetPreviewArea(view);
  const double larger = std::max(iw, ih);
  const double cropSide = std::max(crop.Width(), crop.Height());
  double input = 0;
  if (cropSide > 0) {
    // The longer output side is set against the longer crop side. In pixels, 1800 from a crop of
    // 900 at a preview of 300 gives 600. In other units, 12000 at a preview of 100 becomes 1000;
    // over a crop of 500 with an output resolution of 300 that is again 600.
    input = item->GetUnits() == kUnitPixels ? preview * larger / cropSide
                                            : r * (larger * preview / 1200) / cropSide;
  }
  // Converting a double too large for the type is undefined, so it is held at the largest 32-bit
  // value. Fractions are cut off, and zero, negative or undefined results become 0.
  const UInt32 resolution = input >= 4294967295.0 ? 4294967295u : (input > 0 ? UInt32(input) : 0u);
  if (shared) CCapMgr::SetCapValue(kCapInputResolution, CapValue(resolution), TWTY_UINT32);
  if (image) image->SetInputResolution(long(resolution));
  RefreshInfo(Fcc("Desc"));
}

// Stores the chosen units and redraws the sizes, rulers and key filters to match. A position not
// in the units list changes nothing.
void CAdvMain::OnUnits(long inPosition) {
  StStopListener quiet(this);
  StDisableDrawInfo noDraw(Palette());
  const unsigned long* units = sUnitsItems.GetValue(inPosition);
  if (!units) return;
  CCapMgr::SetCapValue(kCapCustomUnits, CapValue(UInt32(*units)), -1);
  UUI::SetValue(Page(), Fcc("aUnt"), inPosition);
  CImage* image = sMainUI ? sMainUI->GetImage(false) : nullptr;
  CImage* main = sMainUI ? sMainUI->GetImage(true) : nullptr;
  if (image) image->SetUnits(long(*units));
  // The image of the main view is updated as well, unless it is the same object as the current
  // one.
  if (main && main != image) main->SetUnits(long(*units));
  unsigned long purpose = image ? image->GetPurItemID() : kDefaultPurposeItemID;
  GetPurposeItemIDAndUnits(&purpose, nullptr, image, false);
  SetCurrentItemID(purpose, 0, image);
  if (sMainUI) sMainUI->AdjustRulers(true);
  CImageValue width;
  CImageValue height;
  GetImageValue(width, height, 0);
  DrawCropSize(width, height);
  // Pixel sizes are whole numbers, so a decimal point is accepted only in the other units. The
  // filter goes on the two crop fields and the two print size fields alike.
  const TEKeyFilterFunc filter = *units == kUnitPixels
                                     ? TEKeyFilterFunc(&UKeyFilters::IntegerField)
                                     : TEKeyFilterFunc(&UUIKeyFilters::DecimalField);
  for (PaneIDT id : {Fcc("aWid"), Fcc("aHei"), Fcc("aWiS"), Fcc("aHeS")}) {
    if (auto* field = Page() ? dynamic_cast<LEditText*>(Page()->FindPaneByID(id)) : nullptr)
      field->SetKeyFilter(filter);
  }
  RefreshInfo(Fcc("Unit"));
  if (sMainUI) sMainUI->UpdateControls();
}

void CAdvMain::SetUnitsFlag(ESetUnitsTypes inValue) { mUnitsFlags = inValue; }
