// The advanced panel's image corrections and device settings: descreen,
// unsharp mask, dust removal, faded-colour restoration, grain correction,
// calibration, high-quality film preview, automatic tone, the film exposure
// controls and the hand-off to and from the preferences window. It answers
// the information palette's correction rows.
//
// Module state: sPageAdvanced and sMainUI name the one page and main window
// while a controller lives (main thread only).
#pragma once

#include "core/base/MessageQueue.h"
#include "core/device/ScanTypes.h"
#include "core/uikit/CInfoWindow.h"
#include "core/uikit/SPrefsData.h"
#include "platform/classlib/LBroadcaster.h"

class CImage;
class CImageView;
class CPageAdvanced;
class CVellumixUI;
struct SConfParam;

class CAdvImage : public LListener, public CMessageHandler, public CInfoProvider {
 public:
  explicit CAdvImage(CPageAdvanced* inPage);
  ~CAdvImage() override;

  void ListenToMessage(MessageT inMessage, void* ioParam) override;
  void HandleMessage(SInt32 inMessage, unsigned long inP1, unsigned long inP2) override;
  Boolean GetInfo(EInfoTag inTag, unsigned char* outCaption, unsigned char* outValue, long* outHide,
                  long* outDisable, long* outTruncate) override;

  static CPageAdvanced* sPageAdvanced;
  static CVellumixUI* sMainUI;

  void Initialize();

  // ---- Corrections: popup positions count from 1 ----
  void OnFilterDescreen(long inPosition, bool inWarn);
  void OnFilterUnSharp(long inPosition, bool inWarn, bool inQuiet);
  void OnRemoveDust(long inPosition);
  void OnGercC(long inPosition);
  void OnGercG(long inPosition);
  void OnCalibrateEveryScan(long inPosition);
  void OnHighQualityMode(unsigned long inPosition);
  void OnColorSetting(EColorSetting inSetting);
  void AutoToneOnorReset(long inPosition);
  void OnCalibration();
  void DoSetLampOffCount();

  // ---- Film exposure ----
  void OnAutoGain(unsigned char inAutomatic, CImageView* inView, unsigned char inLivePreview,
                  unsigned char inUpdate);
  short OnAutoGainSpin(long inRatio, CImage* inImage, CImageView* inView,
                       unsigned char inLivePreview);
  UInt8 OnAutoGainEdit(unsigned char inByUser);
  void OnConfirmDescriptor(SConfParam* ioParam);
  void SetAGToAllImage(const void* inAutoGain, unsigned char inLivePreview, unsigned char inRedraw);
  void OnSaveAGData(unsigned char inHold, unsigned char inUpdate);

  // ---- Preferences ----
  void GetPrefsData(SPrefsData& outData);
  void OnPreferences();
  void OnApplyPreferences(SPrefsData const& inData);

 private:
  // The thumbnail-size preference as it was when the preferences opened.
  [[maybe_unused]] UInt32 mPrefsThumbnailSize = 0;

 public:
  // Posted to every handler after an exposure change; nothing handles it,
  // but while it is queued the window's shield holds the user's input.
  static constexpr SInt32 kMsgExposurePending = 2004;
  // The exposure controls' broadcasts; false for any other message.
  bool ListenToExposure(MessageT inMessage, void* ioParam);
};
