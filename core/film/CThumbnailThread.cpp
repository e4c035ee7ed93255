#include "core/film/CThumbnailThread.h"

CThumbnailThread::CThumbnailThread(ThreadOptions options, Size stackSize)
    : CThread(options, stackSize) {}

CThumbnailThread::~CThumbnailThread() = default;

void CThumbnailThread::SetThumbnailParam(const SThumbnailParam&) { ThrowFilmFramesUnavailable(); }

void CThumbnailThread::Resume() { ThrowFilmFramesUnavailable(); }

// Never configured, so there is nothing to do: were the body ever given a
// turn it ends at once instead of taking turns forever.
void CThumbnailThread::Run() {}
