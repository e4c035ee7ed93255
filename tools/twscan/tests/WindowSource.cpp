// A data source with a window of the interface kit, for twscan's tests of
// scanning through a window: the kit's question dialog (layout 1001 of its
// test resources) stands in for the scanner's window. "Yes" asks for a
// transfer of a 4 x 2 grey image (the window waits disabled until the
// transfer ends), "No" asks to be closed. Each host event is one pump pass,
// so the script the kit plays (VELLUMIX_KIT_SCRIPT) runs on the host's
// turns.
//
// WINDOW_SOURCE chooses a fault: "refuse" refuses the window, "no-info"
// fails the image information.
#include <dlfcn.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "core/twain/Twain.h"
#include "platform/classlib/LCommander.h"
#include "platform/classlib/LStdControls.h"
#include "platform/classlib/LWindow.h"
#include "platform/events/Pump.h"
#include "platform/resources/Resources.h"

namespace {

// DS_Entry refreshes this from the origin of each call that carries one, and Notify names it as
// the destination of its messages.
TW_IDENTITY gHost{};
TW_IDENTITY gSelf{};
// Fail sets the condition and the next DAT_STATUS hands it out and resets it, so a second status
// request in a row reads TWCC_SUCCESS.
TW_UINT16 gCondition = TWCC_SUCCESS;
// Set when the interface is enabled and null again once it is disabled, which is why the end of a
// transfer tests it before enabling the window.
LWindow* gWindow = nullptr;
SInt16 gResources = -1;

bool Fault(const char* name) {
  const char* fault = std::getenv("WINDOW_SOURCE");
  return fault && std::strcmp(fault, name) == 0;
}

// Looks the source manager's entry up among the symbols already loaded in the process, so this
// library need not link against it. When none is found the message is dropped without a word.
void Notify(TW_UINT16 message) {
  using Entry =
      TW_UINT16 (*)(TW_IDENTITY*, TW_IDENTITY*, TW_UINT32, TW_UINT16, TW_UINT16, TW_MEMREF);
  auto entry = reinterpret_cast<Entry>(dlsym(RTLD_DEFAULT, "DSM_Entry"));
  if (entry) entry(&gSelf, &gHost, DG_CONTROL, DAT_NULL, message, nullptr);
}

// Sits at the head of the command chain with no commander above it, and reports every command as
// handled.
class Top : public LCommander {
 public:
  Top() : LCommander(nullptr) {}
  Boolean ObeyCommand(CommandT, void*) override { return true; }
};
Top* gTop = nullptr;

class Answers : public LListener {
 public:
  void ListenToMessage(MessageT message, void*) override {
    if (message == Fcc("Yes ")) {
      // Disabled before the host hears of the transfer: if the host ran the whole transfer inside
      // Notify, disabling afterwards would undo the Enable made under DAT_PENDINGXFERS.
      gWindow->Disable();
      Notify(MSG_XFERREADY);
    } else if (message == Fcc(" No ")) {
      Notify(MSG_CLOSEDSREQ);
    }
  }
};
Answers gAnswers;

// Walks the pane tree depth first. The two casts are separate tests rather than alternatives,
// because one pane may be both a broadcaster and a view with panes inside it.
void Listen(LPane* pane) {
  if (auto* b = dynamic_cast<LBroadcaster*>(pane)) b->AddListener(&gAnswers);
  if (auto* view = dynamic_cast<LView*>(pane)) {
    TArrayIterator<LPane*> it(view->GetSubPanes());
    LPane* sub;
    while (it.Next(sub)) Listen(sub);
  }
}

TW_UINT16 Fail(TW_UINT16 condition) {
  gCondition = condition;
  return TWRC_FAILURE;
}

TW_UINT16 Control(TW_UINT16 dat, TW_UINT16 msg, TW_MEMREF data) {
  switch (dat) {
    case DAT_IDENTITY:
      if (msg == MSG_OPENDS) {
        // Notify presents this identity as the origin of its messages, so it has to be kept before
        // the window can send any.
        std::memcpy(&gSelf, data, sizeof gSelf);
        kit::RegisterKitClasses();
        gTop = new Top;
        LCommander::SetTopCommander(gTop);
        gResources = vx::OpenResourceFile(KIT_TEST_RESOURCES, false);
        return gResources > 0 ? TWRC_SUCCESS : Fail(TWCC_LOWMEMORY);
      }
      if (msg == MSG_CLOSEDS) {
        if (gResources > 0) CloseResFile(gResources);
        return TWRC_SUCCESS;
      }
      return Fail(TWCC_BADPROTOCOL);
    case DAT_USERINTERFACE:
      if (msg == MSG_ENABLEDS) {
        if (Fault("refuse")) return Fail(TWCC_OPERATIONERROR);
        gWindow = LWindow::CreateWindow(1001, gTop);
        Listen(gWindow);
        gWindow->Show();
        return TWRC_SUCCESS;
      }
      // Any interface message other than MSG_ENABLEDS ends up here. Deleting a null gWindow does
      // nothing, so this also works after a refused enable.
      delete gWindow;
      gWindow = nullptr;
      return TWRC_SUCCESS;
    case DAT_EVENT:
      // The pass may dispatch a button press, so Notify can call into the source manager before
      // this returns. Requests travel that way, which is why TWMessage stays MSG_NULL, and
      // TWRC_NOTDSEVENT leaves the event to the host.
      kit::Pump();
      static_cast<TW_EVENT*>(data)->TWMessage = MSG_NULL;
      return TWRC_NOTDSEVENT;
    case DAT_STATUS:
      static_cast<TW_STATUS*>(data)->ConditionCode = gCondition;
      gCondition = TWCC_SUCCESS;
      return TWRC_SUCCESS;
    case DAT_SETUPMEMXFER:
      *static_cast<TW_SETUPMEMXFER*>(data) = TW_SETUPMEMXFER{4, 64, 64};
      return TWRC_SUCCESS;
    case DAT_PENDINGXFERS:
      // Whatever the message, no further image is pending; this is the point where the window
      // disabled by "Yes" can be used again.
      static_cast<TW_PENDINGXFERS*>(data)->Count = 0;
      if (gWindow) gWindow->Enable();
      return TWRC_SUCCESS;
    default:
      return Fail(TWCC_BADPROTOCOL);
  }
}

TW_UINT16 Image(TW_UINT16 dat, TW_MEMREF data) {
  if (dat == DAT_IMAGEINFO) {
    if (Fault("no-info")) return Fail(TWCC_OPERATIONERROR);
    TW_IMAGEINFO info{};
    info.XResolution.Whole = info.YResolution.Whole = 75;
    info.ImageWidth = 4;
    info.ImageLength = 2;
    info.SamplesPerPixel = 1;
    info.BitsPerSample[0] = 8;
    info.BitsPerPixel = 8;
    info.PixelType = TWPT_GRAY;
    *static_cast<TW_IMAGEINFO*>(data) = info;
    return TWRC_SUCCESS;
  }
  if (dat == DAT_IMAGEMEMXFER) {
    auto* xfer = static_cast<TW_IMAGEMEMXFER*>(data);
    auto* bytes = static_cast<UInt8*>(xfer->Memory.TheMem);
    // The greys climb by 30: the first row is 0, 30, 60, 90 and the second 120, 150, 180, 210, so
    // the largest value still fits a byte.
    for (int k = 0; k < 8; ++k) bytes[k] = UInt8(k * 30);
    xfer->Columns = 4;
    xfer->Rows = 2;
    xfer->BytesPerRow = 4;
    xfer->XOffset = xfer->YOffset = 0;
    xfer->BytesWritten = 8;
    // Both rows go out in one strip, so the first request already reports the transfer as done.
    return TWRC_XFERDONE;
  }
  return Fail(TWCC_BADPROTOCOL);
}

}  // namespace

extern "C" __attribute__((visibility("default"))) TW_UINT16 DS_Entry(TW_IDENTITY* origin,
                                                                     TW_UINT32 dg, TW_UINT16 dat,
                                                                     TW_UINT16 msg,
                                                                     TW_MEMREF data) {
  if (origin) gHost = *origin;
  if (dg == DG_CONTROL) return Control(dat, msg, data);
  if (dg == DG_IMAGE && msg == MSG_GET) return Image(dat, data);
  return Fail(TWCC_BADPROTOCOL);
}
