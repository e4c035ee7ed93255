// Outside bytes read as a picture file, with and without the file header: a
// damaged picture must end in an error, never a crash or a read past the
// data.
#include <cstdint>
#include <vector>

#include "tools/twscan/PictReader.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // A copy of exactly the input's length, so a read past it is caught.
  std::vector<uint8_t> bytes(data, data + size);
  twscan::PictImage image;
  twscan::DecodePict(bytes.data(), bytes.size(), true, image);
  twscan::DecodePict(bytes.data(), bytes.size(), false, image);
  return 0;
}
