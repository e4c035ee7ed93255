#include "platform/classlib/LAMControlImp.h"

void LAMControlImp::Init(LControlPane* pane, SInt16 controlKind, ConstStringPtr title, ResIDT,
                         SInt32 refCon) {
  mControlPane = pane;
  mControlKind = controlKind;
  kit::DisposePaneControl(mMacControl);
  mMacControl = nullptr;
  MakeMacControl(title, refCon);
}

void LAMControlImp::MakeMacControl(ConstStringPtr, SInt32) {
  mMacControl = kit::NewPaneControl(mControlPane, mControlKind);
}

void LAMControlImp::DrawSelf() {
  LControlImp::DrawSelf();
  // Dimmed when disabled or inactive, as the kit's other controls draw.
  kit::DrawPaneControl(mMacControl, !mControlPane->IsEnabled() || !mControlPane->IsActive());
}
