// Draws the tab control's parts picture: every tab end, panel corner and
// shadow as a grey-level mask (black solid, white empty, greys on the
// anti-aliased edges), at the sizes and places of the parts table.
//
//   mktabparts OUT.png
//
// Each shape is a rectangle reaching past its cell with one rounded corner
// of radius 6. A shadow is its shape moved one pixel the way the shadow
// falls, darkening to nothing over two pixels.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "platform/quickdraw/Png.h"

namespace {

constexpr int kWidth = 78, kHeight = 34, kRadius = 6, kSub = 4;

enum Corner { TopLeft, TopRight, BottomLeft, BottomRight, NoCorner };

// A rectangle [x0, x1) x [y0, y1) in cell coordinates with one rounded corner.
struct Shape {
  double x0, y0, x1, y1;
  Corner corner;

  bool Inside(double x, double y) const {
    if (x < x0 || x >= x1 || y < y0 || y >= y1) return false;
    double cx = 0, cy = 0;
    switch (corner) {
      case TopLeft:
        cx = x0 + kRadius;
        cy = y0 + kRadius;
        if (x >= cx || y >= cy) return true;
        break;
      case TopRight:
        cx = x1 - kRadius;
        cy = y0 + kRadius;
        if (x <= cx || y >= cy) return true;
        break;
      case BottomLeft:
        cx = x0 + kRadius;
        cy = y1 - kRadius;
        if (x >= cx || y <= cy) return true;
        break;
      case BottomRight:
        cx = x1 - kRadius;
        cy = y1 - kRadius;
        if (x <= cx || y <= cy) return true;
        break;
      case NoCorner:
        return true;
    }
    return std::hypot(x - cx, y - cy) <= kRadius;
  }
};

struct Part {
  int width, height, h, v;
  Shape shape;
  int shadowDx, shadowDy;  // non-zero: a shadow falling that way
  bool empty = false;
};

constexpr double kFar = 100;

// The table's rows, in the same order.
std::vector<Part> Parts() {
  return {
      {12, 20, 0, 0, {0, 0, kFar, kFar, TopLeft}, 0, 0},            // north tab, left end
      {12, 20, 12, 0, {-kFar, 0, 12, kFar, TopRight}, 0, 0},        // north tab, right end
      {14, 20, 24, 0, {-kFar, 0, 12, kFar, TopRight}, 1, 0},        // its shadow
      {20, 12, 38, 0, {-kFar, 0, 20, kFar, TopRight}, 0, 0},        // east tab, top end
      {20, 12, 58, 0, {-kFar, -kFar, 20, 12, BottomRight}, 0, 0},   // east tab, bottom end
      {20, 14, 38, 12, {-kFar, 0, 20, kFar, TopRight}, 0, 1},       // shadow of the top end
      {20, 14, 58, 12, {-kFar, -kFar, 20, 12, BottomRight}, 0, 1},  // shadow of the bottom end
      {6, 6, 0, 20, {0, 0, kFar, kFar, TopLeft}, 0, 0},             // top-left corner
      {6, 6, 6, 20, {-kFar, 0, 6, kFar, TopRight}, 0, 0},           // top-right corner
      {6, 6, 0, 26, {0, -kFar, kFar, 6, BottomLeft}, 0, 0},         // bottom-left corner
      {6, 6, 6, 26, {-kFar, -kFar, 6, 6, BottomRight}, 0, 0},       // bottom-right corner
      {6, 6, 12, 20, {0, 0, 0, 0, NoCorner}, 0, 0, true},           // the top-left casts none
      {8, 6, 18, 20, {-kFar, 0, 6, kFar, TopRight}, 1, 0},          // top-right's shadow
      {6, 8, 12, 26, {0, -kFar, kFar, 6, BottomLeft}, 0, 1},        // bottom-left's shadow
      {8, 8, 18, 26, {-kFar, -kFar, 6, 6, BottomRight}, 1, 1},      // bottom-right's shadow
  };
}

// Coverage of a pixel of the cell by the shape (0 to 1).
double Coverage(const Shape& s, int x, int y) {
  int in = 0;
  for (int j = 0; j < kSub; ++j)
    for (int i = 0; i < kSub; ++i) in += s.Inside(x + (i + 0.5) / kSub, y + (j + 0.5) / kSub);
  return double(in) / (kSub * kSub);
}

// Shadow darkness: 1 inside the moved shape, falling to 0 two pixels away.
double ShadowDarkness(const Part& p, int x, int y) {
  Shape moved = p.shape;
  moved.x0 += p.shadowDx;
  moved.x1 += p.shadowDx;
  moved.y0 += p.shadowDy;
  moved.y1 += p.shadowDy;
  double total = 0;
  for (int j = 0; j < kSub; ++j)
    for (int i = 0; i < kSub; ++i) {
      double sx = x + (i + 0.5) / kSub, sy = y + (j + 0.5) / kSub;
      if (moved.Inside(sx, sy)) {
        total += 1;
        continue;
      }
      double nearest = 3;
      for (double dy = -2.5; dy <= 2.5; dy += 0.125)
        for (double dx = -2.5; dx <= 2.5; dx += 0.125)
          if (moved.Inside(sx + dx, sy + dy)) nearest = std::min(nearest, std::hypot(dx, dy));
      total += std::max(0.0, 1.0 - nearest / 2.0);
    }
  return total / (kSub * kSub);
}

}  // namespace

int main(int argc, char** argv) {
  const char* usage = "usage: mktabparts OUT.png\n";
  if (argc == 2 && (!std::strcmp(argv[1], "--help") || !std::strcmp(argv[1], "-h"))) {
    std::fputs(usage, stdout);
    return 0;
  }
  if (argc != 2 || argv[1][0] == '-') {
    std::fprintf(stderr, "mktabparts: one argument, the picture to write\n%s", usage);
    return 2;
  }
  std::vector<UInt8> rgb(size_t(kWidth) * kHeight * 3, 0xFF);
  for (const Part& p : Parts()) {
    if (p.empty) continue;
    for (int y = 0; y < p.height; ++y)
      for (int x = 0; x < p.width; ++x) {
        double dark =
            (p.shadowDx || p.shadowDy) ? ShadowDarkness(p, x, y) : Coverage(p.shape, x, y);
        auto grey = static_cast<UInt8>(std::lround(255.0 * (1.0 - dark)));
        UInt8* out = &rgb[(size_t(p.v + y) * kWidth + p.h + x) * 3];
        out[0] = out[1] = out[2] = grey;
      }
  }
  std::string error;
  if (!kit::WriteRGBPNG(rgb, kWidth, kHeight, argv[1], &error)) {
    std::fprintf(stderr, "mktabparts: %s\n", error.c_str());
    return 1;
  }
  return 0;
}
