// A tone record from any bytes, as a tone file, a flattened image or the
// window settings hand it over big-endian: turned to host order, offered to
// the model to load, compared with the windows, and made into curves.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "core/image/UImage.h"
#include "core/tone/CAdvTone.h"
#include "core/tone/ToneInfo.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static CAdvTone* tone = [] {
    UImage::Initialize();
    return new CAdvTone(nullptr);
  }();
  SToneInfo record;
  CAdvTone::GetDefaultToneInfo(record);
  std::memcpy(&record, data, size < sizeof record ? size : sizeof record);
  CAdvTone::SetToneInfoSwapBigToHost(&record);
  tone->EqualToneInfo(record);
  tone->SetToneInfo(record, 1, 1);
  UInt16* curves[6] = {};
  tone->GetToneCurve16(&record, &curves[0], &curves[1], &curves[2], &curves[3], &curves[4],
                       &curves[5]);
  return 0;
}
