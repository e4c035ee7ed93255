// Windows: the outermost view of a window of the window list, and a
// commander.
//
// A window is built from a layout by id (CreateWindow) under a commander
// (the top commander when none is given); a layout's root that names no
// pane id takes the layout id, by which FindWindowByID finds it. It starts
// hidden and inactive unless its layout says visible. Which windows are
// active is UDesktop's rule: the front window that is not floating, and the
// floating windows while no modal window is up.
//
// Closing (DoClose) hides the window and takes it out of the list at once;
// during an event dispatch the object itself is deleted when the dispatch
// ends, so code still running for the event (the control that was clicked,
// the attachment that sent the close) never runs on a deleted object.
#pragma once

#include <string>

#include "platform/classlib/LCommander.h"
#include "platform/classlib/LView.h"
#include "platform/windowmgr/Windows.h"

// The class library's window attributes. Collapse box (8) is the window
// list's own attribute, passed through.
enum : UInt32 {
  windAttr_Modal = 0x80000000,
  windAttr_Floating = 0x40000000,
  windAttr_Regular = 0x20000000,
  windAttr_CloseBox = 0x10000000,
  windAttr_TitleBar = 0x08000000,
  windAttr_Resizable = 0x04000000,
  windAttr_SizeBox = 0x02000000,
  windAttr_Zoomable = 0x01000000,
  windAttr_Targetable = 0x00800000,
  windAttr_GetSelectClick = 0x00400000,
  windAttr_HideOnSuspend = 0x00200000,
  windAttr_CollapseBox = kWindowCollapseBoxAttribute,
};

class LWindow : public LView, public LCommander {
 public:
  static constexpr ClassIDT class_ID = Fcc("wind");

  // Builds the window of layout 'PPob' id; throws kit::LayoutError when the
  // layout is missing or faulty, or its root is no window.
  static LWindow* CreateWindow(ResIDT layoutID, LCommander* superCommander);
  static LWindow* FetchWindowObject(WindowRef window);
  // The frontmost window (open, not closing) with that pane id.
  static LWindow* FindWindowByID(PaneIDT id);

  // A document window with no attributes, for code that builds one itself.
  LWindow(WindowClass windowClass, UInt32 attributes, const Rect& globalBounds,
          ConstStringPtr title = nullptr);
  explicit LWindow(LStream* inStream);
  ~LWindow() override;

  WindowRef GetMacWindow() const override { return mMacWindow; }
  CGrafPtr GetMacPort() const { return ::GetWindowPort(mMacWindow); }
  // The layout it was built from (0 when built in code).
  ResIDT GetLayoutID() const { return mLayoutID; }

  Boolean HasAttribute(UInt32 attribute) const { return (mAttributes & attribute) != 0; }
  UInt32 GetAttributes() const { return mAttributes; }
  void SetAttribute(UInt32 attribute);
  void ClearAttribute(UInt32 attribute);

  void Show() override;
  void Hide() override;
  // To the front of its layer, and active.
  virtual void Select();
  void Activate() override;
  void Deactivate() override;
  virtual void AttemptClose();
  virtual void DoClose();

  Boolean ObeyCommand(CommandT command, void* ioParam) override;

  virtual void HandleClick(const EventRecord& event, SInt16 part);
  virtual void ClickInContent(const EventRecord& event);
  // A press in the title bar outside its boxes (part inDrag): a drag.
  virtual void ClickInTitleBar(const EventRecord& event, SInt16 part);
  virtual void ClickInDrag(const EventRecord& event);
  // Live resize: while the button is down the content follows the mouse's
  // move from the press, within the minimum and maximum size, and each new
  // size is drawn at once. Windows call it for the presses they take as
  // grow presses (no part of the title bar is one).
  virtual void ClickInGrow(const EventRecord& event);
  // Tracks the close box; released inside, the close command.
  virtual void ClickInGoAway(const EventRecord& event);
  // Tracks the zoom box; released inside, the standard bounds, or back to
  // the bounds the window had before when it is at them already.
  virtual void ClickInZoom(const EventRecord& event, SInt16 part);

  // Content sizes: left and top hold the minimum width and height, right and
  // bottom the maximum (the layout's min-size; the maximum 32767 unless set).
  void GetMinMaxSize(Rect& outSizes) const { outSizes = mMinMaxSize; }
  void SetMinMaxSize(const Rect& sizes) { mMinMaxSize = sizes; }
  // The zoomed bounds on the main screen; true when the window has them now.
  Boolean CalcStandardBounds(Rect& outStdBounds) const;
  // The zoomed bounds on a screen (global): the screen below a title bar,
  // no larger than the maximum size, at the screen's top left.
  virtual void CalcStandardBoundsForScreen(const Rect& screenBounds, Rect& outStdBounds) const;
  // The mouse is over the content with the button up: the deepest pane
  // under the port point adjusts the cursor (AdjustMouse).
  virtual void AdjustContentMouse(Point inPortPt, const EventRecord& inMacEvent,
                                  RgnHandle ioMouseRgn);

  // Draws the invalid region now, when there is one.
  virtual void UpdatePort();
  void Refresh() override;

  void GlobalToPortPoint(Point& ioPoint) const;
  void PortToGlobalPoint(Point& ioPoint) const;
  void GetGlobalBounds(Rect& outBounds) const;  // the content, global
  virtual void DoSetBounds(const Rect& globalBounds);
  void MoveWindowTo(SInt16 left, SInt16 top);
  void MoveWindowBy(SInt16 horizDelta, SInt16 vertDelta);
  void ResizeWindowTo(SInt16 width, SInt16 height);
  void ResizeWindowBy(SInt16 widthDelta, SInt16 heightDelta);

  StringPtr GetDescriptor(Str255 outDescriptor) const override;
  void SetDescriptor(ConstStringPtr title) override;

  // A window has no superview.
  void PutInside(LView*, Boolean = true) override {}

 protected:
  Boolean CanBeOnDuty() const override { return IsActive(); }

  WindowRef mMacWindow = nullptr;
  UInt32 mAttributes = 0;
  ResIDT mLayoutID = 0;
  Rect mMinMaxSize{0, 0, 32767, 32767};

 private:
  void MakeMacWindow(WindowClass windowClass, const Rect& bounds, const std::string& title);
  Rect mUserBounds{0, 0, 0, 0};  // where a zoom back returns; empty until zoomed
  bool mClosing = false;
  bool mAppeared = false;
  bool mShowWhenMade = false;
};

namespace kit {
// Activates and deactivates the class-library windows by UDesktop's rule.
void UpdateActivation();
// A pump pass with the button up: the class-library window whose content
// lies under the mouse adjusts the cursor (AdjustContentMouse); elsewhere
// the cursor is left as it is.
void AdjustCursor();
// The update pass of the pump: every visible window with pending refreshes.
void UpdateWindows();
}  // namespace kit
