// The film model's controller. Film frame scanning is missing from this
// build, so the framework's own controller stays the model's
// (tpm::MakeModelController) and the film scan information cannot be set.
#pragma once

#include "core/film/FilmErrors.h"
#include "core/twain/CIop.h"
#include "devicelibrary/DeviceLibrary.h"

class CFIop : public CIop {
 public:
  using CIop::CIop;

  // The film scan's real resolution and bit depth, with the auto-gain record
  // when one is given, for every film image; throws
  // kErrFilmFramesUnavailable.
  virtual void SetFilmScanInfo(tagsAgParameter* record);
};
