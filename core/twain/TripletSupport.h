// What the triplet handlers share: the state answers, the exception
// mapping, and reading and writing the host's records (packed, so copied
// rather than pointed into). Used by the handler files only.
#pragma once

#include <cstring>
#include <new>

#include "core/twain/CIop.h"
#include "core/twain/TwException.h"
#include "core/twain/TwainProtocolState.h"
#include "platform/classlib/LException.h"

namespace tpm {

// The answer to a triplet in a state that does not allow it.
inline TW_UINT16 WrongState() {
  sTwStatus = TWCC_SEQERROR;
  return sState == kTwainStateCancelled ? TWRC_CANCEL : TWRC_FAILURE;
}

inline bool InStates(ETwainState low, ETwainState high) { return sState >= low && sState <= high; }

// A source without user interface is ready to transfer from the first
// transfer-side triplet on, until the host has ended or reset its transfers.
inline void Promote() {
  if (sIsUiLess && !sTransfersEnded && sState < kTwainStateXferReady) {
    sState = kTwainStateXferReady;
  }
}

// A controller operation answering a TWAIN code, asked while there is no
// controller: it fails as the controller would.
inline TW_UINT16 NoController() {
  sTwStatus = TWCC_BUMMER;
  return TWRC_FAILURE;
}

// Runs a handler's body: a CTwException becomes the triplet's result and
// its condition; a memory failure a LOWMEMORY failure; a class-library
// failure a BUMMER one.
template <typename Body>
TW_UINT16 Guarded(Body body) {
  try {
    return body();
  } catch (const CTwException& e) {
    sTwStatus = e.GetCondition();
    return e.GetResult();
  } catch (const std::bad_alloc&) {
    sTwStatus = TWCC_LOWMEMORY;
    return TWRC_FAILURE;
  } catch (const LException&) {
    sTwStatus = TWCC_BUMMER;
    return TWRC_FAILURE;
  }
}

// The host's record; a triplet that needs one and got none is a bad value.
template <typename T>
T ReadRecord(const char* data) {
  if (!data) CTwException::Throw(TWRC_FAILURE, TWCC_BADVALUE);
  T record;
  std::memcpy(&record, data, sizeof record);
  return record;
}

template <typename T>
void WriteRecord(char* data, const T& record) {
  if (data) std::memcpy(data, &record, sizeof record);
}

// One field of the host's record.
template <typename T>
void WriteField(char* data, size_t offset, const T& value) {
  if (data) std::memcpy(data + offset, &value, sizeof value);
}

}  // namespace tpm
