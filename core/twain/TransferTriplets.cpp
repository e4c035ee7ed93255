// The transfer-side triplets: pending transfers, memory set-up, image
// information and the three transfers. A transfer that answers a cancel
// moves the source to state 8, one that fails to state 9; the host then
// ends the transfer (MSG_ENDXFER), resets (MSG_RESET) or disables.

#include <cstddef>

#include "core/twain/CapabilityIds.h"
#include "core/twain/CapabilityStore.h"
#include "core/twain/TripletHandlers.h"
#include "core/twain/TripletSupport.h"

namespace tpm {

namespace {

constexpr TW_UINT32 kMinMemBuffer = 4096;
constexpr TW_UINT32 kMaxMemBuffer = 65536;
constexpr TW_UINT32 kPreferredMemBuffer = 65536;

constexpr UInt32 kLightPathReflective = 0;  // ICAP_LIGHTPATH
constexpr UInt32 kColorModeGray16 = 2;      // kCapColorMode

UInt32 CapUInt(TW_UINT32 id) { return static_cast<UInt32>(CCapMgr::GetCapValue(id, -1)); }

// A transfer asked without its record fails without touching the state.
TW_UINT16 NoRecord() {
  sTwStatus = TWCC_BADVALUE;
  return TWRC_FAILURE;
}

// The state a transfer's answer leaves.
TW_UINT16 AfterTransfer(TW_UINT16 result) {
  if (result == TWRC_CANCEL) sState = kTwainStateCancelled;
  if (result == TWRC_FAILURE) {
    sState = kTwainStateFailed;
    // The scan or the device failed and its message was shown; the host
    // still hears a condition, never success.
    if (sTwStatus == TWCC_SUCCESS) sTwStatus = TWCC_OPERATIONERROR;
  }
  return result;
}

// A transfer's failure names its own condition, never one an earlier
// failure left unread.
template <typename Body>
TW_UINT16 Transferred(Body body) {
  sTwStatus = TWCC_SUCCESS;
  return AfterTransfer(Guarded(body));
}

void WriteCount(char* data, TW_UINT16 count) {
  WriteField(data, offsetof(TW_PENDINGXFERS, Count), count);
}

}  // namespace

// Pending transfers.

TW_UINT16 PendingGet(TW_IDENTITY*, TW_UINT32, TW_UINT16, TW_UINT16, char* data) {
  return Guarded([&] {
    TW_UINT16 count = 0;
    CIop* iop = CIop::GetIop();
    OSErr err = iop ? iop->GetPendingGet(&count) : CIop::kNotAvailable;
    WriteCount(data, count);
    if (err != noErr) {
      sTwStatus = TWCC_SEQERROR;
      return TWRC_FAILURE;
    }
    return TWRC_SUCCESS;
  });
}

TW_UINT16 PendingEndXfer(TW_IDENTITY*, TW_UINT32, TW_UINT16, TW_UINT16, char* data) {
  TW_UINT16 result = Guarded([&] {
    Promote();
    TW_UINT16 count = 0;
    TW_UINT16 answer = TWRC_FAILURE;
    if (sState > kTwainStateEnabled) {
      CIop* iop = CIop::GetIop();
      OSErr err = iop ? iop->GetPendingXfer(&count) : CIop::kNotAvailable;
      if (err != noErr) {
        sState = kTwainStateFailed;
      } else {
        answer = TWRC_SUCCESS;
      }
    }
    if (!InStates(kTwainStateXferReady, kTwainStateTransferring)) {
      answer = WrongState();
      count = 0;
    }
    WriteCount(data, count);
    return answer;
  });
  // Back to enabled after the last image, and after any failure; ready for
  // the next image otherwise.
  bool lastImage = true;
  try {
    lastImage = static_cast<SInt16>(CapUInt(CAP_XFERCOUNT)) == 0;
  } catch (const CTwException&) {
  }
  if (lastImage || result != TWRC_SUCCESS) {
    sState = kTwainStateEnabled;
    sTransfersEnded = true;
  } else {
    sState = kTwainStateXferReady;
  }
  return result;
}

TW_UINT16 PendingReset(TW_IDENTITY*, TW_UINT32, TW_UINT16, TW_UINT16, char* data) {
  TW_UINT16 result = Guarded([&] {
    WriteCount(data, 0);
    CIop* iop = CIop::GetIop();
    OSErr err = iop ? iop->GetPendingReset() : CIop::kNotAvailable;
    if (err != noErr) {
      sTwStatus = TWCC_SEQERROR;
      return TWRC_FAILURE;
    }
    return TWRC_SUCCESS;
  });
  sState = kTwainStateEnabled;
  sTransfersEnded = true;
  return result;
}

// Memory set-up and image information.

TW_UINT16 SetupMemGet(TW_IDENTITY*, TW_UINT32, TW_UINT16, TW_UINT16, char* data) {
  return Guarded([&] {
    Promote();
    TW_SETUPMEMXFER setup{kMinMemBuffer, kMaxMemBuffer, kPreferredMemBuffer};
    TW_UINT16 result;
    if (sState == kTwainStateOpen) {
      result = TWRC_SUCCESS;
    } else if (InStates(kTwainStateEnabled, kTwainStateXferReady)) {
      CIop* iop = CIop::GetIop();
      result = iop ? iop->SetupMemXfer(&setup) : NoController();
    } else {
      sTwStatus = TWCC_SEQERROR;
      result = sState == kTwainStateCancelled ? TWRC_SUCCESS : TWRC_FAILURE;
    }
    WriteRecord(data, setup);
    return result;
  });
}

TW_UINT16 ImageInfoGet(TW_IDENTITY*, TW_UINT32, TW_UINT16, TW_UINT16, char* data) {
  return Guarded([&] {
    Promote();
    TW_UINT16 result;
    if (sState == kTwainStateXferReady) {
      TW_IMAGEINFO info{};
      CIop* iop = CIop::GetIop();
      result = iop ? iop->GetImageInfo(&info) : NoController();
      WriteRecord(data, info);
    } else {
      result = WrongState();
    }
    // The TWAIN bridge cannot take 16-bit grey from a reflective scan
    // without the main window: such a scan is cancelled.
    if (CapUInt(kCapUIOffMode) != 0 && CapUInt(ICAP_LIGHTPATH) == kLightPathReflective &&
        CapUInt(kCapColorMode) == kColorModeGray16 && !IsPermitted(kAskNotTWAINBridge, nullptr)) {
      sState = kTwainStateCancelled;
      result = TWRC_CANCEL;
    }
    return result;
  });
}

// Transfers.

TW_UINT16 ImageMemXferGet(TW_IDENTITY*, TW_UINT32, TW_UINT16, TW_UINT16, char* data) {
  Promote();
  if (!InStates(kTwainStateXferReady, kTwainStateTransferring)) return WrongState();
  if (!data) return NoRecord();
  return Transferred([&] {
    auto xfer = ReadRecord<TW_IMAGEMEMXFER>(data);
    CIop* iop = CIop::GetIop();
    if (!iop) return NoController();
    // Some hosts take a block of no rows for the end of the image.
    bool noEmptyBlock = IsPermitted(kAskNoEmptyMemBlock, nullptr);
    TW_UINT16 result;
    do {
      result = iop->ImageMemXfer(&xfer);
    } while (noEmptyBlock && result == TWRC_SUCCESS && xfer.Rows == 0);
    WriteRecord(data, xfer);
    // Transferring from the first block until the host ends or resets the
    // transfer, also after the last block.
    if ((result == TWRC_SUCCESS || result == TWRC_XFERDONE) &&
        InStates(kTwainStateXferReady, kTwainStateTransferring)) {
      sState = kTwainStateTransferring;
    }
    return result;
  });
}

TW_UINT16 ImageNativeXferGet(TW_IDENTITY*, TW_UINT32, TW_UINT16, TW_UINT16, char* data) {
  if (CIop* iop = CIop::GetIop()) iop->DelImagePctTmpFile();
  Promote();
  TW_UINT16 result;
  if (sState != kTwainStateXferReady) {
    result = WrongState();
  } else if (!data) {
    result = NoRecord();
  } else {
    result = Transferred([&] {
      CIop* iop = CIop::GetIop();
      if (!iop) return NoController();
      TW_HANDLE picture = nullptr;
      TW_UINT16 answer = iop->ImageNativeXfer(&picture);
      WriteRecord(data, picture);
      return answer;
    });
  }
  if (CIop* iop = CIop::GetIop()) iop->DelImagePctTmpFile();
  return result;
}

TW_UINT16 ImageFileXferGet(TW_IDENTITY*, TW_UINT32, TW_UINT16, TW_UINT16, char* data) {
  Promote();
  if (sState != kTwainStateXferReady) return WrongState();
  return Transferred([&] {
    CIop* iop = CIop::GetIop();
    return iop ? iop->ImageFileXfer(data) : NoController();
  });
}

}  // namespace tpm
