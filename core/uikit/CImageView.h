// The preview pane ("ImgV" in layouts): shows a preview image and the crop
// frames over it, owns the crops' geometry in the caller's frame units,
// converts between those units and its own pixels, zooms and scrolls inside
// an image scroller, runs the mouse tools, and tells its listeners about
// every change by broadcasting.
//
// Frame units are the upright, unmirrored scan; view pixels are the view's
// image coordinates, the picture stretched over the whole view image. The
// rotation and the mirror apply between the two. Conversions back to frame
// units keep every edge that a drag did not move exactly as it was.
//
// Module state: the focused and the pointed view are class-wide (main
// thread only), as are the multi-crop services the pane asks for its
// trackers.
#pragma once

#include "core/base/Geometry.h"
#include "core/base/Values.h"
#include "core/image/CropPolygon.h"
#include "platform/classlib/LBroadcaster.h"
#include "platform/classlib/LCommander.h"
#include "platform/classlib/LPeriodical.h"
#include "platform/classlib/LView.h"

class CImage;
class CImageScroller;
class CRectTracker;
struct SPaneInfo;
struct SViewInfo;

// The tool of a view.
enum EViewState : SInt32 {
  viewState_Crop = 0,
  viewState_MoveImage = 1,
  viewState_Zoom = 2,
  viewState_BlackPoint = 3,
  viewState_MiddlePoint = 4,
  viewState_WhitePoint = 5,
  viewState_GreyPoint = 6,
  viewState_DoubleClickOnly = 7,
};

// The direction of a zoom request.
enum EZoomParam : SInt32 {
  zoom_ByOptionKey = 0,  // out while the option key is down, else in
  zoom_In = 1,
  zoom_Out = 2,
};

// What the pane broadcasts; see each operation for the parameter.
enum : MessageT {
  msg_CropChanged = Fcc("mCCd"),      // TRect<double>*, frame units
  msg_CropChanging = Fcc("mCCi"),     // TRect<double>*, frame units
  msg_CropClick = Fcc("mCVw"),        // none
  msg_TrackImageView = Fcc("mTIV"),   // Point*, port
  msg_ScrollImageView = Fcc("mSIV"),  // SInt16[2]: h, v deltas
  msg_PixelPoint = Fcc("mSPx"),       // Point*, frame units; null: ended or left
  msg_PointChanging = Fcc("mPCi"),    // Point*, frame units; null: left
  msg_PointSelected = Fcc("mPSL"),    // TRect<double>*, frame units
  msg_DoubleClick = Fcc("mDbl"),      // Point*, frame units
  msg_NoRemoveCrop = Fcc("mNRc"),     // Boolean*: the click hit the crop
  msg_DeselectCrop = Fcc("mDcs"),     // TRect<double>*, empty
  msg_EmptyMultiCrop = Fcc("mEMC"),   // none
  msg_Zoom = Fcc("mZom"),             // double*, the new factor
};

// Cursors of the tools.
enum : ResIDT {
  kCursorCrop = 16000,
  kCursorMoveImage = 16001,
  kCursorZoomIn = 16002,
  kCursorZoomOut = 16003,
  kCursorNoZoom = 16004,
  kCursorBlackPoint = 16010,
  kCursorMiddlePoint = 16011,
  kCursorWhitePoint = 16012,
};

class CImageView : public LView, public LBroadcaster, public LPeriodical, public LCommander {
 public:
  static constexpr ClassIDT class_ID = Fcc("ImgV");
  static constexpr SInt16 kMaxZoomLevel = 4;
  // Room of the scroll bars that appear when zoomed.
  static constexpr SInt32 kScrollBarMargin = 15;
  // The queued message that keeps a crop click from reporting "no crop".
  static constexpr SInt32 kPendingCropMessage = 2001;

  // One crop of multi-crop mode; the view owns it and what it points to.
  struct SMultiCropDesc {
    SInt32 kind;  // 0 rectangle (geometry is a TRect<double>), 1 polygon (an SPoly)
    CRectTracker* tracker;
    void* geometry;
  };

  // Where the pane gets its multi-crop trackers and their class-wide
  // operations; tests put doubles here.
  struct SMultiCropServices {
    CRectTracker* (*makeTracker)(SInt32 kind, LView* view, LCommander* commander);
    Boolean (*isValidCrop)(const TArray<Rect>& rects, SInt16 index);
    CRectTracker* (*findTracker)(LView* view, Point portPoint);
    void (*adjustCursorAll)(LView* view, Point portPoint);
    void (*unfocusAll)();
  };
  static SMultiCropServices& MultiCropServices();
  static const SMultiCropServices kDefaultMultiCropServices;

  static const double sZoomRatio[kMaxZoomLevel + 1];

  explicit CImageView(LStream* inStream);
  CImageView(const SPaneInfo& inPaneInfo, const SViewInfo& inViewInfo);
  ~CImageView() override;

  // ---- Overrides of the class library ----
  void ResizeFrameBy(SInt16 inWidthDelta, SInt16 inHeightDelta, Boolean inRefresh) override;
  void Click(SMouseDownEvent& inMouseDown) override;
  void AdjustMouseSelf(Point inPortPt, const EventRecord& inMacEvent,
                       RgnHandle outMouseRgn) override;
  // Also broadcasts "mSIV" with the deltas as asked.
  Boolean ScrollPinnedImageBy(SInt32 inLeftDelta, SInt32 inTopDelta, Boolean inRefresh) override;
  void SpendTime(const EventRecord& inMacEvent) override;
  // Delete removes the focused multi-crops; other keys go up the chain.
  Boolean HandleKeyPress(const EventRecord& inKeyEvent) override;

  // ---- Operations of its own ----
  virtual void SetMultiCropMode(bool inOn, bool inRefresh);
  virtual void SetCropTARect(const TArray<Rect>& inRects, bool inDraw);
  // Called after every crop drag.
  virtual void FinishTracking() {}

  // ---- Accessors ----
  CImage* GetImage() const { return mImage; }
  EViewState GetViewState() const { return mState; }
  EViewState GetbeforeState() const { return mStateBefore; }
  SInt32 GetRotate() const { return mRotation; }
  Boolean GetMirror() const { return mMirror; }
  void SetMirror(bool inMirror) { mMirror = inMirror; }
  Boolean GetMultiCropMode() const { return mMultiCropMode; }
  SInt16 GetZoomLevel() const { return mZoomLevel; }
  double GetZoomRatio() const { return sZoomRatio[mZoomLevel]; }
  void InvalidateCrop() { mCropInvalid = true; }
  void SetImageFrame(const TRect<double>& inFrame) { mImageFrame = inFrame; }
  const TRect<double>& GetImageFrame() const { return mImageFrame; }
  void GetDimensionsRatio(double& outTurned, double& outUpright) const;
  void SetDimensionsRatio(double inTurned, double inUpright);
  // The ratio (height ÷ width on screen) that applies at the rotation.
  const double* GetDimensionsRatio() const;
  CRectTracker* GetTracker() const { return mTracker; }
  CImageScroller* GetScroller() const { return mScroller; }
  CRefCount* GetDrawSuspension() { return &mDrawSuspension; }
  const TArray<SMultiCropDesc*>& GetMultiCrops() const { return mMultiCrops; }
  static void SetFocusImageView(CImageView* inView) { sFocusImageView = inView; }
  static CImageView* GetFocusImageView() { return sFocusImageView; }
  static CImageView* GetPointedImageView() { return sPointedImageView; }
  static bool IsPointToolMode(EViewState inState) {
    return inState >= viewState_BlackPoint && inState <= viewState_GreyPoint;
  }

  // ---- Image and rotation ----
  void SetImage(CImage* inImage);
  // Paints at once only the rows inFirstRow to inLastRow (1-based, scan
  // order) of the picture, as a preview arrives band by band.
  void SetImage(CImage* inImage, unsigned long inFirstRow, unsigned long inLastRow);
  void SetRotate(long inQuarterTurns);
  void ResetRotate(bool inRefresh);

  // ---- The single crop (the focused one in multi-crop mode) ----
  void SetCropRect(const TRect<double>& inCrop, bool inRedraw);
  void SetCropRect(const Rect& inCrop, bool inRedraw);
  void GetCropRect(TRect<double>& outCrop) const;
  void GetCropRect(Rect& outCrop) const;
  // ioPoly addresses the bounding rectangle at the start of an SPoly.
  void GetNearestCrop(TRect<double>* ioPoly) const;
  void SetCropSize(double inWidth, double inHeight, bool inRedraw);
  void SetRemovalCropMode(bool inOn);

  // ---- Multi-crop mode ----
  void SetPolyCrop(const TArray<SPoly>& inPolys, bool inDraw);
  void GetCropTARect(TArray<Rect>& outRects) const;
  void GetPolyCrop(TArray<SPoly>& outPolys) const;
  ArrayIndexT FindNearestCropIndex() const;
  void ReleaseMultiCrops();

  // ---- Zoom and scrolling ----
  void HandleZoom(Point inLocalPoint, EZoomParam inParam);
  void ExecZoom(bool inZoomIn);
  void ResetZoom(bool inRefresh);
  void CalcImageRect(bool inRefresh);

  // ---- Conversions between frame units and view pixels ----
  void CalcSelRect(const TRect<double>& inCrop, TRect<double>& outSel) const;
  void CalcSelPoly(const SPoly& inCrop, SPoly& outSel) const;
  void CalcCropRect(const Rect& inSel, TRect<double>& ioCrop, const Rect* inPrevSel) const;
  void SetCropSizeSelf(const Rect& inNewSel, const Rect& inOldSel, TRect<double>& ioCrop,
                       double inWidth, double inHeight) const;
  void GlobalPointToImagePoint(Point& ioPoint) const;

  // ---- Drawing ----
  void DrawCrop(bool inDraw);
  void DrawCrop(CRectTracker* inTracker, TRect<double>* inGeometry, bool inDraw, bool inPolygon);

  // ---- Tools ----
  void SetViewState(EViewState inState);
  void SetFetchPixelMode(bool inOn);
  static void CropCallbackFunc(const Rect* inRect, void* inData);
  void UpdateCropStatus(const Rect* inRect);
  void HandleCrop(Point inPortPoint);
  void HandleMoveImage(Point inLocalPoint);
  void HandlePointColor(Point inPortPoint);
  void HandleDoubleClick(Point inGlobalPoint);
  void PointChanging(Point inPortPoint);

 protected:
  void ClickSelf(const SMouseDownEvent& inMouseDown) override;
  void DrawSelf() override;
  void FinishCreateSelf() override;
  void ShowSelf() override { LView::ShowSelf(); }
  void HideSelf() override { LView::HideSelf(); }

 private:
  // The view image in local coordinates: where the picture is stretched to.
  Rect PictureRect() const;
  // The upright picture's size in view pixels; false when either the image
  // frame or the view image is empty.
  bool UprightSize(SInt32& outWidth, SInt32& outHeight) const;
  SMultiCropDesc* FindEntry(const CRectTracker* inTracker) const;
  static TRect<double>& EntryRect(const SMultiCropDesc& inEntry);
  void AppendCrop(SInt32 inKind, void* inGeometry);
  void DeleteEntry(SMultiCropDesc* inEntry);
  void BroadcastCrop(const TRect<double>& inCrop);

  CImage* mImage = nullptr;
  EViewState mState = viewState_Crop;
  EViewState mStateBefore = viewState_Crop;
  SInt16 mZoomLevel = 0;
  CImageScroller* mScroller = nullptr;
  CRectTracker* mTracker = nullptr;
  CRectTracker* mFocusedCrop = nullptr;
  SInt32 mRotation = 0;
  Boolean mMirror = false;
  Boolean mCropInvalid = false;
  Rect mSavedSelection{0, 0, 0, 0};
  double mRatioTurned = 0.0;
  double mRatioUpright = 0.0;
  TRect<double> mImageFrame;
  TRect<double> mCrop;
  Boolean mPixelReading = false;
  Boolean mSkipIdle = false;
  TArray<SMultiCropDesc*> mMultiCrops;
  Boolean mMultiCropMode = false;
  CRefCount mDrawSuspension;
  // The crop a drag is changing, so "mCCi" starts from it.
  TRect<double>* mDragCrop = nullptr;

  static CImageView* sFocusImageView;
  static CImageView* sPointedImageView;
};
