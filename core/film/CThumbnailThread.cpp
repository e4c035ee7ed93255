#include "core/film/CThumbnailThread.h"

CThumbnailThread::CThumbnailThread(ThreadOptions options, Size stackSize)
    : CThread(options, stackSize) {}

CThumbnailThread::~CThumbnailThread() = default;

void CThumbnailThread::SetThumbnailParam(const SThumbnailParam&) { ThrowFilmFramesUnavailable(); }

void CThumbnailThread::Resume() { ThrowFilmFramesUnavailable(); }

// Never resumed; a worker stays until deleted.
void CThumbnailThread::Run() {
  for (;;) CThread::Yield();
}
