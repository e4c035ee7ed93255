// Fuzz target: the parameter database over parameter files of any bytes,
// with descriptors of masking and gamma records (16-bit elements) and of
// base-gamma records (32-bit elements): every lookup, stored and converted.
// Records outside the file must come back null, never read or byte-swapped
// out of bounds. The driver folder and its files are served from the
// fuzzer's bytes by stand-ins of the file calls the database makes.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "core/base/DriverFiles.h"
#include "core/base/MemoryBlocks.h"
#include "core/device/ParamDB.h"
#include "platform/files/Files.h"
#include "platform/resources/Resources.h"

namespace {

std::vector<std::uint8_t> gFile;
long gPosition = 0;

std::string Name(ConstStr255Param p) { return std::string(reinterpret_cast<const char*>(p + 1), p[0]); }

SPDBDesc Desc(UInt32 type, SInt16 id, UInt32 value, UInt8 mode, UInt32 flags, const char* file, UInt32 offset,
              UInt32 size, UInt32 swap) {
  SPDBDesc d;
  d.type = type;
  d.id = id;
  d.value = value;
  d.mode = mode;
  d.flags = flags;
  const size_t n = std::strlen(file);
  d.fileName[0] = UInt8(n);
  std::memcpy(d.fileName + 1, file, n);
  d.offset = offset;
  d.size = size;
  d.swap = swap;
  return d;
}

}  // namespace

// The stand-ins: one driver folder holding "fuzz.dat" and "base.dat", both
// the fuzzer's bytes.
OSErr kFindPrefDriverFolder(SInt16* vRefNum, SInt32* dirID, Boolean) {
  *vRefNum = 1;
  *dirID = 2;
  return noErr;
}
Ptr kNewPtr(UInt32 size) { return static_cast<Ptr>(std::calloc(1, size ? size : 1)); }
void kDisposePtr(void* pointer) { std::free(pointer); }
OSErr FSMakeFSSpec(SInt16 vRefNum, SInt32 dirID, ConstStr255Param name, FSSpec* fileSpec) {
  fileSpec->vRefNum = vRefNum;
  fileSpec->parID = dirID;
  std::memcpy(fileSpec->name, name, size_t(std::min<int>(name[0], 63)) + 1);
  const std::string n = Name(name);
  return n == "fuzz.dat" || n == "base.dat" ? OSErr{noErr} : OSErr{fnfErr};
}
OSErr FSpOpenDF(const FSSpec*, SInt8, SInt16* refNum) {
  *refNum = 1;
  gPosition = 0;
  return noErr;
}
OSErr GetEOF(SInt16, long* logEOF) {
  *logEOF = long(gFile.size());
  return noErr;
}
OSErr FSRead(SInt16, long* count, void* buffer) {
  const long wanted = *count;
  const long left = long(gFile.size()) - gPosition;
  const long n = std::max(0L, std::min(wanted, left));
  if (n > 0) std::memcpy(buffer, gFile.data() + gPosition, size_t(n));
  gPosition += n;
  *count = n;
  return n < wanted ? OSErr{eofErr} : OSErr{noErr};
}
OSErr FSClose(SInt16) { return noErr; }
void GetIndString(Str255 s, SInt16, SInt16) { s[0] = 0; }

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  gFile.assign(data, data + size);
  CParamDB* db = new CParamDB;
  db->AddData(Desc(kPDBMatchIdValue, 0, 2, 0, 0x3, "fuzz.dat", 0, kMaskingRecordSize, kPDBSwap16));
  db->AddData(Desc(kPDBMatchIdValue, 0, 2, 0, 0x8, "fuzz.dat", 56, 600, kPDBSwap16));
  db->AddData(Desc(kPDBMatchIdValue, 0, 1, 0, 0x30, "fuzz.dat", 7, kMaskingRecordSize, kPDBSwap16));
  db->AddData(Desc(kPDBMatchIdModeValue, 1, 2, 1, 0x3, "base.dat", 3, kMaskingRecordSize, kPDBSwap16));
  db->AddData(Desc(kPDBMatchId, 0, 0, 0, kPDBBaseRecord, "base.dat", 0, kBaseRecordSize, kPDBSwap32));
  db->AddData(Desc(kPDBMatchIdMode, 1, 0, 1, kPDBBaseRecord, "base.dat", 128, kBaseRecordSize, kPDBSwap32));
  const SPDBHeader keys[] = {{0, 0, 2, 0, 1},       {0, 0, 2, 0, 2},       {0, 0, 2, 0, 8},
                             {0, 1, 2, 1, 2},       {0, 0, 1, 0, 0x20},    {0, 0, 0, 0, 0x10000},
                             {0, 1, 0, 1, 0x10000}, {0, 0, 1, 0, 0x10}};
  for (const SPDBHeader& key : keys) {
    if (auto* p = static_cast<volatile std::uint8_t*>(db->GetData(key))) (void)p[0];
  }
  delete db;
  return 0;
}
