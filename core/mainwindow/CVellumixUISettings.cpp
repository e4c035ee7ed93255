// The scanning window's own settings in the settings file: the window record
// and the simple page's record ("uInf" 0 and 1), the reserve words of the
// preview file, and the user's custom output sizes.

#include <algorithm>
#include <cstring>
#include <memory>

#include "core/advanced/AdvItems.h"
#include "core/advanced/CAdvMain.h"
#include "core/advanced/CPageAdvanced.h"
#include "core/base/DriverFiles.h"
#include "core/base/InterfaceLanguage.h"
#include "core/base/MessageQueue.h"
#include "core/device/CScanner.h"
#include "core/mainwindow/CCustomItemWindow.h"
#include "core/mainwindow/CPageSimple.h"
#include "core/mainwindow/CSimItem.h"
#include "core/mainwindow/CVellumixUI.h"
#include "core/mainwindow/SettingsRecords.h"
#include "core/mainwindow/UserFiles.h"
#include "core/multicrop/CThumbnailListView.h"
#include "core/tone/CAdvTone.h"
#include "core/tone/CToneWindow.h"
#include "core/twain/CIop.h"
#include "core/twain/CapabilityIds.h"
#include "core/twain/CapabilityStore.h"
#include "core/uikit/CInfoWindow.h"
#include "platform/Exception.h"
#include "platform/classlib/LControl.h"
#include "platform/classlib/UWindows.h"
#include "platform/memory/Memory.h"
#include "platform/resources/Resources.h"
#include "platform/windowmgr/MenuBar.h"
#include "platform/windowmgr/Windows.h"

namespace {

// Moves the scanning window's state between live objects and resources in the settings file.
// Loading copies a resource into a handle, turns it into host byte order and hands it to
// SetUIInfo, which refuses a record of another version; LoadSettingFile then falls back to
// defaults. Saving runs the other way: GetUIInfo gathers the state, a swap makes it big-endian,
// and ReplaceResource writes it. The custom output sizes follow a similar path through fixed slots
// in two resources. The swap, getter and setter of a record must agree field by field, so a new
// field needs a change in each.
constexpr ResType kUiInfoType = Fcc("uInf");
constexpr OSType kAnyFileType = Fcc("????");
// Stands for "no position yet" in both infoLeft and infoTop; SetUIInfo tests for the pair before
// it tries to fit the window to the screen.
constexpr SInt16 kUnplacedPalette = -30000;
constexpr SInt16 kCascadeStep = 16;
constexpr size_t kCustomSlots = 10;
// Each custom size resource has this fixed size, with unused slots left zeroed.
constexpr Size kCustomResourceSize = kCustomSlots * sizeof(SAdvItemDesc);
constexpr UInt32 kPourPrint = 0xA0000001;
constexpr UInt32 kPourScreen = 0xA3000002;
constexpr SInt32 kMsgRebuildOutputSize = 3105;

// Keeps the current resource file across a call.
class StKeepResFile {
 public:
  StKeepResFile() : saved_(CurResFile()) {}
  // Closing a resource file can change which one is current, so the keeper has to be declared
  // before the file is opened: its destructor then runs after CloseResFile.
  ~StKeepResFile() { UseResFile(saved_); }
  StKeepResFile(const StKeepResFile&) = delete;
  StKeepResFile& operator=(const StKeepResFile&) = delete;

 private:
  SInt16 saved_;
};

// Opens the settings file's resource fork read/write and makes it current:
// its reference number, or -1. With inCreate a missing file or fork is made
// (with the file's icon) first.
SInt16 OpenSettingsResources(bool inCreate) {
  FSSpec location{};
  if (GetPrefFileSpec(&location, inCreate) != noErr) return -1;
  SInt16 ref = FSpOpenResFile(&location, fsRdWrPerm);
  if (ref == -1 && inCreate) {
    SetCustomIcon(location, kPrefFileIconID);
    FSpCreateResFile(&location, kAnyFileType, kAnyFileType, -2);
    // ResError reports on the latest Resource Manager call, so it is read straight after the
    // create.
    if (ResError() != noErr) return -1;
    ref = FSpOpenResFile(&location, fsRdWrPerm);
  }
  // If the fork was open already, FSpOpenResFile returns its reference number without making it
  // current, and the Get1Resource and AddResource calls of the callers work on the current file.
  if (ref != -1) UseResFile(ref);
  return ref;
}

// Replaces one resource of the current file by the bytes of a handle; an
// empty handle only removes it.
void ReplaceResource(ResType inType, ResID inID, Handle inData) {
  if (Handle old = Get1Resource(inType, inID)) {
    // RemoveResource only takes the entry out of the map; the handle then belongs to the
    // application and has to be disposed of here.
    RemoveResource(old);
    DisposeHandle(old);
  }
  const Size size = inData ? GetHandleSize(inData) : 0;
  if (size == 0) return;
  Handle h = nullptr;
  // AddResource turns the handle it gets into a resource handle owned by the file, so a copy is
  // added and the caller still owns inData.
  if (PtrToHand(*inData, &h, size) != noErr) return;
  AddResource(h, inType, inID, reinterpret_cast<ConstStr255Param>(""));
  if (ResError() != noErr) {
    // After a failed AddResource the copy is still a plain handle, so it is freed here. After a
    // successful one it must not be, as closing the file releases it.
    DisposeHandle(h);
    return;
  }
  WriteResource(h);
}

// Swaps element by element, with the width taken from the array's type, so changing a field's type
// in SUiInfo also changes how it is stored.
template <class T, size_t N>
void SwapAll(T (&ioValues)[N]) {
  for (T& v : ioValues) ui::SwapBigInPlace<T>(&v);
}

void SwapRect(Rect& ioRect) {
  for (SInt16* v : {&ioRect.top, &ioRect.left, &ioRect.bottom, &ioRect.right})
    ui::SwapBigInPlace<SInt16>(v);
}

// The record's fields that are big-endian in the file; the same swap serves
// both ways.
void SwapUiInfo(SUiInfo& ioInfo) {
  // The tone block is not touched here: callers pass it to CAdvTone's own swap next to this one.
  // The light path and film type are left out too, since PutCurrentLightPath writes them in
  // little-endian order.
  ui::SwapBigInPlace<UInt32>(&ioInfo.version);
  ui::SwapBigInPlace<UInt32>(&ioInfo.advancedMode);
  ui::SwapBigInPlace<UInt32>(&ioInfo.advancedRulers);
  SwapRect(ioInfo.bounds);
  SwapAll(ioInfo.crop);
  // Of the file spec only the two numbers are swapped; the name is a string of bytes and has no
  // byte order.
  ui::SwapBigInPlace<SInt16>(&ioInfo.lastToneFile.vRefNum);
  ui::SwapBigInPlace<SInt32>(&ioInfo.lastToneFile.parID);
  ui::SwapBigInPlace<UInt32>(&ioInfo.savedScale);
  SwapAll(ioInfo.capsArea);
  SwapAll(ioInfo.removeDust);
  SwapAll(ioInfo.gercC);
  SwapAll(ioInfo.gercG);
  SwapAll(ioInfo.advPurposeItemID);
  SwapAll(ioInfo.advOutputItemID);
  ui::SwapBigInPlace<UInt32>(&ioInfo.savedOutputItemID);
  for (auto& position : ioInfo.toneWindowPos) SwapAll(position);
  SwapAll(ioInfo.sectionExpanded);
  ui::SwapBigInPlace<SInt16>(&ioInfo.infoLeft);
  ui::SwapBigInPlace<SInt16>(&ioInfo.infoTop);
}

// The current light path and film type, little-endian in the record.
void PutCurrentLightPath(SUiInfo& ioInfo) {
  // Shifting the bytes out one at a time gives the same layout on any host: a value of 0x0102 is
  // stored as 02 01 00 00.
  const UInt32 values[2] = {UInt32(CapNow(ICAP_LIGHTPATH)), UInt32(CapNow(kCapFilmType))};
  UInt8* at[2] = {reinterpret_cast<UInt8*>(&ioInfo.lightPath),
                  reinterpret_cast<UInt8*>(&ioInfo.filmType)};
  for (int i = 0; i < 2; ++i)
    for (int b = 0; b < 4; ++b) at[i][b] = UInt8(values[i] >> (8 * b));
}

// The low half goes first: 0x0000000200000001 becomes the words 1 and 2. SwapUiInfo then swaps
// each word by itself, so the halves keep this order in the file and GetItemPair must read them
// the same way.
void PutItemPair(UInt32 (&outWords)[2], UInt64 inValue) {
  outWords[0] = UInt32(inValue);
  outWords[1] = UInt32(inValue >> 32);
}
UInt64 GetItemPair(const UInt32 (&inWords)[2]) {
  return UInt64(inWords[0]) | (UInt64(inWords[1]) << 32);
}

// The index runs from 0 to 2 and must keep its order, because it is also the index into
// sectionExpanded. The result is null when the pane is missing or is not an LView.
LView* Section(LView* inWindow, int inIndex) {
  static constexpr PaneIDT kSections[3] = {Fcc("Vie3"), Fcc("Vie4"), Fcc("Vie5")};
  return dynamic_cast<LView*>(inWindow->FindPaneByID(kSections[inIndex]));
}

const Rect kMainScreen{0, 0, kit::kScreenHeight, kit::kScreenWidth};

}  // namespace

namespace ui {

// Accepts only a record of exactly the struct's size. The version can be compared only after the
// swap, so outInfo has already been overwritten when a wrong version makes this return false. The
// light path and film type stay as the file has them.
bool ReadUiInfoRecord(const UInt8* inBytes, size_t inSize, SUiInfo* outInfo) {
  if (!inBytes || inSize != sizeof(SUiInfo)) return false;
  std::memcpy(outInfo, inBytes, sizeof(SUiInfo));
  SwapUiInfo(*outInfo);
  CAdvTone::SetToneInfoSwapBigToHost(&outInfo->toneInfo);
  return outInfo->version == SUiInfo::kVersion;
}

std::vector<SAdvItemDesc> ReadCustomSizes(const UInt8* inBytes, size_t inSize) {
  std::vector<SAdvItemDesc> sizes;
  // Counts whole slots only, ten at most: data that is three and a half slots long gives three,
  // and null gives none.
  const size_t slots = inBytes ? std::min(kCustomSlots, inSize / sizeof(SAdvItemDesc)) : 0;
  for (size_t i = 0; i < slots; ++i) {
    SAdvItemDesc desc;
    // The copy avoids reading doubles through a byte pointer that may not be aligned for them.
    std::memcpy(&desc, inBytes + i * sizeof desc, sizeof desc);
    CVellumixUI::AdvSwapBigToHost(desc);
    // An item ID of 0 marks an unused slot. Such slots are skipped rather than ending the loop, so
    // a used slot after a gap is still found.
    if (desc.itemID != 0) sizes.push_back(desc);
  }
  return sizes;
}

}  // namespace ui

// ---- Window settings file ----

void CVellumixUI::LoadSettingFile() {
  Handle handle = NewHandle(0);
  // MemError may report no error even though the handle is null, so memFullErr stands in to make
  // sure a real error code is thrown.
  if (!handle) ThrowOSErr_(MemError() ? MemError() : memFullErr);
  // The exact size is demanded, so a record of a different layout fails here, before its bytes are
  // interpreted.
  const Boolean ok = LoadUiInfo(handle, 0, sizeof(SUiInfo));
  // The non-throwing form leaves time to dispose of the handle before the error is raised.
  std::unique_ptr<SUiInfo> record(new (std::nothrow) SUiInfo{});
  if (!record) {
    DisposeHandle(handle);
    ThrowOSErr_(memFullErr);
  }
  if (ok) std::memcpy(record.get(), *handle, sizeof(SUiInfo));
  Boolean applied = false;
  if (ok) {
    SetUIInfoSwapBigToHost(record.get());
    applied = SetUIInfo(record.get());
  }
  // Reached when there was no usable record or SetUIInfo refused its version. The record is zeroed
  // first because SetDefaultUiInfo does not set every field, the item IDs among them. Its version
  // is the current one, so the second SetUIInfo gets past the version test.
  if (!applied) {
    *record = SUiInfo{};
    SetDefaultUiInfo(record.get());
    SetUIInfo(record.get());
  }
  if (mPageSimple) {
    // The simple page's record is used only together with a window record that was applied. An
    // expected size of 0 accepts any length, hence the separate minimum check. If the window
    // record was applied but this one is missing or too short, the page is not called at all.
    if (applied && LoadUiInfo(handle, 1, 0) &&
        GetHandleSize(handle) >= Size(ui::kMinSimpleRecordSize)) {
      // The page works through a raw pointer into the block, so the block must not move during the
      // two calls.
      HLock(handle);
      mPageSimple->SetUIInfoSwapBigToHost(*handle);
      mPageSimple->SetUIInfo(*handle);
      HUnlock(handle);
    } else if (!applied) {
      mPageSimple->SetUIInfo(nullptr);
    }
  }
  DisposeHandle(handle);
}

void CVellumixUI::SaveSettingUIFile(UInt8 inResetMultiCrop) {
  if (CapNow(kCapUIOffMode) != 0) return;
  // The multiple crop is reset before SaveUiInfo, because GetUIInfo reads the crop state that goes
  // into the record.
  if (inResetMultiCrop && mMainView && mMainView->GetMultiCropMode() && mPreviewImage &&
      mPageAdvanced && mPageAdvanced->GetAdvMain())
    mPageAdvanced->GetAdvMain()->OnResetMultipleCrop();
  SaveUiInfo();
  SavePreviewImage(0);
}

void CVellumixUI::SaveUiInfo() {
  if (CIop* iop = CIop::GetIop()) iop->SaveCapabilities();
  Handle simple = NewHandle(0);
  Handle window = NewHandle(0);
  // An empty handle has nothing to swap; ReplaceResource will then just remove the old simple
  // record.
  if (simple && mPageSimple && mPageSimple->GetUIInfo(simple) && GetHandleSize(simple) > 0)
    mPageSimple->GetUIInfoSwapHostToBig(simple);
  if (window && GetUIInfo(window)) {
    GetUIInfoSwapHostToBig(window);
  } else if (window) {
    // GetUIInfo may have enlarged the handle before it failed. Cutting it back to zero makes
    // ReplaceResource delete the old record, so the next LoadSettingFile uses the defaults.
    SetHandleSize(window, 0);
  }
  // Both records are finished before the file is opened, and neither is replaced unless both
  // handles could be allocated.
  if (simple && window) {
    StKeepResFile keep;
    const SInt16 ref = OpenSettingsResources(true);
    if (ref != -1) {
      ReplaceResource(kUiInfoType, 0, window);
      ReplaceResource(kUiInfoType, 1, simple);
      CloseResFile(ref);
    }
  }
  if (simple) DisposeHandle(simple);
  if (window) DisposeHandle(window);
}

// Copies the resource into the caller's handle, which the caller keeps owning; an inExpectedSize
// of 0 means any size. It opens the file without creating it, so a missing file simply gives
// false.
Boolean CVellumixUI::LoadUiInfo(Handle ioHandle, SInt16 inID, unsigned long inExpectedSize) {
  StKeepResFile keep;
  const SInt16 ref = OpenSettingsResources(false);
  if (ref == -1) return false;
  // The settings file's own resource only: one of the same id elsewhere in
  // the chain is not the window's.
  Boolean ok = false;
  if (Handle h = Get1Resource(kUiInfoType, inID)) {
    const Size size = GetHandleSize(h);
    if (inExpectedSize == 0 || Size(inExpectedSize) == size) {
      SetHandleSize(ioHandle, size);
      if (MemError() == noErr && GetHandleSize(ioHandle) == size) {
        // The bytes are copied out because the resource's own handle does not outlive the release
        // and close below.
        std::memcpy(*ioHandle, *h, size_t(size));
        ok = true;
      }
    }
    ReleaseResource(h);
  }
  CloseResFile(ref);
  return ok;
}

Boolean CVellumixUI::GetUIInfo(Handle ioHandle) {
  try {
    // The handle is only ever enlarged. SaveUiInfo passes an empty one, so it ends up at exactly
    // the size LoadSettingFile asks for.
    if (GetHandleSize(ioHandle) < Size(sizeof(SUiInfo))) {
      SetHandleSize(ioHandle, sizeof(SUiInfo));
      if (MemError() != noErr || GetHandleSize(ioHandle) < Size(sizeof(SUiInfo))) return false;
    }
    // Starting from zero gives absent pages and windows defined values. The light path and film
    // type also stay 0 here; GetUIInfoSwapHostToBig fills them in.
    SUiInfo info{};
    CAdvMain* advMain = mPageAdvanced ? mPageAdvanced->GetAdvMain() : nullptr;
    CAdvTone* tone = mPageAdvanced ? mPageAdvanced->GetAdvTone() : nullptr;
    info.version = SUiInfo::kVersion;
    info.notJapanese = vx::IsJapaneseInterface() ? 0 : 1;
    info.advancedMode = mAdvancedMode ? 1 : 0;
    // Outside advanced mode the live ruler state is not used; the value remembered from an earlier
    // record is written back so that it survives.
    info.advancedRulers = mAdvancedMode ? UInt32(mRulersShown) : mAdvancedRulers;
    GetGlobalBounds(info.bounds);

    TRect<double> crop{};
    if (CImageView* view = GetImageView(false)) {
      const TRect<double> saved = advMain ? advMain->GetSavedCrop() : TRect<double>{};
      const bool savedEmpty = saved.right <= saved.left || saved.bottom <= saved.top;
      // A zoomed preview comes first, as its crop has to be converted back to the unzoomed image.
      // Next comes multiple crop with a non-empty saved crop, and otherwise the view's own
      // rectangle is taken. With no image view the crop stays all zero.
      if (mZoomMode && CapNow(kCapPreviewType) != 1 && (GetImage(false) || mPreviewPresent)) {
        GetCropAfterUndoZoom(crop);
      } else if (mMainView && mMainView->GetMultiCropMode() && mPreviewImage && !savedEmpty) {
        crop = saved;
      } else {
        view->GetCropRect(crop);
      }
    }
    // The order top, left, bottom, right is part of the record; SetUIInfo exchanges the pairs
    // again for the TRect constructor.
    info.crop[0] = crop.top;
    info.crop[1] = crop.left;
    info.crop[2] = crop.bottom;
    info.crop[3] = crop.right;
    if (tone) info.lastToneFile = tone->GetLastAccSpec();
    info.savedScale = mSavedScale;
    info.capsArea[0] = SInt32(mCapsArea.top);
    info.capsArea[1] = SInt32(mCapsArea.left);
    info.capsArea[2] = SInt32(mCapsArea.bottom);
    info.capsArea[3] = SInt32(mCapsArea.right);
    if (advMain) {
      for (unsigned long i = 0; i < 3; ++i) {
        info.removeDust[i] = advMain->GetReMoveDustItem(i);
        info.gercC[i] = advMain->GetGercCItem(i);
        info.gercG[i] = advMain->GetGercGItem(i);
      }
      PutItemPair(info.advPurposeItemID, advMain->GetAdvPurposeItemID());
      PutItemPair(info.advOutputItemID, advMain->GetAdvOutPutItemID());
    }
    info.savedOutputItemID = mSavedSwapMode.itemID;
    info.savedSwapMode = mSavedSwapMode.swap;
    std::memcpy(info.savedSwapPad, mSavedSwapMode.pad, sizeof info.savedSwapPad);
    info.resetOutputSize = CapNow(kCapPreviewType) == 2 ? 1 : 0;
    if (tone) tone->GetToneInfo(info.toneInfo);
    for (int i = 0; i < 6; ++i) {
      CToneWindow* window = mToneWindows[i];
      if (!window) continue;
      Rect bounds;
      window->GetGlobalBounds(bounds);
      info.toneWindowPos[i][0] = bounds.left;
      info.toneWindowPos[i][1] = bounds.top;
      // Latent visibility counts as shown, so a window that is only hidden for the moment is
      // recorded as open.
      info.toneWindowShown[i] = window->GetLatentVisible() || window->IsVisible() ? 1 : 0;
    }
    for (int i = 0; i < 2; ++i)
      if (mToneWindows[i]) info.toneViewExpanded[i] = mToneWindows[i]->IsViewExpanded() ? 1 : 0;
    for (int i = 0; i < 3; ++i) {
      LView* section = Section(this, i);
      LPane* expander = section ? section->FindPaneByID(Fcc("vExp")) : nullptr;
      info.sectionExpanded[i] = expander && expander->GetUserCon() != 0 ? 1 : 0;
    }
    info.infoAlwaysOnTop = 1;
    info.infoLeft = kUnplacedPalette;
    info.infoTop = kUnplacedPalette;
    if (mInfoWindow) {
      Rect bounds;
      mInfoWindow->GetGlobalBounds(bounds);
      info.infoAlwaysOnTop = mInfoWindow->GetAlwaysOnTop() ? 1 : 0;
      info.infoLeft = bounds.left;
      info.infoTop = bounds.top;
    }
    // The handle's contents are written in one step at the end, so an exception while gathering
    // never leaves a half-filled record in it.
    std::memcpy(*ioHandle, &info, sizeof info);
    return true;
  } catch (const std::exception&) {
    return false;
  }
}

Boolean CVellumixUI::SetUIInfo(SUiInfo* inInfo) {
  if (!inInfo) return false;
  SUiInfo& info = *inInfo;
  // Checked before anything is changed, so the caller can follow a refusal with a default record.
  if (info.version != SUiInfo::kVersion) return false;
  // The record was written under the other kind of interface, Japanese against not Japanese. The
  // flag is only raised here, not cleared.
  if ((info.notJapanese == 0) != vx::IsJapaneseInterface()) mLocalizeAdjust = true;

  CAdvMain* advMain = mPageAdvanced ? mPageAdvanced->GetAdvMain() : nullptr;
  CAdvTone* tone = mPageAdvanced ? mPageAdvanced->GetAdvTone() : nullptr;
  if (tone) tone->SetLastAccSpec(info.lastToneFile);
  mAdvancedMode = info.advancedMode != 0;
  if (CapNow(kCapPreviewType) == 1) {
    if (mAdvancedMode) {
      if (LPane* ruler = FindPaneByID(Fcc("tRlr"))) ruler->SetValue(SInt32(info.advancedRulers));
    } else {
      mAdvancedRulers = info.advancedRulers;
    }
  }
  if (advMain) {
    for (unsigned long i = 0; i < 3; ++i) {
      advMain->SetReMoveDustItem(i, ERemoveDust(info.removeDust[i]));
      advMain->SetGercCItem(i, EGercC(info.gercC[i]));
      advMain->SetGercGItem(i, EGercG(info.gercG[i]));
    }
    advMain->SetUpAdaptationMenu();
  }

  // A record from LoadSettingFile already carries the live light path, put there by
  // SetUIInfoSwapBigToHost, while a default record carries 0. With defaults, a live light path
  // other than 0 and no film unit lead into this branch.
  if (info.lightPath != UInt32(CapNow(ICAP_LIGHTPATH)) && mScanner && !mScanner->IsEnableFAU()) {
    // Film was chosen but the film unit is gone: back to the glass defaults.
    if (mAdvancedMode) SetCapNow(ICAP_LIGHTPATH, 0);
    SetCapNow(kCapFilterDescreen, 0);
    SetCapNow(kCapFilterUnsharp, 1);
    SetCapNow(kCapRemoveDust, 3);
    SetCapNow(kCapAutoGain, 1);
    SetCapNow(kCapSavedAutoGain, 0);
    SetCapNow(kCapHighQualityMode, 0);
    SetCapNow(kCapLampOffCount, 12);
    SetCapNow(kCapGercC, 0);
    SetCapNow(kCapGercG, 0);
    SetCapNow(kCapCustomUnits, vx::IsEnglishInterface() ? 0 : 1);
    DoReset(true, true);
    ResetOutputSizeItem(1, 1, 1, 0);
  } else {
    if (GetImageView(false) && advMain)
      advMain->SetSavedCrop(  // the record keeps top, left, bottom, right
          TRect<double>(info.crop[1], info.crop[0], info.crop[3], info.crop[2]));
    mSavedScale = info.savedScale;
    // The saved area is kept only for light path 1; for any other it is emptied so that old bounds
    // are not carried over.
    if (CapNow(ICAP_LIGHTPATH) == 1) {
      mCapsArea =
          TRect<long>(info.capsArea[1], info.capsArea[0], info.capsArea[3], info.capsArea[2]);
    } else {
      mCapsArea = TRect<long>{};
    }
    if (advMain) {
      advMain->SetAdvPurposeItemID(GetItemPair(info.advPurposeItemID));
      advMain->SetAdvOutPutItemID(GetItemPair(info.advOutputItemID));
    }
    mSavedSwapMode.itemID = info.savedOutputItemID;
    mSavedSwapMode.swap = info.savedSwapMode;
    std::memcpy(mSavedSwapMode.pad, info.savedSwapPad, sizeof mSavedSwapMode.pad);
    mResetOutputSize = info.resetOutputSize != 0;
    if (tone) tone->SetToneInfo(info.toneInfo, true, false);
  }

  // The window on the main screen, centred when it would hide under the
  // menu bar.
  Rect bounds = info.bounds;
  Rect inside;
  ::SectRect(&bounds, &kMainScreen, &inside);
  // The intersection equals the bounds only if the window lies wholly on the main screen;
  // otherwise it is repositioned first. The menu bar test comes after that, because the new
  // position also has to pass it.
  if (!(TRect<SInt16>(inside) == TRect<SInt16>(bounds)))
    UWindows::PositionBoundsOnScreen(kMainScreen, bounds);
  if (bounds.top < GetMBarHeight() || bounds.left < 0) GetCenterOfMainScreen(this, bounds);
  ResizeWindowTo(SInt16(bounds.right - bounds.left), SInt16(bounds.bottom - bounds.top));
  MoveWindowTo(bounds.left, bounds.top);

  for (int i = 0; i < 6; ++i) {
    CToneWindow* window = mToneWindows[i];
    if (!window) continue;
    MoveWindowInScreen(window, SInt16(info.toneWindowPos[i][0]), SInt16(info.toneWindowPos[i][1]),
                       false);
    // Only turns visibility on: a stored 0 leaves the window as it is and does not hide it.
    if (info.toneWindowShown[i] == 1) window->SetLatentVisible(true);
  }
  for (int i = 0; i < 2; ++i)
    if (mToneWindows[i]) mToneWindows[i]->ExpandView(info.toneViewExpanded[i]);
  if (mPageAdvanced) {
    for (int i = 0; i < 3; ++i)
      if (LView* section = Section(this, i))
        mPageAdvanced->OnExpandView(section, long(info.sectionExpanded[i]));
  }
  if (mInfoWindow) {
    // The marker position is passed on unchanged; MoveWindowInScreen is kept for real positions.
    if (info.infoLeft == kUnplacedPalette && info.infoTop == kUnplacedPalette) {
      mInfoWindow->MoveWindowTo(info.infoLeft, info.infoTop);
    } else {
      MoveWindowInScreen(mInfoWindow, info.infoLeft, info.infoTop, true);
    }
    mInfoWindow->SetAlwaysOnTop(info.infoAlwaysOnTop != 0);
  }
  return true;
}

// Works on a local copy and writes it back whole. A handle smaller than the record is left
// untouched.
void CVellumixUI::GetUIInfoSwapHostToBig(Handle ioHandle) {
  if (!ioHandle || GetHandleSize(ioHandle) < Size(sizeof(SUiInfo))) return;
  SUiInfo info;
  std::memcpy(&info, *ioHandle, sizeof info);
  SwapUiInfo(info);
  CAdvTone::GetToneInfoSwapHostToBig(&info.toneInfo);
  // The light path and film type bypass SwapUiInfo, so what is stored is the state at the moment
  // of saving.
  PutCurrentLightPath(info);
  std::memcpy(*ioHandle, &info, sizeof info);
}

// Converts in place and does not judge the result; the version is tested afterwards by SetUIInfo.
void CVellumixUI::SetUIInfoSwapBigToHost(SUiInfo* ioInfo) {
  // The record is read whole by LoadUiInfo and checked here before use.
  SwapUiInfo(*ioInfo);
  CAdvTone::SetToneInfoSwapBigToHost(&ioInfo->toneInfo);
  // The stored light path and film type are replaced by the live capabilities, so the rest of the
  // load sees the current state of the scanner.
  ioInfo->lightPath = UInt32(CapNow(ICAP_LIGHTPATH));
  ioInfo->filmType = UInt32(CapNow(kCapFilmType));
}

// Swapping is its own inverse, so one routine serves both directions.
void CVellumixUI::UInt64_SwapBigToHost(UInt64* ioValue) { UInt64_SwapHostToBig(ioValue); }

// Swaps the bytes inside each 32-bit half but leaves the halves in place, the layout that
// PutItemPair and SwapUiInfo also produce.
void CVellumixUI::UInt64_SwapHostToBig(UInt64* ioValue) {
  UInt32 words[2];
  std::memcpy(words, ioValue, sizeof words);
  SwapAll(words);
  std::memcpy(ioValue, words, sizeof words);
}

// Expects a record that is already zeroed, as several fields are not set here. It does more than
// fill the record: it also deletes preview images 0 and 1.
void CVellumixUI::SetDefaultUiInfo(SUiInfo* outInfo) {
  SUiInfo& info = *outInfo;
  info.version = SUiInfo::kVersion;
  info.notJapanese = vx::IsJapaneseInterface() ? 0 : 1;
  info.advancedMode = 0;
  info.advancedRulers = 0;
  std::fill(std::begin(info.crop), std::end(info.crop), 0.0);
  CAdvTone* tone = mPageAdvanced ? mPageAdvanced->GetAdvTone() : nullptr;
  if (tone) info.lastToneFile = tone->GetLastAccSpec();
  info.savedScale = MakeUInt32_(100, 100);
  info.lightPath = 0;
  info.filmType = 0;
  std::fill(std::begin(info.capsArea), std::end(info.capsArea), 0);
  info.resetOutputSize = 0;
  CAdvTone::GetDefaultToneInfo(info.toneInfo);
  info.bounds = Rect{0, 0, 0, 0};
  GetCenterOfMainScreen(this, info.bounds);
  // The tone windows cascade from the top right corner of the centred window. With a right edge of
  // 900 and windows 200 wide, the first starts at 700 and the second at 684, 16 lower. A missing
  // window takes no step.
  SInt32 h = info.bounds.right;
  SInt32 v = info.bounds.top;
  for (int i = 0; i < 6; ++i) {
    CToneWindow* window = mToneWindows[i];
    if (!window) continue;
    Rect bounds;
    window->GetGlobalBounds(bounds);
    info.toneWindowPos[i][0] = h - (bounds.right - bounds.left);
    info.toneWindowPos[i][1] = v;
    info.toneWindowShown[i] = 0;
    h -= kCascadeStep;
    v += kCascadeStep;
  }
  info.toneViewExpanded[0] = info.toneViewExpanded[1] = 0;
  info.infoAlwaysOnTop = 1;
  info.infoLeft = kUnplacedPalette;
  info.infoTop = kUnplacedPalette;
  std::fill(std::begin(info.sectionExpanded), std::end(info.sectionExpanded), UInt16(0));
  const UInt32 dust[3] = {3, 3, 0};
  std::copy(std::begin(dust), std::end(dust), info.removeDust);
  std::fill(std::begin(info.gercC), std::end(info.gercC), 0u);
  std::fill(std::begin(info.gercG), std::end(info.gercG), 0u);
  DeletePreviewImage(0);
  DeletePreviewImage(1);
}

// Fills the three 32-bit reserve words, 12 bytes, in host order. For a light path other than 1 the
// buffer is left as it was.
void CVellumixUI::GetReserveData(UInt8* outReserve) {
  if (CapNow(ICAP_LIGHTPATH) != 1) return;
  UInt32 words[3];
  std::memcpy(words, outReserve, sizeof words);
  if (CapNow(kCapThumbnail) != 0) {
    mThumbnailCheck = CThumbnailListView::GetThumbnailCheckState();
    words[0] = UInt32(GetThumbnailMaximum());
    words[1] = UInt32(CThumbnailListView::GetFocus());
    SThumbnail zoomed;
    if (mZoomMode && mThumbnailListView &&
        CThumbnailListView::GetThumbnailInfo(mThumbnailListView, 1, zoomed) && zoomed.number > 0 &&
        zoomed.number <= 32) {
      // Frame numbers start at 1 and bits at 0, so frame 5 sets 0x10. The limit of 32 above keeps
      // the shift inside the word. Just this bit of the check state is changed to match the zoomed
      // frame's box.
      const UInt32 bit = UInt32(1) << (zoomed.number - 1);
      const bool ticked = zoomed.checkBox && zoomed.checkBox->GetValue() != 0;
      mThumbnailCheck = ticked ? (mThumbnailCheck | bit) : (mThumbnailCheck & ~bit);
    }
  } else {
    std::memcpy(words, outReserve, sizeof words);
    // Without thumbnails the first byte holds the partial film flag instead of the frame count, so
    // a reader must look at kCapThumbnail to know which it is.
    reinterpret_cast<UInt8*>(words)[0] = mPartialFilm ? 1 : 0;
  }
  words[2] = mThumbnailCheck;
  std::memcpy(outReserve, words, sizeof words);
}

void CVellumixUI::SetReserveData(UInt8* inReserve) {
  if (CapNow(ICAP_LIGHTPATH) != 1) return;
  UInt32 words[3];
  std::memcpy(words, inReserve, sizeof words);
  mThumbnailCheck = words[2];
  // The frame count and focus in the first two words are not taken back here. The flag is read
  // from byte 0, so the buffer must already be in host order.
  if (CapNow(kCapThumbnail) == 0) mPartialFilm = inReserve[0] != 0;
}

void CVellumixUI::ReserveSwapHostToBig(UInt8* ioReserve) {
  // Whole words are swapped, so the flag in byte 0 may move within its word until the swap back.
  for (int i = 0; i < 3; ++i) ui::SwapBigInPlace<UInt32>(ioReserve + 4 * i);
}

void CVellumixUI::ReserveSwapBigToHost(UInt8* ioReserve) { ReserveSwapHostToBig(ioReserve); }

// ---- Custom output sizes ----

SInt16 CVellumixUI::GetCustomItemResID(CSimItem* inItem, UInt8 inIsPurposeItem) {
  bool print = false;
  bool screen = false;
  // The flag selects the class to cast to; an item of another class, or null, gives -1, which
  // callers must not use as a resource ID.
  if (inIsPurposeItem) {
    auto* purpose = dynamic_cast<CPurposeItem*>(inItem);
    if (!purpose) return -1;
    print = purpose->IsPrintItem();
    screen = purpose->IsScreenItem();
  } else {
    auto* size = dynamic_cast<COutputSizeItem*>(inItem);
    if (!size) return -1;
    print = size->GetPourType() == kPourPrint;
    screen = size->GetPourType() == kPourScreen;
  }
  // Print wins if both are set. The same numbering, 0 for print and 1 for screen, is used when
  // saving.
  return print ? 0 : screen ? 1 : -1;
}

void CVellumixUI::OnSaveOutputSizeMenu(CSimItem* inPurposeItem) {
  if (!inPurposeItem) return;
  // The dialog gives out ten ids a kind, so each kind fits its ten slots.
  std::vector<SAdvItemDesc> flattened;
  if (CSimItem::SubItemList* items = inPurposeItem->GetSubItems()) {
    // The list counts from 1. The limit of twenty covers both kinds together.
    for (ArrayIndexT i = 1; i <= items->GetCount() && flattened.size() < 2 * kCustomSlots; ++i) {
      auto* size = dynamic_cast<COutputSizeItem*>((*items)[i]);
      if (!size || !size->IsCustomItem()) continue;
      SAdvItemDesc desc{};
      size->Flatten(&desc);
      flattened.push_back(desc);
    }
  }
  std::vector<SAdvItemDesc> slots[2] = {std::vector<SAdvItemDesc>(kCustomSlots, SAdvItemDesc{}),
                                        std::vector<SAdvItemDesc>(kCustomSlots, SAdvItemDesc{})};
  size_t used[2] = {0, 0};
  for (const SAdvItemDesc& desc : flattened) {
    // Flatten leaves the descriptor in big-endian order, so the pour type is read as such and the
    // descriptor goes into its slot without a further swap.
    const UInt32 pour = ui::GetBigAt<UInt32>(&desc.pourType);
    const int id = pour == kPourPrint ? 0 : pour == kPourScreen ? 1 : -1;
    // A size of neither kind, or one beyond the tenth of its kind, is dropped.
    if (id < 0 || used[id] == kCustomSlots) continue;
    // Slots fill from the front. With three print sizes, resource 0 holds three descriptors and
    // seven zeroed slots, which ReadCustomSizes skips for their item ID of 0.
    slots[id][used[id]++] = desc;
  }

  StKeepResFile keep;
  const SInt16 ref = OpenSettingsResources(true);
  if (ref == -1) return;
  for (int id = 0; id < 2; ++id) {
    Handle h = nullptr;
    if (PtrToHand(slots[id].data(), &h, kCustomResourceSize) != noErr) continue;
    ReplaceResource(mCustomResType, ResID(id), h);
    // ReplaceResource added its own copy, so this handle is still ours to free.
    DisposeHandle(h);
  }
  CloseResFile(ref);
}

void CVellumixUI::AppendCustomOutputSizeItem(CSimItem* inPurposeItem) {
  auto* purpose = dynamic_cast<CPurposeItem*>(inPurposeItem);
  if (!purpose) return;
  std::vector<ResID> ids;
  // A purpose that serves both kinds gets print sizes first, then screen sizes.
  if (purpose->EitherPurpose()) {
    ids = {0, 1};
  } else {
    const SInt16 id = GetCustomItemResID(purpose, true);
    if (id == -1) return;
    ids = {id};
  }
  if (CSimItem::SubItemList* items = purpose->GetSubItems()) {
    // Goes backwards because removing an item shifts those after it. Old custom items are taken
    // out first, so a repeated call does not list them twice.
    for (ArrayIndexT i = items->GetCount(); i >= 1; --i) {
      auto* size = dynamic_cast<COutputSizeItem*>((*items)[i]);
      if (size && size->IsCustomItem()) purpose->RemoveSubItem(size);
    }
  }

  StKeepResFile keep;
  const SInt16 ref = OpenSettingsResources(false);
  if (ref == -1) return;
  for (ResID id : ids) {
    // The settings file's own sizes only.
    Handle h = Get1Resource(mCustomResType, id);
    if (!h) continue;
    const std::vector<SAdvItemDesc> sizes =
        ui::ReadCustomSizes(reinterpret_cast<const UInt8*>(*h), size_t(GetHandleSize(h)));
    // The sizes are already copied into the vector, so the resource can be released before the
    // items are built.
    ReleaseResource(h);
    for (const SAdvItemDesc& desc : sizes) {
      SSimItemDesc record;
      // Takes the leading part of the descriptor, so SSimItemDesc must match the start of
      // SAdvItemDesc. The pour type is set separately below.
      std::memcpy(&record, &desc, sizeof record);
      auto* size = new COutputSizeItem(record);
      size->SetPourType(desc.pourType);
      purpose->AddSubItem(size);
    }
  }
  CloseResFile(ref);
}

void CVellumixUI::DistinguishPurpose(const SCustomItemData* inData) {
  const bool saved = inData && inData->saved;
  // Chosen implies saved: an item ID without the saved flag is ignored, and null data gives 0 for
  // both flags.
  const bool chosen = saved && inData->itemID != 0;
  const unsigned long p1 = MakeUInt32_(chosen ? 1 : 0, saved ? 1 : 0);
  CMessageSender* sender = CMessageSender::GetCurrentSender();
  if (!sender) return;
  // One receiver gets the message, depending on the mode; without a current sender or without that
  // page, nothing is sent.
  if (IsSimpleMode()) {
    if (mPageSimple) sender->SendMessage(mPageSimple, kMsgRebuildSimpleOutputSize, p1, 0);
  } else if (CAdvMain* advMain = mPageAdvanced ? mPageAdvanced->GetAdvMain() : nullptr) {
    sender->SendMessage(advMain, kMsgRebuildOutputSize, p1, 0);
  }
}

// Must cover each multi-byte field of a slot as Flatten stores it, since ReadCustomSizes tests the
// item ID right after this call.
void CVellumixUI::AdvSwapBigToHost(SAdvItemDesc& ioDesc) {
  ui::SwapBigInPlace<UInt32>(&ioDesc.itemID);
  ui::SwapBigInPlace<double>(&ioDesc.value1);
  ui::SwapBigInPlace<double>(&ioDesc.value2);
  ui::SwapBigInPlace<UInt32>(&ioDesc.value3);
  ui::SwapBigInPlace<UInt32>(&ioDesc.pourType);
}
