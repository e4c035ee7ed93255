// The scanner interface: the one scanner object of an open source, reached
// through the controller (CIop::GetScanner). The base class keeps what does
// not depend on the device: the settings of the current scan, the two worker
// threads, the row buffer of a final scan and the rows of a preview, the
// tables the windows and the controller hand over before a scan, the
// recorded scan error, and the static resolution and crop-size tables. The
// device class fills the device operations; here each has a neutral answer.
//
// The object is used by the host's thread and the two cooperative workers,
// which run one at a time and switch only where they yield, so it takes no
// locks. The recorded scan error is the one stop signal between them: every
// worker loop ends when it is not 0, and -128 stands for a cancel.
//
// Every table or record handed over by a Set... call stays the caller's and
// must live until the scan that uses it has finished; only the two profile
// descriptors are copied.
#pragma once

#include <cstddef>

#include "core/base/DriverContext.h"
#include "core/base/Geometry.h"
#include "core/device/ScanTypes.h"
#include "core/image/CMMProfInfo.h"
#include "platform/MacTypes.h"

class CImage;
class CImageBuffer;
class CPreviewThread;
class CScanThread;
struct SMasking;
struct SScanFlow;
enum EColorMode : SInt32;

// The driver's own error of a preview or scan this build cannot run yet:
// the worker threads that read from the device are missing.
constexpr OSErr kErrNoScanThread = -20070;

// The scan parameters the controller builds from the capabilities before
// every preview and final scan. Every field starts at zero.
struct SScanParam {
  float xResolution = 0;  // output dpi (a preview: the preview resolution)
  float yResolution = 0;
  TRect<double> area;         // in output pixels
  UInt8 deviceColorMode = 0;  // 0 black and white, 1 grey, 2 colour, as the device scans
  UInt8 colorMode = 0;        // the same, as delivered
  UInt8 bitsPerPixel = 0;     // output: 1, 8, 16, 24, 48
  UInt8 deviceBitsPerPixel = 0;
  SInt16 orientation = 0;  // ICAP_ORIENTATION
  SInt16 descreen = 0;
  SInt16 unsharpMask = 0;
  SInt32 removeDust = kRemoveDustOff;  // ERemoveDust
  SInt16 mirror = 0;
  SInt32 colorSetting = 0;  // EColorSetting
  SInt16 threshold = 0;
  UInt8 deviceFlag = 0;  // for the device class; 0 for a preview
  UInt8 negative = 0;
  UInt8 deviceOptions[3] = {0, 0, 0};  // calibrate each scan, always 0, silent mode
  UInt8 film = 0;                      // transmissive light path
  SInt32 filmType = 0;
  SInt16 infrared = 0;  // non-zero: the device scans the infrared channel
};

// The device side of the current scan.
struct SScanInfo {
  double left = 0;  // device pixels
  double top = 0;
  double width = 0;   // device pixels
  double height = 0;  // device lines
  UInt32 xResolution = 0;
  UInt32 yResolution = 0;
  UInt8 colorMode = 0;  // 0, 1, 2
  UInt8 bitsPerPixel = 0;
  UInt32 bytesPerLine = 0;
  UInt8 threshold = 0;  // 128 except in black and white
  UInt8 film = 0;
  SInt32 filmType = 0;
  UInt8 infrared = 0;
};

// One row of the crop-size table.
struct SCropSize {
  SInt32 mode;
  SInt32 resolution;
  SInt32 width;
  SInt32 height;
};

// A resolution table row: light-path mask (1 reflective, 2 film), upper
// bound of the output resolution (-1 none), device x and y.
using SResRow = SInt32[4];

// The phases of a scan as its progress is reported, in the order they run:
// the lamp warming up, the calibration, the scan itself. Each has a
// progress of its own, done of total.
enum EScanPhase : UInt32 {
  kPhaseWarmUp = 1,
  kPhaseCalibration = 2,
  kPhaseScanning = 3,
};

class CScanner {
 public:
  using ScanCallbackProc = void (*)(SInt16 step, void* data, UInt8* abort);
  using PhaseProgressProc = void (*)(UInt32 phase, UInt32 done, UInt32 total, void* data);

  CScanner();
  virtual ~CScanner();
  CScanner(const CScanner&) = delete;
  CScanner& operator=(const CScanner&) = delete;

  // --- Device operations, with the base class's neutral answers.
  virtual UInt8 Find(UInt8 mode);
  virtual OSErr Initialize();
  virtual OSErr Preview();
  virtual OSErr Scan();
  // The preview rows block; rows (optional) receives the rows received.
  virtual UInt8* GetPreviewImage(SInt16* rows);
  // image (optional) receives the preview image; the result is the rows received.
  virtual SInt16 GetPreviewImage(CImage** image);
  // Takes up to rows rows out of the row buffer; rows becomes what was taken.
  virtual void GetImageData(UInt32& rows, UInt8* buffer);
  // Whether the final scan may still hand rows on: its thread has not
  // stopped. Once it is false, the row buffer holds all the scan will give.
  virtual bool IsFeeding();
  virtual UInt8 GetNegaPosiMode();
  virtual OSErr PrepareScan(bool preview);
  virtual OSErr ContinueScan(SInt32 lines, UInt8* buffer);
  virtual void FinishScan();
  virtual void GetBasicResolution(SInt16& x, SInt16& y);
  virtual void GetPreScanDPI(UInt32& resolution, SInt8 kind, UInt8 film);
  virtual SInt16 SetScanError(SInt16 error);
  virtual SInt16 GetScanError();
  virtual void ClearScanError();
  // Rows per device read: of a preview (true) or a final scan.
  virtual UInt32 GetBandPixel(bool preview);
  virtual void SetStartPercentVal(UInt32 percent);
  virtual UInt32 GetStartPercentVal();
  virtual OSErr DoTestScanner();
  virtual OSErr SetLampOffCount(SInt32 minutes);
  virtual OSErr DoCalibration();
  // The 16-character product name: the device name and seven spaces, as a
  // C string; name holds at least kDeviceNameSize + 8 bytes.
  virtual void GetDeviceName(UInt8* name);
  // Whether the button manager must let go of the device while the driver
  // uses it: always, for this model.
  virtual Boolean IsNecessityBMInit() { return true; }
  virtual void CloseDriver();
  virtual UInt8 IsEnableFAU();
  virtual void GetScanInfo(SScanInfo* info);
  virtual void SetScanInfo(SScanInfo* info);
  virtual OSErr StartPreview(bool preview);
  virtual OSErr StartScan();
  virtual void GetUploadAGData(void* record);
  virtual void GetDownloadAGData(void* record);
  virtual void SetDownloadAGData(void* record);
  virtual OSErr ChangeTheLamp(bool film, UInt32 filmType, UInt8 testOnly);
  virtual void GetBookScanArea(UInt32* resolution, TRect<UInt32>* area);
  virtual void GetFilmScanArea(UInt32* resolution, TRect<UInt32>* area);
  virtual void SetFilmScanArea(TRect<UInt32>& area) = 0;
  virtual OSErr ExamineFilmRotate(CImage* image);
  virtual OSErr AutoDetectImage();
  virtual OSErr GetBasicImage(UInt8* buffer, const TRect<UInt32>& area, SInt32 resolution,
                              UInt8 film, EColorMode mode);
  virtual OSErr GetInterfaceMode(EInterfaceMode& mode);
  virtual OSErr DoForcedCalibration();
  virtual UInt32 GetStartTrest();
  virtual void GetActualResolution(const SScanParam& param, UInt32& x, UInt32& y, bool preview);
  // The scan thread hands finished rows on. Both answer true when the scan
  // ended (a recorded error) before the rows could be taken; the counted
  // form leaves in rows how many were taken.
  virtual bool AppendImageData(UInt8* row);
  virtual bool AppendImageData(UInt8* rows, UInt32* count);
  virtual OSErr ResetImageInfo(UInt32 bytesPerLine, UInt32 lines);

  // --- Settings of the scan.
  // preview: a preview; x and y: the device resolutions, which count only
  // when both are non-zero (else GetActualResolution chooses).
  void SetScanParam(void* param, bool preview, UInt32 x, UInt32 y);
  void SetMultiScanParam(UInt32 x, UInt32 y, UInt32 width, UInt32 height, UInt32 resolution);
  void StartMultiScan();
  // Yields to the preview thread (true) or the scan thread until it stops.
  void WaitThreadClosed(bool preview);
  void CreateImageBuffer();
  UInt32 GetImageWidthBytes();
  void SetPreviewImage(CImage* image);
  // The size of the preview rows block, and the preview thread's count of
  // the rows it has stored.
  UInt64 GetPreviewRowsBytes() const { return mPreviewRowsBytes; }
  void AddPreviewRows(UInt32 rows) { mRowsReceived += rows; }
  bool IsScanMode() const { return mScanning != 0; }
  bool IsPreScan() const { return mPreScan != 0; }
  bool IsFAUMode() const { return mScanInfo.film != 0; }
  CScanThread* GetScanThread() const { return mScanThread; }
  CPreviewThread* GetPreviewThread() const { return mPreviewThread; }
  CImageBuffer* GetImageBuffer() const { return mImageBuffer; }
  void SetThumbnailMode(UInt8 mode) { mThumbnailMode = mode; }
  void SetScanCallbackProc(ScanCallbackProc proc, void* data);
  // Who hears the phases' progress (the controller); it stays until
  // replaced, as scans come and go.
  void SetPhaseProgressProc(PhaseProgressProc proc, void* data);
  // A phase has come to done of total (total 0 counts as 1).
  void ReportPhase(EScanPhase phase, UInt32 done, UInt32 total);

  void SetDownload1stGamma(UInt16* r, UInt16* g, UInt16* b);
  void SetDownload2ndGamma(UInt16* r, UInt16* g, UInt16* b);
  void SetUserGamma(UInt16* r, UInt16* g, UInt16* b);
  void GetUserGamma(UInt16** r, UInt16** g, UInt16** b);
  void SetSTADGamma(UInt16* r, UInt16* g, UInt16* b);
  void GetSTADGamma(UInt16** r, UInt16** g, UInt16** b);
  void SetSoftMasking(SMasking* masking) { mSoftMasking = masking; }
  SMasking* GetSoftMasking() const { return mSoftMasking; }
  // The 27 values of the device masking table.
  void SetDownloadMasking(UInt16* table) { mDownloadMasking = table; }
  void SetGercC(void* block) { mGercC = block; }
  void* GetGercC() const { return mGercC; }
  void SetGercG(EGercG level) { mGercG = level; }
  EGercG GetGercG() const { return EGercG(mGercG); }
  void SetMonitorGamma(double gamma) { mMonitorGamma = gamma; }
  double GetMonitorGamma() const { return mMonitorGamma; }
  ERemoveDust GetMurlSetting() const { return ERemoveDust(mRemoveDust); }
  EColorSetting GetColorSetting() const { return EColorSetting(mColorSetting); }
  bool IsDescreen() const { return mDescreen != 0; }
  bool IsUnsharpMask() const { return mUnsharpMask != 0; }
  bool IsMirror() const { return mMirror != 0; }
  SInt16 GetThreshold() const { return mThreshold; }

  // Source (copied) and destination profile; finalOnly keeps the destination
  // out of previews.
  void SetCMProf(EProfileType type, const SCMMProfInfo* profile, UInt8 finalOnly);
  const SCMMProfInfo* GetCMProf(EProfileType type, UInt8 forPreview) const;
  // Firmware revision and connection type; each buffer holds 256 bytes.
  void GetDriverInfo(UInt8* revision, UInt8* connection);
  // One field of the device-type resource "VXtp" 128; 0 without it.
  static SInt32 GetDeviceType(EDeviceType type);

  static bool Is2ndScanner() { return IsSecondModel(); }
  static void Set2ndDeviceMode(unsigned char on) { SelectSecondModel(on != 0); }

  // --- Resolution, default resolution and crop-size tables.
  // The x and y of the first row for the light path (film or not) whose
  // bound is -1 or at least resolution; 0 and 0 when none fits.
  static void GetScanResolution(const SResRow* table, SInt32 count, UInt8 film, SInt32 resolution,
                                SInt32& x, SInt32& y);
  static void GetInputDescreenResolution(UInt8 film, SInt32 resolution, SInt32& x, SInt32& y);
  static void GetOutputDescreenResolution(UInt8 film, SInt32 resolution, SInt32& x, SInt32& y);
  // The device resolution of a scan for an output resolution on the light
  // path film names (the scanner's current scan).
  static void GetRealScanRes(UInt8 film, bool preview, UInt32 resolution, bool descreen, bool dust,
                             UInt32& x, UInt32& y);
  // The resolution at a position of a list; -1 when there is none.
  static SInt32 GetDPI(EDefaultResMode mode, SInt32 position);
  // A list and its length; null and 0 when the mode has none.
  static const SInt32* GetDPIList(EDefaultResMode mode, SInt32& count);
  // The row of a mode; all zero when there is none.
  static SCropSize GetCropSize(ECropMode mode);

  static const SResRow sScanResolutions[];
  static const SResRow sMurlResolutions[];
  static const SResRow sDescreenResolutions[];
  static const SResRow sDescreenOutputResolutions[];
  static const SResRow sMurlIrResolutions[];
  static const SInt32 sNumOfScanResolutions;
  static const SInt32 sNumOfMurlResolutions;
  static const SInt32 sNumOfDescreenResolutions;
  static const SInt32 sNumOfDescreenOutputResolutions;
  static const SInt32 sNumOfMurlIrResolutions;
  // The tables the lookups use; other tables may be put in their place.
  static const SResRow* sTargetScanResolutions;
  static const SResRow* sTargetMurlResolutions;
  static const SResRow* sTargetDescreenResolutions;
  static SInt32 sNumOfTargetScanResolutions;
  static SInt32 sNumOfTargetMurlResolutions;
  static SInt32 sNumOfTargetDescreenResolutions;

  static constexpr std::size_t kDeviceNameSize = 256;
  // Rows of the row buffer: at most this many bytes of them.
  static constexpr UInt32 kImageBufferBytes = 2097152;
  // Stack of each worker thread.
  static constexpr Size kThreadStackSize = 262144;

  // The black-and-white threshold handed to the device: remapped when the
  // flow row's grey to black-and-white method (word 10) is 2.
  static UInt8 DeviceThreshold(SInt16 threshold, const SScanFlow* flow);

 protected:
  // Geometry of one device line from the colour mode, bits and width.
  static UInt32 LineBytes(UInt8 mode, UInt8 bits, UInt32 width);

  SInt16 mScanError = 0;
  UInt8 mScanning = 0;
  UInt8 mPreScan = 0;
  UInt8 mMultiScan = 0;
  UInt32 mPercent = 0;
  SScanInfo mScanInfo;
  UInt32 mOutputXRes = 0;
  UInt32 mOutputYRes = 0;
  TRect<double> mOutputArea;
  SInt16 mOrientation = 0;
  UInt8 mColorMode = 0;
  UInt8 mBitsPerPixel = 0;
  UInt8* mPreviewRows = nullptr;
  UInt64 mPreviewRowsBytes = 0;
  UInt32 mLinesRead = 0;
  UInt32 mRowsReceived = 0;
  CPreviewThread* mPreviewThread = nullptr;
  CScanThread* mScanThread = nullptr;
  CImageBuffer* mImageBuffer = nullptr;
  CImage* mPreviewImage = nullptr;
  SInt16 mDescreen = 0;
  SInt16 mUnsharpMask = 0;
  SInt16 mRemoveDust = kRemoveDustOff;
  SInt16 mMirror = 0;
  SInt16 mColorSetting = 0;
  SInt16 mThreshold = 0;
  void* mGercC = nullptr;
  SInt32 mGercG = 0;
  UInt8 mDeviceFlag = 0;
  UInt8 mNegative = 0;
  UInt8 mDeviceOptions[3] = {0, 0, 0};
  double mMonitorGamma = 0;
  UInt16* mFirstGamma[3] = {nullptr, nullptr, nullptr};
  UInt16* mSecondGamma[3] = {nullptr, nullptr, nullptr};
  UInt16* mUserGamma[3] = {nullptr, nullptr, nullptr};
  UInt16* mSTADGamma[3] = {nullptr, nullptr, nullptr};
  SMasking* mSoftMasking = nullptr;
  UInt16* mDownloadMasking = nullptr;
  UInt8 mEnableFAU = 0;
  UInt8 mThumbnailMode = 0;
  ScanCallbackProc mScanCallback = nullptr;
  void* mScanCallbackData = nullptr;
  PhaseProgressProc mPhaseProgress = nullptr;
  void* mPhaseProgressData = nullptr;
  char mDeviceName[kDeviceNameSize] = {};
  SCMMProfInfo mSourceProfile{};
  SCMMProfInfo mDestinationProfile{};
  UInt8 mDestinationFinalOnly = 1;
  char mFirmwareRevision[256] = {};
  char mConnectionType[256] = {};

 private:
  friend class CScanThread;  // reads the output geometry of the scan it runs
};
