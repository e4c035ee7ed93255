#pragma once

#include "platform/MacTypes.h"

// Film frame scanning (frame detection, film images, the film controller)
// is missing from this build.
constexpr OSErr kErrFilmFramesUnavailable = -20085;

[[noreturn]] void ThrowFilmFramesUnavailable();
