// The tone model of advanced mode. It owns no settings: the values live in
// the four adjusting tone windows, and it turns them into the 16-bit tone
// curves the target image and the scan use, stores the tone record in the
// image, runs automatic tone and answers the advanced page's tone buttons.
//
// The windows are read through the main window; one that does not exist
// counts as its defaults. Tone files ("ToSa", "ToLo") are not built yet and
// throw kErrToneToolsUnavailable.
//
// Module state: the class statics and the main window hook; main thread only.
#pragma once

#include "core/base/Values.h"
#include "core/image/CropPolygon.h"
#include "core/image/UImage.h"
#include "core/tone/ToneInfo.h"
#include "core/uikit/CImageView.h"
#include "platform/classlib/LBroadcaster.h"
#include "platform/files/Files.h"

class CBriContWindow;
class CCurveEditView;
class CGammaWindow;
class CHistWindow;
class CImage;
class CPageAdvanced;
class CToneCurveWindow;
class CVellumixUI;

// What of the tone tools is missing from this build.
constexpr OSErr kErrToneToolsUnavailable = -20086;

[[noreturn]] void ThrowToneToolsUnavailable();

// What the tone model asks of the main window. Without one there is no
// current image or view, nothing is refreshed and every window counts as
// its defaults.
class CToneMainWindow {
 public:
  virtual ~CToneMainWindow() = default;
  virtual CImage* GetImage() = 0;
  virtual CImageView* GetImageView() = 0;
  virtual void RefreshImage(CImageView* view) = 0;
  // The control update with the automatic-tone menu enabled.
  virtual void UpdateControlsForAutoTone() = 0;
  // The base-gamma record of the current light path, or null.
  virtual const void* GetWindingParam() = 0;

  // The plain control update.
  virtual void UpdateControls() {}
  // The tool state of the current view; setting it sets every view's.
  virtual EViewState GetViewState();
  virtual void SetViewState(EViewState state);
  // The adjusting windows as the main window holds them; null while missing.
  virtual CBriContWindow* GetBriContWindow() { return nullptr; }
  virtual CGammaWindow* GetGammaWindow() { return nullptr; }
  virtual CHistWindow* GetHistWindow() { return nullptr; }
  virtual CToneCurveWindow* GetToneCurveWindow() { return nullptr; }
  // The windows' settings in the four blocks of the record (channel words
  // 0); a missing window gives its block's defaults. The header, the
  // reserved word and the inverse gammas are left as they are.
  virtual void GetWindowSettings(SToneInfo& info);
  // The tone-curve window's editor; null while the window is missing.
  virtual CCurveEditView* GetCurveEditView();
};

// The settings of one tone computation: the curve maths' parameters and the
// curve points their tables come from. The cache key of the curves.
struct SToneSettings {
  SToneParam param;
  SInt16 pointCount[kToneChannels];
  Point points[kToneChannels][kToneMaxCurvePoints];
};

class CAdvTone : public LListener {
 public:
  // The advanced page and the main window, set while the model lives.
  static CPageAdvanced* sPageAdvanced;
  static CVellumixUI* sMainUI;

  // A stand-in main window (tests) while set; null returns to the product's.
  static void SetToneMainWindow(CToneMainWindow* window);
  static CToneMainWindow& GetToneMainWindow();

  // Builds the neutral curve; throws the memory error when a buffer cannot
  // be had.
  explicit CAdvTone(CPageAdvanced* page);
  ~CAdvTone() override;
  CAdvTone(const CAdvTone&) = delete;
  CAdvTone& operator=(const CAdvTone&) = delete;

  // Listens to the main window's preview pane.
  void Initialize();

  // Null and null follow the main window's current image and view.
  void SetTargetImage(CImage* image, CImageView* view);
  // The target image, else the target view's image, else the main window's;
  // the view: the target view, else the main window's. Outputs may be null.
  CImage* GetTargetImage(CImage** image, CImageView** view);
  CImageView* GetTargetImageView();
  EViewState GetViewState();
  void SetViewState(EViewState state);

  // The windows' settings; the curve tables are the editor's, 256 bytes up
  // to size 256, else 65,536 16-bit entries (the identity without editor).
  void GetToneParam(SToneParam& param, unsigned long size);
  // The buffers of the full curves (required) and the gamma-only curves
  // (each may be null), computed again only when the settings changed.
  void GetToneCurve16(UInt16** red, UInt16** green, UInt16** blue, UInt16** histRed,
                      UInt16** histGreen, UInt16** histBlue);
  // The same from a tone record; null is the first form. A record the
  // curves cannot be made of leaves the buffers as they were.
  void GetToneCurve16(void* record, UInt16** red, UInt16** green, UInt16** blue, UInt16** histRed,
                      UInt16** histGreen, UInt16** histBlue);
  // Master, red, green, blue.
  void GetMonitorGamma(double* gamma);

  // Stores the record and curves in the target image (refresh: re-render,
  // refresh the view and ask for histograms), then sends the parameters.
  void OnCalcToneCurve(unsigned char refresh);
  // 5903, 5904, 5907 with the target image and the flag.
  void UpdateHistogram(unsigned char flag);

  // The record of the windows; the reserved word and inverse gammas stay.
  void GetToneInfo(SToneInfo& info);
  static void GetDefaultToneInfo(SToneInfo& info);
  // Version 8, the tag of the colour mode, and the windows' settings (the
  // grey point, presets, channel words and inverse gammas not compared).
  bool EqualToneInfo(const SToneInfo& info);
  // Loads a record into the windows. Refused (false, nothing sent): a
  // version other than 8, the other mode's tag, a gamma outside 0.1 to 10.0.
  bool SetToneInfo(const SToneInfo& info, unsigned char noCalc, unsigned char withChannel);
  bool SetToneInfo(const SToneInfo* info, bool noCalc, bool withChannel) {
    return SetToneInfo(*info, noCalc, withChannel);
  }
  void UpdateToneInfo(short channel);
  // The record's byte order as in a tone file, in place.
  static void GetToneInfoSwapHostToBig(SToneInfo* info);
  static void SetToneInfoSwapBigToHost(SToneInfo* info);

  void ToneAllReset();
  void OnAllReset();
  void OnAutoTone();
  void OnAutoToneReset();
  // The automatic-tone analysis area, in image pixels from the image's top
  // left: the view's nearest crop, else the bounds, whole pixels, shifted
  // inside the bounds and cut at the rows present; empty without an image.
  void GetStadRect(CImageView* view, SPoly* poly);
  TRect<double> GetStadRect(CImageView* view);
  bool AutoToneDisabled() const { return mAutoToneDisabled.Get() > 0; }
  short GetActiveChannel() const { return mActiveChannel; }

  // The last tone file chosen; an empty name means none.
  const FSSpec& GetLastAccSpec() const { return mLastAccSpec; }
  void SetLastAccSpec(const FSSpec& fss) { mLastAccSpec = fss; }

  // Tone files: kErrToneToolsUnavailable.
  void OnToneSaveButton();
  void OnToneLoadButton();
  // "ToSa", "ToLo": the tone file buttons; "reSe": the reset of every
  // tone setting, or 5104 in black and white.
  void ListenToMessage(MessageT message, void* param) override;

  CRefCount* GetCalcToneLock() { return &mCalcToneDisabled; }
  CRefCount* GetSetToneLock() { return &mSetToneDisabled; }
  CRefCount* GetAutoToneLock() { return &mAutoToneDisabled; }

 private:
  enum { kFullRed, kFullGreen, kFullBlue, kHistRed, kHistGreen, kHistBlue, kNeutral, kBuffers };

  bool CalcToneDisabled() const { return mCalcToneDisabled.Get() > 0; }
  void SendToneParam();
  void CollectSettings(SToneSettings& settings, unsigned long size);
  // The full curves of the settings (neutral ones at the defaults), then
  // the gamma-only curves when asked for and made of other gammas.
  void MakeCurves(SToneSettings& settings, bool withHist);
  void MakeHistCurves(const SToneSettings& settings);
  void HandOut(UInt16** red, UInt16** green, UInt16** blue, UInt16** histRed, UInt16** histGreen,
               UInt16** histBlue);

  CImage* mTargetImage = nullptr;
  CImageView* mTargetView = nullptr;
  short mActiveChannel = 0;
  // Full red, green, blue; gamma-only red, green, blue; the neutral curve.
  UInt16* mCurves[kBuffers] = {};
  FSSpec mLastAccSpec{};
  CRefCount mCalcToneDisabled;
  CRefCount mSetToneDisabled;
  CRefCount mAutoToneDisabled;
  SToneSettings mDefaultParam{};
  SToneSettings mLastParam{};

  // The gammas the gamma-only curves were made of: they are kept apart from
  // the full curves' settings, which a call without them still advances.
  double mHistGamma[kToneChannels] = {};
};

// Aims the model at an image and view for its lifetime, then back at what
// GetTargetImage resolved before.
class StTargetImage {
 public:
  StTargetImage(CAdvTone* tone, CImage* image, CImageView* view);
  ~StTargetImage();
  StTargetImage(const StTargetImage&) = delete;
  StTargetImage& operator=(const StTargetImage&) = delete;

 private:
  CAdvTone* mTone;
  CImage* mImage = nullptr;
  CImageView* mView = nullptr;
};

// Tone calculation, storing the record and automatic tone, each suspended
// for the guard's lifetime.
class StDisableCalcTone : public StDisableOpr {
 public:
  explicit StDisableCalcTone(CAdvTone* tone)
      : StDisableOpr(tone ? tone->GetCalcToneLock() : nullptr) {}
};
class StDisableSetTone : public StDisableOpr {
 public:
  explicit StDisableSetTone(CAdvTone* tone)
      : StDisableOpr(tone ? tone->GetSetToneLock() : nullptr) {}
};
class StDisableAutoTone : public StDisableOpr {
 public:
  explicit StDisableAutoTone(CAdvTone* tone)
      : StDisableOpr(tone ? tone->GetAutoToneLock() : nullptr) {}
};
