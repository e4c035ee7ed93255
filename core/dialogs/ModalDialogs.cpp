/*
 * Keeps a message window up while a guard object lives and feeds the progress window from the
 * working code. The guard holds a plain pointer to a window that others may close, so its later
 * uses go through GetWindow, which first looks the pointer up in the window list. SetProgress
 * instead finds its window by id on each call.
 */
#include "core/dialogs/ModalDialogs.h"

#include <cstdio>
#include <exception>
#include <string>

#include "core/base/DriverContext.h"
#include "core/base/MessageFormat.h"
#include "core/uikit/UUI.h"
#include "platform/classlib/UDesktop.h"
#include "platform/events/KitErrors.h"
#include "platform/time/Ticks.h"
#include "platform/windowmgr/Windows.h"

namespace {

// Ticks the full bar stays in view.
constexpr UInt32 kFullBarPause = 30;

// Whether a window object is still one of the window list's: a window
// closed by the user or the driver while a guard lives must not be touched.
bool IsOpen(const LWindow* window) {
  if (!window) return false;
  // Compares addresses only and never reads through the pointer, so a pointer to a closed window
  // can be passed in.
  for (WindowRef w = GetWindowList(); w; w = GetNextWindow(w)) {
    if (LWindow::FetchWindowObject(w) == window) return true;
  }
  return false;
}

// The frontmost visible regular window other than window.
LWindow* TopRegularOtherThan(const LWindow* window) {
  for (WindowRef w = GetWindowList(); w; w = GetNextWindow(w)) {
    LWindow* lw = LWindow::FetchWindowObject(w);
    if (lw && lw != window && lw->IsVisible() && lw->HasAttribute(windAttr_Regular)) return lw;
  }
  return nullptr;
}

}  // namespace

ShowDlog::ShowDlog(ResIDT windowId, OSErr& error, Boolean show) : mWindowID(windowId) {
  error = noErr;
  // Saved before anything can fail: the destructor also runs for a guard that holds no window, and
  // it restores this port.
  GetPort(&mSavedPort);
  try {
    mWindow = LWindow::CreateWindow(windowId, nullptr);
  } catch (const kit::MissingClass& e) {
    std::fprintf(stderr, "Quillect 7100R: window %d cannot be shown: %s\n", int(windowId),
                 e.what());
    error = kWindowClassMissingErr;
    return;
  } catch (const std::exception&) {
    mWindow = nullptr;
  }
  if (!mWindow) {
    error = memFullErr;
    return;
  }
  if (show) {
    mWindow->Show();
    mWindow->Select();
    UUI::UpdatePort(mWindow);
  }
}

ShowDlog::~ShowDlog() {
  if (LWindow* window = GetWindow()) {
    // Chosen while the window is still listed, then checked again below, since closing and
    // activating may have closed this one too.
    LWindow* behind = TopRegularOtherThan(window);
    window->DoClose();
    UDesktop::Activate();
    if (IsOpen(behind) && GetWindowKind(behind->GetMacWindow()) == kDriverWindowKind)
      UUI::UpdatePort(behind);
  }
  mWindow = nullptr;
  SetPort(mSavedPort);
}

LWindow* ShowDlog::GetWindow() const { return IsOpen(mWindow) ? mWindow : nullptr; }

StProgDiolog::StProgDiolog(ResIDT windowId, OSErr& error, PaneIDT paneId, ConstStr255Param title,
                           Boolean show)
    : ShowDlog(windowId, error, show) {
  LWindow* window = GetWindow();
  // Without a pane or a title the window stays as the base constructor left it, hidden if show was
  // false.
  if (!window || paneId == 0 || !title) return;
  if (LPane* pane = window->FindPaneByID(paneId)) pane->Hide();
  window->SetDescriptor(title);
  window->Show();
  window->Select();
  UUI::UpdatePort(window);
}

void StProgDiolog::SetProgress(long value, unsigned long maximum) {
  // Polled before the window is looked up, because the event handled may close it; this happens
  // even for a maximum of 0.
  if (const SControllerHooks* hooks = ControllerHooks()) hooks->pollEvents();
  if (maximum == 0) return;
  // 64-bit, so that no row count can overflow the product.
  auto percent =
      static_cast<SInt32>(static_cast<SInt64>(value) * 100 / static_cast<SInt64>(maximum));
  LWindow* window = LWindow::FindWindowByID(kProgressWindowID);
  if (!window) return;
  if (LPane* bar = window->FindPaneByID(kProgressBarID)) bar->SetValue(percent);
  LPane* text = window->FindPaneByID(kProgressTextID);
  if (!text) return;
  Str255 wanted;
  vx::SetPString(std::to_string(percent) + "%", wanted);
  Str255 shown;
  text->GetDescriptor(shown);
  // Redrawn only when the text changes: with 1000 rows, rows 250 to 259 all give 25%, so one
  // redraw serves ten calls.
  if (vx::TextOfPString(shown) != vx::TextOfPString(wanted)) {
    text->SetDescriptor(wanted);
    text->Refresh();
    UUI::UpdatePort(window);
  }
  // The division truncates, so 199 of 200 gives 99 and the pause waits until value reaches
  // maximum.
  if (percent >= 100) Delay(kFullBarPause, nullptr);
}

void StProgDiolog::UpdatePort() {
  if (LWindow* window = GetWindow()) UUI::UpdatePort(window);
}
