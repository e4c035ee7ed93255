// The scanner object over the device library: opens the device and reads
// its abilities, switches between the flatbed and the film adapter,
// calibrates, builds the device records of a scan and reads its lines
// through the line filter. Every device sequence follows one rule: a
// wrapper's status of 0 or 162 is success, any other status ends the
// sequence with that status as its error.
#pragma once

#include <functional>

#include "core/device/CScanner.h"
#include "devicelibrary/DeviceLibrary.h"

class CFilter;

// Film asked for on a scanner without its film adapter.
constexpr OSErr kErrNoFilmAdapter = -20024;
// A scan whose gamma or masking tables were never handed over.
constexpr OSErr kErrScanTablesMissing = -20073;

// The film adapter lamp is waited for at most this long (10 minutes), asking
// again every 30 ticks.
constexpr UInt32 kLampWaitTicks = 36000;
constexpr UInt32 kLampRetryTicks = 30;
// A lamp's usual warm-up (30 seconds): the measure of the warm-up phase's
// progress, since the device library only says "not ready yet".
constexpr UInt32 kLampWarmUpTicks = 1800;

// What a calibration is asked for.
enum ECalibMode : SInt32 { kCalibForced = 0, kCalibScan = 1 };

class CDevScanner : public CScanner {
 public:
  CDevScanner();
  ~CDevScanner() override;

  UInt8 Find(UInt8 secondDevice) override;
  OSErr Initialize() override;
  OSErr ContinueScan(SInt32 lines, UInt8* buffer) override;
  void FinishScan() override;
  void GetBasicResolution(SInt16& x, SInt16& y) override;
  // choice -1: the film thumbnail choice; capAt300: previews of at most 300.
  void GetPreScanDPI(UInt32& resolution, SInt8 choice, UInt8 capAt300) override;
  UInt32 GetBandPixel(bool scanning) override;
  OSErr DoTestScanner() override;
  OSErr SetLampOffCount(SInt32 count) override;
  OSErr DoCalibration() override;
  void CloseDriver() override;
  void GetUploadAGData(void* record) override;
  void GetDownloadAGData(void* record) override;
  void SetDownloadAGData(void* record) override;
  OSErr ChangeTheLamp(bool film, UInt32 filmKind, UInt8 checkOnly) override;
  void GetBookScanArea(UInt32* resolution, TRect<UInt32>* area) override;
  void GetFilmScanArea(UInt32* resolution, TRect<UInt32>* area) override;
  void SetFilmScanArea(TRect<UInt32>& area) override;
  // 1 a reflective document on the glass, 2 film in the film guide, 0 the
  // check failed (and the failure was shown).
  OSErr AutoDetectImage() override;
  OSErr GetBasicImage(UInt8* buffer, const TRect<UInt32>& area, SInt32 resolution, UInt8 precise,
                      EColorMode mode) override;
  OSErr GetInterfaceMode(EInterfaceMode& mode) override;
  OSErr DoForcedCalibration() override;
  UInt32 GetStartTrest() override;
  void GetActualResolution(const SScanParam& param, UInt32& x, UInt32& y, bool preview) override;
  OSErr ResetImageInfo(UInt32 bytesPerLine, UInt32 lines) override;

  virtual void ResetStartTrest();
  virtual void MakeTPUParam(tagTPUParameter* tpu);
  virtual void MakeMaskParam(UInt16* table);
  virtual void MakeScanParam(SCANPARAMETER& param);
  virtual void GetDoCalibPram(ECalibMode mode, UInt16* kind, UInt16* pass, UInt16* extra,
                              SInt32 value);
  // The short preparation of a detection scan: a preview, no film adapter
  // check and no auto-gain record, linear tables.
  virtual OSErr BasicScan(UInt8 precise);
  virtual OSErr ReadScan(SInt32 lines, UInt8* buffer);

  // The detection scan's callback: with a dialog and an abort byte, the
  // dialog's cancel state goes to the byte.
  static void AutoDetectAbortCheck(SInt16 step, void* dialog, UInt8* abort);

  // The 16-bit gamma tables go to the library whole: it thins them itself.
  static void MakeDownloadToneCurve(UInt16* red, UInt16* green, UInt16* blue, UInt32 bytes);

  bool IsLibraryLoaded() const { return mLibraryLoaded; }

  // The device library's version name, as its abilities give it, in
  // outName (empty on failure): a device cycle of its own when the library
  // is not bound (load, find, initialise, read, unload). 0, or the error of
  // the step that failed.
  OSErr GetLLDVerName(Str255 outName);

 protected:
  // The device preparation of a preview or final scan, or (basic) of a
  // detection scan; throws the code that ends it.
  void PrepareDevice(bool basic, UInt8 precise, bool preview);
  // Calls the scan callback with a cleared abort byte; true when it asked
  // to abort.
  bool Step(SInt16 step);
  // Sets the film adapter mode, asking again while its lamp is not ready
  // (164); progress runs after every retry and answers true to cancel.
  // The last status, or -128 after a cancel.
  SInt32 SetTPUModeWaiting(tagTPUParameter& tpu, const std::function<bool()>& progress);
  // A device cycle of its own when the library is not bound: load, find,
  // initialise; the close undoes it.
  void OpenCycle(bool& opened);
  void CloseCycle(bool opened);
  // The abilities, in a device cycle of its own when needed.
  OSErr ReadAbilities(SCANNERABILITYEX& ability);
  void TransportPath(char* path, std::size_t size);
  // The line filter of a final scan: chosen by light path and resolution
  // when the image size is known; each band read goes through it, reading
  // ahead from the device to make up for its lag.
  OSErr DoFilterOpen();
  OSErr DoFilterApply(UInt32 linesRead, UInt8* buffer, UInt32 wanted);
  void DoFilterClose();

  TRect<UInt32> mFilmScanArea;
  tagsAgParameter mUploadAG{};
  tagsAgParameter mDownloadAG{};
  UInt64 mReadStart = 0;
  CFilter* mFilter = nullptr;
  SInt16 mBasicResolution = 0;
  UInt32 mBedWidth = 0;
  UInt32 mBedLength = 0;
  bool mLibraryLoaded = false;
  SCANNERABILITYEX mAbility{};
};

// The status rule: throws any status but 0 and 162.
void ThrowIfDeviceError(UInt8 status);

// Film or document detection: the device types and the plain functions of
// the check.
enum EDevType : SInt32 { kDevTypeThisModel = 8, kDevTypeUnknown = 10 };

struct SFBCheckArea {
  UInt16 colorCode;  // 1 grey, 3 colour
  double leftMm, topMm, widthMm, heightMm;
  UInt32 resolution;
  UInt32 left, top, width, height;  // at the check resolution
  UInt32 basicResolution;
  UInt32 basicLeft, basicTop, basicWidth, basicHeight;
};

struct SFBCheckImage {
  UInt32 width;
  UInt32 rowBytes;
  UInt32 height;
  UInt32 resolution;
  UInt16 colorCode;
  const UInt8* pixels;
};

struct SFBCheckBands {
  UInt32 width, rowBytes, height;
  UInt8 middleLow, middleHigh, darkLimit;
  UInt32 aFirst, aEnd, bFirst, bEnd, cFirst, cEnd;
};

EDevType GetDevType(const char* identity);
SInt32 FBCheckCalcScanArea(const char* identity, const UInt32* input, SFBCheckArea* area);
SInt32 FBCheckExecute(const char* identity, const SFBCheckImage* image, UInt16* result);
SInt32 FBcheckFunc(const UInt8* pixels, const SFBCheckBands* bands);
