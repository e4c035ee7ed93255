/*
 * Fills and shows the about window from its layout, and lets the box act as top commander of its
 * own event loop. The static methods share no object state: opening creates the window by its
 * layout ID, and closing finds it again by that ID. Both panes are filled before Show is called.
 * Initialize has to run before the window is created, because it registers the classes the layout
 * refers to. After that ProcessNextEvent takes one event at a time, and the close command ends in
 * DeleteAboutDialog.
 */
#include "core/uikit/AboutDlg.h"

#include <cstring>

#include "core/base/BundleResources.h"
#include "core/device/CDevScanner.h"
#include "core/twain/ButtonManagerHandOver.h"
#include "core/twain/CIop.h"
#include "platform/classlib/LException.h"
#include "platform/classlib/LPeriodical.h"
#include "platform/classlib/LStdControls.h"
#include "platform/classlib/LWindow.h"
#include "platform/classlib/UEnvironment.h"
#include "platform/quickdraw/Cursors.h"
#include "platform/resources/Resources.h"

namespace {

constexpr PaneIDT kDeviceName = Fcc("devN");
constexpr PaneIDT kLibraryVersion = Fcc("vLLD");
constexpr ResIDT kModelNameList = 16050;
constexpr ResIDT kModelNameList2nd = 16051;
constexpr SInt16 kAboutNameItem = 4;

// The layout text of "vLLD" followed by the library's version name; the
// pane is hidden when the scanner or its version cannot be had.
void CompleteVersionPane(LWindow* window) {
  LPane* pane = window->FindPaneByID(kLibraryVersion);
  if (!pane) return;
  CIop* iop = CIop::GetIop();
  auto* scanner = dynamic_cast<CDevScanner*>(iop ? iop->GetScanner() : nullptr);
  Str255 version{};
  // Starts as a failure, so a null scanner or a hand-over that leaves held false ends in the
  // hidden pane without a query.
  OSErr err = nilHandleErr;
  if (scanner) {
    UInt8 held = false;
    StBMInit handOver(&held);
    if (held) err = scanner->GetLLDVerName(version);
  }
  if (err != noErr) {
    pane->Hide();
    return;
  }
  Str255 prefix, text;
  pane->GetDescriptor(prefix);
  // A Str255 keeps its length in byte 0 and holds at most 255 characters, so the version is cut to
  // the room left: a 10-character prefix leaves 245.
  const size_t kept = std::min<size_t>(version[0], 255 - prefix[0]);
  std::memcpy(text, prefix, size_t(prefix[0]) + 1);
  std::memcpy(text + 1 + prefix[0], version + 1, kept);
  text[0] = UInt8(prefix[0] + kept);
  // An empty version leaves the layout's own text in place.
  if (text[0] != prefix[0]) pane->SetDescriptor(text);
}

}  // namespace

AboutDlg::AboutDlg() : LCommander(nullptr) {
  SetTopCommander(this);
  UEnvironment::InitEnvironment();
}

AboutDlg::~AboutDlg() = default;

void AboutDlg::Initialize() {
  ForceTargetSwitch(this);
  InitCursor();
  kit::RegisterKitClasses();
}

void AboutDlg::CreateAboutDialog(LCommander* superCommander) {
  StCurResAndSetVXResFile resources;
  LWindow* window = nullptr;
  try {
    window = LWindow::CreateWindow(kLayoutID, superCommander);
  } catch (const LException&) {
    return;
  }
  SetWindowKind(window->GetMacWindow(), kWindowKind);
  if (LPane* name = window->FindPaneByID(kDeviceName)) {
    Str255 text;
    GetIndString(text, CScanner::Is2ndScanner() ? kModelNameList2nd : kModelNameList,
                 kAboutNameItem);
    name->SetDescriptor(text);
  }
  CompleteVersionPane(window);
  window->Show();
}

void AboutDlg::DeleteAboutDialog() {
  if (LWindow* window = LWindow::FindWindowByID(kLayoutID)) window->DoClose();
}

Boolean AboutDlg::ObeyCommand(CommandT command, void* ioParam) {
  if (command == kCmdCloseAbout) {
    DeleteAboutDialog();
    return true;
  }
  return LCommander::ObeyCommand(command, ioParam);
}

void AboutDlg::ProcessNextEvent(const EventRecord& event) {
  // No pane of the box has a cursor of its own.
  if (IsOnDuty()) InitCursor();
  if (event.what == nullEvent) {
    if (ExecuteAttachments(msg_Event, const_cast<EventRecord*>(&event)))
      LPeriodical::DevoteTimeToIdlers(event);
  } else {
    DispatchEvent(event);  // runs the attachments first
  }
  LPeriodical::DevoteTimeToRepeaters(event);
}
