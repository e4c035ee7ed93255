// The sound module: the one part of the platform that maps the sound
// libraries (libsndfile to decode, ALSA to play). The platform library opens
// it beside itself the first time movie services are entered, so a process
// that never plays a sound never loads them. Its one export fills this
// table.
#pragma once

#include <cstddef>

namespace kit::sound {

struct Format {
  long long frames = 0;  // as the file's header says; 0 when unknown
  int rate = 0;          // frames per second
  int channels = 0;
};

struct Module {
  // A decoder over the file (WAVE, AIFF, MP3 and what else libsndfile
  // reads), or null when the file cannot be opened or holds no sound it
  // reads. The path is only ever opened, never handed to a shell.
  void* (*openFile)(const char* path, Format* format);
  // Up to count frames as interleaved 16-bit samples: the frames read, 0 at
  // the end, -1 when the data is damaged.
  long (*read)(void* file, short* samples, long count);
  void (*closeFile)(void* file);
  // The default sound device at that rate and channel count, or null when
  // none opens. Writing never blocks: it takes what fits now and answers
  // how many frames (-1 when the device failed).
  void* (*openOutput)(int rate, int channels);
  long (*write)(void* output, const short* samples, long count);
  // Frames handed to the device and not played yet.
  long (*queued)(void* output);
  void (*closeOutput)(void* output);
};

using FillModuleProc = bool (*)(Module* table, std::size_t size);
constexpr char kFillModuleName[] = "VxFillSoundModule";

}  // namespace kit::sound
