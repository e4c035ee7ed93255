// The square display pane of the tone windows: on a grey, gridded plot area
// a histogram of one of four channels, the 8-bit tone curves, or a
// histogram with a threshold line. It shows what its window hands it and
// takes no input. Layout class "GamV"; the layout adds the mode.
#pragma once

#include "platform/MacTypes.h"
#include "platform/classlib/LView.h"

class LStream;

class CGammaView : public LView {
 public:
  static constexpr ClassIDT class_ID = Fcc("GamV");
  // Modes: 1 histogram and curves, 2 histogram and threshold line, any
  // other value the curves alone.
  enum : SInt32 { mode_HistogramAndCurves = 1, mode_Threshold = 2 };

  explicit CGammaView(LStream* inStream);
  ~CGammaView() override;

  // Red, green and blue (256 entries each); the active channel is drawn
  // on top of the other two.
  void SetCurve(const unsigned char* red, const unsigned char* green, const unsigned char* blue,
                bool refresh);
  void SetCurve(short channel, const unsigned char* curve, bool refresh);
  void SetHistogram(short channel, const unsigned long* counts, bool refresh);
  void GetHistogram(short channel, unsigned long* counts);
  void SetThreshold(long threshold, bool refresh);
  // The caller redraws.
  void SetActiveChannel(short channel) { mActiveChannel = channel; }

 protected:
  void DrawSelf() override;
  void ActivateSelf() override;
  void DeactivateSelf() override;
  void EnableSelf() override;
  void DisableSelf() override;

 private:
  void DrawHistogram(const Rect& plot);
  void DrawCurve(short channel, const Rect& plot);
  void RefreshIf(bool refresh);

  UInt8 mCurves[4][256];
  UInt32 mHistograms[4][256];
  SInt32 mMode = 0;
  SInt16 mActiveChannel = 0;
  bool mNoHistogram = true;
  // Until the first SetCurve the curves are drawn as one channel's.
  bool mThreeCurves = false;
  SInt32 mThreshold = 0;
};
