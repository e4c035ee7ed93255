// The driver's icon pane ('VXic' in layouts): an icon control whose system
// control shows an icon reference and never tracks a click, so it
// broadcasts nothing.
#pragma once

#include "platform/classlib/LAMControlImp.h"
#include "platform/classlib/LIconControl.h"

class CVXIconControlImp : public LAMControlImp {
 public:
  static constexpr ClassIDT class_ID = Fcc("iVXi");

  explicit CVXIconControlImp(LStream* inStream = nullptr) : LAMControlImp(inStream) {}

 protected:
  void MakeMacControl(ConstStringPtr inTitle, SInt32 inRefCon) override;
};

class CVXIconControl : public LIconControl {
 public:
  static constexpr ClassIDT class_ID = Fcc("VXic");

  CVXIconControl(LStream* inStream, ClassIDT inImpID) : LIconControl(inStream, inImpID) {}
  ~CVXIconControl() override;
};

// Registers "VXic" (built with the "iVXi" implementation) and "iVXi".
void RegisterVXIconControl();
