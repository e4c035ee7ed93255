// The panel's colour mode and input resolution: the tables in use and the
// menus that show them, a colour mode applied to the settings and the
// preview images, the colour mode remembered per image source, and a chosen
// or typed resolution.

#include <algorithm>
#include <memory>
#include <string>

#include "core/advanced/CAdvMain.h"
#include "core/advanced/CPageAdvanced.h"
#include "core/base/MessageFormat.h"
#include "core/base/OrvelParam.h"
#include "core/base/ShowMessage.h"
#include "core/device/CScanner.h"
#include "core/mainwindow/CVellumixUI.h"
#include "core/tone/CAdvTone.h"
#include "core/twain/CIop.h"
#include "core/twain/CapabilityIds.h"
#include "core/twain/CapabilityStore.h"
#include "core/twain/Twain.h"
#include "core/uikit/CIconDB.h"
#include "core/uikit/CImageView.h"
#include "core/uikit/CInfoWindow.h"
#include "core/uikit/UIGuards.h"
#include "core/uikit/UUI.h"
#include "platform/classlib/LControl.h"
#include "platform/classlib/LPopupButton.h"
#include "platform/resources/Resources.h"

namespace {

constexpr PaneIDT kColorModePopup = Fcc("aCMd");
constexpr PaneIDT kResolutionPopup = Fcc("aRes");
constexpr PaneIDT kResolutionField = Fcc("aCRs");
constexpr ResIDT kMultiCropResolutionMenu = 16012;
constexpr SInt16 kResolutionUnitList = 17008;

// Both bit depths of a mode count as one kind. OnColorMode converts the preview images only when
// the kind changes.
enum EModeKind { kKindBlackWhite, kKindGray, kKindColor };

EModeKind KindOf(EColorMode inMode) {
  if (inMode == kColorModeBlackWhite) return kKindBlackWhite;
  return inMode == kColorModeGray8 || inMode == kColorModeGray16 ? kKindGray : kKindColor;
}

bool Is16Bit(EColorMode inMode) {
  return inMode == kColorModeGray16 || inMode == kColorModeColor16;
}

// Modes that are not 16-bit come back unchanged, so callers need no test first.
EColorMode EightBitTwin(EColorMode inMode) {
  if (inMode == kColorModeColor16) return kColorModeColor8;
  if (inMode == kColorModeGray16) return kColorModeGray8;
  return inMode;
}

UInt32 CapU32(TW_UINT32 inID) { return UInt32(CCapMgr::GetCapValue(inID, TWTY_UINT32)); }
void SetCapU32(TW_UINT32 inID, UInt32 inValue) {
  CCapMgr::SetCapValue(inID, CapValue(inValue), TWTY_UINT32);
}

// Without the interface the handlers skip their nothing-changed shortcuts and apply the settings
// in full.
bool IsUIShown() {
  CIop* iop = CIop::GetIop();
  return iop && iop->GetState() != 0;
}

bool IsFilm() { return CapNow(ICAP_LIGHTPATH) == 1; }

CInfoWindow* Palette() { return CAdvMain::sMainUI ? CAdvMain::sMainUI->GetInfoWindow() : nullptr; }

CAdvTone* Tone() {
  return CAdvMain::sPageAdvanced ? CAdvMain::sPageAdvanced->GetAdvTone() : nullptr;
}

bool IsMultiCropView() {
  CImageView* view = CAdvMain::sMainUI ? CAdvMain::sMainUI->GetImageView(false) : nullptr;
  return view && view->GetMultiCropMode();
}

bool IsCCD() { return CScanner::GetDeviceType(kDeviceField1) != 0; }

void SetPopupMenu(LView* inPage, PaneIDT inID, ResIDT inMenu) {
  auto* popup = inPage ? dynamic_cast<LPopupButton*>(inPage->FindPaneByID(inID)) : nullptr;
  // Menu id 0 means keep the menu in place. A menu already shown is not loaded again.
  if (!popup || !inMenu || popup->GetMenuID() == inMenu) return;
  popup->SetMenuID(inMenu);
  // The popup's range must follow the new menu's row count before a position is set in it.
  popup->SetMenuMinMax();
}

// The kind of output an image's size is: free, print or screen.
int OutputKind(CVellumixUI* inUI, CImage* inImage) {
  // The order of the tests decides: a free size is answered as 0 before print or screen is asked.
  // A size of none of the three kinds gives 3.
  if (inUI->IsFreeItem(inImage)) return 0;
  if (inUI->IsPrintItem(inImage, false)) return 1;
  return inUI->IsScreenItem(inImage, false) ? 2 : 3;
}

}  // namespace

// Color16 looked up in sStdColorModeItems is missing, so its twin Color8 is found at position 3.
// Black and white in a film table has no twin there and gives position 1, which is gray.
long CAdvMain::ColorModePosition(TItem<EColorMode>* inItems, EColorMode inMode) {
  long position = inItems->GetIndex(inMode);
  if (position < 1) position = inItems->GetIndex(EightBitTwin(inMode));
  return position < 1 ? 1 : position;
}

// Tables are recognised by address, not by content. The monochrome film tables give 0, which
// SetPopupMenu takes as keep the present menu.
ResIDT CAdvMain::ColorModeMenuFor(TItem<EColorMode>* inItems, Boolean inCCD) {
  if (inItems == &sStdColorModeItems) return inCCD ? 16025 : 16024;
  if (inItems == &sColorModeItems) return inCCD ? 16023 : 16022;
  if (inItems == &sColoFilmColorModeItems) return 16018;
  if (inItems == &sMultiColoFilmColorModeItems) return 16034;
  return 0;
}

TItem<EColorMode>* CAdvMain::GetColorModeItems() { return mColorModeItems; }
TItem<unsigned long>* CAdvMain::GetResolutionItems() { return mResolutionItems; }

void CAdvMain::SetResolutionItems(TItem<unsigned long>* inItems) {
  mResolutionItems = inItems;
  // The flag makes the next OnResolution run even if the position seems unchanged. For example,
  // 300 dpi is position 5 in sResolutionItemsPlat but 3 in sResolutionItems, so the popup must be
  // set again.
  mResolutionItemsChanged = 1;
}

// Picks the table for the light path, high-bit setting and multiple crop, then brings the popup in
// line with it.
void CAdvMain::DoAdjustColorMenu(unsigned char inFixMode) {
  LPane* popup = Page() ? Page()->FindPaneByID(kColorModePopup) : nullptr;
  auto* broadcaster = dynamic_cast<LBroadcaster*>(popup);
  const bool wasBroadcasting = broadcaster && broadcaster->IsBroadcasting();
  // Setting the popup's value below would otherwise be broadcast as if the user had chosen a mode.
  if (broadcaster) broadcaster->StopBroadcasting();
  const bool shown = popup && popup->IsVisible();
  if (shown) popup->Hide();

  // Without high bit both light paths get tables with 8-bit colour modes only. A multiple-crop
  // view has the same effect for reflective originals, but not for film.
  const bool sixteen = CapNow(kCapApplyHighBit) != 0;
  if (IsFilm())
    mColorModeItems = sixteen ? &sColoFilmColorModeItems : &sMultiColoFilmColorModeItems;
  else
    mColorModeItems = !sixteen || IsMultiCropView() ? &sStdColorModeItems : &sColorModeItems;
  SetPopupMenu(Page(), kColorModePopup, ColorModeMenuFor(mColorModeItems, IsCCD()));
  if (inFixMode) {
    EColorMode mode = EColorMode(CapNow(kCapColorMode));
    // Only the setting is stepped down here; the preview images are not converted. With high bit
    // on in a multiple-crop view the setting stays 16-bit, and the popup shows the row of its
    // twin.
    if (!sixteen && Is16Bit(mode)) {
      mode = EightBitTwin(mode);
      CCapMgr::SetCapValue(kCapColorMode, CapValue(UInt32(mode)), -1);
    }
    if (popup) popup->SetValue(SInt32(ColorModePosition(mColorModeItems, mode)));
  }
  if (shown) popup->Show();
  if (wasBroadcasting) broadcaster->StartBroadcasting();
  // This comes last because it copies the popup's chosen text, which must already belong to the
  // new menu.
  StatusColorMode();
}

void CAdvMain::OnColorMode(long inPosition, unsigned char inWithProgress,
                           unsigned char inFromControl) {
  // The guards last for the whole call. The live preview is let through once per image further
  // down, and the listener is stopped so that setting the popup does not start this handler again.
  StDisableLivePreview noLivePreview(this);
  StReadParamFile param;
  StStopListener quiet(this);
  StDisableDrawInfo noDraw(Palette());
  // The old mode has to be read before the setting is overwritten, as the kind change below
  // depends on both.
  const EColorMode oldMode = EColorMode(CapNow(kCapColorMode));
  long position = inPosition;
  // A position the table lacks takes the current mode's row, or its 8-bit
  // twin's, never a row outside the table.
  if (!mColorModeItems->GetValue(position)) position = ColorModePosition(mColorModeItems, oldMode);
  // The table is not empty and ColorModePosition answers at least 1, so there is a value to read.
  const EColorMode newMode = *mColorModeItems->GetValue(position);
  if (IsUIShown() && oldMode == newMode) {
    RefreshInfo(Fcc("Colr"));
    return;
  }
  CCapMgr::SetCapValue(kCapColorMode, CapValue(UInt32(newMode)), -1);

  const EModeKind oldKind = KindOf(oldMode);
  const EModeKind newKind = KindOf(newMode);
  const bool film = IsFilm();
  const CapValue grayColorSetting = film ? 0 : CapNow(kCapTempGBWColorSetting);
  // Leaving colour puts the colour setting aside and coming back restores it. A setting of 2 is
  // saved on the way to gray, gray works with its own setting, and a return to colour brings back
  // 2. Black and white and film gray use 0. A change within colour, such as 8 to 16 bits, touches
  // neither.
  if (oldKind == kKindColor && newKind != kKindColor) {
    CCapMgr::SetCapValue(kCapTempColorSetting, CapNow(kCapColorSetting), -1);
    CCapMgr::SetCapValue(kCapColorSetting, newKind == kKindGray ? grayColorSetting : 0, -1);
  } else if (oldKind != kKindColor && newKind == kKindColor) {
    CCapMgr::SetCapValue(kCapColorSetting, CapNow(kCapTempColorSetting), -1);
  } else if (newKind != kKindColor) {
    CCapMgr::SetCapValue(kCapColorSetting, newKind == kKindGray ? grayColorSetting : 0, -1);
  }

  UUI::SetValue(Page(), kColorModePopup, position);
  StatusColorMode();
  CImageValue width;
  CImageValue height;
  GetImageValue(width, height, 0);
  DrawCropSize(width, height);

  // A change of depth alone, such as Gray8 to Gray16, skips this whole block, so the images,
  // threshold and tone stay as they are.
  if (oldKind != newKind && sMainUI) {
    StDisableUpdateControls noControls(sMainUI);
    // Read only now, after the capability was switched above, so that the images get the setting
    // of the new kind.
    const auto setting = EColorSetting(CapNow(kCapColorSetting));
    const UInt32 threshold = UInt32(CCapMgr::GetCapDefaultValue(ICAP_THRESHOLD, TWTY_UINT32));
    SetCapU32(ICAP_THRESHOLD, threshold);
    CImage* current = sMainUI->GetImage(false);
    // With no current image the tone panel is reset directly; otherwise the reset happens image by
    // image in the loop.
    if (!current) {
      if (CAdvTone* tone = Tone()) {
        tone->ToneAllReset();
        tone->OnAutoToneReset();
      }
    }
    // Messages still queued under these numbers are dropped before the images are changed.
    if (CMessageSender* sender = CMessageSender::GetCurrentSender()) {
      sender->RemoveMessage(1103, false);
      sender->RemoveMessage(1000, false);
    }
    bool livePreview = false;
    if (CapNow(kCapSavedAutoGain) != 0) {
      ResetAGSetting(false, 1);
      livePreview = true;
    }
    if (current) {
      // Declared outside the loop so that one progress display spans the images of all views.
      std::unique_ptr<TIPCallback<CVellumixUI>> progress;
      if (inWithProgress && sMainUI->IsVisible())
        progress = std::make_unique<TIPCallback<CVellumixUI>>(
            sMainUI, &CVellumixUI::ImageProDlgCallBackSelf, nullptr, 40);
      CIop* iop = CIop::GetIop();
      CScanner* scanner = iop ? iop->GetScanner() : nullptr;
      // The profiles are fetched once for the loop. Without a scanner both stay null and are
      // passed on as null.
      const SCMMProfInfo* source = scanner ? scanner->GetCMProf(EProfileType(0), true) : nullptr;
      const SCMMProfInfo* target = scanner ? scanner->GetCMProf(EProfileType(1), true) : nullptr;
      for (long i = 1; i <= sMainUI->GetImageViewCount(); ++i) {
        CImageView* view = sMainUI->GetIndImageView(i);
        CImage* image = view ? view->GetImage() : nullptr;
        if (!image) continue;
        {
          // The inner block ends both guards before ImageProcessing, so the image is retargeted
          // and changed without redrawing, then processed over its full height and refreshed once.
          StTargetImage target_(Tone(), image, view);
          StDisableRefresh noRefresh(image);
          image->ConvertColor(newMode, false);
          image->SetColorSetting(setting, false, source, target);
          image->SetThreshold(SInt32(threshold), false);
          image->ResetStadError();
          if (livePreview) {
            // This handler's own guard holds the lock, so it is lifted for just this call and
            // taken again. The two calls must stay paired, or the guard's release at the end would
            // leave the count wrong. A lock held by a caller as well still keeps the preview off.
            mLivePreviewLock.Release();
            DoLivePreview(view, true, false);
            mLivePreviewLock.AddRef();
          }
          if (CAdvTone* tone = Tone()) tone->ToneAllReset();
          ApplyStadProcessing(false, view, false, false);
        }
        image->ImageProcessing(0, image->GetHeight(), true, true);
        view->Refresh();
      }
    }
    if (CImageView* view = sMainUI->GetImageView(false)) view->Refresh();
  }
  // Also needed when only the depth changed, since the block above did not run then.
  if (CAdvTone* tone = Tone()) tone->UpdateHistogram(false);
  if (sMainUI) {
    StDisableUpdate noUpdate(sMainUI);
    // Held in a pointer outside the condition so that the guard still lives when UpdateControls
    // runs.
    std::unique_ptr<StEnableAutoToneMenu> autoTone;
    if (inFromControl) autoTone = std::make_unique<StEnableAutoToneMenu>(sMainUI);
    sMainUI->UpdateControls();
  }
  for (EInfoTag tag : {Fcc("SaAu"), Fcc("Colr"), Fcc("grcG")}) RefreshInfo(tag);
  if (Page()) UUI::UpdatePort(Page());
}

// Used after the table has changed. If the table still has the current mode and the interface is
// shown, only the palette is refreshed; if it has lost Color16, OnColorMode moves on to Color8.
void CAdvMain::AdjustColorMode() {
  OnColorMode(mColorModeItems->GetIndex(EColorMode(CapNow(kCapColorMode))), true, false);
}

void CAdvMain::StatusColorMode() {
  if (!sMainUI) return;
  LPane* text = sMainUI->FindPaneByID(Fcc("stCM"));
  LPane* icon = sMainUI->FindPaneByID(Fcc("stCI"));
  const bool textShown = text && text->IsVisible();
  const bool iconShown = icon && icon->IsVisible();
  if (textShown) text->Hide();
  if (iconShown) icon->Hide();
  // The icon follows the kind, so 8-bit and 16-bit modes share one.
  const EModeKind kind = KindOf(EColorMode(CapNow(kCapColorMode)));
  const long iconID = kind == kKindBlackWhite ? 20206 : kind == kKindGray ? 20205 : 20200;
  UIcons::SetIcon(sMainUI, Fcc("stCI"), iconID);
  Str255 chosen = {};
  // The text is taken from the menu of the mode in use, the main window's in simple mode and the
  // page's popup otherwise. That menu must therefore be set before this method is called.
  if (sMainUI->IsSimpleMode())
    UUI::GetMenuInfoText(sMainUI, Fcc("sIms"), chosen, 0);
  else
    UUI::GetMenuInfoText(Page(), kColorModePopup, chosen, 0);
  UUI::SetDescriptor(sMainUI, Fcc("stCM"), chosen, true);
  if (textShown) text->Show();
  if (iconShown) icon->Show();
  CImageValue width;
  CImageValue height;
  GetImageValue(width, height, 0);
  DrawCropSize(width, height);
  RefreshInfo(Fcc("Colr"));
  RefreshInfo(Fcc("dSiz"));
}

// Shows the standard table whatever the light path is. The colour mode setting is not written:
// with Color16 set, the popup merely stands at position 3, Color8.
void CAdvMain::SetMultiCropModeColorType() {
  mColorModeItems = &sStdColorModeItems;
  SetPopupMenu(Page(), kColorModePopup, ColorModeMenuFor(mColorModeItems, IsCCD()));
  auto* popup = Page() ? dynamic_cast<LControl*>(Page()->FindPaneByID(kColorModePopup)) : nullptr;
  if (!popup) return;
  const bool wasBroadcasting = popup->IsBroadcasting();
  popup->StopBroadcasting();
  popup->SetValue(SInt32(ColorModePosition(mColorModeItems, EColorMode(CapNow(kCapColorMode)))));
  if (wasBroadcasting) popup->StartBroadcasting();
}

void CAdvMain::SelectMultiCropModeColorType() {
  // Film keeps its own table, so only light path 0 switches.
  if (CapNow(ICAP_LIGHTPATH) == 0) SetMultiCropModeColorType();
}

// Stores the current mode under the source being left and recalls the one kept for the new source.
// The light path and film type settings must already hold the new values, and the old ones come in
// as arguments.
void CAdvMain::SetResolutionType(unsigned long inOldLightPath, unsigned long inOldFilmType) {
  const bool film = IsFilm();
  const UInt32 filmType = UInt32(CapNow(kCapFilmType));
  const CapValue mode = CapNow(kCapColorMode);
  auto memoryOf = [](bool inFilm, UInt32 inType) {
    if (!inFilm) return TW_UINT32(kCapColorRefMode);
    // Film types 0 and 1 share one memory and the higher ones another; reflective originals have a
    // third.
    return TW_UINT32(inType <= 1 ? kCapColorColorMode : kCapColorMonoMode);
  };
  // Writing comes before reading. When old and new source share a memory, as film types 0 and 1
  // do, the mode just stored is recalled and stays in force.
  CCapMgr::SetCapValue(memoryOf(inOldLightPath == 1, UInt32(inOldFilmType)), mode, -1);
  const auto recalled = EColorMode(CapNow(memoryOf(film, filmType)));
  OnColorMode(ColorModePosition(mColorModeItems, recalled), true, false);
  // The film size is applied only on the change to film, not between film types. A size missing
  // from the table falls back to position 1.
  if (film && inOldLightPath != 1) {
    const long size = sSupportedFilmSizeItems.GetIndex(UInt32(CapNow(kCapFilmSize)));
    OnFilmSize(size < 1 ? 1 : size, true);
  }
}

// Applies a resolution from the menu, or with position 0 takes the one already in the settings,
// then brings the fields, rulers, crop and scale into line with it.
void CAdvMain::OnResolution(long inPosition, unsigned char) {
  StStopListener quiet(this);
  StDisableDrawInfo noDraw(Palette());
  UInt32 dpi = CapU32(ICAP_XRESOLUTION);
  const long current = mResolutionItems->GetIndex(dpi);
  if (IsUIShown() && !mResolutionItemsChanged && inPosition == current) return;
  mResolutionItemsChanged = 0;
  // Position 0, or one the table lacks, keeps the resolution.
  long position = mResolutionItems->GetValue(inPosition) ? inPosition : 0;
  // A resolution that has a row in the table moves the popup to that row; one without a row leaves
  // position 0.
  if (position == 0) position = current < 1 ? 0 : current;
  if (position != 0) {
    dpi = UInt32(*mResolutionItems->GetValue(position));
    SetCapU32(ICAP_XRESOLUTION, dpi);
    SetCapU32(ICAP_YRESOLUTION, dpi);
  }
  if (auto* popup =
          Page() ? dynamic_cast<LControl*>(Page()->FindPaneByID(kResolutionPopup)) : nullptr) {
    const bool shown = popup->IsVisible();
    if (shown) popup->Hide();
    // The minimum drops to 0 so that the popup can stand on no row. With 250 dpi, which no table
    // here holds, a minimum of 1 would not allow position 0.
    popup->SetMinValue(position ? 1 : 0);
    popup->SetValue(SInt32(position));
    if (shown) popup->Show();
  }
  Str255 text;
  vx::SetPString(std::to_string(dpi), text);
  UUI::SetDescriptor(Page(), kResolutionField, text, true);
  if (sMainUI) {
    sMainUI->SetUpItemResolution(dpi);
    Str255 unit = {};
    GetIndString(unit, kResolutionUnitList, 1);
    vx::SetPString(std::to_string(dpi) + " " + vx::TextOfPString(unit), text);
    UUI::SetDescriptor(sMainUI, Fcc("stRs"), text, true);
    sMainUI->AdjustRulers(true);
    sMainUI->UpdateControls();
  }
  CImageValue width;
  CImageValue height;
  // While a StIgnoreCalcCrop guard lives, the stored crop values are only read; otherwise they are
  // adjusted to the new resolution.
  if (mCalcCropLock.Get() == 0)
    SetAdjustResolutionCrop(width, height, nullptr);
  else
    GetImageValue(width, height, 0);
  DrawCropSize(width, height);
  // The scale limit follows the new resolution and crop, so it is set before the scales are
  // corrected below.
  SetScaleMax();
  if (!sMainUI) return;
  if (sMainUI->IsSimpleMode() && IsFilm() && CapNow(kCapThumbnail) != 0)
    ScaleAdjust(nullptr, false);
  const bool cropping = sMainUI->IsAvailableCropMode();
  if (cropping) {
    CImage* currentImage = sMainUI->GetImage(false);
    const int kind = OutputKind(sMainUI, currentImage);
    for (long i = 1; i <= sMainUI->GetImageViewCount(); ++i) {
      CImageView* view = sMainUI->GetIndImageView(i);
      // Only views whose image has the same kind of output as the current image are corrected; a
      // screen size is left alone while a print size is current.
      if (!view || OutputKind(sMainUI, view->GetImage()) != kind) continue;
      CorrectScale(sMainUI->GetOutputSizeItem(view->GetImage(), nullptr), view);
    }
  }
  RefreshInfo(Fcc("Reso"));
  if (!cropping) {
    const unsigned char empty[] = {0};
    UUI::SetDescriptor(sMainUI, Fcc("DaSi"), empty, false);
  }
}

// Answers 0 when the typed resolution is taken and 1 when it is refused and the field is put back.
UInt8 CAdvMain::OnResolutionEdit(unsigned char inShowError) {
  Str255 text = {};
  UUI::GetDescriptor(Page(), kResolutionField, text);
  // strtol reads the leading digits and gives 0 for text without a number, so an empty field goes
  // through the same check as a typed 0.
  const long dpi = std::strtol(vx::TextOfPString(text).c_str(), nullptr, 10);
  const bool multiCrop = IsMultiCropView();
  // The value -1 tells IsValidResolution that there is no special limit. A multiple-crop view sets
  // one, from the scanner for film or the multiple-crop menu, else 600.
  long bound = -1;
  if (multiCrop) {
    auto* popup =
        Page() ? dynamic_cast<LPopupButton*>(Page()->FindPaneByID(kResolutionPopup)) : nullptr;
    if (IsFilm())
      bound = CScanner::GetDPI(kResMultiCropLimit, 0);
    else if (popup && popup->GetMenuID() == kMultiCropResolutionMenu)
      bound = CScanner::GetDPI(kResMultiCrop, 0);
    else
      bound = 600;
  }
  if (IsValidResolution(dpi, bound)) {
    // Both settings must be written first, because position 0 makes OnResolution read the
    // resolution back from them.
    SetCapU32(ICAP_XRESOLUTION, UInt32(dpi));
    SetCapU32(ICAP_YRESOLUTION, UInt32(dpi));
    OnResolution(0, true);
    return 0;
  }
  if (inShowError && IsUIShown()) ShowResolutionError(multiCrop ? &bound : nullptr);
  // The settings still hold the last accepted value, which replaces the refused text.
  vx::SetPString(std::to_string(CapU32(ICAP_XRESOLUTION)), text);
  UUI::SetDescriptor(Page(), kResolutionField, text, false);
  return 1;
}

// Expects the scanner's list in ascending order: the first two entries bound a free range and the
// later ones are single values. With 75, 1200, 2400 and 4800 as the list, 300 and 2400 pass, while
// 1800 and 9600 are refused. Without a list nothing passes.
Boolean CAdvMain::IsValidResolution(long inDpi, long inMax) {
  SInt32 count = 0;
  const SInt32* list = CScanner::GetDPIList(kResValidOutput, count);
  if (!list || count <= 0) return false;
  // With a limit only the two ends count, and the gaps between the list's entries are not checked.
  if (inMax != -1) return list[0] <= inDpi && inDpi <= inMax;
  if (inDpi < list[0]) return false;
  // Starts at 2 so that the range between the first two entries stays open. Both comparisons are
  // strict, which lets an exact entry through.
  for (SInt32 k = 2; k < count; ++k)
    if (list[k - 1] < inDpi && inDpi < list[k]) return false;
  return !(count >= 3 && inDpi > list[count - 1]);
}

void CAdvMain::ShowResolutionError(const long* inMax) {
  SInt32 count = 0;
  const SInt32* list = CScanner::GetDPIList(kResValidOutput, count);
  if (!list || count <= 0) return;
  UInt32 values[10] = {};
  // The parameter points into the local array, so it is valid only until this method returns.
  SResParam param{0, values};
  if (inMax) {
    // With a limit the message gets just the range, lowest entry and limit, matching the check in
    // IsValidResolution.
    values[0] = UInt32(list[0]);
    values[1] = UInt32(*inMax);
    param.count = 2;
    ShowMessage(-20026, &param, false, true);
    return;
  }
  // The array has room for 10 values, so a longer list is cut there.
  param.count = UInt32(std::min<SInt32>(count, 10));
  for (UInt32 i = 0; i < param.count; ++i) values[i] = UInt32(list[i]);
  ShowMessage(-20009, &param, false, true);
}
