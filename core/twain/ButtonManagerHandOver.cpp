#include "core/twain/ButtonManagerHandOver.h"

#include <string>

#include "core/device/CScanner.h"
#include "core/twain/CIop.h"
#include "core/twain/common/ProcessLookup.h"
#include "platform/appleevents/AppleEvents.h"
#include "platform/resources/Resources.h"

UInt8 CIop::sUICloseFlag = 0;

namespace {

constexpr OSType kApplicationType = Fcc("APPL");
constexpr OSType kButtonManagerCreator = Fcc("QLB%");

// The button manager of a list, when the list exists and the process runs:
// its name, else empty.
std::string RunningButtonManager(SInt16 list) {
  Str255 name;
  GetIndString(name, list, kBMNameItem);
  if (name[0] == 0) return "";
  ProcessSerialNumber psn{};
  if (!FindProcess(kApplicationType, kButtonManagerCreator, name, &psn)) return "";
  return std::string(reinterpret_cast<const char*>(name + 1), name[0]);
}

}  // namespace

Boolean CIop::SendConnectAppleEvent() {
  Boolean result = true;
  for (SInt16 list : {kBMNameList, kBMNameList2nd}) {
    const std::string manager = RunningButtonManager(list);
    if (manager.empty()) continue;
    Boolean reply = false;
    const OSErr err = vx::SendAppleEvent(manager, kBMEventClass, kBMOpenEvent, true, kBMOpenTimeoutTicks, &reply);
    // A button manager that runs but does not listen has no hold on the
    // scanner to give up.
    if (err == connectionInvalid) continue;
    if (err != noErr) {
      result = false;
      continue;
    }
    sUICloseFlag = 0;
  }
  return result;
}

void CIop::SendDisconnectAppleEvent() {
  const OSType id = sUICloseFlag ? kBMUIClosedCloseEvent : kBMCloseEvent;
  for (SInt16 list : {kBMNameList, kBMNameList2nd}) {
    const std::string manager = RunningButtonManager(list);
    if (!manager.empty()) vx::SendAppleEvent(manager, kBMEventClass, id, false, 0, nullptr);
  }
}

StBMInit::StBMInit(UInt8* success) {
  CIop* iop = CIop::GetIop();
  CScanner* scanner = iop ? iop->GetScanner() : nullptr;
  // Without a scanner object yet the model's answer holds: the button
  // manager must let go.
  if (scanner && !scanner->IsNecessityBMInit()) {
    if (success) *success = true;
    return;
  }
  mConnected = CIop::SendConnectAppleEvent() ? 1 : 0;
  if (success) *success = mConnected;
}

StBMInit::~StBMInit() {
  if (mConnected) CIop::SendDisconnectAppleEvent();
}
