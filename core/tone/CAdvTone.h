// The tone model of advanced mode. It owns no settings: the values live in
// the four adjusting tone windows, and it turns them into the 16-bit tone
// curves the target image and the scan use, stores the tone record in the
// image, runs automatic tone and answers the advanced page's tone buttons.
//
// The tone windows are missing from this build, so the model holds what
// they would hold at their defaults: the default record, the neutral curves
// and the monitor gammas 1.8, 1.0, 1.0, 1.0. Automatic tone takes the road of
// a failed analysis (it stays off). What needs a tone window or a tone file
// ("ToSa", "ToLo", a record other than the defaults) throws
// kErrToneToolsUnavailable.
//
// Module state: the class statics and the main window hook; main thread only.
#pragma once

#include <memory>

#include "core/base/Values.h"
#include "core/image/CropPolygon.h"
#include "core/image/UImage.h"
#include "core/tone/ToneInfo.h"
#include "core/uikit/CImageView.h"
#include "platform/classlib/LBroadcaster.h"
#include "platform/files/Files.h"

class CImage;
class CPageAdvanced;
class CVellumixUI;

// The tone windows and tone files are missing from this build.
constexpr OSErr kErrToneToolsUnavailable = -20086;

[[noreturn]] void ThrowToneToolsUnavailable();

// What the tone model asks of the main window. Without one there is no
// current image or view, and nothing is refreshed.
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
};

class CAdvTone : public LListener {
 public:
  // The advanced page, set while the model lives; the main window, set by
  // the main window.
  static CPageAdvanced* sPageAdvanced;
  static CVellumixUI* sMainUI;

  // The main window registers itself while it lives; null unregisters.
  static void SetToneMainWindow(CToneMainWindow* window);
  static CToneMainWindow* GetToneMainWindow();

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

  // The collected settings: the defaults, every channel's two points
  // (0, 0) and (255, 255); tables of 256 bytes up to size 256, else 65,536
  // 16-bit entries.
  void GetToneParam(SToneParam& param, unsigned long size);
  // The buffers of the full curves (required) and the gamma-only curves
  // (each may be null). A record other than the defaults throws
  // kErrToneToolsUnavailable; null is the first form.
  void GetToneCurve16(UInt16** red, UInt16** green, UInt16** blue, UInt16** histRed,
                      UInt16** histGreen, UInt16** histBlue);
  void GetToneCurve16(void* record, UInt16** red, UInt16** green, UInt16** blue, UInt16** histRed,
                      UInt16** histGreen, UInt16** histBlue);
  // Master, red, green, blue.
  void GetMonitorGamma(double* gamma);

  // Stores the record and curves in the target image (refresh: re-render,
  // refresh the view and ask for histograms), then sends the parameters.
  void OnCalcToneCurve(unsigned char refresh);
  // 5903, 5904, 5907 with the target image and the flag.
  void UpdateHistogram(unsigned char flag);

  // The record of the windows: the default record.
  void GetToneInfo(SToneInfo& info);
  static void GetDefaultToneInfo(SToneInfo& info);
  // Version 8, the tag of the colour mode, and the windows' settings (the
  // grey point, presets, channel words and inverse gammas not compared).
  bool EqualToneInfo(const SToneInfo& info);
  // Loads a record into the windows. A wrong version is refused (false,
  // nothing sent); a record other than the defaults throws
  // kErrToneToolsUnavailable.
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
  bool CalcToneDisabled() const { return mCalcToneDisabled.Get() > 0; }
  void SendToneParam();

  CImage* mTargetImage = nullptr;
  CImageView* mTargetView = nullptr;
  short mActiveChannel = 0;
  // Full red, green, blue; gamma-only red, green, blue; the neutral curve.
  std::unique_ptr<UInt16[]> mCurves[7];
  FSSpec mLastAccSpec{};
  CRefCount mCalcToneDisabled;
  CRefCount mSetToneDisabled;
  CRefCount mAutoToneDisabled;
  SToneParam mDefaultParam{};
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
