// The protocol layer: the part of the framework that speaks TWAIN. The data
// source bundle calls it through the exported table sTPM (TpmEntry.h). It
// keeps the source's TWAIN state, finds the handler of each triplet, and
// passes the controller's notifications on to the host.
//
// Its state lives in statics, one set per loaded framework; everything runs
// on the host's main thread (the driver's worker threads are cooperative), so
// nothing here takes a lock.
#pragma once

#include "core/twain/CIop.h"
#include "core/twain/HostQuirks.h"
#include "core/twain/Twain.h"
#include "platform/MacTypes.h"
#include "platform/events/EventRecord.h"

// The source's TWAIN state: 3 to 7 as the TWAIN standard numbers them, then
// the driver's own 8 and 9 for a cancelled and a failed transfer.
enum ETwainState : SInt16 {
  kTwainStateLoaded = 3,
  kTwainStateOpen = 4,
  kTwainStateEnabled = 5,
  kTwainStateXferReady = 6,
  kTwainStateTransferring = 7,
  kTwainStateCancelled = 8,
  kTwainStateFailed = 9,
};

// The controller's notification codes.
constexpr UInt32 kNotifyScan = Fcc("SCAN");          // transfer ready
constexpr UInt32 kNotifyClose = Fcc("CLOS");         // close request; param: SCloseRecord or null
constexpr UInt32 kNotifyProgress = Fcc("PROG");      // param: two UInt32 for the host
constexpr UInt32 kNotifyPhase = Fcc("PHAS");         // param: phase, done, total (UInt32)
constexpr UInt32 kNotifyCheckCancel = Fcc("CNCL");   // param: the cancel flag the host sets
constexpr UInt32 kNotifyDefaultEvent = Fcc("DEVT");  // param: an EventRecord not the source's

// The record that travels with "CLOS".
struct SCloseRecord {
  UInt8 transferring;  // a transfer was running at the request
  UInt8 reserved1;
  SInt16 scanError;     // the scanner's recorded scan error
  UInt8 multiSendMode;  // the multi-image send mode
  UInt8 reserved2;
};
static_assert(sizeof(SCloseRecord) == 6);

// The host procedures handed in by the private triplets (DG_CONTROL, data
// argument type 0x8001).
constexpr TW_UINT16 DAT_VXHOSTPROC = 0x8001;
enum : TW_UINT16 {
  MSG_VXSETPROGRESS = 0x8001,
  MSG_VXCHECKCANCEL = 0x8002,
  MSG_VXSETDEFAULTEVENTPROC = 0x8003,
  MSG_VXSETPHASEPROGRESS = 0x8004,
};
using TwProgressProcPtr = void (*)(UInt32 value1, UInt32 value2);
// The progress of a scan by phases (1 lamp warm-up, 2 calibration,
// 3 scanning, in that order), each done of total.
using TwPhaseProgressProcPtr = void (*)(UInt32 phase, UInt32 done, UInt32 total);
using TwCheckCancelProcPtr = void (*)(void* cancelFlag);
using TwDefaultEventProcPtr = void (*)(EventRecord* event);

namespace tpm {

// What Open and Close answer when they could not do their work (nothing
// throws out of either).
constexpr SInt32 kOpenFailed = memFullErr;
constexpr SInt32 kCloseFailed = -1;

// 0, or kOpenFailed when the framework's resources could not be opened.
SInt32 Open(const TW_IDENTITY& identity);
// Safe to call again when already closed. 0, or kCloseFailed when closing the
// controller failed; the layer is closed either way.
SInt32 Close();
TW_UINT16 Dispatch(TW_IDENTITY* origin, TW_UINT32 dg, TW_UINT16 dat, TW_UINT16 msg, char* data);

// The notification entry handed to the controller when it is made.
void NotifyHandler(UInt32 code, void* param);

ETwainState GetState();
void SetState(ETwainState state);
// The source's own identity, as given to Open.
TW_IDENTITY* GetIdentity();
// The identity of the host that opened the source; zeros while none has.
void GetAppIdentity(TW_IDENTITY& identity);
// The resource file that was current when Open ran (the host's), or -1.
SInt16 GetAppResRefNum();

// The controller is made at MSG_OPENDS by a maker given the notification
// entry; null makes the model's own maker (MakeModelController) current
// again. Tests install a double.
using ControllerMaker = CIop* (*)(CIop::NotifyProcPtr notify);
void SetControllerMaker(ControllerMaker maker);
// The model's controller (CFIop): null when memory is short. Throws
// CTwException when no controller can be made at all.
CIop* MakeModelController(CIop::NotifyProcPtr notify);

}  // namespace tpm
