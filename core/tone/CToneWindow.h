// The base of the six floating tone windows and the six windows' classes.
// The base binds a window to the tone model and the main window, keeps the
// latent flag the main window reopens windows by, and routes the common
// controls ("Chnl", "Rset", "Clse", "vExp"), each skipped when missing.
//
// The six windows are missing from this build: making one throws
// kErrToneToolsUnavailable before anything of the window exists. The main
// window keeps their pointers (null) and deletes them.
#pragma once

#include "core/base/MessageQueue.h"
#include "core/tone/CAdvTone.h"
#include "core/uikit/CBalloon.h"
#include "core/uikit/CVXWindow.h"
#include "platform/classlib/LBroadcaster.h"

class CCurveEditView;
class CVellumixUI;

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
};

// Each window's constructor throws kErrToneToolsUnavailable.
class CBriContWindow : public CToneWindow, public CMessageHandler, public CBalloonHandler {
 public:
  static constexpr ClassIDT class_ID = Fcc("BrCn");
  explicit CBriContWindow(LStream* inStream);
  void HandleMessage(SInt32 message, unsigned long p1, unsigned long p2) override;

  // The stored values of a channel (master, red, green, blue).
  SInt32 GetBrightness(short channel) const;
  SInt32 GetContrast(short channel) const;
};

class CGammaWindow : public CToneWindow, public CMessageHandler, public CBalloonHandler {
 public:
  static constexpr ClassIDT class_ID = Fcc("Gama");
  explicit CGammaWindow(LStream* inStream);
  void HandleMessage(SInt32 message, unsigned long p1, unsigned long p2) override;

  // The stored gamma of a channel, two decimals.
  double GetGamma(short channel) const;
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
