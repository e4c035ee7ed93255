// What the crop tests read and set of the window (its preview resolution
// and preview frame), and their rectangles written top, left, bottom, right.
#pragma once

#include "core/mainwindow/CVellumixUI.h"

class CVellumixUICropTestAccess {
 public:
  static void SetPreviewDPI(CVellumixUI* ui, UInt32 dpi) { ui->mPreviewDPI = dpi; }
  static TRect<double> PreviewFrame(CVellumixUI* ui) { return ui->mPreviewFrameRect; }
  static void SetPreviewFrame(CVellumixUI* ui, TRect<double> r) { ui->mPreviewFrameRect = r; }
};

inline TRect<double> R(double top, double left, double bottom, double right) {
  return TRect<double>(left, top, right, bottom);
}
