// Any bytes as a sound file: the decoder opens them or refuses, and reads
// to the end or stops at damage, without reading out of bounds.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/movies/SoundDecoder.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  kit::sound::Format format;
  void* file = kit::sound::OpenMemory(data, size, &format);
  if (!file) return 0;
  std::vector<short> samples(size_t(1024) * size_t(format.channels));
  // Bounded: a header may claim any length.
  for (int i = 0; i < 256 && kit::sound::Read(file, samples.data(), 1024) > 0; ++i) {
  }
  kit::sound::CloseFile(file);
  return 0;
}
