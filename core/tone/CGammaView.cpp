/*
 * Draws a histogram, tone curves or a threshold line, as the mode asks, from its own copies of the
 * data. The setters redraw only when told to, so several can run before one redraw. DrawSelf
 * paints in layers: background, grid, histogram, grid again, then the curves or the threshold
 * line. Whether channel 0 or the three colour curves appear depends on the active channel and on
 * which SetCurve ran last.
 */
#include "core/tone/CGammaView.h"

#include <algorithm>

#include "core/tone/TonePaneDrawing.h"
#include "core/uikit/StOffscreen.h"
#include "platform/classlib/LStream.h"
#include "platform/classlib/UDrawingState.h"
#include "platform/classlib/UGAColorRamp.h"
#include "platform/quickdraw/QuickDraw.h"

namespace {

constexpr RGBColor kCurveColors[4] = {
    {0x7777, 0x7777, 0x7777}, {0xFFFF, 0, 0}, {0, 0xFFFF, 0}, {0, 0, 0xFFFF}};

bool ValidChannel(short channel) { return channel >= 0 && channel < 4; }

}  // namespace

// Starts from identity curves, entry i holding i. The mode is read after LView has taken its own
// data from the stream, so it must follow that data in the layout.
CGammaView::CGammaView(LStream* inStream) : LView(inStream) {
  for (auto& curve : mCurves)
    for (int i = 0; i < 256; ++i) curve[i] = UInt8(i);
  std::fill(&mHistograms[0][0], &mHistograms[0][0] + 4 * 256, 0u);
  *inStream >> mMode;
}

CGammaView::~CGammaView() = default;

void CGammaView::RefreshIf(bool refresh) {
  if (refresh) Refresh();
}

void CGammaView::SetCurve(const unsigned char* red, const unsigned char* green,
                          const unsigned char* blue, bool refresh) {
  std::copy_n(red, 256, mCurves[1]);
  std::copy_n(green, 256, mCurves[2]);
  std::copy_n(blue, 256, mCurves[3]);
  // From here on the colour curves are drawn even while channel 0 is active, and the curve of
  // channel 0 is not.
  mThreeCurves = true;
  RefreshIf(refresh);
}

void CGammaView::SetCurve(short channel, const unsigned char* curve, bool refresh) {
  if (!ValidChannel(channel)) return;
  std::copy_n(curve, 256, mCurves[channel]);
  mThreeCurves = false;
  RefreshIf(refresh);
}

void CGammaView::SetHistogram(short channel, const unsigned long* counts, bool refresh) {
  if (!ValidChannel(channel)) return;
  for (int i = 0; i < 256; ++i) mHistograms[channel][i] = UInt32(counts[i]);
  // One flag serves all four channels; a channel that was not set still holds zeros and shows no
  // bars.
  mNoHistogram = false;
  RefreshIf(refresh);
}

void CGammaView::GetHistogram(short channel, unsigned long* counts) {
  if (!ValidChannel(channel)) return;
  std::copy_n(mHistograms[channel], 256, counts);
}

void CGammaView::SetThreshold(long threshold, bool refresh) {
  mThreshold = SInt32(threshold);
  RefreshIf(refresh);
}

void CGammaView::ActivateSelf() {
  if (IsEnabled()) Refresh();
}

void CGammaView::DeactivateSelf() {
  if (IsEnabled()) Refresh();
}

void CGammaView::EnableSelf() {
  if (IsActive()) Refresh();
}

void CGammaView::DisableSelf() {
  if (IsActive()) Refresh();
}

// With 10000 pixels counted the scale is 200, so in a plot 101 high a level with 100 pixels rises
// 100 * 100 / 200 = 50 rows. Fuller levels run past the top and are clipped. Fewer than 50 pixels,
// or none, give a scale of 1, which avoids dividing by zero.
void CGammaView::DrawHistogram(const Rect& plot) {
  const short channel = ValidChannel(mActiveChannel) ? mActiveChannel : 0;
  const UInt32* counts = mHistograms[channel];
  unsigned long long sum = 0;
  for (int i = 0; i < 256; ++i) sum += counts[i];
  // A level holding a fiftieth of all pixels reaches the full height.
  const long long scale = std::max<long long>(1, (long long)(sum / 50));
  const long width = plot.right - plot.left, height = plot.bottom - plot.top;
  StClipRgnState clip;
  clip.ClipToIntersection(plot);
  const RGBColor black = UGAColorRamp::GetBlackColor();
  RGBForeColor(&black);
  for (long i = 0; i < 256; ++i) {
    // A plot 128 wide puts levels 0 and 1 in the same column, where the taller bar shows; one 512
    // wide leaves every second column empty.
    const long x = plot.left + i * width / 256;
    // The limits keep the coordinates within SInt16; clipping could not help once a value had
    // wrapped.
    const long long rise = std::min<long long>((height - 1) * (long long)counts[i] / scale, 0x7FFF);
    MoveTo(SInt16(x), plot.bottom);
    LineTo(SInt16(x), SInt16(std::max<long long>(plot.bottom - rise, -0x7FFF)));
  }
}

// Value 0 lands on the bottom row and 255 on the top row, hence height - 1 in the scaling.
void CGammaView::DrawCurve(short channel, const Rect& plot) {
  const long width = plot.right - plot.left, height = plot.bottom - plot.top;
  Point points[256];
  for (long i = 0; i < 256; ++i)
    points[i] = Point{SInt16(plot.bottom - 1 - (height - 1) * mCurves[channel][i] / 255),
                      SInt16(plot.left + width * i / 255)};
  RGBForeColor(&kCurveColors[channel]);
  if (width >= 256 || height >= 256)
    tonepane::PaintCurveLines(points, 256);
  else
    tonepane::PaintCurvePixels(points, 256);
}

void CGammaView::DrawSelf() {
  Rect frame;
  CalcLocalFrameRect(frame);
  StOffscreen offscreen(frame);
  StColorPenState savedPen;
  StColorPenState::Normalize();

  const RGBColor border = tonepane::DrawRing(*this, frame);
  Rect ring = frame, plot = frame;
  InsetRect(&ring, 1, 1);
  InsetRect(&plot, 2, 2);
  RGBForeColor(&border);
  FrameRect(&ring);
  const RGBColor grey = UGAColorRamp::GetColor(2);
  RGBForeColor(&grey);
  PaintRect(&plot);
  const RGBColor white = UGAColorRamp::GetWhiteColor();
  RGBForeColor(&white);
  tonepane::DrawGrid(plot);

  const bool histogramMode = mMode == mode_HistogramAndCurves || mMode == mode_Threshold;
  if (histogramMode && !mNoHistogram) DrawHistogram(plot);

  // The grid again, showing through dark bars.
  const RGBColor gridGrey = UGAColorRamp::GetColor(11);
  RGBForeColor(&gridGrey);
  // addMax keeps the larger value of each colour component, so the grid shows on darker pixels and
  // leaves lighter ones alone.
  PenMode(addMax);
  tonepane::DrawGrid(plot);
  // Without this the red line and the curves would also be merged by maximum and vanish over
  // white.
  PenMode(patCopy);

  const long width = plot.right - plot.left;
  if (mMode == mode_Threshold) {
    // Threshold 128 in a plot 256 wide stands 128 columns from the left. The darkened rectangle
    // ends just before that column, so the line keeps its colour.
    const SInt16 x = SInt16(plot.left + long(mThreshold) * width / 256);
    const RGBColor red = kCurveColors[1];
    RGBForeColor(&red);
    MoveTo(x, plot.top);
    LineTo(x, SInt16(plot.bottom - 1));
    // Below the threshold is darkened.
    const Rect below{plot.top, plot.left, plot.bottom, x};
    UGraphicUtils::BlendGraphic(below, UGAColorRamp::GetColor(9), UGAColorRamp::GetBlackColor());
  } else {
    // SetActiveChannel stores its argument unchecked, so a value outside 0 to 3 is treated as
    // channel 0 here.
    const short active = ValidChannel(mActiveChannel) ? mActiveChannel : 0;
    if (mThreeCurves) {
      for (short c = 1; c <= 3; ++c) DrawCurve(c, plot);
      if (active != 0) DrawCurve(active, plot);
    } else if (active != 0) {
      for (short c = 1; c <= 3; ++c)
        if (c != active) DrawCurve(c, plot);
      DrawCurve(active, plot);
    } else {
      DrawCurve(0, plot);
    }
  }
  DontRefresh();
}
