// The help-tag tables of the driver's windows, each under the name its
// window passes to SetBalloonHelp with the count beside it. Rows are looked
// up in order and the first row of a pane id wins.
#pragma once

#include "core/uikit/CBalloon.h"

enum : short {
  kBalloonMainCount = 70,
  kBalloonPrefCount = 31,
  kBalloonMultiCount = 7,
  kBalloonCustomCount = 10,
  kBalloonBriContCount = 10,
  kBalloonGammaCount = 9,
  kBalloonHistCount = 13,
  kBalloonToneCurveCount = 4,
  kBalloonAfterHistCount = 2,
  kBalloonHalftoneCount = 5,
};

extern const SBalloonTip sBalloonMain[kBalloonMainCount];            // the main window
extern const SBalloonTip sBalloonPref[kBalloonPrefCount];            // preferences
extern const SBalloonTip sBalloonMulti[kBalloonMultiCount];          // multi-photo wizard
extern const SBalloonTip sBalloonCustom[kBalloonCustomCount];        // custom output size
extern const SBalloonTip sBalloonBriCont[kBalloonBriContCount];      // brightness and contrast
extern const SBalloonTip sBalloonGamma[kBalloonGammaCount];          // gamma
extern const SBalloonTip sBalloonHist[kBalloonHistCount];            // histogram
extern const SBalloonTip sBalloonToneCurve[kBalloonToneCurveCount];  // tone curve
extern const SBalloonTip sBalloonAfterHist[kBalloonAfterHistCount];  // histogram after
extern const SBalloonTip sBalloonHalftone[kBalloonHalftoneCount];    // threshold

// Every table with its name and count, for checks over all of them.
struct SBalloonTable {
  const char* name;
  const SBalloonTip* rows;
  short count;
};
extern const SBalloonTable kBalloonTables[10];
