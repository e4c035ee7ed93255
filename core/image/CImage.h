// The image object of the driver's windows: a preview, a thumbnail cut from
// it, or an image of the multi-image controllers and the index sheet.
//
// An image holds the raw rows of one rectangle of the scan area (8 or 16
// bits per sample, one grey or three RGB samples per pixel), the settings it
// is shown with, and the 32-bit offscreen the rendering chain draws into.
// Each image owns a spool file "~VXI_nnnn.tmp" in the image cache folder: it
// keeps the image's own copies of the four shared 16-bit gamma tables and,
// once the image is purged, its raw rows.
//
// Class-wide state (the cache folder, the name counter, the four shared
// tables and their owners, the processing callback, the product name and the
// creator registry) lives in statics of CImage. It is touched by the main
// thread and the cooperative preview thread, which never run at once, so
// nothing is locked; none of it is reentrant.
#pragma once

#include <climits>
#include <cstddef>

#include "core/base/ColorModes.h"
#include "core/base/Geometry.h"
#include "core/base/Values.h"
#include "core/device/ScanTypes.h"
#include "core/image/CropPolygon.h"
#include "platform/MacTypes.h"
#include "platform/classlib/TArray.h"
#include "platform/files/Files.h"

class LGWorld;
class CImage;
struct RGBColor;
struct SImageParam;
struct SScanFlow;
struct SCMMProfInfo;
struct OpaqueCMWorld;
using CMWorldRef = OpaqueCMWorld*;
struct tagSTAD_IMAGE_INFO;

// What the image shows: 0 reflective document, 1 film, 2 film of the second
// class (the main window's final zoom mode on film).
enum EImageClass : SInt32 {
  kImageReflective = 0,
  kImageFilm = 1,
  kImageFilm2 = 2,
};

// Faded-colour restoration: 0 off, 1 to 3 the levels.
enum EGercC : SInt32 {
  kGercCOff = 0,
};

// Image error codes.
enum : SInt16 {
  kImageErrToneOrUnsharp = -20005,  // automatic tone or the unsharp mask failed
  kImageErrReduceMemory = -20013,   // out of memory while reducing to 75 dpi
  kImageErrNoDocument = -20015,
};
constexpr UInt16 kDocumentTypeUnknown = 0xF000;
// The class library's code for a buffer that could not be prepared.
constexpr SInt32 kErrNilPointer = SInt32(Fcc("nilP"));

// The flattened form.
constexpr OSType kImageClassTag = Fcc("Imge");
constexpr OSType kFilmImageClassTag = Fcc("FImg");
constexpr UInt32 kFlattenVersion = 0x00800002;
constexpr UInt32 kFlattenFixedSize = 0xC009C;        // up to the tone record
constexpr UInt32 kFlattenGercCRecordSize = 3356;     // one restoration record
constexpr UInt32 kFlattenGercCSlotSize = 3360;       // as stored, 4 bytes more
constexpr UInt32 kFlattenGercCBlockSize = 2 * 3360;  // both records
constexpr UInt32 kToneInfoSize = 444;
constexpr UInt32 kGercCInfoSize = 2 * 3356;

// One shared gamma table: three 65,536-entry curves, red, green, blue.
constexpr UInt32 kGammaCurveEntries = 0x10000;
constexpr UInt32 kGammaCurveBytes = 0x20000;
constexpr UInt32 kGammaTableBytes = 0x60000;
// The raw rows follow the four gamma sections of the spool file.
constexpr long kRawSectionOffset = 0x180000;

// A creator of the registry: makes an image from a flattened block whose
// fixed part is in host order, or null. The length is the block's, so a
// creator never reads past it.
using ImageCreatorProc = CImage* (*)(Ptr block, UInt32 length);
struct SImageCreator {
  OSType tag;
  ImageCreatorProc creator;
};

// The class-wide progress callback of the rendering chain: (rows done, total
// rows, user data 1, user data 2). The user data are pointer-sized: callers
// pass addresses in them.
using ImageCallbackProc = void (*)(UInt32 done, UInt32 total, void* user1, void* user2);

class CImage {
 public:
  // Sections of the spool file.
  enum EImageDataType : SInt32 {
    kSecondGamma = 0,
    kSTADGamma = 1,
    kFirstGamma = 2,
    kHistGamma = 3,
    kRawData = 4,
  };

  CImage(const Rect& bounds, long resolution, long bitsPerSample, long samplesPerPixel,
         long rotation, EImageClass imageClass, long mirror);
  virtual ~CImage();
  CImage(const CImage&) = delete;
  CImage& operator=(const CImage&) = delete;

  // ---- Spool file and image cache (class-wide) ----
  static void GetDataOffsetAndSize(EImageDataType section, long& offset, long& size);
  // Writes size bytes at the section's offset, creating the file and
  // extending it to the raw section first. False on any file failure, with
  // no file left open.
  static Boolean SetImageData(const FSSpec& fileSpec, EImageDataType section, const void* data,
                              long size);
  // Reads a section into buffer. size is the buffer's capacity on entry and
  // the bytes read on return; a raw section longer or shorter than the buffer
  // is a failure (the file was not written for this image). A missing file
  // reads nothing (size 0) and answers true.
  static Boolean GetImageData(const FSSpec& fileSpec, EImageDataType section, void* buffer,
                              long& size);
  // Sets the cache folder, restarts the name counter, deletes the spool
  // files left there and allocates the four shared tables (throws -108).
  static void InitializeImageCache(SInt16 vRefNum, SInt32 dirID);
  // Frees the tables and deletes every "~VXI_" file of the cache folder.
  static void ReleaseImageCache();
  // The spool file name the counter value gives: "~VXI_0007.tmp".
  static void MakeSpoolName(UInt32 counter, Str63 name);
  static UInt32 GetUniqueNum() { return sUniqueNum; }
  static void SetUniqueNum(UInt32 n) { sUniqueNum = n; }

  // ---- Raw data ----
  OSErr SetRawData(long firstRow, long endRow, const void* source);
  virtual Ptr GetRawImage();
  SInt32 GetRowBytes() const;
  UInt32 GetRawDataSize(unsigned long width, unsigned long rows) const;
  void GetRawData(void* destination, unsigned long left, unsigned long top, unsigned long width,
                  unsigned long height);
  void Purge();
  void LoadRawImage();
  void AttachBaseImage(CImage* base) { mBaseImage = base; }
  CImage* DetachBaseImage();
  Boolean IsPurged() const { return mPurged; }
  const FSSpec& GetSpoolSpec() const { return mSpool; }

  // ---- Offscreen mapping ----
  Boolean RawToOffscreenPoint(unsigned long x, unsigned long y, unsigned long& ox,
                              unsigned long& oy) const;
  UInt32 GetOffscreenPixel(unsigned long x, unsigned long y) const;
  // The same as an inclusive pixel position, as GetOffscreenPixel reads it.
  Boolean RawToOffscreenPixel(unsigned long x, unsigned long y, unsigned long& ox,
                              unsigned long& oy) const;
  Boolean RawToOffscreenRect(const Rect& raw, Rect& result) const;
  UInt32 GetOffscreenImage(void* destination) const;

  // ---- Shared gamma tables ----
  void Use1stGamma(Boolean load);
  void Use2ndGamma(Boolean load);
  void UseSTADGamma(Boolean load);
  void UseHistGamma(Boolean load);
  virtual void SetFirstGamma(const UInt16* curves);
  virtual void GetFirstGamma(UInt16** red, UInt16** green, UInt16** blue);
  void SetSTADGamma(const UInt16* curves);
  void SetToneCurve(const UInt16* red, const UInt16* green, const UInt16* blue,
                    Boolean refresh);
  void SetHistCurve(const UInt16* red, const UInt16* green, const UInt16* blue);
  void GetToneCurve(UInt16** red, UInt16** green, UInt16** blue);
  void GetSTADGamma(UInt16** red, UInt16** green, UInt16** blue);
  virtual void Get2ndBaseGamma(UInt16** red, UInt16** green, UInt16** blue);
  void CopyStadGamma(CImage* other);
  static UInt16* GetShared1stGamma() { return s1stGamma; }
  static UInt16* GetShared2ndGamma() { return s2ndGamma; }
  static UInt16* GetSharedSTADGamma() { return sSTADGamma; }
  static UInt16* GetSharedHistGamma() { return sHistGamma; }

  // ---- Rendering ----
  static void SetProcessingCallback(ImageCallbackProc proc, void* user1, void* user2,
                                    UInt32 rowsPerCall);
  static ImageCallbackProc GetProcessingCallback() { return sCallback; }
  static UInt32 GetProcessingCallbackLines() { return sCallbackLine; }
  void SetScanFlow(const SScanFlow* row);
  const SScanFlow* GetScanFlow() const { return mScanFlow; }
  virtual OSErr ImageProcessing(long firstRow, long endRow, unsigned char applyFirstGamma,
                                unsigned char drawPartial);
  virtual void SetVisible(unsigned char visible);
  void ConvertColor(EColorMode mode, Boolean refresh);
  void SetThreshold(SInt32 threshold, Boolean refresh);
  void SetColorSetting(EColorSetting setting, Boolean refresh, const SCMMProfInfo* source,
                       const SCMMProfInfo* destination);
  void SetUnsharp(Boolean on, Boolean refresh);
  void SetGERCC(EGercC level, Boolean refresh, Boolean drawPartial);
  void NegaPosiImage(Boolean on, Boolean refresh);
  void MirrorImage(Boolean on, Boolean refresh, SInt32* rotation);
  void RotateImage(SInt32 rotation, Boolean refresh);
  void ApplySTADGamma(Boolean on, Boolean refresh);

  // ---- Measurements ----
  void MakeHistogram(const SImageParam& buffer, UInt32* master, UInt32* red, UInt32* green,
                     UInt32* blue);
  void GetHistogram(const Rect& area, UInt32* master, UInt32* red, UInt32* green, UInt32* blue);
  void GetOffscreenHist(const Rect& area, UInt32* master, UInt32* red, UInt32* green,
                        UInt32* blue);
  UInt32 GetPixel(unsigned long x, unsigned long y, unsigned long width, unsigned long height);
  UInt32 NextPixel();
  Ptr MakeStadImageInfo(short resolution, TRect<double>* area, tagSTAD_IMAGE_INFO& info,
                        unsigned char polygon, const SScanFlow* row);
  Boolean AdaptiveGammaGenerate(TRect<double>* area, unsigned char evenWhenHidden,
                                unsigned char polygon);
  UInt16 GetDocumentType(short resolution, const Rect& area, const SScanFlow* row);
  void Realize();

  // ---- Searches ----
  OSErr DoSearchOnImage(TArray<SPoly>* polygons, unsigned long* count);
  OSErr DoBlockSelection(TArray<SPoly>* polygons);
  static OSErr DoScale75DPI(unsigned long resolution, const SImageParam& source,
                            unsigned long* resultResolution, SImageParam* destination);

  // ---- Flattened form and registry ----
  // With null: the bytes to reserve. With a block of that size: writes the
  // form and answers 0.
  virtual UInt32 Flatten(Ptr block);
  // A new image from a flattened block of length bytes, or null when the
  // block is damaged or its class is not registered. A refused block is
  // left as it was.
  static CImage* UnflattenImage(Ptr block, UInt32 length);
  static CImage* CreateImage(Ptr block, UInt32 length);
  static void Register(OSType tag, ImageCreatorProc creator);
  static void FlattenSwapHostToBig(Ptr block);
  static void FlattenSwapBigToHost(Ptr block);
  static void GetToneInfoSwapHostToBig(void* tone);
  static void SetToneInfoSwapBigToHost(void* tone);
  static void GercCInfoSwapHostToBig(void* record);
  static void GercCInfoSwapBigToHost(void* record);
  // The checks every reader applies before it trusts a block: 0, or the
  // size of the whole form the header describes when it fits length.
  static UInt32 CheckFlattened(ConstStringPtr block, UInt32 length);

  // ---- Virtual steps of the chain ----
  virtual Boolean IsNegativeFilm() const { return false; }

  // ---- Accessors ----
  EImageClass GetImageClass() const { return mImageClass; }
  SInt32 GetResolution() const { return mResolution; }
  EColorMode GetColorMode() const { return mColorMode; }
  EColorSetting GetColorSetting() const { return mColorSetting; }
  SInt32 GetThreshold() const { return mThreshold; }
  SInt32 GetRotate() const { return mRotation; }
  SInt32 GetDefaultRotate() const { return mDefaultRotation; }
  Boolean GetMirror() const { return mMirror; }
  Boolean GetNegaPosi() const { return mNegaPosi; }
  Boolean IsNegaPosiImage() const { return mNegaPosi; }
  Boolean GetUnsharp() const { return mUnsharp; }
  EGercC GetGERCC() const { return mGercC; }
  SInt32 GetRawBPP() const { return mBitsPerSample; }
  SInt32 GetRawSPP() const { return mSamplesPerPixel; }
  Boolean IsVisible() const { return mVisible; }
  Boolean IsStadMode() const { return mStadMode; }
  SInt16 GetStadError() const { return mStadError; }
  const Rect& GetLastStadRect() const { return mLastStadRect; }
  Boolean GetSkipAdjustImageFlag() const { return mSkipAdjust; }
  SInt32 GetInputResolution() const { return mInputResolution; }
  SInt32 GetUnits() const { return mUnits; }
  UInt32 GetPurItemID() const { return mPurposeItem; }
  UInt32 GetOutItemID() const { return mOutputItem; }
  Boolean GetOutputSwapMode() const { return mOutputSwap; }
  UInt16 GetDocType() const { return mDocumentType; }
  UInt32 GetPending() const { return mPending; }
  SInt32 GetWidth() const { return mBounds.right - mBounds.left; }
  SInt32 GetHeight() const { return mBounds.bottom - mBounds.top; }
  const Rect& GetBounds() const { return mBounds; }
  const TRect<double>& GetSelectInfo() const { return mSelection; }
  LGWorld* GetImage() const { return mOffscreen; }
  void* GetToneInfo() const { return mToneInfo; }
  UInt32 GetToneInfoSize() const { return mToneInfoSize; }
  void* GetGERCCInfo() const { return mGercCInfo; }
  void SetSelectInfo(const TRect<double>& selection) { mSelection = selection; }
  SInt32 GetImageHeight() const { return mRowsReceived ? mRowsReceived : GetHeight(); }
  void SetImageHeight(long rows) { mRowsReceived = SInt32(rows); }
  UInt32 GetScale() const { return mScale[mScaleSlot == 2 ? 1 : 0]; }
  void SetScale(unsigned long scale) { mScale[mScaleSlot == 2 ? 1 : 0] = UInt32(scale); }
  void ScaleChange() { mScaleSlot = mScaleSlot == 1 ? 2 : 1; }
  void ResetScale() { mScale[0] = mScale[1] = 100; }
  void SetPurItemID(unsigned long item) { mPurposeItem = UInt32(item); }
  void SetOutItemID(unsigned long item, Boolean dirty) {
    mOutputItem = UInt32(item);
    if (dirty) mDirty = true;
  }
  void SetUnits(long units) { mUnits = SInt32(units); }
  void SetInputResolution(long resolution) { mInputResolution = SInt32(resolution); }
  void SetSkipAdjustImageFlag(Boolean flag) { mSkipAdjust = flag; }
  void SwapOutputItemWH() { mOutputSwap = !mOutputSwap; }
  void ResetOutputItemWH() { mOutputSwap = false; }
  void ResetLastStadRect() { mLastStadRect = Rect{-1, -1, -1, -1}; }
  void ResetStadError() { mStadError = 0; }
  void DisableRefresh() { mRefreshLock.AddRef(); }
  void EnableRefresh() {
    if (mRefreshLock.Release() <= 0) mRefreshLock.Clear();
  }
  CRefCount* GetRefreshLock() { return &mRefreshLock; }
  CRefCount* GetStadLock() { return &mStadLock; }
  Boolean IsDirty() {
    Boolean d = mDirty;
    mDirty = false;
    return d;
  }
  void SetToneInfo(const void* data, long size);
  void SetColorSyncProfiles(const SCMMProfInfo* source, const SCMMProfInfo* destination) {
    mSourceProfile = source;
    mDestinationProfile = destination;
  }
  const Rect& GetSavedRect() const { return mSavedRect; }
  void SetSavedRect(const Rect& r) { mSavedRect = r; }
  const Rect& GetSecondRect() const { return mSecondRect; }
  void SetSecondRect(const Rect& r) { mSecondRect = r; }
  static void SetDeviceName(const char* name);
  static const char* GetDeviceName() { return sDeviceName; }

 protected:
  virtual void CreateImageSelf(Ptr block, UInt32 length);
  virtual OSErr ImageProcessingSelf(SImageParam* param, Ptr destination, UInt32 destRowBytes,
                                    unsigned char applyFirstGamma);
  virtual OSErr DoDegamma(SImageParam* param, Ptr destination, UInt32 destRowBytes);
  virtual OSErr DoSoftMasking(SImageParam* param);
  virtual OSErr DoSoftGamma(SImageParam* param);
  OSErr DoColorSync(CMWorldRef world, SImageParam* param);
  OSErr DoGERCC(SImageParam* param);
  OSErr DoAdvUSM(SImageParam* param, bool filmMode);
  void Rotate(const SImageParam* param, unsigned long destRow, unsigned long rows);
  // The render's steps as one 8-bit table a channel, when each of them maps
  // a sample by its value alone; false when some step mixes samples.
  bool SampleTables(unsigned char applyFirstGamma, bool matching, UInt8 (&tables)[3][256]);
  // The offscreen's bounds for the current rotation.
  Rect OffscreenBounds() const;
  // Makes the offscreen, or a new one when the bounds changed, filled with
  // the background (zero pixels without one).
  LGWorld* UpdateOffscreen(const RGBColor* background);
  // Fills a new offscreen from packed R, G, B bytes of its size.
  void RestoreOffscreen(const UInt8* rgb);

  // The bytes one raw image holds (row bytes x height), 64 bits wide.
  size_t RawBytes() const { return size_t(mRowBytes) * size_t(GetHeight()); }
  // Selector word of the scan-flow row; 0 for an image without a row.
  UInt32 FlowWord(int word) const;
  void SetFlowWord(int word, UInt32 value);

  EImageClass mImageClass;
  const SScanFlow* mScanFlow = nullptr;
  UInt32 mFlowWords[11] = {};  // the chosen row, so a read-out can change one word
  bool mHasFlow = false;
  SInt32 mResolution;
  EColorMode mColorMode = kColorModeColor8;
  SInt32 mThreshold = 128;
  SInt32 mDefaultRotation;
  SInt32 mRotation;
  SInt32 mScaleSlot = 1;
  UInt32 mScale[2] = {100, 100};
  EColorSetting mColorSetting = kColorSettingAutoTone;
  Boolean mUnsharp = false;
  Boolean mNegaPosi = false;
  Boolean mMirror;
  UInt16 mDocumentType = 0;
  EGercC mGercC = kGercCOff;
  Boolean mStadMode = false;
  Boolean mStadOutOfDate = false;
  Rect mLastStadRect = {0, 0, 0, 0};
  Rect mPendingStadRect = {0, 0, 0, 0};
  SInt16 mStadError = 0;
  Rect mSavedRect = {0, 0, 0, 0};
  Rect mSecondRect = {0, 0, 0, 0};
  void* mToneInfo = nullptr;
  UInt32 mToneInfoSize = 0;
  TRect<double> mSelection;
  SInt32 mRowsReceived = 0;
  const SCMMProfInfo* mSourceProfile = nullptr;
  const SCMMProfInfo* mDestinationProfile = nullptr;
  CRefCount mRefreshLock;
  CRefCount mStadLock;
  Boolean mVisible = true;
  UInt32 mPending = 0;  // bit 0 a render, bit 1 automatic tone, put off while hidden
  Boolean mPurged = false;
  Boolean mDirty = false;
  Ptr mRaw = nullptr;
  // Rows of mRaw from here on were neither delivered nor whitened yet.
  long mUnsetRow = LONG_MAX;
  Rect mBounds;
  SInt32 mRowBytes;
  SInt32 mBitsPerSample;
  SInt32 mSamplesPerPixel;
  LGWorld* mOffscreen = nullptr;
  TPoint<UInt32> mLastPixel;
  CImage* mBaseImage = nullptr;
  Boolean mSkipAdjust = false;
  UInt16* mBaseGamma[3] = {nullptr, nullptr, nullptr};
  CMWorldRef mColorWorld = nullptr;
  void* mGercCInfo = nullptr;
  FSSpec mSpool{};
  Boolean m1stDirty = false;
  Boolean m2ndDirty = false;
  Boolean mStadDirty = false;
  Boolean mHistDirty = false;
  UInt8 mReserved[20] = {};
  SInt32 mInputResolution = 0;
  SInt32 mUnits = 5;
  UInt32 mPurposeItem = 0;
  UInt32 mOutputItem = 0;
  Boolean mOutputSwap = false;

  static SInt16 sVRefNum;
  static SInt32 sParID;
  static UInt32 sUniqueNum;
  static char sDeviceName[256];
  static ImageCallbackProc sCallback;
  static void* sCallbackUserData1;
  static void* sCallbackUserData2;
  static UInt32 sCallbackLine;
  static UInt16* s1stGamma;
  static UInt16* s2ndGamma;
  static UInt16* sSTADGamma;
  static UInt16* sHistGamma;
  static CImage* s1stGammaOwner;
  static CImage* s2ndGammaOwner;
  static CImage* sStadGammaOwner;
  static CImage* sHistGammaOwner;

 private:
  // Takes one shared table: writes the previous owner's changed curves back,
  // becomes the owner and, with load, reads this image's curves.
  void UseTable(UInt16* table, CImage*& owner, Boolean CImage::*dirty, EImageDataType section,
                Boolean load);
  // Writes whatever owner of the table has unsaved curves back first.
  void SetTable(UInt16* table, CImage*& owner, Boolean CImage::*dirty, EImageDataType section,
                const UInt16* curves);
  static TArray<SImageCreator>& Creators();
  // Whitens the rows before endRow that hold nothing yet.
  void WhitenUnsetRows(long endRow);
  // The raw rows, whole up to endRow (a part image's base whole).
  Ptr RawRowsTo(long endRow);

 public:
  // The registered creators, taken and put back whole: a program that opens
  // and closes the driver many times in one process (the window's tests)
  // gives each opening the registrations it started with.
  static TArray<SImageCreator> SaveCreators() { return Creators(); }
  static void RestoreCreators(const TArray<SImageCreator>& inSaved) { Creators() = inSaved; }

  // Each pixel's colour in an area as GetPixel(x, y, 1, 1) answers it, row
  // after row: one pass of the processing for many pixels (every step works
  // pixel by pixel). False, nothing written, when the area leaves the image
  // or there are no pixels.
  Boolean GetPixels(unsigned long x, unsigned long y, unsigned long width, unsigned long height,
                    UInt32* outPixels);

 private:
  // An area's raw samples through the pixel read-outs' processing (curves,
  // colour matching, black and white); desc describes the result.
  void ProcessReadOut(Ptr raw, Ptr work, UInt32 width, UInt32 height, SImageParam& desc);
};
