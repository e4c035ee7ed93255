// The film holders' frames, in pixels of the film scan area's resolution
// measured from the device origin (top, left, bottom, right): the strip
// holder's twelve frames in two columns of six, the slide holder's four, and
// one frame per film size in the order of the supported film-size list. At
// 2400 dpi a 35 mm frame is 36 x 24 mm.
//
// The tables are the advanced panel's, CAdvMain::sFilm35mmSleeveItems,
// sFilm35mmMountItems and sFilmSizeItems; the names here refer to the same
// tables for code outside the panel.
#pragma once

#include "core/advanced/CAdvMain.h"

inline TItem<Rect32>& sFilm35mmSleeveItems = CAdvMain::sFilm35mmSleeveItems;
inline TItem<Rect32>& sFilm35mmMountItems = CAdvMain::sFilm35mmMountItems;
inline TItem<Rect32>& sFilmSizeItems = CAdvMain::sFilmSizeItems;
