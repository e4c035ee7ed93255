// The film-frame worker: detects the frames on a film preview and delivers
// one film image per frame, broadcasting its progress ("TmPg", "TmCt",
// "TmFs", "CpFs", "ThSz", "TmIm", "TmAb") to the main window.
//
// Film frame scanning is missing from this build: the worker is made
// suspended as the main window asks, but configuring or resuming it throws
// kErrFilmFramesUnavailable.
#pragma once

#include "core/base/CThread.h"
#include "core/base/Geometry.h"
#include "core/film/FilmErrors.h"
#include "platform/classlib/LBroadcaster.h"

class CImage;
class LWindow;

// What the main window hands the worker, zeroed first.
struct SThumbnailParam {
  CImage* image;  // the preview image
  UInt32 xResolution;
  UInt32 yResolution;
  // 1; the low byte of 0x800A; 1 when 0x806D is 0 (detect only); 0.
  UInt8 flags[4];
  LWindow* progress;  // the progress dialog, or null
  // 1 when the film type is to be detected, then three 0.
  UInt8 detectFilmType[4];
};

class CThumbnailThread : public CThread, public LBroadcaster {
 public:
  // Options 5 make it suspended.
  CThumbnailThread(ThreadOptions options, Size stackSize);
  ~CThumbnailThread() override;

  // Copies the parameters and binds the scanner; throws
  // kErrFilmFramesUnavailable.
  virtual void SetThumbnailParam(const SThumbnailParam& param);
  // Throws kErrFilmFramesUnavailable.
  void Resume() override;
  void Run() override;
};

// One delivered thumbnail ("TmIm"): only the low 16 bits of index and count
// are used by the window.
struct SThumbnailInfo {
  long index;  // from 1
  long count;
  CImage* image;
  UInt8 flag;  // 1
};

// One detected frame ("CpFs"), in preview pixels.
struct SCapsResult {
  TRect<unsigned long> frame;
};
