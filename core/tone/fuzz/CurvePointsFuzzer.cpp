// Curve points from any bytes, as a loaded tone record can carry them: a
// signed count, then (output, input) pairs of big-endian 16-bit values.
// Both tables are filled into blocks of their exact size, so a write
// outside them is caught.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "core/tone/CCurveEditView.h"
#include "core/tone/CSpline.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  const int count = int(int8_t(data[0]));
  std::vector<Point> points;
  for (size_t at = 1; at + 4 <= size && points.size() < 64; at += 4)
    points.push_back(
        Point{SInt16((data[at] << 8) | data[at + 1]), SInt16((data[at + 2] << 8) | data[at + 3])});
  // A count beyond the points given would read past them: the callers
  // pass counts of their own arrays.
  const int usable = count > int(points.size()) ? int(points.size()) : count;
  std::vector<UInt8> table8(256);
  std::vector<UInt16> table16(0x10000);
  CSpline spline;
  spline.CalculateGraph(table8.data(), points.data(), usable);
  spline.CalculateGraph16(table16.data(), points.data(), usable);
  CCurveEditView::GenerateCurve16(table16.data(), points.data(), usable);
  return 0;
}
