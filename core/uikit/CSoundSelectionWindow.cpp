/*
 * Lets the user switch the scan-finished sound on and pick its file, holding both in members
 * between Setup and GetSoundData. The static pair sSupportFiles and sSupportFileCount names the
 * kind of file accepted at the moment: OnPlayMusicAtfinishScan resets it to all kinds, the
 * dialog's popup menu changes it through NavEventProc, and SoundFilter reads it for each item
 * through IsSupportFile. Because the pair is static, all instances share it.
 */
#include "core/uikit/CSoundSelectionWindow.h"

#include <cstring>
#include <string>

#include "core/base/BundleResources.h"
#include "core/base/ShowMessage.h"
#include "core/uikit/UUI.h"
#include "platform/classlib/LException.h"
#include "platform/classlib/LStdControls.h"
#include "platform/classlib/UDesktop.h"
#include "platform/classlib/UModalAlerts.h"
#include "platform/classlib/UTextTraits.h"
#include "platform/files/FullPath.h"
#include "platform/folders/Folders.h"
#include "platform/quickdraw/Text.h"
#include "platform/resources/Resources.h"

namespace {

constexpr PaneIDT kPlayBox = Fcc("FinS");
constexpr PaneIDT kChooseButton = Fcc("FinB");
constexpr PaneIDT kPathText = Fcc("FinE");
// The messages carry the same codes as the panes they come from.
constexpr MessageT kMsgPlay = Fcc("FinS");
constexpr MessageT kMsgChoose = Fcc("FinB");
constexpr ResIDT kPathTraits = 16010;
// The popup's strings and the kinds table in NavEventProc both run to this count.
constexpr SInt16 kPopupItems = 4;

// The counts are named constants because sSupportFileCount points at one of them; each must match
// the length of its table below.
constexpr long kMediaCount = 7;
constexpr long kMidiCount = 3;
constexpr long kAudioCount = 2;
constexpr long kMp3Count = 2;

}  // namespace

// Extensions start with their length, as EqualString expects, and have room for 7 characters.
// Their case does not matter to IsSupportFile. The mp3 extension appears twice because two file
// types go with it.
const CSoundSelectionWindow::SSupportFile CSoundSelectionWindow::sSupporMediaFiles[7] = {
    {Fcc("MIDI"), {3, 'M', 'I', 'D'}},      {Fcc("MIDI"), {3, 'r', 'm', 'i'}},
    {Fcc("MIDI"), {4, 'm', 'i', 'd', 'i'}}, {Fcc("AIFF"), {4, 'a', 'i', 'f', 'f'}},
    {Fcc("WAVE"), {3, 'w', 'a', 'v'}},      {Fcc("Mp3 "), {3, 'm', 'p', '3'}},
    {Fcc("MPEG"), {3, 'm', 'p', '3'}}};
const CSoundSelectionWindow::SSupportFile CSoundSelectionWindow::sSupporMidiFile[3] = {
    {Fcc("MIDI"), {3, 'M', 'I', 'D'}},
    {Fcc("MIDI"), {3, 'r', 'm', 'i'}},
    {Fcc("MIDI"), {4, 'm', 'i', 'd', 'i'}}};
const CSoundSelectionWindow::SSupportFile CSoundSelectionWindow::sSupporAudioFile[2] = {
    {Fcc("WAVE"), {3, 'w', 'a', 'v'}}, {Fcc("AIFF"), {4, 'a', 'i', 'f', 'f'}}};
const CSoundSelectionWindow::SSupportFile CSoundSelectionWindow::sSupporMp3File[2] = {
    {Fcc("Mp3 "), {3, 'm', 'p', '3'}}, {Fcc("MPEG"), {3, 'm', 'p', '3'}}};

// Pointer and count must change together, or IsSupportFile would run past a shorter table.
const CSoundSelectionWindow::SSupportFile* CSoundSelectionWindow::sSupportFiles = sSupporMediaFiles;
const long* CSoundSelectionWindow::sSupportFileCount = &kMediaCount;

CSoundSelectionWindow::CSoundSelectionWindow(LStream* inStream) : LView(inStream) {}

CSoundSelectionWindow::~CSoundSelectionWindow() = default;

void CSoundSelectionWindow::FinishCreateSelf() {
  LView::FinishCreateSelf();
  InitializeSetting();
}

void CSoundSelectionWindow::Setup(const SPrefsData& inData) {
  mSoundFile = inData.soundFile;
  // Any nonzero flag is passed on as 1, the one value that OnCheckplayfinishScan shows as on.
  OnCheckplayfinishScan(inData.finishSound != 0 ? 1 : 0);
  if (mSoundFile.name[0] != 0) DrowFullPathName(mSoundFile);
}

void CSoundSelectionWindow::GetSoundData(SPrefsData& ioData) const {
  ioData.soundFile = mSoundFile;
  ioData.finishSound = mPlay;
}

void CSoundSelectionWindow::ListenToMessage(MessageT inMessage, void* ioParam) {
  if (inMessage == kMsgChoose) {
    OnPlayMusicAtfinishScan();
  } else if (inMessage == kMsgPlay && ioParam) {
    // The message's parameter points to the box's new value; without one the message is ignored.
    OnCheckplayfinishScan(*static_cast<SInt32*>(ioParam));
  }
}

void CSoundSelectionWindow::OnCheckplayfinishScan(long inValue) {
  const bool on = inValue == 1;
  UUI::SetValue(this, kPlayBox, on ? 1 : 0);
  // The choose button and the path follow the box, so a file can be chosen only while the sound is
  // on.
  UUI::Enable(this, kChooseButton, on);
  UUI::Enable(this, kPathText, on);
  mPlay = inValue != 0;
}

void CSoundSelectionWindow::DrowFullPathName(FSSpec inFile) {
  UUI::SetPathText(FindPaneByID(kPathText), inFile, kPathTraits);
}

Boolean CSoundSelectionWindow::IsSupportFile(unsigned long inFileType) {
  for (long i = 0; i < *sSupportFileCount; ++i) {
    if (sSupportFiles[i].fileType == inFileType) return true;
  }
  return false;
}

Boolean CSoundSelectionWindow::IsSupportFile(const unsigned char* inName) {
  if (!inName) return false;
  // Searches backward for the last dot. In "song.old.mp3" it is character 9 of 12, which leaves an
  // extension of length 3. A name without a dot fails, and one that ends in a dot gives an empty
  // extension that matches no entry.
  int dot = inName[0];
  while (dot >= 1 && inName[dot] != '.') --dot;
  if (dot < 1) return false;
  Str255 extension;
  extension[0] = UInt8(inName[0] - dot);
  std::memcpy(extension + 1, inName + dot + 1, extension[0]);
  for (long i = 0; i < *sSupportFileCount; ++i) {
    // The two false arguments make the comparison ignore case and accents, so "mid" matches "MID".
    if (EqualString(extension, sSupportFiles[i].extension, false, false)) return true;
  }
  return false;
}

void CSoundSelectionWindow::OnPlayMusicAtfinishScan() {
  // Each dialog starts with all kinds, whatever was picked in the last one.
  sSupportFiles = sSupporMediaFiles;
  sSupportFileCount = &kMediaCount;

  NavDialogOptions options;
  NavGetDefaultDialogOptions(&options);
  options.windowTitle[0] = 0;
  // Only one file can be taken, matching the single item read from the reply below.
  options.dialogOptionFlags &= ~(kNavAllowStationery | kNavAllowPreviews | kNavAllowMultipleFiles);
  Handle popup = NewHandleClear(Size(sizeof(NavMenuItemSpec) * kPopupItems));
  if (!popup) ThrowOSErr_(memFullErr);
  {
    // The names are read with the resource file set by this guard, and the block puts the former
    // one back before the dialog runs.
    StCurResAndSetVXResFile resources;
    auto* items = reinterpret_cast<NavMenuItemSpec*>(*popup);
    for (SInt16 i = 0; i < kPopupItems; ++i)
      GetIndString(items[i].menuItemName, kSoundFileList, SInt16(i + 1));
  }
  options.popupExtension = popup;

  // The chosen file's folder, else the system's sounds, else the desktop.
  FSSpec where{};
  bool found = mSoundFile.name[0] != 0;
  if (found) {
    where = mSoundFile;
  } else {
    SInt16 volume = 0;
    SInt32 folder = 0;
    if (FindFolder(kSystemDomain, kSystemSoundsFolderType, kDontCreateFolder, &volume, &folder) ==
            noErr ||
        FindFolder(kOnSystemDisk, kDesktopFolderType, kDontCreateFolder, &volume, &folder) ==
            noErr) {
      const unsigned char empty[1] = {0};
      found = FSMakeFSSpec(volume, folder, empty, &where) == noErr;
    }
  }
  // With the flag clear, a folder given as the location is opened rather than shown selected in
  // its parent.
  options.dialogOptionFlags &= ~kNavSelectDefaultLocation;
  AEDesc location = found ? kit::nav::MakeFSSDesc(where) : AEDesc{};

  NavReplyRecord reply{};
  // The program's own windows are inactive while the dialog is up; Activate must follow on every
  // result, so it comes before the error is looked at.
  UDesktop::Deactivate();
  const OSErr err = NavGetFile(found ? &location : nullptr, &reply, &options, NavEventProc, nullptr,
                               SoundFilter, nullptr, this);
  UDesktop::Activate();
  AEDisposeDesc(&location);
  DisposeHandle(popup);
  // Thrown only after the windows are active again and the location and popup are disposed of.
  // Cancelling is no error and keeps the former file.
  if (err != noErr && err != userCanceledErr) ThrowOSErr_(err);
  if (err == noErr && reply.validRecord) {
    FSSpec chosen{};
    // The chosen file replaces the old one only if it can be read from the reply as a file
    // specification.
    if (AEGetNthPtr(&reply.selection, 1, typeFSS, nullptr, nullptr, &chosen, sizeof chosen,
                    nullptr) == noErr) {
      mSoundFile = chosen;
      DrowFullPathName(mSoundFile);
    }
  }
  NavDisposeReply(&reply);
}

void CSoundSelectionWindow::NavEventProc(NavEventCallbackMessage inSelector, NavCBRecPtr inParams,
                                         void*) {
  if (!inParams) return;
  if (inSelector == kNavCBEvent) {
    try {
      // Events the dialog does not handle itself are passed on here, so the program's other
      // windows can still be served.
      if (EventRecord* event = inParams->eventData.eventDataParms.event)
        UModalAlerts::ProcessModalEvent(*event);
    } catch (...) {
      // The dialog goes on whatever the driver's windows made of the event.
    }
  } else if (inSelector == kNavCBPopupMenuSelect) {
    const auto* chosen =
        static_cast<const NavMenuItemSpec*>(inParams->eventData.eventDataParms.param);
    if (!chosen) return;
    // The rows must stand in the order of the strings in kSoundFileList: the second string, i = 1,
    // selects the MIDI table and its count of 3.
    static const struct {
      const SSupportFile* table;
      const long* count;
    } kinds[kPopupItems] = {{sSupporMediaFiles, &kMediaCount},
                            {sSupporMidiFile, &kMidiCount},
                            {sSupporAudioFile, &kAudioCount},
                            {sSupporMp3File, &kMp3Count}};
    StCurResAndSetVXResFile resources;
    for (SInt16 i = 0; i < kPopupItems; ++i) {
      Str255 name;
      GetIndString(name, kSoundFileList, SInt16(i + 1));
      // Compared exactly, since the menu was filled from these same strings. If none matches, the
      // current kind stays.
      if (EqualString(name, chosen->menuItemName, true, true)) {
        sSupportFiles = kinds[i].table;
        sSupportFileCount = kinds[i].count;
        return;
      }
    }
  }
}

Boolean CSoundSelectionWindow::SoundFilter(AEDesc* inItem, void* inInfo, void*,
                                           NavFilterModes inMode) {
  // True means the item is shown. Modes after the recent items, and items without the data to
  // judge them by, are let through unfiltered.
  if (inMode > kNavFilteringRecents || !inItem || !inInfo) return true;
  // The size is checked before the copy below reads a whole FSSpec from the handle.
  if (inItem->descriptorType != typeFSS || !inItem->dataHandle ||
      GetHandleSize(inItem->dataHandle) < Size(sizeof(FSSpec)))
    return true;
  const auto* info = static_cast<const NavFileOrFolderInfo*>(inInfo);
  // Folders stay visible so that the user can move through them.
  if (info->isFolder) return true;
  FSSpec item;
  std::memcpy(&item, *inItem->dataHandle, sizeof item);
  // Either sign is enough: a file without a known type still shows if its name ends in a listed
  // extension.
  return IsSupportFile(info->fileAndFolder.fileInfo.finderInfo.fdType) || IsSupportFile(item.name);
}
