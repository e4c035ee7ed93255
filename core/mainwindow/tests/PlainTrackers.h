// Multi-crop mode's trackers for tests: plain ones that take every crop,
// in place of the multi-crop engine's, for the guard's lifetime.
#pragma once

#include "core/uikit/CImageView.h"
#include "core/uikit/CRectTracker.h"

struct StPlainTrackers {
  StPlainTrackers() {
    auto& services = CImageView::MultiCropServices();
    services.makeTracker = [](SInt32, LView* view, LCommander*) -> CRectTracker* {
      return new CRectTracker(view);
    };
    services.isValidCrop = [](const TArray<Rect>&, SInt16) -> Boolean { return true; };
  }
  ~StPlainTrackers() { CImageView::MultiCropServices() = CImageView::kDefaultMultiCropServices; }
};
