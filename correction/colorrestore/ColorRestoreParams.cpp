// The colour-restoration module of the image-processing parameter container
// (module 0x00010900): finding the product's block, picking the record for
// the document and level, reading it, checking it, and the two copies of it
// seeded into the work area. Every offset and size taken from the container
// is checked against the container before anything is read through it.
#include <cstring>
#include <utility>

#include "correction/colorrestore/ColorRestoreInternal.h"
#include "platform/params/ParamContainer.h"

namespace {

constexpr std::uint32_t kModuleId = 0x00010900;
constexpr std::uint32_t kSubBlockVersion = 0x00040000;
constexpr std::uint32_t kProductIdSize = vx::kParamProductIdLength;
// The table starts 16 bytes into the sub-block and takes 12 * 208 = 2496 bytes, so a sub-block
// shorter than 2512 bytes cannot hold it. FindRecord relies on that having been checked.
constexpr std::uint32_t kRecordsAt = 16, kRecordCount = 12, kRecordSize = 208;

std::uint32_t U32(const std::uint8_t* p) { return vx::LoadLe32(p); }
std::uint32_t U16(const std::uint8_t* p) { return vx::LoadLe16(p); }

// The walk's steps as this library's codes: the block's tag and id are its
// head, its extent and size field its size.
constexpr auto kWalkCodes = vx::ParamCodes<std::uint8_t>(kGerccModuleSize)
                                .With(vx::ParamStep::kHeadShort, kGerccNoContainer)
                                .With(vx::ParamStep::kHeadMagic, kGerccNoContainer)
                                .With(vx::ParamStep::kSizeField, kGerccContainerSize)
                                .With(vx::ParamStep::kDirectoryEmpty, kGerccNoModule)
                                .With(vx::ParamStep::kNoModule, kGerccNoModule)
                                .With(vx::ParamStep::kBlockTag, kGerccModuleHead)
                                .With(vx::ParamStep::kBlockId, kGerccModuleHead)
                                .With(vx::ParamStep::kProductsEmpty, kGerccNoProduct)
                                .With(vx::ParamStep::kNoProduct, kGerccNoProduct);

// Only the top four bits of the type count: 0x1000 to 0x2FFF give class 1, everything else class
// 0. So 0x2005 gives 2 and class 1, while 0x3000 gives 3 and class 0.
std::uint16_t DocumentClass(std::uint16_t documentType) {
  const unsigned top = documentType >> 12;
  return top == 1 || top == 2 ? 1 : 0;
}

// Searches the table in order and returns the first record whose four keys all match, so a later
// duplicate is never reached. The caller must have made sure that all twelve records lie inside
// the sub-block, since no bounds are known here. Returns null when nothing matches.
const std::uint8_t* FindRecord(const std::uint8_t* records, std::uint16_t kind,
                               std::uint16_t documentClass, std::uint32_t negative,
                               std::uint32_t level) {
  for (std::uint32_t n = 0; n < kRecordCount; ++n) {
    const std::uint8_t* r = records + n * kRecordSize;
    // The record's own size field must be 208 as well, so a zero-filled slot is passed over even
    // when the wanted keys are all zero.
    if (U32(r) == kRecordSize && U16(r + 4) == kind && U16(r + 6) == documentClass &&
        U32(r + 8) == negative && U32(r + 12) == level)
      return r;
  }
  return nullptr;
}

// Decodes one 208-byte record at fixed offsets straight into p. It stops at the first quotient
// with a zero divisor, so after a failure p holds the fields read so far and old values in the
// rest. Ranges are not judged here, apart from the margins; GERCC_CHK_ParamDat does that.
std::uint8_t ReadRecord(const std::uint8_t* r, tagGERCC_PARAM* p) {
  // A fraction is stored as two unsigned 16-bit numbers, numerator first: the bytes 05 00 64 00
  // give 5 / 100 = 0.05.
  auto quotient = [r](std::uint32_t a, double* out) {
    return GERCC_IntelToDouble(r + a, r + a + 2, 2, out);
  };
  // A margin outside 0 up to, but not including, 0.5 is replaced by 0 instead of failing the
  // record: 1 / 2 becomes 0, 49 / 100 stays 0.49.
  auto margin = [](double* m) {
    if (!(*m >= 0 && *m < 0.5)) *m = 0;
  };
  if (quotient(16, &p->dMarginX)) return kGerccBadParameter;
  margin(&p->dMarginX);
  if (quotient(20, &p->dMarginY)) return kGerccBadParameter;
  margin(&p->dMarginY);
  p->dwNeutralU = U16(r + 32);
  p->dwNeutralV = U16(r + 34);
  p->dwToneDivisor = U16(r + 36);
  p->dwHueLevel1 = U16(r + 38);
  p->dwHueLevel2 = U16(r + 40);
  p->dwHueLevel3 = U16(r + 42);
  p->dwGrayLevel1 = U16(r + 44);
  p->dwGrayLevel2 = U16(r + 46);
  p->dwSmooth = U16(r + 48);
  if (quotient(50, &p->dBlendFactor) || quotient(54, &p->dChromaScale) ||
      quotient(58, &p->dMeanFactor))
    return kGerccBadParameter;
  p->dwBlackLevel = U16(r + 64);
  p->dwBlackMinPercent = U16(r + 66);
  p->dwBlackPercent = U16(r + 68);
  p->dwBlackRedDiff = U16(r + 70);
  p->dwBlackBlueDiff = U16(r + 72);
  p->dwWhiteLevel = U16(r + 74);
  p->dwWhiteMinPercent = U16(r + 76);
  p->dwWhitePercent = U16(r + 78);
  p->dwWhiteRedDiff = U16(r + 80);
  p->dwWhiteBlueDiff = U16(r + 82);
  // These two may be negative, so numerator and divisor are read as signed, which the quotient
  // helper above cannot do: F6 FF over 01 00 gives -10, where unsigned reading would give 65526.
  for (auto [at, out] : {std::pair{84u, &p->dWhiteU}, std::pair{88u, &p->dWhiteV}}) {
    const std::int16_t divisor = GERCC_IntelToSHORT(r + at + 2);
    if (divisor == 0) return kGerccBadParameter;
    *out = double(GERCC_IntelToSHORT(r + at)) / divisor;
  }
  // Offsets are absolute positions in the record, not a running cursor. Bytes 92 to 95 are skipped
  // before this group, and 110 and 111 after it.
  p->dwContrastUpper = U16(r + 96);
  p->dwContrastLower = U16(r + 98);
  p->dwContrastPerChannel = U16(r + 100);
  p->dwContrastTargetR = U16(r + 102);
  p->dwContrastTargetG = U16(r + 104);
  p->dwContrastTargetB = U16(r + 106);
  p->dwContrastOffset = U16(r + 108);
  p->dwHighShadowUpper = U16(r + 112);
  p->dwHighShadowLower = U16(r + 114);
  if (quotient(116, &p->dReserved1) || quotient(120, &p->dReserved2)) return kGerccBadParameter;
  p->dwReserved1 = U16(r + 124);
  p->dwReserved2 = U16(r + 126);
  p->dwHighShadowPerChannel = U16(r + 128);
  // The order of the pointers is the order in the record: six fractions of four bytes each, from
  // 130 to 153. Swapping two entries would swap the channels without any error.
  double* percents[] = {&p->dHighPercentR,   &p->dHighPercentG,   &p->dHighPercentB,
                        &p->dShadowPercentR, &p->dShadowPercentG, &p->dShadowPercentB};
  for (std::uint32_t k = 0; k < 6; ++k)
    if (quotient(130 + 4 * k, percents[k])) return kGerccBadParameter;
  std::int32_t* targets[] = {&p->dwHighTargetR,   &p->dwHighTargetG,   &p->dwHighTargetB,
                             &p->dwShadowTargetR, &p->dwShadowTargetG, &p->dwShadowTargetB};
  // The six targets follow directly, as signed 32-bit numbers from 154 to 177.
  for (std::uint32_t k = 0; k < 6; ++k) *targets[k] = GERCC_IntelToLONG(r + 154 + 4 * k);
  if (quotient(192, &p->dShineR) || quotient(196, &p->dShineG) || quotient(200, &p->dShineB))
    return kGerccBadParameter;
  return kGerccOK;
}

}  // namespace

extern "C" {

// The first byte is the lowest. The cast keeps the low 32 bits, so n should not exceed 4.
std::uint32_t GERCC_IntelToDW(const std::uint8_t* bytes, int n) {
  return std::uint32_t(vx::LoadLe(bytes, n));
}

// The 16 bits are reinterpreted as two's complement, so FF FF gives -1.
std::int16_t GERCC_IntelToSHORT(const std::uint8_t* bytes) {
  return std::int16_t(GERCC_IntelToDW(bytes, 2));
}

std::int32_t GERCC_IntelToLONG(const std::uint8_t* bytes) {
  return std::int32_t(GERCC_IntelToDW(bytes, 4));
}

// Both numbers have n bytes and are taken as unsigned. With a zero divisor the result is left
// untouched, and the caller must look at the return code before using it.
std::uint8_t GERCC_IntelToDouble(const std::uint8_t* a, const std::uint8_t* b, int n,
                                 double* result) {
  const std::uint32_t divisor = GERCC_IntelToDW(b, n);
  if (divisor == 0) return kGerccBadParameter;
  *result = double(GERCC_IntelToDW(a, n)) / divisor;
  return kGerccOK;
}

// Narrows down step by step: module, product, sub-block, record, each checked before the next is
// read through it. The container is opened before the product id is looked at, so a bad container
// is reported ahead of a bad id. param is written only by the final ReadRecord; its ranges are
// left to GERCC_CHK_ParamDat.
std::uint8_t GERCC_SetParam(tagGERCC_PARAM* param, const void* data, std::uint32_t size,
                            const char* productId, const tagGERCC_DOCUMENT_INFO* document,
                            std::uint16_t level) {
  if (!param || !document) return kGerccBadArgument;
  const auto* c = static_cast<const std::uint8_t*>(data);
  vx::ParamWalk walk;
  walk.moduleId = kModuleId;
  vx::ParamModule module;
  if (vx::ParamStep step = vx::OpenParamModule(c, size, walk, &module);
      step != vx::ParamStep::kFound)
    return kWalkCodes(step);
  // The id must have exactly kProductIdSize characters. Looking one character further is enough to
  // tell a longer id, without running on through an unterminated string.
  if (!productId || strnlen(productId, kProductIdSize + 1) != kProductIdSize)
    return kGerccBadArgument;
  vx::ParamProduct product;
  if (vx::ParamStep step = vx::FindParamProduct(c, size, walk, module, productId, &product);
      step != vx::ParamStep::kFound)
    return kWalkCodes(step);
  const std::uint8_t* block = c + module.offset;
  const std::uint32_t subSize = product.subSize;
  // Rebased from the container's start to the block's, because the check below compares against
  // the module's size. The minimum of 8 bytes covers the size and version fields read next.
  const std::uint64_t subAt = product.subOffset - module.offset;
  if (!vx::Inside(subAt, subSize, module.size) || subSize < 8) return kGerccProductSize;

  // The product's sub-block.
  const std::uint8_t* sub = block + subAt;
  // The size stored in the sub-block must agree with the one found for the product, since the
  // table check below relies on it.
  if (U32(sub) != subSize) return kGerccProductSize;
  // Another layout version counts as having no record, not as a size error.
  if (U32(sub + 4) != kSubBlockVersion) return kGerccNoRecord;
  if (subSize < kRecordsAt + kRecordCount * kRecordSize) return kGerccProductSize;
  const std::uint16_t kind = document->kind;
  // For kind 0 the caller's negative value is ignored, so records of that kind are found only if
  // they carry 0 there.
  const std::uint32_t negative = kind == 0 ? 0 : document->negative;
  const std::uint16_t documentClass = DocumentClass(document->documentType);
  const std::uint8_t* record = FindRecord(sub + kRecordsAt, kind, documentClass, negative, level);
  // Only the first class is shipped for film: a second-class document
  // without its own record takes the first class's.
  if (!record && documentClass == 1)
    record = FindRecord(sub + kRecordsAt, kind, 0, negative, level);
  // Reached with null when a class 0 document has no match, or when the second search for class 1
  // failed too.
  if (!record) return kGerccNoRecord;
  return ReadRecord(record, param);
}

// Tests the parameters on their 8-bit scale, so it must be given them before scaling: the 16-bit
// copy made by SetConvParam turns a level of 200 into 51200, which fails the limit of 256. All
// failures give the same code, without telling which field was wrong.
std::uint8_t GERCC_CHK_ParamDat(const tagGERCC_PARAM* p) {
  if (!p) return kGerccBadArgument;
  bool ok = p->dwNeutralU <= 128 && p->dwNeutralV <= 128 && p->dwToneDivisor != 0;
  for (std::uint32_t v :
       {p->dwHueLevel1, p->dwHueLevel2, p->dwHueLevel3, p->dwGrayLevel1, p->dwGrayLevel2,
        p->dwBlackMinPercent, p->dwBlackPercent, p->dwWhiteMinPercent, p->dwWhitePercent})
    ok = ok && v <= 100;
  for (std::uint32_t v :
       {p->dwBlackLevel, p->dwBlackRedDiff, p->dwBlackBlueDiff, p->dwWhiteLevel, p->dwWhiteRedDiff,
        p->dwWhiteBlueDiff, p->dwContrastUpper, p->dwContrastLower, p->dwContrastTargetR,
        p->dwContrastTargetG, p->dwContrastTargetB, p->dwContrastOffset, p->dwHighShadowUpper,
        p->dwHighShadowLower, p->dwReserved1, p->dwReserved2})
    ok = ok && v < 256;
  // The same range as the 8-bit chroma limits set in SetMinMaxDataToRCinfo. Written as conditions
  // that must hold, the comparisons also refuse a NaN.
  for (double v : {p->dWhiteU, p->dWhiteV}) ok = ok && v >= -128 && v <= 127;
  for (double v : {p->dReserved1, p->dReserved2, p->dHighPercentR, p->dHighPercentG,
                   p->dHighPercentB, p->dShadowPercentR, p->dShadowPercentG, p->dShadowPercentB})
    ok = ok && v >= 0 && v <= 100;
  // The two shares of a channel must leave something between them: 60 and 40 fail, 60 and 39 pass.
  ok = ok && p->dHighPercentR + p->dShadowPercentR < 100 &&
       p->dHighPercentG + p->dShadowPercentG < 100 && p->dHighPercentB + p->dShadowPercentB < 100;
  // Strictly below, so equal targets fail too.
  ok = ok && p->dwShadowTargetR < p->dwHighTargetR && p->dwShadowTargetG < p->dwHighTargetG &&
       p->dwShadowTargetB < p->dwHighTargetB;
  return ok ? kGerccOK : kGerccBadParameter;
}

// Makes the 8-bit and 16-bit parameter copies and seeds the first two records of the work area
// from them, record 0 for 8 bits and record 1 for 16. The work area must have room for both. Only
// the fields assigned below are set; the others keep what they held.
void SetConvParam(const tagGERCC_PARAM* param, void* workArea, tagGERCC_PARAM* param8,
                  tagGERCC_PARAM* param16) {
  *param8 = *param;
  *param16 = *param;
  tagGERCC_PARAM& w = *param16;
  // Sample levels grow by a factor of 256, so 255 becomes 65280, not 65535. Percentages, hue and
  // gray levels and quotients do not depend on the sample depth and stay as they are.
  for (std::uint32_t* v :
       {&w.dwBlackLevel, &w.dwBlackRedDiff, &w.dwBlackBlueDiff, &w.dwWhiteLevel, &w.dwWhiteRedDiff,
        &w.dwWhiteBlueDiff, &w.dwContrastUpper, &w.dwContrastLower, &w.dwContrastTargetR,
        &w.dwContrastTargetG, &w.dwContrastTargetB, &w.dwContrastOffset, &w.dwHighShadowUpper,
        &w.dwHighShadowLower})
    *v <<= 8;
  // Shifted as unsigned because a left shift of a negative signed number is undefined before
  // C++20; -1 comes out as -256.
  for (std::int32_t* v : {&w.dwHighTargetR, &w.dwHighTargetG, &w.dwHighTargetB, &w.dwShadowTargetR,
                          &w.dwShadowTargetG, &w.dwShadowTargetB})
    *v = std::int32_t(std::uint32_t(*v) << 8);

  auto* records = static_cast<tagGERCC_RC_BIT_INFO_DAT*>(workArea);
  const tagGERCC_PARAM* copies[2] = {param8, param16};
  for (int k = 0; k < 2; ++k) {
    tagGERCC_RC_BIT_INFO_DAT& r = records[k];
    const tagGERCC_PARAM& p = *copies[k];
    r.dwNeutralU = p.dwNeutralU;
    r.dwNeutralV = p.dwNeutralV;
    r.dwContrastUpper = p.dwContrastUpper;
    r.dwContrastLower = p.dwContrastLower;
    // The record keeps the targets unsigned, so a negative one turns into a large number: -256
    // becomes 0xFFFFFF00.
    r.dwHighTargetR = std::uint32_t(p.dwHighTargetR);
    r.dwHighTargetG = std::uint32_t(p.dwHighTargetG);
    r.dwHighTargetB = std::uint32_t(p.dwHighTargetB);
    r.dwShadowTargetR = std::uint32_t(p.dwShadowTargetR);
    r.dwShadowTargetG = std::uint32_t(p.dwShadowTargetG);
    r.dwShadowTargetB = std::uint32_t(p.dwShadowTargetB);
    SetMinMaxDataToRCinfo(&r, k == 0 ? 8 : 16);
  }
}

// Copies values as they stand, with no scaling, so p must already be the copy for r's sample
// depth. The sample maximum and chroma limits are not touched; SetMinMaxDataToRCinfo supplies
// them. TermsOf compares the whole record, so a value changed here makes the next line rebuild its
// tone terms.
void SaveDataToRCinfo(const tagGERCC_PARAM* p, tagGERCC_RC_BIT_INFO_DAT* r) {
  r->dMarginX = p->dMarginX;
  r->dMarginY = p->dMarginY;
  r->dwNeutralU = p->dwNeutralU;
  r->dwNeutralV = p->dwNeutralV;
  r->dwHueLevel1 = p->dwHueLevel1;
  r->dwHueLevel2 = p->dwHueLevel2;
  r->dwHueLevel3 = p->dwHueLevel3;
  r->dwGrayLevel1 = p->dwGrayLevel1;
  r->dwGrayLevel2 = p->dwGrayLevel2;
  r->dBlendFactor = p->dBlendFactor;
  r->dChromaScale = p->dChromaScale;
  r->dMeanFactor = p->dMeanFactor;
  r->dwContrastUpper = p->dwContrastUpper;
  r->dwContrastLower = p->dwContrastLower;
  r->dwReserved1 = p->dwReserved1;
  r->dwReserved2 = p->dwReserved2;
  r->dwHighShadowPerChannel = p->dwHighShadowPerChannel;
  r->dwHighTargetR = std::uint32_t(p->dwHighTargetR);
  r->dwHighTargetG = std::uint32_t(p->dwHighTargetG);
  r->dwHighTargetB = std::uint32_t(p->dwHighTargetB);
  r->dwShadowTargetR = std::uint32_t(p->dwShadowTargetR);
  r->dwShadowTargetG = std::uint32_t(p->dwShadowTargetG);
  r->dwShadowTargetB = std::uint32_t(p->dwShadowTargetB);
  r->dShineR = p->dShineR;
  r->dShineG = p->dShineG;
  r->dShineB = p->dShineB;
}

// Any depth other than 16 is treated as 8. The chroma range is signed and lopsided by one, as in
// two's complement.
void SetMinMaxDataToRCinfo(tagGERCC_RC_BIT_INFO_DAT* r, std::uint8_t bits) {
  r->dwMaxValue = bits == 16 ? 65535 : 255;
  r->dChromaMin = bits == 16 ? -32768.0 : -128.0;
  r->dChromaMax = bits == 16 ? 32767.0 : 127.0;
}

}  // extern "C"
