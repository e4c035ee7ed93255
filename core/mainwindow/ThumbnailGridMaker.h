// How the scanning window makes a thumbnail grid. The grids belong to
// multi-crop scanning: with none built, the product's grid refuses to be
// made (kErrMultiCropUnavailable), which no road on the glass reaches. The
// window's tests hand in a maker of the grid double.
//
// Module state: the maker, process-wide, main thread only.
#pragma once

#include "platform/classlib/LPane.h"
#include "platform/classlib/LView.h"

class CThumbnailListView;

namespace ui {

using ThumbnailGridMaker = CThumbnailListView* (*)(const SPaneInfo& inPaneInfo,
                                                   const SViewInfo& inViewInfo, long inRows,
                                                   long inColumns, long inFirst, bool inListed,
                                                   bool inFocusMarks);

// Null puts the product's grid back.
void SetThumbnailGridMaker(ThumbnailGridMaker inMaker);

CThumbnailListView* MakeThumbnailGrid(const SPaneInfo& inPaneInfo, const SViewInfo& inViewInfo,
                                      long inRows, long inColumns, long inFirst, bool inListed,
                                      bool inFocusMarks);

}  // namespace ui
