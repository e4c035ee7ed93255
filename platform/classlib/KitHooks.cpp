// The class library answers the kit's calls up into it
// (platform/windowmgr/ClassLibraryHooks.h). It fills the table while the
// platform library loads, so every process that has the kit has it filled.

#include "platform/classlib/LAttachment.h"
#include "platform/classlib/LControl.h"
#include "platform/classlib/LEventDispatcher.h"
#include "platform/classlib/LPeriodical.h"
#include "platform/classlib/LWindow.h"
#include "platform/classlib/Script.h"
#include "platform/classlib/StDialogHandler.h"
#include "platform/windowmgr/ClassLibraryHooks.h"

namespace {

WindowRef PaneWindow(LControlPane* pane) { return pane->GetMacWindow(); }

void PaneFrame(LControlPane* pane, Rect& frame) { pane->CalcLocalFrameRect(frame); }

// The default attachable outlives the session's windows and commanders
// unless it is let go of with them.
void SessionEnding() { LAttachable::SetDefaultAttachable(nullptr); }

struct Registration {
  Registration() {
    kit::ClassLibraryHooks hooks;
    hooks.paneWindow = PaneWindow;
    hooks.paneFrame = PaneFrame;
    hooks.controlAt = kit::ControlAt;
    hooks.updateActivation = kit::UpdateActivation;
    hooks.devoteTimeToRepeaters = LPeriodical::DevoteTimeToRepeaters;
    hooks.devoteTimeToIdlers = LPeriodical::DevoteTimeToIdlers;
    hooks.adjustCursor = kit::AdjustCursor;
    hooks.updateWindows = kit::UpdateWindows;
    hooks.handleStandardEvent = kit::HandleStandardEvent;
    hooks.handleWindowRegionClick = kit::HandleWindowRegionClick;
    hooks.handleStandardControlEvent = kit::HandleStandardControlEvent;
    hooks.sessionEnding = SessionEnding;
    hooks.answerDialogAlone = kit::AnswerDialogAlone;
    hooks.playScript = kit::Script::Turn;
    kit::SetClassLibraryHooks(hooks);
  }
} gRegistration;

}  // namespace
