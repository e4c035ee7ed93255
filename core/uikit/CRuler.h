// The rulers beside the preview pane: horizontal above it or vertical at
// its side, in inches, centimetres or image pixels at the preview's zoom.
// A ruler's image is as long as the followed view's and scrolls with it;
// while the preview is in its crop state a dotted line follows the mouse.
//
// Every ruler alive is in sSiblings, so that they agree on one label step
// (sLabelAdjust) when the preview is zoomed far out: a pixel or centimetre
// ruler that needs a larger step raises it and redraws the others.
//
// A ruler whose window has not yet set the view dpi and zoom, or a pixel
// ruler without a resolution, draws its background only.
#pragma once

#include "platform/classlib/LPeriodical.h"
#include "platform/classlib/LView.h"
#include "platform/classlib/TArray.h"

enum ERulerType : SInt32 { rulerType_Horizontal = 0, rulerType_Vertical = 1 };
enum ERulerUnits : SInt32 { rulerUnit_Pixels = 0, rulerUnit_Inches = 1, rulerUnit_Centimeters = 2 };

class CRuler : public LView, public LPeriodical {
 public:
  static constexpr ResIDT kLabelTraitsID = 16007;

  CRuler(const SPaneInfo& inPaneInfo, const SViewInfo& inViewInfo, LView* inFollowedView,
         ERulerType inType);
  ~CRuler() override;

  ERulerUnits GetUnit() const { return mUnit; }
  void SetUnit(ERulerUnits inUnit) { mUnit = inUnit; }
  SInt16 GetResolution() const { return mResolution; }
  void SetResolution(SInt16 inDPI) { mResolution = inDPI; }
  void SetViewDPI(double inDPI) { mViewDPI = inDPI; }
  void SetZoom(double inZoom) { mZoom = inZoom; }
  // The label step of a vertical centimetre ruler; 0 lets it choose.
  void SetLabel(SInt32 inStep) { mLabelStep = inStep; }
  SInt16 GetMouseMark() const { return mMouseMark; }

  // Matches the image to the followed view's length and scroll position.
  void AdjustRuler(Boolean inRefresh);
  // The mouse line to a port point's place along the ruler, or away when
  // the point is outside the followed view or the ruler is inactive.
  void SetMousePosition(const Point& inPortPoint);
  void SpendTime(const EventRecord& inEvent) override;
  void RefreshSiblingRuler();
  void DrawLabel(StringPtr inText, SInt16 inH, SInt16 inV, SInt16 inJust);
  void DrawMousePosition(SInt16 inMark);

  static TArray<CRuler*> sSiblings;
  static SInt32 sLabelAdjust;

 protected:
  void DrawSelf() override;
  void FinishCreateSelf() override;
  virtual void DrawHorizontalPixelRuler();
  virtual void DrawHorizontalInchRuler();
  virtual void DrawHorizontalCentimeterRuler();
  virtual void DrawVerticalPixelRuler();
  virtual void DrawVerticalInchRuler();
  virtual void DrawVerticalCentimeterRuler();

 private:
  // The three units, along either axis.
  void DrawPixelTicks();
  void DrawInchTicks();
  void DrawCentimeterTicks();
  // A tick of n·q from the far edge at p, and a label beside it.
  void Tick(double p, SInt32 n);
  void Label(double p, SInt32 number);
  SInt32 Length() const;
  SInt16 Thickness() const;
  // Raises the shared label step to a, redrawing the other rulers.
  void RaiseLabelAdjust(SInt32 a);

  LView* mFollowedView = nullptr;
  ERulerType mType = rulerType_Horizontal;
  ERulerUnits mUnit = rulerUnit_Pixels;
  SInt16 mResolution = 0;
  double mViewDPI = 0.0;
  double mZoom = 0.0;
  SInt16 mMouseMark = -1;
  SInt32 mLabelStep = 0;

 public:
  // The label step the window chose for a vertical centimetre ruler.
  SInt32 GetLabel() const { return mLabelStep; }
};
