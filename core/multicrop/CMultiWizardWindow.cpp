/*
 * Blocks the wizard: Refuse throws while the base class argument is evaluated, before the window
 * base is constructed.
 */
#include "core/multicrop/CMultiWizardWindow.h"

namespace {

LStream* Refuse(LStream*) { ThrowMultiCropUnavailable(); }

}  // namespace

CMultiWizardWindow::CMultiWizardWindow(LStream* inStream) : CVXWindow(Refuse(inStream)) {}

CMultiWizardWindow::~CMultiWizardWindow() = default;

void CMultiWizardWindow::InitializeSetting() { ThrowMultiCropUnavailable(); }
