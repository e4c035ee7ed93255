// The library's module state put back as a fresh load has it. A host that
// unloads the plug-in and loads it again gets this from the loader; a
// process that links the layers in (the white-box tests) cannot unload them
// and calls ResetModuleState instead. The plug-in never calls it: its hosts
// rely on the state lasting for the process.
#pragma once

// Every file's part below, the shared records, the buffers freed. The open
// scanner and the bound transport are left to FindScannerEx and
// TerminateDriver.
void ResetModuleState();

void ResetOperationsState();
void ResetLightSourceState();
void ResetScanDataPathState();
void ResetImageStreamState();
void ResetLineAlignmentState();
void ResetWarmUpState();
void ResetWarmUpChecksState();
void ResetUsbBridgeState();
