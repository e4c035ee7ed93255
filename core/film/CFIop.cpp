/*
 * Refuses film scan information by throwing, without reading the record.
 */
#include "core/film/CFIop.h"

void CFIop::SetFilmScanInfo(tagsAgParameter*) { ThrowFilmFramesUnavailable(); }
