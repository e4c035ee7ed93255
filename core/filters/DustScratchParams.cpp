// The reader of the dust and scratch removal's block: module 0x10400 of the
// image-processing parameter container and its "FTPPSB  " sub-block. Every
// offset and table is checked against the container and the sub-block
// before it is read, so a damaged container gives a status, never a read
// outside it.
#include <cmath>
#include <cstring>

#include "core/filters/DustScratchInternal.h"
#include "core/filters/FilterParamCodes.h"

namespace murl2 {

// Turns the container into a checked tagMURL2_PARAM by narrowing a view step by step: the whole
// container, then the module's block, then one product's sub-block, then that sub-block's tables.
// Murl2Param drives the steps in this order because each needs the span the one before it found.
// ReadTables picks the mode from the document type and hands over to ReadPhoto or ReadText, which
// look up their values by resolution and level. The first status other than kMurl2OK ends the walk
// and is returned as it stands.
UInt16 GetWordIntel(const void* p) { return vx::LoadLe16(p); }

UInt32 GetDwordIntel(const void* p) { return vx::LoadLe32(p); }

void SetWordIntel(void* p, UInt16 value) { vx::StoreLe16(p, value); }

void SetDwordIntel(void* p, UInt32 value) { vx::StoreLe32(p, value); }

namespace {

constexpr UInt32 kModuleId = 0x10400;
constexpr UInt32 kSubBlockVersion = 0x00020001;
constexpr char kSubBlockTag[] = "FTPPSB  ";

// A view that owns nothing: it points into the caller's container, so it holds only as long as
// that memory does. Offsets are counted from its own start.
struct SSpan {
  const UInt8* data;
  UInt32 size;
};

// The directory's entries with a non-zero option and the product entries
// with a non-zero word at +20 are passed over; both tables must fit whole.
constexpr vx::ParamWalk Walk() {
  vx::ParamWalk walk;
  walk.moduleId = kModuleId;
  walk.wholeHeadFirst = false;
  walk.directory = vx::ParamExtent::kWhole;
  walk.moduleOption = vx::ParamMatch::kSkip;
  walk.products = vx::ParamExtent::kWhole;
  walk.productField = vx::ParamMatch::kSkip;
  return walk;
}

// The shared map speaks this filter's codes.
static_assert(kMurl2ContainerHead == kFilterParamContainerHead &&
              kMurl2ContainerSize == kFilterParamContainerSize &&
              kMurl2NoModule == kFilterParamNoModule &&
              kMurl2ModuleBlockSize == kFilterParamModuleBlockSize &&
              kMurl2ModuleBlock == kFilterParamModuleBlock &&
              kMurl2NoProduct == kFilterParamNoProduct);
constexpr auto kWalkCodes = kFilterWalkCodes;

// Finds module 0x10400's block in the container.
UInt8 SearchModuleID(SSpan container, SSpan* block) {
  vx::ParamModule module;
  if (vx::ParamStep step = vx::OpenParamModule(container.data, container.size, Walk(), &module);
      step != vx::ParamStep::kFound)
    return kWalkCodes(step);
  *block = {container.data + module.offset, module.size};
  return kMurl2OK;
}

// Finds the product's sub-block in the module block and checks its frame.
UInt8 SearchProductID(SSpan block, const UInt8* productId, SSpan* sub, UInt32* productWord) {
  // The block stands for the container: offsets are from its start.
  vx::ParamProduct product;
  if (vx::ParamStep step = vx::FindParamProduct(block.data, block.size, Walk(), {0, block.size},
                                                productId, &product);
      step != vx::ParamStep::kFound)
    return kWalkCodes(step);
  const UInt32 size = product.subSize;
  // The extent is tested before any byte of the sub-block is read. Running past the block gives
  // the size status, while a sub-block under 16 bytes counts as damaged.
  if (!vx::Inside(product.subOffset, size, block.size)) return kMurl2SubBlockSize;
  const UInt8* s = block.data + product.subOffset;
  // ReadTable subtracts the 16-byte trailer from this size unsigned, so a smaller size must not
  // get past here.
  if (size < 16) return kMurl2SubBlock;
  if (const vx::ParamFrame frame =
          vx::CheckParamSubBlockFrame(s, size, size, kSubBlockTag, kSubBlockVersion, 48);
      frame != vx::ParamFrame::kGood)
    return frame == vx::ParamFrame::kSize ? kMurl2SubBlockSize : kMurl2SubBlock;
  *sub = {s, size};
  *productWord = GetDwordIntel(block.data + product.entryOffset + 16);
  return kMurl2OK;
}

// One table of the sub-block: a 16-byte head with the entry count, then the
// entries. `next` is where the following table starts.
struct STable {
  const UInt8* head;
  const UInt8* entries;
  UInt32 count;
  UInt32 next;
};

// The table must end before the trailer. In a sub-block of 128 bytes the limit is 112, so a table
// at 32 has 64 bytes for entries: four of 16 bytes fit, `next` becomes 112, and a table starting
// there is refused.
bool ReadTable(SSpan sub, UInt32 at, UInt32 entrySize, STable* table) {
  const UInt32 limit = sub.size - 16;  // the trailer
  // The first test keeps the unsigned `limit - at` from wrapping.
  if (at > limit || limit - at < 16) return false;
  const UInt32 count = GetDwordIntel(sub.data + at);
  // Dividing the room left, rather than multiplying the count, keeps a huge count from overflowing
  // and passing as a small one.
  if (count > (limit - at - 16) / entrySize) return false;
  *table = {sub.data + at, sub.data + at + 16, count, at + 16 + count * entrySize};
  return true;
}

// Expects a table read with 32-byte entries: the key in the first 16 bytes, the values in the last
// 16, where the result points. The first match wins, and an empty table gives null. The stored key
// is a word and a byte, so a resolution above 65535 or a level above 255 matches nothing.
const UInt8* FindKeyed(const STable& table, UInt32 resolution, UInt16 level) {
  for (UInt32 i = 0; i < table.count; ++i) {
    const UInt8* e = table.entries + 32 * i;
    if (GetWordIntel(e) == resolution && e[2] == level) return e + 16;
  }
  return nullptr;
}

// Fills `p` before checking it, so a failure leaves refused values there; Murl2Param passes in a
// local copy and drops it then.
UInt8 ReadPhoto(const STable& photo, UInt32 resolution, UInt16 level, tagMURL2_PARAM* p) {
  const UInt8* v = FindKeyed(photo, resolution, level);
  if (!v) return kMurl2SubBlock;
  p->NearDistance = v[0];
  p->FarDistance = v[1];
  p->EdgeThreshold = GetWordIntel(v + 2);
  p->WindowWidthR = v[4];
  p->ClusterPercent = v[5];
  p->WindowWidthG = v[6];
  p->WindowWidthB = v[7];
  // Stored in tenths: 25 is a radius of 2.5.
  p->PhotoRadius = GetWordIntel(v + 8) / 10.0;
  p->MedianDifference = v[10];
  // The gamma is a fraction in the table's head, shared by its entries: 18 and 10 give 1.8. A zero
  // denominator gives 0.0, which the range check below refuses.
  const UInt8 numerator = photo.head[4], denominator = photo.head[5];
  p->Gamma = denominator ? double(numerator) / denominator : 0.0;
  // The threshold's ceiling of 765 is 3 * 255, the largest difference three channels can add up
  // to.
  if (p->NearDistance > 32 || p->FarDistance > 32 || p->FarDistance < p->NearDistance ||
      p->EdgeThreshold > 765 || p->ClusterPercent > 100 || !(p->PhotoRadius >= 0.5) ||
      p->PhotoRadius > 32.0 || !(p->Gamma >= 0.1) || p->Gamma > 4.0)
    return kMurl2SubBlock;
  // Doubled before truncating, so half a pixel of radius counts: 2.5 gives 6, where ReadText's
  // formula gives 5.
  p->BandExtra = UInt16(std::trunc(1.0 + 2.0 * p->PhotoRadius));
  return kMurl2OK;
}

// Equal widths pass; only a rising order or a percentage above 100 is refused.
bool SpeckValuesValid(UInt8 minRange, UInt8 background, UInt8 keep, UInt8 percent) {
  return minRange >= background && background >= keep && percent <= 100;
}

UInt8 ReadText(const STable& text, UInt32 resolution, UInt16 level, tagMURL2_PARAM* p) {
  const UInt8* v = FindKeyed(text, resolution, level);
  if (!v) return kMurl2SubBlock;
  p->TextRadius = GetWordIntel(v) / 10.0;
  p->LightMinRange = v[4];
  p->LightBackgroundWidth = v[5];
  p->LightKeepWidth = v[6];
  p->LightPercent = v[7];
  p->DarkMinRange = v[10];
  p->DarkBackgroundWidth = v[11];
  p->DarkKeepWidth = v[12];
  p->DarkPercent = v[13];
  // Unlike the photo radius, this one has no lower limit, since anything below 1.0 falls back to
  // the cross.
  if (p->TextRadius > 32.0 ||
      !SpeckValuesValid(p->LightMinRange, p->LightBackgroundWidth, p->LightKeepWidth,
                        p->LightPercent) ||
      !SpeckValuesValid(p->DarkMinRange, p->DarkBackgroundWidth, p->DarkKeepWidth, p->DarkPercent))
    return kMurl2SubBlock;
  // A window smaller than 3 x 3 is the five-point cross, which reaches one
  // line beyond the examined one.
  const UInt16 half = p->TextRadius < 1.0 ? 1 : UInt16(std::trunc(p->TextRadius));
  // A radius of 0.5 gives 3, 2.7 gives 5, and the largest, 32.0, gives 65.
  p->BandExtra = UInt16(2 * half + 1);
  return kMurl2OK;
}

// The tables lie end to end from offset 32, in the order resolutions, types, photo, text. Each
// start follows from the count of the table before, so none can be reached without reading those
// ahead of it.
UInt8 ReadTables(SSpan sub, UInt32 resolution, UInt16 level, UInt16 documentType,
                 tagMURL2_PARAM* p) {
  STable resolutions, types, photo, text;
  if (!ReadTable(sub, 32, 16, &resolutions)) return kMurl2SubBlock;
  bool listed = false;
  for (UInt32 i = 0; i < resolutions.count && !listed; ++i)
    listed = GetWordIntel(resolutions.entries + 16 * i) == resolution;
  if (!listed) return kMurl2NoResolution;

  if (!ReadTable(sub, resolutions.next, 16, &types)) return kMurl2SubBlock;
  bool typed = false;
  for (UInt32 i = 0; i < types.count; ++i) {
    const UInt8* e = types.entries + 16 * i;
    // Only the top four bits of the document type choose: 0x2013 is looked up as 0x2000.
    if (GetWordIntel(e) != (documentType & 0xF000)) continue;
    p->Mode = e[2];  // the last matching entry holds
    typed = true;
  }
  if (!typed) return kMurl2BadDocumentType;

  switch (p->Mode) {
    case kMurl2Copy:
      // Copying needs no values, so the photo and text tables are not even checked.
      p->BandExtra = 1;
      return kMurl2OK;
    case kMurl2Photo:
      if (!ReadTable(sub, types.next, 32, &photo)) return kMurl2SubBlock;
      return ReadPhoto(photo, resolution, level, p);
    case kMurl2Text:
      // The photo table is read only to find where the text table starts, so a photo table that
      // does not fit fails text mode too.
      if (!ReadTable(sub, types.next, 32, &photo) || !ReadTable(sub, photo.next, 32, &text))
        return kMurl2SubBlock;
      return ReadText(text, resolution, level, p);
    default:
      return kMurl2SubBlock;
  }
}

}  // namespace

}  // namespace murl2

using namespace murl2;

// Writes `*param` only once every step has succeeded; on failure the caller's values stay as they
// were.
UInt8 Murl2Param(tagMURL2_PARAM* param, UInt32 resolution, UInt16 level, UInt16 documentType,
                 const UInt8* productId, const void* paramData, UInt32 paramSize, UInt8 read) {
  if (!paramData || paramSize == 0) return kMurl2NoParamData;
  if (!param || read != 1) return kMurl2BadState;
  if (!productId) return kMurl2NoProduct;
  SSpan block{}, sub{};
  // Zeroed first, so the fields the chosen mode does not fill are 0 in the result.
  tagMURL2_PARAM p{};
  // These tests rely on kMurl2OK being 0.
  if (UInt8 s = SearchModuleID({static_cast<const UInt8*>(paramData), paramSize}, &block)) return s;
  if (UInt8 s = SearchProductID(block, productId, &sub, &p.ProductWord)) return s;
  if (UInt8 s = ReadTables(sub, resolution, level, documentType, &p)) return s;
  *param = p;
  return kMurl2OK;
}

// Returns string literals, which the caller must not free. A status not listed gets the default
// text, never null.
const char* Murl2StatusText(UInt8 status) {
  switch (status) {
    case kMurl2OK:
      return "no error";
    case kMurl2BadWidth:
      return "band width 0";
    case kMurl2BadRowBytes:
      return "band row bytes shorter than a line";
    case kMurl2BadLength:
      return "band without lines";
    case kMurl2BadOriginX:
      return "band column origin not 0";
    case kMurl2BadOriginY:
      return "band line origin not left to the module";
    case kMurl2NoResolution:
      return "resolution not in the dust removal block";
    case kMurl2ResolutionsDiffer:
      return "x and y resolutions differ";
    case kMurl2BadBits:
      return "bits per pixel not 8, 16, 24 or 48";
    case kMurl2BadFlags:
      return "unknown band flags";
    case kMurl2BadLevel:
      return "level above 2";
    case kMurl2BadDocumentType:
      return "document type not allowed or not in the block";
    case kMurl2NoParamData:
      return "no parameter container";
    case kMurl2ContainerHead:
      return "parameter container magic or version wrong";
    case kMurl2ContainerSize:
      return "parameter container size wrong";
    case kMurl2NoModule:
      return "dust removal module missing from the container";
    case kMurl2ModuleBlockSize:
      return "dust removal module block size wrong";
    case kMurl2ModuleBlock:
      return "dust removal module block tag wrong";
    case kMurl2NoProduct:
      return "scanner model missing from the dust removal block";
    case kMurl2SubBlockSize:
      return "dust removal sub-block size wrong or beyond the container";
    case kMurl2SubBlock:
      return "dust removal sub-block damaged or a value out of range";
    case kMurl2NoMemory:
      return "no memory for the dust removal buffers";
    case kMurl2BadState:
      return "dust removal called out of order";
    default:
      return "unknown dust removal status";
  }
}
