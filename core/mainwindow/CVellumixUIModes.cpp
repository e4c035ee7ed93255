// The scanning window's two pages and its window-wide resets: switching
// between the simple page (panel 1) and the advanced page (panel 2), the
// reset to defaults, the way back from a zoomed preview and the Clear button.
#include <cstring>
#include <memory>

#include "core/advanced/CAdvMain.h"
#include "core/advanced/CPageAdvanced.h"
#include "core/base/ShowMessage.h"
#include "core/image/CImage.h"
#include "core/mainwindow/CPageSimple.h"
#include "core/mainwindow/CVellumixUI.h"
#include "core/tone/CAdvTone.h"
#include "core/tone/CToneWindow.h"
#include "core/tone/ToneMessages.h"
#include "core/twain/CIop.h"
#include "core/twain/CapabilityIds.h"
#include "core/twain/CapabilityStore.h"
#include "core/twain/TwHelper.h"
#include "core/uikit/CIconDB.h"
#include "core/uikit/CInfoWindow.h"
#include "core/uikit/CPreviewFrame.h"
#include "core/uikit/UIGuards.h"
#include "core/uikit/UUI.h"
#include "platform/classlib/LMultiPanelView.h"
#include "platform/memory/Memory.h"

namespace {

// Each number serves both as a value of mPageTabs and as an argument of SwitchToPanel, so a tab
// and its panel must keep the same number.
constexpr SInt16 kSimplePanel = 1;
constexpr SInt16 kAdvancedPanel = 2;
constexpr SInt16 kFrameGap = 5;  // between a tool bar and the preview frame

constexpr ResIDT kSimpleThumbnailFilmIcon = 20510;
constexpr ResIDT kSimpleThumbnailIcon = 20512;
constexpr ResIDT kThumbnailFilmIcon = 20320;
constexpr ResIDT kThumbnailIcon = 20322;

constexpr SInt16 kClearQuestion = -20032;
constexpr SInt32 kMsgScaleChanged = 1010;
constexpr SInt32 kMsgLivePreview = 2000;

// Three automatic-tone tables of 65,536 16-bit entries, one block.
constexpr Size kToneTableBytes = 0x20000;
// 393,216 bytes. Table c starts at c * kToneTableBytes, that is at 0, 131,072 and 262,144; DoUndo
// fills the block by this layout and hands it over through one pointer.
constexpr Size kToneTablesBytes = 3 * kToneTableBytes;

void SetCapU(TW_UINT32 inID, UInt32 inValue) { CCapMgr::SetCapValue(inID, CapValue(inValue), -1); }

bool OnFilm() { return CapNowU32(ICAP_LIGHTPATH) == 1; }
bool InFilmThumbnailMode() { return OnFilm() && CapNowU32(kCapThumbnail) != 0; }
bool HasUserInterface() {
  CIop* iop = CIop::GetIop();
  return iop && iop->GetState() != kStateNoUI;
}

// The threshold's default, a fixed-point value, as a whole number (0 below 0).
UInt32 DefaultThreshold() {
  const UInt32 word = UInt32(CCapMgr::GetCapDefaultValue(ICAP_THRESHOLD, -1));
  const float value = UTwHelper::Fix32ToFloat(UTwHelper::UInt32ToFix32(word));
  // Converting a negative float to an unsigned integer is undefined in C++, hence the test first.
  // The cast drops the fraction: 128.75 becomes 128.
  return value > 0 ? UInt32(value) : 0;
}

// Port top and bottom of a pane's frame.
Rect PortFrame(LPane* inPane) {
  Rect frame{};
  if (inPane) inPane->CalcPortFrameRect(frame);
  return frame;
}

void SetIconHidden(LView* inView, PaneIDT inPane, ResIDT inIcon) {
  StHideItem hidden(inView, inPane);
  UIcons::SetIcon(inView, inPane, inIcon);
}

}  // namespace

// ---- Page modes ----

void CVellumixUI::SimpleMode() {
  StStopListener quiet(this);
  // On a refusal neither panel nor layout has changed yet, so it is enough to put the tab back on
  // panel 2.
  if (!LeaveAdvanceMode()) {
    if (mPageTabs) mPageTabs->SetValue(kAdvancedPanel);
    return;
  }
  if (auto* pages = dynamic_cast<LMultiPanelView*>(FindPaneByID(kPagesViewID)))
    pages->SwitchToPanel(kSimplePanel, false);
  if (mPageTabs) mPageTabs->SetValue(kSimplePanel);
  SimpleModeSelf();
  {
    StDisableUpdate noUpdate(this);
    UpdateControls();
    {
      StDisableUpdateControls noControls(this);
      // Reopens listening inside the stopped scope for this one call, so that broadcasts caused by
      // EnterSimpleMode reach the window while updating of the controls stays held back.
      StStartListener listening(this);
      if (mPageSimple) mPageSimple->EnterSimpleMode(true, 0);
    }
    SetIconHidden(this, Fcc("SThu"),
                  InFilmThumbnailMode() ? kSimpleThumbnailFilmIcon : kSimpleThumbnailIcon);
  }
}

// Does the layout half of the switch, leaving tabs and panels alone: SToo takes the place of the
// advanced tool bar and the preview frame follows it.
void CVellumixUI::SimpleModeSelf() {
  // The tone windows go before the layout changes, and none comes back.
  CMessageHandler::SendToAll(kMsgToneWindowHide, 0, 0);
  CMessageHandler::SendToAll(kMsgThresholdWindowHide, 0, 0);
  for (CToneWindow* window : mToneWindows)
    if (window) window->SetLatentVisible(false);
  UpdatePort();
  // DoReset reads this flag: while it is set, a reset puts the zoom mode back at its end. It is
  // cleared again as the last step below.
  if (InFilmThumbnailMode()) mModeSwitch = true;

  StDisableUpdate noUpdate(this);
  if (HasUserInterface() && IsFreeItem(nullptr)) {
    StStopListener quiet(this);
    StHideItem hidden(this, Fcc("KPro"));
    UUI::SetValue(this, Fcc("KPro"), 0);
  }
  LPane* frame = FindPaneByID(Fcc("PFrm"));
  if (frame) {
    // The distance that puts the frame's top kFrameGap below the bar. With the bar's bottom at 60
    // and the frame's top at 90, d is -25: the frame grows by 25 and moves up by 25, so its bottom
    // edge stays where it was.
    const SInt16 d =
        SInt16(PortFrame(FindPaneByID(Fcc("SToo"))).bottom - PortFrame(frame).top + kFrameGap);
    frame->ResizeFrameBy(0, SInt16(-d), false);
    frame->MoveBy(0, d, true);
  }
  for (PaneIDT pane : {Fcc("PrvB"), Fcc("Cler"), Fcc("Scan"), Fcc("ZomB"), Fcc("Tool")})
    UUI::Hide(this, pane);
  UUI::Show(this, Fcc("SToo"));
  mAdvancedMode = false;
  if (HasUserInterface()) ChangeScale();
  if (mZoomMode) OnZoomPreview();
  // Not listening: the ruler tool's broadcast does not reach OnRulerTool.
  UUI::SetValue(this, Fcc("tRlr"), 0);
  CalcFrameRect(false);
  if (frame) frame->Refresh();
  mModeSwitch = false;
}

// Throws when the advanced page or its main panel is missing, whereas LeaveSimpleMode takes a
// missing page as left. False means the panel refused; toolbar, resolution and scale are then not
// touched here.
Boolean CVellumixUI::LeaveAdvanceMode() {
  CAdvMain* advanced = mPageAdvanced ? mPageAdvanced->GetAdvMain() : nullptr;
  ThrowIfNil_(advanced);
  const Boolean ok = advanced->LeaveAdvanceMode();
  if (ok && HasUserInterface()) {
    DoResetToolbar();
    SetUpItemResolution(UInt32(CCapMgr::GetCapValue(ICAP_XRESOLUTION, TWTY_UINT32)));
    KeepScaleAsSaved(UInt16(CapNowU32(kCapScale)));
  }
  return ok;
}

// Counterpart of SimpleMode: a refusal by the simple page puts the tab back on panel 1.
// EnterAdvanceMode comes after AdvancedModeSelf, so the panel is entered with mAdvancedMode
// already true and the frame in place.
void CVellumixUI::AdvancedMode() {
  StStopListener quiet(this);
  if (!LeaveSimpleMode()) {
    if (mPageTabs) mPageTabs->SetValue(kSimplePanel);
    return;
  }
  if (auto* pages = dynamic_cast<LMultiPanelView*>(FindPaneByID(kPagesViewID)))
    pages->SwitchToPanel(kAdvancedPanel, false);
  if (mPageTabs) mPageTabs->SetValue(kAdvancedPanel);
  AdvancedModeSelf();
  CAdvMain* advanced = mPageAdvanced ? mPageAdvanced->GetAdvMain() : nullptr;
  ThrowIfNil_(advanced);
  advanced->EnterAdvanceMode();
  advanced->StatusColorMode();
  UpdateControls();
  SetIconHidden(this, Fcc("ThuB"), InFilmThumbnailMode() ? kThumbnailFilmIcon : kThumbnailIcon);
}

Boolean CVellumixUI::LeaveSimpleMode() {
  if (HasUserInterface()) DoRevivalToolbar();
  return mPageSimple ? Boolean(mPageSimple->LeaveSimpleMode() != 0) : true;
}

void CVellumixUI::AdvancedModeSelf() {
  for (PaneIDT pane : {Fcc("Tool"), Fcc("PrvB"), Fcc("Cler"), Fcc("Scan"), Fcc("ZomB")})
    UUI::Show(this, pane);
  UUI::Hide(this, Fcc("SToo"));
  mAdvancedMode = true;
  if (CAdvTone* tone = mPageAdvanced ? mPageAdvanced->GetAdvTone() : nullptr)
    tone->UpdateHistogram(0);
  LPane* frame = FindPaneByID(Fcc("PFrm"));
  if (frame) {
    // Same arithmetic as in SimpleModeSelf. With the bar's bottom at 90 and the frame's top at 65,
    // d is 30: the frame loses 30 in height and its top lands at 95.
    const SInt16 d =
        SInt16(PortFrame(FindPaneByID(Fcc("Tool"))).bottom - PortFrame(frame).top + kFrameGap);
    frame->ResizeFrameBy(0, SInt16(-d), false);
    frame->MoveBy(0, d, false);
  }
  CalcFrameRect(false);
  AdjustRulers(false);
  if (frame) frame->Refresh();
}

// Acts on the tab's current value; without tabs the advanced page is chosen. The steps after the
// switch also run when a page refused to be left, so they serve whichever page the window ended up
// on.
void CVellumixUI::OnPanelMode() {
  StDisableDrawInfo noDraw(mInfoWindow);
  CAdvMain* advanced = mPageAdvanced ? mPageAdvanced->GetAdvMain() : nullptr;
  ThrowIfNil_(advanced);
  advanced->SetUnitsFlag(kSetUnitsOfItem);
  if (mPageTabs && mPageTabs->GetValue() == kSimplePanel)
    SimpleMode();
  else
    AdvancedMode();

  CImageValue width;
  CImageValue height;
  advanced->GetImageValue(width, height, 0);
  advanced->DrawCropSize(width, height);
  if (!IsAvailableCropMode()) {
    const unsigned char empty[] = {0};
    UUI::SetDescriptor(this, Fcc("DaSi"), empty, false);
  }
  CMessageSender* sender = CMessageSender::GetCurrentSender();
  if (sender) sender->RemoveMessage(kMsgScaleChanged, true);
  {
    const bool livePreviewPending =
        sender && sender->ContainsMessage(kMsgLivePreview, nullptr, nullptr);
    // Held by pointer because the guard is wanted on a condition yet must last through
    // UpdateControls. With a live preview still queued the menu is not enabled here.
    std::unique_ptr<StEnableAutoToneMenu> autoToneMenu;
    if (!livePreviewPending) autoToneMenu = std::make_unique<StEnableAutoToneMenu>(this);
    UpdateControls();
  }
  if (mInfoWindow && mInfoWindow->IsVisible()) {
    mInfoWindow->UpdateInfo(Fcc("Scle"));
    mInfoWindow->UpdateInfo(Fcc("dSiz"));
  }
  UUI::UpdatePort(FindPaneByID(Fcc("PFrm")));
}

// ---- Window-wide resets ----

void CVellumixUI::DoReset(UInt8 inResetTone, UInt8 inResetThreshold) {
  CAdvMain* advanced = mPageAdvanced ? mPageAdvanced->GetAdvMain() : nullptr;
  StDisableLivePreview noLivePreview(advanced);
  // Kept because mZoomMode is 0 while the reset runs, but a switch of pages has to get the old
  // value back at the end.
  const UInt32 keptZoom = mZoomMode;
  const EGercC restoration = EGercC(CapNowU32(kCapGercC));

  if (CImageView* view = GetImageView(false)) {
    view->ResetZoom(true);
    if (!OnFilm()) view->SetRemovalCropMode(true);
  }
  mZoomMode = 0;
  if (!GetImage(false)) ResetPreviewArea(inResetTone, inResetThreshold, true);

  SetCapU(kCapNegaPosi, 0);
  SetCapU(kCapMirror, 0);
  SetCapU(ICAP_ORIENTATION, 0);
  const UInt32 threshold = DefaultThreshold();
  if (inResetThreshold) {
    CCapMgr::SetCapValue(ICAP_THRESHOLD, CapValue(threshold), TWTY_UINT32);
    if (mHalftoneWindow) mHalftoneWindow->SetThreshold(threshold, false);
  }
  UUI::SetValue(this, Fcc("KPro"), 0);
  SetViewState(EViewState(0));
  mZoomRestoreCrop = TRect<double>();

  CAdvTone* tone = mPageAdvanced ? mPageAdvanced->GetAdvTone() : nullptr;
  for (long n = 1, count = GetImageCount(); n <= count; ++n) {
    CImageView* view = GetIndImageView(n);
    CImage* image = view ? view->GetImage() : nullptr;
    if (!image) continue;
    // The target is the image's own default rotation, which need not be 0, although
    // ICAP_ORIENTATION was set to 0 above.
    const SInt32 rotation = image->GetDefaultRotate();
    bool changed = false;
    if (image->GetGERCC() != restoration) {
      image->SetGERCC(restoration, false, true);
      changed = true;
    }
    if (image->GetRotate() != rotation || image->GetNegaPosi() || image->GetMirror() ||
        (inResetThreshold && UInt32(image->GetThreshold()) != threshold)) {
      // Turning the view broadcasts its crop, whose handlers render the
      // image; it is rendered once below instead.
      StDisableRefresh noRefresh(image);
      image->NegaPosiImage(false, false);
      image->RotateImage(rotation, false);
      image->MirrorImage(false, false, nullptr);
      image->SetThreshold(SInt32(threshold), false);
      view->SetMirror(false);
      view->SetRotate(rotation);
      changed = true;
    }
    if (inResetTone && tone) {
      StDisableRefresh noRefresh(image);
      StTargetImage target(tone, image, view);
      tone->OnAllReset();
      changed = true;
    }
    // One rendering over the full height covers whatever changed: an image that was mirrored,
    // turned and had its tone reset is rendered once, not three times.
    if (changed) image->ImageProcessing(0, image->GetHeight(), true, true);
  }
  CalcFrameRect(false);
  AdjustRulers(false);
  if (LPane* frame = FindPaneByID(Fcc("PFrm"))) frame->Refresh();
  if (mModeSwitch) mZoomMode = keptZoom;
}

// Loads the preview again with the zoom mode cleared, then puts the settings from the capability
// store onto the image and the view, since a loaded image need not match them.
void CVellumixUI::DoUndo() {
  if (mMainView) mMainView->ResetZoom(true);
  SetViewState(EViewState(0));
  if (mMainView && !OnFilm()) mMainView->SetRemovalCropMode(IsFreeItem(nullptr));

  // The automatic-tone tables survive the reload when there is room for them.
  Ptr tables = nullptr;
  if (mZoomMode && mPreviewImage) {
    // NewPtr returns null when memory is short; the reload then goes on without the old tables.
    // The block belongs to this method, so the copies do not depend on the image outliving the
    // reload.
    tables = NewPtr(kToneTablesBytes);
    if (tables) {
      UInt16* red = nullptr;
      UInt16* green = nullptr;
      UInt16* blue = nullptr;
      mPreviewImage->GetSTADGamma(&red, &green, &blue);
      UInt16* const sources[] = {red, green, blue};
      for (int c = 0; c < 3; ++c) {
        // A channel without a table is stored as zeros, so the other two keep their offsets in the
        // block.
        if (sources[c])
          std::memcpy(tables + c * kToneTableBytes, sources[c], size_t(kToneTableBytes));
        else
          std::memset(tables + c * kToneTableBytes, 0, size_t(kToneTableBytes));
      }
    }
  }
  mZoomMode = 0;
  LoadPreviewImage(true);
  if (tables) {
    if (mPreviewImage) {
      mPreviewImage->SetSTADGamma(reinterpret_cast<const UInt16*>(tables));
      mPreviewImage->ApplySTADGamma(CapNowU32(kCapStadProcessing) != 0, false);
    }
    DisposePtr(tables);
  }

  if (mPreviewImage) {
    // Refreshing is held back over the whole group of settings, and the view gets the image once
    // they are in.
    mPreviewImage->DisableRefresh();
    mPreviewImage->NegaPosiImage(CapNowU32(kCapNegaPosi) != 0, false);
    mPreviewImage->RotateImage(SInt32(CapNowU32(ICAP_ORIENTATION)), false);
    mPreviewImage->MirrorImage(CapNowU32(kCapMirror) != 0, false, nullptr);
    mPreviewImage->SetThreshold(SInt32(CCapMgr::GetCapValue(ICAP_THRESHOLD, TWTY_UINT32)), false);
    mPreviewImage->SetGERCC(EGercC(CapNowU32(kCapGercC)), false, true);
    mPreviewImage->EnableRefresh();
    if (mMainView) mMainView->SetImage(mPreviewImage);
    mPreviewImage->SetUnits(long(CapNowU32(kCapCustomUnits)));
    if (CAdvTone* tone = mPageAdvanced ? mPageAdvanced->GetAdvTone() : nullptr) {
      tone->SetTargetImage(nullptr, mMainView);
      tone->OnCalcToneCurve(true);
    }
  } else {
    ResetPreviewArea(true, true, true);
  }
  if (mMainView) {
    mMainView->SetMirror(CapNowU32(kCapMirror) != 0);
    mMainView->SetRotate(long(CapNowU32(ICAP_ORIENTATION)));
  }
  CalcFrameRect(false);
  AdjustRulers(false);
  UpdateControls();
  if (LPane* frame = FindPaneByID(Fcc("PFrm"))) frame->Refresh();
}

void CVellumixUI::OnClear() {
  if (ShowMessage(kClearQuestion, nullptr, false, true) == 0) return;
  CAdvMain* advanced = mPageAdvanced ? mPageAdvanced->GetAdvMain() : nullptr;
  ThrowIfNil_(advanced);
  // The crop is read before DeletePreview and DoReset: mZoomMode decides where it comes from, and
  // DoReset clears that together with mZoomRestoreCrop. With neither zoom nor view the rectangle
  // stays as constructed.
  TRect<double> crop;
  if (mZoomMode)
    GetCropAfterUndoZoom(crop);
  else if (CImageView* view = GetImageView(false))
    view->GetCropRect(crop);
  DeletePreview();
  advanced->OnScaleArrow(100, 1, 1);
  DoReset(true, true);
  advanced->SetUnitsFlag(kSetUnitsOfCapability);

  bool fixed = false;
  if (!OnFilm()) {
    fixed = CapNowU32(kCapPreviewCropType) == 2 && IsRatioFixedMode();
    // Type 1 carries the crop across the clearing; any other type drops it. On film the saved crop
    // is left alone here and fixed stays false.
    if (CapNowU32(kCapPreviewCropType) == 1)
      advanced->SetSavedCrop(crop);
    else
      advanced->ResetSavedCrop();
  }
  {
    StDisableUpdate noUpdate(this);
    StDisableUpdateControls noControls(this);
    ResetOutputSizeItem(fixed, 0, 0, fixed);
  }
  CImageValue width;
  CImageValue height;
  advanced->GetImageValue(width, height, 0);
  advanced->DrawCropSize(width, height);
  UpdateControls();
}
