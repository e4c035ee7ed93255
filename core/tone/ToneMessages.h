// The numbers of the tone tools' queue messages. Resets, record loads, mode
// and show or hide notices, histogram requests and the final-review update are
// sent to every handler at once; the apply messages are posted, one pending
// per number, so the curves are recomputed once at idle time.
#pragma once

#include "platform/MacTypes.h"

// Histogram of the levels window, computed lazily while it is visible.
constexpr SInt32 kMsgCalcHistogram = 1101;
// Posted after every tone change the user makes; no handler: it keeps the
// queue, and so the main window's shield, closed until the change is done.
constexpr SInt32 kMsgToneChanged = 1102;

// Apply a stored value: brightness and contrast, gamma, levels, tone curve,
// and the levels window's display curves.
constexpr SInt32 kMsgToneApplyBriCont = 5050;
constexpr SInt32 kMsgToneApplyGamma = 5051;
constexpr SInt32 kMsgToneApplyLevels = 5052;
constexpr SInt32 kMsgToneApplyCurve = 5053;
constexpr SInt32 kMsgToneApplyLevelsCurve = 5054;

// Back to the defaults, one number per window.
constexpr SInt32 kMsgToneResetBriCont = 5100;
constexpr SInt32 kMsgToneResetGamma = 5101;
constexpr SInt32 kMsgToneResetLevels = 5102;
constexpr SInt32 kMsgToneResetCurve = 5103;
constexpr SInt32 kMsgToneResetThreshold = 5104;

// p1 a tone record, p2 whether each window takes its block's channel.
constexpr SInt32 kMsgSetToneInfo = 5200;

// p1 1 colour tone mode, 0 grey.
constexpr SInt32 kMsgToneMode = 5300;
constexpr SInt32 kMsgToneWindowShow = 5301;
constexpr SInt32 kMsgToneWindowHide = 5302;
constexpr SInt32 kMsgThresholdWindowShow = 5303;
constexpr SInt32 kMsgThresholdWindowHide = 5304;
constexpr SInt32 kMsgHideHistogramControls = 5305;

// Histogram requests (p1 the target image, p2 the clear flag) and the
// computations they post: levels, final review, threshold.
constexpr SInt32 kMsgUpdateHistogramLevels = 5903;
constexpr SInt32 kMsgUpdateHistogramAfter = 5904;
constexpr SInt32 kMsgCalcHistogramAfter = 5905;
// p1 the tone parameters with 8-bit curve tables, p2 the free-curve data.
constexpr SInt32 kMsgAfterToneParam = 5906;
constexpr SInt32 kMsgUpdateHistogramThreshold = 5907;
constexpr SInt32 kMsgCalcHistogramThreshold = 5908;
constexpr SInt32 kMsgApplyThreshold = 5909;
