// The triplet handlers of identity, user interface, events, status and the
// host's procedures. The capability and image-layout handlers are in
// CapabilityTriplets.cpp, the transfer handlers in TransferTriplets.cpp.

#include "core/twain/TripletHandlers.h"

#include <cstddef>
#include <cstring>

#include "core/base/ShowMessage.h"
#include "core/twain/CapabilityHandlers.h"
#include "core/twain/CapabilityIds.h"
#include "core/twain/CapabilityStore.h"
#include "core/twain/SourcePump.h"
#include "core/twain/TripletSupport.h"
#include "platform/windowmgr/Windows.h"

namespace tpm {

namespace {

constexpr UInt32 kLightPathTransmissive = 1;  // ICAP_LIGHTPATH
constexpr UInt32 kFilmModeCompact = 4;        // kCapFilmMode: the compact film window

UInt32 CapUInt(TW_UINT32 id) { return static_cast<UInt32>(CCapMgr::GetCapValue(id, -1)); }

void SetCapInt(TW_UINT32 id, SInt32 value) {
  CCapMgr::SetCapValue(id, static_cast<CapValue>(static_cast<UInt32>(value)), -1);
}

// The host's user-interface record: ModalUI is always answered 0.
TW_USERINTERFACE TakeUserInterface(char* data) {
  auto ui = ReadRecord<TW_USERINTERFACE>(data);
  WriteField(data, offsetof(TW_USERINTERFACE, ModalUI), TW_BOOL{0});
  sIsUiLess = ui.ShowUI == 0;
  sTransfersEnded = false;
  return ui;
}

// The maker's toolbox keeps a movable-modal window of its own in front.
void ActivateToolboxWindow() {
  for (WindowRef w = FrontWindow(); w; w = GetNextWindow(w)) {
    WindowClass windowClass = 0;
    if (IsWindowVisible(w) && GetWindowClass(w, &windowClass) == noErr &&
        windowClass == kMovableModalWindowClass) {
      ActivateWindow(w, true);
      return;
    }
  }
}

}  // namespace

// Events and status.

TW_UINT16 ProcessEvent(TW_IDENTITY*, TW_UINT32, TW_UINT16, TW_UINT16, char* data) {
  return Guarded([&] {
    TW_EVENT event{};
    if (data) event = ReadRecord<TW_EVENT>(data);
    auto* record = static_cast<EventRecord*>(event.pEvent);
    NoteHostEvent();
    CIop* iop = CIop::GetIop();
    TW_UINT16 result = iop && iop->IsDsEvent(record) ? TWRC_DSEVENT : TWRC_NOTDSEVENT;
    sTwMessage = kNoMessage;
    if (iop) iop->ProcessNextEvent(record);
    TW_UINT16 message = MSG_NULL;
    if (sTwMessage != kNoMessage) {
      message = sTwMessage;
      sTwMessage = kNoMessage;
      result = TWRC_DSEVENT;
    }
    WriteField(data, offsetof(TW_EVENT, TWMessage), message);
    return result;
  });
}

TW_UINT16 StatusGet(TW_IDENTITY*, TW_UINT32, TW_UINT16, TW_UINT16, char* data) {
  if (!data) return TWRC_FAILURE;  // nowhere to put it: the status waits for the next ask
  WriteField(data, offsetof(TW_STATUS, ConditionCode), sTwStatus);
  sTwStatus = TWCC_SUCCESS;
  return TWRC_SUCCESS;
}

// User interface.

TW_UINT16 EnableSource(TW_IDENTITY*, TW_UINT32, TW_UINT16, TW_UINT16, char* data) {
  return Guarded([&]() -> TW_UINT16 {
    ThrowIfTwNot_(sState == kTwainStateOpen, TWRC_FAILURE, TWCC_SEQERROR);
    TW_USERINTERFACE ui = TakeUserInterface(data);
    bool compactFilm = CapUInt(ICAP_LIGHTPATH) == kLightPathTransmissive &&
                       CapUInt(kCapFilmMode) == kFilmModeCompact;
    bool openUI = ui.ShowUI || compactFilm;
    bool uiOff = !ui.ShowUI || compactFilm;
    SetCapInt(kCapUIOffMode, uiOff);

    CIop* iop = CIop::GetIop();
    ThrowIfTwNot_(iop != nullptr, TWRC_FAILURE, TWCC_OPERATIONERROR);
    sState = kTwainStateEnabled;
    StartSourcePump();
    try {
      ThrowIfTwNot_(iop->Enable() == noErr, TWRC_FAILURE, TWCC_OPERATIONERROR);
      if (openUI) {
        // The controller has said why it cannot show its window.
        ThrowIfTwNot_(iop->OpenUserInterface(), TWRC_FAILURE, TWCC_OPERATIONERROR);
        SetCapInt(CAP_XFERCOUNT, -1);
      }
      if (!uiOff) return TWRC_SUCCESS;
      OSErr err = iop->SetUIOffCapabilities();
      if (err != noErr) {
        CTwException::Throw(err == userCanceledErr ? TWRC_CANCEL : TWRC_FAILURE,
                            TWCC_OPERATIONERROR);
      }
    } catch (...) {
      // A refused enable leaves the source open, not enabled, with nothing
      // of the enabling left: the host can set, enable again or close.
      StopSourcePump();
      iop->CloseUserInterface();
      iop->Disable();
      sState = kTwainStateOpen;
      throw;
    }
    if (openUI) return TWRC_SUCCESS;  // the compact film window is up

    // Without a user interface the scan is announced at once. The close
    // request follows when the host has ended the transfer (the
    // controller's pending transfers): a source manager keeps one waiting
    // message per source, and a close request now would replace the
    // transfer-ready message before a polling host saw it.
    SetCapInt(CAP_XFERCOUNT, 1);
    NotifyHandler(kNotifyScan, nullptr);
    return TWRC_SUCCESS;
  });
}

TW_UINT16 EnableUIOnly(TW_IDENTITY*, TW_UINT32, TW_UINT16, TW_UINT16, char* data) {
  return Guarded([&]() -> TW_UINT16 {
    ThrowIfTwNot_(InStates(kTwainStateOpen, kTwainStateXferReady), TWRC_FAILURE, TWCC_SEQERROR);
    TakeUserInterface(data);
    CIop* iop = CIop::GetIop();
    ThrowIfTwNot_(iop != nullptr, TWRC_FAILURE, TWCC_OPERATIONERROR);
    const ETwainState before = sState;
    sState = kTwainStateEnabled;
    if (iop->ShowUserInterface() != noErr) {
      // Refused: the source stays as it was, and the host hears why.
      sState = before;
      CTwException::Throw(TWRC_FAILURE, TWCC_OPERATIONERROR);
    }
    return TWRC_SUCCESS;
  });
}

TW_UINT16 DisableSource(TW_IDENTITY*, TW_UINT32, TW_UINT16, TW_UINT16, char*) {
  TW_UINT16 result = Guarded([&]() -> TW_UINT16 {
    if (sState > kTwainStateEnabled) sState = kTwainStateEnabled;
    if (sState != kTwainStateEnabled) {
      sTwStatus = TWCC_SEQERROR;
      return TWRC_FAILURE;
    }
    StopSourcePump();
    if (CIop* iop = CIop::GetIop()) {
      iop->CloseUserInterface();
      iop->Disable();
    }
    sState = kTwainStateOpen;
    return TWRC_SUCCESS;
  });
  if (IsPermitted(kAskIsToolbox, nullptr)) ActivateToolboxWindow();
  return result;
}

// Identity.

TW_UINT16 IdentityCloseDs(TW_IDENTITY*, TW_UINT32, TW_UINT16, TW_UINT16, char*) {
  if (sState != kTwainStateOpen) {
    sTwStatus = TWCC_OPERATIONERROR;
    return TWRC_FAILURE;
  }
  sState = kTwainStateLoaded;
  std::memset(&sAppIdentity, 0, sizeof sAppIdentity);
  Close();
  return TWRC_SUCCESS;
}

// The bundle answers the identity query itself.
TW_UINT16 IdentityGet(TW_IDENTITY*, TW_UINT32, TW_UINT16, TW_UINT16, char*) { return TWRC_FAILURE; }

namespace {

// The condition of an opening the controller refused.
TW_UINT16 OpenFailureCondition(SInt32 err) {
  if (err == memFullErr) return TWCC_LOWMEMORY;
  if (err == CIop::kScannerNotFound) return TWCC_CHECKDEVICEONLINE;
  return TWCC_OPERATIONERROR;
}

}  // namespace

TW_UINT16 IdentityOpenDs(TW_IDENTITY* origin, TW_UINT32, TW_UINT16, TW_UINT16, char* data) {
  // Already open: out of sequence, and the open source is left as it is.
  if (sState != kTwainStateLoaded) {
    sTwStatus = TWCC_SEQERROR;
    return TWRC_FAILURE;
  }
  if (origin) {
    std::memcpy(&sAppIdentity, origin, sizeof sAppIdentity);
  } else {
    std::memset(&sAppIdentity, 0, sizeof sAppIdentity);
  }
  delete CIop::GetIop();

  CIop* iop = nullptr;
  try {
    iop = sControllerMaker(NotifyHandler);
  } catch (const CTwException& e) {
    sTwStatus = e.GetCondition();
    return e.GetResult();
  } catch (...) {
    iop = nullptr;
  }
  if (!iop) {
    ShowMessage(memFullErr);
    sTwStatus = TWCC_LOWMEMORY;
    return TWRC_FAILURE;
  }

  SInt32 err = iop->Initialize();
  bool conditionSet = false;
  if (err == noErr) {
    try {
      if (data) std::memcpy(data, &sIdentity, sizeof sIdentity);
      InstallCapHandlers();
      CCapMgr* store = new CCapMgr;  // the current store from here on
      store->MakeCapability(CCapMgr::sCapDesc, CCapMgr::sNumOfCapDesc);
      err = iop->SetupCapabilities();
    } catch (const CTwException& e) {
      sTwStatus = e.GetCondition();
      conditionSet = true;
      err = -1;
    } catch (const LException& e) {
      sTwStatus = TWCC_BUMMER;
      conditionSet = true;
      err = e.GetErrorCode() != noErr ? e.GetErrorCode() : -1;
    } catch (...) {
      sTwStatus = TWCC_BUMMER;
      conditionSet = true;
      err = -1;
    }
  }
  if (err != noErr) {
    // A host that asks why hears it: the user has already seen the message.
    if (!conditionSet) sTwStatus = OpenFailureCondition(err);
    Close();
    return TWRC_FAILURE;
  }
  sState = kTwainStateOpen;
  return TWRC_SUCCESS;
}

// The host's procedures; a null address switches one off.

TW_UINT16 SetProgress(TW_IDENTITY*, TW_UINT32, TW_UINT16, TW_UINT16, char* data) {
  sProgressProc = reinterpret_cast<TwProgressProcPtr>(data);
  return TWRC_SUCCESS;
}

TW_UINT16 SetPhaseProgress(TW_IDENTITY*, TW_UINT32, TW_UINT16, TW_UINT16, char* data) {
  sPhaseProgressProc = reinterpret_cast<TwPhaseProgressProcPtr>(data);
  return TWRC_SUCCESS;
}

TW_UINT16 CheckCancel(TW_IDENTITY*, TW_UINT32, TW_UINT16, TW_UINT16, char* data) {
  sCheckCancelProc = reinterpret_cast<TwCheckCancelProcPtr>(data);
  return TWRC_SUCCESS;
}

TW_UINT16 SetDefaultEventProc(TW_IDENTITY*, TW_UINT32, TW_UINT16, TW_UINT16, char* data) {
  sDefaultEventProc = reinterpret_cast<TwDefaultEventProcPtr>(data);
  return TWRC_SUCCESS;
}

}  // namespace tpm
