// The capability and image-layout triplets. Capabilities are answered in
// every state, but only while the capability store exists (from opening to
// closing the source): before and after, they are out of sequence.

#include <cstddef>
#include <cstring>

#include "core/twain/CapabilityStore.h"
#include "core/twain/TripletHandlers.h"
#include "core/twain/TripletSupport.h"
#include "core/twain/TwainMemory.h"

namespace tpm {

namespace {

CCapability* FindCapability(TW_UINT32 id) {
  CCapMgr* store = CCapMgr::GetCapMgr();
  if (!store) CTwException::Throw(TWRC_FAILURE, TWCC_SEQERROR);
  return store->GetCapability(id, true);
}

// A host's set, under the store's rule; a value the source took in place of
// the host's is no error.
TW_UINT16 SetFromHost(TW_CAPABILITY* cap) {
  CCapMgr* store = CCapMgr::GetCapMgr();
  if (!store) CTwException::Throw(TWRC_FAILURE, TWCC_SEQERROR);
  TW_UINT16 rc = store->SetFromHost(cap);
  if (rc == TWRC_CHECKSTATUS) sTwStatus = TWCC_SUCCESS;
  return rc;
}

// A container a capability made for the host: freed unless handed over.
class StContainer {
 public:
  explicit StContainer(TW_HANDLE handle) : handle_(handle) {}
  ~StContainer() {
    if (handle_) TWDisposeHandle(handle_);
  }
  StContainer(const StContainer&) = delete;
  StContainer& operator=(const StContainer&) = delete;
  TW_HANDLE Get() const { return handle_; }
  void Release() { handle_ = nullptr; }

 private:
  TW_HANDLE handle_;
};

// Runs a get-kind request on the capability the host names and hands the
// answer's container to the host.
template <typename Request>
TW_UINT16 AnswerCapability(char* data, Request request) {
  return Guarded([&] {
    auto cap = ReadRecord<TW_CAPABILITY>(data);
    TW_HANDLE before = GetCapContainer(&cap);
    CCapability* capability = FindCapability(cap.Cap);
    try {
      request(capability, &cap);
    } catch (...) {
      // A container made before the failure never reaches the host.
      TW_HANDLE made = GetCapContainer(&cap);
      if (made && made != before) TWDisposeHandle(made);
      throw;
    }
    WriteRecord(data, cap);
    return TWRC_SUCCESS;
  });
}

// The frame as the frames handler gives it, in the current units.
TW_FRAME CurrentFrame() {
  CCapability* frames = FindCapability(ICAP_FRAMES);
  TW_CAPABILITY cap{ICAP_FRAMES, TWON_ONEVALUE, nullptr};
  try {
    frames->GetItem(&cap);
  } catch (...) {
    if (TW_HANDLE made = GetCapContainer(&cap)) TWDisposeHandle(made);
    throw;
  }
  StContainer container(GetCapContainer(&cap));
  if (!container.Get() || TWHandleCapacity(container.Get()) < kOneValueItem + sizeof(TW_FRAME))
    CTwException::Throw(TWRC_FAILURE, TWCC_BUMMER);
  TW_FRAME frame;
  std::memcpy(&frame, static_cast<const UInt8*>(container.Get()) + kOneValueItem, sizeof frame);
  return frame;
}

TW_UINT16 AnswerLayout(char* data, bool stateAllows) {
  if (!stateAllows) {
    sTwStatus = TWCC_SEQERROR;
    return TWRC_FAILURE;
  }
  return Guarded([&] {
    if (!data) CTwException::Throw(TWRC_FAILURE, TWCC_BADVALUE);
    TW_IMAGELAYOUT layout{};
    layout.Frame = CurrentFrame();
    layout.DocumentNumber = 1;
    layout.PageNumber = 1;
    layout.FrameNumber = 1;
    WriteRecord(data, layout);
    return TWRC_SUCCESS;
  });
}

}  // namespace

// Capabilities.

TW_UINT16 CapabilityGet(TW_IDENTITY*, TW_UINT32, TW_UINT16, TW_UINT16, char* data) {
  return AnswerCapability(data, [](CCapability* c, TW_CAPABILITY* cap) { c->GetItem(cap); });
}

TW_UINT16 CapabilityGetCurrent(TW_IDENTITY*, TW_UINT32, TW_UINT16, TW_UINT16, char* data) {
  return AnswerCapability(data, [](CCapability* c, TW_CAPABILITY* cap) { c->GetCurrentItem(cap); });
}

TW_UINT16 CapabilityGetDefault(TW_IDENTITY*, TW_UINT32, TW_UINT16, TW_UINT16, char* data) {
  return AnswerCapability(data, [](CCapability* c, TW_CAPABILITY* cap) { c->GetDefaultItem(cap); });
}

// A reset answers the default and leaves the current value as it is.
TW_UINT16 CapabilityReset(TW_IDENTITY*, TW_UINT32, TW_UINT16, TW_UINT16, char* data) {
  if (sState != kTwainStateOpen) {
    sTwStatus = TWCC_SEQERROR;
    return TWRC_FAILURE;
  }
  return AnswerCapability(data, [](CCapability* c, TW_CAPABILITY* cap) { c->GetDefaultItem(cap); });
}

TW_UINT16 CapabilitySet(TW_IDENTITY*, TW_UINT32, TW_UINT16, TW_UINT16, char* data) {
  return Guarded([&] {
    auto cap = ReadRecord<TW_CAPABILITY>(data);
    TW_UINT16 id = cap.Cap;
    bool allowed = sState == kTwainStateOpen || IsPermitted(kAskSetCapAnyState, &id);
    ThrowIfTwNot_(allowed, TWRC_FAILURE, TWCC_SEQERROR);
    return SetFromHost(&cap);
  });
}

// Image layout: the frame is that of ICAP_FRAMES, which these triplets
// never change except by MSG_SET.

TW_UINT16 ImageLayoutGet(TW_IDENTITY*, TW_UINT32, TW_UINT16, TW_UINT16, char* data) {
  return AnswerLayout(data, InStates(kTwainStateOpen, kTwainStateXferReady));
}

TW_UINT16 ImageLayoutGetDefault(TW_IDENTITY*, TW_UINT32, TW_UINT16, TW_UINT16, char* data) {
  return AnswerLayout(data, InStates(kTwainStateOpen, kTwainStateXferReady));
}

TW_UINT16 ImageLayoutReset(TW_IDENTITY*, TW_UINT32, TW_UINT16, TW_UINT16, char* data) {
  return AnswerLayout(data, sState == kTwainStateOpen);
}

TW_UINT16 ImageLayoutSet(TW_IDENTITY*, TW_UINT32, TW_UINT16, TW_UINT16, char* data) {
  if (sState != kTwainStateOpen) {
    sTwStatus = TWCC_SEQERROR;
    return TWRC_FAILURE;
  }
  return Guarded([&] {
    auto layout = ReadRecord<TW_IMAGELAYOUT>(data);
    // A one-value container of the frame, as a host would send it.
    StContainer container(TWNewHandle(kOneValueItem + sizeof(TW_FRAME)));
    ThrowIfTwNil_(container.Get());
    auto* bytes = static_cast<UInt8*>(TWLockHandle(container.Get()));
    TW_UINT16 itemType = TWTY_FRAME;
    std::memcpy(bytes, &itemType, sizeof itemType);
    std::memcpy(bytes + kOneValueItem, &layout.Frame, sizeof layout.Frame);
    TWUnlockHandle(container.Get());
    TW_CAPABILITY cap{ICAP_FRAMES, TWON_ONEVALUE, nullptr};
    SetCapContainer(&cap, container.Get());
    return SetFromHost(&cap);
  });
}

}  // namespace tpm
