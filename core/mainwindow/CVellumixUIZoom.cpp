// The zoomed preview of the scanning window: the Zoom button previews the
// area around the crop again at a resolution that fills the pane and undoes
// that from the saved normal preview; in film thumbnail mode it shows the
// focused frame alone in a one-cell grid instead. A double click on a film
// preview zooms the focused frame or crops to the film frame under it.
//
// The button's title says what it offers: item 9 of 17001 to zoom, item 10
// to undo the zoom.
#include <optional>

#include "core/advanced/CAdvMain.h"
#include "core/advanced/CPageAdvanced.h"
#include "core/base/MessageQueue.h"
#include "core/device/CScanner.h"
#include "core/image/CImage.h"
#include "core/mainwindow/CVellumixUI.h"
#include "core/tone/CAdvTone.h"
#include "core/twain/CIop.h"
#include "core/twain/CapabilityIds.h"
#include "core/twain/CapabilityStore.h"
#include "core/uikit/CImageView.h"
#include "core/uikit/CPreviewFrame.h"
#include "core/uikit/UIGuards.h"
#include "core/uikit/UUI.h"
#include "platform/events/Events.h"
#include "platform/resources/Resources.h"

namespace {

constexpr ResIDT kButtonTitlesID = 17001;
constexpr SInt16 kZoomTitle = 9;
constexpr SInt16 kUndoZoomTitle = 10;
constexpr PaneIDT kZoomButton = Fcc("ZomB");
constexpr PaneIDT kImageArea = Fcc("Imge");
constexpr PaneIDT kThumbTabs = Fcc("TnTb");
constexpr PaneIDT kKeepProportions = Fcc("KPro");
constexpr SInt32 kMsgLivePreview = 2000;
constexpr SInt32 kMsgThumbnailCheck = 2100;
// Neither side of a zoomed preview's scan area may exceed this many pixels.
constexpr SInt16 kLargestZoomedSide = 4000;

bool OnFilm() { return CapNow(ICAP_LIGHTPATH) == 1; }
bool InThumbnailMode() { return OnFilm() && CapNow(kCapThumbnail) != 0; }

CMessageSender* Queue() { return CMessageSender::GetCurrentSender(); }

// These are Pascal strings with the length in byte 0. The loop starts there, so titles of
// different length differ at once and the rest is compared only for equal lengths.
bool SameTitle(const Str255 inA, const Str255 inB) {
  for (int i = 0; i <= inA[0]; ++i)
    if (inA[i] != inB[i]) return false;
  return true;
}

// A rectangle at another resolution: its origin converted, and its size
// converted and added to that.
TRect<double> AtResolution(const TRect<double>& inRect, double inFrom, double inTo) {
  TRect<double> out;
  out.left = ConvertRes_(inRect.left, inFrom, inTo);
  out.top = ConvertRes_(inRect.top, inFrom, inTo);
  out.right = out.left + ConvertRes_(inRect.Width(), inFrom, inTo);
  out.bottom = out.top + ConvertRes_(inRect.Height(), inFrom, inTo);
  return out;
}

// The area around a crop that a zoomed preview shows: both sides a quarter
// longer, so the crop fills 80 % of it, never more than five times as long
// as it is broad, centred on the crop.
TRect<double> ZoomedFrame(const TRect<double>& inCrop) {
  const double width = inCrop.Width();
  const double height = inCrop.Height();
  const bool wide = width > height;
  double longer = wide ? width : height;
  double shorter = wide ? height : width;
  // The crop must not be empty, because its longer side is the divisor. OnZoomPreview checks this
  // before it asks for a zoomed preview.
  const double ratio = shorter / longer;
  longer = longer * 100 / 80;
  shorter = longer * ratio;
  // A crop of 200 by 100 becomes 250 by 125 and is left alone here. One of 800 by 40 becomes 1000
  // by 50, and its short side is then raised to 200.
  if (longer > 5 * shorter) shorter = longer / 5;
  const double newWidth = wide ? longer : shorter;
  const double newHeight = wide ? shorter : longer;
  TRect<double> frame(inCrop.left, inCrop.top, inCrop.left + newWidth, inCrop.top + newHeight);
  // The differences are negative when the frame is larger than the crop, so it moves left and up
  // by half the growth: 25 and 12.5 for 200 by 100.
  frame.OffsetRect((width - newWidth) / 2, (height - newHeight) / 2);
  return frame;
}

SInt16 Width(const Rect& inRect) { return SInt16(inRect.right - inRect.left); }
SInt16 Height(const Rect& inRect) { return SInt16(inRect.bottom - inRect.top); }

}  // namespace

// The button's title serves as the state, and mZoomMode is consulted only when the button does not
// exist.
bool CVellumixUI::ZoomButtonOffersUndo() {
  LPane* button = FindPaneByID(kZoomButton);
  if (!button) return mZoomMode != 0;
  Str255 title{};
  Str255 undo{};
  button->GetDescriptor(title);
  ::GetIndString(undo, kButtonTitlesID, kUndoZoomTitle);
  return SameTitle(title, undo);
}

// Also decides what the next click does, since ZoomButtonOffersUndo compares this title. Change it
// together with the preview it describes.
void CVellumixUI::SetZoomButtonTitle(SInt16 inItem) {
  LPane* button = FindPaneByID(kZoomButton);
  if (!button) return;
  Str255 title{};
  ::GetIndString(title, kButtonTitlesID, inItem);
  button->SetDescriptor(title);
  button->Refresh();
}

// Starts from the general preview resolution and lets the scanner, if there is one, adjust it
// through the reference.
UInt32 CVellumixUI::NormalPreviewDPI() {
  UInt32 normal = UInt32(CScanner::GetDPI(kResPreview, 0));
  if (mScanner) mScanner->GetPreScanDPI(normal, -1, false);
  return normal;
}

// One button serves both directions. In thumbnail mode HandleZoom swaps the grids without a new
// preview; otherwise zooming goes through OnPreview and undoing through DoUndo, followed by
// restoring the crop.
void CVellumixUI::OnZoomPreview() {
  if (InThumbnailMode()) {
    if (mModeSwitch) return;
    if (ZoomButtonOffersUndo()) {
      // Set before the call, because HandleZoom chooses its direction by this flag.
      mZoomMode = 0;
      if (CMessageSender* queue = Queue()) queue->RemoveMessage(kMsgThumbnailCheck, false);
      HandleZoom();
      SetZoomButtonTitle(kZoomTitle);
    } else {
      StDisableUpdate noUpdate(this);
      mZoomMode = 1;
      HandleZoom();
      SetZoomButtonTitle(kUndoZoomTitle);
    }
    UpdateControls();
    return;
  }

  CAdvMain* advanced = OutputAdvMain();
  CAdvTone* tone = mPageAdvanced ? mPageAdvanced->GetAdvTone() : nullptr;
  // A zoomed film preview keeps its exposure for the live preview of the
  // preview it returns to; the controls wait until that one is back.
  std::optional<StDisableUpdateControls> untilUndone;
  if (mZoomMode && OnFilm() && CapNow(kCapSavedAutoGain) == 0) {
    {
      // The live preview runs here with automatic tone off, so that the tone settings it uses are
      // not replaced on the way.
      StDisableAutoTone noAutoTone(tone);
      if (advanced) advanced->ExecuteLivePreview();
    }
    untilUndone.emplace(this);
  }

  if (ZoomButtonOffersUndo()) {
    TRect<double> crop;
    // Fetched before the resolution and the image go back to the normal preview, and set on the
    // view once DoUndo is done.
    GetCropAfterUndoZoom(crop);
    {
      StDisableUpdateControls noControls(this);
      mPreviewDPI = NormalPreviewDPI();
      if (tone) tone->UpdateHistogram(1);
      {
        StStopBroadcaster quietView(mMainView);
        DoUndo();
      }
      {
        StDisableAutoTone noAutoTone(tone);
        StDisableUpdate noUpdate(this);
        // Raised just around the crop change, so code that checks the flag can tell this restored
        // crop from one the user drew.
        mCropSettingGuard = true;
        if (mMainView) mMainView->SetCropRect(crop, false);
        mCropSettingGuard = false;
        // Ends the hold taken near the top. The controls still wait, because noControls lasts
        // until the end of the enclosing block, and UpdateControls runs after that.
        untilUndone.reset();
      }
      unsigned long request = 0;
      unsigned long view = 0;
      CMessageSender* queue = Queue();
      // A live preview still waiting in the queue is carried out now with its own arguments, then
      // removed so that it does not run a second time.
      if (queue && queue->ContainsMessage(kMsgLivePreview, &request, &view)) {
        if (advanced)
          advanced->DoLivePreview(reinterpret_cast<CImageView*>(view), UInt8(LoWord_(request)),
                                  false);
        queue->RemoveMessage(kMsgLivePreview, false);
      }
      if (mPreviewImage) mPreviewImage->ImageProcessing(0, mPreviewImage->GetHeight(), true, true);
      if (mMainView) mMainView->Refresh();
      SetZoomButtonTitle(kZoomTitle);
    }
    {
      StEnableAutoToneMenu autoToneMenu(this);
      UpdateControls();
    }
    UpdatePort();
  } else {
    // The hold is only meant for the way back, so it is released before a new zoomed preview
    // starts.
    untilUndone.reset();
    // Nothing to zoom in on without a crop; the button is disabled then.
    TRect<double> crop;
    if (mMainView) mMainView->GetCropRect(crop);
    if (!crop.IsEmpty()) OnPreview(true);
  }
  // Discards mouse-up events that queued during the work, so that a stale release is not taken for
  // a new action.
  FlushEvents(mUpMask, 0);
}

// Works out the frame, the resolution and the crop to restore, then empties the view for the
// coming image. The crop is expected at the current mPreviewDPI, as is mPreviewFrameRect.
void CVellumixUI::PrepareZoomedPreview(const TRect<double>& inCrop) {
  mZoomMode = 1;
  TRect<double> zoomed = ZoomedFrame(inCrop);
  // The margin around a crop near the edge can reach beyond the normal preview, so it is cut back
  // to that.
  zoomed.SectRect(mPreviewFrameRect);

  // The image pane's shape for the zoomed frame decides which side fills.
  {
    const TRect<double> kept = mPreviewFrameRect;
    // The layout reads this member, so the zoomed frame is put in just for the calculation and the
    // real one is restored right after it.
    mPreviewFrameRect = zoomed;
    CalcFrameRect(false);
    mPreviewFrameRect = kept;
  }
  bool wide = true;
  if (LPane* area = FindPaneByID(kImageArea)) {
    SDimension16 size;
    area->GetFrameSize(size);
    wide = size.width >= size.height;
  }
  SDimension16 room{0, 0};
  if (mPreviewFrame) mPreviewFrame->GetFrameSize(room);
  double sideW = zoomed.Width();
  double sideH = zoomed.Height();
  const CapValue orientation = CapNow(ICAP_ORIENTATION);
  // The pane shows the turned image, so its width must be compared with the frame's height at odd
  // quarter turns.
  if (orientation == 1 || orientation == 3) std::swap(sideW, sideH);

  // Both rectangles stay in this resolution, and each pass converts from them afresh, so a retry
  // does not build on an earlier conversion.
  const UInt32 normal = mPreviewDPI;
  const double side = wide ? sideW : sideH;
  const double pane = wide ? room.width : room.height;
  // With a pane of 600, a side of 200 and a normal 67 dpi, an exact fit would be 201. The added
  // side - 1 lifts the request to about 267, and the scanner then settles the value. An empty side
  // keeps the normal resolution.
  UInt32 dpi = side > 0 ? UInt32(ConvertRes_(pane + side - 1, side, double(normal))) : normal;
  for (;;) {
    if (mScanner) mScanner->GetPreScanDPI(dpi, -1, false);
    mPreviewFrameRect = AtResolution(zoomed, normal, dpi);
    mZoomRestoreCrop = AtResolution(inCrop, normal, dpi);
    mPreviewDPI = dpi;
    // Takes no arguments, so the members have to be set for this attempt before the area is
    // measured.
    const Rect area = GetPreviewScanArea();
    if (Width(area) <= kLargestZoomedSide && Height(area) <= kLargestZoomedSide) break;
    UInt32 lower = dpi;
    if (mScanner) mScanner->GetPreScanDPI(lower, 0, true);
    // At the lowest preview resolution there is none lower to try: the
    // area is previewed there, however large.
    if (lower >= dpi) break;
    mPreviewDPI = normal;
    dpi = lower;
  }

  CAdvMain* advanced = OutputAdvMain();
  CAdvTone* tone = mPageAdvanced ? mPageAdvanced->GetAdvTone() : nullptr;
  {
    // Clearing the image and the crop would otherwise be broadcast as changes, and the panel would
    // react to a view that is only being emptied.
    StStopListener quietPanel(advanced);
    StStopBroadcaster quietView(mMainView);
    if (mMainView) {
      mMainView->SetImage(nullptr);
      // The crop is dropped here without being lost, since mZoomRestoreCrop holds it at the new
      // resolution.
      mMainView->SetCropRect(TRect<double>(), false);
      mMainView->SetImageFrame(mPreviewFrameRect);
    }
    if (tone) tone->UpdateHistogram(1);
    CalcFrameRect(false);
    AdjustRulers(false);
    if (mPreviewFrame) mPreviewFrame->Refresh();
    UpdatePort();
  }
}

// Moves the focused frame into a one-cell grid, or its settings back out of it, according to
// mZoomMode. Without a focused thumbnail that has a view, only the refresh at the end takes place.
void CVellumixUI::HandleZoom() {
  CAdvMain* advanced = OutputAdvMain();
  CAdvTone* tone = mPageAdvanced ? mPageAdvanced->GetAdvTone() : nullptr;
  // Stays raised over the whole exchange and is lowered near the end. An early return added in
  // between would leave it set.
  mCropSettingGuard = true;

  LPane* container = FindPaneByID(kThumbTabs);
  if (!dynamic_cast<LView*>(container)) container = CThumbnailListView::GetCurrentListView();
  SThumbnail focused;
  CThumbnailListView* holder = nullptr;
  const bool found = CThumbnailListView::GetFocusedThumbnail(focused, &holder) && focused.view;

  if (found && mZoomMode) {
    if (container) container->Hide();
    TRect<double> crop;
    focused.view->GetCropRect(crop);
    double turned = 0;
    double upright = 0;
    focused.view->GetDimensionsRatio(turned, upright);
    const bool mirror = focused.view->GetMirror();
    const SInt32 rotation = focused.view->GetRotate();
    // The settings are read from the focused view beforehand, so that the new cell can take over
    // its crop, proportions, mirror and turn.
    delete mThumbnailListView;
    mThumbnailListView = CreateThumbnailListView(1, 1, this, UInt32(focused.number), false);
    mThumbnailListView->AddThumbnail(focused.image, false);
    SThumbnail cell;
    if (mThumbnailListView->GetThumbnailInfo(1, cell) && cell.view) {
      cell.view->SetDimensionsRatio(turned, upright);
      cell.view->SetMirror(mirror);
      cell.view->SetRotate(rotation);
      cell.view->SetCropRect(crop, true);
      // The window is removed and added again so that the listeners are registered in the order
      // panel, window, tone.
      cell.view->RemoveListener(this);
      if (advanced) cell.view->AddListener(advanced);
      cell.view->AddListener(this);
      if (tone) cell.view->AddListener(tone);
      cell.view->SetFetchPixelMode(true);
    }
    mThumbnailListView->Focus(1, true);
    CIop* iop = CIop::GetIop();
    // The cell starts checked when the interface reports a state other than 0. Its check is
    // carried back to the frame on undo.
    if (iop && iop->GetState() != 0) mThumbnailListView->SetCheck(1, true);
    CalcFrameRect(false);
  } else if (found) {
    if (holder) holder->AdjustThumbnailView(focused, false);
    TRect<double> crop;
    double turned = 0;
    double upright = 0;
    focused.view->GetDimensionsRatio(turned, upright);
    bool mirror = focused.view->GetMirror();
    SInt32 rotation = focused.view->GetRotate();
    focused.view->GetCropRect(crop);
    SThumbnail cell;
    // Changes made while zoomed live in the cell's view, so they replace the values just read. If
    // there is no cell, the frame keeps its own. This must come before the grid is deleted.
    if (CThumbnailListView::GetThumbnailInfo(mThumbnailListView, 1, cell) && cell.view) {
      cell.view->GetCropRect(crop);
      cell.view->GetDimensionsRatio(turned, upright);
      mirror = cell.view->GetMirror();
      rotation = cell.view->GetRotate();
      CThumbnailListView::SetSelect(focused.number, mThumbnailListView->GetCheck(1));
    }
    delete mThumbnailListView;
    // Cleared at once, since other code tests or passes on this pointer and would otherwise use a
    // deleted grid.
    mThumbnailListView = nullptr;
    CalcFrameRect(false);
    // The tone page is pointed at the frame's own view, because the cell's view went away with the
    // grid.
    if (tone) tone->SetTargetImage(nullptr, focused.view);
    if (container) container->Show();
    focused.view->SetDimensionsRatio(turned, upright);
    {
      StStopBroadcaster quietView(focused.view);
      focused.view->SetMirror(mirror);
      focused.view->SetRotate(rotation);
    }
    {
      // Mirror, turn and crop are put back silently, so listeners do not take the restoring for
      // edits.
      StStopBroadcaster quietView(focused.view);
      focused.view->SetCropRect(crop, true);
    }
    // A point tool does not stay active after the undo, and the crop state takes its place.
    if (CImageView::IsPointToolMode(GetViewState(nullptr))) SetViewState(viewState_Crop);
  }

  mCropSettingGuard = false;
  if (mPreviewFrame) mPreviewFrame->Refresh();
  UpdatePort();
}

// In thumbnail mode a null position asks for the zoom, while a real one only stops the pending
// crop release. On the plain film preview it is the other way round and a position is required.
void CVellumixUI::OnDoubleClick(Point* inWhere) {
  if (!OnFilm()) return;
  CAdvMain* advanced = OutputAdvMain();
  if (InThumbnailMode()) {
    if (advanced) advanced->StopReleaseCrop();
    if (inWhere) return;
    // With a single thumbnail there is nothing to single out, so the zoom is skipped and the live
    // preview is still deferred.
    if (GetThumbnailMaximum() > 1) OnZoomPreview();
    if (advanced) advanced->DeferLivePreview(0);
    return;
  }
  if (mZoomMode || !inWhere || !mMainView || GetViewState(mMainView) != viewState_Crop) return;

  TArray<TRect<double>> frames;
  // Asked for at the current preview resolution, so the frames can be compared directly with the
  // click.
  Get35mmFilmDefaultCrop(&frames, mPreviewDPI);
  if (frames.GetCount() == 0) return;
  // The array counts from 1. The first frame remains the choice when the click lies in none of
  // them.
  TRect<double> chosen = frames[1];
  const double h = inWhere->h;
  const double v = inWhere->v;
  for (long n = 1; n <= long(frames.GetCount()); ++n) {
    const TRect<double>& frame = frames[n];
    // Left and top belong to a frame, right and bottom do not. With frames from 0 to 100 and 100
    // to 200, a click at 100 picks the second.
    if (h >= frame.left && h < frame.right && v >= frame.top && v < frame.bottom) {
      chosen = frame;
      break;
    }
  }
  if (chosen.IsEmpty()) return;

  if (IsRatioFixedMode()) {
    if (advanced) advanced->CropAfterAdjustingRatio(chosen, true, nullptr, true);
  } else if (UUI::GetValue(this, kKeepProportions) == 1 && advanced) {
    {
      StDisableUpdate noUpdate(this);
      UUI::Hide(this, kKeepProportions);
      // Proportions are released so that the film frame can be set in its own shape, then switched
      // on again with the new crop in place. The box is hidden and updates are held meanwhile.
      advanced->OnKeepProportions(0, false, nullptr);
      mMainView->SetCropRect(chosen, true);
      advanced->OnKeepProportions(1, false, nullptr);
      UUI::Show(this, kKeepProportions);
    }
    UpdatePort();
  } else {
    mMainView->SetCropRect(chosen, true);
  }
}
