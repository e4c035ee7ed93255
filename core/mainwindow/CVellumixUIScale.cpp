// The main window's side of the output scale: the largest scale a resolution
// allows, the automatic scale that makes a film frame fill a standard photo
// print, the saved scale pair of the two page modes, and their resets.

#include <algorithm>
#include <cmath>

#include "core/advanced/CAdvMain.h"
#include "core/base/InterfaceLanguage.h"
#include "core/device/CScanner.h"
#include "core/image/CImage.h"
#include "core/mainwindow/CVellumixUI.h"
#include "core/mainwindow/SupportedSizes.h"
#include "core/multicrop/CThumbnailListView.h"
#include "core/twain/CapabilityIds.h"
#include "core/twain/CapabilityStore.h"
#include "core/twain/Twain.h"

namespace {

// The reference print of the automatic scale, in 1/1200 inch, found by its
// size code in the tables of the interface language.
SPaperSize ReferencePrint() {
  const bool japanese = vx::IsJapaneseInterface();
  const UInt32* codes = japanese ? sSupportedSizeTableJap : sSupportedSizeTable;
  const UInt32 count = japanese ? sSupportedSizeTableJapCount : sSupportedSizeTableCount;
  const SPaperSize* sizes = japanese ? sPaperSizeTableJap : sPaperSizeTable;
  const UInt32 code = japanese ? 5 : 16;
  for (UInt32 i = 0; i < count; ++i)
    if (codes[i] == code) return sizes[i];
  return SPaperSize{4800, 7200};
}

UInt32 XResolution() { return UInt32(CCapMgr::GetCapValue(ICAP_XRESOLUTION, TWTY_UINT32)); }

// A ratio as a whole percent: a fraction of 0.1 or more rounds up.
UInt32 RoundUpPercent(double inValue) {
  const double value = inValue + 0.9;
  if (!(value > 0)) return 0;
  if (value >= 4294967295.0) return 4294967295u;
  return UInt32(value);
}

bool IsThumbnailMode() {
  return CCapMgr::GetCapValue(ICAP_LIGHTPATH, -1) == 1 &&
         CCapMgr::GetCapValue(kCapThumbnail, -1) != 0;
}

}  // namespace

long CVellumixUI::CalculateScaleMax(long inResolution) {
  const long base = CScanner::GetDPI(kResScaleLimit, 0);
  long m = std::max(inResolution, base);
  if (base > 300 && inResolution <= 300) m = 300;
  return long(960000u / UInt32(m > 0 ? m : 1));
}

long CVellumixUI::ScaleAutoAdjust(CImage* inImage, UInt8 inApply) {
  const UInt32 r = XResolution();
  UInt32 scale = 100;
  if (inImage && long(r) <= CScanner::GetDPI(kResScaleUpperLimit, 0)) {
    const double from = inImage->GetResolution();
    const UInt32 w = UInt32(ConvertRes_(double(inImage->GetWidth()), from, double(r)));
    const UInt32 h = UInt32(ConvertRes_(double(inImage->GetHeight()), from, double(r)));
    const UInt32 maximum = UInt32(CalculateScaleMax(long(r)));
    if (w == 0 || h == 0) {
      // Nothing to fill the print with: the largest scale, without dividing.
      scale = maximum;
    } else {
      SPaperSize print = ReferencePrint();
      if ((w > h && print.width < print.height) || (w < h && print.width > print.height))
        std::swap(print.width, print.height);
      const UInt32 pw = UInt32(ConvertRes_(double(print.width), 1200.0, double(r)));
      const UInt32 ph = UInt32(ConvertRes_(double(print.height), 1200.0, double(r)));
      const UInt32 sx = RoundUpPercent(double(pw) * 100 / w);
      const UInt32 sy = RoundUpPercent(double(ph) * 100 / h);
      scale = std::min(std::max(sx, sy), maximum);
    }
  }
  if (inApply && inImage) inImage->SetScale(scale);
  return long(scale);
}

void CVellumixUI::ChangeScale() {
  StDisableUpdate noUpdate(this);
  mSavedScale = MakeUInt32_(LoWord_(mSavedScale), HiWord_(mSavedScale));
  long scale = HiWord_(mSavedScale);
  if (CImage* current = GetImage(0)) {
    for (long i = 1; i <= GetImageCount(); ++i)
      if (CImage* image = GetIndImage(i)) image->ScaleChange();
    scale = long(current->GetScale());
  }
  if (CAdvMain* advanced = OutputAdvMain()) advanced->OnScaleArrow(scale, false, false);
}

void CVellumixUI::ResetSavedScale() { mSavedScale = MakeUInt32_(100, 100); }

void CVellumixUI::AllResetScale() {
  ResetSavedScale();
  if (CImage* current = GetImage(0)) current->ResetScale();
}

Boolean CVellumixUI::ImageScaleResolution() {
  if (CCapMgr::GetCapValue(ICAP_LIGHTPATH, -1) != 1) return false;
  const double r = XResolution();
  const long limit = CScanner::GetDPI(kResImageScaleLimit, 0);
  auto tooHigh = [r, limit](const CImage* image) {
    return image && std::lround(r * image->GetScale() / 100) > limit;
  };
  if (!IsThumbnailMode()) return tooHigh(GetImage(0));
  for (long i = 1; i <= GetImageCount(); ++i)
    if (CThumbnailListView::IsSelect(i) && tooHigh(GetIndImage(i))) return true;
  return false;
}
