// The crop trackers of multi-crop mode: one per crop of a preview pane's
// crop list, rectangles (CMultiRectTracker) or four-cornered polygons
// (CMultiPolyTracker), all kept in one class-wide list across every pane.
//
// Multi-crop scanning is not built yet: making one of these trackers, or
// asking IsValidCrop, throws kErrMultiCropUnavailable; FindTracker,
// AdjustCursorAll and UnfocusAll work on the class-wide list, which stays
// empty in the product until the trackers exist.
//
// Module state: the list is a process-wide static, used on the main thread
// only.
#pragma once

#include "core/uikit/CRectTracker.h"
#include "platform/classlib/TArray.h"

class LCommander;

// Multi-crop scanning is missing from this build.
constexpr OSErr kErrMultiCropUnavailable = -20083;

[[noreturn]] void ThrowMultiCropUnavailable();

class CMultiRectTracker : public CRectTracker {
 public:
  // Throws kErrMultiCropUnavailable.
  CMultiRectTracker(LView* inView, LCommander* inCommander);
  ~CMultiRectTracker() override;

  // The tracker of the view under a port point: first one whose handle holds
  // the point (a later one replaces an earlier only when the point is also
  // inside its selection), else the first whose selection holds it; null
  // when none.
  static CRectTracker* FindTracker(LView* inView, Point inPortPoint);
  // The cursor of the tracker under the point, or the arrow.
  static void AdjustCursorAll(LView* inView, Point inPortPoint);
  // Unfocuses every tracker unless the shift key is down.
  static void UnfocusAll();
  // Whether the rectangle at inIndex (from 1) is kept among the others;
  // throws kErrMultiCropUnavailable.
  static bool IsValidCrop(const TArray<Rect>& inRects, SInt16 inIndex);

  // The class-wide list, in the order trackers were made. A tracker joins it
  // when made and leaves it when deleted.
  static void AddToTrackerList(CRectTracker* inTracker);
  static void RemoveFromTrackerList(CRectTracker* inTracker);

 protected:
  LCommander* mCommander;
};

class CMultiPolyTracker : public CMultiRectTracker {
 public:
  // Throws kErrMultiCropUnavailable.
  CMultiPolyTracker(LView* inView, LCommander* inCommander);
  ~CMultiPolyTracker() override;
};
