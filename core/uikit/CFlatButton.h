// The flat toolbar button ("fBut" in layouts, drawn by "iFbt"): only its
// graphic on the enclosing view's background until the mouse comes over it,
// then a thin light bevel; sunken and darkened while pressed. It follows the
// mouse itself as a repeater, so it needs no mouse-moved events, and it can
// show another icon while the mouse is over it.
#pragma once

#include "platform/classlib/LBevelButton.h"
#include "platform/classlib/LGABevelButtonImp.h"
#include "platform/classlib/LPeriodical.h"
#include "platform/quickdraw/Icons.h"

class CFlatButton : public LBevelButton, public LPeriodical {
 public:
  static constexpr ClassIDT class_ID = Fcc("fBut");

  // The bevel button's layout data, then options, the normal, hover and
  // alternate hover icon ids and the icon size (1: 32 x 32, else 16 x 16).
  CFlatButton(LStream* inStream, ClassIDT inImpID);
  ~CFlatButton() override;

  void SpendTime(const EventRecord& inMacEvent) override;

  Boolean IsHovering() const { return mHover; }
  UInt16 GetOptions() const { return mOptions; }
  SInt16 GetIconSize() const { return mIconSize; }
  IconRef GetNormalIcon() const { return mNormalIcon; }
  IconRef GetHoverIcon() const { return mHoverIcon; }
  IconRef GetAltHoverIcon() const { return mAltHoverIcon; }

 protected:
  void FinishCreateSelf() override;

 private:
  friend class CFlatButtonImp;

  UInt16 mOptions = 0;
  RGBColor mHoverLight, mHoverCorner, mHoverDark;
  RGBColor mPushedLight, mPushedCorner, mPushedDark;
  Boolean mHover = false;
  // The icon registry's; never released here.
  IconRef mNormalIcon = nullptr;
  IconRef mHoverIcon = nullptr;
  SInt16 mIconSize = 0;
  IconRef mAltHoverIcon = nullptr;
};

class CFlatButtonImp : public LGABevelButtonImp {
 public:
  static constexpr ClassIDT class_ID = Fcc("iFbt");

  explicit CFlatButtonImp(LStream* inStream = nullptr);
  ~CFlatButtonImp() override;

  void DoneTracking(SInt16 inHotSpot, Boolean inGoodTrack) override;
  // "cont" with an icon reference becomes the button's normal icon.
  void SetDataTag(SInt16 inPartCode, FourCharCode inTag, Size inDataSize, void* inDataPtr) override;
  // A flat button has no menu: "mhnd" answers nothing.
  void GetDataTag(SInt16 inPartCode, FourCharCode inTag, Size inBufferSize, void* inBuffer,
                  Size* outDataSize = nullptr) const override;
  Boolean GetForeAndBackColors(RGBColor* outForeColor, RGBColor* outBackColor) const override;

  void CalcLocalGraphicRect(Rect& outRect) override;
  void AdjustTransform(Boolean inMouseInButton, Boolean inRedrawIcon) override;
  void DrawGraphic(SInt16 inDepth) override;
  void DrawBevelButtonNormalColor() override;
  void DrawBevelButtonPushedColor() override;
  void DrawBevelButtonDimmedColor() override;
  void WipeGraphic() override;
  void WipeTitle() override;

  virtual void DrawIconRef(SInt16 inDepth);

 protected:
  Boolean DrawsPushedFace() const override;

 private:
  CFlatButton* Button() const;
  // The enclosing view's colours, and the rectangle erased in them.
  void EraseToBackground(const Rect& inRect) const;
  void DrawBevel(Rect& ioRect, const RGBColor& topLeft, const RGBColor& corner,
                 const RGBColor& bottomRight) const;
  void Wipe(Rect inRect);
};

// Registers "fBut" (built with "iFbt") and "iFbt".
void RegisterFlatButton();
