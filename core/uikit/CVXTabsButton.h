// One tab of the driver's tab control and the strip that holds the tabs.
//
// A tab is a two-state control (value 1 selected, 0 not; its value message
// is its identifier). It draws a face between two anti-aliased ends (large
// tabs) in the selected or unselected colour, its icon and title, and casts
// a soft shadow on the strip. A press on an unselected tab pushes it; the
// release inside selects it (SetValue(1) broadcasts the identifier), which
// is the only message a tab sends. East tabs lie in a column and show their
// titles turned a quarter turn clockwise.
//
// The strip (CVXTabsButtonView) clears its area in the colours of the view
// around the tab control and draws each tab's shadow beside and below it.
#pragma once

#include "platform/classlib/LControl.h"
#include "platform/classlib/LGAIconSuiteMixin.h"
#include "platform/classlib/LGATitleMixin.h"
#include "platform/quickdraw/Regions.h"

class CVXTabsButton : public LControl, public LGATitleMixin, public LGAIconSuiteMixin {
 public:
  static constexpr SInt16 kNoIconID = 32767;
  static constexpr SInt16 kLargeThickness = 20;
  static constexpr SInt16 kSmallThickness = 19;

  CVXTabsButton(const SPaneInfo& inPaneInfo, const SControlInfo& inControlInfo,
                ConstStringPtr inTitle, Boolean inHiliteTitle, ResIDT inTextTraitsID,
                SInt16 inIconSuiteID, Boolean inLarge, Boolean inEast, UInt32 inTitleMargin);

  void SetTabsColor(const RGBColor& inSelected, const RGBColor& inUnselected);
  Boolean IsSelected() const { return GetValue() > 0; }
  Boolean IsPushed() const { return mPushed; }
  Boolean WantsLargeTab() const { return mLarge; }
  Boolean IsEast() const { return mEast; }
  Boolean HasIconSuite() const { return mIconSuiteH != nullptr; }
  // The face colour of the look the tab has now.
  RGBColor CalcFaceColor() const;

  void SetValue(SInt32 inValue) override;
  StringPtr GetDescriptor(Str255 outDescriptor) const override;
  void SetDescriptor(ConstStringPtr inDescriptor) override;
  // The tab's shape for large tabs; small tabs answer for their frame.
  Boolean PointIsInFrame(SInt32 inHoriz, SInt32 inVert) const override;

  void CalcTitleRect(Rect& outRect) override;
  void CalcLocalIconRect(Rect& outRect) override;
  void CalcIconLocation(Point& outLocation) override;
  virtual void CalcIconSuiteSize();
  // The face between the ends (large tabs); small tabs leave ioRect alone.
  void CalcTabButtonRect(Rect& ioRect) const;
  // The caller disposes the region; null for small tabs.
  virtual RgnHandle CalcTabButtonRegion() const;
  virtual RgnHandle CalcSmallTabButtonRegion() const { return nullptr; }
  virtual RgnHandle CalcLargeTabButtonRegion() const;
  virtual void SetPushedState(Boolean inPushed);
  // Strip, tab control and the view that holds it; null when one is missing.
  LView* GetTabsPanelSuperView() const;

 protected:
  void DrawSelf() override;
  void ActivateSelf() override;
  void DeactivateSelf() override;
  void EnableSelf() override;
  void DisableSelf() override;
  Boolean PointInHotSpot(Point inLocal, SInt16 inHotSpot) const override;
  void HotSpotAction(SInt16 inHotSpot, Boolean inCurrInside, Boolean inPrevInside) override;
  void DoneTracking(SInt16 inHotSpot, Boolean inGoodTrack) override;
  // A tab tells of its selection through SetValue only.
  void HotSpotResult(SInt16) override {}

  virtual void DrawTabButtonTitle();
  virtual void DrawIconSuite();
  virtual void DrawSmallTabLeftSlope(const RGBColor&, SInt16) {}
  virtual void DrawSmallTabRightSlope(const RGBColor&, SInt16) {}
  virtual void DrawLargeTabTLSlope(const RGBColor& inColor, SInt16 inMode);
  virtual void DrawLargeTabBRSlope(const RGBColor& inColor, SInt16 inMode);

 private:
  RGBColor mSelectedColor{0xFFFF, 0xFFFF, 0xFFFF};
  RGBColor mUnselectedColor{0xFFFF, 0xFFFF, 0xFFFF};
  Boolean mEast = false;
  UInt32 mTitleMargin = 0;
  Boolean mPushed = false;
  Boolean mLarge = false;
};

class CVXTabsButtonView : public LView {
 public:
  CVXTabsButtonView(const SPaneInfo& inPaneInfo, const SViewInfo& inViewInfo);

  // The colours of the view that holds the tab control.
  void ApplyForeAndBackColors() const override;
  virtual void DrawShadow(CVXTabsButton* inTab);

 protected:
  void DrawSelf() override;
};
