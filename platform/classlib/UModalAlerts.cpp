#include "platform/classlib/UModalAlerts.h"

#include "platform/classlib/LEventDispatcher.h"
#include "platform/classlib/LPeriodical.h"
#include "platform/classlib/LWindow.h"
#include "platform/events/Session.h"

namespace {

Boolean StandardFilter(DialogRef, EventRecord* event, DialogItemIndex*) {
  if (event) UModalAlerts::ProcessModalEvent(*event);
  return false;
}

}  // namespace

Boolean UModalAlerts::ProcessModalEvent(EventRecord& event) {
  switch (event.what) {
    case activateEvt:
      kit::HandleStandardEvent(event);
      return true;
    case updateEvt:
      if (LWindow* w = LWindow::FetchWindowObject(reinterpret_cast<WindowRef>(event.message)))
        w->UpdatePort();
      return true;
    case nullEvent:
      LPeriodical::DevoteTimeToRepeaters(event);
      return false;
    default:
      return false;
  }
}

ModalFilterUPP UModalAlerts::GetModalEventFilter() { return &StandardFilter; }
