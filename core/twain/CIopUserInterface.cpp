// The controller's main window for a host that shows the user interface:
// opened inside a window group that keeps it in front of the host's own
// movable-modal windows, shown again after each transfer, and closed with
// every other driver window.

#include <vector>

#include "core/base/ShowMessage.h"
#include "core/twain/CIop.h"
#include "core/twain/HostQuirks.h"
#include "core/uikit/CVXWindow.h"
#include "platform/classlib/LWindow.h"
#include "platform/memory/Memory.h"
#include "platform/quickdraw/Ports.h"
#include "platform/windowmgr/Windows.h"

namespace {

// What the main window needs to be had before it is built.
constexpr Size kMainWindowMemory = 1048576;

constexpr OSErr kNoMainWindow = -1;
constexpr OSErr kMainWindowNotInFront = -23;

bool IsDriverWindow(WindowRef window) { return LWindow::FetchWindowObject(window) != nullptr; }

bool IsVisibleOfClass(WindowRef window, WindowClass windowClass) {
  WindowClass c = 0;
  return IsWindowVisible(window) && GetWindowClass(window, &c) == noErr && c == windowClass;
}

// The class library's floating window farthest back, or null.
LWindow* FetchBottomFloater() {
  LWindow* bottom = nullptr;
  for (WindowRef w = GetWindowList(); w; w = GetNextWindow(w)) {
    LWindow* window = LWindow::FetchWindowObject(w);
    if (window && window->IsVisible() && window->HasAttribute(windAttr_Floating)) bottom = window;
  }
  return bottom;
}

// Puts the port back however the opening ends.
class StSavePort {
 public:
  StSavePort() { GetPort(&mPort); }
  ~StSavePort() { SetPort(mPort); }
  StSavePort(const StSavePort&) = delete;
  StSavePort& operator=(const StSavePort&) = delete;

 private:
  GrafPtr mPort = nullptr;
};

}  // namespace

Boolean CIop::OpenUserInterface() {
  StSavePort port;
  try {
    CreateAppModalWindowGroup();
    Handle room = NewHandle(kMainWindowMemory);
    if (!room) ThrowOSErr_(memFullErr);
    DisposeHandle(room);
    LWindow* window = LWindow::CreateWindow(GetMainUIWindowID(), this);
    if (!window) ThrowOSErr_(memFullErr);
    SetWindowKind(window->GetMacWindow(), kVXWindowKind);
    window->Select();
    if (LWindow* floater = FetchBottomFloater())
      SendBehind(window->GetMacWindow(), floater->GetMacWindow());
    window->Show();
    window->Activate();
    mState = kStateUIShown;
    return true;
  } catch (...) {
    // Whatever failed, the person hears that memory ran short; the protocol
    // layer then refuses the enable and closes what was made.
    mState = kStateUIFailed;
    ShowMessage(memFullErr, nullptr, false, true);
    return false;
  }
}

OSErr CIop::ShowUserInterface() {
  LWindow* window = LWindow::FindWindowByID(GetMainUIWindowID());
  if (!window) {
    mState = kStateUIFailed;
    return kNoMainWindow;
  }
  window->Show();
  // The driver's own floating palettes may stand in front of it.
  WindowRef macWindow = window->GetMacWindow();
  bool inFront = GetWindowKind(macWindow) == kVXWindowKind && FrontNonFloatingWindow() == macWindow;
  mState = inFront ? kStateUIShown : kStateUIFailed;
  return inFront ? OSErr{noErr} : kMainWindowNotInFront;
}

void CIop::CloseUserInterface() {
  if (!sIop) return;
  mState = kStateUIFailed;
  ScanThreadClosed();
  CloseVXWindow();
  DisposeAppModalWindowGroup();
  if (!tpm::IsPermitted(kAskAdobeWindowHandling, nullptr)) return;
  // The host's document window takes the front again.
  for (WindowRef w = FrontWindow(); w; w = GetNextWindow(w)) {
    if (!IsVisibleOfClass(w, kDocumentWindowClass)) continue;
    SelectWindow(w);
    ActivateWindow(w, true);
    break;
  }
}

void CIop::CloseVXWindow() {
  for (WindowRef w = GetWindowList(); w;) {
    WindowRef next = GetNextWindow(w);
    if (LWindow* window = LWindow::FetchWindowObject(w)) window->DoClose();
    w = next;
  }
}

void CIop::CreateAppModalWindowGroup() {
  DisposeAppModalWindowGroup();
  WindowGroupAttributes attributes = 0;
  GetWindowGroupAttributes(GetWindowGroupOfClass(kMovableModalWindowClass), &attributes);
  if (CreateWindowGroup(attributes, &mAppModalGroup) != noErr) {
    mAppModalGroup = nullptr;
    return;
  }
  SetWindowGroupParent(mAppModalGroup, GetWindowGroupOfClass(kDocumentWindowClass));
  // The host's movable-modal windows go in from the back, so they keep
  // their order among themselves.
  std::vector<WindowRef> hostModal;
  for (WindowRef w = FrontWindow(); w; w = GetNextWindow(w)) {
    if (IsVisibleOfClass(w, kMovableModalWindowClass) && !IsDriverWindow(w)) hostModal.push_back(w);
  }
  for (auto w = hostModal.rbegin(); w != hostModal.rend(); ++w) SetWindowGroup(*w, mAppModalGroup);
}

void CIop::DisposeAppModalWindowGroup() {
  if (!mAppModalGroup) return;
  // The host's dialogs go back to their own layer, in their order, rather
  // than to the document layer a released group leaves its windows in.
  std::vector<WindowRef> inGroup;
  for (WindowRef w = GetWindowList(); w; w = GetNextWindow(w)) {
    if (GetWindowGroup(w) == mAppModalGroup) inGroup.push_back(w);
  }
  for (auto w = inGroup.rbegin(); w != inGroup.rend(); ++w) {
    WindowClass windowClass = kMovableModalWindowClass;
    GetWindowClass(*w, &windowClass);
    SetWindowGroup(*w, GetWindowGroupOfClass(windowClass));
  }
  ReleaseWindowGroup(mAppModalGroup);
  mAppModalGroup = nullptr;
}

void CIop::ShowMainWindowAgain() {
  LWindow* window = LWindow::FindWindowByID(GetMainUIWindowID());
  if (!window) return;
  window->Select();
  if (!window->IsVisible()) window->Show();
  if (!window->IsEnabled()) window->Enable();
  if (!tpm::IsPermitted(kAskFireworksResFile, nullptr)) return;
  // That host needs its document window's activation to change once after
  // a transfer.
  for (WindowRef w = GetNextWindow(window->GetMacWindow()); w; w = GetNextWindow(w)) {
    if (!IsVisibleOfClass(w, kDocumentWindowClass)) continue;
    ActivateWindow(w, true);
    ActivateWindow(w, false);
    break;
  }
}
