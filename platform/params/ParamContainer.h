// The walk every image-processing module makes through the parameter
// container to its own bytes: the head, the module directory, the module
// block and the product entry. What follows the product entry (the
// sub-block) is each module's own format.
//
// The readers were written against one container format but differ in what
// they tolerate: whether a directory that runs past the file is an error or
// just ends the search, which options an entry must carry to match, which
// extent of the module block must lie inside the file. A ParamWalk names
// those choices; ParamStep names each check the walk can fail, in the order
// it makes them, and a ParamCodes table turns a step into the reader's own
// status code. Every field is checked to lie inside the container before it
// is read.
//
// Header only: the correction libraries below the framework use it too.
#pragma once

#include <cstring>

#include "platform/bytes/ByteOrder.h"

namespace vx {

// Sizes of the container's fixed records.
constexpr std::uint32_t kParamHeadSize = 32;            // magic, version, size, module count
constexpr std::uint32_t kParamDirectoryEntrySize = 16;  // id, option, size, offset
constexpr std::uint32_t kParamBlockHeadSize = 32;       // tag, id, size, product count
// product id, stamp, field, option, size, offset
constexpr std::uint32_t kParamProductEntrySize = 32;
constexpr std::uint32_t kParamProductIdLength = 16;
constexpr std::uint32_t kParamVersion = 0x10000;

// The checks of the walk, in the order they are made.
enum class ParamStep : std::uint8_t {
  kFound,
  kHeadShort,        // too short for magic and version (or for the whole head, see wholeHeadFirst)
  kHeadMagic,        // magic or version
  kSizeFieldShort,   // too short for the head's size field
  kSizeField,        // the head's size is not the container's
  kHeadTruncated,    // the size matches but the head does not fit
  kDirectoryEmpty,   // a module count of 0
  kDirectoryBeyond,  // the directory runs past the container
  kNoModule,         // no directory entry (that matches)
  kModuleOption,     // the found entry's option is not the one asked for
  kBlockOutside,     // the module block (or its head) is not inside the container
  kBlockShort,       // the module block is smaller than blockHeadSize
  kBlockTag,         // not "IPPB    "
  kBlockId,          // the block's module id is not the directory's
  kBlockSizeField,   // the block's size is not the directory's
  kProductsEmpty,    // a product count of 0
  kProductsBeyond,   // the product entries run past their bound
  kNoProduct,        // no product entry (that matches)
  kProductField,     // the found entry's reserved field is not the one asked for
  kCount
};

// How a table of entries (the directory, the product entries) is bounded.
enum class ParamExtent : std::uint8_t {
  kStop,   // an entry past the bound ends the search: it does not exist
  kWhole,  // the whole table must fit before it is searched
  kFail,   // reaching an entry past the bound is an error
};

// How an entry's option word takes part in the search.
enum class ParamMatch : std::uint8_t {
  kIgnore,  // not looked at
  kSkip,    // an entry with another value is passed over
  kCheck,   // the first entry by id must carry the value, else an error
};

// Which extent of the module block must lie inside the container, and what
// bounds its product entries.
enum class ParamBlockExtent : std::uint8_t {
  kWhole,          // the whole block, checked first; entries bounded by the block
  kHead,           // only its head; entries bounded by the block as far as it is in the file
  kHeadThenWhole,  // its head, then (after its fields) the whole block; entries bounded by the file
};

// A reader's choices. By default a container shorter than its head fails
// first, the tables end where their bounds do, option words are not looked
// at, and the whole block lies inside the container.
struct ParamWalk {
  std::uint32_t moduleId = 0;
  bool wholeHeadFirst = true;
  ParamExtent directory = ParamExtent::kStop;
  ParamMatch moduleOption = ParamMatch::kIgnore;
  std::uint16_t moduleOptionValue = 0;
  ParamBlockExtent block = ParamBlockExtent::kWhole;
  std::uint32_t blockHeadSize = kParamBlockHeadSize;  // kWhole: the least block size
  ParamExtent products = ParamExtent::kStop;
  ParamMatch deviceOption = ParamMatch::kIgnore;  // the product entry's word at 22
  std::uint16_t deviceOptionValue = 0;
  ParamMatch productField = ParamMatch::kIgnore;  // the product entry's word at 20
  std::uint16_t productFieldValue = 0;
};

// The module block found by OpenParamModule.
struct ParamModule {
  std::uint32_t offset = 0;  // from the container's start
  std::uint32_t size = 0;    // as the directory gives it
};

// The product entry found by FindParamProduct; offsets from the container's
// start. The sub-block's extent is not checked: its reader does that.
struct ParamProduct {
  std::uint32_t entryOffset = 0;
  std::uint32_t subSize = 0;
  std::uint64_t subOffset = 0;  // the block's offset plus the entry's
  std::uint32_t stampOffset() const { return entryOffset + 16; }
};

// A reader's status code for each step; built as
//   constexpr auto kCodes = ParamCodes<UInt8>(kBadBlock).With(ParamStep::kNoModule, kNoModule)...
// where the first value is the code of every step not named and kFound gives 0.
template <typename Code>
class ParamCodes {
 public:
  constexpr explicit ParamCodes(Code otherwise) {
    for (Code& c : codes_) c = otherwise;
    codes_[0] = Code(0);
  }
  constexpr ParamCodes With(ParamStep step, Code code) const {
    ParamCodes copy = *this;
    copy.codes_[std::size_t(step)] = code;
    return copy;
  }
  constexpr Code operator()(ParamStep step) const { return codes_[std::size_t(step)]; }

 private:
  Code codes_[std::size_t(ParamStep::kCount)] = {};
};

// The head and the directory: where the module block lies. Under
// ParamBlockExtent::kWhole the whole block must lie inside the container,
// else only its head.
inline ParamStep FindParamModule(const std::uint8_t* data, std::uint32_t size,
                                 const ParamWalk& walk, ParamModule* out) {
  if (!data || size < 12 || (walk.wholeHeadFirst && size < kParamHeadSize))
    return ParamStep::kHeadShort;
  if (std::memcmp(data, "VXIPPDEF", 8) != 0 || LoadLe32(data + 8) != kParamVersion)
    return ParamStep::kHeadMagic;
  if (size < 16) return ParamStep::kSizeFieldShort;
  if (LoadLe32(data + 12) != size) return ParamStep::kSizeField;
  if (size < kParamHeadSize) return ParamStep::kHeadTruncated;

  const std::uint32_t modules = LoadLe32(data + 16);
  if (modules == 0) return ParamStep::kDirectoryEmpty;
  if (walk.directory == ParamExtent::kWhole &&
      !Inside(kParamHeadSize, std::uint64_t(modules) * kParamDirectoryEntrySize, size))
    return ParamStep::kDirectoryBeyond;
  const std::uint8_t* entry = nullptr;
  for (std::uint64_t n = 0; n < modules && !entry; ++n) {
    const std::uint64_t at = kParamHeadSize + n * kParamDirectoryEntrySize;
    if (!Inside(at, kParamDirectoryEntrySize, size)) {
      if (walk.directory == ParamExtent::kFail) return ParamStep::kDirectoryBeyond;
      break;
    }
    const std::uint8_t* e = data + at;
    if (LoadLe32(e) != walk.moduleId) continue;
    if (walk.moduleOption == ParamMatch::kSkip && LoadLe16(e + 4) != walk.moduleOptionValue)
      continue;
    entry = e;
  }
  if (!entry) return ParamStep::kNoModule;
  if (walk.moduleOption == ParamMatch::kCheck && LoadLe16(entry + 4) != walk.moduleOptionValue)
    return ParamStep::kModuleOption;

  const std::uint32_t blockSize = LoadLe32(entry + 8);
  const std::uint32_t blockOffset = LoadLe32(entry + 12);
  const bool whole = walk.block == ParamBlockExtent::kWhole;
  if (!Inside(blockOffset, whole ? blockSize : kParamBlockHeadSize, size))
    return ParamStep::kBlockOutside;
  *out = {blockOffset, blockSize};
  return ParamStep::kFound;
}

// The module block's own fields, for a block of blockSize bytes at block
// (whose head FindParamModule saw inside the container).
inline ParamStep CheckParamBlockHead(const std::uint8_t* block, std::uint32_t blockSize,
                                     const ParamWalk& walk) {
  if (walk.block == ParamBlockExtent::kWhole && blockSize < walk.blockHeadSize)
    return ParamStep::kBlockShort;
  if (std::memcmp(block, "IPPB    ", 8) != 0) return ParamStep::kBlockTag;
  if (LoadLe32(block + 8) != walk.moduleId) return ParamStep::kBlockId;
  if (LoadLe32(block + 12) != blockSize) return ParamStep::kBlockSizeField;
  return ParamStep::kFound;
}

// FindParamModule and CheckParamBlockHead, then, under kHeadThenWhole, the
// whole block's extent.
inline ParamStep OpenParamModule(const std::uint8_t* data, std::uint32_t size,
                                 const ParamWalk& walk, ParamModule* out) {
  ParamModule module;
  if (ParamStep step = FindParamModule(data, size, walk, &module); step != ParamStep::kFound)
    return step;
  if (ParamStep step = CheckParamBlockHead(data + module.offset, module.size, walk);
      step != ParamStep::kFound)
    return step;
  if (walk.block == ParamBlockExtent::kHeadThenWhole && !Inside(module.offset, module.size, size))
    return ParamStep::kBlockOutside;
  *out = module;
  return ParamStep::kFound;
}

// The product's entry in a module block OpenParamModule found, by the 16
// bytes of productId compared whole.
inline ParamStep FindParamProduct(const std::uint8_t* data, std::uint32_t size,
                                  const ParamWalk& walk, const ParamModule& module,
                                  const void* productId, ParamProduct* out) {
  // What bounds the entries, from the block's start.
  std::uint64_t bound = std::uint64_t(size) - module.offset;
  if (walk.block != ParamBlockExtent::kHeadThenWhole && module.size < bound) bound = module.size;
  const std::uint8_t* block = data + module.offset;
  if (bound < 20) return ParamStep::kNoProduct;  // no room for the count
  const std::uint32_t products = LoadLe32(block + 16);
  if (products == 0) return ParamStep::kProductsEmpty;
  if (walk.products == ParamExtent::kWhole &&
      !Inside(kParamBlockHeadSize, std::uint64_t(products) * kParamProductEntrySize, bound))
    return ParamStep::kProductsBeyond;
  const std::uint8_t* entry = nullptr;
  for (std::uint64_t n = 0; n < products && !entry; ++n) {
    const std::uint64_t at = kParamBlockHeadSize + n * kParamProductEntrySize;
    if (!Inside(at, kParamProductEntrySize, bound)) {
      if (walk.products == ParamExtent::kFail) return ParamStep::kProductsBeyond;
      break;
    }
    const std::uint8_t* e = block + at;
    if (std::memcmp(e, productId, kParamProductIdLength) != 0) continue;
    if (walk.deviceOption == ParamMatch::kSkip && LoadLe16(e + 22) != walk.deviceOptionValue)
      continue;
    if (walk.productField == ParamMatch::kSkip && LoadLe16(e + 20) != walk.productFieldValue)
      continue;
    entry = e;
  }
  if (!entry) return ParamStep::kNoProduct;
  if (walk.productField == ParamMatch::kCheck && LoadLe16(entry + 20) != walk.productFieldValue)
    return ParamStep::kProductField;
  out->entryOffset = std::uint32_t(entry - data);
  out->subSize = LoadLe32(entry + 24);
  out->subOffset = std::uint64_t(module.offset) + LoadLe32(entry + 28);
  return ParamStep::kFound;
}

// Both steps, for readers with nothing to check between them.
inline ParamStep FindParamBlock(const std::uint8_t* data, std::uint32_t size, const ParamWalk& walk,
                                const void* productId, ParamProduct* out) {
  ParamModule module;
  if (ParamStep step = OpenParamModule(data, size, walk, &module); step != ParamStep::kFound)
    return step;
  return FindParamProduct(data, size, walk, module, productId, out);
}

// What a module's sub-block frame check found: a tag and version at 0 and 8,
// the size at 12, and a trailer of the tag, 0xFFFFFFFF and "/end".
enum class ParamFrame : std::uint8_t {
  kGood,
  kSize,     // the size field differs from the entry's, or the sub-block ends past what holds it
  kDamaged,  // tag, version, a size below minSize or the trailer
};

// Checks the frame of a sub-block of subSize bytes at sub, of which
// available bytes lie inside what holds it; the caller has seen the 16 bytes
// of its head inside.
inline ParamFrame CheckParamSubBlockFrame(const std::uint8_t* sub, std::uint64_t available,
                                          std::uint32_t subSize, const char (&tag)[9],
                                          std::uint32_t version, std::uint32_t minSize) {
  if (std::memcmp(sub, tag, 8) != 0 || LoadLe32(sub + 8) != version) return ParamFrame::kDamaged;
  if (LoadLe32(sub + 12) != subSize || subSize > available) return ParamFrame::kSize;
  if (subSize < minSize || subSize < 16) return ParamFrame::kDamaged;
  const std::uint8_t* trailer = sub + subSize - 16;
  if (std::memcmp(trailer, tag, 8) != 0 || LoadLe32(trailer + 8) != 0xFFFFFFFFu ||
      std::memcmp(trailer + 12, "/end", 4) != 0)
    return ParamFrame::kDamaged;
  return ParamFrame::kGood;
}

}  // namespace vx
