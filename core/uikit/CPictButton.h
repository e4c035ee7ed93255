// The picture button ("pBut" in layouts): a push button drawn from a
// picture, of which only the part that a black-and-white mask picture marks
// black is live. Only that hot part takes clicks (by its bounding
// rectangle), carries the title and shows the pressed and dimmed looks;
// the rest of the picture is drawn unchanged while the button can be used.
#pragma once

#include "platform/classlib/LControl.h"
#include "platform/quickdraw/Regions.h"

class CPictButton : public LControl {
 public:
  static constexpr ClassIDT class_ID = Fcc("pBut");

  enum : UInt16 { kLookNormal = 0, kLookDimmed = 1, kLookPressed = 0x4000 };

  // The control's layout data, then the picture id, the mask picture id,
  // the title's text traits id and the title.
  explicit CPictButton(LStream* inStream);
  ~CPictButton() override;

  Boolean PointIsInFrame(SInt32 inHoriz, SInt32 inVert) const override;

  UInt16 GetLook() const { return mLook; }
  // The hot part in the picture's own coordinates; null without a mask.
  RgnHandle GetHotRegion() const { return mHotRgn; }

 protected:
  void DrawSelf() override;
  void ActivateSelf() override;
  void DeactivateSelf() override;
  void EnableSelf() override;
  void DisableSelf() override;
  Boolean PointInHotSpot(Point inLocal, SInt16 inHotSpot) const override;
  void HotSpotResult(SInt16 inHotSpot) override;
  void HotSpotAction(SInt16 inHotSpot, Boolean inCurrInside, Boolean inPrevInside) override;

  virtual void DrawGraphic();
  virtual void DrawTitle(const Rect& inRect);

 private:
  void SetLook(UInt16 inLook);

  SInt16 mPictID = 0;
  RgnHandle mHotRgn = nullptr;
  UInt16 mLook = kLookNormal;
  Str255 mTitle{};
  SInt16 mTextTraitsID = 0;
};
