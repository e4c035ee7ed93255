// The settings file's record from any bytes: a record is taken whole or not
// at all. When it is refused every setting must be as before; when it is
// taken, saving it again must give back what was read (file names only ever
// cut to their field or left out).
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "core/twain/CIop.h"
#include "core/twain/CapabilityStore.h"
#include "core/twain/SettingsRecord.h"

namespace {

class FuzzIop : public CIop {
 public:
  OSErr Initialize() override { return noErr; }
  void CloseDriver() override {}
};

std::vector<UInt8> Snapshot() {
  std::vector<UInt8> r(CIop::kCapDataSize);
  vx::settings::FillFields(r.data(), vx::settings::kBaseFields, vx::settings::kBaseFieldCount);
  return r;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  CCapMgr store;
  store.MakeCapability(CCapMgr::sCapDesc, CCapMgr::sNumOfCapDesc);
  FuzzIop iop;
  const std::vector<UInt8> before = Snapshot();

  // The file's bytes, as the load reads them into its zeroed buffer.
  std::vector<UInt8> record(CIop::kCapDataSize, 0);
  size_t count = size < record.size() ? size : record.size();
  if (count) std::memcpy(record.data(), data, count);
  // A whole record with the right header most of the time, so the fields
  // themselves are what varies.
  if (size >= 1 && (data[0] & 1) && count == record.size()) {
    std::memcpy(record.data(), "SCDT\0\0\0\x10", 8);
  }
  std::vector<UInt8> read = record;
  Boolean taken = iop.TakeCapRecord(Ptr(record.data()), UInt32(count));
  if (!taken) {
    if (Snapshot() != before) __builtin_trap();
    return 0;
  }
  std::vector<UInt8> saved(CIop::kCapDataSize, 0);
  iop.SaveCapabilitiesSelf(Ptr(saved.data()));
  iop.SaveCapSwapHostToBig(Ptr(saved.data()));
  for (size_t i = 0; i < vx::settings::kBaseFieldCount; ++i) {
    const vx::settings::SField& f = vx::settings::kBaseFields[i];
    if (f.kind == vx::settings::SField::kFileSpec) continue;
    if (std::memcmp(saved.data() + f.offset, read.data() + f.offset, f.Size()) != 0) {
      __builtin_trap();
    }
  }
  return 0;
}
