/*
 * Finds records of the driver's parameter files by key and hands out pointers into file images
 * held in memory. Descriptors are registered first; a lookup then picks the first one that
 * matches, makes sure its file sits in one of two slots, and returns the address at the record's
 * offset. Byte order is fixed over the whole image right after reading, using the descriptors
 * known at that moment, so registration has to be complete before the first lookup. The slots and
 * the list of loaded files share buffers, which is why release and teardown compare pointers
 * before freeing.
 */
#include "core/device/ParamDB.h"

#include <algorithm>
#include <bit>
#include <cstring>

#include "core/base/DriverFiles.h"
#include "core/base/MemoryBlocks.h"
#include "platform/bytes/ByteOrder.h"
#include "platform/files/Files.h"
#include "platform/resources/Resources.h"

CParamDB* CParamDB::sCurrentDB = nullptr;

namespace {

std::string Name(ConstStr255Param p) { return std::string(reinterpret_cast<const char*>(p + 1), p[0]); }

// One shared flag bit is enough: a descriptor with flags 0x3 answers a key of 0x1 as well as one
// of 0x2. The descriptor's type decides whether mode and value count.
bool Matches(const SPDBDesc& d, const SPDBHeader& key) {
  if ((d.flags & key.flags) == 0 || d.id != key.id) return false;
  switch (d.type) {
    case kPDBMatchId:
      return true;
    case kPDBMatchIdMode:
      return d.mode == key.mode;
    case kPDBMatchIdValue:
      return d.value == key.value;
    case kPDBMatchIdModeValue:
      return d.mode == key.mode && d.value == key.value;
    default:
      return false;
  }
}

bool Inside(const SPDBDesc& d, UInt32 fileSize) { return vx::Inside(d.offset, d.size, fileSize); }

// The descriptors of the scan-parameter database. Within a file the records
// lie end to end in row order. The base-gamma records are 32 u32 words
// stored big-endian like everything in these files, so they are converted
// as 32-bit elements.
struct SDDParamRow {
  UInt32 type;
  SInt16 id;
  UInt32 value;
  UInt8 mode;
  UInt32 flags;
  SInt16 item;  // of string list 16060
  UInt32 size;
  UInt32 swap;
};
constexpr UInt32 kColorGamma = 3 * 65536 * 2;
constexpr UInt32 kGreyGamma = 65536 * 2;
// Row order fixes the offsets, so inserting, moving or resizing a row shifts the later records of
// the same item. For item 6 the first four records start at 0, 56, 393272 and 393328.
constexpr SDDParamRow sDDParam[] = {
    {kPDBMatchIdValue, 0, 2, 0, 0x3, 6, kMaskingRecordSize, kPDBSwap16},
    {kPDBMatchIdValue, 0, 2, 0, 0x8, 6, kColorGamma, kPDBSwap16},
    {kPDBMatchIdValue, 0, 1, 0, 0x3, 6, kMaskingRecordSize, kPDBSwap16},
    {kPDBMatchIdValue, 0, 1, 0, 0x8, 6, kGreyGamma, kPDBSwap16},
    {kPDBMatchIdValue, 0, 2, 0, 0x30, 6, kMaskingRecordSize, kPDBSwap16},
    {kPDBMatchIdValue, 0, 2, 0, 0x80, 6, kColorGamma, kPDBSwap16},
    {kPDBMatchIdValue, 0, 1, 0, 0x30, 6, kMaskingRecordSize, kPDBSwap16},
    {kPDBMatchIdValue, 0, 1, 0, 0x80, 6, kGreyGamma, kPDBSwap16},
    {kPDBMatchId, 0, 0, 0, kPDBBaseRecord, 3, kBaseRecordSize, kPDBSwap32},
    {kPDBMatchIdModeValue, 1, 2, 1, 0x3, 8, kMaskingRecordSize, kPDBSwap16},
    {kPDBMatchIdModeValue, 1, 2, 1, 0x8, 8, kColorGamma, kPDBSwap16},
    {kPDBMatchIdModeValue, 1, 1, 1, 0x3, 8, kMaskingRecordSize, kPDBSwap16},
    {kPDBMatchIdModeValue, 1, 1, 1, 0x8, 8, kGreyGamma, kPDBSwap16},
    {kPDBMatchIdModeValue, 1, 2, 0, 0x3, 10, kMaskingRecordSize, kPDBSwap16},
    {kPDBMatchIdModeValue, 1, 2, 0, 0x8, 10, kColorGamma, kPDBSwap16},
    {kPDBMatchIdModeValue, 1, 1, 0, 0x3, 10, kMaskingRecordSize, kPDBSwap16},
    {kPDBMatchIdModeValue, 1, 1, 0, 0x8, 10, kGreyGamma, kPDBSwap16},
    {kPDBMatchIdMode, 1, 0, 1, kPDBBaseRecord, 3, kBaseRecordSize, kPDBSwap32},
    {kPDBMatchIdMode, 1, 0, 0, kPDBBaseRecord, 3, kBaseRecordSize, kPDBSwap32},
};

}  // namespace

// The old database goes before the new one is stored, because its destructor clears sCurrentDB.
// Instances must therefore come from new. A folder error is only kept here; it makes later file
// loads fail.
CParamDB::CParamDB() {
  delete sCurrentDB;
  sCurrentDB = this;
  folderError_ = kFindPrefDriverFolder(&vRefNum_, &dirID_, true);
}

CParamDB::~CParamDB() {
  // A slot normally points at a buffer also listed here, so it is cleared once that buffer is
  // freed; otherwise the calls below would free it twice.
  for (SLoaded& f : loaded_) {
    kDisposePtr(f.data);
    if (slotA_.data == f.data) slotA_.data = nullptr;
    if (slotB_.data == f.data) slotB_.data = nullptr;
  }
  kDisposePtr(slotA_.data);
  if (slotB_.data != slotA_.data) kDisposePtr(slotB_.data);
  if (sCurrentDB == this) sCurrentDB = nullptr;
}

void CParamDB::AddData(const SPDBDesc& desc) { descs_.push_back(desc); }

bool CParamDB::ConvertMasking(const SInt16* record, UInt16* out) {
  const SInt32 divisor = record[kMaskingCoefficients];
  if (divisor == 0) return false;
  UInt16 words[kMaskingCoefficients];
  for (int i = 0; i < kMaskingCoefficients; ++i) {
    const SInt32 c = record[i];
    // With c = -300 and divisor 1000, -2457600 / 1000 gives -2457, stored as 0x8999. The product
    // of a 16-bit value and 8192 always fits 32 bits.
    const SInt32 q = c * SInt32(kMaskingOne) / divisor;  // truncates toward zero
    const UInt32 magnitude = UInt32(q < 0 ? -q : q);
    // Bit 15 is the sign: a larger magnitude would turn into one.
    if (magnitude > 0x7FFF) return false;
    // The sign comes from the operands, not from q, so a small negative coefficient that truncates
    // to 0 is stored as 0x8000.
    const bool negative = c != 0 && ((c < 0) != (divisor < 0));
    words[i] = UInt16(magnitude | (negative ? 0x8000 : 0));
  }
  std::memcpy(out, words, sizeof words);
  return true;
}

void* CParamDB::GetData(const SPDBHeader& key) {
  auto it = std::find_if(descs_.begin(), descs_.end(), [&](const SPDBDesc& d) { return Matches(d, key); });
  if (it == descs_.end()) return nullptr;
  const SPDBDesc& desc = *it;
  void* result = nullptr;
  if (desc.flags & 0xFFFF) {
    // The name alone does not prove a hit: a failed load leaves the new name with null data, and
    // the second test makes the next lookup try again.
    if (slotA_.name != Name(desc.fileName) || !slotA_.data) {
      if (!LoadParamFile(desc, &slotA_)) return result;
    }
    if (!Inside(desc, slotA_.size)) return result;
    result = slotA_.data + desc.offset;
    // Conversion needs the key's flags to equal the device bit exactly; a key of 0x1 gets the
    // stored record from the same descriptor.
    const bool device = ((desc.flags & 0x3) && key.flags == kPDBMasking1Device) ||
                        ((desc.flags & 0x30) && key.flags == kPDBMasking2Device);
    if (device) {
      if (desc.size < kMaskingRecordSize) return nullptr;
      SInt16 record[kMaskingCoefficients + 1];
      std::memcpy(record, result, sizeof record);
      result = ConvertMasking(record, masking_) ? masking_ : nullptr;
    }
  }
  if (desc.flags & kPDBBaseRecord) {
    if (slotB_.name != Name(desc.fileName) || !slotB_.data) {
      if (!LoadParamFile(desc, &slotB_)) return result;
    }
    if (!Inside(desc, slotB_.size)) return result;
    result = slotB_.data + desc.offset;
  }
  return result;
}

bool CParamDB::LoadParamFile(const SPDBDesc& desc, SLoaded* slot) {
  slot->name = Name(desc.fileName);
  // A file already in memory is shared, not read again, so both slots may hold one buffer. The
  // slot's former buffer stays owned by its entry in loaded_.
  for (const SLoaded& f : loaded_) {
    if (f.name == slot->name && f.data) {
      slot->data = f.data;
      slot->size = f.size;
      return true;
    }
  }
  if (slot->data) {
    SLoaded* other = slot == &slotA_ ? &slotB_ : &slotA_;
    // Entries must forget the buffer before it is freed, or a later load by that name would pick
    // up a dangling pointer.
    for (SLoaded& f : loaded_) {
      if (f.data == slot->data) f.data = nullptr;
    }
    // A buffer the other slot still uses stays until that slot lets it go.
    if (other->data != slot->data) {
      kDisposePtr(slot->data);
    } else {
      // The other slot keeps the buffer, so its file's entry, just cleared above, gets it back.
      for (SLoaded& f : loaded_) {
        if (f.name == other->name) f.data = other->data;
      }
    }
    slot->data = nullptr;
    slot->size = 0;
  }
  if (folderError_ != noErr) return false;
  FSSpec fileSpec;
  SInt16 ref = 0;
  if (FSMakeFSSpec(vRefNum_, dirID_, desc.fileName, &fileSpec) != noErr || FSpOpenDF(&fileSpec, fsRdPerm, &ref) != noErr) {
    return false;
  }
  long length = 0;
  Ptr buffer = nullptr;
  bool ok = GetEOF(ref, &length) == noErr && length >= 0 && UInt64(length) <= 0xFFFFFFFFu;
  if (ok) buffer = kNewPtr(UInt32(length));
  ok = ok && buffer;
  if (ok) {
    long count = length;
    ok = FSRead(ref, &count, buffer) == noErr && count == length;
  }
  FSClose(ref);
  if (!ok) {
    kDisposePtr(buffer);
    return false;
  }
  slot->data = buffer;
  slot->size = UInt32(length);
  // Runs before the buffer is entered in loaded_, so a slot that later shares it finds host order
  // and never swaps again.
  DoSwap(slot->name, buffer, slot->size);
  // An entry whose buffer was dropped earlier is reused, which keeps one entry per file name.
  for (SLoaded& f : loaded_) {
    if (f.name == slot->name) {
      f.data = buffer;
      f.size = slot->size;
      return true;
    }
  }
  loaded_.push_back(*slot);
  return true;
}

void CParamDB::DoSwap(const std::string& name, Ptr buffer, UInt32 size) {
  if constexpr (std::endian::native == std::endian::big) return;
  for (const SPDBDesc& d : descs_) {
    // A record that does not lie inside the file is never touched (nor
    // returned).
    if (d.swap == kPDBSwapNone || Name(d.fileName) != name || !Inside(d, size)) continue;
    UInt8* p = reinterpret_cast<UInt8*>(buffer) + d.offset;
    const UInt32 width = d.swap == kPDBSwap16 ? 2 : 4;
    // Swapping twice restores the old order, so descriptors of one file must not overlap. A
    // trailing part shorter than one element is left as it is.
    for (UInt32 at = 0; at + width <= d.size; at += width) std::reverse(p + at, p + at + width);
  }
}

// The returned object is also the current database and is deleted when another one is constructed.
CParamDB* MakeScanParamDB() {
  auto* db = new CParamDB;
  UInt32 offsets[12] = {};  // per item: where the next record of its file lies
  for (const SDDParamRow& row : sDDParam) {
    SPDBDesc d;
    d.type = row.type;
    d.id = row.id;
    d.value = row.value;
    d.mode = row.mode;
    d.flags = row.flags;
    Str255 name;
    GetIndString(name, kDriverNamesList, row.item);
    // Str63 holds a length byte and 63 characters, so a longer name is cut and its length byte
    // corrected afterwards.
    std::memcpy(d.fileName, name, std::min<size_t>(name[0], 63) + 1);
    d.fileName[0] = std::min<UInt8>(name[0], 63);
    d.offset = offsets[row.item];
    offsets[row.item] += row.size;
    d.size = row.size;
    d.swap = row.swap;
    db->AddData(d);
  }
  return db;
}
