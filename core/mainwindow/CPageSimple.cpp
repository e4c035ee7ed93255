/*
 * Runs the simple page, where three popups for image source, purpose and output size stand in for
 * the detailed settings of the advanced panel. The popups form a chain: OnImageSource rebuilds the
 * purposes and calls OnPurposeItem, which rebuilds the sizes and calls OnOutputSizeItem, and on
 * the way the choices go to CAdvMain, CAdvImage and the capability store. EnterSimpleMode can save
 * the panel's filters and colour mode before the page overrides them, and LeaveSimpleMode draws on
 * those saved values. Menu entries carry pointers to their items, so choices are carried across a
 * rebuild by item id. The saved values and the source id also travel in a versioned record that is
 * stored big-endian.
 */
#include "core/mainwindow/CPageSimple.h"

#include <arpa/inet.h>

#include <cstring>

#include "core/advanced/CAdvImage.h"
#include "core/advanced/CAdvMain.h"
#include "core/advanced/CPageAdvanced.h"
#include "core/base/ShowMessage.h"
#include "core/device/CScanner.h"
#include "core/mainwindow/CSimItem.h"
#include "core/mainwindow/CVellumixUI.h"
#include "core/multicrop/CMultiWizardWindow.h"
#include "core/twain/CIop.h"
#include "core/twain/CapabilityIds.h"
#include "core/twain/CapabilityStore.h"
#include "core/uikit/CIconDB.h"
#include "core/uikit/CInfoWindow.h"
#include "core/uikit/UIGuards.h"
#include "core/uikit/UUI.h"
#include "platform/Exception.h"
#include "platform/classlib/LPopupButton.h"
#include "platform/classlib/UReanimator.h"
#include "platform/memory/Memory.h"
#include "platform/resources/Resources.h"

// FinishCreateSelf links the window's buttons only if this is already set when the page is built,
// and AdvMain and AdvImage throw while it is null.
CVellumixUI* CPageSimple::sMainUI = nullptr;

namespace {

// Image-source ids: light path and film kind bits, and the sources the page
// derives from other settings.
constexpr UInt32 kReflectiveSource = 0x01000000;
constexpr UInt32 kFilmSource = 0x02000000;
constexpr UInt32 kPositiveFilm = 0x08000000;
constexpr UInt32 kDefaultSourceID = 0x11000001;
constexpr UInt32 kBlackWhiteSourceID = 0x11000004;
constexpr UInt32 kGraySourceID = 0x11000008;
// Both film ids contain the kFilmSource bit; the positive one, 0x1A000020, also contains
// kPositiveFilm (0x08000000), and 0x16000010 does not. SimpleToAdvanceIndex tells the film kinds
// apart by that.
constexpr UInt32 kNegativeFilmSourceID = 0x16000010;
constexpr UInt32 kPositiveFilmSourceID = 0x1A000020;

constexpr ResIDT kControlListID = 129;
constexpr ResIDT kSwapIconID = 20400;
// The dialog for custom sizes refuses this string as the name of a size.
constexpr ResIDT kCustomSizeTextListID = 17083;

void SetCapU(TW_UINT32 inID, UInt32 inValue) { CCapMgr::SetCapValue(inID, CapValue(inValue), -1); }

bool IsFilmID(UInt32 inID) { return (inID & kSimEditionMask) == kFilmSource; }

// Sets a variable for a scope and gives it back its value at the end.
template <class T>
class StValueChanger {
 public:
  StValueChanger(T& ioVariable, T inValue) : mVariable(ioVariable), mSaved(ioVariable) {
    mVariable = inValue;
  }
  // Also runs when an exception leaves the scope, which matters because AdvMain and AdvImage can
  // throw while the flag is set.
  ~StValueChanger() { mVariable = mSaved; }
  StValueChanger(const StValueChanger&) = delete;
  StValueChanger& operator=(const StValueChanger&) = delete;

 private:
  T& mVariable;
  T mSaved;
};

CPageAdvanced* AdvancedPage() {
  CVellumixUI* ui = CPageSimple::sMainUI;
  return ui ? ui->GetPageAdvanced() : nullptr;
}

// Throws rather than returning null, so callers use the result without a test.
CAdvMain* AdvMain() {
  CPageAdvanced* page = AdvancedPage();
  CAdvMain* main = page ? page->GetAdvMain() : nullptr;
  ThrowIfNil_(main);
  return main;
}

CAdvImage* AdvImage() {
  CPageAdvanced* page = AdvancedPage();
  CAdvImage* image = page ? page->GetAdvImage() : nullptr;
  ThrowIfNil_(image);
  return image;
}

CInfoWindow* Palette() {
  return CPageSimple::sMainUI ? CPageSimple::sMainUI->GetInfoWindow() : nullptr;
}

void UpdatePaletteRow(EInfoTag inTag) {
  CInfoWindow* palette = Palette();
  if (palette && palette->IsVisible()) palette->UpdateInfo(inTag);
}

// The item a popup entry carries; null for the entries that carry none.
CSimItem* ItemAt(LPopupButton* inPopup, long inPosition) {
  MenuRef menu = inPopup ? inPopup->GetMacMenuH() : nullptr;
  // Callers may pass 0 or a negative index from a failed search; it gives null here instead of
  // reaching the Menu Manager.
  if (!menu || inPosition < 1 || inPosition > CountMenuItems(menu)) return nullptr;
  URefCon refCon = 0;
  if (GetMenuItemRefCon(menu, MenuItemIndex(inPosition), &refCon) != noErr) return nullptr;
  return reinterpret_cast<CSimItem*>(refCon);
}

CSimItem* SelectedItem(LPopupButton* inPopup) {
  return inPopup ? ItemAt(inPopup, inPopup->GetValue()) : nullptr;
}

void MenuTextAt(LPopupButton* inPopup, long inPosition, Str255 outText) {
  // Emptied first, so a position outside the menu yields an empty string that can still be
  // compared.
  outText[0] = 0;
  MenuRef menu = inPopup ? inPopup->GetMacMenuH() : nullptr;
  if (menu && inPosition >= 1 && inPosition <= CountMenuItems(menu))
    GetMenuItemText(menu, MenuItemIndex(inPosition), outText);
}

// Position among every image-source item; 0 when the id has none.
long SourcePosition(UInt32 inID) {
  // Initialize builds the popup from the same search, so this index is also the position in the
  // image-source popup.
  CSimItem all;
  CSimItem::FindItemByCategory(kSimImageSourceCategory, &all);
  return all.GetIndex(long(inID));
}

long OnOffPosition(unsigned long inOn) { return CAdvMain::sOnOffItems.GetIndex(inOn); }

long ColorModePosition(CAdvMain* inMain, EColorMode inMode) {
  TItem<EColorMode>* items = inMain->GetColorModeItems();
  return items ? items->GetIndex(inMode) : -1;
}

EColorMode SourceColorMode(CImageSourceItem* inItem) {
  // Black and white is tested before grey, and a source that is neither counts as 8-bit colour.
  if (inItem->IsBW()) return kColorModeBlackWhite;
  if (inItem->IsGray()) return kColorModeGray8;
  return kColorModeColor8;
}

bool IsFreeSize(CSimItem* inItem) {
  // A null entry, such as the custom command, is not a free size.
  auto* size = dynamic_cast<COutputSizeItem*>(inItem);
  return size && size->IsFreeCropItem();
}

LView* MainWindowView() { return CPageSimple::sMainUI; }

}  // namespace

// Captures the current capabilities so that LeaveSimpleMode has values to work with even if
// nothing refreshes them first. EnterSimpleMode may renew the first three; the light path is
// renewed in SetUIInfo.
CPageSimple::CPageSimple(LStream* inStream)
    : LView(inStream),
      mSavedDescreen(Boolean(CCapMgr::GetCapValue(kCapFilterDescreen, -1))),
      mSavedUnsharp(Boolean(CCapMgr::GetCapValue(kCapFilterUnsharp, -1))),
      mSavedColorMode(UInt32(CCapMgr::GetCapValue(kCapColorMode, -1))),
      mSavedLightPath(UInt32(CCapMgr::GetCapValue(ICAP_LIGHTPATH, -1))) {}

CPageSimple::~CPageSimple() { CSimItem::Release(); }

// ---- Set-up ----

void CPageSimple::FinishCreateSelf() {
  mImageSourcePopup = dynamic_cast<LPopupButton*>(FindPaneByID(Fcc("sIms")));
  mPurposePopup = dynamic_cast<LPopupButton*>(FindPaneByID(Fcc("sPps")));
  mOutputSizePopup = dynamic_cast<LPopupButton*>(FindPaneByID(Fcc("sOsz")));
  // The window runs the page's own Preview and Scan buttons.
  if (sMainUI) {
    UUI::AddListener(this, Fcc("SScn"), sMainUI);
    UUI::AddListener(this, Fcc("Prev"), sMainUI);
  }
  UReanimator::LinkListenerToControls(this, this, kControlListID);
  UIcons::SetIcon(this, Fcc("sAsp"), kSwapIconID);
}

// The source menu has to exist before OnImageSource is called, since positions are looked up in
// it. The control's range is set after the entries are in.
void CPageSimple::Initialize() {
  StStopListener quiet(this);
  if (!mImageSourcePopup) return;
  CSimItem all;
  CSimItem::FindItemByCategory(kSimImageSourceCategory, &all);
  all.BuildMenu(mImageSourcePopup->GetMacMenuH(), 0);
  mImageSourcePopup->SetMenuMinMax();
}

// ---- Broadcasts and messages ----

void CPageSimple::ListenToMessage(MessageT inMessage, void* ioParam) {
  // Read as the control's new 32-bit value. A null parameter gives 0; the two button messages do
  // not use it.
  const long value = ioParam ? *static_cast<SInt32*>(ioParam) : 0;
  switch (inMessage) {
    case Fcc("sIms"): {
      StDisableDrawInfo noDraw(Palette());
      // IsImageSourceChanging reports true while the choice works its way through the purpose and
      // size popups.
      StValueChanger<Boolean> changing(mSourceChanging, true);
      OnImageSource(value, false, true);
      break;
    }
    case Fcc("sPps"):
      // A purpose picked by the user resets the crop, except where a free size stays free, and
      // loads the custom sizes again before the size menu is built.
      OnPurposeItem(value, true, true, false, true, true);
      break;
    case Fcc("sOsz"):
      OnOutputSizeItem(value, true, true);
      break;
    case Fcc("MuPh"):
      OnMultiplePhoto();
      break;
    case Fcc("sAsp"):
      OnSwapAspectRatio();
      break;
    default:
      break;
  }
}

void CPageSimple::HandleMessage(SInt32 inMessage, unsigned long inP1, unsigned long) {
  if (inMessage != kMsgRebuildSimpleOutputSize) return;
  CAdvMain* main = AdvMain();
  CSimItem* source = SelectedItem(mImageSourcePopup);
  unsigned long purposeID = 0;
  main->GetCurrentItemID(&purposeID, nullptr, nullptr);
  // The current purpose may not exist under the selected source; the default purpose then takes
  // its place.
  if (!source || !source->FindSubItem(long(purposeID))) purposeID = kDefaultPurposeItemID;
  const long position = source ? source->GetIndex(long(purposeID)) : 0;
  // inP1 packs two flags: the high word asks for a crop reset, the low word for loading the custom
  // sizes. 0x00010000 resets the crop and loads nothing.
  OnPurposeItem(position, Boolean(HiWord_(UInt32(inP1))), true, false, true,
                Boolean(LoWord_(UInt32(inP1))));
  main->ApplyOtherImageforCustom();
}

// ---- Mode changes ----

void CPageSimple::EnterSimpleMode(Boolean inTakeFromAdvanced, unsigned long inSourcePosition) {
  // With inTakeFromAdvanced the panel's settings are saved and the source is derived from them;
  // without it the earlier saved values and source stay. A source position of 0 means the one
  // belonging to mSourceItemID.
  CIop* iop = CIop::GetIop();
  if (!iop || iop->GetState() == kStateNoUI) return;
  StDisableDrawInfo noDraw(Palette());
  CAdvMain* main = AdvMain();
  if (inTakeFromAdvanced) {
    if (CScanner::GetDeviceType(kDeviceField2) != 0) {
      // Only a check: the lamp stays as it is.
      CScanner* scanner = iop->GetScanner();
      ThrowIfNil_(scanner);
      // Checked before anything is saved, so a failure leaves the page's stored state as it was.
      const OSErr err =
          scanner->ChangeTheLamp(CapNowU32(ICAP_LIGHTPATH) != 0, CapNowU32(kCapFilmType), true);
      if (err != noErr) {
        ShowMessage(err, nullptr, false, true);
        CIop::SetExitDriverFlag(false);
        return;
      }
    }
    // These must be read before OnImageSource below, which sets the filters and colour mode to
    // suit the chosen source.
    mSavedDescreen = Boolean(CapNowU32(kCapFilterDescreen));
    mSavedUnsharp = Boolean(CapNowU32(kCapFilterUnsharp));
    mSavedColorMode = CapNowU32(kCapColorMode);
    mSourceItemID = GetSourceItemFromAdvToSim();
  }
  if (mSourceItemID == 0) mSourceItemID = kDefaultSourceID;
  const long position =
      inSourcePosition != 0 ? long(inSourcePosition) : SourcePosition(mSourceItemID);
  OnImageSource(position, false, false);
  main->CheckAndApplyOtherImage();
  // Tested only after OnImageSource, which may have rebuilt the size menu and changed its
  // selection.
  if (IsFreeSize(ReturnSimOutputSizeItem())) main->ScaleAdjust(nullptr, true);
  main->ApplyLivePreviewOtherImage(false, true);
  main->ApplyUnitsOtherImage();
  UpdatePaletteRow(Fcc("iSrc"));
}

UInt32 CPageSimple::LeaveSimpleMode() {
  CIop* iop = CIop::GetIop();
  if (!iop || iop->GetState() == kStateNoUI) return 1;
  CAdvMain* main = AdvMain();
  CAdvImage* corrections = AdvImage();
  // 1 is film and 0 the glass, here and in mSavedLightPath.
  const UInt32 lightPath = CapNowU32(ICAP_LIGHTPATH);
  // The glass's colour mode waits for the next reflective scan.
  if (lightPath == 1 && mSavedLightPath == 0) SetCapU(kCapColorRefMode, mSavedColorMode);
  // Puts back the filter settings that the simple source had replaced.
  corrections->OnFilterDescreen(OnOffPosition(mSavedDescreen), false);
  corrections->OnFilterUnSharp(OnOffPosition(mSavedUnsharp), false, false);
  if (sMainUI) {
    sMainUI->GetSavedSwapMode();
    sMainUI->KeepScaleAsSaved(UInt16(CapNowU32(kCapScale)));
  }
  // Colour on leaving; the glass keeps its other colour-8 mode when saved.
  const EColorMode mode = lightPath == 0 && mSavedColorMode == kColorModeColor8Alt
                              ? kColorModeColor8Alt
                              : kColorModeColor8;
  // A saved kColorModeColor8Alt is kept on the glass but becomes kColorModeColor8 for film, and a
  // saved grey mode becomes kColorModeColor8 too. If the panel does not list the mode, its first
  // entry is used.
  const long position = ColorModePosition(main, mode);
  main->OnColorMode(position >= 1 ? position : 1, false, false);
  main->BuildPurposeItem(false, true, false, false, false);
  main->ApplyUnitsOtherImage();
  return 1;
}

void CPageSimple::InitializeSetting() {
  if (!sMainUI || !sMainUI->IsSimpleMode()) return;
  const UInt32 stored = mSourceItemID != 0 ? mSourceItemID : kDefaultSourceID;
  auto* item = dynamic_cast<CImageSourceItem*>(
      ItemAt(mImageSourcePopup, sMainUI->FindItemFromSimID(mImageSourcePopup, stored)));
  unsigned long id = item ? item->GetItemID() : kDefaultSourceID;
  // May swap the id for one that fits the colour mode shown in the panel, so the position is
  // looked up again from the id and not taken from the popup.
  AdjustItemAplAppoint(item, id);
  OnImageSource(SourcePosition(UInt32(id)), true, false);
}

// Makes a glass source agree with the panel's colour mode. Film ids pass unchanged, and a missing
// item gives the default source.
void CPageSimple::AdjustItemAplAppoint(CImageSourceItem* inItem, unsigned long& ioItemID) {
  if (!inItem) {
    ioItemID = kDefaultSourceID;
    return;
  }
  if ((ioItemID & kSimEditionMask) != kReflectiveSource) return;
  CAdvMain* main = AdvMain();
  TItem<EColorMode>* items = main->GetColorModeItems();
  if (!items) return;
  const long shown = UUI::GetValue(MainWindowView(), Fcc("aCMd"));
  // A source that already scans in the shown mode is kept, even if it is not one of the three
  // general ids chosen below.
  if (items->GetIndex(SourceColorMode(inItem)) == shown) return;
  const EColorMode* mode = items->GetValue(shown);
  if (!mode) return;
  switch (*mode) {
    case kColorModeGray8:
      ioItemID = kGraySourceID;
      break;
    case kColorModeColor8:
      ioItemID = kDefaultSourceID;
      break;
    case kColorModeBlackWhite:
      ioItemID = kBlackWhiteSourceID;
      break;
    // Modes with no general source of their own leave the id alone.
    default:
      break;
  }
}

// ---- Choices ----

void CPageSimple::OnImageSource(long inPosition, Boolean inInitialising, Boolean inByUser) {
  // The page sets its own popups below; the guards keep those changes from coming back through
  // ListenToMessage and hold off palette drawing until the end.
  StDisableDrawInfo noDraw(Palette());
  StStopListener quiet(this);
  CAdvMain* main = AdvMain();
  long advanced = 0;
  SimpleToAdvanceIndex(inPosition, advanced);
  const long current = UUI::GetValue(MainWindowView(), Fcc("aIms"));
  if (current != advanced) {
    main->OnImageSource(advanced, inInitialising, true);
    // The panel can turn the change down, which shows only in the value it displays afterwards.
    // mSourceItemID has not been updated yet, so it still names the source to return to.
    if (!inInitialising && UUI::GetValue(MainWindowView(), Fcc("aIms")) != advanced) {
      // The panel kept its source: so does the page.
      if (mImageSourcePopup)
        mImageSourcePopup->SetValue(
            SInt32(SourcePosition(mSourceItemID ? mSourceItemID : kDefaultSourceID)));
      return;
    }
  }
  if (mImageSourcePopup) mImageSourcePopup->SetValue(SInt32(inPosition));
  auto* item = dynamic_cast<CImageSourceItem*>(ItemAt(mImageSourcePopup, inPosition));
  if (!item) return;

  const UInt32 id = item->GetItemID();
  // Must be taken before mSourceItemID is overwritten, because the two tests below compare the old
  // source with the new one.
  const UInt32 before = mSourceItemID ? mSourceItemID : kDefaultSourceID;
  bool lightPathChanged = false;
  bool filmKindChanged = false;
  // Moving between glass and film is the larger change: it resets the saved scale and later the
  // crop and output size. Going from negative to positive film only forces a refresh.
  if ((id & kSimEditionMask) != (before & kSimEditionMask)) {
    main->ChangeToAdaptationItem();
    lightPathChanged = true;
    if (sMainUI) sMainUI->ResetSavedScale();
    if ((id & kSimEditionMask) == kReflectiveSource) SetCapU(kCapFilmSize, 0);
  } else if (IsFilmID(id) && (id & kSimFilmKindMask) != (before & kSimFilmKindMask)) {
    filmKindChanged = true;
  }
  mSourceItemID = id;

  bool purposeMissing = false;
  unsigned long purposeID = 0;
  if (mPurposePopup) {
    // The purposes are the sub-items of the source. Rebuilding replaces the entries, so the
    // current purpose is found again by its id and not by its old position.
    item->BuildMenu(mPurposePopup->GetMacMenuH(), 0);
    mPurposePopup->SetMenuMinMax();
  }
  main->GetCurrentItemID(&purposeID, nullptr, nullptr);
  if (!item->FindSubItem(long(purposeID))) {
    purposeID = kDefaultPurposeItemID;
    purposeMissing = true;
  }
  const long purposePosition = std::max<long>(item->GetIndex(long(purposeID)), 0);
  if (mPurposePopup) mPurposePopup->Refresh();
  // A changed light path resets the crop, withdraws the allowance for free crops and forces the
  // default size. If only the purpose was missing, the default size is forced while a free crop
  // may still be kept.
  OnPurposeItem(purposePosition, lightPathChanged, !lightPathChanged,
                purposeMissing || lightPathChanged, lightPathChanged || filmKindChanged || inByUser,
                true);

  // Models that cannot scan several film photos at once hide the wizard.
  if (CScanner::GetDeviceType(kDeviceField3) != 0 && IsFilmID(id)) {
    UUI::Hide(this, Fcc("Sepl"));
    UUI::Hide(this, Fcc("MuPh"));
  } else {
    UUI::Show(this, Fcc("Sepl"));
    UUI::Show(this, Fcc("MuPh"));
  }

  CAdvImage* corrections = AdvImage();
  // The filters and colour mode come from the chosen source item itself, and they are what
  // LeaveSimpleMode later undoes.
  corrections->OnFilterUnSharp(OnOffPosition(item->IsUSM() ? 1 : 0), false, current != advanced);
  corrections->OnFilterDescreen(OnOffPosition(item->IsDescreen() ? 1 : 0), false);
  const long modePosition = ColorModePosition(main, SourceColorMode(item));
  if (UUI::GetValue(MainWindowView(), Fcc("aCMd")) != modePosition)
    main->OnColorMode(modePosition, current == advanced, false);
  main->StatusColorMode();
  UpdatePaletteRow(Fcc("iSrc"));
}

// Selects a purpose, passes its resolution to the panel, rebuilds the size popup and chooses a
// size in it. The current size is kept if the purpose has it and no default is forced; otherwise
// the default size is used with a fresh crop.
void CPageSimple::OnPurposeItem(long inPosition, Boolean inResetCrop, Boolean inKeepFreeCrop,
                                Boolean inForceDefaultOutput, Boolean inRefresh,
                                Boolean inLoadCustomSizes) {
  StDisableDrawInfo noDraw(Palette());
  StStopListener quiet(this);
  if (!mPurposePopup || !mOutputSizePopup) return;
  CAdvMain* main = AdvMain();
  bool resetCrop = inResetCrop;
  mPurposePopup->SetValue(SInt32(inPosition));
  auto* purpose = dynamic_cast<CPurposeItem*>(ItemAt(mPurposePopup, inPosition));
  if (!purpose) return;

  unsigned long currentPurpose = 0;
  unsigned long currentOutput = 0;
  main->GetCurrentItemID(&currentPurpose, &currentOutput, nullptr);
  const long oldPosition = std::max<long>(purpose->GetIndex(long(currentOutput)), 0);
  // Read before BuildMenu replaces the entries of the size popup.
  CSimItem* oldEntry = oldPosition ? ItemAt(mOutputSizePopup, oldPosition) : nullptr;
  const bool oldFree = IsFreeSize(oldEntry);
  // Compared before the panel is given the new purpose id, since afterwards the two would be
  // equal.
  if (purpose->GetItemID() != currentPurpose) resetCrop = true;
  main->SetCurrentPurposeItemID(purpose->GetItemID());

  // A resolution the panel's table lacks goes to the store directly.
  const UInt32 resolution = purpose->GetResolution();
  TItem<unsigned long>* resolutions = main->GetResolutionItems();
  long resolutionPosition = resolutions ? resolutions->GetIndex(resolution) : -1;
  if (resolutionPosition < 1) {
    CCapMgr::SetCapValue(ICAP_XRESOLUTION, CapValue(resolution), TWTY_UINT32);
    CCapMgr::SetCapValue(ICAP_YRESOLUTION, CapValue(resolution), TWTY_UINT32);
    resolutionPosition = 0;
  }
  main->OnResolution(resolutionPosition, true);
  // Has to precede BuildMenu, which makes the menu from the purpose's sub-items; custom sizes
  // added later would not appear in it.
  if (inLoadCustomSizes && sMainUI) sMainUI->AppendCustomOutputSizeItem(purpose);

  Str255 oldText;
  MenuTextAt(mOutputSizePopup, oldPosition, oldText);
  MenuRef sizes = mOutputSizePopup->GetMacMenuH();
  purpose->BuildMenu(sizes, 0);
  // Appended last, so the sizes before it keep menu positions equal to their indexes in the
  // purpose, which newPosition relies on.
  if (purpose->IsSupportCustomMenu()) AppendCustomMenuItem(sizes);
  mOutputSizePopup->SetMenuMinMax();

  // Asked again because the calls to the panel and the main window in between may have changed the
  // current size.
  main->GetCurrentItemID(nullptr, &currentOutput, nullptr);
  auto* output = inForceDefaultOutput
                     ? nullptr
                     : dynamic_cast<COutputSizeItem*>(purpose->FindSubItem(long(currentOutput)));
  UInt32 outputID = output ? output->GetItemID() : 0;
  const bool languageChanged = sMainUI && sMainUI->IsLocalizeAdjust();
  if (!output || (languageChanged && output->IsCustomItem())) {
    outputID = kDefaultOutputSizeItemID;
    resetCrop = true;
    main->ResetSavedCrop();
  }

  const long newPosition = std::max<long>(purpose->GetIndex(long(outputID)), 0);
  CSimItem* newEntry = ItemAt(mOutputSizePopup, newPosition);
  Str255 newText;
  MenuTextAt(mOutputSizePopup, newPosition, newText);
  // Pascal strings are compared with their length byte: "A4" compares 3 bytes, so a different
  // length already differs at the first.
  if (std::memcmp(oldText, newText, size_t(oldText[0]) + 1) != 0 || inRefresh)
    mOutputSizePopup->Refresh();

  // A free size that stays a free size keeps its crop.
  if (inKeepFreeCrop && IsFreeSize(newEntry) &&
      (oldFree || (!oldEntry && purpose->GetIndex(long(kDefaultOutputSizeItemID)) == oldPosition)))
    resetCrop = false;
  // The exception for free sizes above is applied last, so it overrides every earlier reason to
  // reset the crop.
  OnOutputSizeItem(newPosition, resetCrop, inRefresh);
}

void CPageSimple::OnOutputSizeItem(long inPosition, Boolean inResetCrop, Boolean inRefresh) {
  StDisableDrawInfo noDraw(Palette());
  StStopListener quiet(this);
  CAdvMain* main = AdvMain();
  if (inResetCrop) main->ResetSavedCrop();
  main->OnCommonOutputSizeItem(inPosition, inResetCrop, inRefresh, mPurposePopup, mOutputSizePopup,
                               false, false, false);
}

void CPageSimple::OnSwapAspectRatio() { AdvMain()->OutSizeProportion(); }

void CPageSimple::OnMultiplePhoto() {
  if (sMainUI) sMainUI->DoMultiplePhoto();
}

void CPageSimple::AppendCustomMenuItem(MenuRef inMenu) {
  // An empty menu gets no command, so the command is never the only entry.
  if (!inMenu || CountMenuItems(inMenu) == 0) return;
  static const unsigned char kPlaceholder[] = {1, 'X'};
  Str255 text{};
  GetIndString(text, kCustomSizeTextListID, 1);
  // AppendMenu treats some characters of its text as formatting commands, while SetMenuItemText
  // takes them literally. The placeholder lets any localized text through unchanged. The new entry
  // gets no item pointer, so ItemAt returns null for it.
  AppendMenu(inMenu, kPlaceholder);
  SetMenuItemText(inMenu, CountMenuItems(inMenu), text);
}

void CPageSimple::DoApplyMultiSetting(const SMultiParam& inChoice) {
  // Stays 0 for a film kind or colour mode not handled below; EnterSimpleMode then uses the source
  // the page already holds.
  UInt32 id = 0;
  if (inChoice.source == 1) {
    if (inChoice.filmKind == 0) id = kNegativeFilmSourceID;
    if (inChoice.filmKind == 1) id = kPositiveFilmSourceID;
  } else {
    switch (inChoice.colorMode) {
      case kColorModeGray8:
        id = kGraySourceID;
        break;
      case kColorModeColor8:
        id = kDefaultSourceID;
        break;
      case kColorModeBlackWhite:
        id = kBlackWhiteSourceID;
        break;
      default:
        break;
    }
  }
  StDisableErr quiet;
  // False keeps the advanced settings saved earlier; the wizard's choice must not be recorded as
  // the panel's own values.
  EnterSimpleMode(false, id ? SourcePosition(id) : 0);
}

// ---- Following the current image ----

void CPageSimple::ResetSimplePurposeItem(unsigned long inPurposeID) {
  CPurposeItem* selected = dynamic_cast<CPurposeItem*>(SelectedItem(mPurposePopup));
  CImage* current = sMainUI ? sMainUI->GetImage(false) : nullptr;
  if (!selected || !current) return;
  // Gives every image the same purpose, and the popup then follows the current image. Image
  // indexes start at 1.
  for (long n = 1; n <= sMainUI->GetImageCount(); ++n) {
    CImageView* view = sMainUI->GetIndImageView(n);
    if (CImage* image = view ? view->GetImage() : nullptr) image->SetPurItemID(UInt32(inPurposeID));
  }
  {
    StDisableUpdateControls noControls(sMainUI);
    StDisableUpdate noUpdate(sMainUI);
    if (selected->GetItemID() != current->GetPurItemID()) {
      const long position = sMainUI->FindItemFromSimID(mPurposePopup, current->GetPurItemID());
      // A purpose the popup does not list leaves the popup and the settings.
      if (position > 0) {
        StHideItem hidden(mPurposePopup);
        // OnPurposeItem is called directly below; without this guard the new popup value could be
        // broadcast and handled a second time.
        StStopBroadcaster silent(mPurposePopup);
        mPurposePopup->SetValue(SInt32(position));
        OnPurposeItem(position, false, true, false, true, true);
      }
    }
  }
  // Stands outside the block above so that the guards have ended and the controls can be updated
  // again.
  sMainUI->UpdateControls();
  UUI::UpdatePort(sMainUI);
}

// Brings the popups in line with an image. The purpose goes first because OnPurposeItem rebuilds
// the size menu in which the image's size is then looked up.
void CPageSimple::RefrectOutputSize(CImage* inImage) {
  CPurposeItem* selected = dynamic_cast<CPurposeItem*>(SelectedItem(mPurposePopup));
  if (!selected || !inImage || !sMainUI) return;
  {
    StDisableUpdateControls noControls(sMainUI);
    StDisableUpdate noUpdate(sMainUI);
    const bool purposeDiffers = selected->GetItemID() != inImage->GetPurItemID();
    if (purposeDiffers) {
      const long position = sMainUI->FindItemFromSimID(mPurposePopup, inImage->GetPurItemID());
      if (position > 0) {
        StHideItem hidden(mPurposePopup);
        StStopBroadcaster silent(mPurposePopup);
        mPurposePopup->SetValue(SInt32(position));
        OnPurposeItem(position, false, true, false, true, true);
      }
    }
    // Read only now, since the purpose change above may have replaced the selected entry.
    CSimItem* size = SelectedItem(mOutputSizePopup);
    if (size && size->GetItemID() != inImage->GetOutItemID()) {
      const long position = sMainUI->FindItemFromSimID(mOutputSizePopup, inImage->GetOutItemID());
      if (position > 0) {
        StHideItem hidden(mOutputSizePopup);
        StStopBroadcaster silent(mOutputSizePopup);
        mOutputSizePopup->SetValue(SInt32(position));
        // With the purpose unchanged only the popup moves; after a purpose change the size is
        // applied as well, without resetting the crop.
        if (purposeDiffers) OnOutputSizeItem(position, false, true);
      }
    }
  }
  sMainUI->UpdateControls();
  UUI::UpdatePort(sMainUI);
}

// ---- Settings record ----

UInt32 CPageSimple::GetUIInfo(Handle ioRecord) {
  // Writes the record in host byte order and enlarges the handle if it is too small, but never
  // shrinks it. Throws on a null handle or when memory runs out.
  ThrowIfNil_(ioRecord);
  if (GetHandleSize(ioRecord) < Size(sizeof(SSimpleUiInfo))) {
    SetHandleSize(ioRecord, sizeof(SSimpleUiInfo));
    ThrowIfOSErr_(MemError());
  }
  SSimpleUiInfo info{};
  info.version = kSimpleUiInfoVersion;
  const bool simple = sMainUI && sMainUI->IsSimpleMode();
  // Outside simple mode these four fields are filled with one bits in place of saved values; the
  // source id is written in either mode.
  info.descreen = simple ? UInt16(mSavedDescreen) : 0xFFFF;
  info.unsharp = simple ? UInt16(mSavedUnsharp) : 0xFFFF;
  info.colorMode = simple ? mSavedColorMode : 0xFFFFFFFF;
  info.lightPath = simple ? mSavedLightPath : 0xFFFFFFFF;
  info.sourceItemID = mSourceItemID;
  HLock(ioRecord);
  std::memcpy(*ioRecord, &info, sizeof info);
  HUnlock(ioRecord);
  return 1;
}

namespace {

void SwapRecord(char* ioRecord, bool inToBig) {
  SSimpleUiInfo info;
  // Works on a local copy, so the record needs no particular alignment, and stops at the reserved
  // field, whose bytes stay as they are. On a little-endian Mac version 1 turns from 01 00 00 00
  // into 00 00 00 01; on a big-endian one nothing changes.
  std::memcpy(&info, ioRecord, offsetof(SSimpleUiInfo, reserved));
  auto swap32 = [inToBig](UInt32 v) { return inToBig ? htonl(v) : ntohl(v); };
  auto swap16 = [inToBig](UInt16 v) { return inToBig ? htons(v) : ntohs(v); };
  info.version = swap32(info.version);
  info.descreen = swap16(info.descreen);
  info.unsharp = swap16(info.unsharp);
  info.colorMode = swap32(info.colorMode);
  info.lightPath = swap32(info.lightPath);
  info.sourceItemID = swap32(info.sourceItemID);
  std::memcpy(ioRecord, &info, offsetof(SSimpleUiInfo, reserved));
}

}  // namespace

void CPageSimple::GetUIInfoSwapHostToBig(Handle ioRecord) {
  // A handle too short to hold the swapped fields is left untouched.
  if (!ioRecord || GetHandleSize(ioRecord) < Size(offsetof(SSimpleUiInfo, reserved))) return;
  SwapRecord(*ioRecord, true);
}

// No length comes with the pointer, so the caller must supply at least the bytes up to the
// reserved field. The swap has to happen before SetUIInfo, whose version test expects host order.
void CPageSimple::SetUIInfoSwapBigToHost(char* ioRecord) {
  if (ioRecord) SwapRecord(ioRecord, false);
}

void CPageSimple::SetUIInfo(char* inRecord) {
  SSimpleUiInfo info{};
  if (inRecord) std::memcpy(&info, inRecord, offsetof(SSimpleUiInfo, reserved));
  // A null record or another version makes the page start from the default source and the current
  // capabilities.
  const bool usable = inRecord && info.version == kSimpleUiInfoVersion;
  mSourceItemID = usable ? info.sourceItemID : kDefaultSourceID;
  // A stored film source is kept only if a scanner is present and reports IsEnableFAU; otherwise
  // the page falls back to the default glass source.
  if (usable && IsFilmID(mSourceItemID)) {
    CIop* iop = CIop::GetIop();
    CScanner* scanner = iop ? iop->GetScanner() : nullptr;
    if (!scanner || !scanner->IsEnableFAU()) mSourceItemID = kDefaultSourceID;
  }
  if (usable) {
    mSavedDescreen = Boolean(info.descreen & 0xFF);
    mSavedUnsharp = Boolean(info.unsharp & 0xFF);
    mSavedColorMode = info.colorMode;
  } else {
    mSavedDescreen = Boolean(CapNowU32(kCapFilterDescreen));
    mSavedUnsharp = Boolean(CapNowU32(kCapFilterUnsharp));
    mSavedColorMode = CapNowU32(kCapColorMode);
  }
  // Taken from the current capability even when the record is usable.
  mSavedLightPath = CapNowU32(ICAP_LIGHTPATH);
}

// ---- Queries ----

LPopupButton* CPageSimple::GetSimPurposeMenuPtr() { return mPurposePopup; }
LPopupButton* CPageSimple::GetSimOutputSizeMenuPtr() { return mOutputSizePopup; }

// Looks for the image's own purpose under the selected source first, and falls back to the popup's
// selection if there is no image or the source lacks that purpose.
CPurposeItem* CPageSimple::ReturnSimPurposeSizeItem(CImage* inImage) {
  if (inImage) {
    if (CSimItem* source = SelectedItem(mImageSourcePopup))
      if (auto* purpose =
              dynamic_cast<CPurposeItem*>(source->FindSubItem(long(inImage->GetPurItemID()))))
        return purpose;
  }
  return dynamic_cast<CPurposeItem*>(SelectedItem(mPurposePopup));
}

// Null while the selected entry carries no item, so callers must test the result.
COutputSizeItem* CPageSimple::ReturnSimOutputSizeItem() {
  return dynamic_cast<COutputSizeItem*>(SelectedItem(mOutputSizePopup));
}

bool CPageSimple::UseFreeCropItem() { return IsFreeSize(ReturnSimOutputSizeItem()); }

// Tries the image's purpose, then the purpose selected in the popup, and finally the current
// horizontal resolution in the capability store.
UInt32 CPageSimple::GetSimItemResolution(CImage* inImage) {
  long position = 0;
  if (inImage && sMainUI)
    position = sMainUI->FindItemFromSimID(mPurposePopup, inImage->GetPurItemID());
  if (position == 0 && mPurposePopup) position = mPurposePopup->GetValue();
  if (auto* purpose = dynamic_cast<CPurposeItem*>(ItemAt(mPurposePopup, position)))
    return purpose->GetResolution();
  return UInt32(CCapMgr::GetCapValue(ICAP_XRESOLUTION, TWTY_UINT32));
}

UInt32 CPageSimple::GetDefaultPurposeItemID() { return kDefaultPurposeItemID; }
UInt32 CPageSimple::GetDefaultOutputSizeItemID() { return kDefaultOutputSizeItemID; }
// True only while ListenToMessage handles a choice in the image-source popup, not when other code
// calls OnImageSource.
bool CPageSimple::IsImageSourceChanging() { return mSourceChanging; }

void CPageSimple::SimpleToAdvanceIndex(long inPosition, long& outAdvancedPosition) {
  CSimItem* item = ItemAt(mImageSourcePopup, inPosition);
  const UInt32 id = item ? item->GetItemID() : kDefaultSourceID;
  const bool film = IsFilmID(id);
  const long sourcePosition = CAdvMain::sImageSourceItems.GetIndex(film ? 1UL : 0UL);
  long filmPosition = 1;
  if (film)
    filmPosition =
        CAdvMain::sFilmTypeItems.GetIndex((id & kSimFilmKindMask) == kPositiveFilm ? 1UL : 0UL);
  // The panel keeps glass and the film kinds in one list. With glass at 1 and film at 2, glass
  // gives 1 + 1 - 1 = 1, and film types at 1 and 2 give 2 and 3.
  outAdvancedPosition = filmPosition + sourcePosition - 1;
}

// The panel's colour mode is not considered, so on the glass the result is the default colour
// source even when the panel is set to grey or black and white.
UInt32 CPageSimple::GetSourceItemFromAdvToSim() {
  if (CapNowU32(ICAP_LIGHTPATH) == 1)
    return CapNowU32(ICAP_AUTOBRIGHT) != 0 ? kNegativeFilmSourceID : kPositiveFilmSourceID;
  return kDefaultSourceID;
}
