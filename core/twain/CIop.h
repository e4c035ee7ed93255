// The data source controller: the one object between the protocol layer and
// everything the driver owns. It owns the scanner object, the multi-image
// controller, the gamma buffers of a scan without user interface, the
// parameter holder and the band store of a rotated transfer; it answers the
// transfer triplets, classifies the host's events, does the idle work, turns
// its windows' commands into notifications and shows the alerts the worker
// threads post.
//
// Its state lives in the one object (GetIop) and a few class statics; all of
// it runs on the host's thread, the scanner's workers being cooperative.
//
// A controller made without a notification entry is a bare one: it makes
// and releases nothing of the framework's shared objects. Test doubles and
// benchmarks derive from it and give the operations they need.
#pragma once

#include "core/base/Geometry.h"
#include "core/base/MessageQueue.h"
#include "core/twain/Twain.h"
#include "platform/MacTypes.h"
#include "platform/classlib/LCommander.h"
#include "platform/events/CarbonEvents.h"
#include "platform/events/EventRecord.h"
#include "platform/files/Files.h"
#include "platform/windowmgr/Windows.h"

class CIconDB;
class CImage;
class CScanner;
class StBMInit;
struct GammaInfo;
struct SScanParam;
class CMultiMode;
class CRotateBand;
class COrvelParam;
class StDisableErr;

// The controller's user-interface state.
enum kEProgramState : SInt32 {
  kStateNoUI = 0,      // no user interface (also while enabling)
  kStateUIShown = 1,   // the main window is shown
  kStateUIFailed = 2,  // it failed to show, or the driver is closing
};

// Hook messages the controller runs through its attachments; an attachment
// that takes one over answers false and the default action is skipped.
enum : MessageT {
  kHookImageInfo = 10000,
  kHookFirstBlock = 10001,
  kHookEndOfTransfer = 10003,
  kHookPendingXfer = 10004,
  kHookPendingReset = 10005,
  kHookProgressWindowID = 10008,
  kHookProgressWindow = 10009,
  kHookIdle = 10010,
  kHookPendingGet = 10013,
  kHookPixelFlavor = 10014,
  kHookMicrosoftWidth = 10016,
};

// The record of hooks that answer a count or an id in their first word.
struct SHookCount {
  UInt16 value;
  UInt8 reserved[14];
};
static_assert(sizeof(SHookCount) == 16);

// Commands the controller obeys.
enum : CommandT {
  kCmdClose = 4,
  kCmdQuit = 10,
  kCmdCancelScan = -1000,
  kCmdScan = Fcc("Scan"),
  kCmdCheckCancel = Fcc("piCl"),
  kCmdMultiCrop = Fcc("MlCp"),
  kCmdHostEvent = Fcc("Evnt"),
};

// The message worker threads post to have an alert shown: (code, flag).
constexpr SInt32 kMsgShowAlert = 1800;
// Alert flags of message 1800.
constexpr SInt32 kAlertFatal = -1;         // shown, then the driver closes itself
constexpr SInt32 kAlertNoFilter = -65536;  // shown without the event filter
// The Carbon event a shown driver window defers an alert to.
constexpr UInt32 kEventClassVXQL = Fcc("vxQL");
constexpr UInt32 kEventKindShowMessage = Fcc("ShMg");

// Window ids.
constexpr SInt16 kMainWindowID = 128;
constexpr SInt16 kScanProgressWindowID = 200;

class CIop : public LCommander, public CMessageHandler {
 public:
  // The protocol layer's notification entry: a four-character code ("SCAN",
  // "CLOS", "PROG", "CNCL", "DEVT") and its record.
  using NotifyProcPtr = void (*)(UInt32 code, void* param);

  // The error the operations of a bare controller answer.
  static constexpr OSErr kNotAvailable = -1;
  // Initialize's answer when the scanner is not found.
  static constexpr OSErr kScannerNotFound = 1;

  // The controller of an opened source: the image core's shared tables and
  // the scan-flow selector are made here.
  explicit CIop(NotifyProcPtr notify);
  // A bare controller (see above).
  CIop();
  ~CIop() override;
  CIop(const CIop&) = delete;
  CIop& operator=(const CIop&) = delete;

  // The one controller; null while none exists.
  static CIop* GetIop() { return sIop; }

  CScanner* GetScanner() const { return mScanner; }
  CMultiMode* GetMultiMode() const { return mMultiMode; }
  kEProgramState GetState() const { return mState; }
  void SetState(kEProgramState state) { mState = state; }
  // The driver data files found at start-up.
  UInt32 GetFileMask() const { return mFileMask; }

  // The temporary folder the user chose for image cache files. Outputs are
  // optional. Without a user interface: -1, nothing changed. A folder that
  // is gone or cannot be written: its error, and the setting goes back to the
  // driver's preferences folder.
  virtual SInt16 GetFolderMdata(SInt16* volume, SInt32* directory);

  // Called once right after construction, when the host opens the source:
  // 0, or the error that makes the source unusable (already shown).
  virtual OSErr Initialize();
  // The model's capability set-up once the store is filled: the defaults,
  // then the settings file, then the profiles; 0 or the defaults' error
  // (already shown).
  virtual OSErr SetupCapabilities();
  // Closes the device (and unloads the device library); harmless when it is
  // closed already.
  virtual void CloseDriver();

  // --- The settings file: the capability record, big-endian, in the data
  // fork of the settings file in the user's driver folder.
  static constexpr UInt32 kCapDataSize = 1652;
  // Paper size and unit by interface language, temporary folder, profiles.
  virtual OSErr SetDefaultCapabilities();
  // The record's size for this class.
  virtual UInt32 GetVXCapDataSize() { return kCapDataSize; }
  // True when the file's record was taken over; a missing, short or foreign
  // record changes nothing.
  Boolean LoadCapabilities();
  // True when the record was written.
  Boolean SaveCapabilities();
  // Takes over a record of count bytes read from the file (converted in
  // place): true only for a whole record of this class that the store
  // accepts; otherwise every setting stays as it was.
  Boolean TakeCapRecord(Ptr record, UInt32 count);
  // Fill the record from the store (host order), take a record over, and
  // convert between host order and the file's, in place. A subclass extends
  // the record by calling these first.
  virtual Boolean SaveCapabilitiesSelf(Ptr record);
  virtual Boolean LoadCapabilitiesSelf(Ptr record);
  virtual Boolean SaveCapSwapHostToBig(Ptr record);
  virtual Boolean LoadCapSwapBigToHost(Ptr record);
  // The file record of the per-user temporary folder itself: where temporary
  // files go until the user chooses a folder.
  static SInt16 LoadDefultPrefsFolder(FSSpec* folder);
  // Hands the source and destination profiles to the scanner object.
  virtual void SetCurrentProfile();

  // --- Scan parameters and the gamma hand-over.
  // The gamma buffers: the first gamma to download (three 65,536-entry
  // tables) and the user curve of a scan without user interface.
  UInt16* GetDownloadFirstGammaBuffer() const { return mFirstGamma; }
  UInt16* GetUIOffUserGammaBuffer() const { return mUserGamma; }
  // Builds the scan parameters of a preview (at resolution, over area) or of
  // the final scan and hands them to the scanner object: 0, or -1 without
  // a scanner.
  virtual OSErr SetScanParameter(UInt8 preview, UInt32 resolution, TRect<double>* area);
  virtual void GetScanParam(SScanParam* param);
  virtual void GetPrevParam(SScanParam* param, UInt32 resolution, TRect<double>* area);
  // An empty reflective preview image of the rectangle at resolution, its
  // depth and samples from the preview's scan-flow row for the colour mode;
  // rotation is handed to the image. Null when it cannot be made.
  virtual CImage* CreateNewImage(const Rect& rect, SInt32 resolution, SInt32 rotation);
  // The device's and the delivered colour mode and bits.
  virtual void GetCommonScanParam(SScanParam* param);
  // Makes the scan-parameter database current with its tables.
  virtual void BuildScannerParam();
  // The scan resolution before scaling.
  UInt32 GetInputResolution();
  Boolean IsValidDescreen(UInt8 descreen, UInt8 other);
  Boolean IsValidRemoveDust(UInt8 removeDust, UInt8 descreen, UInt8 forced, UInt8 other);
  // Second gamma, masking and the gamma set, handed to the scanner object.
  virtual void SetDownloadGammaAndMasking(GammaInfo* info);
  // The gamma of a scan without user interface: 0, or the error (shown).
  virtual SInt16 SetUIOffScanGamma();
  // Selects the scan-flow row of a scan without user interface.
  void SetUIOffScanFlow(UInt8 preview);
  virtual SInt16 MakeUIOffGammaInfo(GammaInfo* info, UInt8 preview);
  // The device operations capabilities trigger: 0x841B calibrates now,
  // 0x8421 answers the connection type (EInterfaceMode) in parameter. -1
  // without a scanner or when the button manager keeps the scanner.
  SInt16 DoUIOffDeviceProcessing(TW_UINT32 capability, void* parameter);

  // Enabling (MSG_ENABLEDS): 0 or an error; what was made before a failure
  // stays until Disable. Disable releases what Enable made; safe twice.
  virtual OSErr Enable();
  virtual void Disable();

  // The main window: opened and shown (true when it is open), shown again
  // (0 when it is in front, -23 when it is not, -1 when there is none), and
  // closed with every other driver window.
  virtual Boolean OpenUserInterface();
  virtual OSErr ShowUserInterface();
  virtual void CloseUserInterface();

  // Prepares the capabilities of a scan without user interface: 0, or -128
  // when the user declines a large scan. A scanner that refuses the
  // lamp-off time still scans, and the driver closes itself afterwards.
  virtual OSErr SetUIOffCapabilities();

  // Whether a host's event is the driver's (it may be made a null event);
  // the event may be null.
  virtual Boolean IsDsEvent(EventRecord* event);
  // The host's event turn: one pass of the driver's event pump (its idle
  // timer fires here).
  virtual void ProcessNextEvent(EventRecord* event);
  // Starts the scan of a scan without user interface, once.
  void ProcessNextSelfEvent(EventRecord* event);
  // Takes one pending event and dispatches it through the class library:
  // the driver's own modal loops call it. An event not the driver's goes to
  // the host ("DEVT").
  virtual void GetWaitNextevent();

  // Transfers, each answering a TWAIN return code.
  virtual TW_UINT16 SetupMemXfer(TW_SETUPMEMXFER* setup);
  virtual TW_UINT16 GetImageInfo(TW_IMAGEINFO* info);
  virtual TW_UINT16 ImageMemXfer(TW_IMAGEMEMXFER* xfer);
  // picture receives the picture handle, which passes to the host.
  virtual TW_UINT16 ImageNativeXfer(TW_HANDLE* picture);
  // setup: the host's TW_SETUPFILEXFER record.
  virtual TW_UINT16 ImageFileXfer(TW_MEMREF setup);
  // The file transfer into a file of the format (TWFF_PICT or TWFF_TIFF); the
  // native transfer's picture file too.
  TW_UINT16 WritePictureFile(const FSSpec& file, TW_UINT16 format);
  // Deletes the native transfer's temporary picture file.
  virtual void DelImagePctTmpFile();

  // Pending transfers (get, end transfer, reset): 0; count receives the
  // images still pending.
  virtual OSErr GetPendingGet(TW_UINT16* count);
  virtual OSErr GetPendingXfer(TW_UINT16* count);
  virtual OSErr GetPendingReset();

  // The delivered image's size in pixels (turned images swapped), and the
  // rows the transfer counts.
  void GetMaxScanSize(UInt32& width, UInt32& length);
  UInt32 GetMaxScanWidth();
  UInt32 GetMaxScanLength();

  // 0, 1 (TWRC_FAILURE) or 3 (TWRC_CANCEL) for the scanner's recorded error.
  TW_UINT16 CheckScanErr();
  // Polls for a cancel; the cancel-requested byte.
  UInt8 IsScanCancel();
  // Stops a running final scan with -128 and waits for its thread.
  void ScanThreadClosed();
  // Whether the source runs without user interface for real (not the
  // compact film window).
  static Boolean IsRealUIOffScanMode();

  // The idle work, every millisecond while the timer runs.
  virtual void Idle();
  // Halts and re-arms the idle timer.
  static void AppliedIdleHalt();
  static void CanceledIdleHalt();
  Boolean IsIdleHalted() const { return mIdleHalted != 0; }
  Boolean IsIdleTimerInstalled() const { return mIdleTimer != nullptr; }

  Boolean ObeyCommand(CommandT command, void* param) override;
  // Message 1800 shows an alert; others are ignored.
  void HandleMessage(SInt32 message, unsigned long p1, unsigned long p2) override;
  void ShowAlert(SInt16 code, SInt32 flag);
  // Shows the alert a driver window deferred to the "ShMg" event.
  OSStatus HandleShowMessage();

  // Asks the protocol layer to close the source (command 10, "CLOS").
  void ExitDriver();
  // Sets the exit flag; a changed multi-image send mode is stored and the
  // close asked at once.
  static void SetExitDriverFlag(UInt8 multiSendMode);
  static Boolean GetExitDriverFlag() { return sExitDriverFlag != 0; }

  // The progress window of a final scan (or the host's progress without
  // indicators).
  OSErr CreateProgressWindow(UInt8 showAtOnce);
  void CloseProgressWindow();
  SInt16 GetProgressWindowID();
  virtual SInt16 GetScanDlog() { return kScanProgressWindowID; }
  // On the film light path: the film scan dialog's texts (with a user
  // interface), and its whole set-up: the main window's mode, its form and
  // its texts.
  void InitialProgTextSetting();
  void InitializelProgSetting();
  virtual SInt16 GetMainUIWindowID() { return kMainWindowID; }
  void SetProgress(UInt32 rows);
  // The scanner's phases (lamp warm-up, calibration, scanning), each with
  // its own progress; without indicators the host hears them.
  static void PhaseProgressFunc(UInt32 phase, UInt32 done, UInt32 total, void* iop);
  void ReportPhase(UInt32 phase, UInt32 done, UInt32 total);

  // The hand-over of the scanner with the button managers (item 5 of string
  // lists 16050 and 16051). Connecting sends "VXOp" and waits for each
  // answer: true when every one answered, or when none runs. Disconnecting
  // sends "VXcl" after the user closed the main window, else "VXCl".
  static Boolean SendConnectAppleEvent();
  static void SendDisconnectAppleEvent();
  // Set by the main window when the user closes it; cleared by the next
  // "VXOp".
  static void SetUICloseFlag(UInt8 flag) { sUICloseFlag = flag; }
  static UInt8 sUICloseFlag;

 protected:
  // The scanner object of this model; null when it cannot be made.
  virtual CScanner* CreateScanner();
  // The multi-image controller; null when it cannot be made.
  virtual CMultiMode* CreateMultiObject();
  // Start-up checks of the driver data files: 0 or -43.
  virtual OSErr CheckFileExistence();
  virtual OSErr CheckSubFileExistence();
  void SetFileExistence(UInt32 bits, Boolean found);
  Boolean ExistTheFile(UInt32 bits) const { return (mFileMask & bits) == bits; }
  // Whether the second scanner's string lists are to be used.
  Boolean Check2ndScannerMode();
  void SetRegisterClass();
  virtual void SetRegisterUIClass();
  void RegisterIcons();
  void InstallEventHandlers();
  void RemoveEventHandlers();

  // Made when the controller initialises and deleted with the controller.
  CScanner* mScanner = nullptr;
  // Holds the scanner against the button manager while the source is
  // enabled.
  StBMInit* mBMHold = nullptr;
  CIconDB* mIconDB = nullptr;  // the icons of a scan without the full interface
  // 0x20000 bytes; 0x60000 bytes each (red, green, blue); the masking
  // coefficients handed to the scanner.
  UInt16* mUserGamma = nullptr;
  UInt16* mFirstGamma = nullptr;
  UInt16* mSecondGamma = nullptr;
  UInt16 mMasking[27] = {};

 private:
  void FinishTransferCycle();
  void EndTransferCycleNow();
  TW_UINT16 RotateImageXfer(const TW_IMAGEINFO& info, TW_IMAGEMEMXFER* xfer, UInt32& delivered,
                            UInt8* destination);
  TW_UINT16 BufferdRotateImageXfer(const TW_IMAGEINFO& info, TW_IMAGEMEMXFER* xfer,
                                   UInt8* destination);
  Boolean GetImageXfer();
  Boolean IsReversePixelMode(TW_UINT16 pixelType);
  void HandlePixelFlaver(const TW_IMAGEINFO& info, TW_IMAGEMEMXFER* xfer, UInt8* data);
  void EndOfTransfer(TW_UINT16 result);
  void StopTransfer();
  void PlaySound(const FSSpec& sound);
  static void IdleTimerProc(EventLoopTimerRef timer, void* controller);

  kEProgramState mState = kStateNoUI;
  CMultiMode* mMultiMode = nullptr;
  NotifyProcPtr mNotify = nullptr;
  UInt8 mTransferring = 0;
  UInt8 mPictureTransfer = 0;  // a native or file transfer drives the memory transfers
  UInt8 mCancelRequested = 0;
  UInt8 mFirstImageInfo = 1;
  UInt32 mFileMask = 0;
  UInt32 mRowsTransferred = 0;
  UInt8 mTransferFinished = 0;
  StDisableErr* mErrorSilencer = nullptr;
  COrvelParam* mParamHolder = nullptr;
  CRotateBand* mBandStore = nullptr;
  UInt32 mRowsInBandStore = 0;
  UInt8 mBufferedRotation = 1;
  SInt32 mScanStartPercent = -1;
  unsigned long mMainThreadID = 0;  // the host's thread, as the cooperative threads know it
  SInt32 mPendingAlertCode = 0;
  SInt32 mPendingAlertFlag = 0;
  EventLoopTimerRef mIdleTimer = nullptr;
  EventHandlerRef mShowMessageHandler = nullptr;
  LAttachment* mEditConfirm = nullptr;  // owned through the attachments
  UInt8 mIdleHalted = 0;
  UInt8 mCloseAsked = 0;
  UInt32 mProgressShown = 0xFFFFFFFF;  // the last percentage the progress caption showed
  bool mFull = false;                  // made by the protocol layer, not bare

  static CIop* sIop;
  static UInt8 sExitDriverFlag;
  static UInt8 sIsMultiSendMode;

 public:
  // The scanner's progress callback while its device sequence prepares a
  // scan; the user data is the layout id of the progress window, which is
  // shown once the work passes 1 percent.
  static void ShowProgressFunc(SInt16 percent, void* windowID, UInt8* abort);

  // The window group that keeps the driver's windows in front of the host's
  // movable-modal windows while the user interface is up: made when the
  // main window opens, released when it closes. Null while there is none.
  void CreateAppModalWindowGroup();
  void DisposeAppModalWindowGroup();
  WindowGroupRef GetAppModalWindowGroup() const { return mAppModalGroup; }
  // Asks every driver window to close itself.
  void CloseVXWindow();

 private:
  // After a transfer: the main window in front, shown and enabled.
  void ShowMainWindowAgain();

  WindowGroupRef mAppModalGroup = nullptr;
};
