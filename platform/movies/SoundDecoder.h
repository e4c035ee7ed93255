// Decoding sound files with libsndfile, for the sound module and its fuzz
// target.
#pragma once

#include <cstddef>

#include "platform/movies/SoundModule.h"

namespace kit::sound {

void* OpenFile(const char* path, Format* format);
// The same over bytes in memory, which must outlive the decoder.
void* OpenMemory(const void* data, std::size_t size, Format* format);
long Read(void* file, short* samples, long count);
void CloseFile(void* file);

}  // namespace kit::sound
