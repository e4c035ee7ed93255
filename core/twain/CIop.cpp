/*
 * Runs a driver session through one controller object. Initialize finds the scanner and the files
 * it needs, Enable builds what a session uses, and Disable takes it down; Enable fails without the
 * scanner object that Initialize makes. While a window may be up, a timer calls Idle, which lets
 * other threads run, ends a transfer cycle and carries out a close once sExitDriverFlag is set.
 * ObeyCommand turns most commands into calls of the notify procedure, and alerts come in as
 * messages. The static methods reach the live controller through sIop.
 */
#include "core/twain/CIop.h"

#include <cstring>
#include <exception>

#include "core/advanced/CPageAdvanced.h"
#include "core/base/BundleResources.h"
#include "core/base/CThread.h"
#include "core/base/DriverContext.h"
#include "core/base/DriverFiles.h"
#include "core/base/MemoryBlocks.h"
#include "core/base/OrvelParam.h"
#include "core/base/ShowMessage.h"
#include "core/base/Values.h"
#include "core/device/CRotateBand.h"
#include "core/device/CScanFlow.h"
#include "core/device/CScanner.h"
#include "core/device/CVX100.h"
#include "core/device/ParamDB.h"
#include "core/dialogs/ModalDialogs.h"
#include "core/image/CImage.h"
#include "core/image/UImage.h"
#include "core/mainwindow/CPageSimple.h"
#include "core/mainwindow/CVellumixUI.h"
#include "core/twain/ButtonManagerHandOver.h"
#include "core/twain/CMultiMode.h"
#include "core/twain/CapabilityIds.h"
#include "core/twain/CapabilityStore.h"
#include "core/twain/HostQuirks.h"
#include "core/twain/TwainProtocol.h"
#include "core/uikit/CIconDB.h"
#include "core/uikit/CVXEditText.h"
#include "core/uikit/CVXWindow.h"
#include "core/uikit/UIKitClasses.h"
#include "core/uikit/UVXDrawingUtils.h"
#include "platform/classlib/LDialogBox.h"
#include "platform/classlib/LEventDispatcher.h"
#include "platform/classlib/LException.h"
#include "platform/classlib/LStdControls.h"
#include "platform/classlib/LWindow.h"
#include "platform/classlib/UDesktop.h"
#include "platform/classlib/URegistrar.h"
#include "platform/events/Events.h"
#include "platform/events/Pump.h"
#include "platform/folders/Folders.h"
#include "platform/memory/Memory.h"
#include "platform/resources/Resources.h"
#include "platform/threads/Threads.h"
#include "platform/time/Ticks.h"

// Set by both constructors. The destructor clears it only while it still points at the object
// being destroyed, so an older controller cannot unregister a newer one.
CIop* CIop::sIop = nullptr;
// A request to close rather than the close itself: Idle acts on it at its next turn. It is static,
// so it can be set while no controller exists.
UInt8 CIop::sExitDriverFlag = 0;
UInt8 CIop::sIsMultiSendMode = 0;

namespace {

// Bits of mFileMask, one per file looked for. The item numbers below are separate: they pick the
// file's name from the driver's name list.
constexpr UInt32 kFileParamContainer = 1;
constexpr UInt32 kFileReflectiveProfile = 2;
constexpr UInt32 kFileSubParam = 16;

constexpr SInt16 kParamContainerItem = 1;
constexpr SInt16 kReflectiveProfileItem = 5;
constexpr SInt16 kSubParamItem = 6;
constexpr SInt16 kSecondScannerNameItem = 1;

// 0x60000 is 393216 bytes, room for three runs of 65536 two-byte values.
constexpr UInt32 kGammaBufferBytes = 0x60000;
constexpr long kGammaEntries = 65536;

constexpr UInt32 kLightPathFilm = 1;
constexpr UInt32 kFilmModeCompact = 4;

// Part codes of a click into another window that are swallowed while the
// driver's window is in front: content, drag, grow, close box, zoom in and
// out, collapse and proxy icon.
constexpr UInt16 kSwallowedParts = 0x19F8;

UInt32 CapUInt(TW_UINT32 id) { return static_cast<UInt32>(CCapMgr::GetCapValue(id, -1)); }
void SetCapInt(TW_UINT32 id, SInt32 value) {
  // The value passes through UInt32, so a negative count is stored as its 32-bit pattern, -1 as
  // 0xFFFFFFFF. Code that needs the sign back casts what it reads to SInt16.
  CCapMgr::SetCapValue(id, static_cast<CapValue>(static_cast<UInt32>(value)), -1);
}

// The driver's windows have a window object attached and the host's have none, which is how the
// two are told apart in a shared process.
bool IsDriverWindow(WindowRef window) {
  return window && LWindow::FetchWindowObject(window) != nullptr;
}

// This film window appears even when the interface is switched off, so the code that asks whether
// a window can be up has to test for it as well.
bool CompactFilmWindowShown() {
  return CapUInt(ICAP_LIGHTPATH) == kLightPathFilm && CapUInt(kCapFilmMode) == kFilmModeCompact;
}

// Whether a file of a string list's item exists in a folder: the item's
// name never leaves the folder.
bool FileExists(SInt16 vRefNum, SInt32 dirID, SInt16 list, SInt16 item) {
  Str255 name;
  GetIndString(name, list, item);
  // An item missing from the list gives an empty name. FSMakeFSSpec would take that as the folder
  // itself and report success, so it is turned away first.
  if (name[0] == 0) return false;
  FSSpec fileSpec;
  return FSMakeFSSpec(vRefNum, dirID, name, &fileSpec) == noErr;
}

// The answer depends on the device mode, so Initialize sets that mode before it checks the files.
SInt16 DriverNamesList() {
  return CScanner::Is2ndScanner() ? kDriverNamesList2nd : kDriverNamesList;
}

// What the services below ask of the controller; registered only while one
// exists, so each answer has its controller.
const SControllerHooks kControllerHooks = {
    [](SInt16* volume, SInt32* directory) {
      return CIop::GetIop()->GetFolderMdata(volume, directory);
    },
    [] { CIop::GetIop()->GetWaitNextevent(); },
};

}  // namespace

// Construction and destruction.

CIop::CIop() : LCommander(nullptr) {
  // Makes the controller known to GetIop and the hooks, without the image, scan flow and top
  // commander setup of the other constructor.
  sIop = this;
  SetControllerHooks(&kControllerHooks);
}

CIop::CIop(NotifyProcPtr notify) : LCommander(nullptr), mNotify(notify), mFull(true) {
  // The TWAIN bridge shows no alert, ever.
  if (!tpm::IsPermitted(kAskNotTWAINBridge, nullptr)) mErrorSilencer = new StDisableErr;
  UImage::Initialize();
  sIop = this;
  SetControllerHooks(&kControllerHooks);
  sUICloseFlag = 0;
  SetTopCommander(this);
  CScanFlow::Create();
}

CIop::~CIop() {
  if (mFull && sIop == this) {
    UImage::Terminate();
    // Disable returns at once when sIop is null, so it has to run before sIop is cleared below.
    // The error silencer is still in place here and is deleted later, which keeps it in force
    // during the shutdown.
    Disable();
    CScanFlow::Delete();
    if (GetTopCommander() == this) SetTopCommander(nullptr);
    sIop = nullptr;
    SetControllerHooks(nullptr);
    delete mScanner;
    mScanner = nullptr;
    CThread::CleanupThreads();
    sUICloseFlag = 0;
    mIdleHalted = 0;
    sExitDriverFlag = 0;
    sIsMultiSendMode = 0;
    delete mErrorSilencer;
    mErrorSilencer = nullptr;
    delete mBMHold;
    mBMHold = nullptr;
    delete mIconDB;
    mIconDB = nullptr;
  }
  // Covers a controller that skipped the full teardown above. If another controller has taken over
  // sIop, both blocks leave it registered.
  if (sIop == this) {
    sIop = nullptr;
    SetControllerHooks(nullptr);
  }
  vx::ReleaseCachedBlocks();  // the previews' blocks kept for reuse
}

// Opening.

CScanner* CIop::CreateScanner() { return new CVX100; }

// The second scanner is recognised by the product name of the current identity, which must match
// the list's name in length and in each byte, case included.
Boolean CIop::Check2ndScannerMode() {
  Str255 name;
  GetIndString(name, kBMNameList2nd, kSecondScannerNameItem);
  if (name[0] == 0) return false;
  const char* product = tpm::GetIdentity()->ProductName;
  // The length is bounded by the field's size, so a name that fills the field without a terminator
  // is not read past its end.
  std::size_t length = strnlen(product, sizeof(TW_STR32));
  return length == name[0] && std::memcmp(product, name + 1, length) == 0;
}

OSErr CIop::Initialize() {
  try {
    SwitchTarget(this);
    UInt8 confirmed = 1;
    // A local guard: the scanner is held just for this call and handed back on every return,
    // including the ones by exception. Enable takes a hold of its own for the session.
    StBMInit handOver(&confirmed);
    if (!confirmed) ThrowOSErr_(fnfErr);
    if (!mScanner) mScanner = CreateScanner();
    if (!mScanner) ThrowOSErr_(nilHandleErr);
    Boolean second = Check2ndScannerMode();
    // Has to come before Find and the file check, since the driver's name list is chosen by this
    // mode.
    CScanner::Set2ndDeviceMode(second);
    if (!mScanner->Find(second)) ThrowOSErr_(kScannerNotFound);
    ThrowIfOSErr_(CheckFileExistence());
    UControlRegistry::RegisterClasses();
    RegisterClass_(LDialogBox);
    CThread::SetMainThreadID(kNoThreadID);
    mMainThreadID = CThread::GetMainThreadID();
    return noErr;
  } catch (const LException& e) {
    auto code = static_cast<SInt16>(e.GetErrorCode());
    // Errors with a code are shown here as well as returned, so a caller has no need to show them
    // again. Other exceptions end as memFullErr without an alert.
    ShowMessage(code, nullptr, false, true);
    return code;
  } catch (...) {
    return memFullErr;
  }
}

// Changes just the bits passed in, so the result for one file leaves those of the others alone.
void CIop::SetFileExistence(UInt32 bits, Boolean found) {
  if (found) {
    mFileMask |= bits;
  } else {
    mFileMask &= ~bits;
  }
}

OSErr CIop::CheckFileExistence() {
  SInt16 vRefNum = 0;
  SInt32 dirID = 0;
  OSErr err = kFindPrefDriverFolder(&vRefNum, &dirID, true);
  SetFileExistence(
      kFileParamContainer,
      err == noErr && FileExists(vRefNum, dirID, DriverNamesList(), kParamContainerItem));
  // Without the parameter container the other files are not looked for, and their bits keep the
  // values from an earlier check.
  if (!ExistTheFile(kFileParamContainer)) return fnfErr;
  return CheckSubFileExistence();
}

OSErr CIop::CheckSubFileExistence() {
  SInt16 vRefNum = 0;
  SInt32 dirID = 0;
  OSErr err =
      FindFolder(kLocalDomain, kColorSyncProfilesFolderType, kDontCreateFolder, &vRefNum, &dirID);
  SetFileExistence(
      kFileReflectiveProfile,
      err == noErr && FileExists(vRefNum, dirID, DriverNamesList(), kReflectiveProfileItem));
  OSErr prefErr = kFindPrefDriverFolder(&vRefNum, &dirID, true);
  // This file lies in the preferences folder, not with the colour profiles, so the folder is
  // looked up again. A failed lookup shows as a cleared bit.
  SetFileExistence(kFileSubParam, prefErr == noErr &&
                                      FileExists(vRefNum, dirID, DriverNamesList(), kSubParamItem));
  if (!ExistTheFile(kFileReflectiveProfile | kFileSubParam)) return fnfErr;
  return err;
}

void CIop::CloseDriver() {
  if (mScanner) mScanner->CloseDriver();
}

// Enabling and disabling.

void CIop::SetRegisterClass() {
  // The classes that exist in this build; the driver's own windows and
  // panes join as they are built.
  kit::RegisterKitClasses();
  RegisterUIKitClasses();
  SetRegisterUIClass();
}

void CIop::SetRegisterUIClass() {
  // The main window and its two pages.
  RegisterClass_(CVellumixUI);
  RegisterClass_(CPageSimple);
  RegisterClass_(CPageAdvanced);
}

CMultiMode* CIop::CreateMultiObject() { return new CMultiMode; }

void CIop::RegisterIcons() {
  // The expander icons of the film progress window. A registry made on an
  // earlier enable goes first, so enabling again leaks none.
  static const long kIconIDs[] = {30100, 30200};
  delete mIconDB;
  mIconDB = new CIconDB(Fcc("UIof"), StBundleRes::GetBundleRes());
  mIconDB->RegisterIcons(2, kIconIDs);
}

// What a failed call has built stays in place and is freed by Disable. Most of the objects are
// made only when missing, so a second call goes on with those already there.
OSErr CIop::Enable() {
  try {
    mState = kStateNoUI;
    mCloseAsked = 0;
    sExitDriverFlag = 0;  // a close decided in the last session is done with
    SetRegisterClass();
    CVXWindow::Initialize();
    if (!mBMHold) {
      UInt8 confirmed = 1;
      // Kept until Disable, so the button manager stays off the scanner for the whole session.
      mBMHold = new StBMInit(&confirmed);
      if (!confirmed) {
        ShowMessage(fnfErr, nullptr, false, true);
        return fnfErr;
      }
    }
    if (!mScanner) ThrowOSErr_(nilHandleErr);
    ThrowIfOSErr_(mScanner->Initialize());
    // The images' correction modules look their settings up by the
    // scanner's name, known from here on (the main window is not built).
    UInt8 name[CScanner::kDeviceNameSize + 8] = {};
    // The buffer is zeroed and longer than kDeviceNameSize, so a name that fills that size still
    // ends in a zero when it is read as a C string.
    mScanner->GetDeviceName(name);
    CImage::SetDeviceName(reinterpret_cast<const char*>(name));
    if (!mMultiMode) mMultiMode = CreateMultiObject();
    if (!mMultiMode) ThrowOSErr_(memFullErr);
    ThrowIfOSErr_(mMultiMode->Initialize());
    // A buffer that already exists keeps its contents when Enable runs again. A new one starts as
    // a straight line, so lookups work before any curve has been set.
    for (UInt16** buffer : {&mFirstGamma, &mSecondGamma}) {
      if (*buffer) continue;
      *buffer = reinterpret_cast<UInt16*>(kNewPtr(kGammaBufferBytes));
      if (!*buffer) ThrowOSErr_(memFullErr);
      MakeLinearCurve(*buffer, kGammaEntries);
    }
    bool uiOff = CapUInt(kCapUIOffMode) != 0;
    if (uiOff && !tpm::IsPermitted(kAskNotTWAINBridge, nullptr)) SetCapInt(CAP_INDICATORS, 0);
    if (!mParamHolder) mParamHolder = new COrvelParam;
    // The new sender is not stored here: it is reached through GetCurrentSender, which is also how
    // Disable finds it to delete it.
    if (!CMessageSender::GetCurrentSender()) new CMessageSender;
    // The gamma and masking tables every preview and scan looks up.
    BuildScannerParam();
    SInt16 vRefNum = 0;
    SInt32 dirID = 0;
    // The image cache is optional: without the folder Enable goes on and still succeeds.
    if (kFindPrefDriverFolder(&vRefNum, &dirID, false) == noErr) {
      CImage::InitializeImageCache(vRefNum, dirID);
    }
    if (!mEditConfirm) {
      mEditConfirm = new CVXEditConfirmAttachment(msg_Event, true);
      AddAttachment(mEditConfirm, nullptr, true);
    }
    if (uiOff) RegisterIcons();
    // With the interface off and no film window there is no timer to drive Idle and no alert
    // handler, so HandleMessage shows alerts directly.
    if (!uiOff || CompactFilmWindowShown()) InstallEventHandlers();
    return noErr;
  } catch (const LException& e) {
    return static_cast<OSErr>(e.GetErrorCode());
  } catch (...) {
    return memFullErr;
  }
}

void CIop::Disable() {
  if (!sIop) return;
  // The windows close first and the timer is removed next, so that Idle cannot run while the
  // objects it may reach are being deleted below.
  CloseUserInterface();
  RemoveEventHandlers();
  CVXWindow::Terminate();
  UVXDrawingUtils::Terminate();  // the tab parts; the next tab control loads them again
  delete mEditConfirm;
  mEditConfirm = nullptr;
  delete CMessageSender::GetCurrentSender();
  delete mBandStore;
  mBandStore = nullptr;
  CImage::ReleaseImageCache();
  delete CParamDB::GetDB();
  kDisposePtr(mFirstGamma);
  kDisposePtr(mSecondGamma);
  kDisposePtr(mUserGamma);
  mFirstGamma = mSecondGamma = mUserGamma = nullptr;
  delete mMultiMode;
  mMultiMode = nullptr;
  delete mParamHolder;
  mParamHolder = nullptr;
  // The scanner is closed before the hold is released, because deleting the hold tells the button
  // manager that it may use the scanner again.
  CloseDriver();
  delete mBMHold;
  mBMHold = nullptr;
  if (!tpm::IsPermitted(kAskAdobeWindowHandling, nullptr)) CanceledIdleHalt();
  mTransferring = 0;
  mCancelRequested = 0;
  mFirstImageInfo = 1;
}

// The idle timer and the event handlers.

void CIop::IdleTimerProc(EventLoopTimerRef, void* controller) {
  static_cast<CIop*>(controller)->Idle();
}

namespace {

OSStatus ShowMessageHandler(EventHandlerCallRef, EventRef, void* controller) {
  return static_cast<CIop*>(controller)->HandleShowMessage();
}

}  // namespace

// Calling this twice installs nothing twice. The pointer passed along is this controller, so the
// handlers must be removed before it is destroyed.
void CIop::InstallEventHandlers() {
  if (!mShowMessageHandler) {
    EventTypeSpec type{kEventClassVXQL, kEventKindShowMessage};
    InstallEventHandler(GetApplicationEventTarget(), ShowMessageHandler, 1, &type, this,
                        &mShowMessageHandler);
  }
  if (!mIdleTimer) {
    // The first delay and the interval are both one millisecond, so Idle starts almost at once and
    // must stay quick when it has nothing to do.
    InstallEventLoopTimer(GetCurrentEventLoop(), kEventDurationMillisecond,
                          kEventDurationMillisecond, IdleTimerProc, this, &mIdleTimer);
    mIdleHalted = 0;
  }
}

void CIop::RemoveEventHandlers() {
  if (mShowMessageHandler) RemoveEventHandler(mShowMessageHandler);
  mShowMessageHandler = nullptr;
  if (mIdleTimer) RemoveEventLoopTimer(mIdleTimer);
  mIdleTimer = nullptr;
}

// Halting moves the next firing to forever instead of removing the timer, so it can resume later.
// A flag and not a count is kept: two halts are undone by one cancel.
void CIop::AppliedIdleHalt() {
  CIop* iop = sIop;
  if (!iop || !iop->mIdleTimer || iop->mIdleHalted) return;
  SetEventLoopTimerNextFireTime(iop->mIdleTimer, kEventDurationForever);
  iop->mIdleHalted = 1;
}

void CIop::CanceledIdleHalt() {
  CIop* iop = sIop;
  if (!iop || !iop->mIdleTimer || !iop->mIdleHalted) return;
  SetEventLoopTimerNextFireTime(iop->mIdleTimer, kEventDurationMillisecond);
  iop->mIdleHalted = 0;
}

Boolean CIop::IsRealUIOffScanMode() {
  return CapUInt(kCapUIOffMode) != 0 && !CompactFilmWindowShown();
}

void CIop::Idle() {
  // Nothing in the middle of a content click, nor while an alert or a modal
  // window is up.
  if (CVXWindow::IsClickContent()) return;
  // Walks all the windows, not just the front one, since a modal window may lie behind another.
  for (WindowRef w = FrontWindow(); w; w = GetNextWindow(w)) {
    WindowClass windowClass = 0;
    if (IsWindowVisible(w) && GetWindowClass(w, &windowClass) == noErr &&
        (windowClass == kAlertWindowClass || windowClass == kMovableAlertWindowClass ||
         windowClass == kModalWindowClass)) {
      return;
    }
  }
  // Comes before the exit check below, so a cycle that decides to close can be acted on in the
  // same turn.
  if (mTransferFinished && !sExitDriverFlag) FinishTransferCycle();

  // The record stays a null event, filled with the mouse position, modifiers and time that idle
  // attachments may want to read.
  EventRecord event{};
  GetMouse(&event.where);
  event.modifiers = static_cast<EventModifiers>(GetCurrentKeyModifiers());
  event.when = TickCount();
  // Other threads get their turn before the exit flag is read, so a close they ask for is seen at
  // once.
  CThread::Yield();
  if (sExitDriverFlag) {
    if (LWindow* window = LWindow::FindWindowByID(GetMainUIWindowID())) window->Hide();
    // The timer keeps firing after the close was asked for; mCloseAsked stops it from asking again
    // until the next Enable.
    if (!mCloseAsked) ExitDriver();
    return;
  }
  // An idle attachment can stop the automatic scan by returning false.
  if (ExecuteAttachments(kHookIdle, &event)) ProcessNextSelfEvent(&event);
}

// After the last pending transfer: close, or show the main window again.
void CIop::FinishTransferCycle() {
  // Cleared first, so one finished transfer is handled once.
  mTransferFinished = 0;
  // With the interface off a count of 0 means that nothing is left, so the driver closes; with
  // kCapAutoQuit set the count does not matter. The first permission, when given, rules out
  // closing here in both cases.
  bool close = !tpm::IsPermitted(kAskJapaneseOcrResFile, nullptr) &&
               (CapUInt(kCapAutoQuit) != 0 ||
                (CapUInt(kCapUIOffMode) != 0 && static_cast<SInt16>(CapUInt(CAP_XFERCOUNT)) == 0));
  if (close) {
    sExitDriverFlag = 1;
    return;
  }
  ShowMainWindowAgain();
  // In TWAIN a count of -1 means any number of images, so the next scan starts without a limit.
  SetCapInt(CAP_XFERCOUNT, -1);
}

void CIop::ProcessNextSelfEvent(EventRecord* event) {
  if (!event || !IsRealUIOffScanMode()) return;
  // A count of 1 or more means that a scan was already asked for. The lines below set 1 before
  // starting one, so the next idle turn does not start another.
  if (static_cast<SInt16>(CapUInt(CAP_XFERCOUNT)) >= 1) return;
  SetCapInt(CAP_XFERCOUNT, 1);
  ProcessCommand(kCmdScan, nullptr);
}

// Events.

Boolean CIop::IsDsEvent(EventRecord* event) {
  if (!event) return false;
  switch (event->what) {
    case mouseDown:
    case mouseUp: {
      WindowRef window = nullptr;
      WindowPartCode part = FindWindow(event->where, &window);
      if (IsDriverWindow(window)) return true;
      WindowRef front = FrontWindow();
      // The test on part keeps the shift within the mask. Part 3 tests bit 0x0008, which is set in
      // 0x19F8, so the click is swallowed; part 1 tests 0x0002, which is not, and goes to the
      // host.
      if (window && window != front && IsDriverWindow(front) && part < 13 &&
          (kSwallowedParts & (1u << part)) != 0) {
        // Turned into a null event, so that a host which still looks at the record finds nothing
        // to act on.
        event->what = nullEvent;
        return true;
      }
      return false;
    }
    case keyDown:
    case keyUp:
    case autoKey:
      return true;  // the kit has no menu keys of the host's to tell apart
    case updateEvt:
    case activateEvt: {
      // Update and activate events carry the window itself in the message field, so no search by
      // position is needed.
      auto window = reinterpret_cast<WindowRef>(event->message);
      if (IsDriverWindow(window)) return true;
      return tpm::IsPermitted(kAskAdobeWindowHandling, nullptr);
    }
    case osEvt:
      return true;
    default:
      return false;
  }
}

void CIop::ProcessNextEvent(EventRecord*) {
  // No system event loop runs the driver's timers and handlers: the host's
  // event turn is the driver's pump.
  kit::Pump();
}

void CIop::GetWaitNextevent() {
  // High-level events are left in the queue for the host, as this turn would not know how to
  // handle them.
  constexpr EventMask kAllButHighLevel = everyEvent & ~highLevelEventMask;
  LEventDispatcher* dispatcher = LEventDispatcher::GetCurrentEventDispatcher();
  if (!dispatcher) return;
  EventRecord event{};
  WaitNextEvent(kAllButHighLevel, &event, 0, nullptr);
  // The driver's dispatcher sees the event first. What does not belong to the driver then goes to
  // the host as a command; a null event is not passed on.
  dispatcher->DispatchEvent(event);
  if (event.what != nullEvent && !IsDsEvent(&event)) ProcessCommand(kCmdHostEvent, &event);
}

// Commands and notifications.

Boolean CIop::ObeyCommand(CommandT command, void* param) {
  // Without a notify procedure the commands still count as obeyed and have no other effect.
  auto notify = [&](UInt32 code, void* record) {
    if (mNotify) mNotify(code, record);
  };
  switch (command) {
    case kCmdClose:
    case kCmdQuit:
      notify(kNotifyClose, param);
      return true;
    case kCmdCancelScan:
      // Just records the wish: the next IsScanCancel turns it into the scanner's cancel error.
      mCancelRequested = 1;
      return true;
    case kCmdScan:
      notify(kNotifyScan, nullptr);
      return true;
    case kCmdCheckCancel:
      // IsScanCancel passes the address of mCancelRequested here, so the notify procedure answers
      // by writing through that pointer.
      notify(kNotifyCheckCancel, param);
      return true;
    case kCmdMultiCrop:
      // The window waits for a multiple scan only when one started, so a
      // refusal goes back to it.
      ThrowIfOSErr_(mMultiMode ? mMultiMode->ObeyMultiCommand(CMultiMode::kCmdMultiScan, param)
                               : CMultiMode::kErrNoMultiScan);
      return true;
    case kCmdHostEvent:
      notify(kNotifyDefaultEvent, param);
      return true;
    default:
      return LCommander::ObeyCommand(command, param);
  }
}

void CIop::ExitDriver() {
  // The record lives on the stack, so whoever is notified may read it during the call but must not
  // keep its address.
  SCloseRecord record{};
  record.transferring = mTransferring;
  record.scanError = mScanner ? mScanner->GetScanError() : SInt16{0};
  record.multiSendMode = sIsMultiSendMode;
  // Set before the command goes out, so an Idle that runs during the notification does not ask a
  // second time.
  mCloseAsked = 1;
  ProcessCommand(kCmdQuit, &record);
}

// With the mode unchanged the close waits for Idle; a changed mode closes at once. From mode 0, a
// call with 1 exits immediately, and a second call with 1 just sets the flag again.
void CIop::SetExitDriverFlag(UInt8 multiSendMode) {
  sExitDriverFlag = 1;
  if (multiSendMode != sIsMultiSendMode) {
    sIsMultiSendMode = multiSendMode;
    if (sIop) sIop->ExitDriver();
  }
}

// Alerts.

void CIop::HandleMessage(SInt32 message, unsigned long p1, unsigned long p2) {
  if (message != kMsgShowAlert) return;
  // Going through long and then SInt16 brings back the sign that the unsigned parameter hides, so
  // an error code such as -20011 arrives unchanged.
  auto code = static_cast<SInt16>(static_cast<long>(p1));
  auto flag = static_cast<SInt32>(static_cast<long>(p2));
  bool windowShown = CapUInt(kCapUIOffMode) == 0 || CompactFilmWindowShown();
  if (windowShown && mShowMessageHandler) {
    EventRef event = nullptr;
    if (CreateEvent(nullptr, kEventClassVXQL, kEventKindShowMessage, GetCurrentEventTime(),
                    kEventAttributeNone, &event) == noErr) {
      mPendingAlertCode = code;
      mPendingAlertFlag = flag;
      // The alert then runs from the event loop and not inside the sender's call. The queue keeps
      // its own reference to the event, so ours is released right after.
      PostEventToQueue(GetMainEventQueue(), event, kEventPriorityHigh);
      ReleaseEvent(event);
      return;
    }
  }
  // Reached when no window is up, when the handler is not installed, or when the event could not
  // be made, so the alert is shown in each of these cases.
  ShowAlert(code, flag);
}

OSStatus CIop::HandleShowMessage() {
  ShowAlert(static_cast<SInt16>(mPendingAlertCode), mPendingAlertFlag);
  mPendingAlertCode = 0;
  mPendingAlertFlag = 0;
  return noErr;
}

void CIop::ShowAlert(SInt16 code, SInt32 flag) {
  UDesktop::Deactivate();
  if (flag == kAlertFatal) {
    ShowMessage(code, nullptr, false, true);
    // An error the scanner already holds is kept, since it came first and is the one CheckScanErr
    // should report.
    if (mScanner && mScanner->GetScanError() == noErr) mScanner->SetScanError(code);
    SetExitDriverFlag(0);
  } else if (flag == kAlertNoFilter) {
    ShowMessage(code, nullptr, false, false);
  } else {
    // The flag travels as the pointer's value and not as an address: a flag of 3 becomes a pointer
    // with the value 3, which must not be followed.
    long value = flag;
    ShowMessage(code, reinterpret_cast<void*>(value), false, true);
  }
  UDesktop::Activate();
}

// Scan state.

TW_UINT16 CIop::CheckScanErr() {
  // Without a scanner this counts as success. A user's cancel is told apart from a real failure,
  // because TWAIN has its own return code for it.
  SInt16 err = mScanner ? mScanner->GetScanError() : SInt16{0};
  if (err == noErr) return TWRC_SUCCESS;
  return err == userCanceledErr ? TWRC_CANCEL : TWRC_FAILURE;
}

UInt8 CIop::IsScanCancel() {
  // An existing scan error also counts as a cancel and is kept as it is. Otherwise a recorded
  // request is turned into userCanceledErr, and the host is asked only when there is neither.
  if (mScanner && mScanner->GetScanError() != noErr) {
    mCancelRequested = 1;
  } else if (mCancelRequested) {
    if (mScanner) mScanner->SetScanError(userCanceledErr);
  } else {
    ProcessCommand(kCmdCheckCancel, &mCancelRequested);
    if (mCancelRequested && mScanner) mScanner->SetScanError(userCanceledErr);
  }
  return mCancelRequested;
}

void CIop::ScanThreadClosed() {
  if (!mScanner) return;
  if (mScanner->GetScanError() == noErr) {
    // With no error pending, the cancel error is set just to make the scan thread stop, and
    // cleared once the thread has ended. A real error stops it as well and is left for
    // CheckScanErr to report.
    mScanner->SetScanError(userCanceledErr);
    mScanner->WaitThreadClosed(false);
    mScanner->ClearScanError();
  } else {
    mScanner->WaitThreadClosed(false);
  }
}
