// The window list: windows of classes 1-6 in window groups, on a virtual
// 1440x900 screen with a 22-pixel menu bar.
//
// A window's bounds are its content, in global coordinates; movable classes
// (movable alert, movable modal, floating, document) have a 22-pixel title
// bar above it holding, when the attributes ask for them, a close box at the
// left and a zoom box after it. Alert and modal windows have no title bar.
//
// Groups form a tree with ordered siblings, front to back. The system groups
// are children of the root, one per class, front to back: alert, movable
// alert, modal, movable modal, floating, document. The z-order walks the tree
// depth first: a group's own windows stand in front of its child groups, so
// a movable-modal dialog stays in front of groups made children of the
// movable-modal group. A new window goes to the front of its class's group.
//
// Activation here is only the window's highlight (ActivateWindow); which
// windows the class library activates is decided by UDesktop.
#pragma once

#include "platform/MacTypes.h"
#include "platform/windowmgr/Ports.h"

using WindowPtr = WindowRef;
using WindowGroupRef = struct OpaqueWindowGroupRef*;
using WindowClass = UInt32;
using WindowAttributes = UInt32;
using WindowGroupAttributes = UInt32;
using WindowGroupContentOptions = UInt32;
using WindowPartCode = SInt16;
using WindowRegionCode = UInt16;
using ItemCount = unsigned long;
using SRefCon = long;

enum : WindowClass {
  kAlertWindowClass = 1,
  kMovableAlertWindowClass = 2,
  kModalWindowClass = 3,
  kMovableModalWindowClass = 4,
  kFloatingWindowClass = 5,
  kDocumentWindowClass = 6,
};

enum : WindowAttributes {
  kWindowNoAttributes = 0,
  kWindowCloseBoxAttribute = 1,
  kWindowHorizontalZoomAttribute = 2,
  kWindowVerticalZoomAttribute = 4,
  kWindowFullZoomAttribute = 6,
  kWindowCollapseBoxAttribute = 8,
  kWindowResizableAttribute = 16,
};

enum : WindowPartCode {
  inDesk = 0,
  inNoWindow = 0,
  inMenuBar = 1,
  inContent = 3,
  inDrag = 4,
  inGoAway = 6,
  inZoomIn = 7,
  inZoomOut = 8,
};

enum : WindowRegionCode {
  kWindowTitleBarRgn = 0,
  kWindowStructureRgn = 32,
  kWindowContentRgn = 33,
};

enum : WindowGroupAttributes {
  kWindowGroupAttrSelectAsLayer = 1,
  kWindowGroupAttrMoveTogether = 2,
  kWindowGroupAttrLayerTogether = 4,
  kWindowGroupAttrSharedActivation = 8,
  kWindowGroupAttrHideOnCollapse = 16,
};

enum : WindowGroupContentOptions {
  kWindowGroupContentsReturnWindows = 1,
  kWindowGroupContentsRecurse = 2,
  kWindowGroupContentsVisible = 4,
};

enum : SInt16 { kDialogWindowKind = 2, kApplicationWindowKind = 8 };

using WindowActivationScope = UInt32;
enum : WindowActivationScope {
  kWindowActivationScopeNone = 0,
  kWindowActivationScopeIndependent = 1,
  kWindowActivationScopeAll = 2,
};

enum : OSStatus { errInvalidWindowRef = -5600, errInvalidWindowGroupRef = -5616 };

// Classes other than 1-6 throw kit::Unsupported. The window starts hidden
// and inactive, kind 8, in front of its class's group.
OSStatus CreateNewWindow(WindowClass windowClass, WindowAttributes attributes,
                         const Rect* contentBounds, WindowRef* outWindow);
void DisposeWindow(WindowRef window);

void ShowWindow(WindowRef window);
void HideWindow(WindowRef window);
Boolean IsWindowVisible(WindowRef window);
// To the front of its group, and highlighted.
void SelectWindow(WindowRef window);
void BringToFront(WindowRef window);
// Directly behind behindWindow when both are in one group; null sends it to
// the back of its group.
void SendBehind(WindowRef window, WindowRef behindWindow);

// The frontmost visible window of any class, or null.
WindowRef FrontWindow();
// The frontmost visible window that is not floating, or null.
WindowRef FrontNonFloatingWindow();
// Every window, visible or not, front to back.
WindowRef GetWindowList();
WindowRef GetNextWindow(WindowRef window);

OSStatus GetWindowClass(WindowRef window, WindowClass* outClass);
// A window of another class keeps its place when it is in a group made by
// CreateWindowGroup; in its old class's own group it moves to the front of
// the new class's. Classes other than 1-6 throw kit::Unsupported.
OSStatus HIWindowChangeClass(WindowRef window, WindowClass windowClass);
// Which windows' activation the window shares: floating windows start with
// none, the others with all. Recorded for the class library; the highlight
// is still ActivateWindow's.
OSStatus SetWindowActivationScope(WindowRef window, WindowActivationScope scope);
OSStatus GetWindowActivationScope(WindowRef window, WindowActivationScope* outScope);
OSStatus GetWindowAttributes(WindowRef window, WindowAttributes* outAttributes);
OSStatus ChangeWindowAttributes(WindowRef window, WindowAttributes setThese,
                                WindowAttributes clearThese);
void SetWindowKind(WindowRef window, SInt16 kind);
SInt16 GetWindowKind(WindowRef window);
OSStatus ActivateWindow(WindowRef window, Boolean activate);
Boolean IsWindowActive(WindowRef window);
void SetWTitle(WindowRef window, ConstStr255Param title);
void GetWTitle(WindowRef window, Str255 title);
void SetWRefCon(WindowRef window, SRefCon refCon);
SRefCon GetWRefCon(WindowRef window);

// Content, structure (content plus title bar) or title bar, global. A window
// without a title bar has an empty one along its content's top edge.
OSStatus GetWindowBounds(WindowRef window, WindowRegionCode region, Rect* bounds);
// Content bounds only; other regions give paramErr.
OSStatus SetWindowBounds(WindowRef window, WindowRegionCode region, const Rect* bounds);
// Moves the content's top left to (h, v).
void MoveWindow(WindowRef window, SInt16 h, SInt16 v, Boolean front);
void SizeWindow(WindowRef window, SInt16 width, SInt16 height, Boolean update);

// Which window (outWindow, null for none) and which part lies under a global point.
WindowPartCode FindWindow(Point where, WindowRef* outWindow);

// Follow the mouse from a press in the close box (TrackGoAway) or the zoom
// box (TrackBox) until its button is up: true when it is released inside
// that box. A window without the box answers false without tracking.
Boolean TrackGoAway(WindowRef window, Point startPoint);
Boolean TrackBox(WindowRef window, Point startPoint, WindowPartCode part);

// The floating layer, as a host hides it while another application is in
// front. HideFloatingWindows hides every visible floating window (class 5);
// ShowFloatingWindows shows again those it hid, and no others. Hidden ones
// are not visible to FindWindow, FrontWindow, activation or the screen.
// AreFloatingWindowsVisible is false from a hide until the next show.
OSStatus ShowFloatingWindows();
OSStatus HideFloatingWindows();
Boolean AreFloatingWindowsVisible();

// The screen below the menu bar.
OSStatus GetAvailableWindowPositioningBounds(GDHandle device, Rect* bounds);

OSStatus CreateWindowGroup(WindowGroupAttributes attributes, WindowGroupRef* outGroup);
OSStatus RetainWindowGroup(WindowGroupRef group);
// A group released by its last holder leaves the tree; its windows and
// child groups move to its parent. System groups are never released.
OSStatus ReleaseWindowGroup(WindowGroupRef group);
WindowGroupRef GetWindowGroupOfClass(WindowClass windowClass);
WindowGroupRef GetRootWindowGroup();
// Makes the group the frontmost child of parent.
OSStatus SetWindowGroupParent(WindowGroupRef group, WindowGroupRef parent);
WindowGroupRef GetWindowGroupParent(WindowGroupRef group);
// Puts group directly behind behindGroup; both must have the same parent.
// A null behindGroup sends it to the back of its siblings.
OSStatus SendWindowGroupBehind(WindowGroupRef group, WindowGroupRef behindGroup);
// Moves the window to the front of group.
OSStatus SetWindowGroup(WindowRef window, WindowGroupRef group);
WindowGroupRef GetWindowGroup(WindowRef window);
OSStatus GetWindowGroupAttributes(WindowGroupRef group, WindowGroupAttributes* outAttributes);
ItemCount CountWindowGroupContents(WindowGroupRef group, WindowGroupContentOptions options);

namespace kit {

constexpr SInt16 kScreenWidth = 1440;
constexpr SInt16 kScreenHeight = 900;
constexpr SInt16 kMenuBarHeight = 22;
constexpr SInt16 kTitleBarHeight = 22;

// Whether windows of the class have a title bar.
bool HasTitleBar(WindowClass windowClass);
// Where the title bar's boxes lie for a window (global); empty when absent.
Rect CloseBoxBounds(WindowRef window);
Rect ZoomBoxBounds(WindowRef window);

// The class-library object that owns a window, and how to dispose of it
// when the session is reset (windows left open by a test).
void SetWindowOwner(WindowRef window, void* owner, void (*dispose)(void* owner));
void* GetWindowOwner(WindowRef window);

}  // namespace kit
