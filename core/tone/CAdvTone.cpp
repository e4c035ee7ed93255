#include "core/tone/CAdvTone.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <new>
#include <utility>

#include "core/base/ColorModes.h"
#include "core/base/MessageQueue.h"
#include "core/image/CImage.h"
#include "core/tone/ToneMessages.h"
#include "core/twain/CapabilityIds.h"
#include "core/twain/CapabilityStore.h"
#include "core/uikit/UIGuards.h"
#include "platform/classlib/LException.h"

CPageAdvanced* CAdvTone::sPageAdvanced = nullptr;
CVellumixUI* CAdvTone::sMainUI = nullptr;

namespace {

constexpr long kCurveEntries = 0x10000;
enum { kFullRed, kFullGreen, kFullBlue, kHistRed, kHistGreen, kHistBlue, kNeutral };

CToneMainWindow* sToneMainWindow = nullptr;

const UInt8* IdentityBytes() {
  static const auto table = [] {
    std::array<UInt8, 256> t{};
    for (int i = 0; i < 256; ++i) t[size_t(i)] = UInt8(i);
    return t;
  }();
  return table.data();
}

const UInt16* IdentityWords() {
  // Kept with the library, not on the heap (a host that unloads the source
  // would lose it each time), and made in place (no copy on a worker's
  // small stack).
  static const struct Table {
    UInt16 words[kCurveEntries];
    Table() {
      for (long i = 0; i < kCurveEntries; ++i) words[i] = UInt16(i);
    }
  } table;
  return table.words;
}

bool IsColorToneMode() { return IsColorMode(SInt32(CCapMgr::GetCapValue(kCapColorMode, -1))); }

}  // namespace

void ThrowToneToolsUnavailable() {
  throw LException(kErrToneToolsUnavailable, "the tone windows are not available");
}

void CAdvTone::SetToneMainWindow(CToneMainWindow* window) { sToneMainWindow = window; }

CToneMainWindow* CAdvTone::GetToneMainWindow() { return sToneMainWindow; }

CAdvTone::CAdvTone(CPageAdvanced* page) {
  for (auto& curve : mCurves) {
    curve.reset(new (std::nothrow) UInt16[kCurveEntries]);
    ThrowIfMemFail_(curve.get());
  }
  UImage::GetDefaultParam(&mDefaultParam);
  SToneParam param;
  GetToneParam(param, kCurveEntries);
  UImage::MakeToneCurve(param, mCurves[kNeutral].get(), nullptr, nullptr, kCurveEntries,
                        sToneMainWindow ? sToneMainWindow->GetWindingParam() : nullptr);
  for (int c = kFullRed; c < kNeutral; ++c)
    std::copy_n(mCurves[kNeutral].get(), kCurveEntries, mCurves[c].get());
  // sMainUI follows the main window's own static once the window sets it.
  sPageAdvanced = page;
}

CAdvTone::~CAdvTone() { sPageAdvanced = nullptr; }

void CAdvTone::Initialize() {
  StDisableCalcTone disable(this);
  if (!sToneMainWindow) return;
  if (CImageView* preview = sToneMainWindow->GetImageView()) preview->AddListener(this);
}

void CAdvTone::SetTargetImage(CImage* image, CImageView* view) {
  mTargetImage = image;
  mTargetView = view;
}

CImage* CAdvTone::GetTargetImage(CImage** image, CImageView** view) {
  CImage* found = mTargetImage;
  if (!found && mTargetView) found = mTargetView->GetImage();
  if (!found && sToneMainWindow) found = sToneMainWindow->GetImage();
  CImageView* foundView = mTargetView;
  if (!foundView && sToneMainWindow) foundView = sToneMainWindow->GetImageView();
  if (image) *image = found;
  if (view) *view = foundView;
  return found;
}

CImageView* CAdvTone::GetTargetImageView() {
  return sToneMainWindow ? sToneMainWindow->GetImageView() : nullptr;
}

EViewState CAdvTone::GetViewState() {
  CImageView* view = GetTargetImageView();
  return view ? view->GetViewState() : viewState_Crop;
}

void CAdvTone::SetViewState(EViewState state) {
  if (CImageView* view = GetTargetImageView()) view->SetViewState(state);
}

void CAdvTone::GetToneParam(SToneParam& param, unsigned long size) {
  param = mDefaultParam;
  // The curve editor's tables at their defaults are the identity.
  for (auto& table : param.levelTable)
    table = size <= 256 ? static_cast<void*>(const_cast<UInt8*>(IdentityBytes()))
                        : static_cast<void*>(const_cast<UInt16*>(IdentityWords()));
}

void CAdvTone::GetToneCurve16(UInt16** red, UInt16** green, UInt16** blue, UInt16** histRed,
                              UInt16** histGreen, UInt16** histBlue) {
  // At the defaults every buffer holds the neutral curve since construction.
  UInt16** outputs[] = {red, green, blue, histRed, histGreen, histBlue};
  for (int c = kFullRed; c < kNeutral; ++c)
    if (outputs[c]) *outputs[c] = mCurves[c].get();
}

void CAdvTone::GetToneCurve16(void* record, UInt16** red, UInt16** green, UInt16** blue,
                              UInt16** histRed, UInt16** histGreen, UInt16** histBlue) {
  if (record && !EqualToneInfo(*static_cast<const SToneInfo*>(record))) ThrowToneToolsUnavailable();
  GetToneCurve16(red, green, blue, histRed, histGreen, histBlue);
}

void CAdvTone::GetMonitorGamma(double* gamma) {
  std::copy_n(mDefaultParam.gamma, kToneChannels, gamma);
}

void CAdvTone::SendToneParam() {
  SToneParam param;
  GetToneParam(param, 256);
  CMessageHandler::SendToAll(kMsgAfterToneParam, reinterpret_cast<unsigned long>(&param), 0);
}

void CAdvTone::OnCalcToneCurve(unsigned char refresh) {
  if (CalcToneDisabled()) return;
  UInt16 *red, *green, *blue, *histRed, *histGreen, *histBlue;
  GetToneCurve16(&red, &green, &blue, &histRed, &histGreen, &histBlue);
  CImageView* view = nullptr;
  if (CImage* image = GetTargetImage(nullptr, &view)) {
    if (mSetToneDisabled.Get() <= 0) {
      SToneInfo info;
      GetDefaultToneInfo(info);
      const auto* old = static_cast<const SToneInfo*>(image->GetToneInfo());
      if (old && image->GetToneInfoSize() >= sizeof(SToneInfo)) info.reserved = old->reserved;
      image->SetToneInfo(&info, sizeof info);
    }
    image->SetHistCurve(histRed, histGreen, histBlue);
    image->SetToneCurve(red, green, blue, refresh);
    if (refresh) {
      if (sToneMainWindow) sToneMainWindow->RefreshImage(view);
      UpdateHistogram(0);
    }
  }
  SendToneParam();
}

void CAdvTone::UpdateHistogram(unsigned char flag) {
  auto image = reinterpret_cast<unsigned long>(GetTargetImage(nullptr, nullptr));
  CMessageHandler::SendToAll(kMsgUpdateHistogramLevels, image, flag);
  CMessageHandler::SendToAll(kMsgUpdateHistogramAfter, image, flag);
  CMessageHandler::SendToAll(kMsgUpdateHistogramThreshold, image, flag);
}

void CAdvTone::GetToneInfo(SToneInfo& info) {
  const SInt32 reserved = info.reserved;
  double inverse[kToneChannels];
  std::copy_n(info.inverseGamma, kToneChannels, inverse);
  GetDefaultToneInfo(info);
  info.reserved = reserved;
  std::copy_n(inverse, kToneChannels, info.inverseGamma);
}

void CAdvTone::GetDefaultToneInfo(SToneInfo& info) {
  std::memset(&info, 0, sizeof info);
  info.tag = IsColorToneMode() ? kToneTagColor : kToneTagGray;
  info.version = kToneInfoVersion;
  info.reserved = -1;
  SToneParam defaults;
  UImage::GetDefaultParam(&defaults);
  for (int c = 0; c < kToneChannels; ++c) {
    info.brightness[c] = SInt32(defaults.brightness[c]);
    info.contrast[c] = SInt32(defaults.contrast[c]);
    info.gamma[c] = defaults.gamma[c];
    info.black[c] = defaults.black[c];
    info.middle[c] = defaults.middle[c];
    info.white[c] = defaults.white[c];
    info.gray[c] = defaults.grayBalance[c];
    info.points[c][1] = Point{255, 255};
    info.pointCount[c] = 2;
    info.preset[c] = 1;
    info.inverseGamma[c] = 1.0 / defaults.gamma[c];
  }
}

bool CAdvTone::EqualToneInfo(const SToneInfo& info) {
  SToneInfo current;
  GetToneInfo(current);
  if (info.version != kToneInfoVersion || info.tag != current.tag) return false;
  for (int c = 0; c < kToneChannels; ++c) {
    if (info.brightness[c] != current.brightness[c] || info.contrast[c] != current.contrast[c] ||
        info.gamma[c] != current.gamma[c] || info.black[c] != current.black[c] ||
        info.middle[c] != current.middle[c] || info.white[c] != current.white[c] ||
        info.pointCount[c] != current.pointCount[c])
      return false;
    for (int i = 0; i < current.pointCount[c]; ++i)
      if (info.points[c][i].v != current.points[c][i].v ||
          info.points[c][i].h != current.points[c][i].h)
        return false;
  }
  return true;
}

bool CAdvTone::SetToneInfo(const SToneInfo& info, unsigned char noCalc, unsigned char withChannel) {
  const bool color = IsColorToneMode();
  if (info.version != kToneInfoVersion || info.tag != (color ? kToneTagColor : kToneTagGray))
    return false;
  // Only the windows' defaults can be held without the windows.
  if (!EqualToneInfo(info)) ThrowToneToolsUnavailable();
  {
    StDisableCalcTone noCalcTone(this);
    StDisableSetTone noSetTone(this);
    CMessageHandler::SendToAll(kMsgSetToneInfo, reinterpret_cast<unsigned long>(&info),
                               withChannel);
    SendToneParam();
  }
  if (!noCalc) OnCalcToneCurve(1);
  return true;
}

void CAdvTone::UpdateToneInfo(short) {
  CImage* image = GetTargetImage(nullptr, nullptr);
  if (!image) return;
  const auto* stored = static_cast<const SToneInfo*>(image->GetToneInfo());
  if (stored && image->GetToneInfoSize() >= sizeof(SToneInfo)) {
    SToneInfo copy;
    std::memcpy(&copy, stored, sizeof copy);
    SetToneInfo(copy, 0, 1);
  } else {
    ToneAllReset();
  }
}

void CAdvTone::GetToneInfoSwapHostToBig(SToneInfo* info) { CImage::GetToneInfoSwapHostToBig(info); }

void CAdvTone::SetToneInfoSwapBigToHost(SToneInfo* info) { CImage::SetToneInfoSwapBigToHost(info); }

void CAdvTone::ToneAllReset() {
  StStopListener quiet(this);
  {
    StDisableCalcTone noCalcTone(this);
    for (SInt32 message :
         {kMsgToneResetBriCont, kMsgToneResetGamma, kMsgToneResetLevels, kMsgToneResetCurve})
      CMessageHandler::SendToAll(message, 0, 0);
    if (CImageView::IsPointToolMode(GetViewState())) SetViewState(viewState_Crop);
  }
  OnCalcToneCurve(1);
}

void CAdvTone::OnAllReset() {
  StStopListener quiet(this);
  ToneAllReset();
  CImageView* view = nullptr;
  CImage* image = GetTargetImage(nullptr, &view);
  if (image) image->ImageProcessing(0, image->GetHeight(), true, true);
  UpdateHistogram(image ? 0 : 1);
  if (sToneMainWindow) {
    sToneMainWindow->RefreshImage(view);
    sToneMainWindow->UpdateControlsForAutoTone();
  }
}

void CAdvTone::OnAutoTone() {
  if (AutoToneDisabled()) return;
  CImage* image = GetTargetImage(nullptr, nullptr);
  if (image && CCapMgr::GetCapValue(kCapColorMode, -1) != 0 &&
      CCapMgr::GetCapValue(kCapColorSetting, -1) == 0) {
    // Without the analysis automatic tone ends as a failed one does: off,
    // and the image keeps its base curves.
    CCapMgr::SetCapValue(kCapStadProcessing, 0, -1);
    image->ApplySTADGamma(false, true);
    UpdateHistogram(0);
  }
  if (sToneMainWindow) sToneMainWindow->UpdateControlsForAutoTone();
}

void CAdvTone::OnAutoToneReset() {
  StStopListener quiet(this);
  CImageView* view = nullptr;
  GetTargetImage(nullptr, &view);
  CCapMgr::SetCapValue(kCapStadProcessing, 0, -1);
  if (view && view->GetImage()) {
    view->GetImage()->ApplySTADGamma(false, true);
    if (sToneMainWindow) sToneMainWindow->RefreshImage(view);
    UpdateHistogram(0);
  }
  if (sToneMainWindow) sToneMainWindow->UpdateControlsForAutoTone();
}

void CAdvTone::GetStadRect(CImageView* view, SPoly* poly) {
  TRect<double>& area = poly->bounds;
  area.Empty();
  CImage* image = view ? view->GetImage() : nullptr;
  if (!image) return;
  const TRect<double> bounds(image->GetBounds());
  view->GetNearestCrop(&area);
  if (area.IsEmpty()) area = bounds;
  area.OffsetRect(-bounds.left, -bounds.top);
  area.right = area.left + std::trunc(area.right - area.left);
  area.bottom = area.top + std::trunc(area.bottom - area.top);
  if (area.right > bounds.Width()) area.OffsetRect(bounds.Width() - area.right, 0);
  if (area.bottom > bounds.Height()) area.OffsetRect(0, bounds.Height() - area.bottom);
  if (area.left > area.right) std::swap(area.left, area.right);
  if (area.top > area.bottom) std::swap(area.top, area.bottom);
  const double rows = image->GetImageHeight();
  if (area.bottom > rows) {
    area.bottom = rows;
    if (area.bottom - area.top < 1.0) area.Empty();
  }
}

TRect<double> CAdvTone::GetStadRect(CImageView* view) {
  SPoly poly;
  GetStadRect(view, &poly);
  return poly.bounds;
}

void CAdvTone::OnToneSaveButton() { ThrowToneToolsUnavailable(); }

void CAdvTone::OnToneLoadButton() { ThrowToneToolsUnavailable(); }

void CAdvTone::ListenToMessage(MessageT message, void*) {
  switch (message) {
    case Fcc("ToSa"):
      OnToneSaveButton();
      break;
    case Fcc("ToLo"):
      OnToneLoadButton();
      break;
    case Fcc("reSe"):
      if (CCapMgr::GetCapValue(kCapColorMode, -1) != 0)
        OnAllReset();
      else
        CMessageHandler::SendToAll(kMsgToneResetThreshold, 0, 0);
      break;
    default:
      break;
  }
}

StTargetImage::StTargetImage(CAdvTone* tone, CImage* image, CImageView* view) : mTone(tone) {
  if (!mTone) return;
  mImage = mTone->GetTargetImage(&mImage, &mView);
  mTone->SetTargetImage(image, view);
}

StTargetImage::~StTargetImage() {
  if (mTone) mTone->SetTargetImage(mImage, mView);
}
