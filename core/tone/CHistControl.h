// The strip of three handles under the histogram of the levels window: the
// shadow (black point), midtone and highlight (white point), each a level
// 0..255. A drag moves its handle within fixed gaps to the others, the
// midtone follows the outer handles keeping its relative place, and every
// step is broadcast. Layout class "HstC".
#pragma once

#include "platform/MacTypes.h"
#include "platform/classlib/LBroadcaster.h"
#include "platform/classlib/LView.h"
#include "platform/quickdraw/Icons.h"

class LStream;

class CHistControl : public LView, public LBroadcaster {
 public:
  static constexpr ClassIDT class_ID = Fcc("HstC");
  static constexpr MessageT msg_ShadowChanged = Fcc("Shch");
  static constexpr MessageT msg_MidtoneChanged = Fcc("Mich");
  static constexpr MessageT msg_HighlightChanged = Fcc("Hich");
  static constexpr MessageT msg_DragEnded = Fcc("Hsch");
  static constexpr long kShadowIconID = 20108;
  static constexpr long kMidtoneIconID = 20109;
  static constexpr long kHighlightIconID = 20110;

  explicit CHistControl(LStream* inStream);
  ~CHistControl() override;

  UInt8 GetShadow() const { return mShadow; }
  UInt8 GetMidtone() const { return mMidtone; }
  UInt8 GetHighlight() const { return mHighlight; }
  double GetMidtoneRatio() const { return mRatio; }
  // With recompute, the midtone ratio follows the three levels (a ratio
  // that would be 0 or not a number keeps the previous one).
  void SetMidtone(UInt8 level, UInt8 recompute);
  // With keep, the midtone follows to keep its ratio and "Mich" is heard.
  void SetShadow(UInt8 level, UInt8 keep);
  void SetHighlight(UInt8 level, UInt8 keep);

  void GetHandleRect(Rect& outRect, UInt8 level) const;
  // The level at a horizontal position, and the position of a level.
  UInt8 DPtoLP(SInt16 x) const;
  SInt16 DPtoLP(UInt8 level) const;

  void StartTrack(const Point& inPoint);
  void ContinueTrack(const Point& inPoint);
  void EndTrack(const Point& inPoint);

 protected:
  void ClickSelf(const SMouseDownEvent& inMouseDown) override;
  void DrawSelf() override;
  // Throws the memory error (-108 when none is reported) without one of
  // the icons 20108 to 20110.
  void FinishCreateSelf() override;
  void EnableSelf() override;
  void DisableSelf() override;
  void ActivateSelf() override;
  void DeactivateSelf() override;

 private:
  enum : UInt32 { drag_None, drag_Shadow, drag_Midtone, drag_Highlight };
  // The 16 x 16 square a handle is drawn and hit in.
  Rect HandleSquare(UInt8 level) const;
  void KeepMidtone();
  void SetTransform(IconTransformType transform);

  UInt8 mShadow = 0;
  UInt8 mMidtone = 128;
  UInt8 mHighlight = 255;
  // That of the initial levels until the window sets its own.
  double mRatio = 255.0 / 128.0;
  UInt32 mDragMode = drag_None;
  IconRef mShadowIcon = nullptr;  // the registry owns the icons
  IconRef mMidtoneIcon = nullptr;
  IconRef mHighlightIcon = nullptr;
  UInt32 mTransform = kTransformNone;
};
