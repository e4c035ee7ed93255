// The final-scan band object: one band of a final scan on its way from the
// scanner's raw rows to the rows the host receives, the whole-band steps the
// scan-flow row selects, and the line pipeline whose stages (grain filter,
// faded-colour restoration, adaptive unsharp mask) look ahead across band
// borders.
//
// One FImage exists per scan. The live-object count, the three stage flags
// and the stage list's built flag are class-wide: one final scan runs at a
// time, on the cooperative scan thread.
#pragma once

#include "core/base/Values.h"
#include "core/device/ScanTypes.h"
#include "core/image/ColorMatching.h"
#include "core/image/FilterModules.h"
#include "core/image/Resampling.h"
#include "core/image/UImage.h"
#include "platform/MacTypes.h"
#include "platform/classlib/TArray.h"

class COrvelParam;
struct SMasking;

// Depth codes of a band (bits per pixel).
enum : UInt32 { kDepthBW = 1, kDepthGray = 8, kDepthGray16 = 16, kDepthRGB = 24, kDepthRGB48 = 48 };

class FImage {
 public:
  using Executor = SInt16 (FImage::*)();
  // One stage: its executor (null ends the chain) and the variable holding
  // its input line.
  struct SLPRec {
    Executor exec;
    void** input;
    bool operator==(const SLPRec& o) const { return exec == o.exec && input == o.input; }
  };
  struct SLineFunc {
    TArray<SLPRec> list;
    UInt32 current = 0;
  };
  // Raises the current stage position for its lifetime.
  class StCurFunc {
   public:
    explicit StCurFunc(SLineFunc& f) : f_(f) { ++f_.current; }
    ~StCurFunc() { --f_.current; }
    StCurFunc(const StCurFunc&) = delete;
    StCurFunc& operator=(const StCurFunc&) = delete;
    Executor GetFunc() const;
    void* GetBuff() const;
    void IncBuff(UInt32 bytes);

   private:
    const SLPRec* Current() const;
    SLineFunc& f_;
  };

  // Throws -108 (after the message) when the parameter container is missing.
  FImage();
  ~FImage();
  FImage(const FImage&) = delete;
  FImage& operator=(const FImage&) = delete;

  OSErr SetFImage(UInt32 width, UInt32 height, UInt32 rowBytes, UInt32 depth, const void* data,
                  UInt32 xResolution, UInt32 yResolution);
  // The same with a block of kNewPtr's family that the image now owns.
  void AdoptFImage(UInt32 width, UInt32 height, UInt32 rowBytes, UInt32 depth, Ptr data,
                   UInt32 xResolution, UInt32 yResolution);
  // Replaces the pixels by a copy of size bytes; -108 (shown) without memory.
  OSErr SetImage(const void* data, UInt32 size);

  Ptr GetImage() const { return mData; }
  UInt32 GetWidth() const { return mWidth; }
  void SetWidth(UInt32 w) { mWidth = w; }
  UInt32 GetHeight() const { return mHeight; }
  void SetHeight(UInt32 h) { mHeight = h; }
  UInt32 GetRowBytes() const { return mRowBytes; }
  void SetRowBytes(UInt32 r) { mRowBytes = r; }
  UInt32 GetXResolution() const { return mXResolution; }
  UInt32 GetYResolution() const { return mYResolution; }
  void SetXResolution(UInt32 r) { mXResolution = r; }
  void SetYResolution(UInt32 r) { mYResolution = r; }
  UInt32 GetImageype() const { return mDepth; }
  void SetDepth(UInt32 depth);
  Boolean IsGrayMode() const { return mDepth == kDepthGray || mDepth == kDepthGray16; }
  Boolean Is16bitMode() const { return mDepth == kDepthGray16 || mDepth == kDepthRGB48; }
  Boolean IsColor() const { return mDepth == kDepthRGB || mDepth == kDepthRGB48; }
  const void* GetParamData() const { return mParamData; }
  UInt32 GetParamSize() const { return mParamSize; }

  // Whole-band steps: 0 or a status.
  OSErr DoApplyGammaAnd8bitTo16bit(const UInt16* r, const UInt16* g, const UInt16* b);
  OSErr Do8bitTo16bit();
  OSErr Do16bitTo8bit();
  OSErr DoApply16bitUserGamma(const UInt16* r, const UInt16* g, const UInt16* b);
  OSErr DoApply16bitUserGamma(const UInt16* r, const UInt16* g, const UInt16* b,
                              const UInt16* tr, const UInt16* tg, const UInt16* tb);
  OSErr DoMaskingImage(const SMasking* masking);
  OSErr DoColorToGray(UInt8 greenOnly);
  OSErr DoColorSync(CMWorldRef world);
  OSErr DoMurl2(const UInt8* deviceName, UInt32 bandCount, UInt32 bandIndex, UInt8 mode,
                UInt16 documentType);
  OSErr DoMoire(const UInt8* deviceName, UInt32 bandCount, UInt32 bandIndex, UInt32 xRatio,
                UInt32 yRatio);
  OSErr DoGray2BW(UInt32 threshold, UInt32 method);
  OSErr DoNegaPosi();
  OSErr DoMirror();

  // The line pipeline.
  void BeginImageProcessing(const UInt8* deviceName, UInt8 filmMode, UInt8 negativeFilm,
                            UInt16 documentType, UInt32 totalRows);
  OSErr InitGercG(EGercG level);
  OSErr InitGercC(const void* workArea);
  OSErr InitAdvUSM(UInt16 flag);
  OSErr ImageProcessing(UInt32 bandCount, UInt32 bandIndex);
  void EndImageProcessing();
  UInt32 GetOutputRows() const { return mOutputRows; }
  UInt32 GetTotalRows() const { return mTotalRows; }

  static SInt32 LiveCount() { return sReference.Get(); }
  static Boolean sGercGInitialized;
  static Boolean sGercCInitialized;
  static Boolean sAdvUSMInitialized;

 private:
  SImageParam MakeImageParam() const;
  // Takes a new buffer of the given depth and row bytes in place of the old.
  void Replace(Ptr data, UInt32 depth, UInt32 rowBytes);
  UInt32 ChannelsOf() const { return IsColor() ? 3 : 1; }
  UInt32 SampleBits() const { return Is16bitMode() ? 16 : 8; }

  SInt16 NextCall_(StCurFunc& cur);
  SInt16 ExecGERCGLine();
  SInt16 ExecGERCCLine();
  SInt16 ExecAdvUSMLine();
  void BuildStageList();

  Ptr mData = nullptr;
  UInt32 mDepth = 0;
  UInt32 mWidth = 0;
  UInt32 mHeight = 0;
  UInt32 mRowBytes = 0;
  UInt32 mBytesPerPixel = 0;
  UInt32 mXResolution = 0;
  UInt32 mYResolution = 0;
  const void* mParamData = nullptr;
  UInt32 mParamSize = 0;
  COrvelParam* mParam = nullptr;
  UInt8 mProductName[256] = {};
  UInt8 mFilmMode = 0;
  UInt8 mNegativeFilm = 0;
  UInt16 mDocumentType = 0;
  UInt32 mTotalRows = 0;

  tagGERCG_LINE_INFO mGercGLine{};
  UInt32 mGercGRowsLeft = 0;
  tagGERCC_LINE_INFO mGercCLine{};
  void* mGercCBuffer = nullptr;
  UInt8 mGercCWork[kGercCWorkSize] = {};
  UInt32 mGercCRowsLeft = 0;
  tagAUSM_IMAGE_INFO mAusmInfo{};
  void* mAusmBuffer = nullptr;
  UInt32 mAusmInputLeft = 0;
  UInt32 mAusmOutputLeft = 0;
  UInt32 mOutputRows = 0;
  void* mWritePos = nullptr;  // the end record's input: where the next emitted row goes
  SLineFunc mLineFuncs;
  UInt8 mMoireCalled = 0;

  static CRefCount sReference;
  static Boolean sStageListBuilt;
};

// The driver's error of a scan whose colour matching was asked for and
// cannot run: a profile is not installed or a band could not be matched.
constexpr OSErr kErrColorMatchingUnavailable = -20082;

// What the per-band sequence of a final scan reads and keeps between bands:
// set up by the scan thread before band 0.
struct SFinalBandState {
  // Resampling of the band to the working size (first) and to the output
  // size (second); null runs nothing.
  kZoomInfo* firstZoom = nullptr;
  kZoomInfo* secondZoom = nullptr;
  UInt32 workWidth = 0, workXResolution = 0, workYResolution = 0;
  UInt32 outputWidth = 0, outputXResolution = 0, outputYResolution = 0;
  UInt32 outputDepth = 0;  // 1, 8, 16, 24, 48
  UInt32 totalRows = 0;    // output rows of the whole scan
  UInt8 film = 0;
  UInt8 negativeFilm = 0;
  UInt16 documentType = 0;
  UInt16 usmFlag = 0;
  UInt32 descreenXRatio = 1, descreenYRatio = 1;
  // Kept between bands.
  Boolean pipelineReady = false;
  CMWorldRef world = nullptr;
  UInt16* monitorGamma = nullptr;  // 256 entries, the thread's own when built
  Boolean ownsMonitorGamma = false;
  const SMasking* masking = nullptr;
};

class CScanner;
struct SScanFlow;

// Rows per band of a final scan for raw rows of rowBytes bytes: the multiple
// of 16 rows that fits 512 KB, at least 24 and at most 64.
UInt32 CalcBandPixel(UInt32 rowBytes);

// Runs band bandIndex of bandCount, whose raw rows the scan thread loaded
// into image: the first resampling, the whole-band steps the flow row
// selects, the second resampling and the line pipeline, with the settings of
// the scanner that scans. A failure is recorded as the scan error; the
// colour world is then closed and the pipeline ended, as after the last
// band. Answers 0 or the failure.
OSErr DoFinalImageProcessing(FImage& image, SFinalBandState& state, CScanner& scanner,
                             const SScanFlow& flow, UInt32 bandCount, UInt32 bandIndex);
// Frees what the state holds (colour world, monitor-gamma table).
void FreeFinalBandState(SFinalBandState& state);
// Resamples the band's rows through a zoom run to width pixels (at the
// given bits per pixel of the destination) and resolutions: 0 or the
// resampling's status.
OSErr ScaleBand(FImage& image, kZoomInfo* zoom, UInt32 width, UInt32 bits, UInt32 xResolution,
                UInt32 yResolution);
