// The settings file's record from any bytes: a record is taken whole or not
// at all. When it is refused every setting must be as before; when it is
// taken, saving it again must give back what was read (file names only ever
// cut to their field or left out).
//
// The input is a length and byte patches over a valid record, so most runs
// reach the fields rather than stopping at the magic: bytes 0-1 choose the
// length read (a whole record when the top bit is clear), then each three
// bytes are a big-endian offset and the byte to put there.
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
  if (size < 2) return 0;
  CCapMgr store;
  store.MakeCapability(CCapMgr::sCapDesc, CCapMgr::sNumOfCapDesc);
  FuzzIop iop;
  const std::vector<UInt8> before = Snapshot();

  const size_t whole = iop.GetVXCapDataSize();
  std::vector<UInt8> record(whole, 0);
  iop.SaveCapabilitiesSelf(Ptr(record.data()));
  iop.SaveCapSwapHostToBig(Ptr(record.data()));
  size_t selector = size_t(data[0]) << 8 | data[1];
  size_t count = (selector & 0x8000) ? (selector & 0x7FFF) % (whole + 1) : whole;
  for (size_t i = 2; i + 3 <= size; i += 3) {
    size_t at = (size_t(data[i]) << 8 | data[i + 1]) % whole;
    record[at] = data[i + 2];
  }
  // What the load reads: count bytes, the rest of its buffer zero.
  std::fill(record.begin() + std::ptrdiff_t(count), record.end(), 0);

  std::vector<UInt8> read = record;
  Boolean taken = iop.TakeCapRecord(Ptr(record.data()), UInt32(count));
  if (!taken) {
    if (Snapshot() != before) __builtin_trap();
    return 0;
  }
  std::vector<UInt8> saved(whole, 0);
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
