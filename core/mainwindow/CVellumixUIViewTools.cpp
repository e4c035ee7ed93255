// The preview pane's tool bar: the view tools, mirror, negative/positive,
// quarter turns, the information palette and the rulers, with the view's
// broadcasts that keep the rulers in step. In film thumbnail mode mirror,
// negative/positive and rotation act on the focused frame only; otherwise
// they act on the preview and live in the capability store.
#include <cmath>

#include "core/advanced/CAdvMain.h"
#include "core/advanced/CPageAdvanced.h"
#include "core/image/CImage.h"
#include "core/mainwindow/CVellumixUI.h"
#include "core/multicrop/CThumbnailListView.h"
#include "core/tone/CAdvTone.h"
#include "core/twain/CapabilityIds.h"
#include "core/twain/CapabilityStore.h"
#include "core/uikit/CInfoWindow.h"
#include "core/uikit/CRuler.h"
#include "platform/classlib/LControl.h"
#include "platform/classlib/UDesktop.h"

namespace {

// The band the rulers take beside the image scroller.
constexpr SInt16 kRulerInset = 25;
// One pixel less than the inset, so the vertical ruler ends just short of the column where the
// horizontal ruler and the scroller begin.
constexpr SInt16 kRulerThickness = 24;
// The levels tone window, whose hidden "Dumy" releases its eyedroppers.
constexpr PaneIDT kLevelsWindowID = 1005;
// The window position a palette has before it was ever placed.
constexpr SInt16 kNeverPlaced = -30000;
// The preview resolution a zero stands for.
constexpr double kDefaultPreviewDPI = 67.0;
// Queued: every image renders again.
constexpr SInt32 kMsgImageChanged = 1000;
constexpr SInt32 kMsgImageRerender = 1103;

// Reads the store on each call, so a tool must test it before it chooses between the focused frame
// and the preview.
bool FilmThumbnailMode() { return CapNow(ICAP_LIGHTPATH) == 1 && CapNow(kCapThumbnail) != 0; }

// A null view, a missing pane or a pane that is not a control is passed over quietly, so callers
// can hand in a window lookup without testing it.
void PressButton(LView* inView, PaneIDT inID) {
  if (auto* button = dynamic_cast<LControl*>(inView ? inView->FindPaneByID(inID) : nullptr))
    button->SetValue(1);
}

// Null while there is no advanced page. Callers test the result or hand it on to a guard.
CAdvTone* ToneOf(CVellumixUI* inUI) {
  CPageAdvanced* page = inUI->GetPageAdvanced();
  return page ? page->GetAdvTone() : nullptr;
}

CAdvMain* AdvMainOf(CVellumixUI* inUI) {
  CPageAdvanced* page = inUI->GetPageAdvanced();
  return page ? page->GetAdvMain() : nullptr;
}

// While a turn or a mirror lands on a view: no re-rendering, no automatic
// tone, no tone calculation and no window update in between.
struct StToolGuards {
  // The members are built in declaration order and destroyed in reverse, so window updates come
  // back first and the image's re-rendering last. The image may be null: DoRotate uses these
  // guards without a preview as well.
  StToolGuards(CVellumixUI* inUI, CImage* inImage)
      : refresh(inImage),
        stad(inImage),
        calcTone(ToneOf(inUI)),
        autoTone(ToneOf(inUI)),
        update(inUI) {}
  StDisableRefresh refresh;
  StDisableSTAD stad;
  StDisableCalcTone calcTone;
  StDisableAutoTone autoTone;
  StDisableUpdate update;
};

// Draws the preview frame pane at once.
void RedrawPreviewFrame(CVellumixUI* inUI) {
  if (LPane* frame = inUI->FindPaneByID(Fcc("PFrm"))) frame->Draw(nullptr);
}

// Redraws the focused frame's thumbnail, in the zoom view while zoomed.
void RefreshFocusedThumbnail(UInt32 inZoomMode, CThumbnailListView* inZoomView) {
  CThumbnailListView::UpdateFocusedThumbnail(true, inZoomMode ? inZoomView : nullptr);
}

}  // namespace

// Sets the state on the views first and then brings the buttons into line, so a button that reacts
// to its press finds the views already switched.
void CVellumixUI::SetViewState(EViewState inState) {
  for (long n = 1, count = GetImageCount(); n <= count; ++n) {
    if (CImageView* view = GetIndImageView(n)) view->SetViewState(inState);
  }
  if (CImageView* current = GetImageView(false)) current->SetViewState(inState);

  // Returns before the code at the end, because pressing "Dumy" there would release the eyedropper
  // that a point tool is about to use.
  if (CImageView::IsPointToolMode(inState)) {
    PressButton(this, Fcc("tDmy"));
    return;
  }
  PaneIDT tool = 0;
  if (inState == viewState_Crop) tool = Fcc("tCrp");
  if (inState == viewState_MoveImage) tool = Fcc("tMvI");
  if (inState == viewState_Zoom) tool = Fcc("tZom");
  auto* button = dynamic_cast<LControl*>(tool ? FindPaneByID(tool) : nullptr);
  // A button is pressed only when it is up. No button for the state, or one already down, leads to
  // the other branch.
  if (button && button->GetValue() == 0) {
    button->SetValue(1);
  } else {
    // Already down, or a state without a button: release the eyedroppers.
    PressButton(LWindow::FindWindowByID(kLevelsWindowID), Fcc("Dumy"));
  }
}

// Null asks for the current view, and without any view the answer is the crop state.
EViewState CVellumixUI::GetViewState(CImageView* inView) {
  CImageView* view = inView ? inView : GetImageView(false);
  return view ? view->GetViewState() : viewState_Crop;
}

void CVellumixUI::OnMirrorTool() {
  if (FilmThumbnailMode()) {
    CImageView* view = GetImageView(false);
    CImage* image = view ? view->GetImage() : nullptr;
    if (!image) return;
    SInt32 rotation = image->GetRotate();
    // The quarter turn goes in by address. Whatever MirrorImage leaves in it is what the view is
    // given below, so the value read before the call must not be used instead.
    image->MirrorImage(!image->GetMirror(), true, &rotation);
    view->SetImage(image);
    {
      StToolGuards guards(this, image);
      view->SetMirror(image->GetMirror());
      view->SetRotate(rotation);
    }
    RefreshFocusedThumbnail(mZoomMode, mThumbnailListView);
    return;
  }
  // Holds until the method returns, so it covers both the change in the store and the work of
  // DoMirror.
  StDisableLivePreview noLivePreview(AdvMainOf(this));
  // The store has to change first, since DoMirror takes no state from its caller and reads the
  // mirror flag back from there.
  CCapMgr::SetCapValue(kCapMirror, CapNow(kCapMirror) ? 0 : 1, -1);
  DoMirror(0);
}

// Brings the preview image and the main view to the mirror state in the store. Without a preview
// image nothing is drawn or written, and the flag simply stays in the store.
void CVellumixUI::DoMirror(UInt8 inRedrawFrame) {
  if (!mPreviewImage) return;
  SInt32 rotation = SInt32(CapNow(ICAP_ORIENTATION));
  const bool mirror = CapNow(kCapMirror) != 0;
  mPreviewImage->MirrorImage(mirror, true, &rotation);
  if (mMainView) mMainView->SetMirror(mirror);
  {
    StToolGuards guards(this, mPreviewImage);
    // MirrorImage may have altered the turn, so it is written back. DoRotate and AdjustRulers read
    // the orientation from the store and would otherwise work with the old one.
    CCapMgr::SetCapValue(ICAP_ORIENTATION, CapValue(rotation), -1);
    if (mMainView) {
      mMainView->SetRotate(rotation);
      mMainView->SetImage(mPreviewImage);
    }
  }
  if (inRedrawFrame) RedrawPreviewFrame(this);
}

void CVellumixUI::OnNegaPosiTool() {
  CAdvTone* tone = ToneOf(this);
  if (FilmThumbnailMode()) {
    CImageView* view = GetImageView(false);
    CImage* image = view ? view->GetImage() : nullptr;
    if (!image) return;
    image->NegaPosiImage(!image->GetNegaPosi(), true);
    RefreshFocusedThumbnail(mZoomMode, mThumbnailListView);
  } else {
    // This is the new state, not the present one: a stored 0 gives true, and 1 is then stored.
    const bool inverted = CapNow(kCapNegaPosi) == 0;
    CCapMgr::SetCapValue(kCapNegaPosi, inverted ? 1 : 0, -1);
    if (mPreviewImage) mPreviewImage->NegaPosiImage(inverted, true);
    if (mMainView) mMainView->Refresh();
  }
  // Reached from both branches, since either way the pixel values have changed. A film frame
  // without an image has already returned.
  if (tone) tone->UpdateHistogram(false);
}

void CVellumixUI::DoResetNegaPosi() {
  CMessageSender* queue = CMessageSender::GetCurrentSender();
  for (long n = 1, count = GetImageCount(); n <= count; ++n) {
    CImage* image = GetIndImage(n);
    if (!image || !image->GetNegaPosi()) continue;
    if (queue) {
      // Requests already waiting are taken out before the new one is posted, so resetting several
      // images in this loop does not pile up a render request for each.
      queue->RemoveMessage(kMsgImageRerender, true);
      queue->RemoveMessage(kMsgImageChanged, true);
      queue->PostMessage(nullptr, kMsgImageChanged, 0, 0, 0);
    }
    // The second argument is false here, unlike in the tool above, because the posted message
    // takes care of rendering.
    image->NegaPosiImage(false, false);
  }
  CCapMgr::SetCapValue(kCapNegaPosi, 0, -1);
}

void CVellumixUI::OnRotateTool(Boolean inForward) {
  StDisableLivePreview noLivePreview(AdvMainOf(this));
  if (FilmThumbnailMode()) {
    CImageView* view = GetImageView(false);
    CImage* image = view ? view->GetImage() : nullptr;
    if (!image) return;
    // Adding 3 modulo 4 is a turn backward that avoids a negative remainder: from 0 it gives 3,
    // and a forward turn from 3 gives 0.
    const SInt32 rotation = (image->GetRotate() + (inForward ? 1 : 3)) % 4;
    image->RotateImage(rotation, true);
    view->SetImage(image);
    {
      StToolGuards guards(this, image);
      view->SetRotate(rotation);
      RefreshFocusedThumbnail(mZoomMode, mThumbnailListView);
      RedrawPreviewFrame(this);
    }
    return;
  }
  const SInt32 rotation = (SInt32(CapNow(ICAP_ORIENTATION)) + (inForward ? 1 : 3)) % 4;
  // Stored before DoRotate runs, which takes the turn from the store.
  CCapMgr::SetCapValue(ICAP_ORIENTATION, CapValue(rotation), -1);
  DoRotate(1);
}

// Applies the stored orientation to the preview. Unlike DoMirror it carries on without an image,
// because the frame and the rulers depend on the orientation too.
void CVellumixUI::DoRotate(UInt8 inRedrawFrame) {
  const SInt32 rotation = SInt32(CapNow(ICAP_ORIENTATION));
  if (mPreviewImage) {
    mPreviewImage->RotateImage(rotation, true);
    if (mMainView) mMainView->SetImage(mPreviewImage);
  }
  // Lives to the end of the method, so the layout, the rulers and the optional redraw all happen
  // under the guards.
  StToolGuards guards(this, mPreviewImage);
  if (mMainView) mMainView->SetRotate(rotation);
  CalcFrameRect(0);
  // Comes after the turn and the new layout, because the rulers take their scale from the view's
  // image size and zoom.
  AdjustRulers(false);
  if (inRedrawFrame) RedrawPreviewFrame(this);
}

void CVellumixUI::OnSetInfoTool() {
  CInfoWindow* palette = CInfoWindow::GetInfoWindow();
  if (!palette || palette->IsVisible()) return;
  Rect bounds;
  palette->GetGlobalBounds(bounds);
  // Either coordinate at the marker value counts as never placed, and the palette is then centred
  // on the main screen at its standard size.
  if (bounds.top == kNeverPlaced || bounds.left == kNeverPlaced) {
    Rect standard{};
    palette->CalcStandardBounds(standard);
    GetCenterOfMainScreen(palette, standard);
    palette->DoSetBounds(standard);
    // The move below works from these bounds, so they must be replaced or the palette would be
    // sent to the marker position.
    bounds = standard;
  }
  MoveWindowInScreen(palette, bounds.left, bounds.top, false);
  palette->Show();
  palette->SetAlwaysOnTop(palette->GetAlwaysOnTop());
  palette->Refresh();
  // Never above an open modal dialog.
  if (!UDesktop::FetchBottomModal()) palette->Select();
}

void CVellumixUI::InforWindow(UInt8) {
  if (CInfoWindow* palette = CInfoWindow::GetInfoWindow()) palette->StartDisplay();
}

void CVellumixUI::InforWindowTool(UInt8) {
  if (!GetImage(false)) return;
  if (CInfoWindow* palette = CInfoWindow::GetInfoWindow()) palette->StartDisplay();
}

// mRulersShown makes repeated calls harmless: the scroller is shifted once for each real change,
// and a call that changes nothing only refreshes the frame pane.
void CVellumixUI::OnRulerTool(Boolean inOn) {
  LPane* scroller = FindPaneByID(Fcc("ImgS"));
  if (inOn && !mRulersShown) {
    mRulersShown = true;
    if (IsFreeItem(nullptr)) mTempRulers = true;
    CalcFrameRect(0);
    if (scroller) {
      // Moving by 25 and shrinking by 25 keeps the right and bottom edges where they were. The
      // other branch applies the exact reverse, so both must change together.
      scroller->MoveBy(kRulerInset, kRulerInset, false);
      scroller->ResizeFrameBy(-kRulerInset, -kRulerInset, false);
    }
    // The rulers are created invisible and scaled before they are shown, so they do not appear
    // with a wrong scale.
    if (!mRulers[0] || !mRulers[1]) {
      MakeRulers();
      AdjustRulers(false);
    }
    for (CRuler* ruler : mRulers) {
      if (ruler) ruler->Show();
    }
  } else if (!inOn && mRulersShown) {
    mRulersShown = false;
    if (IsFreeItem(nullptr)) mTempRulers = false;
    CalcFrameRect(0);
    for (CRuler*& ruler : mRulers) {
      delete ruler;
      // Cleared because the other methods take null to mean that there is no ruler, and because
      // switching on again builds new ones only for empty slots.
      ruler = nullptr;
    }
    if (scroller) {
      scroller->MoveBy(-kRulerInset, -kRulerInset, false);
      scroller->ResizeFrameBy(kRulerInset, kRulerInset, false);
    }
  }
  if (LPane* frame = FindPaneByID(Fcc("PFrm"))) frame->Refresh();
}

Boolean CVellumixUI::IsTempRulers() {
  if (IsSimpleMode()) mTempRulers = false;
  return mTempRulers;
}

// Slot 0 holds the vertical ruler and slot 1 the horizontal one, an order that scrolling and
// scaling rely on. Without the image area both slots stay as they were.
void CVellumixUI::MakeRulers() {
  auto* area = dynamic_cast<LView*>(FindPaneByID(Fcc("Imge")));
  if (!area) return;
  SDimension16 size;
  area->GetFrameSize(size);
  const SBooleanRect vertical{true, true, false, true};
  const SBooleanRect horizontal{true, true, true, false};
  SPaneInfo pane;
  pane.visible = false;
  pane.enabled = false;
  pane.superView = area;
  pane.width = kRulerThickness;
  // For an area of 500 by 400 the vertical ruler is 24 by 375 at (0, 25) and the horizontal one
  // 475 by 24 at (25, 0), which leaves the corner free.
  pane.height = SInt16(size.height - kRulerInset);
  pane.left = 0;
  pane.top = kRulerInset;
  pane.bindings = vertical;
  mRulers[0] = new CRuler(pane, SViewInfo{}, mMainView, rulerType_Vertical);
  pane.width = SInt16(size.width - kRulerInset);
  pane.height = kRulerThickness;
  pane.left = kRulerInset;
  pane.top = 0;
  pane.bindings = horizontal;
  mRulers[1] = new CRuler(pane, SViewInfo{}, mMainView, rulerType_Horizontal);
  for (CRuler* ruler : mRulers) ruler->FinishCreate();
}

void CVellumixUI::AdjustRulers(Boolean inRedraw) {
  // Pixels remain the unit for any stored value other than 0 and 1.
  ERulerUnits unit = rulerUnit_Pixels;
  const CapValue units = CapNow(kCapCustomUnits);
  if (units == 0) unit = rulerUnit_Inches;
  if (units == 1) unit = rulerUnit_Centimeters;

  SDimension32 imageSize{0, 0};
  double zoom = 1.0;
  if (mMainView) {
    mMainView->GetImageSize(imageSize);
    zoom = mMainView->GetZoomRatio();
  }
  const double previewDPI = mPreviewDPI ? double(mPreviewDPI) : kDefaultPreviewDPI;
  double widthInches = double(mPreviewFrameRect.Width()) / previewDPI;
  double heightInches = double(mPreviewFrameRect.Height()) / previewDPI;
  const CapValue rotation = CapNow(ICAP_ORIENTATION);
  // The frame rectangle is kept unturned while the view's image size follows the turn, so the
  // sides are exchanged for odd quarter turns.
  if (rotation == 1 || rotation == 3) std::swap(widthInches, heightInches);
  // A frame 670 wide at 67 dpi is 10 inches. Shown 1340 pixels wide at zoom 2 it gives 1340 / 2 /
  // 10 = 67. An empty side gives 0 instead of a division by zero.
  const double horizontalDPI = widthInches > 0 ? double(imageSize.width) / zoom / widthInches : 0.0;
  const double verticalDPI =
      heightInches > 0 ? double(imageSize.height) / zoom / heightInches : 0.0;

  const SInt16 resolution = SInt16(CCapMgr::GetCapValue(ICAP_XRESOLUTION, TWTY_UINT16));
  for (CRuler* ruler : mRulers) {
    if (!ruler) continue;
    ruler->SetUnit(unit);
    ruler->SetResolution(resolution);
    ruler->SetViewDPI(ruler == mRulers[0] ? verticalDPI : horizontalDPI);
    ruler->SetZoom(zoom);
    ruler->AdjustRuler(inRedraw);
    ruler->SetMousePosition(Point{-1, -1});
  }
  // Has to follow the loop, since it looks at the unit that was just set on the vertical ruler.
  SetCentimeterRulerLabe(horizontalDPI, verticalDPI);
}

void CVellumixUI::SetCentimeterRulerLabe(double inHorizontalDPI, double inVerticalDPI) {
  if (!mRulers[0] || !mRulers[1] || !mMainView) return;
  if (mRulers[0]->GetUnit() != rulerUnit_Centimeters) return;
  SDimension32 imageSize{0, 0};
  mMainView->GetImageSize(imageSize);
  const double zoom = mMainView->GetZoomRatio();
  const auto centimetres = [zoom](double pixels, double dpi) {
    // The inner division gives millimetres and the last one centimetres: 670 pixels at zoom 1 and
    // 67 dpi are 254 mm, so 25.4 cm.
    return dpi > 0 ? pixels / (zoom * dpi / 10.0 / 2.54) / 10.0 : 0.0;
  };
  const double height = centimetres(double(imageSize.height), inVerticalDPI);
  const double width = centimetres(double(imageSize.width), inHorizontalDPI);
  SInt32 step = 0;
  if (height > 10.0 || width > 10.0) {
    const double larger = std::max(width, height);
    // Rounds a tenth of the larger side and clears the lowest bit, so the step is even: 25.4 cm
    // gives 3 and then 2, while 40 cm gives 4. Below 15 cm the result is 0, the same as for a
    // small image.
    step = SInt32(larger / 10.0 + 0.5) & ~SInt32(1);
  }
  mRulers[0]->SetLabel(step);
}

// Each ruler follows the image along its own axis and ignores the other. With the rulers off both
// slots are null and nothing happens.
void CVellumixUI::OnScrollImageView(SInt16 inDH, SInt16 inDV) {
  if (mRulers[0]) mRulers[0]->ScrollPinnedImageBy(0, inDV, true);
  if (mRulers[1]) mRulers[1]->ScrollPinnedImageBy(inDH, 0, true);
}

void CVellumixUI::OnTrackImageView(const Point& inWhere) {
  for (CRuler* ruler : mRulers) {
    if (ruler) ruler->SetMousePosition(inWhere);
  }
}
