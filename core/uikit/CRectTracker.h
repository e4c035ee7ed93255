// The preview pane's rubber-band rectangle: one selection on a view, the
// eight handles around it and the cursor each shows, the modal drag that
// draws a new rectangle, resizes or moves the selection (optionally keeping
// height ÷ width, always inside the picture), the selection's frame, and
// exact sizing on request.
//
// Every rectangle and point here is in the view's image coordinates, which
// the class library keeps equal to the view's local drawing coordinates.
// The multi-crop trackers derive from this class and chain to its virtual
// operations, so their order and signatures are an interface: add new ones
// after MoveCropSelf only.
//
// Attachments are asked before the frame is drawn (msg_DrawTrackerFrame) and
// before a drag (msg_TrackCrop), with the tracker as parameter; one that
// answers false stops the frame or the drag.
#pragma once

#include "platform/classlib/ClassLibTypes.h"
#include "platform/classlib/LAttachment.h"
#include "platform/quickdraw/QuickDraw.h"
#include "platform/quickdraw/Regions.h"

class LView;

// What a hit test found and a drag moves: edge flags, corners as their sums.
enum ETrackEdges : UInt16 {
  kTrackNothing = 0,  // a new rectangle is drawn
  kTrackTop = 1,
  kTrackLeft = 2,
  kTrackBottom = 4,
  kTrackRight = 8,
  kTrackTopLeft = kTrackTop | kTrackLeft,
  kTrackBottomLeft = kTrackBottom | kTrackLeft,
  kTrackBottomRight = kTrackBottom | kTrackRight,
  kTrackTopRight = kTrackTop | kTrackRight,
  kTrackMove = 16,  // the whole rectangle
};

// The corner of a fixed-ratio rectangle that moves; the opposite one stays.
enum EFramePos : UInt16 {
  kFrameTopRight = 0,
  kFrameTopLeft = 1,
  kFrameBottomLeft = 2,
  kFrameBottomRight = 3,
};

class CRectTracker : public LAttachable {
 public:
  static constexpr MessageT msg_DrawTrackerFrame = 4000;
  static constexpr MessageT msg_TrackCrop = 4001;
  static constexpr ResIDT kTrackerPatID = 16000;
  // Cursors of the handles and of the inside.
  static constexpr ResIDT kCursorVertical = 16005;
  static constexpr ResIDT kCursorHorizontal = 16006;
  static constexpr ResIDT kCursorDiagonalDown = 16007;  // top-left to bottom-right
  static constexpr ResIDT kCursorDiagonalUp = 16008;    // bottom-left to top-right
  static constexpr ResIDT kCursorMove = 16009;
  // Handles, in hit-test order.
  enum {
    kHandleTopLeft,
    kHandleLeft,
    kHandleBottomLeft,
    kHandleBottom,
    kHandleBottomRight,
    kHandleRight,
    kHandleTopRight,
    kHandleTop,
    kHandleCount
  };

  // Called after every mouse movement of a drag with the rectangle to show,
  // or null when there is no new one (the selection is being moved).
  using TrackCallback = void (*)(const Rect*, void*);

  explicit CRectTracker(LView* inView);
  ~CRectTracker() override;

  // Virtual operations, in this order (see the file comment).
  virtual ResIDT GetTrackerPatID();
  // Takes the selection and rebuilds the handles; with refresh, the view
  // redraws the old and the new selection grown by one pixel. A polygon
  // tracker reads the argument as its own record.
  virtual void SetSelRect(const Rect* inRect, bool inRefresh);
  virtual void GetSelRegion(RgnHandle outRgn);
  virtual void Draw();
  // Hit test at a port point: sets the track edges and the cursor and
  // answers true; outside the selection and its handles clears the edges,
  // leaves the cursor and answers false.
  virtual bool AdjustCursor(Point inPortPoint);
  virtual bool IsFocus();
  virtual void SetFocus(bool inFocus);
  // The one-pixel frame of the selection within the picture.
  virtual void GetCropRegion(RgnHandle outRgn);
  virtual void StartTrack(Point inPortPoint);
  virtual void ContinueTrack(Point inLocalPoint, bool inFirst);
  virtual void EndTrack(bool inRefresh);
  virtual void CalcTrackRect();
  // The whole picture: (0, 0, view image width, view image height).
  virtual void GetLimitRect(Rect& outLimit);
  virtual void MoveCropSelf(const Rect& inLimit);

  void GetSelRect(Rect& outRect) const { outRect = mSelRect; }
  // The modal drag from a port point while the button stays down. inRatio is
  // height ÷ width (0 free) for this drag only; inRefresh goes to EndTrack.
  void DoTrack(Point inPortStart, double inRatio, TrackCallback inCallback, void* inData,
               bool inRefresh);
  // Pins the corner of ioLimit opposite inCorner to inAnchor and shortens
  // one free edge so that the result has the drag's ratio.
  void LimitTrackRect(EFramePos inCorner, Rect inAnchor, Rect* ioLimit);
  // Grey XOR: drawing it twice leaves every pixel as it was.
  void DrawTrackRect();
  // The selection resized to inWidth x inHeight about the edges the last
  // drag moved, pushed back inside the picture; the selection stays.
  void SetCropSize(long inWidth, long inHeight, Rect& outRect);
  void ImageRectToLocalRect(Rect& ioRect);
  void LocalRectToImageRect(Rect& ioRect);
  // Turns removal-crop mode off whatever the argument: once off it stays off.
  void SetRemovalCropMode(bool inOn);
  bool GetRemovalCropMode() const { return mRemovalCropMode; }
  // The last hit test found a handle or the inside.
  bool IsSelected() const { return mTrackEdges != kTrackNothing; }

 protected:
  void CalcHandles();
  // The edges a new rectangle takes from the quadrant of the mouse.
  void CalcNewTrackRect(const Rect& inLimit);
  // Resizes the selection by the flagged edges; answers the limit the result
  // is clipped to.
  Rect CalcResizeTrackRect(const Rect& inLimit);

  LView* mView;
  Rect mSelRect;
  Rect mTrackRect;
  ETrackEdges mTrackEdges;
  ETrackEdges mLastTrackEdges;
  Rect mHandles[kHandleCount];
  SPoint32 mStartPoint;
  SPoint32 mCurrentPoint;
  Boolean mRemovalCropMode;
  double mRatio;

 private:
  friend class CMultiRectTracker;  // its class-wide hit search reads the handles
};
