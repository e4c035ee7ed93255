// The film image: a preview or frame image of the film unit, with its own
// automatic exposure, manual exposure ratio and auto-gain record.
//
// Film frame scanning is missing from this build: making a film image, from
// its bounds or from a flattened block, throws kErrFilmFramesUnavailable; so
// do copying one and re-exposing it (LivePreview answers the code). The
// class-wide high-quality flag is kept.
//
// Module state: the high-quality flag, main thread only.
#pragma once

#include "core/film/FilmErrors.h"
#include "core/image/CImage.h"
#include "devicelibrary/DeviceLibrary.h"

class CFImage : public CImage {
 public:
  // Throws kErrFilmFramesUnavailable before any of the image is made.
  CFImage(const Rect& bounds, long resolution, long bitsPerSample, long samplesPerPixel,
          long rotation, EImageClass imageClass, long mirror);
  ~CFImage() override;

  // The creator registered for kFilmImageClassTag; throws
  // kErrFilmFramesUnavailable.
  static CImage* CreateImage(Ptr block, UInt32 length);

  // The live preview's high-quality flag, class-wide.
  static void SetHQMode(Boolean on) { sHQMode = on; }
  static Boolean GetHQMode() { return sHQMode; }

  // Automatic exposure of this image, on by default.
  void SetAGMode(Boolean on) { mAGMode = on; }
  Boolean GetAGMode() const { return mAGMode; }
  // The manual exposure ratio in percent, 100 by default.
  void SetMERatio(long ratio) { mMERatio = ratio; }
  long GetMERatio() const { return mMERatio; }
  void SetAGData(const tagsAgParameter& data) { mAGData = data; }
  void GetAGData(tagsAgParameter& data) const { data = mAGData; }
  // The record's 21 values, in place.
  static void GetAGDataSwapHostToBig(tagsAgParameter* data);
  static void SetAGDataSwapBigToHost(tagsAgParameter* data);

  void SetIsNegativeFilm(Boolean negative) { mNegative = negative; }
  Boolean IsNegativeFilm() const override { return mNegative; }

  // Re-exposes the area through the automatic-exposure library: 0 or an
  // error code; kErrFilmFramesUnavailable here.
  virtual SInt16 LivePreview(const Rect& area, UInt16* firstGamma);
  virtual SInt16 LivePreview(const Rect& area, Boolean redraw, UInt16* firstGamma, Boolean now);
  // A film image of that part; throws kErrFilmFramesUnavailable.
  virtual CFImage* CopyImage(const Rect& area);

 protected:
  // Makes the image: for the film unit's own code and for doubles.
  struct SFilmUnit {};
  CFImage(SFilmUnit, const Rect& bounds, long resolution, long bitsPerSample, long samplesPerPixel,
          long rotation, EImageClass imageClass, long mirror);

 private:
  Boolean mAGMode = true;
  long mMERatio = 100;
  tagsAgParameter mAGData{};
  Boolean mNegative = false;
  static Boolean sHQMode;
};
