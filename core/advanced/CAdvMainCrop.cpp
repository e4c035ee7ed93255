// The crop of the advanced panel: the crop width and height values at the
// output resolution, the data size they make, the typed sizes that move the
// crop frame, and the limits every crop keeps (inside the scan area, not
// below the minimum crop).

#include <cmath>
#include <cstring>
#include <limits>
#include <utility>

#include "core/advanced/CAdvMain.h"
#include "core/advanced/CPageAdvanced.h"
#include "core/base/DecimalText.h"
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
#include "core/uikit/CVXEditText.h"
#include "core/uikit/UIGuards.h"
#include "core/uikit/UUI.h"
#include "platform/classlib/UDesktop.h"
#include "platform/resources/Resources.h"

namespace {

// Machine epsilon, about 2.2e-16, used as an absolute tolerance. Neighbouring doubles from 1
// upward lie at least this far apart, so for real sizes these tests amount to exact equality,
// while near zero they accept tiny leftovers.
constexpr double kEpsilon = std::numeric_limits<double>::epsilon();
constexpr SInt16 kUnitNamesID = 17085;  // inches, centimetres, pixels
constexpr SInt16 kSizeNamesID = 17019;  // kilobytes, megabytes, gigabytes
constexpr ResIDT kDataSizeTraits = 130;
constexpr ResIDT kLargeDataSizeTraits = 131;
// In bytes: 100 times 1048576 makes 104857600. From this size on, StatusNum draws the data size
// with the other text traits.
constexpr UInt64 kLargeDataSize = 100ull << 20;
constexpr SInt16 kErrCropSizeRange = -20011;
constexpr SInt16 kErrLosePreview = -20016;

bool IsFilmThumbnailMode() { return CapWhole(ICAP_LIGHTPATH) == 1 && CapWhole(kCapThumbnail) != 0; }

// Pixels are shown whole, the other units with two decimals. The same count serves the comparison
// of typed values, so what is displayed and what counts as a change stay in step.
short Decimals(UInt32 units) { return units == kUnitPixels ? 0 : 2; }

// Rotations 1 and 3 are the quarter turns, where the rectangle's width is seen as a height. A null
// view counts as upright.
bool IsTurned(const CImageView* view) {
  return view && (view->GetRotate() == 1 || view->GetRotate() == 3);
}

// Zero means that no ratio is imposed, so callers test for it before they multiply or divide.
// Upright, the ratio is height over width; turned, it is width over height.
double Ratio(const CImageView* view) { return view ? *view->GetDimensionsRatio() : 0.0; }

CScanner* Scanner() {
  CIop* iop = CIop::GetIop();
  return iop ? iop->GetScanner() : nullptr;
}

// A null view is accepted, so callers can pass the result of Page() untested.
void SetText(LView* view, PaneIDT pane, double value, short decimals, Boolean onlyIfChanged) {
  if (!view) return;
  Str255 text;
  DoubleToStr(value, text, decimals);
  UUI::SetDescriptor(view, long(pane), text, onlyIfChanged);
}

// The text followed by an item of a string list.
void AppendItem(Str255 text, SInt16 listID, SInt16 index) {
  Str255 name;
  GetIndString(name, listID, index);
  // These are length-prefixed strings of at most 255 characters, so the name is cut to the room
  // left: a text of 250 followed by a name of 10 takes 5 more.
  const size_t room = 255 - text[0];
  const size_t n = name[0] < room ? name[0] : room;
  std::memcpy(text + 1 + text[0], name + 1, n);
  text[0] = UInt8(text[0] + n);
}

SInt16 UnitNameIndex(UInt32 units) {
  // The index counts from 1 in the order of the unit list; a unit that is neither centimetres nor
  // pixels is named as inches.
  return units == kUnitCentimeters ? 2 : units == kUnitPixels ? 3 : 1;
}

void UpdatePaletteRows() {
  CInfoWindow* palette = CInfoWindow::GetInfoWindow();
  if (!palette) return;
  for (EInfoTag tag :
       {Fcc("iWid"), Fcc("iHei"), Fcc("dSiz"), Fcc("grcC"), Fcc("AuTO"), Fcc("PSiz"), Fcc("grcG")})
    palette->UpdateInfo(tag);
}

// Each of the three forms on its own: above the maximum it becomes the
// maximum, else below the minimum the minimum.
void Clamp(CImageValue& value, const CImageValue& most, const CImageValue& least) {
  // Member pointers run the same test on pixels, inches and centimetres separately. Deriving two
  // forms from the third would bring rounding into values that were already within the limits.
  auto one = [&](double (CImageValue::*get)(short, Boolean) const,
                 void (CImageValue::*set)(double, short)) {
    const double v = (value.*get)(-1, false);
    if (v > (most.*get)(-1, false))
      (value.*set)((most.*get)(-1, false), -1);
    else if (v < (least.*get)(-1, false))
      (value.*set)((least.*get)(-1, false), -1);
  };
  one(&CImageValue::GetPx, &CImageValue::SetPx);
  one(&CImageValue::GetIn, &CImageValue::SetIn);
  one(&CImageValue::GetCm, &CImageValue::SetCm);
}

CImageValue PixelValue(double pixels, double resolution) {
  CImageValue value;
  MakeValue_(pixels, resolution, kUnitPixels, value);
  return value;
}

// The view's image resolution, or the window's preview resolution.
double PreviewResolutionOf(CImageView* view) {
  // The image's own resolution wins, because a loaded preview may differ from the window's current
  // setting. With neither an image nor a window the result is 0, and callers get that 0 as it is.
  CImage* image = view ? view->GetImage() : nullptr;
  if (image) return image->GetResolution();
  return CAdvMain::sMainUI ? CAdvMain::sMainUI->GetPreviewDPI() : 0;
}

// The view's film frame in film thumbnail mode, else 0 (the focused one).
long FrameIndexOf(CImageView* view) {
  // The result is passed straight to GetImageValue and SetImageValue, so each film frame reads and
  // writes its own size; outside that mode the index has no effect on the panel's single pair.
  if (!view || !IsFilmThumbnailMode()) return 0;
  return CThumbnailListView::GetThumbnailViewToIndex(view);
}

// The minimum crop at a resolution.
void MinCropAt(double resolution, double& width, double& height) {
  // Without a main window the fallback is 48 by 48 pixels at 300 dpi, or 0.16 inch a side, which
  // makes 96 pixels at 600 dpi.
  long dpi = 300;
  SDimension32 size{48, 48};
  if (CAdvMain::sMainUI) CAdvMain::sMainUI->GetMinCropSize(dpi, size);
  width = ConvertRes_(double(size.width), double(dpi), resolution);
  height = ConvertRes_(double(size.height), double(dpi), resolution);
}

bool IsInside(const TRect<double>& r, const TRect<double>& bound) {
  // Shared edges count as inside, so a crop equal to the bound passes.
  return bound.left <= r.left && bound.top <= r.top && r.right <= bound.right &&
         r.bottom <= bound.bottom;
}

}  // namespace

// ---- Stored values ----

void CAdvMain::GetImageValue(CImageValue& outWidth, CImageValue& outHeight, long inFrameIndex) {
  // The thumbnail list is asked first; when it reports no value for the frame, the panel's own
  // pair answers instead.
  if (IsFilmThumbnailMode() && CThumbnailListView::GetImageValue(outWidth, outHeight, inFrameIndex))
    return;
  outWidth = mCropWidth;
  outHeight = mCropHeight;
}

void CAdvMain::SetImageValue(CImageValue const& inWidth, CImageValue const& inHeight,
                             long inFrameIndex) {
  // Unlike the read, the write has no fallback: in film thumbnail mode the panel's own pair stays
  // untouched.
  if (IsFilmThumbnailMode()) {
    CThumbnailListView::SetImageValue(inWidth, inHeight, inFrameIndex);
    return;
  }
  mCropWidth = inWidth;
  mCropHeight = inHeight;
}

void CAdvMain::ResetSavedCrop() { mSavedCrop.Empty(); }
void CAdvMain::SetSavedCrop(TRect<double> const& inCrop) { mSavedCrop = inCrop; }
TRect<double> CAdvMain::GetSavedCrop() { return mSavedCrop; }

// ---- Crop values ----

void CAdvMain::CalcCropSize(double inWidth, double inHeight, CImageValue* outWidth,
                            CImageValue* outHeight, CImageView* inView) {
  // Takes a crop size in preview pixels and makes the size at the output resolution: it finds the
  // largest area, applies the ratio, reuses the stored values where the pixels agree, then clamps.
  // It stores nothing itself; callers follow with SetImageValue when the result is to be kept.
  // Either output pointer may be null.
  CImageView* view = inView ? inView : (sMainUI ? sMainUI->GetImageView(false) : nullptr);
  CImage* image = view ? view->GetImage() : nullptr;
  const double preview = PreviewResolutionOf(view);
  // A view passed in is measured at the output resolution the window gives for its image; with a
  // null view the current scan resolution applies. SetCropWH and SetAdjustResolutionCrop choose
  // the same way, so their pixels agree with these.
  const double output = inView && sMainUI ? double(sMainUI->GetOutputResolution(image))
                                          : double(CapWhole(ICAP_XRESOLUTION));
  const long index = FrameIndexOf(view);

  double mw = 0, mh = 0;
  // While zoomed in, the limit is the previewed part rather than the whole scan area.
  if (sMainUI && sMainUI->IsZoomInMode()) {
    const TRect<double> area = GetPreviewArea(view);
    mw = ConvertRes_(area.Width(), preview, output);
    mh = ConvertRes_(area.Height(), preview, output);
  } else {
    GetMaxAreaSize(EColorMode(CapWhole(kCapColorMode)), (unsigned long)output, &mw, &mh, nullptr,
                   image, false);
  }
  const CImageValue maxW = PixelValue(mw, output), maxH = PixelValue(mh, output);

  CImageValue w, h;
  if (std::fabs(inWidth) < kEpsilon || std::fabs(inHeight) < kEpsilon) {
    // An empty crop stands for the whole area.
    w = maxW;
    h = maxH;
  } else {
    double wo = ConvertRes_(inWidth, preview, output);
    double ho = ConvertRes_(inHeight, preview, output);
    // One side leads and the other follows; if the follower passes its maximum, the leader is
    // worked back from that maximum. Upright with ratio 1.5, a width of 2000 gives a height of
    // 3000; under a maximum height of 2700 the width becomes 1800, and the height, still 3000
    // here, is cut to 2700 by the clamp at the end.
    if (const double r = Ratio(view); r != 0) {
      const double maxWpx = maxW.GetPx(-1, false), maxHpx = maxH.GetPx(-1, false);
      if (IsTurned(view)) {
        wo = ho * r;
        if (wo >= maxWpx) ho = maxWpx / r;
        if (ho >= maxHpx) wo = maxHpx * r;
      } else {
        ho = wo * r;
        if (ho >= maxHpx) wo = maxHpx / r;
        if (wo >= maxWpx) ho = maxWpx * r;
      }
    }
    // An unchanged size keeps its inches and centimetres exactly as typed.
    GetImageValue(w, h, index);
    if (std::fabs(wo - w.GetPx(-1, false)) >= kEpsilon) w = PixelValue(wo, output);
    if (std::fabs(ho - h.GetPx(-1, false)) >= kEpsilon) h = PixelValue(ho, output);
  }

  double minW = 0, minH = 0;
  MinCropAt(output, minW, minH);
  // The limits come last because stored values fetched above may date from another area or
  // resolution, and because the ratio step can leave one side above its maximum.
  Clamp(w, maxW, PixelValue(minW, output));
  Clamp(h, maxH, PixelValue(minH, output));
  if (outWidth) *outWidth = w;
  if (outHeight) *outHeight = h;
}

UInt64 CAdvMain::GetCurrentImageSize(CImageValue const& inWidth, CImageValue const& inHeight,
                                     unsigned long inScale, CImage* inImage) {
  double pw = 0, ph = 0;
  if (sMainUI) sMainUI->CalcPrintSize(inWidth, inHeight, kUnitPixels, pw, ph, inScale, inImage);
  // Negative sizes become 0 before the conversion, since a negative double has no defined unsigned
  // value. Without a main window both sides stay 0, and so does the data size.
  const UInt64 w = pw > 0 ? UInt64(pw) : 0;
  const UInt64 h = ph > 0 ? UInt64(ph) : 0;
  switch (CapWhole(kCapColorMode)) {
    case kColorModeBlackWhite:
      // One bit per pixel, with each row filled up to a whole byte: 1001 pixels take 126 bytes.
      // The division must come before the multiplication by the height, or the padding would be
      // counted once for the picture and not once per row.
      return (w + 7) / 8 * h;
    case kColorModeGray8:
      return w * h;
    case kColorModeGray16:
      return 2 * w * h;
    case kColorModeColor16:
      // Three channels of two bytes each; the default below is three channels of one byte.
      return 6 * w * h;
    default:
      return 3 * w * h;
  }
}

void CAdvMain::StatusNum(CImageValue const& inWidth, CImageValue const& inHeight) {
  const UInt64 size = GetCurrentImageSize(inWidth, inHeight, 0, nullptr);
  double value;
  SInt16 item;
  // Tested from the largest unit down, in binary steps, so 1572864 bytes are shown as 1.5 with the
  // megabyte name. The item number must match the order of the size-name list.
  if (size >= (1ull << 30)) {
    value = double(size) / double(1ull << 30);
    item = 3;
  } else if (size >= (1ull << 20)) {
    value = double(size) / double(1ull << 20);
    item = 2;
  } else {
    value = double(size) / 1024.0;
    // Keeps a small or empty image from showing as zero: 5 bytes would be 0.0049 kilobytes and
    // show as 0.01.
    if (value <= 0.01) value = 0.01;
    item = 1;
  }
  Str255 text;
  DoubleToStr(value, text, 2);
  CutZero(text);
  AppendItem(text, kSizeNamesID, item);
  if (!sMainUI) return;
  LPane* pane = sMainUI->FindPaneByID(Fcc("DaSi"));
  if (!pane) return;
  {
    // The inner block ends the hiding before the pane gets its text traits and is refreshed;
    // otherwise the refresh would be asked for while the guard still holds.
    StHideItem hidden(pane);
    UUI::SetDescriptor(sMainUI, long(Fcc("DaSi")), text, true);
  }
  pane->SetTextTraitsID(size < kLargeDataSize ? kDataSizeTraits : kLargeDataSizeTraits);
  pane->Refresh();
}

Boolean CAdvMain::IgnoreDrawCropSize() {
  if (!sMainUI) return true;
  CImageView* view = sMainUI->GetImageView(false);
  // The order matters: the view is tested for null before its multi-crop mode is read.
  return !view || view->GetMultiCropMode() || !sMainUI->IsAvailableCropMode() ||
         sMainUI->IsDisableUpdateControls();
}

void CAdvMain::DrawCropSize(CImageValue const& inWidth, CImageValue const& inHeight) {
  // While the lock count is not zero, nothing is drawn at all, the scale field included.
  if (mDrawCropSizeLock.Get() != 0 || !sMainUI) return;
  CImage* image = sMainUI->GetImage(false);
  const bool freeSize = sMainUI->IsFreeItem(image);
  LView* page = Page();
  // The scale is written before the test that skips the crop sizes, so it stays current even when
  // no single crop can be shown.
  if (freeSize) SetText(page, Fcc("aSca"), double(CapWhole(kCapScale)), 0, true);
  if (IgnoreDrawCropSize()) return;

  CImageView* view = sMainUI->GetImageView(false);
  const UInt32 units = CapWhole(kCapCustomUnits);
  const short d = Decimals(units);
  double cw = inWidth.GetValue(units, -1, true), ch = inHeight.GetValue(units, -1, true);
  // The fields name the sides as seen on screen, while the values belong to the unturned
  // rectangle, so a quarter turn exchanges them. The print sizes get the same exchange further
  // down, after CalcPrintSize has worked on the unturned pair.
  if (IsTurned(view)) Swap_(cw, ch);
  double pw = 0, ph = 0;
  {
    StHideItem vertical(sMainUI, long(Fcc("stVt")));
    StHideItem horizontal(sMainUI, long(Fcc("stHz")));
    // The image size fields are written for a free item alone; the print sizes are written for
    // other items too.
    if (freeSize) {
      SetText(page, Fcc("aHei"), ch, d, true);
      SetText(page, Fcc("aWid"), cw, d, true);
    }
    sMainUI->CalcPrintSize(inWidth, inHeight, units, pw, ph, 0, nullptr);
    if (IsTurned(view)) Swap_(pw, ph);
    for (auto [pane, value] : {std::pair{Fcc("stVt"), ph}, std::pair{Fcc("stHz"), pw}}) {
      Str255 text;
      DoubleToStr(value, text, d);
      AppendItem(text, kUnitNamesID, UnitNameIndex(units));
      UUI::SetDescriptor(sMainUI, long(pane), text, true);
    }
  }
  SetText(page, Fcc("aHeS"), ph, d, true);
  SetText(page, Fcc("aWiS"), pw, d, true);
  StatusNum(inWidth, inHeight);
}

void CAdvMain::DrawCropSize(double inWidth, double inHeight) {
  CImageValue w, h;
  // The null view makes this use the main window's view and the current scan resolution. The
  // result is drawn but not stored.
  CalcCropSize(inWidth, inHeight, &w, &h, nullptr);
  DrawCropSize(w, h);
}

void CAdvMain::ApplyImageValue(CImageView* inView) {
  CImageView* view = inView ? inView : (sMainUI ? sMainUI->GetImageView(false) : nullptr);
  if (!view) return;
  // With film frames the values are recomputed even while the view is broadcasting, so each
  // frame's own entry gets filled.
  const bool frames = IsFilmThumbnailMode() && sMainUI && sMainUI->GetImage(false);
  // The crop-changed message that is on its way recomputes them.
  if (!frames && view->IsBroadcasting()) return;
  const long index = FrameIndexOf(view);
  TRect<double> crop;
  view->GetCropRect(crop);
  CImageValue w, h;
  GetImageValue(w, h, index);
  // The view is passed on explicitly, so the output resolution is the one for its image, and the
  // same frame index serves the read and the write.
  CalcCropSize(crop.Width(), crop.Height(), &w, &h, view);
  SetImageValue(w, h, index);
}

// ---- Typed sizes ----

void CAdvMain::OnConfirmDescriptor(SConfParam* ioParam) {
  if (!ioParam || !ioParam->editText) return;
  // Holds back the palette's drawing for the whole edit, since one entry can change several of its
  // rows.
  StDisableDrawInfo noDraw(CInfoWindow::GetInfoWindow());
  const PaneIDT pane = ioParam->editText->GetPaneID();
  const unsigned char byUser = ioParam->byUser ? 1 : 0;
  switch (pane) {
    case Fcc("aCRs"):
      // Each handler's result becomes the refused flag, which tells the field whether its entry
      // was rejected. Panes without a case leave the flag as the caller set it.
      ioParam->refused = OnResolutionEdit(byUser);
      break;
    case Fcc("aSca"):
      ioParam->refused = OnScaleEdit(byUser, true);
      break;
    case Fcc("aWiS"):
    case Fcc("aHeS"):
      ioParam->refused = OnPrintSizeEdit(long(pane), byUser);
      break;
    case Fcc("aWid"):
    case Fcc("aHei"):
      ioParam->refused = OnImageSizeEdit(long(pane), byUser);
      break;
    default:
      break;
  }
}

// Checks a typed width or height, moves the crop frame to it, then rewrites the field with the
// accepted or the former value. Returns 1 for a refused entry and 0 for an accepted or unchanged
// one. The stored pair is read here but not written; the change reaches the rest through the
// view's crop.
UInt8 CAdvMain::OnImageSizeEdit(long inPaneID, unsigned char inByUser) {
  const UInt32 units = CapWhole(kCapCustomUnits);
  const UInt32 resolution = CapWhole(ICAP_XRESOLUTION);
  const short d = Decimals(units);
  const bool swapped = IsTurned(sMainUI ? sMainUI->GetImageView(false) : nullptr);
  const bool widthPane = inPaneID == long(Fcc("aWid"));
  LView* page = Page();

  Str255 text{};
  if (page) UUI::GetDescriptor(page, inPaneID, text);
  CImageValue entered;
  MakeValue_(StrToDouble(text, true), resolution, units, entered);

  CImageValue w, h;
  GetImageValue(w, h, 0);
  // From here w is what the width field shows and h what the height field shows, so the target can
  // be picked by pane alone.
  if (swapped) Swap_(w, h);
  CImageValue& target = widthPane ? w : h;
  const CImageValue kept = target;
  // The field shows the rectangle's width when it is 'aWid' upright or
  // 'aHei' turned.
  const bool widthEntry = widthPane != swapped;

  UInt8 refused = 0;
  // The comparison is told the field's units and decimals, so confirming the text already shown
  // does not replace a finer stored value with its rounded form.
  if (!CImageValue::Compare(target, entered, units, d, false)) {
    // A fresh, unswapped pair, because CheckInputRange works on the rectangle's own sides. It must
    // run before SetCropWH: it may raise the entry to the exact minimum, and the pixels passed on
    // have to include that.
    CImageValue w2, h2;
    GetImageValue(w2, h2, 0);
    const bool fits =
        widthEntry ? CheckInputRange(true, entered, h2) : CheckInputRange(false, w2, entered);
    // The pane is passed here, not the rectangle's side, since SetCropWH applies the rotation
    // itself.
    if (fits && SetCropWH(widthPane, entered.GetPx(-1, false), nullptr, true)) {
      target = entered;
    } else {
      if (inByUser) ShowMessage(kErrCropSizeRange, nullptr, false, true);
      target = kept;
      refused = 1;
    }
  }
  // Runs for unchanged and refused entries as well, and forces the write, so text such as
  // "8.50001" does not stay in the field.
  double shown = target.GetValue(units, -1, false);
  CImageValue::OmitValue(shown, d);
  SetText(page, Fcc(widthPane ? "aWid" : "aHei"), shown, d, false);
  return refused;
}

// ---- Crop changes from the view ----

void CAdvMain::OnCropChanged(TRect<double> const& inCrop) {
  // Brings everything in line with a finished crop change: it draws and stores the size, snaps a
  // full-size crop to the scan area, copies the crop to related views and enforces the minimum. A
  // correction of the minimum alters the view's crop, so the whole pass then runs again.
  StDisableDrawInfo noDraw(CInfoWindow::GetInfoWindow());
  TRect<double> r = inCrop;
  CImageView* view = sMainUI ? sMainUI->GetImageView(false) : nullptr;
  bool corrected = false;
  do {
    // The rectangle passed in is out of date after a correction; the view holds the enlarged one.
    if (corrected && view) view->GetCropRect(r);
    DrawCropSize(r.Width(), r.Height());
    CImageValue w, h;
    GetImageValue(w, h, 0);
    CalcCropSize(r.Width(), r.Height(), &w, &h, nullptr);
    SetImageValue(w, h, 0);
    AdjustMaximumCrop(w, h);
    if (view && view->GetImage()) {
      TRect<double> crop;
      // Read again because AdjustMaximumCrop may just have replaced the crop; the image must
      // record the final one.
      view->GetCropRect(crop);
      view->GetImage()->SetSelectInfo(crop);
      if (CapWhole(kCapThumbnail) != 0 && sMainUI->IsZoomInMode()) {
        double turned = 0, upright = 0;
        view->GetDimensionsRatio(turned, upright);
        for (long i = 1; i <= sMainUI->GetImageViewCount(); ++i) {
          CImageView* other = sMainUI->GetIndImageView(i);
          // Views that show the same image share one crop; the current view is skipped, as it is
          // the source. The index counts from 1.
          if (!other || other == view || other->GetImage() != view->GetImage()) continue;
          // The guard keeps the copied crop from being announced as a new change, which would lead
          // back into this work for each view.
          StStopBroadcaster quiet(other);
          other->SetCropRect(crop, false);
          other->SetDimensionsRatio(turned, upright);
        }
      }
    }
    corrected = CorrectMinCropSize(r.Width(), r.Height());
  } while (corrected);
  // Left until after the loop, so that the scale and the palette rows follow the corrected crop
  // and not one that is still below the minimum.
  CorrectScale(nullptr, nullptr);
  UpdatePaletteRows();
}

void CAdvMain::OnCropChanging(TRect<double> const& inCrop) {
  StDisableDrawInfo noDraw(CInfoWindow::GetInfoWindow());
  // While the frame is being dragged the numbers are drawn but neither stored nor limited;
  // OnCropChanged does both when the change is complete.
  DrawCropSize(inCrop.Width(), inCrop.Height());
  if (sMainUI) {
    if (auto* preview = dynamic_cast<LView*>(sMainUI->FindPaneByID(CImageView::class_ID)))
      preview->DontRefresh(false);
  }
  if (auto* page = Page()) UUI::UpdatePort(page);
  UpdatePaletteRows();
}

// ---- Limits ----

TRect<double> CAdvMain::GetPreviewArea(CImageView* inView) {
  CImage* image = inView ? inView->GetImage() : nullptr;
  // A film frame is limited by its own image; otherwise the window's preview scan area applies.
  if (IsFilmThumbnailMode() && image) return TRect<double>(image->GetBounds());
  if (!sMainUI) return TRect<double>();
  return TRect<double>(sMainUI->GetPreviewScanArea());
}

// Finds the largest scannable area in pixels at the given resolution: the scanner's area, narrowed
// by the film frame or the document size. The colour mode is unnamed and has no effect. Every
// output may be null, so callers ask for just the size or just the rectangle. The resolution is
// narrowed to a short on the way, so it must not exceed 32767.
void CAdvMain::GetMaxAreaSize(EColorMode, unsigned long inResolution, double* outWidth,
                              double* outHeight, TRect<double>* outRect, CImage* inImage,
                              unsigned char inWholeFilm) {
  UInt32 areaResolution = 0;
  TRect<UInt32> scanArea;
  CScanner* scanner = Scanner();
  const bool film = CapWhole(ICAP_LIGHTPATH) == 1;
  if (scanner) {
    if (film) {
      scanner->GetFilmScanArea(&areaResolution, &scanArea);
      // The film area is moved to the origin, while the document area keeps the offset the scanner
      // reports.
      scanArea.OffsetRect(-scanArea.left, -scanArea.top);
    } else {
      scanner->GetBookScanArea(&areaResolution, &scanArea);
    }
  }
  TRect<double> area;
  // Without a scanner the area resolution stays 0, and there is nothing to convert from.
  if (areaResolution != 0)
    GetContrastBounds<double>(short(areaResolution), TRect<double>(scanArea), short(inResolution),
                              area);
  double width = area.Width(), height = area.Height();
  TRect<double> rect = area;
  if (film) {
    CImage* image = inImage ? inImage : (sMainUI ? sMainUI->GetImage(false) : nullptr);
    // In thumbnail mode the frame's image is the limit, unless the caller asks for the whole film.
    if (CapWhole(kCapThumbnail) != 0 && image && !inWholeFilm) {
      TRect<double> frame;
      GetContrastBounds<double>(short(image->GetResolution()), TRect<double>(image->GetBounds()),
                                short(inResolution), frame);
      width = frame.Width();
      height = frame.Height();
      rect = frame;
    }
  } else {
    // A document size the table lacks has no size: the glass alone bounds.
    const long position = mSupportedSizeItems->GetIndex(CapWhole(ICAP_SUPPORTEDSIZES));
    if (const SPaperSize* paper = mPaperSizeItems->GetValue(position)) {
      const double base = CScanner::GetDPI(kResPhysicalSize, 0);
      width = ConvertRes_(double(paper->width), base, double(inResolution));
      height = ConvertRes_(double(paper->height), base, double(inResolution));
    }
  }
  // A document size larger than the scanner's area is cut to that area, each side on its own.
  width = Min_(width, area.Width());
  height = Min_(height, area.Height());
  if (outWidth) *outWidth = width;
  if (outHeight) *outHeight = height;
  if (outRect) {
    *outRect = rect;
    // The rectangle keeps the origin of the scanner area or frame but takes the limited size, so
    // both kinds of output describe the same area.
    outRect->right = outRect->left + width;
    outRect->bottom = outRect->top + height;
  }
}

// Tests a typed size against the maximum and the minimum in the current units. The flag tells
// which side was typed; with a ratio the other one is derived and tested too. An entry that equals
// the minimum at the field's precision is replaced by the exact minimum, so the arguments can
// change on success.
Boolean CAdvMain::CheckInputRange(unsigned char inWidthEntry, CImageValue& ioWidth,
                                  CImageValue& ioHeight) {
  const UInt32 resolution = CapWhole(ICAP_XRESOLUTION);
  const UInt32 units = CapWhole(kCapCustomUnits);
  const short d = Decimals(units);
  double mw = 0, mh = 0;
  GetMaxAreaSize(EColorMode(CapWhole(kCapColorMode)), resolution, &mw, &mh, nullptr, nullptr,
                 false);
  const CImageValue maxW = PixelValue(mw, resolution), maxH = PixelValue(mh, resolution);

  double w = ioWidth.GetValue(units, -1, false), h = ioHeight.GetValue(units, -1, false);
  CImageView* view = sMainUI ? sMainUI->GetImageView(false) : nullptr;
  if (const double r = Ratio(view); r != 0) {
    // The ratio changes direction with a quarter turn: at 1.5, a typed width of 3 means a height
    // of 4.5 upright but 2 when turned.
    if (IsTurned(view)) {
      if (inWidthEntry)
        h = w / r;
      else
        w = h * r;
    } else {
      if (inWidthEntry)
        h = w * r;
      else
        w = h / r;
    }
  }
  // The maximum itself is accepted; the tolerance absorbs the smallest rounding differences near
  // zero.
  if (w - maxW.GetValue(units, -1, false) > kEpsilon) return false;
  if (h - maxH.GetValue(units, -1, false) > kEpsilon) return false;

  double minWpx = 0, minHpx = 0;
  MinCropAt(resolution, minWpx, minHpx);
  const double minW = PixelValue(minWpx, resolution).GetValue(units, -1, false);
  const double minH = PixelValue(minHpx, resolution).GetValue(units, -1, false);
  if (minW > w || minH > h) {
    // A minimum of 0.164 inch shows as 0.16, so a user who types 0.16 has entered the minimum as
    // far as the field can tell. It is accepted and becomes 0.164; 0.15 is refused.
    double tw = minW, th = minH;
    CImageValue::OmitValue(tw, d);
    CImageValue::OmitValue(th, d);
    if (tw > w || th > h) return false;
    // The entry showed the minimum at the field's precision: it is the minimum.
    if (minW > w) MakeValue_(minW, resolution, units, ioWidth);
    if (minH > h) MakeValue_(minH, resolution, units, ioHeight);
  }
  return true;
}

// Sets one side of the view's crop to a length given in output pixels. The side is named as seen
// on screen, so rotation and mirroring decide which edge of the stored rectangle moves. Returns
// false, with the view's crop unchanged, when there is no view or the result would leave the
// bounds.
Boolean CAdvMain::SetCropWH(unsigned char inWidthField, double inPixels, CImageView* inView,
                            unsigned char inRedraw) {
  CImageView* view = inView ? inView : (sMainUI ? sMainUI->GetImageView(false) : nullptr);
  if (!view) return false;
  const long rotation = view->GetRotate();
  const bool mirror = view->GetMirror();
  CImage* image = view->GetImage();
  const double output = inView && sMainUI ? double(sMainUI->GetOutputResolution(image))
                                          : double(CapWhole(ICAP_XRESOLUTION));
  const double preview = PreviewResolutionOf(view);
  const double len = ConvertRes_(inPixels, output, preview);

  TRect<double> crop, bounds;
  view->GetCropRect(crop);
  if (sMainUI && sMainUI->IsZoomInMode()) {
    bounds = GetPreviewArea(view);
    double w = ConvertRes_(bounds.Width(), preview, output);
    double h = ConvertRes_(bounds.Height(), preview, output);
    // The previewed area is rounded to whole output pixels and converted back, so a limit
    // expressed in whole pixels agrees with the bound. From 100 to 300 dpi, a width of 333.4 gives
    // 1000.2, then 1000, and returns as about 333.33.
    CImageValue::RoundValue(w, 0);
    CImageValue::RoundValue(h, 0);
    bounds.right = bounds.left + ConvertRes_(w, output, preview);
    bounds.bottom = bounds.top + ConvertRes_(h, output, preview);
  } else {
    GetMaxAreaSize(EColorMode(CapWhole(kCapColorMode)), (unsigned long)preview, nullptr, nullptr,
                   &bounds, image, false);
  }
  // An empty crop stands for the whole area, so the typed side is measured from that area's edges.
  if (crop.IsEmpty()) crop = bounds;
  const double r = Ratio(view);
  const bool ratio = r != 0;
  // These read the live rectangle. Each case must therefore move the typed edge first, so that the
  // dependent side is computed from the new length and not the old one.
  auto W = [&crop] { return crop.Width(); };
  auto H = [&crop] { return crop.Height(); };
  // One edge moves; with a ratio the other side follows.
  switch (rotation) {
    // Unmirrored, the left and top edges hold still; mirrored, the right edge does, as it is the
    // one seen at the left. With ratio 0.5, left 10, top 20 and a length of 200, the right edge
    // goes to 210 and the bottom to 120.
    case 0:
      if (inWidthField) {
        if (mirror)
          crop.left = crop.right - len;
        else
          crop.right = crop.left + len;
        if (ratio) crop.bottom = crop.top + W() * r;
      } else {
        crop.bottom = crop.top + len;
        if (ratio) {
          if (mirror)
            crop.left = crop.right - H() / r;
          else
            crop.right = crop.left + H() / r;
        }
      }
      break;
    case 1:
      // After a quarter turn the width seen on screen is the rectangle's vertical side, so the
      // width field moves the top edge and the horizontal side follows by multiplying with the
      // ratio.
      if (inWidthField) {
        crop.top = crop.bottom - len;
        if (ratio) {
          if (mirror)
            crop.left = crop.right - H() * r;
          else
            crop.right = crop.left + H() * r;
        }
      } else {
        if (mirror)
          crop.left = crop.right - len;
        else
          crop.right = crop.left + len;
        if (ratio) crop.top = crop.bottom - W() / r;
      }
      break;
    case 2:
      // Half a turn keeps the sides but exchanges the held edges with those of the upright case:
      // now the right and bottom stay, or the left when mirrored.
      if (inWidthField) {
        if (mirror)
          crop.right = crop.left + len;
        else
          crop.left = crop.right - len;
        if (ratio) crop.top = crop.bottom - W() * r;
      } else {
        crop.top = crop.bottom - len;
        if (ratio) {
          if (mirror)
            crop.right = crop.left + H() / r;
          else
            crop.left = crop.right - H() / r;
        }
      }
      break;
    // Takes rotation 3: the sides are exchanged as in rotation 1, but the opposite edges stay
    // fixed.
    default:
      if (inWidthField) {
        crop.bottom = crop.top + len;
        if (ratio) {
          if (mirror)
            crop.right = crop.left + H() * r;
          else
            crop.left = crop.right - H() * r;
        }
      } else {
        if (mirror)
          crop.right = crop.left + len;
        else
          crop.left = crop.right - len;
        if (ratio) crop.bottom = crop.top + W() / r;
      }
      break;
  }
  // True when the typed side is the rectangle's horizontal one. Without a ratio just that
  // direction is tested, so a crop already out of bounds in the other direction does not block the
  // entry.
  const bool horizontal = (rotation == 1 || rotation == 3) ? !inWidthField : bool(inWidthField);
  if (horizontal || ratio) {
    if (!(bounds.left <= crop.left && crop.right <= bounds.right)) return false;
  }
  if (!horizontal || ratio) {
    if (!(bounds.top <= crop.top && crop.bottom <= bounds.bottom)) return false;
  }
  // No broadcaster guard here, unlike in the correction methods: this is a real change, and the
  // view's listeners have to learn of it.
  view->SetCropRect(crop, inRedraw);
  return true;
}

void CAdvMain::AdjustMaximumCrop(CImageValue const& inWidth, CImageValue const& inHeight) {
  CImageView* view = sMainUI ? sMainUI->GetImageView(false) : nullptr;
  if (!view) return;
  TRect<double> crop;
  view->GetCropRect(crop);
  if (crop.IsEmpty()) return;
  const TRect<double> scan = sMainUI->GetPreviewScanRect();
  const double preview = PreviewResolutionOf(view);
  const double output = double(CapWhole(ICAP_XRESOLUTION));
  double mw = 0, mh = 0;
  if (sMainUI->IsZoomInMode()) {
    mw = ConvertRes_(scan.Width(), preview, output);
    mh = ConvertRes_(scan.Height(), preview, output);
  } else {
    GetMaxAreaSize(EColorMode(CapWhole(kCapColorMode)), (unsigned long)output, &mw, &mh, nullptr,
                   view->GetImage(), false);
  }
  const UInt32 units = CapWhole(kCapCustomUnits);
  const short d = Decimals(units);
  // When both sides equal the maximum at the displayed precision, the crop is meant to be the full
  // area. Replacing it with the scan rectangle removes the fractions of a preview pixel that
  // conversion left at its edges.
  if (CImageValue::Compare(PixelValue(mw, output), inWidth, units, d, true) &&
      CImageValue::Compare(PixelValue(mh, output), inHeight, units, d, true)) {
    // The caller is already handling a crop change, so this one must not be announced again.
    StStopBroadcaster quiet(view);
    view->SetCropRect(scan, false);
  }
}

Boolean CAdvMain::CorrectMinCropSize(double inWidth, double inHeight) {
  // Both sides at zero mean no crop, which stands for the whole area and needs no minimum. A crop
  // with just one side at zero goes on to be corrected.
  if (std::fabs(inWidth) < kEpsilon && std::fabs(inHeight) < kEpsilon) return false;
  CImageView* view = sMainUI ? sMainUI->GetImageView(false) : nullptr;
  const double preview = PreviewResolutionOf(view);
  double minW = 0, minH = 0, mw = 0, mh = 0;
  MinCropAt(preview, minW, minH);
  GetMaxAreaSize(EColorMode(CapWhole(kCapColorMode)), (unsigned long)preview, &mw, &mh, nullptr,
                 nullptr, false);
  const double r = Ratio(view);
  const bool turned = IsTurned(view);
  double w = inWidth, h = inHeight;
  bool changed = false;
  // Compared as whole preview pixels, so a shortfall that rounding hides is ignored: 15.7 against
  // a minimum of 16 passes.
  if (Round_(minH) > Round_(h)) {
    h = minH;
    // With a ratio the other side grows along: at 0.5 upright, a height of 10 under a minimum of
    // 16 becomes 16 and the width 32. If the width is already at its maximum, the height is
    // derived from that maximum instead.
    if (r != 0) {
      if (w >= mw) {
        h = turned ? mw / r : mw * r;
        if (Round_(minH) > Round_(h)) w = turned ? h * r : h / r;
      } else {
        w = turned ? h * r : h / r;
      }
    }
    changed = true;
  }
  // Tests the width as the height step left it, so growth from the ratio above can already have
  // satisfied this minimum.
  if (Round_(minW) > Round_(w)) {
    w = minW;
    if (r != 0) {
      if (h >= mh) {
        w = turned ? mh * r : mh / r;
        if (Round_(minW) > Round_(w)) h = turned ? w / r : w * r;
      } else {
        h = turned ? w / r : w * r;
      }
    }
    changed = true;
  }
  if (changed && view) {
    StStopBroadcaster quiet(view);
    view->SetCropSize(w, h, false);
  }
  return changed;
}

// Refits the crop and the stored size to the current output resolution, keeping the physical size:
// the centimetres lead and the pixels are computed anew. Both arguments are overwritten with the
// stored values first, so they serve as outputs; without a view they stay as passed.
void CAdvMain::SetAdjustResolutionCrop(CImageValue& ioWidth, CImageValue& ioHeight,
                                       CImageView* inView) {
  CImageView* view = inView ? inView : (sMainUI ? sMainUI->GetImageView(false) : nullptr);
  if (!view) return;
  CImage* image = view->GetImage();
  const double preview = PreviewResolutionOf(view);
  const long index = FrameIndexOf(view);
  const double output = inView && sMainUI ? double(sMainUI->GetOutputResolution(image))
                                          : double(CapWhole(ICAP_XRESOLUTION));
  GetImageValue(ioWidth, ioHeight, index);

  TRect<double> bounds;
  GetMaxAreaSize(EColorMode(CapWhole(kCapColorMode)), (unsigned long)preview, nullptr, nullptr,
                 &bounds, image, false);
  double minW = 0, minH = 0;
  MinCropAt(preview, minW, minH);

  TRect<double> crop;
  view->GetCropRect(crop);
  // A crop with no extent in either direction is made fully empty, so that it stands for the whole
  // area instead of being widened to the minimum.
  if (crop.Width() < kEpsilon || crop.Height() < kEpsilon) {
    crop.Empty();
  } else {
    const double scale = preview == 0 ? 3200.0 / 48 : preview;
    const double wp = CmToInch_(ioWidth.GetCm(-1, false)) * scale;
    const double hp = CmToInch_(ioHeight.GetCm(-1, false)) * scale;
    if (std::fabs(wp - crop.Width()) < kEpsilon) crop.right = crop.left + wp;
    if (std::fabs(hp - crop.Height()) < kEpsilon) crop.bottom = crop.top + hp;
    TRect<double> inside = crop;
    inside.SectRect(bounds);
    // A crop with no overlap keeps its rectangle, because adopting the empty overlap would turn it
    // into a crop of the whole area.
    if (!inside.IsEmpty()) crop = inside;
    // The minimum is applied after the clipping, since clipping can leave less than the minimum.
    crop.right = crop.left + Max_(crop.Width(), minW);
    crop.bottom = crop.top + Max_(crop.Height(), minH);
  }
  {
    StStopBroadcaster quiet(view);
    view->SetCropRect(crop, false);
  }
  // Centimetres do not depend on the resolution, so 2.54 cm become 600 pixels at 600 dpi whatever
  // the pixel count was before.
  ioWidth.SetPx(output * CmToInch_(ioWidth.GetCm(-1, false)), -1);
  ioHeight.SetPx(output * CmToInch_(ioHeight.GetCm(-1, false)), -1);

  if (!bounds.IsEmpty()) {
    TRect<double> outBounds, outCrop;
    GetContrastBounds<double>(short(preview), bounds, short(output), outBounds);
    GetContrastBounds<double>(short(preview), crop, short(output), outCrop);
    // An empty crop takes its position from the bounds, so the size below is measured from the
    // area's own corner.
    if (outCrop.IsEmpty()) outCrop = outBounds;
    outCrop.right = outCrop.left + ioWidth.GetPx(-1, false);
    outCrop.bottom = outCrop.top + ioHeight.GetPx(-1, false);
    TRect<double> inside = outCrop;
    inside.SectRect(outBounds);
    // Trims the pixel sizes to the part that lies inside the area from the crop's position on;
    // with no overlap they are left as computed.
    if (!inside.IsEmpty()) {
      ioWidth.SetPx(inside.Width(), -1);
      ioHeight.SetPx(inside.Height(), -1);
    }
    double minWo = 0, minHo = 0;
    MinCropAt(output, minWo, minHo);
    // Done last, so the minimum wins over the trimming above.
    ioWidth.SetPx(Max_(minWo, ioWidth.GetPx(-1, false)), -1);
    ioHeight.SetPx(Max_(minHo, ioHeight.GetPx(-1, false)), -1);
  }
  SetImageValue(ioWidth, ioHeight, index);
}

void CAdvMain::CheckMaxCrop(COutputSizeItem*, TRect<double> const& inBound, TRect<double>& ioCrop) {
  // An empty crop needs no limit, and one already inside keeps its exact edges. Otherwise sliding
  // is tried first, as it can preserve the size; the overlap is used when the crop still sticks
  // out.
  if (ioCrop.IsEmpty() || IsInside(ioCrop, inBound)) return;
  ResetCropIntoRect(ioCrop, inBound);
  if (IsInside(ioCrop, inBound)) return;
  TRect<double> inside = inBound;
  inside.SectRect(ioCrop);
  ExpandRectSelf(inside, ioCrop);
}

void CAdvMain::CheckMinCrop(COutputSizeItem* inItem, CImageView* inView,
                            TRect<double> const& inBound, TRect<double>& ioCrop) {
  // Where the crop may be removed, an empty one is valid and must not be filled up to the minimum.
  if (!inItem || !inView || IsRemovableCropMode(inItem)) return;
  double minW = 0, minH = 0;
  MinCropAt(sMainUI ? sMainUI->GetPreviewDPI() : 0, minW, minH);
  if (ioCrop.IsEmpty() || ioCrop.Width() < minW || ioCrop.Height() < minH) {
    if (!inItem->IsFreeCropItem()) {
      double iw = inItem->GetWidth(), ih = inItem->GetHeight();
      // The item's proportions are exchanged to match the current orientation before they shape
      // the crop.
      if (GetCurrentSwapMode(inView->GetImage(), -1)) Swap_(iw, ih);
      // The shorter side gets the minimum and the longer one follows the item's proportions, so
      // neither falls short when both minimums are equal: a 4 by 6 item with a minimum of 16
      // becomes 16 by 24.
      if (iw < ih) {
        ioCrop.right = ioCrop.left + minW;
        ioCrop.bottom = ioCrop.top + minW * ih / iw;
      } else {
        ioCrop.bottom = ioCrop.top + minH;
        ioCrop.right = ioCrop.left + minH * iw / ih;
      }
    } else {
      if (ioCrop.Width() < minW) ioCrop.right = ioCrop.left + minW;
      if (ioCrop.Height() < minH) ioCrop.bottom = ioCrop.top + minH;
    }
  }
  // Growth goes to the right and downwards and can cross the bound, so the crop is moved back
  // afterwards.
  ResetCropIntoRect(ioCrop, inBound);
}

void CAdvMain::ResetCropIntoRect(TRect<double>& ioCrop, TRect<double> const& inBound) {
  // The top and left are settled first by sliding. A crop that is too long then sticks out at the
  // bottom or right, which the two calls at the end detect.
  if (ioCrop.top < inBound.top) ioCrop.OffsetRect(0, inBound.top - ioCrop.top);
  if (ioCrop.left < inBound.left) ioCrop.OffsetRect(inBound.left - ioCrop.left, 0);
  const bool zoomed = sMainUI && sMainUI->IsZoomInMode();
  // Too long on one side: slide it back, or shrink it when it cannot fit.
  auto fit = [&](bool pastEnd, double over, bool vertical) {
    if (!pastEnd) return;
    // A copy tries whether the crop can fit once shifted, so the real one is changed in one step.
    // With a bound of 0 to 100, a crop from 50 to 120 is 20 over and slides to 30 to 100.
    TRect<double> shifted = ioCrop;
    inBound.ShiftRect(shifted);
    if (IsInside(shifted, inBound)) {
      if (vertical)
        ioCrop.OffsetRect(0, -over);
      else
        ioCrop.OffsetRect(-over, 0);
    } else {
      TRect<double> area = inBound;
      // While zoomed in, the overlap is taken from the crop where it stands; otherwise from its
      // shifted copy.
      area.SectRect(zoomed ? ioCrop : shifted);
      ExpandRectSelf(area, ioCrop);
    }
  };
  fit(ioCrop.bottom > inBound.bottom, ioCrop.bottom - inBound.bottom, true);
  // The arguments are evaluated after the vertical call, so this sees any change that call made to
  // the width.
  fit(ioCrop.right > inBound.right, ioCrop.right - inBound.right, false);
}

void CAdvMain::ExpandRectSelf(TRect<double> inArea, TRect<double>& ioCrop) {
  ioCrop.ExpandRect(inArea, false);
  if (!IsFilmThumbnailMode() || !sMainUI) return;
  CImageView* view = sMainUI->GetImageView(false);
  CImage* image = view ? view->GetImage() : nullptr;
  // For a film frame whose default rotation is 3, the crop is lined up with the right edge of the
  // area instead.
  if (image && image->GetDefaultRotate() == 3) ioCrop.OffsetRect(inArea.right - ioCrop.right, 0);
}

Boolean CAdvMain::IsRemovableCropMode(COutputSizeItem* inItem) {
  const bool frames = IsFilmThumbnailMode();
  // Outside film frames, a zoomed preview and film scanning both need a crop. Otherwise it may be
  // removed when there is no item or the item is free.
  if (!frames && sMainUI && sMainUI->IsZoomInMode()) return false;
  if (!frames && CapWhole(ICAP_LIGHTPATH) == 1) return false;
  return !inItem || inItem->IsFreeCropItem();
}

Boolean CAdvMain::IsForceResetCrop(COutputSizeItem* inItem) {
  CImageView* view = sMainUI ? sMainUI->GetImageView(false) : nullptr;
  if (!view || !sMainUI->IsAvailableCropMode()) return false;
  TRect<double> crop;
  view->GetCropRect(crop);
  // An existing crop is never replaced; the answer can be true for an empty one alone.
  if (!crop.IsEmpty()) return false;
  const bool fixed = inItem && !inItem->IsFreeCropItem();
  // A fixed item needs a frame of its size, and film without thumbnails needs one to tell which
  // part to scan.
  return fixed || (CapWhole(ICAP_LIGHTPATH) == 1 && CapWhole(kCapThumbnail) == 0);
}

// Selects a document size by its list position: it asks first if a preview would be lost, then
// sets the capability and the menu, applies the size to the window and refreshes the controls. A
// position of -1 means no entry and does nothing.
void CAdvMain::OnPaperSize(long inPosition, unsigned char inApply, unsigned char inResetTone,
                           unsigned char inClearCrop, unsigned char inConfirm) {
  if (inPosition == -1) return;
  StDisableDrawInfo noDraw(CInfoWindow::GetInfoWindow());
  // Read before the capability is changed, because the comparison in the apply step below needs
  // the former position.
  const long current = mSupportedSizeItems->GetIndex(CapWhole(ICAP_SUPPORTEDSIZES));
  if (inConfirm) {
    StStopListener deaf(this);
    if (inPosition != current && sMainUI && sMainUI->GetImage(false)) {
      // Another document size loses the preview: the user decides.
      UDesktop::Deactivate();
      const SInt16 answer = ShowMessage(kErrLosePreview, nullptr, false, true);
      UDesktop::Activate();
      if (answer == 0) {
        // Puts the menu back to the former size without applying it. The position now equals the
        // current one, so the nested call cannot ask again.
        OnPaperSize(current, false, true, true, true);
        return;
      }
    }
  }
  {
    StDisableUpdate frozen(sMainUI);
    // Setting the menu could otherwise come back to this panel as a new choice by the user.
    StStopListener deaf(this);
    // A position the table lacks leaves the capability unchanged.
    if (const UInt32* code = mSupportedSizeItems->GetValue(inPosition))
      CCapMgr::SetCapValue(ICAP_SUPPORTEDSIZES, CapValue(*code), TWTY_UINT32);
    LView* page = Page();
    if (page) {
      StHideItem hidden(page, long(Fcc("aPSz")));
      UUI::SetValue(page, long(Fcc("aPSz")), inPosition);
    }
  }
  if (inApply && sMainUI)
    sMainUI->SetPaperSize(inResetTone, inResetTone, inClearCrop,
                          inApply && inResetTone && inClearCrop && inPosition != current);
  if (CInfoWindow* palette = CInfoWindow::GetInfoWindow()) palette->UpdateInfo(Fcc("PSiz"));
  if (sMainUI) sMainUI->UpdateControls();
}
