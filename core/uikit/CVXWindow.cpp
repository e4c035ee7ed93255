/*
 * Adapts the class library's windows and controls to the Carbon event system. Initialize creates
 * two window groups, which the constructor uses to sort regular and floating windows, so it has to
 * run before windows that are to be grouped. FinishCreate attaches the window's event handlers and
 * gives each pane with a system control a CVXControlHandler, which turns the control's draw event
 * into a draw of the pane. Mouse events are offered to the top commander's attachments first, and
 * clicks on the close or zoom box are swallowed while a modal window lies in front.
 */
#include "core/uikit/CVXWindow.h"

#include "core/base/BundleResources.h"
#include "core/base/WindowPlacement.h"
#include "core/twain/HostQuirks.h"
#include "core/uikit/CocoaBridge.h"
#include "platform/classlib/LControl.h"
#include "platform/classlib/LMenuController.h"
#include "platform/classlib/UDesktop.h"
#include "platform/events/Events.h"
#include "platform/windowmgr/Controls.h"

// Shared by the windows of this class. The groups are null before Initialize and after Terminate,
// and a window constructed then stays in its default group.
WindowGroupRef CVXWindow::sMainWindowGroup = nullptr;
WindowGroupRef CVXWindow::sFloatingWindowGroup = nullptr;
Boolean CVXWindow::sClickInContent = false;

namespace {

// Alert, movable alert, modal and movable modal.
bool IsModalClass(WindowRef window) {
  WindowClass windowClass = 0;
  // The system numbers the four modal classes below the floating class, so one comparison covers
  // them. A null window or a failed query counts as not modal.
  return window && GetWindowClass(window, &windowClass) == noErr &&
         windowClass < kFloatingWindowClass;
}

// Puts the menu controller's menu into its control while the control draws.
class StPopupMenuSetter {
 public:
  StPopupMenuSetter(ControlRef control, MenuRef menu)
      : control_(control), saved_(GetControlPopupMenuHandle(control)) {
    SetControlPopupMenuHandle(control_, menu);
  }
  ~StPopupMenuSetter() { SetControlPopupMenuHandle(control_, saved_); }
  StPopupMenuSetter(const StPopupMenuSetter&) = delete;
  StPopupMenuSetter& operator=(const StPopupMenuSetter&) = delete;

 private:
  ControlRef control_;
  MenuRef saved_;
};

bool IsTabs(ControlRef control) {
  ControlKind kind{};
  return control && GetControlKind(control, &kind) == noErr && kind.kind == kControlKindTabs;
}

}  // namespace

// Control handlers.

CVXControlHandler::CVXControlHandler(LPane* inPane, ControlRef inControl) : mPane(inPane) {
  if (!inControl) return;
  mDrawHandler.Install(GetControlEventTarget(inControl), this, &CVXControlHandler::ControlDraw,
                       kEventClassControl, kEventControlDraw);
  if (IsTabs(inControl))
    mTrackHandler.Install(GetControlEventTarget(inControl), this,
                          &CVXControlHandler::HandleTrackTabs, kEventClassControl,
                          kEventControlTrack);
}

OSStatus CVXControlHandler::ControlDraw(EventHandlerCallRef inCallRef, EventRef inEvent) {
  StCurResAndSetVXResFile resources;
  // Drawing the pane can make its control send the draw event again. Answering that inner event as
  // not handled lets the control's standard drawing run instead of recursing into the pane.
  if (mDrawing || !mPane) return eventNotHandledErr;
  LView* super = mPane->GetSuperView();
  ControlRef control = nullptr;
  ControlPartCode part = 0;
  GetEventParameter(inEvent, kEventParamDirectObject, typeControlRef, nullptr, sizeof control,
                    nullptr, &control);
  GetEventParameter(inEvent, kEventParamControlPart, typeControlPartCode, nullptr, sizeof part,
                    nullptr, &part);
  if (!super || !control) return eventNotHandledErr;

  // A control that already holds the controller's menu can draw itself. Otherwise the menu is lent
  // to it and the next handler is called from here, while setter is alive, because returning
  // eventNotHandledErr would restore the old menu before the drawing took place.
  if (auto* menuController = dynamic_cast<LMenuController*>(mPane)) {
    if (GetControlPopupMenuHandle(control) == menuController->GetMacMenuH())
      return eventNotHandledErr;
    StPopupMenuSetter setter(control, menuController->GetMacMenuH());
    return CallNextEventHandler(inCallRef, inEvent);
  }
  // While the mouse is tracked in a tab control whose window has a user constant of 0, the
  // standard drawing is used and the pane is bypassed.
  if (IsTabs(control) && mTrackingTabs) {
    LWindow* owner = LWindow::FetchWindowObject(GetControlOwner(control));
    if (owner && owner->GetUserCon() == 0) return eventNotHandledErr;
  }
  mDrawing = true;
  try {
    mPane->Draw(nullptr);
  } catch (...) {
    // The flag must be cleared on a throw too, or each later draw event would be taken for a
    // nested one and the pane would not be drawn from here again.
    mDrawing = false;
    throw;
  }
  mDrawing = false;
  return noErr;
}

// The next handler does the whole tracking before it returns, so draw events sent meanwhile find
// mTrackingTabs set. It is cleared on both ways out.
OSStatus CVXControlHandler::HandleTrackTabs(EventHandlerCallRef inCallRef, EventRef inEvent) {
  ControlPartCode part = 0;
  GetEventParameter(inEvent, kEventParamControlPart, typeControlPartCode, nullptr, sizeof part,
                    nullptr, &part);
  mTrackingTabs = true;
  OSStatus status;
  try {
    status = CallNextEventHandler(inCallRef, inEvent);
  } catch (...) {
    mTrackingTabs = false;
    throw;
  }
  mTrackingTabs = false;
  return status;
}

// Groups and the event pump.

void CVXWindow::Initialize() {
  Boolean cocoa = IsCocoaClient();
  // Each new group copies the attributes of the system group for its class. The pointer is nulled
  // first, so a failed creation leaves null, which the constructor tests for.
  WindowGroupAttributes attributes = 0;
  GetWindowGroupAttributes(GetWindowGroupOfClass(kDocumentWindowClass), &attributes);
  sMainWindowGroup = nullptr;
  CreateWindowGroup(attributes, &sMainWindowGroup);
  // The parent group decides the layer: regular windows go with the floating windows in a Cocoa
  // client and with the movable modal ones elsewhere.
  SetWindowGroupParent(sMainWindowGroup, GetWindowGroupOfClass(cocoa ? kFloatingWindowClass
                                                                     : kMovableModalWindowClass));
  attributes = 0;
  GetWindowGroupAttributes(GetWindowGroupOfClass(kFloatingWindowClass), &attributes);
  sFloatingWindowGroup = nullptr;
  CreateWindowGroup(attributes, &sFloatingWindowGroup);
  SetWindowGroupParent(sFloatingWindowGroup, GetWindowGroupOfClass(kMovableModalWindowClass));
  // Both groups can share a parent, so their order is set explicitly: regular windows stay behind
  // floating ones.
  SendWindowGroupBehind(sMainWindowGroup, sFloatingWindowGroup);
}

void CVXWindow::Terminate() {
  sClickInContent = false;
  // A disabled source leaves no group behind: each enable makes its own.
  for (WindowGroupRef* group : {&sMainWindowGroup, &sFloatingWindowGroup}) {
    if (*group) ReleaseWindowGroup(*group);
    *group = nullptr;
  }
}

Boolean CVXWindow::IsClickContent() { return sClickInContent; }

// Handles at most one event and waits no longer than a millisecond, so a long task can call it
// repeatedly to stay responsive. The event is taken off the queue and is therefore released here
// after dispatch.
void CVXWindow::ProcessEvent() {
  StCurResAndSetVXResFile resources;
  EventTargetRef target = GetEventDispatcherTarget();
  EventRef event = nullptr;
  if (ReceiveNextEvent(0, nullptr, kEventDurationMillisecond, true, &event) != noErr || !event)
    return;
  // A window closed by this event (a Cancel during a progress update) is
  // deleted only when the outermost dispatch ends: nothing here touches it.
  SendEventToEventTarget(event, target);
  ReleaseEvent(event);
}

// On resume the top regular window joins the system's document group, but only if no visible
// window is there already. On suspend it goes back to the main group, provided that group exists.
void CVXWindow::SuspendResume(Boolean inResume) {
  LWindow* top = UDesktop::FetchTopRegular();
  if (!top) return;
  WindowGroupRef documents = GetWindowGroupOfClass(kDocumentWindowClass);
  if (inResume) {
    if (CountWindowGroupContents(documents, kWindowGroupContentsVisible) == 0)
      SetWindowGroup(top->GetMacWindow(), documents);
  } else if (sMainWindowGroup) {
    SetWindowGroup(top->GetMacWindow(), sMainWindowGroup);
  }
}

// The window.

CVXWindow::CVXWindow(LStream* inStream) : LWindow(inStream) {
  if (HasAttribute(windAttr_Regular) && sMainWindowGroup) {
    SetWindowGroup(mMacWindow, sMainWindowGroup);
  } else if (HasAttribute(windAttr_Floating) && sFloatingWindowGroup) {
    SetWindowGroup(mMacWindow, sFloatingWindowGroup);
  }
  ChangeWindowAttributes(mMacWindow, kWindowNoAttributes, kWindowCollapseBoxAttribute);
  // The system window and the class library each keep their own attributes, so the collapse box is
  // removed from both to keep them in agreement.
  mAttributes &= ~static_cast<UInt32>(windAttr_CollapseBox);
  SetWindowKind(mMacWindow, kVXWindowKind);
}

// The control handlers go first: they hold pointers to panes, which the base class destroys after
// this body. The window's own handlers call into this object and so are removed before it is gone.
CVXWindow::~CVXWindow() {
  for (ArrayIndexT i = 1; i <= mControlHandlers.GetCount(); ++i) delete mControlHandlers[i];
  mControlHandlers.RemoveAllItemsAfter(0);
  mCloseHandler.Remove();
  mZoomHandler.Remove();
  mDragHandler.Remove();
  mMouseDownHandler.Remove();
  mMouseUpHandler.Remove();
}

void CVXWindow::FinishCreate() {
  LWindow::FinishCreate();
  EventTargetRef target = GetWindowEventTarget(mMacWindow);
  mCloseHandler.Install(target, this, &CVXWindow::ClickCloseRgn, kEventClassWindow,
                        kEventWindowClickCloseRgn);
  mZoomHandler.Install(target, this, &CVXWindow::ClickZoomRgn, kEventClassWindow,
                       kEventWindowClickZoomRgn);
  mDragHandler.Install(target, this, &CVXWindow::ClickDragRgn, kEventClassWindow,
                       kEventWindowClickDragRgn);
  mMouseDownHandler.Install(target, this, &CVXWindow::HandleMouseDown, kEventClassMouse,
                            kEventMouseDown);
  mMouseUpHandler.Install(target, this, &CVXWindow::HandleMouseUp, kEventClassMouse, kEventMouseUp);
  // Comes last and starts at the window itself, which is a view, so the walk covers the panes
  // present now. Panes added later get no handler from this call.
  SetControlHandleres(this);
}

// Goes through the subpanes first, then looks at the pane itself. Panes without a system control
// are passed over, and mControlHandlers owns the handlers until the destructor deletes them.
void CVXWindow::SetControlHandleres(LPane* inPane) {
  if (auto* view = dynamic_cast<LView*>(inPane)) {
    TArray<LPane*>& subPanes = view->GetSubPanes();
    for (ArrayIndexT i = 1; i <= subPanes.GetCount(); ++i) SetControlHandleres(subPanes[i]);
  }
  auto* controlPane = dynamic_cast<LControlPane*>(inPane);
  if (!controlPane || !controlPane->GetMacControl()) return;
  mControlHandlers.AddItem(new CVXControlHandler(inPane, controlPane->GetMacControl()));
}

// The window is moved onto the screen while still hidden, so the user does not see it jump; one
// already visible keeps its place.
void CVXWindow::Show() {
  if (!IsVisible()) MoveWindowInsertInScreen(mMacWindow, nullptr, nullptr, true);
  LWindow::Show();
}

void CVXWindow::Activate() {
  StCurResAndSetVXResFile resources;
  WindowRef front = ::FrontWindow();
  // A regular window must not become active under a modal one. If the system has activated it
  // regardless, that is undone and the class library's activation is skipped.
  if (HasAttribute(windAttr_Regular) && (UDesktop::FetchTopModal() || IsModalClass(front))) {
    if (IsWindowActive(mMacWindow)) ActivateWindow(mMacWindow, false);
    return;
  }
  LWindow::Activate();
  if (!HasAttribute(windAttr_Floating) || !front) return;
  // Activating a floating window should not make the document look inactive, so the first visible
  // regular window behind the front one is activated as well. The search stops there, leaving
  // those further back as they are.
  for (WindowRef w = GetNextWindow(front); w; w = GetNextWindow(w)) {
    LWindow* window = LWindow::FetchWindowObject(w);
    if (!IsWindowVisible(w) || !window || !window->HasAttribute(windAttr_Regular)) continue;
    if (!IsWindowActive(w)) ActivateWindow(w, true);
    break;
  }
}

void CVXWindow::Draw(RgnHandle inSuperDrawRgn) {
  StCurResAndSetVXResFile resources;
  LWindow::Draw(inSuperDrawRgn);
}

void CVXWindow::ShowSelf() {
  LWindow::ShowSelf();
  // Registered once shown and unregistered in HideSelf, so the two calls stay paired over repeated
  // showing and hiding.
  RegisterCocoaWindow(mMacWindow);
}

void CVXWindow::HideSelf() {
  LWindow::HideSelf();
  UnregisterCocoaWindow(mMacWindow);
}

void CVXWindow::DeactivateSelf() {
  StCurResAndSetVXResFile resources;
  LWindow::DeactivateSelf();
}

void CVXWindow::AdjustContentMouse(Point inPortPt, const EventRecord& inMacEvent,
                                   RgnHandle ioMouseRgn) {
  // An inactive or disabled window leaves the cursor as it is.
  if (!IsActive() || !IsEnabled()) return;
  StCurResAndSetVXResFile resources;
  LWindow::AdjustContentMouse(inPortPt, inMacEvent, ioMouseRgn);
}

Boolean CVXWindow::IsFrontModalWindow() const {
  // The walk runs from the front and stops at this window, so its own class does not count and
  // modal windows behind it do not block it.
  for (WindowRef w = ::FrontWindow(); w && w != mMacWindow; w = GetNextWindow(w))
    if (IsModalClass(w)) return true;
  return false;
}

void CVXWindow::ClickInContent(const EventRecord& inEvent) {
  StCurResAndSetVXResFile resources;
  sClickInContent = true;
  try {
    if (LCommander* top = LCommander::GetTopCommander()) {
      EventRecord copy = inEvent;
      // Attachments see the click first and can veto it by making the call return false. They get
      // a copy because the parameter is writable while inEvent is const. IsClickContent answers
      // true throughout, and the flag is cleared even on a throw.
      if (top->ExecuteAttachments(msg_Event, &copy)) LWindow::ClickInContent(inEvent);
    }
  } catch (...) {
    sClickInContent = false;
    throw;
  }
  sClickInContent = false;
}

OSStatus CVXWindow::PassMouseToAttachments(EventRef inEvent) {
  StCurResAndSetVXResFile resources;
  EventRecord record{};
  ConvertEventRefToEventRecord(inEvent, &record);
  LCommander* top = LCommander::GetTopCommander();
  // A veto by an attachment returns noErr, which ends the event here; otherwise eventNotHandledErr
  // lets it travel on to normal click handling.
  if (top && !top->ExecuteAttachments(msg_Event, &record)) return noErr;
  return eventNotHandledErr;
}

OSStatus CVXWindow::HandleMouseDown(EventHandlerCallRef, EventRef inEvent) {
  return PassMouseToAttachments(inEvent);
}

OSStatus CVXWindow::HandleMouseUp(EventHandlerCallRef, EventRef inEvent) {
  return PassMouseToAttachments(inEvent);
}

OSStatus CVXWindow::ClickCloseRgn(EventHandlerCallRef, EventRef inEvent) {
  StCurResAndSetVXResFile resources;
  // Returning noErr counts the click as handled, so the window cannot be closed from under a modal
  // window in front of it.
  if (IsFrontModalWindow()) return noErr;
  EventRecord record{};
  ConvertEventRefToEventRecord(inEvent, &record);
  // The close-box event has no record form: it is a click where it says.
  record.what = mouseDown;
  GetEventParameter(inEvent, kEventParamMouseLocation, typeQDPoint, nullptr, sizeof record.where,
                    nullptr, &record.where);
  // Where this host quirk applies, closing counts as a content click, so IsClickContent answers
  // true while ClickInGoAway runs. Otherwise the flag is not touched here.
  bool flagClick = tpm::IsPermitted(kAskFireworksResFile, nullptr);
  if (flagClick) sClickInContent = true;
  try {
    ClickInGoAway(record);
  } catch (...) {
    if (flagClick) sClickInContent = false;
    throw;
  }
  if (flagClick) sClickInContent = false;
  return noErr;
}

OSStatus CVXWindow::ClickZoomRgn(EventHandlerCallRef inCallRef, EventRef inEvent) {
  if (IsFrontModalWindow()) return noErr;
  return CallNextEventHandler(inCallRef, inEvent);
}

OSStatus CVXWindow::ClickDragRgn(EventHandlerCallRef, EventRef) {
  // If the button is already up when the event arrives, the click is swallowed so that no drag
  // begins without a pressed button; while it is held, the standard handler drags the window.
  return StillDown() ? eventNotHandledErr : noErr;
}
