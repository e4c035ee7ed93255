// The protocol layer's state, shared by the dispatcher and the triplet
// handlers and by nothing else. One set per loaded framework; touched only on
// the host's main thread.
#pragma once

#include "core/base/BundleResources.h"
#include "core/twain/TwainProtocol.h"

namespace tpm {

constexpr TW_UINT16 kNoMessage = 0xFFFF;

extern ETwainState sState;
extern TW_UINT16 sTwStatus;   // condition of the last failure, until DAT_STATUS reads it
extern TW_UINT16 sTwMessage;  // waiting for the next DAT_EVENT answer, or kNoMessage
extern bool sIsUiLess;
// The host ended the last transfer or reset the pending ones: nothing is
// ready until the source announces a scan again.
extern bool sTransfersEnded;
extern TW_IDENTITY sIdentity;
extern TW_IDENTITY sAppIdentity;
extern SInt16 sResRefNum;
extern SInt16 sAppResRefNum;
extern StBundleRes* sDSBundle;
extern TwProgressProcPtr sProgressProc;
extern TwPhaseProgressProcPtr sPhaseProgressProc;
extern TwCheckCancelProcPtr sCheckCancelProc;
extern TwDefaultEventProcPtr sDefaultEventProc;
extern ControllerMaker sControllerMaker;

}  // namespace tpm
