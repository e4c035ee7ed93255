// Fuzz target: the image-processing parameter container's lookup over any
// bytes, for every module id and both device options. Every offset must be
// checked against the size before it is read.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "core/base/OrvelParam.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // An exact copy, so a read one byte past the end is caught.
  std::vector<std::uint8_t> file(data, data + size);
  const UInt8 product[16] = {'Q', 'L', 'S', '-', '7', '1', '0', '0', 'R', ' ', ' ', ' ', ' ', ' ', ' ', ' '};
  const UInt32 modules[] = {kParamModuleUnsharpMask, kParamModuleFilmDust,        kParamModuleReflectiveDust,
                            kParamModuleAutoTone,    kParamModuleSecondBaseGamma, kParamModuleColorRestore,
                            kParamModuleGrain};
  for (UInt32 module : modules) {
    for (UInt16 option : {0, 1}) {
      SParamSubBlock sub;
      if (LookupParamBlock(module, product, option, UInt32(file.size()), file.data(), &sub) == kParamFound) {
        // What was found lies inside the file.
        volatile std::uint8_t sink = 0;
        for (UInt32 i = 0; i < sub.size; ++i) sink = sink ^ file[sub.offset + i];
        sink = sink ^ file[sub.stampOffset];
      }
    }
  }
  return 0;
}
