// Reading the second base gamma tables of one request.
#include "core/autotone/SecondBaseGamma.h"

#include <cmath>
#include <cstring>

#include "core/autotone/AutoToneInternal.h"

namespace {

constexpr UInt32 kModule = 0x10700;
// Entries after the thirtieth are ignored, whatever count the sub-block states.
constexpr UInt32 kEntriesLooked = 30;

// The accepted request and its geometry.
struct LoaderState {
  // Written by the parameter check once a request passes; the reading and the straight lines take
  // their sizes from here, so the check has to run first.
  UInt16 condition = 0, device = 0, document = 0, colorOrder = 0;
  UInt32 unitSize = 2, tableSize = 65536, unitRange = 65535, tables = 1;
};
LoaderState& State() {
  static LoaderState state;
  return state;
}

bool OneOf(UInt32 v, std::initializer_list<UInt32> list) {
  for (UInt32 x : list) {
    if (v == x) return true;
  }
  return false;
}

}  // namespace

// Tests the fields in turn and returns the status of the first that does not fit. The state is
// written only after the last test, so a refused request leaves the previous geometry in place.
UInt8 LoadSecondBaseGammaParamCheck(const UInt8*, const tagL2BG_GAMMA_REQUEST* r) {
  if (!OneOf(r->SelectCondition, {0, 8, 9})) return kStadErrCondition;
  if (!OneOf(r->TargetDevice, {0, 0x1000, 0x1080, 0x2000, 0x3000, 0x3100, 0x3200}))
    return kStadErrDevTypeOption;
  if (r->TargetDocument > 3) return kStadErrDocument;
  if (r->Colors != 1 && r->Colors != 3) return kStadErrColorOrder;
  if (r->Colors == 3 && (r->ColorOrder < 1 || r->ColorOrder > 6)) return kStadErrColors;
  if (!OneOf(r->GammaInputBits, {8, 12, 14, 16})) return kStadErrGammaInputBits;
  if (!OneOf(r->GammaOutputBits, {8, 12, 14, 16})) return kStadErrGammaOutputBits;
  LoaderState& s = State();
  s.condition = r->SelectCondition;
  s.device = r->TargetDevice;
  s.document = r->TargetDocument;
  // 15 lies outside the six orders, which makes the reader pick the single M table.
  s.colorOrder = r->Colors == 3 ? r->ColorOrder : 15;
  const bool wide = r->GammaOutputBits > 8;
  s.unitSize = wide ? 2 : 1;
  s.unitRange = wide ? 65535 : 255;
  // Input bits set the number of entries, 4096 for 12, while output bits only choose between one
  // and two bytes: 12, 14 and 16 share the range up to 65535.
  s.tableSize = UInt32(1) << r->GammaInputBits;
  s.tables = r->Colors;
  return kStadOK;
}

// An entry, or its table, that reaches beyond the sub-block does not
// qualify and is never read.
UInt8 SeekSecondBaseGammaOnBlock(UInt8 condition, UInt8 colour, UInt8 document, UInt8* selected,
                                 UInt32 values, UInt32 unitSize, UInt32, const UInt8* container,
                                 UInt32* bytesPerTable, void* destination, UInt32 subBlockOffset,
                                 UInt32 subBlockSize) {
  *selected = 15;
  *bytesPerTable = values * unitSize;
  const UInt8* sub = container + subBlockOffset;
  // A 16-byte header holds the entry count in its last four bytes; a sub-block too small for it
  // counts as empty.
  const UInt32 count = subBlockSize >= 16 ? ConvertIntelDWORDtoDWORD(sub + 12) : 0;
  const UInt8* taken = nullptr;
  const UInt8* common = nullptr;
  for (UInt32 k = 0; k < count && k < kEntriesLooked; ++k) {
    // Entries of 16 bytes follow the header, so entry 2 starts at 48. The 64-bit sums here and for
    // the table cannot wrap round and pass the size tests by accident.
    const UInt64 at = 16 + 16 * UInt64(k);
    if (at + 16 > subBlockSize) break;
    const UInt8* e = sub + at;
    if (e[0] != colour || ConvertIntelDWORDtoDWORD(e + 4) != unitSize ||
        ConvertIntelDWORDtoDWORD(e + 8) != values) {
      continue;
    }
    // Table offsets count from the start of the sub-block, not of the container.
    const UInt64 table = ConvertIntelDWORDtoDWORD(e + 12);
    if (table + UInt64(values) * unitSize > subBlockSize) continue;
    // An exact document ends the search. A table for document 0 is only remembered, and a later
    // one replaces an earlier one.
    if (e[1] == document) {
      taken = e;
      break;
    }
    if (e[1] == 0) common = e;
  }
  UInt8 status = kStadOK;
  if (!taken) {
    // Only the low four bits decide whether the common table may stand in; otherwise the
    // destination is left untouched.
    const UInt8 rule = condition & 0x0F;
    if ((rule != 8 && rule != 9) || !common) return kStadErrNoSecondBaseGamma;
    if (rule == 9) status = kStadWarnCommonSecondBaseGamma;
    taken = common;
    *selected = 0;
  } else {
    *selected = document;
  }
  const UInt8* from = sub + ConvertIntelDWORDtoDWORD(taken + 12);
  if (unitSize == 1) {
    std::memcpy(destination, from, values);
  } else {
    UInt16* to = static_cast<UInt16*>(destination);
    for (UInt32 i = 0; i < values; ++i) to[i] = ConvertIntelWORDtoWORD(from + 2 * i);
  }
  return status;
}

UInt8 LoadSecondBaseGammaReadBuffer(const UInt8* productId, UInt32* bytesWritten, void* buffer,
                                    UInt32* timeStamp, UInt32 containerSize,
                                    const UInt8* container) {
  const LoaderState& s = State();
  UInt32 stampAt = 0, size = 0, offset = 0;
  if (UInt8 st = SeekImageProcessingSubParameterBlock(kModule, productId, s.device, containerSize,
                                                      container, &stampAt, &size, &offset)) {
    return st;
  }
  // The letters are the colour bytes looked for in the entries, and their order is the order of
  // the tables in the buffer: order 6 writes blue, green, red.
  static const char* const kLetters[7] = {"M", "RGB", "RBG", "GRB", "GBR", "BRG", "BGR"};
  const char* letters =
      s.colorOrder >= 1 && s.colorOrder <= 6 ? kLetters[s.colorOrder] : kLetters[0];
  *bytesWritten = 0;
  bool common = false;
  UInt8* out = static_cast<UInt8*>(buffer);
  // Tables are packed without gaps, so with 256 two-byte entries the third starts at byte 1024.
  // The buffer must hold tables * tableSize * unitSize bytes. If a later table fails, the earlier
  // ones have already been copied.
  for (UInt32 t = 0; t < s.tables; ++t) {
    UInt32 bytes = 0;
    UInt8 found = 0;
    const UInt8 st = SeekSecondBaseGammaOnBlock(
        UInt8(s.condition), UInt8(letters[t]), UInt8(s.document), &found, s.tableSize, s.unitSize,
        containerSize, container, &bytes, out + size_t(t) * s.tableSize * s.unitSize, offset, size);
    // One table taken from the common set is enough to make the whole load return the warning.
    if (st == kStadWarnCommonSecondBaseGamma) {
      common = true;
    } else if (st != kStadOK) {
      return st;
    }
    *bytesWritten += bytes;
  }
  *timeStamp = ConvertIntelDWORDtoDWORD(container + stampAt);
  return common ? kStadWarnCommonSecondBaseGamma : kStadOK;
}

void MakeThroughToneMap(UInt32* bytesWritten, void* buffer) {
  const LoaderState& s = State();
  UInt8* out = static_cast<UInt8*>(buffer);
  for (UInt32 t = 0; t < s.tables; ++t) {
    for (UInt32 i = 0; i < s.tableSize; ++i) {
      // Rounds to the nearest output and maps the last entry exactly to the top: with 256 entries
      // and two-byte units, entry 1 becomes 257 and entry 255 becomes 65535.
      double v = std::floor(0.5 + double(i) * s.unitRange / double(s.tableSize - 1));
      if (v > s.unitRange) v = s.unitRange;
      const size_t at = size_t(t) * s.tableSize + i;
      if (s.unitSize == 1) {
        out[at] = UInt8(v);
      } else {
        reinterpret_cast<UInt16*>(out)[at] = UInt16(v);
      }
    }
  }
  *bytesWritten = s.tables * s.tableSize * s.unitSize;
}

UInt8 LoadSecondBaseGamma(const UInt8* productId, const tagL2BG_GAMMA_REQUEST* request,
                          tagL2BG_GAMMA_INFO* result, UInt32* bytesWritten, void* buffer,
                          UInt32 containerSize, const UInt8* container) {
  if (UInt8 st = LoadSecondBaseGammaParamCheck(productId, request)) {
    // A refused request has no geometry, so the sizes are zeroed and the buffer is not written.
    result->GammaUnitSize = result->GammaTableSize = result->NumberOfGammaTable = 0;
    return st;
  }
  const LoaderState& s = State();
  UInt32 stamp = 0;
  UInt8 st = LoadSecondBaseGammaReadBuffer(productId, bytesWritten, buffer, &stamp, containerSize,
                                           container);
  UInt32 device = s.device;
  UInt32 document = st == kStadWarnCommonSecondBaseGamma ? 0 : s.document;
  // The straight lines cover every table, including those copied before the failure. The error is
  // still returned, so the caller gets a usable buffer together with the reason.
  if (st != kStadOK && st != kStadWarnCommonSecondBaseGamma) {
    MakeThroughToneMap(bytesWritten, buffer);
    device = kStadDocUnknown;
    document = 15;
  }
  result->GammaUnitSize = s.unitSize;
  result->GammaTableSize = s.tableSize;
  result->NumberOfGammaTable = s.tables;
  result->TargetDevice = device;
  result->SelectDocument = document;
  return st;
}
