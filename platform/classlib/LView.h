// Views: panes that hold subpanes and an image that may be larger than the
// frame and scroll under it.
//
// The image's top left lies at a port position (GetImageLocation); the
// scroll position is how far the frame's top left lies into the image.
// ScrollImageBy(dh, dv) moves the image and every subpane by (-dh, -dv);
// ScrollPinnedImageBy keeps the scroll position within 0..image-frame.
// When the frame changes size, subpanes follow with their bound sides.
// With reconcile overhang on, a frame or image change that leaves the frame
// reaching past the image's end scrolls the image back (never before its
// start). Scroll and image changes tell the superview (SubImageChanged), so
// a scroller keeps its bars in step. A view deletes its subpanes.
#pragma once

#include "platform/classlib/LPane.h"
#include "platform/classlib/TArray.h"

// A view's own fields when it is made in code. An image size of 0 x 0
// takes the frame's size, as in a layout.
struct SViewInfo {
  SDimension32 imageSize{0, 0};
  SPoint32 scrollPos{0, 0};  // where the frame's top left lies in the image
  SPoint32 scrollUnit{1, 1};
  Boolean reconcileOverhang = false;
};

class LView : public LPane {
 public:
  static constexpr ClassIDT class_ID = Fcc("view");

  LView();
  explicit LView(LStream* inStream);
  LView(const SPaneInfo& inPaneInfo, const SViewInfo& inViewInfo);
  ~LView() override;

  // How far one arrow step of a scroller moves the image (pixels, at least 1).
  void GetScrollUnit(SPoint32& outUnit) const { outUnit = mScrollUnit; }
  void SetScrollUnit(const SPoint32& unit);
  Boolean GetReconcileOverhang() const { return mReconcileOverhang; }
  void SetReconcileOverhang(Boolean reconcile);
  // Pulls the image back so the frame does not reach past its end.
  virtual void ReconcileFrameAndImage(Boolean refresh);
  // A subview scrolled or changed its image or frame.
  virtual void SubImageChanged(LView* /*subView*/) {}

  TArray<LPane*>& GetSubPanes() { return mSubPanes; }
  SInt32 CountPanes() const { return mSubPanes.GetCount(); }
  void AddSubPane(LPane* pane);     // at the end (in front)
  void RemoveSubPane(LPane* pane);  // the pane is not deleted

  LPane* FindPaneByID(PaneIDT id) override;
  // The frontmost visible subpane that the port point hits, or null.
  virtual LPane* FindSubPaneHitBy(SInt32 h, SInt32 v) const;
  // The deepest visible pane at the port point (this view when no subpane).
  virtual LPane* FindDeepSubPaneContaining(SInt32 h, SInt32 v) const;

  void GetImageSize(SDimension32& outSize) const { outSize = mImageSize; }
  void GetImageLocation(SPoint32& outLocation) const { outLocation = mImageLocation; }
  void GetScrollPosition(SPoint32& outPosition) const;
  virtual void ResizeImageTo(SInt32 width, SInt32 height, Boolean refresh);
  void ResizeImageBy(SInt32 widthDelta, SInt32 heightDelta, Boolean refresh);
  // Scrolls so that (left, top) of the image is at the frame's top left.
  virtual void ScrollImageTo(SInt32 left, SInt32 top, Boolean refresh);
  virtual void ScrollImageBy(SInt32 leftDelta, SInt32 topDelta, Boolean refresh);
  // As ScrollImageBy, clamped to the image; true when it moved.
  virtual Boolean ScrollPinnedImageBy(SInt32 leftDelta, SInt32 topDelta, Boolean refresh);

  void PortToLocalPoint(Point& ioPoint) const override;
  void LocalToPortPoint(Point& ioPoint) const override;
  // Image coordinates are 32-bit; local ones are the same while the image
  // fits 16-bit coordinates, and otherwise shifted by a multiple of 8192 so
  // that what the frame shows stays within them.
  void ImageToLocalPoint(const SPoint32& image, Point& outLocal) const;
  void LocalToImagePoint(const Point& local, SPoint32& outImage) const;
  void ResizeFrameBy(SInt16 widthDelta, SInt16 heightDelta, Boolean refresh) override;
  void MoveBy(SInt32 horizDelta, SInt32 vertDelta, Boolean refresh) override;
  void AdaptToSuperScroll(SInt32 horizDelta, SInt32 vertDelta) override;

  void Show() override;
  void Hide() override;
  void Enable() override;
  void Disable() override;
  void Activate() override;
  void Deactivate() override;
  void SuperShow() override;
  void SuperHide() override;
  void SuperEnable() override;
  void SuperDisable() override;
  void SuperActivate() override;
  void SuperDeactivate() override;

  void Draw(RgnHandle inSuperDrawRgn) override;
  void Click(SMouseDownEvent& inMouseDown) override;

 protected:
  // Controls are views made from the pane fields alone: their image is their
  // frame.
  struct PaneFieldsOnly {};
  LView(LStream* inStream, PaneFieldsOnly);

  // Moves the image (and the subpanes in it) by (h, v) in port coordinates.
  void ShiftImage(SInt32 horizDelta, SInt32 vertDelta);
  void CalcLocalShift();
  // The view fields, whether from a layout or a description.
  void TakeViewFields(const SViewInfo& info);
  // Moves the revealed pixels by (-h, -v) and refreshes the band uncovered;
  // false when the whole frame must be refreshed instead.
  bool ScrollRevealedPixels(SInt32 horizDelta, SInt32 vertDelta);

  TArray<LPane*> mSubPanes;
  SDimension32 mImageSize{0, 0};
  SPoint32 mImageLocation{0, 0};
  SPoint32 mLocalShift{0, 0};  // image = local + shift
  SPoint32 mScrollUnit{1, 1};
  Boolean mReconcileOverhang = false;

 public:
  // Takes the view's exposed rectangle out of the window's pending update,
  // so a view that draws itself as it goes is not drawn twice; a hidden view
  // is only taken out when okIfHidden.
  void DontRefresh(Boolean okIfHidden = false);
};
