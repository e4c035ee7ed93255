#include "core/multicrop/CMultiWizardWindow.h"

#include "platform/classlib/LException.h"

namespace {

LStream* Refuse(LStream*) {
  throw LException(kErrMultiCropUnavailable, "multi-crop scanning is not available");
}

}  // namespace

CMultiWizardWindow::CMultiWizardWindow(LStream* inStream) : CVXWindow(Refuse(inStream)) {}

CMultiWizardWindow::~CMultiWizardWindow() = default;
