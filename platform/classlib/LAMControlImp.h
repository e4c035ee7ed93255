// The Appearance control implementation: the control object of the window
// list draws and hit-tests the control. Data tags go to the control object
// (SetControlData), drawing to Draw1Control.
#pragma once

#include "platform/classlib/LControl.h"

class LAMControlImp : public LControlImp {
 public:
  static constexpr ClassIDT class_ID = Fcc("iamc");

  explicit LAMControlImp(LStream* inStream = nullptr) : LControlImp(inStream) {}

  using LControlImp::Init;
  void Init(LControlPane* pane, SInt16 controlKind, ConstStringPtr title = nullptr,
            ResIDT textTraitsID = 0, SInt32 refCon = 0) override;
  void DrawSelf() override;

 protected:
  // Makes mMacControl for the pane; subclasses choose another definition.
  virtual void MakeMacControl(ConstStringPtr inTitle, SInt32 inRefCon);
};
