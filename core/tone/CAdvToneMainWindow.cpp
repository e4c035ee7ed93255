// The tone model's road to the main window: the scanning window while it
// exists, else nothing (no image, no view, every tone window at its
// defaults). Tests put a stand-in in its place.
#include <algorithm>

#include "core/mainwindow/CVellumixUI.h"
#include "core/tone/CAdvTone.h"
#include "core/tone/CCurveEditView.h"
#include "core/tone/CToneWindow.h"

namespace {

// Holds no state of its own: every call looks the scanning window up again, so the window may come
// or go between two calls without leaving a stale pointer here.
class CScanningWindowTone final : public CToneMainWindow {
 public:
  CImage* GetImage() override { return Window() ? Window()->GetImage(0) : nullptr; }
  CImageView* GetImageView() override { return Window() ? Window()->GetImageView(0) : nullptr; }
  void RefreshImage(CImageView* view) override {
    if (Window()) Window()->RefreshImage(view);
  }
  void UpdateControlsForAutoTone() override {
    if (!Window()) return;
    // The guard has to be a named local: it then lives until after UpdateControls returns, while
    // an unnamed temporary would be gone before the update ran.
    StEnableAutoToneMenu autoToneMenu(Window());
    Window()->UpdateControls();
  }
  const void* GetWindingParam() override {
    return Window() ? Window()->GetWindingParam() : nullptr;
  }
  void UpdateControls() override {
    if (Window()) Window()->UpdateControls();
  }
  EViewState GetViewState() override {
    // The crop state is the answer without a window, the same fallback the base class gives
    // without a view.
    return Window() ? Window()->GetViewState(nullptr) : viewState_Crop;
  }
  void SetViewState(EViewState state) override {
    if (Window()) Window()->SetViewState(state);
  }
  CBriContWindow* GetBriContWindow() override {
    return Window() ? Window()->GetBriContWindow() : nullptr;
  }
  CGammaWindow* GetGammaWindow() override {
    return Window() ? Window()->GetGammaWindow() : nullptr;
  }
  CHistWindow* GetHistWindow() override { return Window() ? Window()->GetHistWindow() : nullptr; }
  CToneCurveWindow* GetToneCurveWindow() override {
    return Window() ? Window()->GetToneCurveWindow() : nullptr;
  }

 private:
  static CVellumixUI* Window() { return CVellumixUI::sMainUI; }
};

CScanningWindowTone sScanningWindow;
CToneMainWindow* sStandIn = nullptr;

}  // namespace

void CAdvTone::SetToneMainWindow(CToneMainWindow* window) { sStandIn = window; }

CToneMainWindow& CAdvTone::GetToneMainWindow() {
  return sStandIn ? *sStandIn : static_cast<CToneMainWindow&>(sScanningWindow);
}

// This and the setter below need nothing but GetImageView, so a main window that overrides just
// the pure functions still has a working tool state.
EViewState CToneMainWindow::GetViewState() {
  CImageView* view = GetImageView();
  return view ? view->GetViewState() : viewState_Crop;
}

void CToneMainWindow::SetViewState(EViewState state) {
  if (CImageView* view = GetImageView()) view->SetViewState(state);
}

CCurveEditView* CToneMainWindow::GetCurveEditView() {
  CToneCurveWindow* window = GetToneCurveWindow();
  return window ? window->GetCurveEditView() : nullptr;
}

// Each block falls back on its own: with the gamma window missing, for example, the gammas are the
// defaults while the levels still come from their window.
void CToneMainWindow::GetWindowSettings(SToneInfo& info) {
  SToneInfo defaults;
  CAdvTone::GetDefaultToneInfo(defaults);
  CBriContWindow* briCont = GetBriContWindow();
  CGammaWindow* gamma = GetGammaWindow();
  CHistWindow* levels = GetHistWindow();
  CToneCurveWindow* curve = GetToneCurveWindow();
  CCurveEditView* editor = GetCurveEditView();
  info.briContChannel = info.gammaChannel = info.levelsChannel = info.curveChannel = 0;
  for (short c = 0; c < kToneChannels; ++c) {
    info.brightness[c] = briCont ? briCont->GetBrightness(c) : defaults.brightness[c];
    info.contrast[c] = briCont ? briCont->GetContrast(c) : defaults.contrast[c];
    info.gamma[c] = gamma ? gamma->GetGamma(c) : defaults.gamma[c];
    info.black[c] = levels ? levels->GetBlackPoint(c) : defaults.black[c];
    info.middle[c] = levels ? levels->GetMiddlePoint(c) : defaults.middle[c];
    info.white[c] = levels ? levels->GetWhitePoint(c) : defaults.white[c];
    info.gray[c] = levels ? levels->GetGrayPoint(c) : defaults.gray[c];
    info.preset[c] = curve ? curve->GetPresetChoice(c) : defaults.preset[c];
    // Clears the whole array first, so that entries past the count are zero and not leftovers of
    // the caller's record.
    std::fill(std::begin(info.points[c]), std::end(info.points[c]), Point{0, 0});
    Point* points = nullptr;
    const short count = editor ? editor->GetPoints(c, &points) : 0;
    // The pointer starts as null, so an editor that hands out no points is treated like a missing
    // one and the default curve is taken.
    if (editor && points) {
      // The clamped count also bounds the copy below: a larger count would run past the record's
      // array, and a negative one is stored as 0.
      info.pointCount[c] = std::clamp<short>(count, 0, kToneMaxCurvePoints);
      std::copy_n(points, info.pointCount[c], info.points[c]);
    } else {
      info.pointCount[c] = defaults.pointCount[c];
      // Copies the full array, not just the counted points, so the block equals the default record
      // entry for entry.
      std::copy_n(defaults.points[c], kToneMaxCurvePoints, info.points[c]);
    }
  }
}
