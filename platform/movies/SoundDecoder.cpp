/*
 * Opens a sound through libsndfile, from a path or from bytes in memory, and hands it out as an
 * opaque handle for reading interleaved 16-bit frames. Both ways of opening end in one check that
 * either fills the caller's format or frees everything and returns null. A handle is then read
 * until the result is 0 or less, and closed once.
 */
#include "platform/movies/SoundDecoder.h"

#include <sndfile.h>

#include <cstring>

namespace kit::sound {

namespace {

struct Memory {
  const unsigned char* data;
  sf_count_t size;
  sf_count_t at;
};

struct Decoder {
  SNDFILE* file = nullptr;
  int channels = 0;
  Memory memory{};
};

sf_count_t MemoryLength(void* user) { return static_cast<Memory*>(user)->size; }

sf_count_t MemorySeek(sf_count_t offset, int whence, void* user) {
  auto* m = static_cast<Memory*>(user);
  sf_count_t to = whence == SEEK_SET   ? offset
                  : whence == SEEK_CUR ? m->at + offset
                                       : m->size + offset;
  // A target outside 0 to size is refused and the position stays put, so the bytes left in
  // MemoryRead never come out negative.
  if (to < 0 || to > m->size) return -1;
  m->at = to;
  return to;
}

sf_count_t MemoryRead(void* out, sf_count_t count, void* user) {
  auto* m = static_cast<Memory*>(user);
  const sf_count_t n = count < m->size - m->at ? count : m->size - m->at;
  if (n > 0) std::memcpy(out, m->data + m->at, static_cast<size_t>(n));
  m->at += n > 0 ? n : 0;
  return n > 0 ? n : 0;
}

sf_count_t MemoryWrite(const void*, sf_count_t, void*) { return 0; }

sf_count_t MemoryTell(void* user) { return static_cast<Memory*>(user)->at; }

// A decoder only for what a player can use: one to eight channels at a
// rate a device can take.
void* Accept(Decoder* d, const SF_INFO& info, Format* format) {
  // Owns d from here: a refusal closes and deletes it, and a failed open, with its null file,
  // takes the same path.
  if (!d->file || info.channels < 1 || info.channels > 8 || info.samplerate < 1000 ||
      info.samplerate > 384000) {
    if (d->file) sf_close(d->file);
    delete d;
    return nullptr;
  }
  d->channels = info.channels;
  if (format) {
    format->frames = info.frames > 0 ? info.frames : 0;
    format->rate = info.samplerate;
    format->channels = info.channels;
  }
  return d;
}

}  // namespace

void* OpenFile(const char* path, Format* format) {
  if (!path) return nullptr;
  auto* d = new Decoder;
  SF_INFO info{};
  d->file = sf_open(path, SFM_READ, &info);
  return Accept(d, info, format);
}

void* OpenMemory(const void* data, std::size_t size, Format* format) {
  auto* d = new Decoder;
  d->memory = {static_cast<const unsigned char*>(data), static_cast<sf_count_t>(size), 0};
  static SF_VIRTUAL_IO io{MemoryLength, MemorySeek, MemoryRead, MemoryWrite, MemoryTell};
  SF_INFO info{};
  // libsndfile keeps this pointer for later reads and seeks, so the Memory sits in the heap
  // Decoder and must last until sf_close.
  d->file = sf_open_virtual(&io, SFM_READ, &info, &d->memory);
  return Accept(d, info, format);
}

long Read(void* file, short* samples, long count) {
  auto* d = static_cast<Decoder*>(file);
  if (!d || count <= 0) return 0;
  // Counts in frames: 1024 stereo frames fill 2048 shorts, so samples needs room for count times
  // channels.
  const sf_count_t n = sf_readf_short(d->file, samples, count);
  if (n > 0) return static_cast<long>(n);
  return sf_error(d->file) != SF_ERR_NO_ERROR ? -1 : 0;
}

void CloseFile(void* file) {
  auto* d = static_cast<Decoder*>(file);
  if (!d) return;
  sf_close(d->file);
  delete d;
}

}  // namespace kit::sound
