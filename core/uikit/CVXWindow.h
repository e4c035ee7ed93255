// The base of every driver window that is not a dialog box.
//
// Driver windows live in two window groups of their own (regular and
// floating), carry window kind 19999 and no collapse box, and run their
// drawing, activation and click handling with the framework's resource file
// current, whatever file the host has current. Mouse events and content
// clicks reach the top commander's attachments (message 810) first, so help
// tags, busy shields and the edit-field confirmation can see or swallow
// them.
//
// The groups and the content-click flag are class statics: one set for the
// process, used on the main thread only.
#pragma once

#include "platform/classlib/LWindow.h"
#include "platform/classlib/TArray.h"
#include "platform/classlib/TEventHandler.h"

constexpr SInt16 kVXWindowKind = 19999;

// Draws a system control's pane through the class library, and lets the
// system draw tabs while they are tracked.
class CVXControlHandler {
 public:
  CVXControlHandler(LPane* inPane, ControlRef inControl);
  ~CVXControlHandler() = default;
  CVXControlHandler(const CVXControlHandler&) = delete;
  CVXControlHandler& operator=(const CVXControlHandler&) = delete;

  OSStatus ControlDraw(EventHandlerCallRef inCallRef, EventRef inEvent);
  OSStatus HandleTrackTabs(EventHandlerCallRef inCallRef, EventRef inEvent);

 private:
  LPane* mPane;
  Boolean mDrawing = false;
  Boolean mTrackingTabs = false;
  TEventHandler<CVXControlHandler> mDrawHandler;
  TEventHandler<CVXControlHandler> mTrackHandler;
};

class CVXWindow : public LWindow {
 public:
  static constexpr ClassIDT class_ID = Fcc("VXwd");

  // Makes the two driver groups; each call replaces the previous ones.
  static void Initialize();
  // Releases the two groups (their windows go to the groups' parents).
  static void Terminate();
  // Handles at most one pending event, waiting at most 0.001 s for it. Long
  // operations call it to keep the screen alive.
  static void ProcessEvent();
  static Boolean IsClickContent();
  static void SuspendResume(Boolean inResume);

  static WindowGroupRef GetMainWindowGroup() { return sMainWindowGroup; }
  static WindowGroupRef GetFloatingWindowGroup() { return sFloatingWindowGroup; }

  explicit CVXWindow(LStream* inStream);
  ~CVXWindow() override;

  void FinishCreate() override;
  void Show() override;
  void Activate() override;
  void Draw(RgnHandle inSuperDrawRgn) override;
  void ClickInContent(const EventRecord& inEvent) override;
  // Only an active, enabled window sets the cursor; another leaves it alone.
  void AdjustContentMouse(Point inPortPt, const EventRecord& inMacEvent,
                          RgnHandle ioMouseRgn) override;

  Boolean IsFrontModalWindow() const;
  void SetControlHandleres(LPane* inPane);

  OSStatus ClickCloseRgn(EventHandlerCallRef inCallRef, EventRef inEvent);
  OSStatus ClickZoomRgn(EventHandlerCallRef inCallRef, EventRef inEvent);
  OSStatus ClickDragRgn(EventHandlerCallRef inCallRef, EventRef inEvent);
  OSStatus HandleMouseDown(EventHandlerCallRef inCallRef, EventRef inEvent);
  OSStatus HandleMouseUp(EventHandlerCallRef inCallRef, EventRef inEvent);

 protected:
  void ShowSelf() override;
  void HideSelf() override;
  void DeactivateSelf() override;

 private:
  OSStatus PassMouseToAttachments(EventRef inEvent);

  TEventHandler<CVXWindow> mCloseHandler;
  TEventHandler<CVXWindow> mZoomHandler;
  TEventHandler<CVXWindow> mDragHandler;
  TEventHandler<CVXWindow> mMouseDownHandler;
  TEventHandler<CVXWindow> mMouseUpHandler;
  TArray<CVXControlHandler*> mControlHandlers;

  static WindowGroupRef sMainWindowGroup;
  static WindowGroupRef sFloatingWindowGroup;
  static Boolean sClickInContent;
};
