/*
 * Turns the dialog's two buttons into a blocking scanner test and a quit. SetUpTestScanDlg has to
 * run before the first click, because it fetches the scanner; until then mScanner is null and a
 * test counts as failed. FinishCreateSelf links the controls to ListenToMessage, which passes each
 * button on to its handler. The outcome is kept in no field: the enabled state of "Star" carries
 * it from DoTestScanStart to DoTestScanQuit.
 */
#include "core/uikit/CTestScanDlog.h"

#include <string>

#include "core/base/BundleResources.h"
#include "core/base/MessageFormat.h"
#include "core/base/ShowMessage.h"
#include "core/device/CScanner.h"
#include "core/twain/CIop.h"
#include "core/uikit/UUI.h"
#include "platform/classlib/UReanimator.h"
#include "platform/events/Events.h"
#include "platform/resources/Resources.h"

namespace {

constexpr PaneIDT kTitle = Fcc("TsTl");
constexpr PaneIDT kMessage = Fcc("dMes");
constexpr PaneIDT kStart = Fcc("Star");
constexpr PaneIDT kClose = Fcc("Clos");
constexpr MessageT kMsgStart = Fcc("Star");
constexpr MessageT kMsgClose = Fcc("Clos");

constexpr ResIDT kTestMessageList = 17004;  // 1 testing, 2 passed
constexpr ResIDT kModelNameList = 16050;
constexpr ResIDT kModelNameList2nd = 16051;

}  // namespace

CTestScanDlog::CTestScanDlog(LStream* inStream) : LDialogBox(inStream) {}

CTestScanDlog::~CTestScanDlog() = default;

void CTestScanDlog::FinishCreateSelf() {
  UReanimator::LinkListenerToControls(this, this, kLayoutID);
  LDialogBox::FinishCreateSelf();
}

void CTestScanDlog::SetUpTestScanDlg() {
  CIop* iop = CIop::GetIop();
  mScanner = iop ? iop->GetScanner() : nullptr;

  Str255 name;
  GetIndString(name, CScanner::Is2ndScanner() ? kModelNameList2nd : kModelNameList, 1);
  Str255 layoutText;
  UUI::GetDescriptor(this, kTitle, layoutText);
  // The layout text must take the name through exactly one string
  // conversion; any other text is shown as it stands.
  std::string title;
  if (vx::FormatMessage(vx::TextOfPString(layoutText), {vx::TextOfPString(name)}, 255, title)) {
    Str255 text;
    vx::SetPString(title, text);
    UUI::SetDescriptor(this, kTitle, text, false);
  }
}

void CTestScanDlog::ListenToMessage(MessageT inMessage, void*) {
  if (inMessage == kMsgStart) {
    DoTestScanStart();
  } else if (inMessage == kMsgClose) {
    DoTestScanQuit();
  }
}

void CTestScanDlog::DoTestScanStart() {
  StCurResAndSetVXResFile resources;
  Str255 text;
  GetIndString(text, kTestMessageList, 1);
  UUI::SetDescriptor(this, kMessage, text, false);
  UUI::Disable(this, kStart);
  UUI::Disable(this, kClose);
  Activate();
  // Draws the new message and the dimmed buttons now, since no update event is handled while the
  // test holds the thread.
  UUI::UpdatePort(this);

  // The test holds the main thread until the scanner answers.
  const OSErr status = mScanner ? mScanner->DoTestScanner() : OSErr(nilHandleErr);
  if (status == noErr) {
    GetIndString(text, kTestMessageList, 2);
  } else {
    ShowMessage(status, text, true);
  }
  UUI::SetDescriptor(this, kMessage, text, false);
  UUI::Enable(this, kStart);
  UUI::Enable(this, kClose);
  // Clicks made while the scanner was busy must not start another test.
  FlushEvents(mDownMask, 0);
  // Comes after the general enabling above and leaves "Star" dimmed as the record of a failure,
  // which DoTestScanQuit reads.
  if (status != noErr) UUI::Disable(this, kStart);
}

void CTestScanDlog::DoTestScanQuit() {
  // Read before DoClose, so no pane is touched once the dialog has closed.
  const Boolean failed = !UUI::IsEnabled(this, kStart);
  DoClose();
  if (failed) CIop::SetExitDriverFlag(false);
}
