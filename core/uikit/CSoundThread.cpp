/*
 * Plays one sound file per resume on a cooperative thread that suspends itself after each pass.
 * Run counts the players in sReference, and Play yields between steps so that other threads run
 * and SetPlayInfo can stop it.
 */
#include "core/uikit/CSoundThread.h"

#include "core/base/BundleResources.h"
#include "core/uikit/CocoaBridge.h"
#include "platform/movies/Movies.h"
#include "platform/time/Ticks.h"

CRefCount CSoundThread::sReference;

CSoundThread::CSoundThread() : CThread(kNewSuspend | kCreateIfNeeded, 0) {}

CSoundThread::CSoundThread(const FSSpec& file, long limitTicks)
    : CThread(kNewSuspend | kCreateIfNeeded, 0), mFile(file), mLimit(SInt32(limitTicks)) {}

CSoundThread::~CSoundThread() = default;

void CSoundThread::SetPlayInfo(const FSSpec& file, long limitTicks) {
  mStop = true;
  while (GetState() != kStoppedThreadState) CThread::Yield();
  mStop = false;
  mFile = file;
  mLimit = SInt32(limitTicks);
}

void CSoundThread::Run() {
  for (;;) {
    void* pool = AutoreleasePool();
    {
      StCurResAndSetVXResFile resources;
      const UInt32 deadline = TickCount() + UInt32(mLimit);
      // A failing entry leaves this pass without a reference: nothing plays.
      if (sReference.Get() != 0 || EnterMovies() == noErr) {
        // Counted before Play yields, so another player starting meanwhile does not enter again.
        sReference.AddRef();
        Play(deadline);
        if (sReference.Release() == 0) ExitMovies();
      }
    }
    ReleasePool(pool);
    Suspend();
  }
}

// A file that is missing or no sound ends the pass quietly.
void CSoundThread::Play(UInt32 deadline) {
  SInt16 file = 0;
  if (OpenMovieFile(&mFile, &file, 1) != noErr) return;
  Movie movie = nullptr;
  SInt16 resId = 0;
  const OSErr err = NewMovieFromFile(&movie, file, &resId, nullptr, newMovieActive, nullptr);
  CloseMovieFile(file);
  if (err != noErr || !movie) return;
  StartMovie(movie);
  for (;;) {
    CThread::Yield();
    // The signed difference survives a wrap of the tick counter: 0xFFFFFFFE against a deadline of
    // 5 gives -7, so play goes on.
    if (IsMovieDone(movie) || mStop || SInt32(TickCount() - deadline) >= 0) break;
    MoviesTask(movie, 0);
  }
  DisposeMovie(movie);
}
