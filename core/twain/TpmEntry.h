// What crosses from the framework to the data source bundle: the entry table
// the bundle looks up by the name "sTPM" once it has loaded the framework.
// Open runs once after loading, with the source's identity; Dispatch runs for
// every triplet; Close runs before the framework is unloaded.
#pragma once

#include "core/twain/Twain.h"
#include "platform/MacTypes.h"

using TPMDispatchProcPtr = TW_UINT16 (*)(TW_IDENTITY* origin, TW_UINT32 dg, TW_UINT16 dat,
                                         TW_UINT16 msg, char* data);

struct TPMInterface {
  SInt32 (*Open)(const TW_IDENTITY& identity);  // answers 0; non-zero: not opened
  SInt32 (*Close)();                            // answers 0; closed whatever it answers
  TPMDispatchProcPtr Dispatch;                  // answers the TWAIN return code
};

// The exported name the bundle looks up.
constexpr const char* kTPMSymbolName = "sTPM";

extern "C" __attribute__((visibility("default"))) const TPMInterface sTPM;
