// Tap masks of the adaptive unsharp mask and the offsets through which the
// zone functions read their taps.
#include <cmath>
#include <cstring>

#include "core/filters/AusmInternal.h"

namespace ausm {

namespace {

void ClearMask(tagFILTER_INFO* mask) { std::memset(mask, 0, sizeof *mask); }

void SetTap(tagFILTER_INFO* mask, int dx, int dy) {
  mask->coefficient[dy + kMaskHalf][dx + kMaskHalf] = 1;
}

// Attributes, total weight and extents from the coefficients.
void FilterSetAttribute(tagFILTER_INFO* mask) {
  mask->totalWeight = 0;
  mask->top = mask->bottom = mask->left = mask->right = 0;
  for (int r = 0; r < kMaskSpan; ++r) {
    for (int c = 0; c < kMaskSpan; ++c) {
      UInt8 a = 0;
      if (mask->coefficient[r][c]) {
        a = kTap;
        if (c == 0 || !mask->coefficient[r][c - 1]) a |= kRunStart;
        if (c == kMaskSpan - 1 || !mask->coefficient[r][c + 1]) a |= kRunEnd;
        mask->totalWeight += mask->coefficient[r][c];
        const int dx = c - kMaskHalf, dy = r - kMaskHalf;
        if (-dy > mask->top) mask->top = -dy;
        if (dy > mask->bottom) mask->bottom = dy;
        if (-dx > mask->left) mask->left = -dx;
        if (dx > mask->right) mask->right = dx;
      }
      mask->attribute[r][c] = a;
    }
  }
}

// The four tap lists, each in row order and ended by a weight-0 entry and the
// offset sentinel.
void FilterCheckEdge(tagFILTER_INFO* mask) {
  for (int l = 0; l < 4; ++l) {
    tagTAP_LIST& list = mask->list[l];
    list.count = 0;
    for (int r = 0; r < kMaskSpan; ++r) {
      for (int c = 0; c < kMaskSpan; ++c) {
        const UInt8 a = mask->attribute[r][c];
        if (!(a & kTap)) continue;
        bool in = true;
        if (l == kNotRunEnds) in = !(a & kRunEnd);
        if (l == kRunEnds) in = (a & kRunEnd) != 0;
        if (l == kRunStarts) in = (a & kRunStart) != 0;
        if (!in) continue;
        list.tap[list.count] = {c - kMaskHalf, r - kMaskHalf, mask->coefficient[r][c]};
        ++list.count;
      }
    }
    list.tap[list.count] = {0, 0, 0};
    list.basicOffset[list.count] = kOffsetEnd;
    list.rowOffset[list.count] = kOffsetEnd;
  }
}

void Finish(tagFILTER_INFO* mask) {
  FilterSetAttribute(mask);
  FilterCheckEdge(mask);
}

int AxisReach(double radius) { return int(radius); }
int DiagonalReach(double radius) { return int(std::sqrt(radius * radius / 2.0)); }

}  // namespace

void FilterSet8(tagFILTER_INFO* mask, double radius) {
  ClearMask(mask);
  const int r = AxisReach(radius), d = DiagonalReach(radius);
  SetTap(mask, 0, -r);
  SetTap(mask, 0, r);
  SetTap(mask, -r, 0);
  SetTap(mask, r, 0);
  SetTap(mask, -d, -d);
  SetTap(mask, d, d);
  SetTap(mask, -d, d);
  SetTap(mask, d, -d);
  Finish(mask);
}

void FilterSet4a(tagFILTER_INFO* mask, double radius) {
  ClearMask(mask);
  const int r = AxisReach(radius);
  SetTap(mask, 0, -r);
  SetTap(mask, 0, r);
  SetTap(mask, -r, 0);
  SetTap(mask, r, 0);
  Finish(mask);
}

void FilterSet4b(tagFILTER_INFO* mask, double radius) {
  ClearMask(mask);
  const int d = DiagonalReach(radius);
  SetTap(mask, -d, -d);
  SetTap(mask, d, d);
  SetTap(mask, -d, d);
  SetTap(mask, d, -d);
  Finish(mask);
}

void FilterSetCircle(tagFILTER_INFO* mask, double radius) {
  ClearMask(mask);
  const double r2 = radius * radius;
  for (int dy = -kMaskHalf; dy <= kMaskHalf; ++dy)
    for (int dx = -kMaskHalf; dx <= kMaskHalf; ++dx)
      if (dx * dx + dy * dy <= r2) SetTap(mask, dx, dy);
  Finish(mask);
}

void FilterCalcBasicOffset(tagFILTER_INFO* mask, UInt32 stride, UInt32 pixelBytes) {
  for (tagTAP_LIST& list : mask->list) {
    for (int i = 0; i < list.count; ++i)
      list.basicOffset[i] = list.tap[i].dy * SInt32(stride) + list.tap[i].dx * SInt32(pixelBytes);
    list.basicOffset[list.count] = kOffsetEnd;
  }
}

// A kept row sits wherever its ring slot is; the basic offset assumes the
// rows follow each other at the stride, so each tap's row is corrected by how
// far its slot lies from there. Taps on rows outside the image keep their
// basic offset: only the border functions meet them, and they never read
// through it.
void FilterCalcRealOffset(tagFILTER_INFO* mask, const Stage& stage) {
  const UInt8* here = stage.row[kMaskHalf];
  for (tagTAP_LIST& list : mask->list) {
    for (int i = 0; i < list.count; ++i) {
      const SInt32 dy = list.tap[i].dy;
      const UInt8* there = stage.row[dy + kMaskHalf];
      SInt32 seam = 0;
      if (there) seam = SInt32(there - here) - dy * SInt32(stage.stride);
      list.rowOffset[i] = list.basicOffset[i] + seam;
    }
    list.rowOffset[list.count] = kOffsetEnd;
  }
}

const UInt8* CalcAdrsAt(const UInt8* base, const tagAUSM_IMAGE_INFO_EX& record, UInt32 x,
                        UInt32 y) {
  const UInt32 pixelBytes = UInt32(record.channels) * record.bits / 8;
  return base + size_t(y - record.firstRow) * record.rowBytes +
         size_t(x - record.firstColumn) * pixelBytes;
}

}  // namespace ausm
