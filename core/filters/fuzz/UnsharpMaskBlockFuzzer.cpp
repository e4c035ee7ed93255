// Fuzz target of the adaptive unsharp mask's block reader. The input is
// eight bytes of selectors (material, film mode, negative, document type,
// variant, a resolution step) and then a parameter container. Every access
// mode reads it; a load that succeeds is run over a small image, so the
// loaded settings drive the masks, tables and filters too.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "core/filters/AdaptiveUnsharpMask.h"

namespace {

const UInt8* Product() { return reinterpret_cast<const UInt8*>("QLS-7100R       "); }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 8) return 0;
  tagAUSM_PARAM param{UInt8(data[0] & 3),  UInt8(data[1] & 3),
                      UInt8(data[2] & 1),  UInt16(data[3] << 8 | data[4]),
                      UInt16(data[5] & 1), 1};
  const UInt32 resolution = 50u << (data[6] & 7);
  tagAUSM_IMAGE_INFO image{7, 7 * 6, 6, resolution, resolution, 3, 16};
  if (data[7] & 1) image = {9, 9, 5, resolution, resolution, 1, 8};
  const std::vector<UInt8> container(data + 8, data + size);

  auto settings = std::make_unique<tagAUSM_SETTINGS>();
  std::vector<UInt8> copy = container;
  const UInt32 n = UInt32(copy.size());
  UInt8* bytes = copy.empty() ? nullptr : copy.data();
  AusmParamAccess(settings.get(), &image, &param, Product(), bytes, n, kAusmLoadCurve);
  if (AusmParamAccess(settings.get(), &image, &param, Product(), bytes, n, kAusmLoad) == kAusmOK)
    AusmParamAccess(settings.get(), &image, &param, Product(), bytes, n, kAusmStore);

  if (AusmInit(container.empty() ? nullptr : container.data(), UInt32(container.size()), Product(),
               &param, &image, &image) != kAusmOK)
    return 0;
  std::vector<UInt8> source(size_t(image.rowBytes) * image.height, 0x5A);
  for (size_t i = 0; i < source.size(); ++i) source[i] = UInt8(i * 37 + (i >> 3));
  std::vector<UInt8> out(image.rowBytes);
  tagAUSM_IMAGE_INFO band = image, result{};
  band.height = 1;
  for (UInt32 y = 0; y < image.height + 40; ++y) {
    band.height = y < image.height ? 1 : 0;
    const UInt8* row = source.data() + size_t(y < image.height ? y : 0) * image.rowBytes;
    if (AusmExec(row, image.rowBytes, &band, out.data(), UInt32(out.size()), &result) != kAusmOK)
      __builtin_trap();  // a run that opened must go through
  }
  AusmEnd();
  return 0;
}
