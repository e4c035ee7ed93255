// A container view of the advanced page's layouts that redraws whole at every
// port update, so sections moved inside it never leave stale rows behind.
#pragma once

#include "platform/classlib/LView.h"

class CAdvScrollView : public LView {
 public:
  static constexpr ClassIDT class_ID = Fcc("AdSV");

  explicit CAdvScrollView(LStream* inStream);
  ~CAdvScrollView() override;

  // Marks the whole view for drawing, then draws its window's invalid region.
  virtual void UpdatePort();
};
