// The base of the six floating tone windows and the six windows' classes.
// The base binds a window to the tone model and the main window, keeps the
// latent flag the main window reopens windows by, and routes the common
// controls ("Chnl", "Rset", "Clse", "vExp"), each skipped when missing.
//
// Brightness and contrast, gamma and the tone curve are built; the levels,
// threshold and final-review windows are missing from this build: making one
// throws kErrToneToolsUnavailable before anything of the window exists.
#pragma once

#include "core/base/MessageQueue.h"
#include "core/tone/CAdvTone.h"
#include "core/uikit/CBalloon.h"
#include "core/uikit/CVXWindow.h"
#include "platform/classlib/LBroadcaster.h"

class CCurveEditView;
struct SConfParam;
class CVellumixUI;
class CVXSlider;

class CToneWindow : public CVXWindow, public LListener {
 public:
  explicit CToneWindow(LStream* inStream);
  ~CToneWindow() override;

  // Stores both, then InitializeSelf.
  virtual void Initialize(CAdvTone* tone, CVellumixUI* mainUI);
  void ListenToMessage(MessageT message, void* param) override;
  // The channel popup's menu by tone mode; nothing without "Chnl".
  virtual void ChangeToneMode(unsigned char color);
  virtual void InitializeSelf() {}
  virtual void RecomputeCurve() {}
  // -1 toggles; nothing without "vExp".
  virtual void OnExpandView(long expand);
  virtual void OnChannel(long) {}
  virtual void OnReset() {}
  // Hides the window.
  virtual void OnClose();

  void SetLatentVisible(unsigned char visible) { mLatentVisible = visible != 0; }
  bool GetLatentVisible() const { return mLatentVisible; }
  void ExpandView(unsigned char expand) { OnExpandView(expand ? 1 : 0); }
  // The expand control's state; false without one.
  bool IsViewExpanded();

 protected:
  // The latent flag is cleared, then the window shows.
  void ShowSelf() override;

  CVellumixUI* mMainUI = nullptr;
  CAdvTone* mAdvTone = nullptr;
  bool mLatentVisible = false;

  // ---- Frame behaviour shared by the windows ----
 public:
  // Posts 1102 at once while a user interface is up and none is pending.
  static void PostToneChange();
  // Hides while the user interface stays; closes when it is closing.
  void AttemptClose() override;
  // A pending edit is confirmed first; a refused one keeps the window open.
  void ClickInGoAway(const EventRecord& event) override;

 protected:
  // The main window's first sub-commander takes the keyboard.
  void HideSelf() override;
  // Posts an apply message at once unless one is pending.
  static void PostApply(SInt32 message);
  // A control's value set without its broadcast; nothing without the pane.
  void SetQuietValue(PaneIDT pane, SInt32 value);
  // The common queue messages: 5300 tone mode, 5301 show, 5302 hide.
  bool HandleWindowMessage(SInt32 message, unsigned long p1);
  // Those of an adjusting window: its apply and reset numbers, 5200 a
  // record (p2: the window takes the record's channel), and the common ones.
  void HandleAdjustingMessage(SInt32 message, unsigned long p1, unsigned long p2, SInt32 apply,
                              SInt32 reset);
  virtual void ApplyActiveChannel() {}
  virtual void LoadToneInfo(const SToneInfo& /*info*/, bool /*withChannel*/) {}
  // The channel popup to a channel (0 master), heard as the user's choice.
  void ShowChannel(short channel);
  // A channel number of the windows (0 to 3); anything else is the master.
  static short ToneChannel(long channel) {
    return channel >= 0 && channel < kToneChannels ? short(channel) : short(0);
  }
  // The confirmed field's pane id, 0 without one.
  static PaneIDT ConfirmedField(const SConfParam* confirm);

  // The help tags, made once by InitializeSelf.
  CBalloon* mBalloon = nullptr;
};

// Built: brightness and contrast, gamma, the tone curve; the others' constructors throw.
class CBriContWindow : public CToneWindow, public CMessageHandler, public CBalloonHandler {
 public:
  static constexpr ClassIDT class_ID = Fcc("BrCn");
  explicit CBriContWindow(LStream* inStream);
  void HandleMessage(SInt32 message, unsigned long p1, unsigned long p2) override;

  // The stored values of a channel (master, red, green, blue).
  SInt32 GetBrightness(short channel) const;
  SInt32 GetContrast(short channel) const;

  // ---- The window's own operations ----
  void ListenToMessage(MessageT message, void* param) override;
  void InitializeSelf() override;
  void RecomputeCurve() override;
  void OnChannel(long value) override;
  void OnReset() override;
  void CalcCurveFromBC(short channel, unsigned char refresh);
  // With now the curve follows at once, else 5050 is posted.
  void SetBrightnessContrast(short channel, unsigned long brightness, unsigned long contrast,
                             unsigned char now, unsigned char refresh);
  void UpdateBCControls(short channel);
  // True when the field's text is refused.
  unsigned char OnBrightnessEdit(unsigned char byUser);
  unsigned char OnContrastEdit(unsigned char byUser);
  short GetActiveChannel() const { return short(mActiveChannel); }

 protected:
  void FinishCreateSelf() override;

 private:
  void OnBrightnessContrast();
  void OnConfirmDescriptor(void* param);
  void ApplyActiveChannel() override;
  void LoadToneInfo(const SToneInfo& info, bool withChannel) override;
  void OnBrightnessArrow(unsigned long value);
  void OnContrastArrow(unsigned long value);
  // Both edits: the field's number (value minus 128) for one of the values.
  unsigned char OnValueEdit(PaneIDT field, bool brightness, unsigned char byUser);

  SInt32 mBrightness[4] = {128, 128, 128, 128};
  SInt32 mContrast[4] = {128, 128, 128, 128};
  UInt16 mActiveChannel = 0;
  CVXSlider* mBrightnessSlider = nullptr;
  CVXSlider* mContrastSlider = nullptr;
};

class CGammaWindow : public CToneWindow, public CMessageHandler, public CBalloonHandler {
 public:
  static constexpr ClassIDT class_ID = Fcc("Gama");
  explicit CGammaWindow(LStream* inStream);
  void HandleMessage(SInt32 message, unsigned long p1, unsigned long p2) override;

  // The stored gamma of a channel, two decimals.
  double GetGamma(short channel) const;

  // ---- The window's own operations ----
  void ListenToMessage(MessageT message, void* param) override;
  void InitializeSelf() override;
  void RecomputeCurve() override;
  void OnChannel(long value) override;
  void OnReset() override;
  void CalcCurveFromGamma(short channel, unsigned char refresh);
  // Both values rounded to two decimals; with now the curve follows at once,
  // else 5051 is posted.
  void SetGamma(short channel, double value, unsigned char isInverse, unsigned char now,
                unsigned char refresh);
  void UpdateGammaControls(short channel);
  // True when the field's text is refused.
  unsigned char OnGammaMGEdit(unsigned char byUser);
  unsigned char OnGammaSGEdit(unsigned char byUser);
  void OnGammaMGArrow(long direction);
  void OnGammaSGArrow(long direction);
  double GetInverseGamma(short channel) const { return mInverse[channel & 3]; }
  short GetActiveChannel() const { return short(mActiveChannel); }

 protected:
  void FinishCreateSelf() override;

 private:
  void OnGamma();
  void OnConfirmDescriptor(void* param);
  unsigned char OnValueEdit(PaneIDT field, bool inverse, unsigned char byUser);
  void OnArrow(PaneIDT arrow, bool inverse, long direction);
  void ApplyActiveChannel() override;
  void LoadToneInfo(const SToneInfo& info, bool withChannel) override;

  double mGamma[4] = {1.8, 1.0, 1.0, 1.0};
  double mInverse[4] = {0.56, 1.0, 1.0, 1.0};
  UInt16 mActiveChannel = 0;
  CVXSlider* mGammaSlider = nullptr;
};

class CHistWindow : public CToneWindow, public CMessageHandler, public CBalloonHandler {
 public:
  static constexpr ClassIDT class_ID = Fcc("Hist");
  explicit CHistWindow(LStream* inStream);
  void HandleMessage(SInt32 message, unsigned long p1, unsigned long p2) override;
  void OnPointChanging(Point* point);
  void OnPointSelected(const TRect<double>& area);

  // The stored points of a channel.
  UInt32 GetBlackPoint(short channel) const;
  UInt32 GetMiddlePoint(short channel) const;
  UInt32 GetWhitePoint(short channel) const;
  UInt32 GetGrayPoint(short channel) const;
};

class CToneCurveWindow : public CToneWindow, public CMessageHandler, public CBalloonHandler {
 public:
  static constexpr ClassIDT class_ID = Fcc("TCrv");
  explicit CToneCurveWindow(LStream* inStream);
  void HandleMessage(SInt32 message, unsigned long p1, unsigned long p2) override;

  // The curve editor holding the four channels' points; the preset menu's
  // value of a channel.
  CCurveEditView* GetCurveEditView() const;
  UInt16 GetPresetChoice(short channel) const;

  // ---- The window's own operations ----
  void ListenToMessage(MessageT message, void* param) override;
  void InitializeSelf() override;
  void RecomputeCurve() override;
  void OnChannel(long value) override;
  void OnReset() override;
  // A preset of the popup on the active channel (1 straight, 2-4 presets).
  void OnSpecialToneCurve(long value);
  // An edit of the curve began: the popup shows 5, the curve stays.
  void OnCutomCurve();
  short GetActiveChannel() const { return short(mActiveChannel); }

 protected:
  void FinishCreateSelf() override;

 private:
  // The channel emptied to the two end points.
  void StraightLine(short channel);
  void Recalculate();
  void ApplyActiveChannel() override { Recalculate(); }
  void LoadToneInfo(const SToneInfo& info, bool withChannel) override;

  UInt16 mPresetChoice[4] = {1, 1, 1, 1};
  UInt16 mActiveChannel = 0;
  CCurveEditView* mCurveEdit = nullptr;
};

class CHalftoneWindow : public CToneWindow, public CMessageHandler, public CBalloonHandler {
 public:
  static constexpr ClassIDT class_ID = Fcc("Hftn");
  explicit CHalftoneWindow(LStream* inStream);
  void HandleMessage(SInt32 message, unsigned long p1, unsigned long p2) override;
  // The threshold slider; without apply the change is applied later.
  void SetThreshold(unsigned long value, unsigned char apply);
};

class CAfterHistWindow : public CToneWindow, public CMessageHandler, public CBalloonHandler {
 public:
  static constexpr ClassIDT class_ID = Fcc("AHst");
  explicit CAfterHistWindow(LStream* inStream);
  void HandleMessage(SInt32 message, unsigned long p1, unsigned long p2) override;
  void OnShowPixel(Point* point);
};
