// The sound module's export: libsndfile's decoder and an ALSA output that
// never blocks the player's thread.
#include "platform/movies/SoundModule.h"

#include <alsa/asoundlib.h>

#include "platform/movies/SoundDecoder.h"

namespace kit::sound {
namespace {

struct Output {
  snd_pcm_t* pcm = nullptr;
  int channels = 0;
};

void* OpenOutput(int rate, int channels) {
  snd_pcm_t* pcm = nullptr;
  if (snd_pcm_open(&pcm, "default", SND_PCM_STREAM_PLAYBACK, SND_PCM_NONBLOCK) < 0) return nullptr;
  // Half a second of buffer: each step of the player tops it up.
  if (snd_pcm_set_params(pcm, SND_PCM_FORMAT_S16, SND_PCM_ACCESS_RW_INTERLEAVED,
                         static_cast<unsigned>(channels), static_cast<unsigned>(rate), 1,
                         500000) < 0) {
    snd_pcm_close(pcm);
    return nullptr;
  }
  return new Output{pcm, channels};
}

long Write(void* output, const short* samples, long count) {
  auto* o = static_cast<Output*>(output);
  snd_pcm_sframes_t n = snd_pcm_writei(o->pcm, samples, static_cast<snd_pcm_uframes_t>(count));
  // A full buffer takes 0 frames; Feed then keeps its samples and offers them again on a later
  // step.
  if (n == -EAGAIN) return 0;
  // After an underrun or a suspend, a successful recovery also answers 0, because none of these
  // frames were written and the caller must send them again. A failed recovery gives -1, which
  // ends the movie.
  if (n < 0) n = snd_pcm_recover(o->pcm, static_cast<int>(n), 1) < 0 ? -1 : 0;
  return static_cast<long>(n);
}

long Queued(void* output) {
  auto* o = static_cast<Output*>(output);
  snd_pcm_sframes_t delay = 0;
  // A device that cannot tell its delay counts as empty, so IsMovieDone does not go on waiting for
  // it.
  if (snd_pcm_delay(o->pcm, &delay) < 0 || delay < 0) return 0;
  return static_cast<long>(delay);
}

void CloseOutput(void* output) {
  auto* o = static_cast<Output*>(output);
  if (!o) return;
  // Discards what is still queued instead of draining it, so disposing of a movie midway cuts the
  // sound without a wait.
  snd_pcm_drop(o->pcm);
  snd_pcm_close(o->pcm);
  delete o;
}

}  // namespace
}  // namespace kit::sound

extern "C" __attribute__((visibility("default"))) bool VxFillSoundModule(kit::sound::Module* table,
                                                                         std::size_t size) {
  // The caller passes the size of its own Module; a mismatch means another table layout, and
  // nothing is filled in.
  if (!table || size != sizeof(kit::sound::Module)) return false;
  table->openFile = kit::sound::OpenFile;
  table->read = kit::sound::Read;
  table->closeFile = kit::sound::CloseFile;
  table->openOutput = kit::sound::OpenOutput;
  table->write = kit::sound::Write;
  table->queued = kit::sound::Queued;
  table->closeOutput = kit::sound::CloseOutput;
  return true;
}
