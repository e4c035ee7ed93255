// Panes: rectangles in a window, nested in views.
//
// Coordinates. Global: the screen. Port: the window's content, origin at its
// top left; pane frames are stored in port coordinates. Local: for a view,
// its image coordinates (the image's top left is (0,0) and lies at a port
// position that scrolling moves); for a plain pane, its superview's local
// coordinates. Layout frames are given in the superview's image coordinates.
//
// States. Visible, enabled and active are each on, latent or off. A pane
// that is on under a superview that is not on is latent. Turning a pane on
// under an on superview also turns on its latent subpanes; ShowSelf,
// EnableSelf or ActivateSelf runs exactly once for each pane that changes.
// Turning off mirrors this (HideSelf, DisableSelf, DeactivateSelf).
//
// Drawing: Refresh adds the pane's revealed rectangle to the window's invalid
// region; the next update pass (or LWindow::UpdatePort) draws that region:
// each pane under it is focused (origin at its local coordinates, clipped to
// its revealed rectangle and the region), takes its fore and back colours
// (ApplyForeAndBackColors), then 811 goes to its attachments and DrawSelf
// runs.
// Clicks: 812 to the attachments, then ClickSelf.
#pragma once

#include "platform/classlib/ClassLibTypes.h"
#include "platform/classlib/LAttachment.h"
#include "platform/classlib/LStream.h"
#include "platform/quickdraw/ColorTables.h"
#include "platform/windowmgr/Ports.h"

class LView;
class LWindow;

// A pane described in code: the pane fields of a layout. left and top are
// in the superview's image coordinates; a null superview leaves the pane
// outside any view.
struct SPaneInfo {
  PaneIDT paneID = 0;
  SInt16 width = 0;
  SInt16 height = 0;
  Boolean visible = true;
  Boolean enabled = true;
  SBooleanRect bindings{false, false, false, false};
  SInt32 left = 0;
  SInt32 top = 0;
  SInt32 userCon = 0;
  LView* superView = nullptr;
};

class LPane : public virtual LAttachable {
 public:
  static constexpr ClassIDT class_ID = Fcc("pane");

  LPane();
  // Reads the 'pane' layout fields; the pane goes inside the default view
  // (the reanimator's current container), framed in its image coordinates.
  explicit LPane(LStream* inStream);
  // A pane made in code, as a layout with those fields would make it.
  explicit LPane(const SPaneInfo& inPaneInfo);
  ~LPane() override;

  // The click count of the mouse-down being handled (2 for a double click).
  static SInt16 GetClickCount();

  PaneIDT GetPaneID() const { return mPaneID; }
  void SetPaneID(PaneIDT id) { mPaneID = id; }
  // This pane when its id matches (views search their subpanes depth first).
  virtual LPane* FindPaneByID(PaneIDT id);
  SInt32 GetUserCon() const { return mUserCon; }
  void SetUserCon(SInt32 userCon) { mUserCon = userCon; }
  ResIDT GetTextTraitsID() const { return mTextTraitsID; }
  void SetTextTraitsID(ResIDT id) { mTextTraitsID = id; }

  // Containment.
  LView* GetSuperView() const { return mSuperView; }
  // Moves the pane into view (or out of any with null), keeping its port
  // position; states follow the new superview's.
  virtual void PutInside(LView* view, Boolean orient = true);
  virtual WindowRef GetMacWindow() const;
  CGrafPtr GetMacPort() const;
  static LView* GetDefaultView();
  static void SetDefaultView(LView* view);

  // Geometry.
  void GetFrameSize(SDimension16& outSize) const { outSize = mFrameSize; }
  void GetFrameLocation(SPoint32& outLocation) const { outLocation = mFrameLocation; }
  void GetFrameBinding(SBooleanRect& outBinding) const { outBinding = mFrameBinding; }
  void SetFrameBinding(const SBooleanRect& binding) { mFrameBinding = binding; }
  // False when the frame does not fit 16-bit coordinates (the rectangle is
  // then clipped to them).
  virtual Boolean CalcPortFrameRect(Rect& outRect) const;
  virtual Boolean CalcLocalFrameRect(Rect& outRect) const;
  virtual void PortToLocalPoint(Point& ioPoint) const;
  virtual void LocalToPortPoint(Point& ioPoint) const;
  virtual void ResizeFrameBy(SInt16 widthDelta, SInt16 heightDelta, Boolean refresh);
  void ResizeFrameTo(SInt16 width, SInt16 height, Boolean refresh);
  virtual void MoveBy(SInt32 horizDelta, SInt32 vertDelta, Boolean refresh);
  // Places the frame's top left at (h, v) of the superview's frame, or of
  // its image.
  void PlaceInSuperFrameAt(SInt32 h, SInt32 v, Boolean refresh);
  void PlaceInSuperImageAt(SInt32 h, SInt32 v, Boolean refresh);
  // The superview's frame changed size: bound sides follow.
  virtual void AdaptToSuperFrameSize(SInt32 widthDelta, SInt32 heightDelta, Boolean refresh);
  // Everything in the superview's image moved by (h, v) in port coordinates.
  virtual void AdaptToSuperScroll(SInt32 horizDelta, SInt32 vertDelta);
  // Port coordinates.
  virtual Boolean PointIsInFrame(SInt32 h, SInt32 v) const;
  virtual Boolean Contains(SInt32 h, SInt32 v) const;
  virtual Boolean IsHitBy(SInt32 h, SInt32 v);
  // The frame within the superview's revealed rectangle, in port
  // coordinates; false when nothing is revealed.
  virtual Boolean GetRevealedRect(Rect& outRect) const;
  // The revealed rectangle when the pane is visible (or when okIfHidden).
  Boolean CalcPortExposedRect(Rect& outRect, bool okIfHidden = false) const;

  // States.
  virtual void Show();
  virtual void Hide();
  Boolean IsVisible() const { return mVisible == triState_On; }
  ETriState GetVisibleState() const { return mVisible; }
  virtual void Enable();
  virtual void Disable();
  Boolean IsEnabled() const { return mEnabled == triState_On; }
  ETriState GetEnabledState() const { return mEnabled; }
  virtual void Activate();
  virtual void Deactivate();
  Boolean IsActive() const { return mActive == triState_On; }
  ETriState GetActiveState() const { return mActive; }
  // The superview turned on or off: latent panes follow it.
  virtual void SuperShow();
  virtual void SuperHide();
  virtual void SuperEnable();
  virtual void SuperDisable();
  virtual void SuperActivate();
  virtual void SuperDeactivate();

  // Drawing. Rectangles and regions of the refresh calls are in port
  // coordinates.
  virtual void Refresh();
  virtual void RefreshRect(const Rect& inRect);
  virtual void RefreshRgn(RgnHandle inRegion);
  // The region is in port coordinates; null draws the whole pane.
  virtual void Draw(RgnHandle inSuperDrawRgn);
  // Makes the window's port current with its origin at this pane's local
  // coordinates, clipped to the revealed rectangle; false when nothing shows.
  virtual Boolean FocusDraw(LPane* inSubPane = nullptr);
  virtual Boolean FocusExposed(Boolean inAlwaysFocus = false);
  // The colours the pane draws with: the superview's unless a pane says
  // otherwise; black on white at the top.
  virtual void GetForeAndBackColors(RGBColor* outFore, RGBColor* outBack) const;
  virtual void ApplyForeAndBackColors() const;

  // Clicks.
  virtual void Click(SMouseDownEvent& inMouseDown);
  // The mouse is over the pane with the button up (the window asks the
  // deepest pane under it on every pump pass): AdjustMouseSelf sets the
  // cursor. The region is for a caller that tracks where the cursor holds;
  // the kit passes null.
  virtual void AdjustMouse(Point inPortPt, const EventRecord& inMacEvent, RgnHandle ioMouseRgn);

  // Values and texts (controls and captions give them meaning).
  virtual SInt32 GetValue() const { return 0; }
  virtual void SetValue(SInt32) {}
  virtual StringPtr GetDescriptor(Str255 outDescriptor) const;
  virtual void SetDescriptor(ConstStringPtr) {}

  // After the reanimator built the pane and everything inside it.
  virtual void FinishCreate();

 protected:
  virtual void FinishCreateSelf() {}
  virtual void DrawSelf() {}
  virtual void ClickSelf(const SMouseDownEvent&) {}
  // The arrow.
  virtual void AdjustMouseSelf(Point inPortPt, const EventRecord& inMacEvent, RgnHandle ioMouseRgn);
  virtual void ShowSelf() {}
  virtual void HideSelf() {}
  virtual void EnableSelf() {}
  virtual void DisableSelf() {}
  virtual void ActivateSelf() {}
  virtual void DeactivateSelf() {}

  // The state a pane that wants to be on takes under the superview.
  ETriState StateUnder(bool superOn) const { return superOn ? triState_On : triState_Latent; }
  bool SuperVisible() const;
  bool SuperEnabled() const;
  bool SuperActive() const;

  PaneIDT mPaneID = 0;
  SDimension16 mFrameSize{0, 0};
  SPoint32 mFrameLocation{0, 0};
  SBooleanRect mFrameBinding{false, false, false, false};
  SInt32 mUserCon = 0;
  ResIDT mTextTraitsID = 0;
  ETriState mVisible = triState_Latent;
  ETriState mEnabled = triState_Latent;
  ETriState mActive = triState_Latent;
  LView* mSuperView = nullptr;

 private:
  friend class LView;
  void PlaceInside(LView* view, SInt32 left, SInt32 top);
  // The pane fields, whether from a layout or a description.
  void TakeFields(SInt32 left, SInt32 top, UInt8 bind, bool visible, bool enabled, LView* super);
};

namespace kit {
// A pane's frame in the local coordinates of another pane (a view's own,
// or a plain pane's superview's).
Rect FrameIn(const LPane* pane, const LPane* view);
}  // namespace kit
