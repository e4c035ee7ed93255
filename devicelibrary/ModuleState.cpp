#include "devicelibrary/ModuleState.h"

#include "devicelibrary/InnerStatus.h"
#include "devicelibrary/Set_reg/FrontEnd.h"
#include "devicelibrary/Set_reg/Lamps.h"
#include "devicelibrary/Set_reg/LineAlignment.h"
#include "devicelibrary/Set_reg/Registers.h"
#include "devicelibrary/Set_reg/ScanRecords.h"
#include "devicelibrary/Set_reg/Shading.h"
#include "platform/memory/Memory.h"

void ResetModuleState() {
  ResetOperationsState();
  ResetLightSourceState();
  ResetScanDataPathState();
  ResetImageStreamState();
  ResetLineAlignmentState();
  ResetWarmUpState();
  ResetWarmUpChecksState();
  ResetUsbBridgeState();
  FreeAlignmentBuffers();
  DisposePtr(reinterpret_cast<Ptr>(Session().temp_buf));
  Session() = ScanSession{};
  FreeShadingMemory();
  Calibration() = CalibrationState{};
  FrontEndValues() = FrontEndCalibration{};
  Light() = LightSourceState{};
  Shadow() = RegisterShadow{};
  si_gErrorCode = 0;
}
