/*
 * Keeps the process-wide list of crop trackers and answers questions that span it: which tracker
 * lies under a point, which cursor to show, and who loses focus. The constructors throw, so the
 * list fills only through AddToTrackerList. Cursor choice goes through FindTracker, which converts
 * a port point to image coordinates before testing it.
 */
#include "core/multicrop/CMultiRectTracker.h"

#include "platform/classlib/LException.h"
#include "platform/classlib/LView.h"
#include "platform/events/Events.h"
#include "platform/quickdraw/Cursors.h"

namespace {

TArray<CRectTracker*>& TrackerList() {
  static TArray<CRectTracker*> list;
  return list;
}

// Left and top edges count as inside, right and bottom do not, so touching rectangles never both
// claim a point.
bool PointIn(const SPoint32& p, const Rect& r) {
  return p.h >= r.left && p.h < r.right && p.v >= r.top && p.v < r.bottom;
}

}  // namespace

void ThrowMultiCropUnavailable() {
  throw LException(kErrMultiCropUnavailable, "multi-crop scanning is not available");
}

CMultiRectTracker::CMultiRectTracker(LView* inView, LCommander* inCommander)
    : CRectTracker(inView), mCommander(inCommander) {
  ThrowMultiCropUnavailable();
}

CMultiRectTracker::~CMultiRectTracker() { RemoveFromTrackerList(this); }

CRectTracker* CMultiRectTracker::FindTracker(LView* inView, Point inPortPoint) {
  if (!inView) return nullptr;
  Point local = inPortPoint;
  inView->PortToLocalPoint(local);
  SPoint32 at;
  inView->LocalToImagePoint(local, at);
  TArray<CRectTracker*>& list = TrackerList();
  CRectTracker* found = nullptr;
  for (ArrayIndexT i = 1; i <= list.GetCount(); ++i) {
    CRectTracker* tracker = list[i];
    if (tracker->mView != inView) continue;
    bool onHandle = false;
    for (const Rect& handle : tracker->mHandles) onHandle = onHandle || PointIn(at, handle);
    // If trackers 1, 2 and 3 all have a handle here but only 2 and 3 contain the point in their
    // selections, 3 wins.
    if (onHandle && (!found || PointIn(at, tracker->mSelRect))) found = tracker;
  }
  for (ArrayIndexT i = 1; !found && i <= list.GetCount(); ++i) {
    CRectTracker* tracker = list[i];
    if (tracker->mView == inView && PointIn(at, tracker->mSelRect)) found = tracker;
  }
  return found;
}

void CMultiRectTracker::AdjustCursorAll(LView* inView, Point inPortPoint) {
  CRectTracker* tracker = FindTracker(inView, inPortPoint);
  if (tracker && tracker->AdjustCursor(inPortPoint)) return;
  // Also reached when a tracker was found but its AdjustCursor returned false.
  Cursor arrow;
  SetCursor(GetQDGlobalsArrow(&arrow));
}

void CMultiRectTracker::UnfocusAll() {
  if (GetCurrentKeyModifiers() & shiftKey) return;
  TArray<CRectTracker*>& list = TrackerList();
  for (ArrayIndexT i = 1; i <= list.GetCount(); ++i) list[i]->SetFocus(false);
}

bool CMultiRectTracker::IsValidCrop(const TArray<Rect>&, SInt16) { ThrowMultiCropUnavailable(); }

void CMultiRectTracker::AddToTrackerList(CRectTracker* inTracker) {
  // Null and repeated trackers are dropped, so one Remove is enough to take a tracker out.
  if (inTracker && !TrackerList().ContainsItem(inTracker)) TrackerList().AddItem(inTracker);
}

void CMultiRectTracker::RemoveFromTrackerList(CRectTracker* inTracker) {
  TrackerList().Remove(inTracker);
}

CMultiPolyTracker::CMultiPolyTracker(LView* inView, LCommander* inCommander)
    : CMultiRectTracker(inView, inCommander) {}

CMultiPolyTracker::~CMultiPolyTracker() = default;
