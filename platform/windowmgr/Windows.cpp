/*
 * Keeps the session's windows and window groups: creation and disposal, stacking, visibility,
 * geometry, hit testing and mouse tracking. The session owns both through unique pointers, while
 * the groups' own lists hold plain pointers whose order is the stacking order. Front-to-back order
 * is not stored anywhere; it is worked out afresh by walking the group tree from the root. The
 * session's group list is indexed by window class minus one for the system groups, so groups made
 * later are appended after them. A change to content bounds that alters the size must be followed
 * by resizing the port.
 */
#include "platform/windowmgr/Windows.h"

#include <algorithm>
#include <cstring>

#include "platform/events/CarbonEvents.h"
#include "platform/events/Events.h"
#include "platform/events/FrontEnd.h"
#include "platform/events/Input.h"
#include "platform/events/KitErrors.h"
#include "platform/events/Session.h"
#include "platform/windowmgr/ClassLibraryHooks.h"
#include "platform/windowmgr/MenuBar.h"

using kit::TheSession;

namespace {

// Removes the pointer wherever it occurs and keeps the order of the rest. The object itself is not
// deleted, and an absent item changes nothing.
template <typename T>
void Erase(std::vector<T*>& v, T* item) {
  v.erase(std::remove(v.begin(), v.end(), item), v.end());
}

// Depth first, front to back: a group holding a1 and a2 with a child holding a3, followed by a
// sibling holding b1, gives a1, a2, a3, b1.
void Walk(OpaqueWindowGroupRef* g, std::vector<WindowRef>& out) {
  out.insert(out.end(), g->windows.begin(), g->windows.end());
  for (OpaqueWindowGroupRef* c : g->children) Walk(c, out);
}

// Only compares addresses and never reads through g, so callers can test a null or unknown pointer
// before using its fields.
bool IsGroup(OpaqueWindowGroupRef* g) {
  auto& s = TheSession();
  if (g == s.root.get()) return true;
  for (auto& k : s.groups)
    if (k.get() == g) return true;
  return false;
}

// The bottom and right edges are outside: a box from 58 to 72 holds 71 but not 72. An empty
// rectangle therefore holds no point.
bool Contains(const Rect& r, Point p) {
  return p.v >= r.top && p.v < r.bottom && p.h >= r.left && p.h < r.right;
}

// With a title bar, content starting at 100 gives a structure starting at 78; otherwise the two
// rectangles are equal.
Rect StructureOf(WindowRef w) {
  Rect r = w->content;
  if (kit::HasTitleBar(w->windowClass)) r.top = static_cast<SInt16>(r.top - kit::kTitleBarHeight);
  return r;
}

// Takes only the size from the content and keeps the port's top left, so local coordinates survive
// a resize. The bounds are set before the pixels are sized, since the port is passed on with its
// new dimensions.
void SetPortSize(WindowRef w) {
  Rect& b = w->port.bounds;
  b.bottom = static_cast<SInt16>(b.top + (w->content.bottom - w->content.top));
  b.right = static_cast<SInt16>(b.left + (w->content.right - w->content.left));
  kit::SizePortPixels(w->port);
}

// A 14-pixel square, 4 pixels below the top of the title bar. For content at left 50, top 100 and
// offset 8 it spans 58 to 72 across and 82 to 96 down.
Rect TitleBox(WindowRef w, SInt16 offset) {
  Rect r;
  r.top = static_cast<SInt16>(w->content.top - kit::kTitleBarHeight + 4);
  r.bottom = static_cast<SInt16>(r.top + 14);
  r.left = static_cast<SInt16>(w->content.left + offset);
  r.right = static_cast<SInt16>(r.left + 14);
  return r;
}

}  // namespace

namespace kit {

// A snapshot: later changes to the groups do not alter a list already returned, and its pointers
// do not keep the windows alive.
std::vector<WindowRef> WindowsInOrder() {
  std::vector<WindowRef> out;
  Walk(TheSession().root.get(), out);
  return out;
}

bool HasTitleBar(WindowClass c) {
  return c == kMovableAlertWindowClass || c == kMovableModalWindowClass ||
         c == kFloatingWindowClass || c == kDocumentWindowClass;
}

// The empty rectangle is the signal for "no box": it fails the hit test in FindWindow and makes
// TrackIn answer at once.
Rect CloseBoxBounds(WindowRef w) {
  if (!w || !HasTitleBar(w->windowClass) || !(w->attributes & kWindowCloseBoxAttribute))
    return {0, 0, 0, 0};
  return TitleBox(w, 8);
}

// Full zoom is the horizontal and vertical bits together (2 + 4 = 6), and either one alone passes
// this test.
Rect ZoomBoxBounds(WindowRef w) {
  if (!w || !HasTitleBar(w->windowClass) || !(w->attributes & kWindowFullZoomAttribute))
    return {0, 0, 0, 0};
  return TitleBox(w, 48);
}

// DisposeWindow does not call the dispose procedure; it is only recorded here.
void SetWindowOwner(WindowRef w, void* owner, void (*dispose)(void*)) {
  if (!w) return;
  w->owner = owner;
  w->disposeOwner = dispose;
}

void* GetWindowOwner(WindowRef w) { return w ? w->owner : nullptr; }

}  // namespace kit

OSStatus CreateNewWindow(WindowClass windowClass, WindowAttributes attributes,
                         const Rect* contentBounds, WindowRef* outWindow) {
  // Tested before the pointers, so an unsupported class throws even when an argument is null.
  if (windowClass < kAlertWindowClass || windowClass > kDocumentWindowClass)
    throw kit::Unsupported("CreateNewWindow with window class " + std::to_string(windowClass));
  if (!contentBounds || !outWindow) return paramErr;
  auto& s = TheSession();
  auto w = std::make_unique<OpaqueWindowPtr>();
  w->windowClass = windowClass;
  w->attributes = attributes;
  w->activationScope =
      windowClass == kFloatingWindowClass ? kWindowActivationScopeNone : kWindowActivationScopeAll;
  w->content = *contentBounds;
  w->port.window = w.get();
  // The port starts at local (0, 0); SetPortSize then adds the content's width and height to that
  // origin.
  w->port.bounds = {0, 0, 0, 0};
  SetPortSize(w.get());
  w->target.kind = OpaqueEventTargetRef::Window;
  w->target.object = w.get();
  // System groups are stored in class order from index 0, so a document window (class 6) goes to
  // groups[5].
  OpaqueWindowGroupRef* g = s.groups[windowClass - 1].get();
  w->group = g;
  g->windows.insert(g->windows.begin(), w.get());
  *outWindow = w.get();
  // Moving the unique pointer does not move the window, so the plain pointers already given to the
  // group, the event target and the caller stay valid.
  s.windows.push_back(std::move(w));
  return noErr;
}

namespace {

// Queued events that name a window (a close request, an activation) go with
// it: dispatched later they would reach a window that is no longer there.
void DropEventsNaming(WindowRef window) {
  auto& queue = TheSession().queue;
  for (auto it = queue.begin(); it != queue.end();) {
    WindowRef named = nullptr;
    // An event without a window as its direct object fails this call and stays in the queue.
    if (GetEventParameter(*it, kEventParamDirectObject, typeWindowRef, nullptr, sizeof named,
                          nullptr, &named) == noErr &&
        named == window) {
      // The event is released while the iterator still refers to it; erase then yields the next
      // position, so no entry is skipped.
      ReleaseEvent(*it);
      it = queue.erase(it);
    } else {
      ++it;
    }
  }
}

}  // namespace

// Everything that still refers to the window is cleared first, and the window is destroyed last,
// because each earlier step still needs it.
void DisposeWindow(WindowRef window) {
  if (!window) return;
  auto& s = TheSession();
  if (const kit::FrontEnd* front = kit::CurrentFrontEnd()) front->forget(window);
  DropEventsNaming(window);
  Erase(window->group->windows, window);
  // The port is a member of the window, so leaving it current would keep a pointer into freed
  // memory.
  if (s.currentPort == &window->port) s.currentPort = &s.screenPort;
  s.windows.erase(std::remove_if(s.windows.begin(), s.windows.end(),
                                 [&](const auto& p) { return p.get() == window; }),
                  s.windows.end());
}

// Shown or hidden by its owner, a window no longer follows the floating layer.
void ShowWindow(WindowRef window) {
  if (!window) return;
  window->visible = true;
  window->hiddenWithFloaters = false;
}

void HideWindow(WindowRef window) {
  if (!window) return;
  window->visible = false;
  // Without this, a floating window hidden with its layer and then hidden by its owner would
  // reappear at the next ShowFloatingWindows.
  window->hiddenWithFloaters = false;
}

Boolean IsWindowVisible(WindowRef window) { return window && window->visible; }

// Moves the window only within its own group; windows of groups further forward still cover it.
void BringToFront(WindowRef window) {
  if (!window) return;
  auto& ws = window->group->windows;
  Erase(ws, window);
  ws.insert(ws.begin(), window);
}

// Neither shows a hidden window nor removes the highlight from the others.
void SelectWindow(WindowRef window) {
  if (!window) return;
  BringToFront(window);
  window->active = true;
}

void SendBehind(WindowRef window, WindowRef behindWindow) {
  if (!window) return;
  auto& ws = window->group->windows;
  // Checked before anything is removed, so a refused request leaves the order untouched.
  if (behindWindow && behindWindow->group != window->group) return;
  Erase(ws, window);
  if (!behindWindow) {
    ws.push_back(window);
    return;
  }
  auto at = std::find(ws.begin(), ws.end(), behindWindow);
  // The search runs after the removal, which shifts positions: sending A behind B in A, B, C first
  // leaves B, C and then gives B, A, C. A window sent behind itself is no longer found and goes to
  // the back.
  ws.insert(at == ws.end() ? ws.end() : at + 1, window);
}

WindowRef FrontWindow() {
  for (WindowRef w : kit::WindowsInOrder())
    if (w->visible) return w;
  return nullptr;
}

WindowRef FrontNonFloatingWindow() {
  for (WindowRef w : kit::WindowsInOrder())
    if (w->visible && w->windowClass != kFloatingWindowClass) return w;
  return nullptr;
}

WindowRef GetWindowList() {
  auto order = kit::WindowsInOrder();
  return order.empty() ? nullptr : order.front();
}

// Builds the whole order again on each call, so a caller stepping through the list sees changes
// made between calls. An unknown or null window gives null.
WindowRef GetNextWindow(WindowRef window) {
  auto order = kit::WindowsInOrder();
  auto it = std::find(order.begin(), order.end(), window);
  if (it == order.end() || ++it == order.end()) return nullptr;
  return *it;
}

OSStatus GetWindowClass(WindowRef window, WindowClass* outClass) {
  if (!window || !outClass) return errInvalidWindowRef;
  *outClass = window->windowClass;
  return noErr;
}

OSStatus GetWindowAttributes(WindowRef window, WindowAttributes* outAttributes) {
  if (!window || !outAttributes) return errInvalidWindowRef;
  *outAttributes = window->attributes;
  return noErr;
}

OSStatus ChangeWindowAttributes(WindowRef window, WindowAttributes setThese,
                                WindowAttributes clearThese) {
  if (!window) return errInvalidWindowRef;
  // Clearing comes last, so a bit named in both masks ends up clear: attributes 1 with 6 set and 1
  // cleared give 6.
  window->attributes = (window->attributes | setThese) & ~clearThese;
  return noErr;
}

void SetWindowKind(WindowRef window, SInt16 kind) {
  if (window) window->kind = kind;
}

SInt16 GetWindowKind(WindowRef window) { return window ? window->kind : 0; }

OSStatus ActivateWindow(WindowRef window, Boolean activate) {
  if (!window) return errInvalidWindowRef;
  window->active = activate;
  return noErr;
}

Boolean IsWindowActive(WindowRef window) { return window && window->active; }

void SetWTitle(WindowRef window, ConstStr255Param title) {
  // A Pascal string: the first byte is the length and the text follows it, so the title may hold
  // zero bytes.
  if (window && title) window->title.assign(reinterpret_cast<const char*>(title + 1), title[0]);
}

void GetWTitle(WindowRef window, Str255 title) {
  if (!title) return;
  // Set before the window is checked, so a null window gives an empty title rather than an
  // untouched buffer.
  title[0] = 0;
  if (!window) return;
  // The length must fit in one byte, so longer titles are cut at 255 bytes. No terminating zero is
  // written.
  size_t n = std::min<size_t>(window->title.size(), 255);
  title[0] = static_cast<unsigned char>(n);
  std::memcpy(title + 1, window->title.data(), n);
}

void SetWRefCon(WindowRef window, SRefCon refCon) {
  if (window) window->refCon = refCon;
}

SRefCon GetWRefCon(WindowRef window) { return window ? window->refCon : 0; }

OSStatus GetWindowBounds(WindowRef window, WindowRegionCode region, Rect* bounds) {
  if (!window || !bounds) return errInvalidWindowRef;
  if (region == kWindowContentRgn) {
    *bounds = window->content;
  } else if (region == kWindowStructureRgn) {
    *bounds = StructureOf(window);
  } else if (region == kWindowTitleBarRgn) {
    *bounds = StructureOf(window);
    // Starts from the structure and cuts it at the content's top: content from 100 to 300 gives a
    // title bar from 78 to 100.
    bounds->bottom = window->content.top;
  } else {
    return paramErr;
  }
  return noErr;
}

OSStatus SetWindowBounds(WindowRef window, WindowRegionCode region, const Rect* bounds) {
  if (!window || !bounds) return errInvalidWindowRef;
  if (region != kWindowContentRgn) return paramErr;
  window->content = *bounds;
  // Must follow the new content, from which the port's size is computed.
  SetPortSize(window);
  return noErr;
}

void MoveWindow(WindowRef window, SInt16 h, SInt16 v, Boolean front) {
  if (!window) return;
  Rect& c = window->content;
  // The new rectangle is complete before it is assigned, so the old edges still give the size: a
  // top of 50 and bottom of 150 moved to v = 10 give 10 and 110. The size is unchanged, so the
  // port is left alone.
  c = {v, h, static_cast<SInt16>(v + (c.bottom - c.top)),
       static_cast<SInt16>(h + (c.right - c.left))};
  if (front) SelectWindow(window);
}

// The update flag is ignored. The top left stays in place and the port follows the new size.
void SizeWindow(WindowRef window, SInt16 width, SInt16 height, Boolean) {
  if (!window) return;
  Rect& c = window->content;
  c.right = static_cast<SInt16>(c.left + width);
  c.bottom = static_cast<SInt16>(c.top + height);
  SetPortSize(window);
}

WindowPartCode FindWindow(Point where, WindowRef* outWindow) {
  if (outWindow) *outWindow = nullptr;
  // The menu bar wins over any window reaching beneath it, and outWindow stays null there.
  if (where.v >= 0 && where.v < kit::kMenuBarHeight) return inMenuBar;
  for (WindowRef w : kit::WindowsInOrder()) {
    // The walk runs front to back, so the first visible window whose structure holds the point
    // hides those behind it.
    if (!w->visible || !Contains(StructureOf(w), where)) continue;
    if (outWindow) *outWindow = w;
    if (Contains(w->content, where)) return inContent;
    if (Contains(kit::CloseBoxBounds(w), where)) return inGoAway;
    if (Contains(kit::ZoomBoxBounds(w), where)) return inZoomIn;
    // What remains of the structure after content and boxes is the bare title bar. A window
    // without one has already answered inContent.
    return inDrag;
  }
  return inDesk;
}

namespace {

// Waits in the loop until the button is up; only the position at that moment counts, so leaving
// the box and returning still gives true.
Boolean TrackIn(const Rect& box) {
  if (box.right <= box.left) return false;
  while (StillDown()) {
  }
  return Contains(box, kit::CurrentMouse().where);
}

// Activation follows what the screen shows.
void FloatersChanged() { kit::ClassLibrary().updateActivation(); }

}  // namespace

Boolean TrackGoAway(WindowRef window, Point) { return TrackIn(kit::CloseBoxBounds(window)); }

// Both zoom parts track the same box, though FindWindow reports only inZoomIn.
Boolean TrackBox(WindowRef window, Point, WindowPartCode part) {
  if (part != inZoomIn && part != inZoomOut) return false;
  return TrackIn(kit::ZoomBoxBounds(window));
}

OSStatus ShowFloatingWindows() {
  auto& s = TheSession();
  s.floatingWindowsHidden = false;
  for (auto& w : s.windows) {
    // Only windows marked by HideFloatingWindows come back; the mark is cleared so that the next
    // hide starts afresh.
    if (!w->hiddenWithFloaters) continue;
    w->hiddenWithFloaters = false;
    w->visible = true;
  }
  FloatersChanged();
  return noErr;
}

OSStatus HideFloatingWindows() {
  auto& s = TheSession();
  s.floatingWindowsHidden = true;
  for (auto& w : s.windows) {
    // Floating windows already hidden get no mark, so the next show leaves them hidden. On a
    // second hide in a row, those hidden by the first are skipped and keep their mark.
    if (w->windowClass != kFloatingWindowClass || !w->visible) continue;
    w->hiddenWithFloaters = true;
    w->visible = false;
  }
  // Called after the whole loop, so activation is decided once, from the final visibility.
  FloatersChanged();
  return noErr;
}

Boolean AreFloatingWindowsVisible() { return !TheSession().floatingWindowsHidden; }

OSStatus GetAvailableWindowPositioningBounds(GDHandle, Rect* bounds) {
  if (!bounds) return paramErr;
  *bounds = {kit::kMenuBarHeight, 0, kit::kScreenHeight, kit::kScreenWidth};
  return noErr;
}

OSStatus CreateWindowGroup(WindowGroupAttributes attributes, WindowGroupRef* outGroup) {
  if (!outGroup) return paramErr;
  auto& s = TheSession();
  auto g = std::make_unique<OpaqueWindowGroupRef>();
  g->attributes = attributes;
  g->parent = s.root.get();
  // The new group goes behind the root's existing children; SetWindowGroupParent or
  // SendWindowGroupBehind can place it elsewhere.
  s.root->children.push_back(g.get());
  *outGroup = g.get();
  s.groups.push_back(std::move(g));
  return noErr;
}

OSStatus RetainWindowGroup(WindowGroupRef group) {
  if (!IsGroup(group)) return errInvalidWindowGroupRef;
  ++group->references;
  return noErr;
}

OSStatus ReleaseWindowGroup(WindowGroupRef group) {
  if (!IsGroup(group)) return errInvalidWindowGroupRef;
  // System groups and the root report success without losing a reference, which keeps the class
  // indexes valid.
  if (group->systemClass != 0 || group == TheSession().root.get()) return noErr;
  if (--group->references > 0) return noErr;
  OpaqueWindowGroupRef* parent = group->parent;
  for (WindowRef w : group->windows) w->group = parent;
  // The windows keep their order and go in front of the parent's own windows.
  parent->windows.insert(parent->windows.begin(), group->windows.begin(), group->windows.end());
  auto at = std::find(parent->children.begin(), parent->children.end(), group);
  for (OpaqueWindowGroupRef* c : group->children) c->parent = parent;
  // The child groups take the released group's place among its siblings: X, G, Y with G holding P
  // and Q becomes X, P, Q, G, Y, and then G is removed.
  at = parent->children.insert(at, group->children.begin(), group->children.end());
  Erase(parent->children, group);
  auto& gs = TheSession().groups;
  // This destroys the group, so it comes after its windows and children have been handed over.
  gs.erase(std::remove_if(gs.begin(), gs.end(), [&](const auto& p) { return p.get() == group; }),
           gs.end());
  return noErr;
}

WindowGroupRef GetWindowGroupOfClass(WindowClass windowClass) {
  // Unlike CreateNewWindow, an unsupported class gives null here instead of throwing.
  if (windowClass < kAlertWindowClass || windowClass > kDocumentWindowClass) return nullptr;
  return TheSession().groups[windowClass - 1].get();
}

WindowGroupRef GetRootWindowGroup() { return TheSession().root.get(); }

OSStatus SetWindowGroupParent(WindowGroupRef group, WindowGroupRef parent) {
  if (!IsGroup(group) || !IsGroup(parent) || group == TheSession().root.get())
    return errInvalidWindowGroupRef;
  // Climbs from the new parent to the root. Starting at the parent itself also refuses making a
  // group its own parent; either case would cut a loop off from the root.
  for (OpaqueWindowGroupRef* p = parent; p; p = p->parent)
    if (p == group) return paramErr;  // a group cannot hold its own ancestor
  Erase(group->parent->children, group);
  group->parent = parent;
  parent->children.insert(parent->children.begin(), group);
  return noErr;
}

WindowGroupRef GetWindowGroupParent(WindowGroupRef group) {
  return IsGroup(group) ? group->parent : nullptr;
}

OSStatus SendWindowGroupBehind(WindowGroupRef group, WindowGroupRef behindGroup) {
  // The root has no parent and therefore no siblings to be ordered among.
  if (!IsGroup(group) || !group->parent) return errInvalidWindowGroupRef;
  if (behindGroup && (!IsGroup(behindGroup) || behindGroup->parent != group->parent))
    return paramErr;
  auto& siblings = group->parent->children;
  Erase(siblings, group);
  if (!behindGroup) {
    siblings.push_back(group);
  } else {
    siblings.insert(std::find(siblings.begin(), siblings.end(), behindGroup) + 1, group);
  }
  return noErr;
}

OSStatus HIWindowChangeClass(WindowRef window, WindowClass windowClass) {
  if (windowClass < kAlertWindowClass || windowClass > kDocumentWindowClass)
    throw kit::Unsupported("HIWindowChangeClass to window class " + std::to_string(windowClass));
  if (!window) return errInvalidWindowRef;
  auto& s = TheSession();
  // Uses the old class, so the class must be changed only after this test. A document window in
  // groups[5] that becomes floating moves to groups[4]; its activation scope is not changed.
  if (window->group == s.groups[window->windowClass - 1].get())
    SetWindowGroup(window, s.groups[windowClass - 1].get());
  window->windowClass = windowClass;
  return noErr;
}

OSStatus SetWindowActivationScope(WindowRef window, WindowActivationScope scope) {
  if (!window) return errInvalidWindowRef;
  // The scope is unsigned, so this one test limits it to 0, 1 or 2.
  if (scope > kWindowActivationScopeAll) return paramErr;
  window->activationScope = scope;
  return noErr;
}

OSStatus GetWindowActivationScope(WindowRef window, WindowActivationScope* outScope) {
  if (!window) return errInvalidWindowRef;
  if (!outScope) return paramErr;
  *outScope = window->activationScope;
  return noErr;
}

OSStatus SetWindowGroup(WindowRef window, WindowGroupRef group) {
  if (!window) return errInvalidWindowRef;
  if (!IsGroup(group)) return errInvalidWindowGroupRef;
  // The old group's list is cleared before the new one is filled, so a window is never listed
  // twice. Naming its present group just brings it to the front.
  Erase(window->group->windows, window);
  window->group = group;
  group->windows.insert(group->windows.begin(), window);
  return noErr;
}

WindowGroupRef GetWindowGroup(WindowRef window) { return window ? window->group : nullptr; }

OSStatus GetWindowGroupAttributes(WindowGroupRef group, WindowGroupAttributes* outAttributes) {
  if (!IsGroup(group) || !outAttributes) return errInvalidWindowGroupRef;
  *outAttributes = group->attributes;
  return noErr;
}

// Windows are counted in either mode, and child groups as well unless ReturnWindows is set; the
// visible option filters windows only. Take a group with two windows, one of them visible, and a
// child group with three visible windows: options 0 give 3, options 3 give 5 and options 7 give 4.
ItemCount CountWindowGroupContents(WindowGroupRef group, WindowGroupContentOptions options) {
  if (!IsGroup(group)) return 0;
  ItemCount n = 0;
  for (WindowRef w : group->windows)
    if (!(options & kWindowGroupContentsVisible) || w->visible) ++n;
  for (OpaqueWindowGroupRef* c : group->children) {
    if (!(options & kWindowGroupContentsReturnWindows)) ++n;
    if (options & kWindowGroupContentsRecurse) n += CountWindowGroupContents(c, options);
  }
  return n;
}

SInt16 GetMBarHeight() { return kit::kMenuBarHeight; }
