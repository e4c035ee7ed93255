// A crop polygon: its bounding rectangle followed by four corners, all in
// doubles. The image's searches make them with the corners in the order
// top-left, bottom-left, bottom-right, top-right.
#pragma once

#include "core/base/Geometry.h"

struct SPoly {
  TRect<double> bounds;
  TPoint<double> corner[4];

  SPoly() = default;
  // An upright polygon over a rectangle.
  explicit SPoly(const TRect<double>& r) : bounds(r) {
    corner[0] = TPoint<double>(r.left, r.top);
    corner[1] = TPoint<double>(r.left, r.bottom);
    corner[2] = TPoint<double>(r.right, r.bottom);
    corner[3] = TPoint<double>(r.right, r.top);
  }
};
