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
  Draw1Control(mMacControl);
}
