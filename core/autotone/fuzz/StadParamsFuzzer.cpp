// Fuzz target of the automatic tone block's seek and load. The input is two
// selector bytes (the source, the option and a resolution step) and then a
// parameter container. A load that succeeds runs both entries over a small
// image, so the loaded thresholds and codes drive the classifier and the
// curve driver too.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "core/autotone/AutoToneInternal.h"

namespace {

const UInt8* Product() { return reinterpret_cast<const UInt8*>("QLS-7100R       "); }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  static const UInt16 kSources[4] = {0x1080, 0x3100, 0x3200, 0x1000};
  static const UInt8 kOptions[8] = {0, 1, 2, 3, 4, 8, 12, 0};
  tagSTAD_IMAGE_INFO info{};
  info.DevTypeOption = kSources[data[0] & 3];
  info.Colors = (data[0] & 4) ? 1 : 3;
  info.BitsPerSample = (data[0] & 8) ? 16 : 8;
  info.ByteOrder = 1;
  info.ColorOrder = 1;
  info.ImageWidth = info.AreaWidth = 56;
  info.ImageLength = info.AreaLength = 52;
  info.BytesPerLine = 56 * info.Colors * info.BitsPerSample / 8;
  info.XResolution = info.YResolution = 50 + 150 * UInt32(data[1] & 0x3F);
  info.GammaInputBits = info.GammaOutputBits = 16;
  const UInt8 option = kOptions[data[1] >> 5];

  // The container in a block of exactly its size.
  std::vector<UInt8> container(data + 2, data + size);
  const UInt8* bytes = container.empty() ? nullptr : container.data();
  const UInt32 n = UInt32(container.size());

  tagSTAD_CONTEXT ctx{};
  UInt32 stamp = 0;
  if (LoadParameterOfSTAD(&ctx, Product(), &info, &ctx.IPPforSTAD, &stamp, n, bytes) != kStadOK)
    return 0;
  UInt16 count = 0;
  SInt16 selected = 0;
  if (SelectParameterOfSTAD(&info, &ctx.IPPforSTAD, &count, &selected) != kStadOK) return 0;

  std::vector<UInt8> pixels(size_t(info.BytesPerLine) * info.ImageLength);
  for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = UInt8((i * 2654435761u) >> 13);
  UInt16 type = 0;
  DocumentTypeRecognize(option, Product(), &info, pixels.data(), &type, n, bytes);
  tagSTAD_GAMMA_INFO gamma{};
  std::vector<UInt8> curves(size_t(info.Colors) * 65536 * 2);
  AdaptiveGammaGenerate(&option, Product(), &info, pixels.data(), &gamma, curves.data(), n, bytes);
  return 0;
}
