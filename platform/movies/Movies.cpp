#include "platform/movies/Movies.h"

#include <dlfcn.h>
#include <limits.h>
#include <stdlib.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <map>
#include <vector>

#include "platform/events/Session.h"
#include "platform/movies/SoundModule.h"
#include "platform/time/Ticks.h"

using kit::sound::Format;
using kit::sound::Module;

struct MovieObject {
  void* file = nullptr;    // the decoder
  void* output = nullptr;  // the device, or null when silent
  Format format;
  size_t record = 0;  // in the session's movies, from 1; 0 before StartMovie
  bool started = false;
  bool ended = false;       // everything read (and, on a device, written)
  UInt32 framesRead = 0;    // silent: frames consumed by the clock
  std::vector<short> held;  // read and not yet taken by the device
  size_t heldAt = 0;
};

namespace {

const Module* gModule = nullptr;
int gDepth = 0;
OSErr gLastError = noErr;
std::map<SInt16, std::string> gOpenFiles;
SInt16 gNextFile = 1;

// The module beside this library; loaded once for the process.
const Module* LoadModule() {
  static Module table{};
  static bool tried = false;
  static const Module* loaded = nullptr;
  if (tried) return loaded;
  tried = true;
  Dl_info info{};
  if (!dladdr(reinterpret_cast<void*>(&LoadModule), &info) || !info.dli_fname ||
      info.dli_fname[0] != '/')
    return nullptr;
  char real[PATH_MAX];
  if (!realpath(info.dli_fname, real)) return nullptr;
  std::string path(real);
  path.erase(path.rfind('/') + 1);
  path += VX_SOUND_MODULE;
  void* module = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE);
  if (!module) {
    std::fprintf(stderr, "movies: %s\n", dlerror());
    return nullptr;
  }
  auto fill =
      reinterpret_cast<kit::sound::FillModuleProc>(dlsym(module, kit::sound::kFillModuleName));
  if (!fill || !fill(&table, sizeof table)) return nullptr;
  loaded = &table;
  return loaded;
}

bool SoundWanted() {
  const char* v = std::getenv("VELLUMIX_SOUND");
  return !vx::IsVirtualClock() && !(v && std::strcmp(v, "off") == 0);
}

kit::MovieRecord* RecordOf(const MovieObject* m) {
  auto& movies = kit::TheSession().movies;
  return m && m->record >= 1 && m->record <= movies.size() ? &movies[m->record - 1] : nullptr;
}

OSErr Fail(OSErr err) {
  gLastError = err;
  return err;
}

constexpr long kStepFrames = 4096;
constexpr int kStepRounds = 4;  // reads of kStepFrames in one step at most

// Tops up the device without waiting; a device that fails ends the movie.
void Feed(MovieObject* m) {
  const int channels = m->format.channels;
  for (int round = 0; round < kStepRounds; ++round) {
    if (m->heldAt >= m->held.size()) {
      m->held.resize(size_t(kStepFrames) * size_t(channels));
      const long n = gModule->read(m->file, m->held.data(), kStepFrames);
      if (n <= 0) {
        m->held.clear();
        m->heldAt = 0;
        m->ended = true;  // the end, or damaged data: what was good has played
        return;
      }
      m->held.resize(size_t(n) * size_t(channels));
      m->heldAt = 0;
    }
    const long left = long((m->held.size() - m->heldAt) / size_t(channels));
    const long taken = gModule->write(m->output, m->held.data() + m->heldAt, left);
    if (taken < 0) {
      m->ended = true;
      return;
    }
    m->heldAt += size_t(taken) * size_t(channels);
    if (taken < left) return;  // the device is full for now
  }
}

// Without a device the clock plays: what has come due is read (so damaged
// data ends the movie as it would on a device) and dropped. A step reads at
// most as much as a device step writes, so a step after a long stall costs
// no more than any other; the reading catches up over the next steps.
void Consume(MovieObject* m) {
  const auto* r = RecordOf(m);
  if (!r) {
    m->ended = true;
    return;
  }
  const UInt64 elapsed = vx::PeekTickCount() - r->startTick;
  const UInt64 due = elapsed * UInt64(m->format.rate) / 60;
  std::vector<short> scratch;
  for (int round = 0; round < kStepRounds && !m->ended && m->framesRead < due; ++round) {
    const long want = long(std::min<UInt64>(kStepFrames, due - m->framesRead));
    scratch.resize(size_t(want) * size_t(m->format.channels));
    const long n = gModule->read(m->file, scratch.data(), want);
    if (n <= 0) {
      m->ended = true;
      break;
    }
    m->framesRead += UInt32(n);
  }
}

}  // namespace

namespace kit {

const std::vector<MovieRecord>& PlayedMovies() { return TheSession().movies; }
int MoviesEntered() { return TheSession().moviesEntered; }
int MoviesLeft() { return TheSession().moviesLeft; }

}  // namespace kit

OSErr EnterMovies() {
  if (!gModule) gModule = LoadModule();
  if (!gModule) return Fail(movieToolboxUninitialized);
  ++gDepth;
  ++kit::TheSession().moviesEntered;
  return Fail(noErr);
}

void ExitMovies() {
  if (gDepth == 0) return;
  --gDepth;
  ++kit::TheSession().moviesLeft;
}

OSErr GetMoviesError() { return gLastError; }

OSErr OpenMovieFile(const FSSpec* fileSpec, SInt16* resRefNum, SInt8) {
  if (!fileSpec || !resRefNum) return Fail(paramErr);
  if (gDepth == 0) return Fail(movieToolboxUninitialized);
  const std::string path = vx::PathFromFSSpec(*fileSpec);
  if (path.empty()) return Fail(fnfErr);
  if (gNextFile == SHRT_MAX) gNextFile = 1;
  *resRefNum = gNextFile++;
  gOpenFiles[*resRefNum] = path;
  return Fail(noErr);
}

OSErr CloseMovieFile(SInt16 resRefNum) {
  return Fail(gOpenFiles.erase(resRefNum) ? noErr : OSErr(fnOpnErr));
}

OSErr NewMovieFromFile(Movie* theMovie, SInt16 resRefNum, SInt16*, StringPtr, SInt16,
                       Boolean* dataRefWasChanged) {
  if (!theMovie) return Fail(paramErr);
  *theMovie = nullptr;
  if (dataRefWasChanged) *dataRefWasChanged = false;
  if (gDepth == 0) return Fail(movieToolboxUninitialized);
  auto open = gOpenFiles.find(resRefNum);
  if (open == gOpenFiles.end()) return Fail(fnOpnErr);
  auto* m = new MovieObject;
  m->file = gModule->openFile(open->second.c_str(), &m->format);
  if (!m->file) {
    delete m;
    return Fail(invalidMovie);
  }
  kit::MovieRecord record;
  record.path = open->second;
  record.durationTicks =
      UInt32((UInt64(m->format.frames) * 60 + UInt64(m->format.rate) - 1) / UInt64(m->format.rate));
  kit::TheSession().movies.push_back(record);
  m->record = kit::TheSession().movies.size();
  *theMovie = m;
  return Fail(noErr);
}

void StartMovie(Movie m) {
  if (!m || m->started) return;
  m->started = true;
  if (SoundWanted()) m->output = gModule->openOutput(m->format.rate, m->format.channels);
  if (auto* r = RecordOf(m)) {
    r->startTick = vx::PeekTickCount();
    r->audible = m->output != nullptr;
  }
}

Boolean IsMovieDone(Movie m) {
  if (!m || !m->started) return true;
  if (m->output) return m->ended && gModule->queued(m->output) == 0;
  const auto* r = RecordOf(m);
  if (m->ended) return true;
  // Silent: done once its duration has passed, even if the file said more
  // frames than it holds.
  return !r || TickCount() - r->startTick >= r->durationTicks;
}

void MoviesTask(Movie m, long) {
  if (!m || !m->started || m->ended) return;
  if (m->output) {
    Feed(m);
  } else {
    Consume(m);
  }
}

void DisposeMovie(Movie m) {
  if (!m) return;
  if (auto* r = RecordOf(m)) {
    r->endTick = vx::PeekTickCount();
    const bool timeUp = !m->output && r->endTick - r->startTick >= r->durationTicks;
    r->finished = m->started && (m->ended || timeUp);
  }
  if (m->output) gModule->closeOutput(m->output);
  if (m->file) gModule->closeFile(m->file);
  delete m;
}
