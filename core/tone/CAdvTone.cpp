/*
 * Turns the tone settings of the main window, or of a stored tone record, into 16-bit lookup
 * curves and gives them to the target image. Settings are gathered into a record, converted to
 * SToneSettings, and run through the curve maths only when they differ from the last ones. The
 * results lie in buffers the object owns and hands out by pointer, so a later computation changes
 * what earlier callers see. Scoped guards hold back calculation, refresh and storing while many
 * controls change, and one recalculation follows. The automatic tone and the resets work on the
 * same target and tell the other windows by message.
 */
#include "core/tone/CAdvTone.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>
#include <utility>

#include "core/base/ColorModes.h"
#include "core/base/MemoryBlocks.h"
#include "core/base/MessageQueue.h"
#include "core/image/CImage.h"
#include "core/mainwindow/CVellumixUI.h"
#include "core/tone/CCurveEditView.h"
#include "core/tone/ToneMessages.h"
#include "core/twain/CapabilityIds.h"
#include "core/twain/CapabilityStore.h"
#include "core/uikit/UIGuards.h"
#include "platform/classlib/LException.h"
#include "platform/memory/Memory.h"

// Both are set by the constructor and cleared by the destructor, so they are null while no
// CAdvTone exists.
CPageAdvanced* CAdvTone::sPageAdvanced = nullptr;
CVellumixUI* CAdvTone::sMainUI = nullptr;

namespace {

// One entry for each 16-bit input value: 65536 entries of 2 bytes make a table of 131072 bytes.
constexpr long kCurveEntries = 0x10000;
constexpr UInt32 kCurveBytes = kCurveEntries * sizeof(UInt16);

// Entry i holds i, so the table changes nothing. It is filled on the first call and shared by all
// callers, who must not write to it even where CollectSettings casts the const away.
const UInt8* IdentityBytes() {
  static const auto* table = [] {
    static UInt8 t[256];
    for (int i = 0; i < 256; ++i) t[i] = UInt8(i);
    return t;
  }();
  return table;
}

const UInt16* IdentityWords() {
  // Kept with the library, not on the heap (a host that unloads the source
  // would lose it each time), and made in place (no copy on a worker's
  // small stack).
  static const struct Table {
    UInt16 words[kCurveEntries];
    Table() {
      // The counter is a long because a UInt16 would wrap to 0 before it reached 65536 and the
      // loop would not end.
      for (long i = 0; i < kCurveEntries; ++i) words[i] = UInt16(i);
    }
  } table;
  return table.words;
}

// Asked anew on each call, so the expected record tag follows the color mode; a record made under
// the other tag is then refused by SetToneInfo and unequal in EqualToneInfo.
bool IsColorToneMode() { return IsColorMode(SInt32(CCapMgr::GetCapValue(kCapColorMode, -1))); }

// A 16-bit table from kNewPtr, freed when it goes.
struct StCurveBlock {
  // Null when the allocation fails, so the users check it before they fill it.
  UInt16* table = reinterpret_cast<UInt16*>(kNewPtrUncleared(kCurveBytes));
  StCurveBlock() = default;
  StCurveBlock(const StCurveBlock&) = delete;
  StCurveBlock& operator=(const StCurveBlock&) = delete;
  ~StCurveBlock() { kDisposePtr(table); }
};

// Brightness, contrast, gamma, the four level tables, the point counts and
// every used point; the curve tables are not compared.
bool SameSettings(const SToneSettings& a, const SToneSettings& b) {
  const SToneParam &p = a.param, &q = b.param;
  for (int c = 0; c < kToneChannels; ++c) {
    if (p.brightness[c] != q.brightness[c] || p.contrast[c] != q.contrast[c] ||
        p.gamma[c] != q.gamma[c] || p.black[c] != q.black[c] || p.middle[c] != q.middle[c] ||
        p.white[c] != q.white[c] || p.grayBalance[c] != q.grayBalance[c] ||
        a.pointCount[c] != b.pointCount[c])
      return false;
    // The counts have just been found equal, so one bound serves both; points beyond the count may
    // differ without making the settings unequal.
    for (int i = 0; i < a.pointCount[c]; ++i)
      if (a.points[c][i].h != b.points[c][i].h || a.points[c][i].v != b.points[c][i].v)
        return false;
  }
  return true;
}

// A stored gamma the curve maths can take: a number from 0.1 to 10.0 once
// rounded to the two decimals the gamma window keeps.
bool UsableGamma(double gamma) {
  if (!std::isfinite(gamma)) return false;
  // Rounding decides at the edges: 0.096 becomes 10 hundredths and passes, 0.094 becomes 9 and
  // fails; 10.004 becomes 1000 and passes, 10.006 becomes 1001 and fails.
  const double hundredths = std::round(gamma * 100);
  return hundredths >= 10 && hundredths <= 1000;
}

// The record's gammas lie on 4-byte boundaries: read as copies.
bool UsableGammas(const SToneInfo& info) {
  double gamma[kToneChannels];
  std::memcpy(gamma, &info.gamma, sizeof gamma);
  return std::all_of(std::begin(gamma), std::end(gamma), UsableGamma);
}

// The settings a record holds, at most 15 points per channel.
void SettingsOfRecord(const SToneInfo& info, SToneSettings& settings) {
  SToneParam& p = settings.param;
  // The defaults come first so that whatever the record does not carry has a value. The level
  // tables are not set from the record: the callers must put theirs in before the curve maths
  // runs.
  UImage::GetDefaultParam(&p);
  for (int c = 0; c < kToneChannels; ++c) {
    p.brightness[c] = UInt32(info.brightness[c]);
    p.contrast[c] = UInt32(info.contrast[c]);
    p.gamma[c] = info.gamma[c];
    p.black[c] = info.black[c];
    p.middle[c] = info.middle[c];
    p.white[c] = info.white[c];
    p.grayBalance[c] = info.gray[c];
    // A record can hold any count. A count of -3 becomes 0 and 20 becomes 15, which keeps the copy
    // below inside both point arrays.
    const SInt16 count = std::clamp<SInt16>(info.pointCount[c], 0, kToneMaxCurvePoints);
    settings.pointCount[c] = count;
    std::fill(std::begin(settings.points[c]), std::end(settings.points[c]), Point{0, 0});
    std::copy_n(info.points[c], count, settings.points[c]);
  }
}

}  // namespace

void ThrowToneToolsUnavailable() {
  throw LException(kErrToneToolsUnavailable, "the tone windows are not available");
}

CAdvTone::CAdvTone(CPageAdvanced* page) {
  for (UInt16*& curve : mCurves) {
    curve = reinterpret_cast<UInt16*>(kNewPtr(kCurveBytes));
    if (!curve) {
      // Read before the blocks are freed, because a later memory call can replace the error. The
      // destructor does not run when a constructor throws, so the blocks already made are freed
      // here.
      const OSErr err = MemError();
      for (UInt16* made : mCurves) kDisposePtr(made);
      ThrowOSErr_(err ? err : memFullErr);
    }
  }
  sPageAdvanced = page;
  sMainUI = CVellumixUI::sMainUI;

  SToneParam& defaults = mDefaultParam.param;
  UImage::GetDefaultParam(&defaults);
  for (int c = 0; c < kToneChannels; ++c) {
    mDefaultParam.pointCount[c] = 2;
    mDefaultParam.points[c][1] = Point{255, 255};
  }
  // The full red buffer serves for a moment as the straight level table of every channel, from
  // which the neutral curve is made. The pointers to it are cleared afterwards because the buffer
  // is then overwritten with the neutral curve.
  CCurveEditView::GenerateCurve16(mCurves[kFullRed], mDefaultParam.points[0], 2);
  for (void*& table : defaults.levelTable) table = mCurves[kFullRed];
  UImage::MakeToneCurve(defaults, mCurves[kNeutral], nullptr, nullptr, kCurveEntries,
                        GetToneMainWindow().GetWindingParam());
  for (void*& table : defaults.levelTable) table = nullptr;
  // Buffers read before the first computation hold the neutral curves.
  for (int c = kFullRed; c < kNeutral; ++c)
    std::copy_n(mCurves[kNeutral], kCurveEntries, mCurves[c]);
  // The gamma-only buffers now hold the neutral curves, so the gamma noted for them must be the
  // default one, or MakeCurves would misjudge whether they are current.
  std::copy_n(defaults.gamma, kToneChannels, mHistGamma);
}

// Curve pointers handed out earlier dangle after this.
CAdvTone::~CAdvTone() {
  for (UInt16* curve : mCurves) kDisposePtr(curve);
  sPageAdvanced = nullptr;
  sMainUI = nullptr;
}

void CAdvTone::Initialize() {
  StDisableCalcTone disable(this);
  if (CImageView* preview = GetToneMainWindow().GetImageView()) preview->AddListener(this);
}

// Keeps the bare pointers without taking ownership. Null for both gives the choice back to the
// main window.
void CAdvTone::SetTargetImage(CImage* image, CImageView* view) {
  mTargetImage = image;
  mTargetView = view;
}

// An image set as target wins, then the image of the target view, then the window's. The view is
// chosen separately: with only an image set, the view returned is the window's. Either output may
// be null, and the result is null when none of the three has an image.
CImage* CAdvTone::GetTargetImage(CImage** image, CImageView** view) {
  CToneMainWindow& window = GetToneMainWindow();
  CImage* found = mTargetImage;
  if (!found && mTargetView) found = mTargetView->GetImage();
  if (!found) found = window.GetImage();
  CImageView* foundView = mTargetView ? mTargetView : window.GetImageView();
  if (image) *image = found;
  if (view) *view = foundView;
  return found;
}

CImageView* CAdvTone::GetTargetImageView() { return GetToneMainWindow().GetImageView(); }

EViewState CAdvTone::GetViewState() { return GetToneMainWindow().GetViewState(); }

void CAdvTone::SetViewState(EViewState state) { GetToneMainWindow().SetViewState(state); }

// A size up to 256 asks for tables of bytes, a larger one for tables of 16-bit words. The tables
// are borrowed from the curve editor or are the shared identity tables, so the settings must not
// free them or outlive the editor.
void CAdvTone::CollectSettings(SToneSettings& settings, unsigned long size) {
  SToneInfo info;
  // Filled with defaults first, so fields the window leaves alone are still defined.
  GetDefaultToneInfo(info);
  GetToneMainWindow().GetWindowSettings(info);
  SettingsOfRecord(info, settings);
  CCurveEditView* editor = GetToneMainWindow().GetCurveEditView();
  for (short c = 0; c < kToneChannels; ++c) {
    void* table = nullptr;
    if (editor)
      table = size <= 256 ? static_cast<void*>(editor->GetGraphData(c))
                          : static_cast<void*>(editor->GetGraphData16(c));
    if (!table)
      table = size <= 256 ? static_cast<void*>(const_cast<UInt8*>(IdentityBytes()))
                          : static_cast<void*>(const_cast<UInt16*>(IdentityWords()));
    settings.param.levelTable[c] = table;
  }
}

void CAdvTone::GetToneParam(SToneParam& param, unsigned long size) {
  SToneSettings settings;
  CollectSettings(settings, size);
  param = settings.param;
}

void CAdvTone::HandOut(UInt16** red, UInt16** green, UInt16** blue, UInt16** histRed,
                       UInt16** histGreen, UInt16** histBlue) {
  // The order must match the indexes from kFullRed up to kNeutral, as position c here receives
  // buffer c. Null outputs are skipped.
  UInt16** outputs[] = {red, green, blue, histRed, histGreen, histBlue};
  for (int c = kFullRed; c < kNeutral; ++c)
    if (outputs[c]) *outputs[c] = mCurves[c];
}

// Two results are cached apart: the full curves under mLastParam and the gamma-only curves under
// mHistGamma. A call without histogram curves leaves the second stale, and the gamma comparison at
// the end catches that on the next call that wants them.
void CAdvTone::MakeCurves(SToneSettings& settings, bool withHist) {
  if (!SameSettings(settings, mLastParam)) {
    if (SameSettings(settings, mDefaultParam)) {
      // Default settings need no maths. The copy also covers the three gamma-only buffers, which
      // is why their gamma is noted here too.
      for (int c = kFullRed; c < kNeutral; ++c)
        std::copy_n(mCurves[kNeutral], kCurveEntries, mCurves[c]);
      std::copy_n(settings.param.gamma, kToneChannels, mHistGamma);
    } else {
      UImage::MakeToneCurve(settings.param, mCurves[kFullRed], mCurves[kFullGreen],
                            mCurves[kFullBlue], kCurveEntries,
                            GetToneMainWindow().GetWindingParam());
    }
    // Noted only after the maths returned, so a throw leaves the old settings on record and the
    // next call computes again. The table pointers are dropped because the tables belong to the
    // caller and may be freed when it returns.
    mLastParam = settings;
    for (void*& table : mLastParam.param.levelTable) table = nullptr;
  }
  if (withHist && !std::equal(mHistGamma, mHistGamma + kToneChannels, settings.param.gamma))
    MakeHistCurves(settings);
}

void CAdvTone::MakeHistCurves(const SToneSettings& settings) {
  StCurveBlock identity;
  // Without the table the gamma-only curves keep what they hold.
  if (!identity.table) return;
  std::copy_n(IdentityWords(), kCurveEntries, identity.table);
  SToneParam gammaOnly = settings.param;
  for (int c = 0; c < kToneChannels; ++c) {
    // These are neutral values, so that only the gamma shapes the result; the identity level table
    // and the null winding parameter serve the same end.
    gammaOnly.brightness[c] = 128;
    gammaOnly.contrast[c] = 128;
    gammaOnly.black[c] = 0;
    gammaOnly.middle[c] = 128;
    gammaOnly.white[c] = 255;
    gammaOnly.grayBalance[c] = 128;
    gammaOnly.levelTable[c] = identity.table;
  }
  UImage::MakeToneCurve(gammaOnly, mCurves[kHistRed], mCurves[kHistGreen], mCurves[kHistBlue],
                        kCurveEntries, nullptr);
  // Noted last: after the early return above the old gamma stays, and the next call tries again.
  std::copy_n(settings.param.gamma, kToneChannels, mHistGamma);
}

// While calculation is disabled this hands out the curves of the last computation. The gamma-only
// curves are brought up to date only when all three of their outputs are wanted. An exception from
// the maths reaches the caller.
void CAdvTone::GetToneCurve16(UInt16** red, UInt16** green, UInt16** blue, UInt16** histRed,
                              UInt16** histGreen, UInt16** histBlue) {
  if (!CalcToneDisabled()) {
    SToneSettings settings;
    CollectSettings(settings, kCurveEntries);
    MakeCurves(settings, histRed && histGreen && histBlue);
  }
  HandOut(red, green, blue, histRed, histGreen, histBlue);
}

// The record must be a whole SToneInfo; null means the window's settings. With an unusable gamma,
// too little memory for the tables or a failure in the maths, the caller gets the curves last
// computed and no sign of the failure.
void CAdvTone::GetToneCurve16(void* record, UInt16** red, UInt16** green, UInt16** blue,
                              UInt16** histRed, UInt16** histGreen, UInt16** histBlue) {
  if (!record) return GetToneCurve16(red, green, blue, histRed, histGreen, histBlue);
  if (!CalcToneDisabled()) {
    const auto& info = *static_cast<const SToneInfo*>(record);
    SToneSettings settings;
    SettingsOfRecord(info, settings);
    // A gamma the curve maths cannot take ends as a failure of the maths.
    const bool usable = UsableGammas(info);
    // Level tables for this call alone, freed at the end of the block, after MakeCurves has
    // dropped its pointers to them.
    StCurveBlock tables[kToneChannels];
    const bool made = std::all_of(std::begin(tables), std::end(tables),
                                  [](const StCurveBlock& t) { return t.table != nullptr; });
    if (usable && made) {
      for (int c = 0; c < kToneChannels; ++c) {
        CCurveEditView::GenerateCurve16(tables[c].table, settings.points[c],
                                        settings.pointCount[c]);
        settings.param.levelTable[c] = tables[c].table;
      }
      try {
        MakeCurves(settings, histRed && histGreen && histBlue);
      } catch (const LException&) {
        // The buffers and the settings they were made of stay as they were.
      } catch (const std::bad_alloc&) {
      }
    }
  }
  HandOut(red, green, blue, histRed, histGreen, histBlue);
}

// The caller's array needs room for kToneChannels doubles. They are copied as bytes because the
// record's gammas may not be aligned for a double.
void CAdvTone::GetMonitorGamma(double* gamma) {
  SToneInfo info;
  GetDefaultToneInfo(info);
  GetToneMainWindow().GetWindowSettings(info);
  std::memcpy(gamma, &info.gamma, sizeof info.gamma);
}

void CAdvTone::SendToneParam() {
  // A local whose address goes out in the message: receivers must copy what they want to keep. Its
  // level tables are the 256-entry ones.
  SToneParam param;
  GetToneParam(param, 256);
  CMessageHandler::SendToAll(kMsgAfterToneParam, reinterpret_cast<unsigned long>(&param), 0);
}

// Computes the curves of the window's settings, stores the settings in the target image and gives
// it the curves. Without an image only the parameter message goes out; with calculation disabled
// not even that.
void CAdvTone::OnCalcToneCurve(unsigned char refresh) {
  if (CalcToneDisabled()) return;
  UInt16 *red, *green, *blue, *histRed, *histGreen, *histBlue;
  GetToneCurve16(&red, &green, &blue, &histRed, &histGreen, &histBlue);
  CImageView* view = nullptr;
  if (CImage* image = GetTargetImage(nullptr, &view)) {
    // Above 0 the image keeps the record it has, while its curves are still replaced.
    if (mSetToneDisabled.Get() <= 0) {
      SToneInfo info;
      GetDefaultToneInfo(info);
      GetToneInfo(info);
      const auto* old = static_cast<const SToneInfo*>(image->GetToneInfo());
      // The new record starts with the default -1 here, so the value stored earlier is carried
      // over, but only when the old record is large enough to contain it.
      if (old && image->GetToneInfoSize() >= sizeof(SToneInfo)) info.reserved = old->reserved;
      image->SetToneInfo(&info, sizeof info);
    }
    image->SetHistCurve(histRed, histGreen, histBlue);
    image->SetToneCurve(red, green, blue, refresh);
    if (refresh) {
      GetToneMainWindow().RefreshImage(view);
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

// Writes only some of the fields, so callers fill the record with GetDefaultToneInfo first. The
// channel choices are zeroed after the window has written, so the selection on screen does not get
// into the record.
void CAdvTone::GetToneInfo(SToneInfo& info) {
  info.tag = IsColorToneMode() ? kToneTagColor : kToneTagGray;
  info.version = kToneInfoVersion;
  GetToneMainWindow().GetWindowSettings(info);
  info.briContChannel = info.gammaChannel = info.levelsChannel = info.curveChannel = 0;
}

void CAdvTone::GetDefaultToneInfo(SToneInfo& info) {
  std::memset(&info, 0, sizeof info);
  info.tag = IsColorToneMode() ? kToneTagColor : kToneTagGray;
  info.version = kToneInfoVersion;
  info.reserved = -1;
  SToneParam defaults;
  UImage::GetDefaultParam(&defaults);
  std::copy_n(defaults.brightness, kToneChannels, info.brightness);
  std::copy_n(defaults.contrast, kToneChannels, info.contrast);
  std::copy_n(defaults.black, kToneChannels, info.black);
  std::copy_n(defaults.middle, kToneChannels, info.middle);
  std::copy_n(defaults.white, kToneChannels, info.white);
  std::copy_n(defaults.grayBalance, kToneChannels, info.gray);
  double inverse[kToneChannels];
  // The record carries both forms; a gamma of 2.0, say, has the inverse 0.5.
  std::transform(defaults.gamma, defaults.gamma + kToneChannels, inverse,
                 [](double gamma) { return 1.0 / gamma; });
  // The gammas lie on 4-byte boundaries: written as bytes.
  std::memcpy(&info.gamma, defaults.gamma, sizeof info.gamma);
  std::memcpy(&info.inverseGamma, inverse, sizeof info.inverseGamma);
  for (int c = 0; c < kToneChannels; ++c) {
    // The first point stays at 0, 0 from the memset, so the two points make a straight line.
    info.points[c][1] = Point{255, 255};
    info.pointCount[c] = 2;
    info.preset[c] = 1;
  }
}

// Compares with the window's present settings, not with the image's record. Gray balance, presets
// and channel choices take no part, and gammas must match exactly.
bool CAdvTone::EqualToneInfo(const SToneInfo& info) {
  SToneInfo current;
  GetDefaultToneInfo(current);
  GetToneInfo(current);
  if (info.version != kToneInfoVersion || info.tag != current.tag) return false;
  for (int c = 0; c < kToneChannels; ++c) {
    if (info.brightness[c] != current.brightness[c] || info.contrast[c] != current.contrast[c] ||
        info.gamma[c] != current.gamma[c] || info.black[c] != current.black[c] ||
        info.middle[c] != current.middle[c] || info.white[c] != current.white[c] ||
        info.pointCount[c] != current.pointCount[c])
      return false;
    const int used = std::clamp<int>(current.pointCount[c], 0, kToneMaxCurvePoints);
    for (int i = 0; i < used; ++i)
      if (info.points[c][i].v != current.points[c][i].v ||
          info.points[c][i].h != current.points[c][i].h)
        return false;
  }
  return true;
}

// Returns false before anything is changed when the version, the tag or a gamma does not fit.
// Otherwise the windows take the record over by message, and true comes back even if noCalc
// skipped the curves.
bool CAdvTone::SetToneInfo(const SToneInfo& info, unsigned char noCalc, unsigned char withChannel) {
  const OSType tag = IsColorToneMode() ? kToneTagColor : kToneTagGray;
  if (info.version != kToneInfoVersion || info.tag != tag) return false;
  // 1/gamma and the slider's integer of a gamma outside the window's range
  // have no defined value.
  if (!UsableGammas(info)) return false;
  {
    // The guards stop each control's change from starting its own calculation. They must end with
    // this block: OnCalcToneCurve below returns at once while calculation is disabled, and would
    // not store the settings while storing is.
    StDisableRefresh noRefresh(GetTargetImage(nullptr, nullptr));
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
    // A copy, because SetToneInfo ends by storing a new record in the same image, which can
    // invalidate the pointer to the old one.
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
  StDisableRefresh noRefresh(GetTargetImage(nullptr, nullptr));
  {
    // Four windows reset in turn without calculating; the one calculation follows after the block.
    // Refresh stays disabled through that as well.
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
  // ToneAllReset held the refresh back, so all rows are processed here before the histogram and
  // the window are brought up to date.
  if (image) image->ImageProcessing(0, image->GetHeight(), true, true);
  UpdateHistogram(image ? 0 : 1);
  GetToneMainWindow().RefreshImage(view);
  GetToneMainWindow().UpdateControls();
}

void CAdvTone::OnAutoTone() {
  if (AutoToneDisabled()) return;
  CImageView* view = nullptr;
  CImage* image = GetTargetImage(nullptr, &view);
  if (image && CCapMgr::GetCapValue(kCapColorMode, -1) != 0 &&
      CCapMgr::GetCapValue(kCapColorSetting, -1) == 0) {
    {
      StDisableRefresh noRefresh(image);
      // The automatic tone starts from reset settings. The block ends the refresh guard before the
      // analysis and its result are applied.
      ToneAllReset();
    }
    // Switched on before the analysis and taken back if that fails; ApplySTADGamma is called in
    // both cases and told which it was.
    CCapMgr::SetCapValue(kCapStadProcessing, 1, -1);
    SPoly poly;
    GetStadRect(view, &poly);
    const bool analysed =
        image->AdaptiveGammaGenerate(&poly.bounds, 0, view ? view->GetMultiCropMode() : 0);
    if (!analysed) CCapMgr::SetCapValue(kCapStadProcessing, 0, -1);
    image->ApplySTADGamma(analysed, true);
    UpdateHistogram(0);
  }
  GetToneMainWindow().UpdateControlsForAutoTone();
}

void CAdvTone::OnAutoToneReset() {
  StStopListener quiet(this);
  CImageView* view = nullptr;
  GetTargetImage(nullptr, &view);
  CCapMgr::SetCapValue(kCapStadProcessing, 0, -1);
  // Works on the image the view shows, which can differ from the target image that GetTargetImage
  // would return.
  if (view && view->GetImage()) {
    view->GetImage()->ApplySTADGamma(false, true);
    GetToneMainWindow().RefreshImage(view);
    UpdateHistogram(0);
  }
  GetToneMainWindow().UpdateControlsForAutoTone();
}

// Gives the area to analyse, relative to the top left of the image's bounds: the nearest crop, or
// the whole image without one. It is empty when there is no view or image, or when less than one
// row would remain.
void CAdvTone::GetStadRect(CImageView* view, SPoly* poly) {
  TRect<double>& area = poly->bounds;
  area.Empty();
  CImage* image = view ? view->GetImage() : nullptr;
  if (!image) return;
  const TRect<double> bounds(image->GetBounds());
  view->GetNearestCrop(&area);
  if (area.IsEmpty()) area = bounds;
  area.OffsetRect(-bounds.left, -bounds.top);
  // The size is cut to a whole number while the corner stays: 10.5 to 50.2 is 39.7 wide and
  // becomes 10.5 to 49.5.
  area.right = area.left + std::trunc(area.right - area.left);
  area.bottom = area.top + std::trunc(area.bottom - area.top);
  // An area past the right or bottom edge is moved back, not cut: with a width of 100, an area
  // from 70 to 110 becomes 60 to 100.
  if (area.right > bounds.Width()) area.OffsetRect(bounds.Width() - area.right, 0);
  if (area.bottom > bounds.Height()) area.OffsetRect(0, bounds.Height() - area.bottom);
  if (area.left > area.right) std::swap(area.left, area.right);
  if (area.top > area.bottom) std::swap(area.top, area.bottom);
  const double rows = image->GetImageHeight();
  // Here the area is cut, to the rows the image reports. With 100 rows, 99.5 to 150 leaves half a
  // row and is emptied; so is 120 to 150, whose height turns negative.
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
      // In color mode 0 only the threshold is reset, and by message alone; the curves and the
      // image are left as they are.
      if (CCapMgr::GetCapValue(kCapColorMode, -1) != 0)
        OnAllReset();
      else
        CMessageHandler::SendToAll(kMsgToneResetThreshold, 0, 0);
      break;
    default:
      break;
  }
}

// Sets another target for the length of a scope; the destructor then sets what GetTargetImage
// answered on entry. With a null tone both ends do nothing. The tone must outlive this object.
StTargetImage::StTargetImage(CAdvTone* tone, CImage* image, CImageView* view) : mTone(tone) {
  if (!mTone) return;
  mImage = mTone->GetTargetImage(&mImage, &mView);
  mTone->SetTargetImage(image, view);
}

StTargetImage::~StTargetImage() {
  if (mTone) mTone->SetTargetImage(mImage, mView);
}
