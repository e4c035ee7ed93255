/*
 * Runs the preferences window on its own copy of the settings. Setup copies the caller's data and
 * shows it in the controls, messages from the controls adjust single settings while the window is
 * open, and ReadControls gathers the rest when OK has been accepted. AttemptClose then broadcasts
 * the result to the listeners. The colour setting governs most of the enabling and also whether
 * the two profile popups have their real menus; those are filled once, the first time ColorSync
 * needs them. StStopListener guards the places where code sets controls, so that these changes do
 * not come back as user actions.
 */
#include "core/uikit/CPrefsWindow.h"

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "core/base/BundleResources.h"
#include "core/base/DriverFiles.h"
#include "core/base/MessageFormat.h"
#include "core/base/ShowMessage.h"
#include "core/device/CScanner.h"
#include "core/dialogs/CommandKeyAttachment.h"
#include "core/image/ColorMatching.h"
#include "core/twain/CIop.h"
#include "core/uikit/BalloonTables.h"
#include "core/uikit/CSoundSelectionWindow.h"
#include "core/uikit/CTestScanDlog.h"
#include "core/uikit/CVXEditText.h"
#include "core/uikit/UIGuards.h"
#include "core/uikit/UUI.h"
#include "platform/classlib/LException.h"
#include "platform/classlib/LMultiPanelView.h"
#include "platform/classlib/LPopupButton.h"
#include "platform/classlib/LTabsControl.h"
#include "platform/classlib/UDesktop.h"
#include "platform/classlib/UKeyFilters.h"
#include "platform/classlib/UNavServicesDialogs.h"
#include "platform/classlib/UReanimator.h"
#include "platform/files/Volumes.h"
#include "platform/resources/Resources.h"
#include "platform/time/Ticks.h"

namespace {

constexpr PaneIDT kTabs = 4000;
constexpr PaneIDT kPanels = 4001;
constexpr PaneIDT kSoundPanels = 4002;
constexpr PaneIDT kColorDocument = Fcc("aCoD");
constexpr PaneIDT kPreviewAuto = Fcc("aPTA");
constexpr PaneIDT kPreviewCustom = Fcc("aPTC");
constexpr PaneIDT kPreviewNone = Fcc("aPTN");
constexpr PaneIDT kAutoTone = Fcc("aATA");
constexpr PaneIDT kAutoQuit = Fcc("aAuQ");
constexpr PaneIDT kCropAuto = Fcc("auTo");
constexpr PaneIDT kCropRatio = Fcc("aCRO");
constexpr PaneIDT kCropNone = Fcc("aNON");
constexpr PaneIDT kWhiteFrame = Fcc("Whit");
constexpr PaneIDT kLampOffGroup = Fcc("vaOf");
constexpr PaneIDT kLampOffEdit = Fcc("OfEd");
constexpr PaneIDT kLampOffArrows = Fcc("OfSp");
constexpr PaneIDT kTempPath = Fcc("TmpF");
constexpr PaneIDT kHighBit = Fcc("pBit");
constexpr PaneIDT kSilent = Fcc("SiCk");
// The position in such an array is the stored value: 0 standard, 1 ColorSync, 2 no colour.
// ShowRadio and ReadRadio rely on it, so reordering the ids changes what saved settings mean.
constexpr PaneIDT kColorSettings[3] = {Fcc("aCSR"), Fcc("aCSC"), Fcc("NoCl")};
constexpr PaneIDT kSourceGroup = Fcc("SouT");
constexpr PaneIDT kTargetGroup = Fcc("TarT");
// Index 0 is the source popup and 1 the target; mDetachedMenus, mSavedItems and the profile lists
// follow the same order.
constexpr PaneIDT kPopups[2] = {Fcc("aSou"), Fcc("aTar")};
constexpr PaneIDT kMonitorMatching = Fcc("aMni");
constexpr PaneIDT kThumbnails[3] = {Fcc("BigB"), Fcc("MedB"), Fcc("SmaB")};
constexpr PaneIDT kOK = Fcc("pfOK");
constexpr PaneIDT kCancel = Fcc("pfCL");

constexpr MessageT kMsgOK = 900;
constexpr MessageT kMsgCancel = 901;
constexpr MessageT kMsgTab = 4000;
constexpr MessageT kMsgConfirm = Fcc("CoDc");
constexpr MessageT kMsgColorSettings[3] = {Fcc("CSRe"), Fcc("CSCS"), Fcc("NoCl")};
constexpr MessageT kMsgLampOffSpin = Fcc("OfSp");
constexpr MessageT kMsgTempFolder = Fcc("TmpB");
constexpr MessageT kMsgTest = Fcc("Test");
constexpr MessageT kMsgSilent = Fcc("SiCk");

constexpr ResIDT kTabTitles = 17002;
// String item for each tab in turn; the third tab takes item 10 and the fourth item 9.
constexpr SInt16 kTabTitleItems[4] = {7, 8, 10, 9};
constexpr ResIDT kSoundListenerList = 406;
constexpr ResIDT kPathTraits = 16010;
constexpr CommandT kCloseCommand = 4;  // cmd_Close
constexpr ExceptionCode kNilPointer = ExceptionCode(Fcc("nilP"));

constexpr SInt16 kErrLampOffRange = -20031;
constexpr SInt16 kErrFolderFull = -20065;
constexpr SInt16 kErrFolderUnusable = -20038;

constexpr OSErr kDirectoryFull = -33;

// Valid times are the multiples of 4 from 4 to 56; both limits must themselves be multiples of the
// step, or a corrected value would be refused again.
constexpr long kLampOffMin = 4;
constexpr long kLampOffMax = 56;
constexpr long kLampOffStep = 4;
// A third of a second, at 60 ticks a second.
constexpr UInt32 kSpinDelay = 20;  // ticks between two steps of the arrows

// Bits of the available-tools mask.
enum : unsigned long {
  // A set bit enables the controls of that tool in UpdateControlSelf; GetAvailableTools starts
  // with all bits set and clears those that do not apply.
  kToolStandard = 1,
  kToolColorSync = 2,
  kToolProfiles = 4,
  kToolNoColor = 8,
  kToolAutoTone = 32,
  kToolSilent = 64,
};

// The scratch file of the access test.
const unsigned char kCheckFileName[] = "\x0C~VXCheck.tmp";

void ShowRadio(LView* inView, const PaneIDT (&inIDs)[3], UInt32 inValue) {
  for (UInt32 i = 0; i < 3; ++i) UUI::SetValue(inView, inIDs[i], i == inValue ? 1 : 0);
}

// Returns the first button found on, leaving out inOtherwise, which is the answer when no other is
// on. With inOtherwise 1, buttons 0 and 2 are asked and anything else gives 1, so the result stays
// within 0 to 2.
UInt32 ReadRadio(LView* inView, const PaneIDT (&inIDs)[3], UInt32 inOtherwise) {
  for (UInt32 i = 0; i < 3; ++i) {
    if (i != inOtherwise && UUI::GetValue(inView, inIDs[i]) != 0) return i;
  }
  return inOtherwise;
}

Boolean On(LView* inView, PaneIDT inID) { return UUI::GetValue(inView, inID) != 0; }

// Rounds toward zero to a multiple of the lamp-off step.
long RoundToStep(long inValue) { return inValue / kLampOffStep * kLampOffStep; }

}  // namespace

CPrefsWindow::CPrefsWindow(LStream* inStream)
    : CVXWindow(inStream),
      mSourceList(new TArray<SCMMProfInfo>),
      mTargetList(new TArray<SCMMProfInfo>) {}

CPrefsWindow::~CPrefsWindow() {
  // A window deleted without closing: the popups take their menus back so
  // that each disposes of its own.
  CloseBalloonHelp(mBalloon);
  // Has to run while the panes still exist, since the popups are found by id; by the time the base
  // class destructor runs it would be too late.
  DoChangeCSMenu(true, true);
  for (MenuHandle menu : mDetachedMenus) {
    if (menu) DisposeMenu(menu);  // its popup is gone
  }
  delete mSourceList;
  delete mTargetList;
}

void CPrefsWindow::FinishCreateSelf() {
  CVXWindow::FinishCreateSelf();
  // The panels are only required further down, where a missing view throws; up to there a null is
  // allowed for.
  auto* panels = dynamic_cast<LMultiPanelView*>(FindPaneByID(kPanels));

  mTabs = dynamic_cast<LTabsControl*>(FindPaneByID(kTabs));
  if (mTabs) {
    // The panel follows the tab before the window hears of the change, so
    // that the new panel's field can take the keyboard.
    if (panels) mTabs->AddListener(panels);
    mTabs->AddListener(this);
    mTabs->SetMaxValue(4);
    StCurResAndSetVXResFile resources;
    for (SInt16 tab = 1; tab <= 4; ++tab) {
      ControlTabInfoRec info{};
      GetIndString(info.name, kTabTitles, kTabTitleItems[tab - 1]);
      mTabs->SetDataTag(tab, kControlTabInfoTag, sizeof info, &info);
    }
  }

  UReanimator::LinkListenerToControls(this, this, kLayoutID);

  if (!panels) throw LException(kNilPointer);
  // Each panel must have been switched to before its controls can be linked. Counting down leaves
  // the first panel showing at the end.
  for (UInt16 index = panels->GetPanelCount(); index >= 1; --index) {
    panels->SwitchToPanel(index, false);
    auto* panel = dynamic_cast<LView*>(panels->GetPanel(index));
    if (!panel) throw LException(kNilPointer);
    UReanimator::LinkListenerToControls(this, panel, panels->GetPanelResID(index));
  }

  // The popups' menus are swapped for the empty one while another colour
  // setting than ColorSync is chosen.
  for (PaneIDT id : kPopups) {
    // Same menu, but no longer owned by the popup: DoChangeCSMenu can then take it away without
    // the popup disposing of it.
    if (auto* popup = dynamic_cast<LPopupButton*>(FindPaneByID(id)))
      popup->SetMacMenuH(popup->GetMacMenuH(), false);
  }

  if (auto* sound = dynamic_cast<LMultiPanelView*>(FindPaneByID(kSoundPanels))) {
    sound->SwitchToPanel(1, false);
    mSoundPane = dynamic_cast<CSoundSelectionWindow*>(sound->GetPanel(1));
    // The sound pane listens to its own controls; this window only hands it the settings in Setup
    // and asks for them in ReadControls.
    if (mSoundPane) UReanimator::LinkListenerToControls(mSoundPane, mSoundPane, kSoundListenerList);
  }
}

void CPrefsWindow::Setup(const SPrefsData& inData) {
  // Setting the controls below would otherwise send messages to ListenToMessage and run the user's
  // actions, such as switching the colour setting.
  StStopListener quiet(this);
  mPrefs = inData;
  mPrefs.changedMask = 0;
  if (mSoundPane) mSoundPane->Setup(mPrefs);
  if (!mBalloon) mBalloon = SetBalloonHelp(this, sBalloonPref, 31, this);

  // A settable lamp-off time excludes the colour document choice: the box is shown off and
  // disabled, and ReadControls leaves the stored value alone.
  if (mPrefs.lampOffSettable == 0) {
    UUI::SetValue(this, kColorDocument, mPrefs.colorDocument ? 1 : 0);
  } else {
    UUI::SetValue(this, kColorDocument, 0);
    UUI::Disable(this, kColorDocument);
  }
  // Out-of-range values are replaced before they are shown, here by 1, since ShowRadio would turn
  // all three buttons off for a value of 3 or more.
  if (mPrefs.previewType > 2) mPrefs.previewType = 1;
  const PaneIDT previewIDs[3] = {kPreviewAuto, kPreviewCustom, kPreviewNone};
  ShowRadio(this, previewIDs, mPrefs.previewType);
  // The cast makes a negative setting a large number, so this one test catches both ends of the
  // range.
  if (UInt32(mPrefs.colorSetting) > 2) mPrefs.colorSetting = EColorSetting(0);
  ShowRadio(this, kColorSettings, UInt32(mPrefs.colorSetting));

  // Comes after the colour setting has been put in range, because the mask depends on it.
  unsigned long mask = 0;
  GetAvailableTools(&mask);
  UpdateControlSelf(&mask);

  UUI::SetValue(this, kMonitorMatching, mPrefs.monitorMatching ? 1 : 0);
  UUI::SetValue(this, kAutoTone, mPrefs.autoToneAdjustment ? 1 : 0);
  if (mPrefs.previewCropType > 2) mPrefs.previewCropType = 0;
  const PaneIDT cropIDs[3] = {kCropAuto, kCropRatio, kCropNone};
  ShowRadio(this, cropIDs, mPrefs.previewCropType);
  UUI::SetValue(this, kWhiteFrame, mPrefs.whiteFrame ? 1 : 0);
  UUI::SetValue(this, kAutoQuit, mPrefs.autoQuit ? 1 : 0);

  if (mPrefs.lampOffSettable == 0) {
    UUI::Disable(this, kLampOffGroup);
  } else {
    UUI::Enable(this, kLampOffGroup);
    SetLampOffText(long(mPrefs.lampOffCount), false);
    UUI::SetValue(this, kLampOffArrows, 0);
  }

  // Held apart from mPrefs until ReadControls, so a folder picked in the window only counts after
  // OK. DrowFullPathName may replace it with the default folder.
  mTempFolder = mPrefs.tempFolder;
  DrowFullPathName(mTempFolder);

  UUI::SetValue(this, kHighBit, mPrefs.applyHighBit ? 1 : 0);
  UUI::Enable(this, kHighBit, mPrefs.highBitSettable ? 1 : 0);
  if (mPrefs.silentModeSettable == 0) {
    UUI::SetValue(this, kSilent, 0);
    UUI::Disable(this, kSilent);
  } else {
    UUI::SetValue(this, kSilent, mPrefs.silentMode ? 1 : 0);
    UUI::Enable(this, kSilent);
  }
  if (mPrefs.thumbnailSizeType > 2) mPrefs.thumbnailSizeType = 1;
  ShowRadio(this, kThumbnails, mPrefs.thumbnailSizeType);
}

// ---------------------------------------------------------------------------
// Messages and keys

void CPrefsWindow::ListenToMessage(MessageT inMessage, void* ioParam) {
  switch (inMessage) {
    case kMsgOK:
      OnClosePrefsWindow(true);
      return;
    case kMsgCancel:
      OnClosePrefsWindow(false);
      return;
    case kMsgTab:
      if (ioParam) {
        // The new tab number, counted from 1. The panels were added as listeners first, so they
        // have already switched when this arrives.
        const long tab = *static_cast<SInt32*>(ioParam);
        SetPrefsTarget(tab);
        CheckColorSync(tab);
      }
      return;
    case kMsgConfirm:
      OnConfirmDescriptor(static_cast<SConfParam*>(ioParam));
      return;
    case kMsgLampOffSpin:
      if (ioParam) OnLampOffSpin(*static_cast<SInt32*>(ioParam));
      return;
    case kMsgTempFolder:
      OnTempFileSaveButton();
      return;
    case kMsgTest:
      OnTestScanner();
      return;
    case kMsgSilent:
      return;  // read back at OK
    default:
      break;
  }
  // A radio button speaks when it turns on and again when it turns off:
  // only the one turned on names the setting.
  const bool turnedOn = !ioParam || *static_cast<SInt32*>(ioParam) != 0;
  for (long setting = 0; setting < 3; ++setting) {
    if (inMessage == kMsgColorSettings[setting] && turnedOn) OnColorSetting(setting, true);
  }
}

// Receives what CheckColorSync posted; inP1 carries the colour setting to apply.
void CPrefsWindow::HandleMessage(SInt32 inMessage, unsigned long inP1, unsigned long) {
  if (inMessage == kMsgFillProfiles) OnColorSetting(long(inP1), true);
}

Boolean CPrefsWindow::HandleKeyPress(const EventRecord& inKeyEvent) {
  if (UUI::FrontWindow() == GetMacWindow()) {
    const UInt8 key = UInt8(inKeyEvent.message & charCodeMask);
    PaneIDT button = 0;
    if (key == char_Return || key == char_Enter) {
      button = kOK;
    } else if (UKeyFilters::IsEscapeKey(inKeyEvent) || UKeyFilters::IsCmdPeriod(inKeyEvent)) {
      button = kCancel;
    }
    if (auto* control = button ? dynamic_cast<LControl*>(FindPaneByID(button)) : nullptr) {
      // Goes through the button itself, so that the key gives the same flash and the same message
      // as a click. If the button is not found, the key is passed on to the base class.
      control->SimulateHotSpotClick(kControlButtonPart);
      return true;
    }
  }
  return CVXWindow::HandleKeyPress(inKeyEvent);
}

// Panes not listed give true. The lamp-off and silent panes answer the opposite of the colour
// document pane for the same device field, so one of the two groups always gives false.
Boolean CPrefsWindow::GetIgnoreBalloonByPaneID(long inPaneID) {
  switch (inPaneID) {
    case kSilent:
    case kLampOffEdit:
    case kLampOffArrows:
      return CScanner::GetDeviceType(kDeviceField2) != 0;
    case kColorDocument:
      return CScanner::GetDeviceType(kDeviceField2) == 0;
    case kHighBit:
      return CScanner::GetDeviceType(kDeviceField4) != 0;
    default:
      return true;
  }
}

// ---------------------------------------------------------------------------
// Lamp-off time

long CPrefsWindow::GetLampOffText() {
  Str255 text;
  UUI::GetDescriptor(this, kLampOffEdit, text);
  // An empty or non-numeric field reads as 0, which OnLampOffEdit then raises to the minimum.
  return std::atol(vx::TextOfPString(text).c_str());
}

void CPrefsWindow::SetLampOffText(long inValue, Boolean inReport) {
  if (inReport) {
    ShowMessage(kErrLampOffRange);
    UUI::SwitchTarget(this, kLampOffEdit);
  }
  Str255 text;
  vx::SetPString(std::to_string(inValue), text);
  UUI::SetDescriptor(this, kLampOffEdit, text, false);
}

// Puts the field right and returns true if it had to change, which callers take as a refusal. 3
// rounds to 0 and becomes 4 with a message, 57 becomes 56 with a message, 10 quietly becomes 8,
// and 12 stays and gives false.
Boolean CPrefsWindow::OnLampOffEdit() {
  const long value = GetLampOffText();
  const long rounded = RoundToStep(value);
  if (rounded < kLampOffMin) {
    SetLampOffText(kLampOffMin, true);
    return true;
  }
  // Tests the typed value, not the rounded one: 57 rounds down to 56 and would otherwise pass
  // without the message.
  if (value > kLampOffMax) {
    SetLampOffText(kLampOffMax, true);
    return true;
  }
  SetLampOffText(rounded, false);
  return value != rounded;
}

void CPrefsWindow::OnLampOffSpin(long inStep) {
  const long value = GetLampOffText();
  Delay(kSpinDelay, nullptr);
  {
    StStopListener quiet(this);
    // The arrows go back to 0 for the next click; with the listener on, this reset would arrive
    // here as another step, downwards.
    UUI::SetValue(this, kLampOffArrows, 0);
  }
  const bool up = inStep > 0;
  const long next = up ? value + kLampOffStep : value - kLampOffStep;
  // The plain case, 8 to 12 or 8 to 4. At 56 going up, or at 4 going down, none of the branches
  // applies and the field stays as it is.
  if (value % kLampOffStep == 0 && next >= kLampOffMin && next <= kLampOffMax) {
    SetLampOffText(next, false);
  } else if (value > kLampOffMax) {
    // Beyond a limit the value is brought to that limit, and the message appears only if the arrow
    // pointed further out: from 58, up reports and down does not.
    SetLampOffText(kLampOffMax, up);
  } else if (value < kLampOffMin) {
    SetLampOffText(kLampOffMin, inStep < 0);
  } else if (value % kLampOffStep != 0) {
    // Off the grid, the step goes to the next multiple in its direction: from 10, up gives 8 + 4 =
    // 12 and down gives 8.
    SetLampOffText(up ? RoundToStep(value) + kLampOffStep : RoundToStep(value), false);
  }
  UUI::UpdatePort(this);
}

void CPrefsWindow::OnLampOffMode(long inMode) {
  if (inMode == 1) {
    UUI::Enable(this, kLampOffGroup);
    UUI::SwitchTarget(this, kLampOffEdit);
  } else {
    UUI::Disable(this, kLampOffGroup);
  }
}

// ---------------------------------------------------------------------------
// Temporary folder

SInt16 CPrefsWindow::LoadDefultPrefsFolder(FSSpec* outFolder) {
  // The folder temporary files go to when none is chosen: the one to show.
  return CIop::LoadDefultPrefsFolder(outFolder);
}

// The folder is taken by value because callers pass mTempFolder, which the fallback at the end
// overwrites.
void CPrefsWindow::DrowFullPathName(FSSpec inFolder) {
  LPane* text = FindPaneByID(kTempPath);
  // A path can be made for a folder that is gone; it is no folder to show.
  SInt32 dirID = 0;
  Boolean isFolder = false;
  if (FSpGetDirectoryID(&inFolder, &dirID, &isFolder) == noErr && isFolder &&
      UUI::SetPathText(text, inFolder, kPathTraits))
    return;
  // The default folder also becomes the chosen one, so that what OK stores is what the window
  // shows. If it cannot be shown either, mTempFolder is kept.
  FSSpec fallback{};
  if (LoadDefultPrefsFolder(&fallback) == noErr && UUI::SetPathText(text, fallback, kPathTraits))
    mTempFolder = fallback;
}

// Proves that the folder can be written to by creating, opening and deleting a scratch file in it.
// Returns noErr if that works, otherwise the first error that counts, which the caller turns into
// a message.
SInt16 CPrefsWindow::CheckFolderAccess(const FSSpec& inFolder) {
  FSSpec folder{};
  OSErr err = FSMakeFSSpec(inFolder.vRefNum, inFolder.parID, inFolder.name, &folder);
  SInt32 dirID = 0;
  Boolean isFolder = false;
  if (err == noErr) err = FSpGetDirectoryID(&folder, &dirID, &isFolder);
  if (err == noErr && !isFolder) err = dirNFErr;
  if (err != noErr) return err;

  FSSpec check{};
  err = FSMakeFSSpec(folder.vRefNum, dirID, kCheckFileName, &check);
  // fnfErr is the normal answer, as the scratch file should not exist yet; the delete that follows
  // removes one left from before.
  if (err != noErr && err != fnfErr) return err;
  FSpDelete(&check);
  err = FSpCreate(&check, Fcc("????"), Fcc("????"), 0);
  // A file that is still there, or already open for writing, does not speak against the folder, so
  // both errors are passed over.
  if (err == dupFNErr) err = noErr;
  SInt16 ref = 0;
  if (err == noErr) {
    err = FSpOpenDF(&check, fsRdWrPerm, &ref);
    if (err == opWrErr) err = noErr;
  }
  // Closed before the delete, since an open file cannot be deleted.
  if (ref != 0) FSClose(ref);
  FSpDelete(&check);
  return err;
}

// True keeps an item in the chooser, false hides it. Items that cannot be examined, and plain
// files, are kept; only folders are sorted out below.
Boolean CPrefsWindow::TempFileFilter(AEDesc* inItem, void* inInfo, void*, NavFilterModes inMode) {
  if (!inItem || inMode > kNavFilteringRecents || inItem->descriptorType != typeFSS ||
      !inItem->dataHandle)
    return true;
  auto* info = static_cast<const NavFileOrFolderInfo*>(inInfo);
  if (info && !info->isFolder) return true;
  FSSpec item{};
  // Copied out of the handle, whose block may move during the file calls that follow.
  std::memcpy(&item, *inItem->dataHandle, sizeof item);

  CInfoPBRec catalog{};
  if (GetCatInfoNoName(item.vRefNum, item.parID, item.name, &catalog) != noErr) return true;
  if (!(catalog.ioFlAttrib & kioFlAttribDirMask)) return true;
  if (catalog.ioFndrFlags & 0x8000) return false;

  // The volume is known by the folder's path.
  const std::string path = vx::PathFromFSSpec(item);
  Str255 volName;
  vx::ToPString(path, volName);
  GetVolParmsInfoBuffer parms{};
  long size = 0;
  const bool haveParms = HGetVolParms(volName, item.vRefNum, &parms, &size) == noErr;
  // Applies to each folder on a network volume, not only to its root.
  if (haveParms && isNetworkVolume(parms)) return false;

  // Two ways to know a volume's top folder: the root directory id, or a path equal to the volume's
  // mount point. The stricter tests below are for such folders alone, so a folder inside an
  // ejectable volume is still offered.
  const bool isRoot = catalog.ioDirID == fsRtDirID ||
                      (!path.empty() && vx::files::VolumeOf(path).mountPoint == path);
  if (isRoot) {
    if (haveParms && (volIsEjectable(parms) || volIsReadOnly(parms))) return false;
    if (info && !info->fileAndFolder.folderInfo.writeable) return false;
    if (info && info->fileAndFolder.folderInfo.mounted) return false;
  }
  return true;
}

void CPrefsWindow::OnTempFileSaveButton() {
  UNavServicesDialogs::LFileChooser chooser;
  NavDialogOptions* options = chooser.GetDialogOptions();
  options->windowTitle[0] = 0;
  chooser.SetObjectFilterProc(TempFileFilter);
  if (mTempFolder.name[0] != 0) chooser.SetDefaultLocation(mTempFolder, true);

  FSSpec chosen{};
  // The application's windows are deactivated while the chooser is up. Both ways out, the answer
  // and an exception, must activate them again.
  UDesktop::Deactivate();
  bool answered = false;
  try {
    answered = chooser.AskChooseFolder(chosen);
  } catch (...) {
    UDesktop::Activate();
    throw;
  }
  UDesktop::Activate();
  if (!answered) return;

  const SInt16 err = CheckFolderAccess(chosen);
  // The folder is taken over only after the access test; on failure the earlier choice stays and
  // the message tells a full disk or directory from other errors, whose code goes along.
  if (err == noErr) {
    mTempFolder = chosen;
    DrowFullPathName(mTempFolder);
  } else if (err == kDirectoryFull || err == dskFulErr) {
    ShowMessage(kErrFolderFull);
  } else {
    ShowMessage(kErrFolderUnusable, reinterpret_cast<void*>(std::intptr_t(err)));
  }
}

OSErr CPrefsWindow::CreateFolder(SInt16 inVolume, SInt32 inDirID, unsigned char* inName) {
  FSSpec folder{};
  OSErr err = FSMakeFSSpec(inVolume, inDirID, inName, &folder);
  // FSMakeFSSpec succeeds only if the name already exists, in which case nothing is created.
  if (err == noErr) return noErr;
  err = FSpDirCreate(&folder, 0, nullptr);
  return err;
}

// ---------------------------------------------------------------------------
// Colour tools and profiles

void CPrefsWindow::GetAvailableTools(unsigned long* outMask) {
  unsigned long mask = ~0ul;
  const SInt32 mode = SInt32(mPrefs.colorMode);
  // Profiles need both a colour mode and the ColorSync setting.
  if (!(IsColorMode(mode) && mPrefs.colorSetting == 1)) mask &= ~kToolProfiles;
  // From the strictest case to the mildest: locked colour clears all three settings and the
  // profiles, mode 0 and grey film leave only standard, and other grey modes lose just ColorSync.
  if (mPrefs.colorLocked) {
    mask &= ~(kToolStandard | kToolColorSync | kToolProfiles | kToolNoColor);
  } else if (mode == 0 || (IsGrayMode(mode) && mPrefs.isFilm)) {
    mask &= ~(kToolColorSync | kToolNoColor);
  } else if (IsGrayMode(mode)) {
    mask &= ~kToolColorSync;
  }
  // Automatic tone goes only with the standard setting, 0, and a mode other than 0.
  if (mPrefs.colorSetting != 0 || mode == 0) mask &= ~kToolAutoTone;
  if (mPrefs.silentModeSettable == 0) mask &= ~kToolSilent;
  *outMask = mask;
}

void CPrefsWindow::UpdateControlSelf(unsigned long* inMask) {
  const unsigned long mask = *inMask;
  UUI::Enable(this, kColorSettings[0], mask & kToolStandard);
  UUI::Enable(this, kColorSettings[1], mask & kToolColorSync);
  UUI::Enable(this, kColorSettings[2], mask & kToolNoColor);
  UUI::Enable(this, kSourceGroup, mask & kToolProfiles);
  UUI::Enable(this, kTargetGroup, mask & kToolProfiles);
  UUI::Enable(this, kMonitorMatching, mask & kToolProfiles);
  UUI::Enable(this, kAutoTone, mask & kToolAutoTone);
  UUI::Enable(this, kSilent, mask & kToolSilent);
}

// Serves both a click on a colour radio button and the posted profile message. The setting is
// stored first because GetAvailableTools reads it.
void CPrefsWindow::OnColorSetting(long inSetting, Boolean inUpdate) {
  StStopListener quiet(this);
  mPrefs.colorSetting = EColorSetting(inSetting);
  unsigned long mask = 0;
  GetAvailableTools(&mask);
  ShowRadio(this, kColorSettings, UInt32(inSetting));
  // The menus must be back in the popups before the list is built, or the items would be added to
  // the empty menu.
  DoChangeCSMenu(inSetting == 1, false);
  if (inSetting == 1) SetupProfileMenuList(mPrefs.sourceProfile, mPrefs.targetProfile);
  if (inUpdate) UpdateControlSelf(&mask);
}

// Moves the popups' menus out (inAttach false) or back in. The empty menu in a popup marks it as
// detached, so repeated calls in the same direction do no harm. With inOwn the popup also takes
// over disposal of its menu, which is meant for closing.
void CPrefsWindow::DoChangeCSMenu(Boolean inAttach, Boolean inOwn) {
  for (int i = 0; i < 2; ++i) {
    auto* popup = dynamic_cast<LPopupButton*>(FindPaneByID(kPopups[i]));
    if (!popup) continue;
    const bool detached = popup->GetMacMenuH() == LMenuController::GetEmptyMenuH();
    if (!inAttach) {
      if (detached) continue;
      // Remembered only once the list is built; before that there is no profile choice to restore.
      if (mProfileListBuilt) mSavedItems[i] = popup->GetCurrentMenuItem();
      mDetachedMenus[i] = popup->GetMacMenuH();
      popup->SetMacMenuH(nullptr, false);
    } else if (detached) {
      if (!mDetachedMenus[i]) continue;
      popup->SetMacMenuH(mDetachedMenus[i], inOwn);
      mDetachedMenus[i] = nullptr;
      if (mProfileListBuilt) popup->SetCurrentMenuItem(mSavedItems[i]);
    } else if (inOwn) {
      popup->SetMacMenuH(popup->GetMacMenuH(), true);
    }
  }
}

OSErr CPrefsWindow::SetupProfileMenuList(const SCMMProfInfo& inSource,
                                         const SCMMProfInfo& inTarget) {
  // The search runs once per window; later calls keep the menus and the user's choice.
  if (mProfileListBuilt) return noErr;
  OSErr err = noErr;
  const SCMMProfInfo* wanted[2] = {&inSource, &inTarget};
  TArray<SCMMProfInfo>* lists[2] = {mSourceList, mTargetList};
  for (int i = 0; i < 2 && err == noErr; ++i) {
    auto* popup = dynamic_cast<LPopupButton*>(FindPaneByID(kPopups[i]));
    if (!popup) continue;
    UInt8 role = i == 0 ? kCMMSourceRole : kCMMDestinationRole;
    std::vector<SCMMProfInfo> found;
    err = CMProfileSearch(CMMSearchFilterProc, &role, &found);
    StHideItem hidden(popup);
    lists[i]->RemoveItemsAt(lists[i]->GetCount(), 1);
    while (popup->GetMacMenuH() && CountMenuItems(popup->GetMacMenuH()) > 0)
      popup->DeleteMenuItem(1);
    SInt16 exact = 0;
    SInt16 byName = 0;
    for (const SCMMProfInfo& info : found) {
      // List and menu grow in step, so a menu item number is also the index of its profile in the
      // list. ReadControls depends on this.
      const SInt16 item = SInt16(lists[i]->AddItem(info));
      popup->AppendMenu(info.description, true);
      if (EqualProfile(&info, wanted[i])) {
        exact = item;
      } else if (EqualFileNameOnly(&info, wanted[i])) {
        byName = item;
      }
    }
    // An exact match wins, then a profile with the same file name, then the first item.
    const SInt16 chosen = exact ? exact : byName ? byName : 1;
    popup->SetCurrentMenuItem(chosen);
    mSavedItems[i] = chosen;
  }
  mProfileListBuilt = true;
  UUI::UpdatePort(this);
  return err;
}

void CPrefsWindow::SetPrefsTarget(long inTab) {
  auto* panels = dynamic_cast<LMultiPanelView*>(FindPaneByID(kPanels));
  // The lamp-off field is on the last panel, the only one whose tab moves the keyboard there.
  if (!panels || inTab != panels->GetPanelCount()) return;
  if (auto* group = dynamic_cast<LView*>(FindPaneByID(kLampOffGroup)))
    UUI::SwitchTarget(group, kLampOffEdit);
}

void CPrefsWindow::CheckColorSync(long inTab) {
  auto* panels = dynamic_cast<LMultiPanelView*>(FindPaneByID(kPanels));
  // The profile popups are on the last panel but one, the third of four, and matter only with
  // ColorSync on.
  if (!panels || inTab != panels->GetPanelCount() - 1 || !On(this, kColorSettings[1])) return;
  CMessageSender* sender = CMessageSender::GetCurrentSender();
  if (!sender) throw LException(kNilPointer);  // the controller runs the queue
  // Posted instead of called, so that the profile search runs from the queue and not inside the
  // tab change. The 1 is the ColorSync setting that HandleMessage passes on.
  sender->PostMessage(nullptr, kMsgFillProfiles, 1, 0, 0);
}

// ---------------------------------------------------------------------------
// Confirmation, test, closing

void CPrefsWindow::OnConfirmDescriptor(SConfParam* ioParam) {
  if (!ioParam || !ioParam->editText) return;
  // A changed value is refused, so the user sees the corrected number; for other fields the answer
  // is left untouched.
  if (ioParam->editText->GetPaneID() == kLampOffEdit) ioParam->refused = OnLampOffEdit();
}

void CPrefsWindow::OnTestScanner() {
  LCommander* controller = CIop::GetIop();
  // Without a current CIop, this window's own super commander takes the dialog.
  if (!controller) controller = GetSuperCommander();
  auto* dialog =
      dynamic_cast<CTestScanDlog*>(LWindow::CreateWindow(CTestScanDlog::kLayoutID, controller));
  if (!dialog) return;
  SetWindowKind(dialog->GetMacWindow(), kVXWindowKind);
  dialog->SetUpTestScanDlg();
  dialog->AddAttachment(new CDefaultCommandKeyAttachment(msg_KeyPress));
  dialog->AddListener(this);
  dialog->Show();
}

void CPrefsWindow::OnClosePrefsWindow(Boolean inAccept) {
  if (inAccept) {
    // A corrected lamp-off time keeps the window open with the new number showing; a second OK
    // then goes through.
    if (OnLampOffEdit()) return;
    mCloseFlags |= kPrefsAcceptedWithOK;
  }
  ProcessCommand(kCloseCommand);
}

void CPrefsWindow::ReadControls() {
  if (mPrefs.lampOffSettable == 0) mPrefs.colorDocument = On(this, kColorDocument);
  const PaneIDT previewIDs[3] = {kPreviewAuto, kPreviewCustom, kPreviewNone};
  mPrefs.previewType = ReadRadio(this, previewIDs, 1);
  mPrefs.colorSetting = EColorSetting(ReadRadio(this, kColorSettings, 0));
  mPrefs.monitorMatching = On(this, kMonitorMatching);
  const PaneIDT cropIDs[3] = {kCropAuto, kCropRatio, kCropNone};
  mPrefs.previewCropType = ReadRadio(this, cropIDs, 0);
  mPrefs.autoToneAdjustment = On(this, kAutoTone);
  mPrefs.autoQuit = On(this, kAutoQuit);
  mPrefs.whiteFrame = On(this, kWhiteFrame);
  mPrefs.tempFolder = mTempFolder;
  if (mPrefs.lampOffSettable) {
    // Rounds and limits the field first, so that the stored count is a multiple of 4 from 4 to 56.
    OnLampOffEdit();
    mPrefs.lampOffCount = UInt32(GetLampOffText());
  }
  mPrefs.silentMode = On(this, kSilent);
  mPrefs.applyHighBit = On(this, kHighBit);
  // The lists are empty if ColorSync was never filled in during this session; the profiles given
  // to Setup then stay.
  if (mPrefs.colorSetting == 1 && IsColorMode(SInt32(mPrefs.colorMode)) &&
      mSourceList->GetCount() > 0 && mTargetList->GetCount() > 0) {
    auto* source = dynamic_cast<LPopupButton*>(FindPaneByID(kPopups[0]));
    auto* target = dynamic_cast<LPopupButton*>(FindPaneByID(kPopups[1]));
    if (source) mSourceList->FetchItemAt(source->GetCurrentMenuItem(), mPrefs.sourceProfile);
    if (target) mTargetList->FetchItemAt(target->GetCurrentMenuItem(), mPrefs.targetProfile);
  }
  if (mSoundPane) {
    mSoundPane->GetSoundData(mPrefs);
    mPrefs.finishSound = UUI::GetValue(mSoundPane, Fcc("FinS")) != 0;
  }
  mPrefs.thumbnailSizeType = ReadRadio(this, kThumbnails, 1);
}

void CPrefsWindow::AttemptClose() {
  // With no flag set, as after Cancel with nothing else recorded, the window closes without
  // telling its listeners.
  if (mCloseFlags != 0) {
    LCommander* super = GetSuperCommander();
    if (!super || super->AllowSubRemoval(this)) {
      mPrefs.changedMask = mCloseFlags;
      // The controls are read while the popups still hold their menus and selected items.
      if (mCloseFlags & kPrefsAcceptedWithOK) ReadControls();
      Hide();
      // Listeners get a pointer into this window, so they must copy what they want to keep.
      BroadcastMessage(kMsgApply, &mPrefs);
    }
  }
  CloseBalloonHelp(mBalloon);
  mBalloon = nullptr;
  // Before the base class closes the window, each popup gets back its menu and the duty to dispose
  // of it.
  DoChangeCSMenu(true, true);
  CVXWindow::AttemptClose();
}
