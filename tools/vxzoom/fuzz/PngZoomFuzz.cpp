// Outside bytes read as a PNG and streamed through the resampler, both
// reduced and enlarged: a damaged file must end in an error, never a crash.
#include <cstdint>
#include <cstdio>
#include <string>

#include "tools/vxzoom/VxZoom.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  for (long side : {3L, 97L}) {
    std::FILE* in = fmemopen(const_cast<uint8_t*>(data), size, "rb");
    if (!in) return 0;
    std::string error;
    vxzoom::ZoomStream(in, side, side, error);
    std::fclose(in);
  }
  return 0;
}
