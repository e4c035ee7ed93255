/*
 * Registers the icon pane and its implementation by class ID and gives the pane an icon control
 * made without tracking.
 */
#include "core/uikit/CVXIconControl.h"

#include "platform/classlib/URegistrar.h"
#include "platform/windowmgr/Controls.h"

void CVXIconControlImp::MakeMacControl(ConstStringPtr, SInt32) {
  mMacControl = kit::NewPaneControl(mControlPane, kControlIconRefNoTrackProc);
}

CVXIconControl::~CVXIconControl() = default;

namespace {

void* CreateVXIconControl(LStream* inStream) {
  // Converted to LPane before the type is lost to void*, because a base part may lie at another
  // address than the whole object.
  return static_cast<LPane*>(new CVXIconControl(inStream, CVXIconControlImp::class_ID));
}

}  // namespace

void RegisterVXIconControl() {
  URegistrar::RegisterClass(CVXIconControl::class_ID, &CreateVXIconControl, kit::ClassKind::Pane);
  RegisterClass_(CVXIconControlImp);
}
