#include "core/tone/CToneWindow.h"

#include "platform/classlib/LControl.h"

namespace {

// Refuses a window before any of it is built.
LStream* Refuse(LStream*) { ThrowToneToolsUnavailable(); }

}  // namespace

CToneWindow::CToneWindow(LStream* inStream) : CVXWindow(inStream) {}

CToneWindow::~CToneWindow() = default;

void CToneWindow::Initialize(CAdvTone* tone, CVellumixUI* mainUI) {
  mAdvTone = tone;
  mMainUI = mainUI;
  InitializeSelf();
}

void CToneWindow::ListenToMessage(MessageT message, void* param) {
  switch (message) {
    case Fcc("Chnl"):
      OnChannel(param ? *static_cast<SInt32*>(param) : 0);
      RecomputeCurve();
      break;
    case Fcc("Rset"):
      OnReset();
      break;
    case Fcc("Clse"):
      mLatentVisible = false;
      Hide();
      break;
    case Fcc("vExp"):
      OnExpandView(-1);
      break;
    default:
      break;
  }
}

void CToneWindow::ChangeToneMode(unsigned char) {
  if (FindPaneByID(Fcc("Chnl"))) ThrowToneToolsUnavailable();
}

void CToneWindow::OnExpandView(long) {
  if (FindPaneByID(Fcc("vExp"))) ThrowToneToolsUnavailable();
}

void CToneWindow::OnClose() { Hide(); }

bool CToneWindow::IsViewExpanded() {
  LPane* expand = FindPaneByID(Fcc("vExp"));
  return expand && expand->GetUserCon() != 0;
}

void CToneWindow::ShowSelf() {
  mLatentVisible = false;
  CVXWindow::ShowSelf();
}

CBriContWindow::CBriContWindow(LStream* inStream) : CToneWindow(Refuse(inStream)) {}
void CBriContWindow::HandleMessage(SInt32, unsigned long, unsigned long) {}

CGammaWindow::CGammaWindow(LStream* inStream) : CToneWindow(Refuse(inStream)) {}
void CGammaWindow::HandleMessage(SInt32, unsigned long, unsigned long) {}

CHistWindow::CHistWindow(LStream* inStream) : CToneWindow(Refuse(inStream)) {}
void CHistWindow::HandleMessage(SInt32, unsigned long, unsigned long) {}
void CHistWindow::OnPointChanging(Point*) { ThrowToneToolsUnavailable(); }
void CHistWindow::OnPointSelected(const TRect<double>&) { ThrowToneToolsUnavailable(); }

CToneCurveWindow::CToneCurveWindow(LStream* inStream) : CToneWindow(Refuse(inStream)) {}
void CToneCurveWindow::HandleMessage(SInt32, unsigned long, unsigned long) {}

CHalftoneWindow::CHalftoneWindow(LStream* inStream) : CToneWindow(Refuse(inStream)) {}
void CHalftoneWindow::HandleMessage(SInt32, unsigned long, unsigned long) {}
void CHalftoneWindow::SetThreshold(unsigned long, unsigned char) { ThrowToneToolsUnavailable(); }

CAfterHistWindow::CAfterHistWindow(LStream* inStream) : CToneWindow(Refuse(inStream)) {}
void CAfterHistWindow::HandleMessage(SInt32, unsigned long, unsigned long) {}
void CAfterHistWindow::OnShowPixel(Point*) { ThrowToneToolsUnavailable(); }
