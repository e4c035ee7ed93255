// The capability store on any container a host sends with MSG_SET: a
// container that does not fit its block or its type is refused with a TWAIN
// failure; one that is taken must read back.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "core/twain/CapabilityStore.h"
#include "core/twain/TwException.h"
#include "core/twain/TwainMemory.h"
#include "core/twain/fuzz/CapabilityInput.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < CapabilityInput::kHeaderSize) return 0;
  CapabilityInput in;
  std::memcpy(&in.row, data, 2);
  std::memcpy(&in.conType, data + 2, 2);
  data += CapabilityInput::kHeaderSize;
  size -= CapabilityInput::kHeaderSize;

  CCapMgr store;
  store.MakeCapability(CCapMgr::sCapDesc, CCapMgr::sNumOfCapDesc);
  const SMakeCapParam& row = CCapMgr::sCapDesc[in.row % CCapMgr::sNumOfCapDesc];
  CCapability* capability = store.GetCapability(row.id, true);

  TW_CAPABILITY cap{};
  cap.Cap = static_cast<TW_UINT16>(row.id);
  cap.ConType = in.conType;
  TW_HANDLE block = TWNewHandle(size);
  if (size) std::memcpy(block, data, size);
  SetCapContainer(&cap, block);
  bool taken = false;
  try {
    capability->SetItem(&cap);
    taken = true;
  } catch (const CTwException&) {
  }
  TWDisposeHandle(block);

  if (taken) {
    TW_CAPABILITY answer{};
    answer.Cap = cap.Cap;
    capability->GetCurrentItem(&answer);
    TWDisposeHandle(GetCapContainer(&answer));
  }
  return 0;
}
