// The dispatcher: the triplet table, opening and closing the layer, the
// notifications to the host, and the entry table the bundle looks up.

#include "core/twain/TwainProtocol.h"

#include <cstddef>
#include <cstdlib>
#include <cstring>

#include "core/twain/CapabilityStore.h"
#include "core/twain/ManagerEntry.h"
#include "core/twain/SourcePump.h"
#include "core/twain/TpmEntry.h"
#include "core/twain/TripletHandlers.h"
#include "core/twain/TwainProtocolState.h"
#include "platform/events/FrontEnd.h"
#include "platform/resources/Resources.h"
#include "platform/threads/Threads.h"

namespace tpm {

ETwainState sState = kTwainStateLoaded;
TW_UINT16 sTwStatus = TWCC_SUCCESS;
TW_UINT16 sTwMessage = kNoMessage;
bool sIsUiLess = false;
bool sTransfersEnded = false;
TW_IDENTITY sIdentity{};
TW_IDENTITY sAppIdentity{};
SInt16 sResRefNum = -1;
SInt16 sAppResRefNum = -1;
StBundleRes* sDSBundle = nullptr;
TwProgressProcPtr sProgressProc = nullptr;
TwPhaseProgressProcPtr sPhaseProgressProc = nullptr;
TwCheckCancelProcPtr sCheckCancelProc = nullptr;
TwDefaultEventProcPtr sDefaultEventProc = nullptr;
ControllerMaker sControllerMaker = MakeModelController;

namespace {

// A row of the triplet table; its first 8 bytes are the search key.
struct STriplet {
  TW_UINT32 dg;
  TW_UINT16 dat;
  TW_UINT16 msg;
  TPMDispatchProcPtr handler;
};
static_assert(offsetof(STriplet, handler) == 8, "the key is the first 8 bytes of a row");

// Sorted by Open; the order written here does not matter.
STriplet sTripletTable[] = {
    {DG_CONTROL, DAT_CAPABILITY, MSG_GET, CapabilityGet},
    {DG_CONTROL, DAT_CAPABILITY, MSG_GETCURRENT, CapabilityGetCurrent},
    {DG_CONTROL, DAT_CAPABILITY, MSG_GETDEFAULT, CapabilityGetDefault},
    {DG_CONTROL, DAT_CAPABILITY, MSG_RESET, CapabilityReset},
    {DG_CONTROL, DAT_CAPABILITY, MSG_SET, CapabilitySet},
    {DG_CONTROL, DAT_EVENT, MSG_PROCESSEVENT, ProcessEvent},
    {DG_CONTROL, DAT_PENDINGXFERS, MSG_ENDXFER, PendingEndXfer},
    {DG_CONTROL, DAT_PENDINGXFERS, MSG_GET, PendingGet},
    {DG_CONTROL, DAT_PENDINGXFERS, MSG_RESET, PendingReset},
    {DG_CONTROL, DAT_SETUPMEMXFER, MSG_GET, SetupMemGet},
    {DG_CONTROL, DAT_STATUS, MSG_GET, StatusGet},
    {DG_CONTROL, DAT_USERINTERFACE, MSG_DISABLEDS, DisableSource},
    {DG_CONTROL, DAT_USERINTERFACE, MSG_ENABLEDS, EnableSource},
    {DG_CONTROL, DAT_USERINTERFACE, MSG_ENABLEDSUIONLY, EnableUIOnly},
    {DG_IMAGE, DAT_IMAGEINFO, MSG_GET, ImageInfoGet},
    {DG_IMAGE, DAT_IMAGELAYOUT, MSG_GET, ImageLayoutGet},
    {DG_IMAGE, DAT_IMAGELAYOUT, MSG_GETDEFAULT, ImageLayoutGetDefault},
    {DG_IMAGE, DAT_IMAGELAYOUT, MSG_RESET, ImageLayoutReset},
    {DG_IMAGE, DAT_IMAGELAYOUT, MSG_SET, ImageLayoutSet},
    {DG_IMAGE, DAT_IMAGEMEMXFER, MSG_GET, ImageMemXferGet},
    {DG_IMAGE, DAT_IMAGENATIVEXFER, MSG_GET, ImageNativeXferGet},
    {DG_IMAGE, DAT_IMAGEFILEXFER, MSG_GET, ImageFileXferGet},
    {DG_CONTROL, DAT_IDENTITY, MSG_CLOSEDS, IdentityCloseDs},
    {DG_CONTROL, DAT_IDENTITY, MSG_GET, IdentityGet},
    {DG_CONTROL, DAT_IDENTITY, MSG_OPENDS, IdentityOpenDs},
    {DG_CONTROL, DAT_VXHOSTPROC, MSG_VXSETPROGRESS, SetProgress},
    {DG_CONTROL, DAT_VXHOSTPROC, MSG_VXCHECKCANCEL, CheckCancel},
    {DG_CONTROL, DAT_VXHOSTPROC, MSG_VXSETDEFAULTEVENTPROC, SetDefaultEventProc},
    {DG_CONTROL, DAT_VXHOSTPROC, MSG_VXSETPHASEPROGRESS, SetPhaseProgress},
};
constexpr size_t kTripletCount = sizeof sTripletTable / sizeof sTripletTable[0];
static_assert(kTripletCount == 29);

// Compares the keys byte by byte as they lie in memory: sorting and searching
// use the same order, so it only has to be consistent.
int CompareTriplets(const void* a, const void* b) { return std::memcmp(a, b, 8); }

// A source of protocol 1.9 finds the source manager's entry in the host
// process; without it the message still reaches the host through DAT_EVENT.
void NotifyHost(TW_UINT16 message) {
  DSMENTRYPROC entry = FindManagerEntry();
  if (!entry) return;
  // The manager routes a source's message to the host named as destination;
  // its answer changes nothing here.
  entry(&sIdentity, &sAppIdentity, DG_CONTROL, DAT_NULL, message, nullptr);
}

}  // namespace

// Open and Close, like Dispatch, let nothing unwind into the bundle: they are
// called through its C table.
SInt32 Open(const TW_IDENTITY& identity) {
  vx::StBaton baton;
  sAppResRefNum = CurResFile();
  try {
    if (!sDSBundle) {
      sDSBundle = new StBundleRes(kFrameworkBundleID);
      sResRefNum = StBundleRes::GetBundleRes();
    }
  } catch (...) {
    UseResFile(sAppResRefNum);
    return kOpenFailed;
  }
  std::memcpy(&sIdentity, &identity, sizeof sIdentity);
  std::qsort(sTripletTable, kTripletCount, sizeof(STriplet), CompareTriplets);
  sState = kTwainStateLoaded;
  sTransfersEnded = false;
  UseResFile(sAppResRefNum);
  return 0;
}

SInt32 Close() {
  vx::StBaton baton;
  SInt32 result = 0;
  // No pass may run while the controller goes, nor after.
  StopSourcePump();
  try {
    StCurResAndSetVXResFile frameworkResources;
    delete CCapMgr::GetCapMgr();
    if (CIop* iop = CIop::GetIop()) {
      // The controller goes whatever its closing throws: the source closes
      // either way.
      try {
        iop->CloseDriver();
      } catch (...) {
        result = kCloseFailed;
      }
      delete iop;
    }
  } catch (...) {
    result = kCloseFailed;
  }
  sResRefNum = -1;
  sAppResRefNum = -1;
  delete sDSBundle;
  sDSBundle = nullptr;
  // The source's windows went with its controller: no real window, and no
  // connection to the display, outlives it.
  if (const kit::FrontEnd* front = kit::CurrentFrontEnd()) front->close();
  return result;
}

TW_UINT16 Dispatch(TW_IDENTITY* origin, TW_UINT32 dg, TW_UINT16 dat, TW_UINT16 msg, char* data) {
  vx::StBaton baton;
  if (IsPermitted(kAskFireworksResFile, nullptr) && sResRefNum != -1 &&
      CurResFile() == sResRefNum && sAppResRefNum != -1) {
    UseResFile(sAppResRefNum);
  }
  SInt16 saved = CurResFile();
  if (sResRefNum != -1) UseResFile(sResRefNum);

  STriplet key{dg, dat, msg, nullptr};
  auto* row = static_cast<STriplet*>(
      std::bsearch(&key, sTripletTable, kTripletCount, sizeof(STriplet), CompareTriplets));
  TW_UINT16 result;
  if (!row) {
    sTwStatus = TWCC_BADPROTOCOL;
    result = TWRC_FAILURE;
  } else {
    // Handlers map their own failures; nothing may unwind into the host.
    try {
      result = row->handler(origin, dg, dat, msg, data);
    } catch (...) {
      sTwStatus = TWCC_BUMMER;
      result = TWRC_FAILURE;
    }
  }
  // The Japanese OCR host needs the framework's map below its own in the
  // chain. Here the map stays in the one chain from Open to Close, and the
  // host has no map of its own, so there is nothing to move.
  UseResFile(saved);
  return result;
}

void NotifyHandler(UInt32 code, void* param) {
  switch (code) {
    case kNotifyScan:
      sTwMessage = MSG_XFERREADY;
      sState = kTwainStateXferReady;
      sTransfersEnded = false;
      NotifyHost(MSG_XFERREADY);
      break;
    case kNotifyClose: {
      sTwMessage = MSG_CLOSEDSREQ;
      if (param) {
        SCloseRecord record;
        std::memcpy(&record, param, sizeof record);
        // During a transfer the transfer itself reports the end.
        if (record.transferring || record.multiSendMode) {
          bool cancelled = record.scanError == noErr || record.scanError == userCanceledErr;
          sState = cancelled ? kTwainStateCancelled : kTwainStateFailed;
          break;
        }
      }
      NotifyHost(MSG_CLOSEDSREQ);
      break;
    }
    case kNotifyProgress:
      if (sProgressProc && param) {
        UInt32 values[2];
        std::memcpy(values, param, sizeof values);
        sProgressProc(values[0], values[1]);
      }
      break;
    case kNotifyPhase:
      if (sPhaseProgressProc && param) {
        UInt32 values[3];
        std::memcpy(values, param, sizeof values);
        sPhaseProgressProc(values[0], values[1], values[2]);
      }
      break;
    case kNotifyCheckCancel:
      if (sCheckCancelProc) sCheckCancelProc(param);
      break;
    case kNotifyDefaultEvent:
      if (sDefaultEventProc) sDefaultEventProc(static_cast<EventRecord*>(param));
      break;
    default:
      break;
  }
}

ETwainState GetState() { return sState; }
void SetState(ETwainState state) { sState = state; }
TW_IDENTITY* GetIdentity() { return &sIdentity; }
void GetAppIdentity(TW_IDENTITY& identity) {
  std::memcpy(&identity, &sAppIdentity, sizeof identity);
}
SInt16 GetAppResRefNum() { return sAppResRefNum; }

void SetControllerMaker(ControllerMaker maker) {
  sControllerMaker = maker ? maker : MakeModelController;
}

}  // namespace tpm

extern "C" {
const TPMInterface sTPM = {tpm::Open, tpm::Close, tpm::Dispatch};
}
