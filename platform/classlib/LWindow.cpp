/*
 * Ties a view tree to a system window and runs that window's life, from the layout to deletion.
 * CreateWindow reads the tree, the constructor makes the window hidden, and Show puts it up once
 * the tree is complete. Clicks enter at HandleClick and go down the subpanes in port coordinates,
 * while UpdatePort erases and draws the invalid region. The system window keeps its LWindow as
 * owner, and that link must be cut before the object is deleted. UpdateActivation works out which
 * windows should be active after one is shown, hidden or deleted.
 */
#include "platform/classlib/LWindow.h"

#include <algorithm>

#include "platform/classlib/UDesktop.h"
#include "platform/classlib/UDrawingState.h"
#include "platform/classlib/UReanimator.h"
#include "platform/events/Events.h"
#include "platform/events/FrontEnd.h"
#include "platform/events/Input.h"
#include "platform/events/KitErrors.h"
#include "platform/events/Session.h"
#include "platform/quickdraw/Png.h"
#include "platform/time/Ticks.h"

namespace {

// MakeMacWindow registers this beside the owner pointer. DoClose and the destructor clear both, so
// an object already on its way out is not deleted through here.
void DisposeOwner(void* owner) { delete static_cast<LWindow*>(owner); }

// Keeps the reanimator's defaults for the length of a window's creation.
class StReadingDefaults {
 public:
  StReadingDefaults(LCommander* commander, ResIDT layoutID)
      : commander_(LCommander::GetDefaultCommander()),
        view_(LPane::GetDefaultView()),
        layout_(kit::TheSession().readingLayout) {
    LCommander::SetDefaultCommander(commander);
    LPane::SetDefaultView(nullptr);
    kit::TheSession().readingLayout = layoutID;
  }
  // Runs when reading throws as well. Each object puts back what it found, so one window can be
  // created while another's layout is being read.
  ~StReadingDefaults() {
    LCommander::SetDefaultCommander(commander_);
    LPane::SetDefaultView(view_);
    kit::TheSession().readingLayout = layout_;
  }
  StReadingDefaults(const StReadingDefaults&) = delete;
  StReadingDefaults& operator=(const StReadingDefaults&) = delete;

 private:
  LCommander* commander_;
  LView* view_;
  ResIDT layout_;
};

}  // namespace

LWindow* LWindow::CreateWindow(ResIDT layoutID, LCommander* superCommander) {
  LCommander* commander = superCommander ? superCommander : LCommander::GetTopCommander();
  LPane* root;
  {
    // The inner block ends before the window is shown, so code that runs on Show finds the former
    // defaults again.
    StReadingDefaults defaults(commander, layoutID);
    root = UReanimator::ReadObjects(Fcc("PPob"), layoutID);
  }
  auto* window = dynamic_cast<LWindow*>(root);
  if (!window) {
    delete root;
    throw kit::LayoutError(paramErr,
                           "layout " + std::to_string(layoutID) + ": the root is not a window");
  }
  // A window without an id of its own can then be found by its layout's id.
  if (window->GetPaneID() == 0) window->SetPaneID(layoutID);
  // Showing waits until here because the constructor runs before the subpanes have been read.
  if (window->mShowWhenMade) window->Show();
  return window;
}

LWindow* LWindow::FetchWindowObject(WindowRef window) {
  // The cast from void* holds because MakeMacWindow registers an LWindow pointer. Callers test the
  // result for null.
  return static_cast<LWindow*>(kit::GetWindowOwner(window));
}

LWindow* LWindow::FindWindowByID(PaneIDT id) {
  // When several windows share an id, the first in window order is returned.
  for (WindowRef w : kit::WindowsInOrder()) {
    LWindow* lw = FetchWindowObject(w);
    if (lw && lw->GetPaneID() == id) return lw;
  }
  return nullptr;
}

LWindow::LWindow(WindowClass windowClass, UInt32 attributes, const Rect& globalBounds,
                 ConstStringPtr title) {
  mAttributes = attributes;
  MakeMacWindow(windowClass, globalBounds,
                title ? std::string(reinterpret_cast<const char*>(title + 1), title[0]) : "");
}

LWindow::LWindow(LStream* inStream) {
  SInt16 windowClass, placement, left, top, width, height;
  Str255 title;
  bool visible = false;
  *inStream >> mPaneID >> windowClass >> mAttributes;
  inStream->ReadPString(title);
  SInt32 minWidth, minHeight;
  *inStream >> placement >> left >> top >> width >> height >> visible >> mUserCon >> minWidth >>
      minHeight;
  // A size below zero would let a grow turn the content inside out.
  mMinMaxSize.left = static_cast<SInt16>(std::clamp<SInt32>(minWidth, 0, 32767));
  mMinMaxSize.top = static_cast<SInt16>(std::clamp<SInt32>(minHeight, 0, 32767));
  if (placement == 1) {
    // Centred in the screen below the menu bar, title bar included.
    SInt16 bar = kit::HasTitleBar(static_cast<WindowClass>(windowClass)) ? kit::kTitleBarHeight : 0;
    // Half the spare height goes above the window: a room of 100 leaves a gap of 50. A window too
    // tall gives a negative room, which counts as 0, so its title bar stays just below the menu
    // bar.
    SInt16 room = kit::kScreenHeight - kit::kMenuBarHeight - bar - height;
    left = static_cast<SInt16>((kit::kScreenWidth - width) / 2);
    top = static_cast<SInt16>(kit::kMenuBarHeight + bar + std::max<SInt16>(0, room / 2));
  }
  mShowWhenMade = visible;
  // StReadingDefaults holds this value only while the layout is read, so the window keeps its own
  // copy.
  mLayoutID = kit::TheSession().readingLayout;
  Rect bounds{top, left, static_cast<SInt16>(top + height), static_cast<SInt16>(left + width)};
  MakeMacWindow(static_cast<WindowClass>(windowClass), bounds,
                std::string(reinterpret_cast<const char*>(title + 1), title[0]));
}

void LWindow::MakeMacWindow(WindowClass windowClass, const Rect& bounds, const std::string& title) {
  // The collapse bit is passed on as it is; the other three are translated one by one.
  WindowAttributes attrs = mAttributes & kWindowCollapseBoxAttribute;
  if (mAttributes & windAttr_CloseBox) attrs |= kWindowCloseBoxAttribute;
  if (mAttributes & windAttr_Zoomable) attrs |= kWindowFullZoomAttribute;
  if (mAttributes & windAttr_Resizable) attrs |= kWindowResizableAttribute;
  CreateNewWindow(windowClass, attrs, &bounds, &mMacWindow);
  Str255 t;
  // A Pascal string's length is one byte, so a longer title is cut at 255 bytes.
  t[0] = static_cast<unsigned char>(std::min<size_t>(title.size(), 255));
  std::copy_n(title.data(), t[0], t + 1);
  SetWTitle(mMacWindow, t);
  kit::SetWindowOwner(mMacWindow, this, &DisposeOwner);
  mFrameSize = {static_cast<SInt16>(bounds.right - bounds.left),
                static_cast<SInt16>(bounds.bottom - bounds.top)};
  // The window's port begins at its content's top left, so the frame and the image both start at
  // 0, 0.
  mFrameLocation = {0, 0};
  mImageSize = {mFrameSize.width, mFrameSize.height};
  mImageLocation = {0, 0};
  // Visible and active start off whatever the layout says; Show and Activate turn them on together
  // with the system window.
  mVisible = triState_Off;
  mEnabled = triState_On;
  mActive = triState_Off;
}

LWindow::~LWindow() {
  // The owner goes first, so disposing of the window cannot lead back to this object. Activation
  // is worked out last, when the window is gone and another may come to the front.
  kit::SetWindowOwner(mMacWindow, nullptr, nullptr);
  DisposeWindow(mMacWindow);
  mMacWindow = nullptr;
  kit::UpdateActivation();
}

void LWindow::SetAttribute(UInt32 attribute) {
  mAttributes |= attribute;
  // Only the close and collapse boxes are also changed on the window itself; other bits are just
  // recorded in mAttributes.
  if (attribute & windAttr_CloseBox)
    ChangeWindowAttributes(mMacWindow, kWindowCloseBoxAttribute, 0);
  if (attribute & windAttr_CollapseBox)
    ChangeWindowAttributes(mMacWindow, kWindowCollapseBoxAttribute, 0);
}

void LWindow::ClearAttribute(UInt32 attribute) {
  mAttributes &= ~attribute;
  if (attribute & windAttr_CloseBox)
    ChangeWindowAttributes(mMacWindow, 0, kWindowCloseBoxAttribute);
  if (attribute & windAttr_CollapseBox)
    ChangeWindowAttributes(mMacWindow, 0, kWindowCollapseBoxAttribute);
}

void LWindow::Show() {
  // A closing window stays hidden, even if something asks for it before its deletion has run.
  if (IsVisible() || mClosing) return;
  ShowWindow(mMacWindow);
  LView::Show();
  kit::UpdateActivation();
  // The responder hears of a window once, at its first appearance, not each time it is shown
  // again.
  if (!mAppeared) {
    mAppeared = true;
    kit::CurrentResponder().WindowAppeared(this);
  }
}

void LWindow::Hide() {
  if (!IsVisible()) return;
  HideWindow(mMacWindow);
  LView::Hide();
  // UpdateActivation does nothing while the desktop is deactivated, so a hidden window is
  // deactivated here directly.
  if (IsActive()) Deactivate();
  kit::UpdateActivation();
}

void LWindow::Select() { UDesktop::SelectDeskWindow(this); }

void LWindow::Activate() {
  if (IsActive()) return;
  ActivateWindow(mMacWindow, true);
  LView::Activate();
  // A target remembered from the last time the window was active comes back before the window
  // itself is considered.
  if (GetLatentSub()) {
    RestoreTarget();
  } else if (HasAttribute(windAttr_Targetable)) {
    SwitchTarget(this);
  }
}

void LWindow::Deactivate() {
  if (!IsActive()) return;
  ActivateWindow(mMacWindow, false);
  LView::Deactivate();
  // Duty moves up to the super commander, so an inactive window does not stay in the chain that
  // commands and keys go through.
  if (IsOnDuty() && GetSuperCommander()) SwitchTarget(GetSuperCommander());
}

void LWindow::AttemptClose() { DoClose(); }

void LWindow::DoClose() {
  if (mClosing) return;
  mClosing = true;
  // Hide comes before the super commander is cut, since Deactivate hands the target to it. With
  // the owner cleared, FetchWindowObject no longer finds this window.
  Hide();
  kit::SetWindowOwner(mMacWindow, nullptr, nullptr);
  SetSuperCommander(nullptr);
  // The close may have come from a method of this window or one of its panes, so the object must
  // outlive the current call.
  kit::RunAfterDispatch([this] { delete this; });
}

Boolean LWindow::ObeyCommand(CommandT command, void* ioParam) {
  if (command == cmd_Close) {
    AttemptClose();
    return true;
  }
  return LCommander::ObeyCommand(command, ioParam);
}

void LWindow::HandleClick(const EventRecord& event, SInt16 part) {
  switch (part) {
    case inContent:
      // A click in an inactive window only selects it, unless windAttr_GetSelectClick lets the
      // same click through to the panes.
      if (!IsActive()) {
        Select();
        if (!HasAttribute(windAttr_GetSelectClick)) return;
      }
      ClickInContent(event);
      break;
    case inDrag:
      ClickInTitleBar(event, part);
      break;
    case inGoAway:
      ClickInGoAway(event);
      break;
    case inZoomIn:
    case inZoomOut:
      ClickInZoom(event, part);
      break;
    default:
      break;
  }
}

void LWindow::ClickInContent(const EventRecord& event) {
  // Both points start out global; only wherePort is converted here, before the click goes down the
  // tree.
  SMouseDownEvent mouseDown{event, event.where, event.where, false};
  GlobalToPortPoint(mouseDown.wherePort);
  Click(mouseDown);
}

void LWindow::AdjustContentMouse(Point portPt, const EventRecord& event, RgnHandle mouseRgn) {
  LPane* pane = FindDeepSubPaneContaining(portPt.h, portPt.v);
  (pane ? pane : this)->AdjustMouse(portPt, event, mouseRgn);
}

void LWindow::ClickInDrag(const EventRecord& event) {
  // With the command key held, an inactive window is dragged without coming to the front.
  if (!IsActive() && !(event.modifiers & cmdKey)) Select();
  while (StillDown()) {
  }
  // The window moves once, on release, by the distance from the press: pressed at 100 and released
  // at 130, it moves 30.
  Point end = kit::CurrentMouse().where;
  MoveWindowBy(static_cast<SInt16>(end.h - event.where.h),
               static_cast<SInt16>(end.v - event.where.v));
}

void LWindow::ClickInTitleBar(const EventRecord& event, SInt16) { ClickInDrag(event); }

void LWindow::ClickInGrow(const EventRecord& event) {
  Rect start;
  GetGlobalBounds(start);
  // The least size is applied last, so it wins if the two limits ever cross.
  auto fit = [](int size, SInt16 least, SInt16 most) {
    return static_cast<SInt16>(std::max<int>(least, std::min<int>(size, most)));
  };
  for (;;) {
    // The button is read before the position, and the loop ends after the resize, so the size at
    // release is applied too. Sizes are measured from the starting bounds: 300 wide, pressed at
    // 310 and now at 350, gives 340.
    bool down = StillDown();
    Point at = kit::CurrentMouse().where;
    SInt16 width =
        fit(start.right - start.left + at.h - event.where.h, mMinMaxSize.left, mMinMaxSize.right);
    SInt16 height =
        fit(start.bottom - start.top + at.v - event.where.v, mMinMaxSize.top, mMinMaxSize.bottom);
    if (width != mFrameSize.width || height != mFrameSize.height) {
      ResizeWindowTo(width, height);
      // Drawn at once, as this loop holds up the normal update pass until the button is released.
      UpdatePort();
    }
    if (!down) break;
  }
}

void LWindow::ClickInGoAway(const EventRecord& event) {
  if (TrackGoAway(mMacWindow, event.where)) ProcessCommand(cmd_Close, nullptr);
}

void LWindow::ClickInZoom(const EventRecord& event, SInt16 part) {
  if (!TrackBox(mMacWindow, event.where, part)) return;
  Rect standard;
  // True means that the window already has its standard bounds, so the box toggles: first the
  // current bounds are saved and the window zoomed, then it goes back. Empty saved bounds mean
  // there is nothing to go back to.
  if (!CalcStandardBounds(standard)) {
    GetGlobalBounds(mUserBounds);
    DoSetBounds(standard);
  } else if (mUserBounds.right > mUserBounds.left) {
    DoSetBounds(mUserBounds);
  }
}

Boolean LWindow::CalcStandardBounds(Rect& outStdBounds) const {
  Rect screen;
  GetAvailableWindowPositioningBounds(GetMainDevice(), &screen);
  CalcStandardBoundsForScreen(screen, outStdBounds);
  Rect now;
  GetGlobalBounds(now);
  return now.top == outStdBounds.top && now.left == outStdBounds.left &&
         now.bottom == outStdBounds.bottom && now.right == outStdBounds.right;
}

void LWindow::CalcStandardBoundsForScreen(const Rect& screen, Rect& out) const {
  WindowClass windowClass = kDocumentWindowClass;
  GetWindowClass(mMacWindow, &windowClass);
  SInt16 bar = kit::HasTitleBar(windowClass) ? kit::kTitleBarHeight : 0;
  // The bounds describe the content, so the title bar's height is left free above. With the screen
  // from 20 to 600, a bar of 20 and a largest height of 400, the content runs from 40 to 440.
  out.top = static_cast<SInt16>(screen.top + bar);
  out.left = screen.left;
  out.bottom =
      static_cast<SInt16>(out.top + std::min<int>(screen.bottom - out.top, mMinMaxSize.bottom));
  out.right =
      static_cast<SInt16>(out.left + std::min<int>(screen.right - out.left, mMinMaxSize.right));
}

void LWindow::UpdatePort() {
  CGrafPtr port = GetMacPort();
  if (!kit::PortNeedsUpdate(port)) return;
  // Taken first: drawing may refresh again, for the next pass.
  StRegion update(kit::PortInvalidRgn(port));
  // This comes before the visibility test, so a hidden window's pending region is dropped here
  // too.
  kit::ValidatePort(port);
  if (!IsVisible()) return;
  // The window's background under the region, as the window manager
  // erases it before an update.
  SetPortWindowPort(GetMacWindow());
  // Panes change the origin and the clip as they draw, so both are set afresh before the
  // background is erased.
  SetOrigin(0, 0);
  SetClip(update);
  ApplyForeAndBackColors();
  PenNormal();
  Rect all;
  GetPortBounds(port, &all);
  // The rectangle is the whole port, but the clip keeps the erasing to the update region.
  EraseRect(&all);
  Draw(update);
  if (const kit::FrontEnd* front = kit::CurrentFrontEnd()) front->noteDrawn(GetMacWindow(), update);
  kit::DumpWindow(GetMacWindow());
}

void LWindow::Refresh() { LPane::Refresh(); }

void LWindow::GlobalToPortPoint(Point& p) const {
  Rect r;
  GetGlobalBounds(r);
  p.h = static_cast<SInt16>(p.h - r.left);
  p.v = static_cast<SInt16>(p.v - r.top);
}

void LWindow::PortToGlobalPoint(Point& p) const {
  Rect r;
  GetGlobalBounds(r);
  p.h = static_cast<SInt16>(p.h + r.left);
  p.v = static_cast<SInt16>(p.v + r.top);
}

void LWindow::GetGlobalBounds(Rect& out) const {
  GetWindowBounds(mMacWindow, kWindowContentRgn, &out);
}

void LWindow::DoSetBounds(const Rect& bounds) {
  MoveWindowTo(bounds.left, bounds.top);
  ResizeWindowTo(static_cast<SInt16>(bounds.right - bounds.left),
                 static_cast<SInt16>(bounds.bottom - bounds.top));
}

void LWindow::MoveWindowTo(SInt16 left, SInt16 top) { MoveWindow(mMacWindow, left, top, false); }

void LWindow::MoveWindowBy(SInt16 dh, SInt16 dv) {
  if (dh == 0 && dv == 0) return;
  Rect r;
  GetGlobalBounds(r);
  MoveWindowTo(static_cast<SInt16>(r.left + dh), static_cast<SInt16>(r.top + dv));
}

void LWindow::ResizeWindowTo(SInt16 width, SInt16 height) {
  ResizeWindowBy(static_cast<SInt16>(width - mFrameSize.width),
                 static_cast<SInt16>(height - mFrameSize.height));
}

void LWindow::ResizeWindowBy(SInt16 dw, SInt16 dh) {
  if (dw == 0 && dh == 0) return;
  // mFrameSize still holds the old size here; ResizeFrameBy changes it afterwards.
  SizeWindow(mMacWindow, static_cast<SInt16>(mFrameSize.width + dw),
             static_cast<SInt16>(mFrameSize.height + dh), false);
  ResizeFrameBy(dw, dh, true);
  // The image grows with the frame, so the window's content has nothing to scroll. The frame
  // change has already asked for the refresh.
  ResizeImageBy(dw, dh, false);
}

StringPtr LWindow::GetDescriptor(Str255 out) const {
  GetWTitle(mMacWindow, out);
  return out;
}

void LWindow::SetDescriptor(ConstStringPtr title) { SetWTitle(mMacWindow, title); }

namespace kit {

void UpdateActivation() {
  Session& s = TheSession();
  if (s.desktopDeactivated) return;
  std::vector<WindowRef> order = WindowsInOrder();
  WindowRef front = FrontNonFloatingWindow();
  std::vector<LWindow*> on, off;
  bool modalSeen = false;
  for (WindowRef w : order) {
    WindowClass c = kDocumentWindowClass;
    GetWindowClass(w, &c);
    bool visible = IsWindowVisible(w);
    // Going from front to back through a floating window, a modal one, a second floating one and a
    // document, the first floating window and the modal are active. The second floating window
    // lies behind the modal and is not.
    bool should = visible && (w == front || (c == kFloatingWindowClass && !modalSeen));
    if (visible && c <= kMovableModalWindowClass) modalSeen = true;
    LWindow* lw = LWindow::FetchWindowObject(w);
    if (!lw) continue;
    if (should && !lw->IsActive()) on.push_back(lw);
    if (!should && lw->IsActive()) off.push_back(lw);
  }
  // Each call may close windows: act only on those still in the list.
  auto alive = [](LWindow* lw) {
    // Only pointers are compared, so a window deleted by an earlier call is not touched.
    for (WindowRef w : WindowsInOrder())
      if (LWindow::FetchWindowObject(w) == lw) return true;
    return false;
  };
  // Windows going off come first, so the old one gives up the target before the new one takes it.
  for (LWindow* lw : off)
    if (alive(lw)) lw->Deactivate();
  for (LWindow* lw : on)
    if (alive(lw)) lw->Activate();
}

void AdjustCursor() {
  const MouseSample& mouse = TheSession().mouse;
  if (mouse.down) return;  // a drag loop shows its own cursor
  WindowRef w = nullptr;
  if (FindWindow(mouse.where, &w) != inContent) return;
  LWindow* lw = LWindow::FetchWindowObject(w);
  if (!lw || !lw->IsVisible()) return;
  EventRecord event{};
  event.what = nullEvent;
  event.when = vx::PeekTickCount();
  event.where = mouse.where;
  // btnState set in the modifiers means that the button is up, as the test above has made sure.
  event.modifiers = static_cast<EventModifiers>(mouse.modifiers | btnState);
  Point port = mouse.where;
  lw->GlobalToPortPoint(port);
  lw->AdjustContentMouse(port, event, nullptr);
}

void UpdateWindows() {
  for (WindowRef w : WindowsInOrder()) {
    LWindow* lw = LWindow::FetchWindowObject(w);
    // A hidden window keeps its invalid region here, since UpdatePort, which would clear it, is
    // not called.
    if (lw && lw->IsVisible()) lw->UpdatePort();
  }
}

}  // namespace kit
