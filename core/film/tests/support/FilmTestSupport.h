// Doubles of the film seams for the tests of the windows that use them: a
// film image that can be made, and a film-frame worker that records what it
// is given and broadcasts what a test asks.
#pragma once

#include <vector>

#include "core/film/CFImage.h"
#include "core/film/CThumbnailThread.h"

namespace filmtest {

// A film image of the given bounds (8 bits, three samples, 75 dpi);
// LivePreview records its areas and answers `livePreviewAnswer`.
class TestFilmImage : public CFImage {
 public:
  explicit TestFilmImage(const Rect& bounds, long resolution = 75, long samplesPerPixel = 3)
      : CFImage(SFilmUnit{}, bounds, resolution, 8, samplesPerPixel, 0, kImageFilm, 0) {}

  SInt16 LivePreview(const Rect& area, UInt16*) override {
    livePreviews.push_back(area);
    return livePreviewAnswer;
  }
  SInt16 LivePreview(const Rect& area, Boolean, UInt16* firstGamma, Boolean) override {
    return LivePreview(area, firstGamma);
  }

  SInt16 livePreviewAnswer = noErr;
  std::vector<Rect> livePreviews;
};

// Made suspended like the real worker; records its parameters and resumes,
// and broadcasts on request as the worker would while it runs.
class TestThumbnailThread : public CThumbnailThread {
 public:
  TestThumbnailThread() : CThumbnailThread(5, 0x20000) {}

  void SetThumbnailParam(const SThumbnailParam& param) override { params.push_back(param); }
  void Resume() override { ++resumes; }
  void Deliver(MessageT message, void* param) { BroadcastMessage(message, param); }

  std::vector<SThumbnailParam> params;
  int resumes = 0;
};

}  // namespace filmtest
