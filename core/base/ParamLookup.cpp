/*
 * Turns a request for a module's tuning block into an offset and size within the loaded bytes.
 * LookupParamBlock describes the search in a walk record, FindParamBlock carries it out, and
 * kCodes translates the step where it stopped into a kParam status. The result is written only on
 * success.
 */
#include "core/base/OrvelParam.h"
#include "platform/params/ParamContainer.h"

// The lookup every module reader performs, on the loaded bytes alone. The
// directory and the product entries end where the file does; the block need
// only have its head inside it.

namespace {

// Rows name the steps with a code of their own; kParamBadModule is the base code for the rest.
constexpr auto kCodes = vx::ParamCodes<SInt16>(kParamBadModule)
                            .With(vx::ParamStep::kHeadShort, kParamBadHeader)
                            .With(vx::ParamStep::kHeadMagic, kParamBadHeader)
                            .With(vx::ParamStep::kSizeField, kParamSizeMismatch)
                            .With(vx::ParamStep::kDirectoryEmpty, kParamNoModule)
                            .With(vx::ParamStep::kNoModule, kParamNoModule)
                            .With(vx::ParamStep::kProductsEmpty, kParamNoProduct)
                            .With(vx::ParamStep::kNoProduct, kParamNoProduct)
                            .With(vx::ParamStep::kProductField, kParamBadEntry);

}  // namespace

SInt16 LookupParamBlock(UInt32 moduleId, const UInt8* productId, UInt16 devTypeOption,
                        UInt32 dataSize, const void* data, SParamSubBlock* out,
                        UInt16 moduleOption, UInt16 entryField) {
  vx::ParamWalk walk;
  walk.moduleId = moduleId;
  walk.moduleOption = vx::ParamMatch::kCheck;
  walk.moduleOptionValue = moduleOption;
  walk.block = vx::ParamBlockExtent::kHead;
  // An entry for another device option is passed over and the search goes on, whereas a wrong
  // product field ends it with kParamBadEntry.
  walk.deviceOption = vx::ParamMatch::kSkip;
  walk.deviceOptionValue = devTypeOption;
  walk.productField = vx::ParamMatch::kCheck;
  walk.productFieldValue = entryField;
  vx::ParamProduct product;
  const vx::ParamStep step =
      vx::FindParamBlock(static_cast<const UInt8*>(data), dataSize, walk, productId, &product);
  if (step != vx::ParamStep::kFound) return kCodes(step);
  // A sub-block at 900 of size 200 in a 1000-byte file stops here.
  if (!vx::Inside(product.subOffset, product.subSize, dataSize)) return kParamBeyondFile;
  out->size = product.subSize;
  // Narrowing loses nothing: the offset was just bounded by the 32-bit dataSize.
  out->offset = UInt32(product.subOffset);
  out->stampOffset = product.stampOffset();
  return kParamFound;
}
