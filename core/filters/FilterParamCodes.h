// The parameter container's faults as the container filters (adaptive
// unsharp mask, grain, dust and scratch) report them: the three number them
// alike, 208 to 216, each under its own names.
#pragma once

#include "platform/MacTypes.h"
#include "platform/params/ParamContainer.h"

constexpr UInt8 kFilterParamNoData = 208;
constexpr UInt8 kFilterParamContainerHead = 209;
constexpr UInt8 kFilterParamContainerSize = 210;
constexpr UInt8 kFilterParamNoModule = 211;  // also a block whose id is not the directory's
constexpr UInt8 kFilterParamModuleBlockSize = 212;
constexpr UInt8 kFilterParamModuleBlock = 213;
constexpr UInt8 kFilterParamNoProduct = 214;
constexpr UInt8 kFilterParamSubBlockSize = 215;
constexpr UInt8 kFilterParamSubBlock = 216;

// The walk's steps as those codes; a filter whose walk tolerates a step
// differently overrides it.
constexpr auto kFilterWalkCodes =
    vx::ParamCodes<UInt8>(kFilterParamModuleBlockSize)
        .With(vx::ParamStep::kHeadShort, kFilterParamContainerHead)
        .With(vx::ParamStep::kHeadMagic, kFilterParamContainerHead)
        .With(vx::ParamStep::kSizeFieldShort, kFilterParamContainerHead)
        .With(vx::ParamStep::kSizeField, kFilterParamContainerSize)
        .With(vx::ParamStep::kHeadTruncated, kFilterParamContainerSize)
        .With(vx::ParamStep::kDirectoryEmpty, kFilterParamNoModule)
        .With(vx::ParamStep::kDirectoryBeyond, kFilterParamContainerSize)
        .With(vx::ParamStep::kNoModule, kFilterParamNoModule)
        .With(vx::ParamStep::kBlockTag, kFilterParamModuleBlock)
        .With(vx::ParamStep::kBlockId, kFilterParamNoModule)
        .With(vx::ParamStep::kProductsEmpty, kFilterParamNoProduct)
        .With(vx::ParamStep::kNoProduct, kFilterParamNoProduct);

// The product's framed sub-block of a filter module: the walk, then headRoom
// bytes of the sub-block inside the container, then its frame. Fills out and
// answers 0, or the filter's code.
inline UInt8 FindFilterSubBlock(const UInt8* data, UInt32 size, const vx::ParamWalk& walk,
                                const vx::ParamCodes<UInt8>& codes, const UInt8* productId,
                                const char (&tag)[9], UInt32 version, UInt32 headRoom,
                                UInt32 minSize, vx::ParamProduct* out) {
  if (vx::ParamStep step = vx::FindParamBlock(data, size, walk, productId, out);
      step != vx::ParamStep::kFound)
    return codes(step);
  if (!vx::Inside(out->subOffset, headRoom, size)) return kFilterParamSubBlockSize;
  const vx::ParamFrame frame = vx::CheckParamSubBlockFrame(
      data + out->subOffset, size - out->subOffset, out->subSize, tag, version, minSize);
  if (frame == vx::ParamFrame::kGood) return 0;
  return frame == vx::ParamFrame::kSize ? kFilterParamSubBlockSize : kFilterParamSubBlock;
}
