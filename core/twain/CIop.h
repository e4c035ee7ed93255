// The data source controller, as far as the framework's common routines and
// the protocol layer reach it: the one controller, its temporary folder, the
// steps of opening and closing the source, and what the triplet handlers ask
// of it. The model controller (CFIop) provides the operations declared pure
// virtual; the others answer a failure (or, for clean-up with nothing to do,
// do nothing) until the controller itself is part of the framework.
#pragma once

#include "core/twain/Geometry.h"
#include "core/twain/Twain.h"
#include "platform/MacTypes.h"
#include "platform/events/EventRecord.h"
#include "platform/files/Files.h"

class CImage;
class CScanner;
class StBMInit;
struct GammaInfo;
struct SScanParam;

class CIop {
 public:
  // The protocol layer's notification entry the controller is made with: a
  // four-character code ("SCAN", "CLOS", "PROG", "CNCL", "DEVT") and its
  // record.
  using NotifyProcPtr = void (*)(UInt32 code, void* param);

  // The error the operations below answer while the controller cannot do
  // them.
  static constexpr OSErr kNotAvailable = -1;

  CIop();
  virtual ~CIop();
  CIop(const CIop&) = delete;
  CIop& operator=(const CIop&) = delete;

  // The one controller; null while none exists.
  static CIop* GetIop() { return sIop; }

  // The scanner object the controller owns; null while there is none.
  CScanner* GetScanner() const { return mScanner; }

  // The temporary folder the user chose for image cache files. Outputs are
  // optional. Without a user interface: -1, nothing changed. A folder that
  // is gone or cannot be written: its error, and the setting goes back to the
  // driver's preferences folder.
  virtual SInt16 GetFolderMdata(SInt16* volume, SInt32* directory);

  // Called once right after construction, when the host opens the source:
  // 0, or the error that makes the source unusable (already shown).
  virtual OSErr Initialize() = 0;
  // The model's capability set-up once the store is filled: the defaults,
  // then the settings file, then the profiles; 0 or the defaults' error
  // (already shown).
  virtual OSErr SetupCapabilities();
  // Closes the device (and unloads the device library) before the source
  // closes.
  virtual void CloseDriver() = 0;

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
  // The file record of the driver's preferences folder itself (user domain).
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

  // Enabling (MSG_ENABLEDS): 0 or an error. Disable releases what Enable
  // made; safe to call twice.
  virtual OSErr Enable() { return kNotAvailable; }
  virtual void Disable() {}

  // The main window: opened and shown (true when it is open), shown again
  // (0 when it is in front, -23 when it is not, -1 when there is none), and
  // closed with every other driver window.
  virtual Boolean OpenUserInterface() { return false; }
  virtual OSErr ShowUserInterface() { return kNotAvailable; }
  virtual void CloseUserInterface() {}

  // Prepares the capabilities of a scan without user interface: 0, -128
  // when the user declines a large scan, or the scanner's error when it
  // refuses the lamp-off time.
  virtual OSErr SetUIOffCapabilities();

  // Whether a host's event is the driver's (it may be made a null event);
  // the event may be null.
  virtual Boolean IsDsEvent(EventRecord* /*event*/) { return false; }
  virtual void ProcessNextEvent(EventRecord* /*event*/) {}
  // Takes one pending event and dispatches it through the class library:
  // the driver's own modal loops call it.
  virtual void GetWaitNextevent();

  // Transfers, each answering a TWAIN return code.
  virtual TW_UINT16 SetupMemXfer(TW_SETUPMEMXFER* /*setup*/) { return TWRC_FAILURE; }
  virtual TW_UINT16 GetImageInfo(TW_IMAGEINFO* /*info*/) { return TWRC_FAILURE; }
  virtual TW_UINT16 ImageMemXfer(TW_IMAGEMEMXFER* /*xfer*/) { return TWRC_FAILURE; }
  // picture receives the picture handle, which passes to the host.
  virtual TW_UINT16 ImageNativeXfer(TW_HANDLE* /*picture*/) { return TWRC_FAILURE; }
  // setup: what the host passed with the triplet.
  virtual TW_UINT16 ImageFileXfer(TW_MEMREF /*setup*/) { return TWRC_FAILURE; }
  // Deletes the native transfer's temporary picture file.
  virtual void DelImagePctTmpFile() {}

  // Pending transfers (DAT_PENDINGXFERS get, end transfer, reset): 0 or an
  // error; count receives the images still pending.
  virtual OSErr GetPendingGet(TW_UINT16* /*count*/) { return kNotAvailable; }
  virtual OSErr GetPendingXfer(TW_UINT16* /*count*/) { return kNotAvailable; }
  virtual OSErr GetPendingReset() { return kNotAvailable; }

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
  // Made when the controller initialises and deleted when the source
  // closes, by the model controller.
  CScanner* mScanner = nullptr;
  // Holds the scanner against the button manager while the source is
  // enabled.
  StBMInit* mBMHold = nullptr;
  // 0x20000 bytes; 0x60000 bytes each (red, green, blue); the masking
  // coefficients handed to the scanner.
  UInt16* mUserGamma = nullptr;
  UInt16* mFirstGamma = nullptr;
  UInt16* mSecondGamma = nullptr;
  UInt16 mMasking[27] = {};

 private:
  static CIop* sIop;
};
