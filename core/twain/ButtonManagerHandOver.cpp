#include "core/twain/ButtonManagerHandOver.h"

#include <array>
#include <string>

#include "core/base/ProcessLookup.h"
#include "core/device/CScanner.h"
#include "core/twain/CIop.h"
#include "platform/appleevents/AppleEvents.h"
#include "platform/resources/Resources.h"

UInt8 CIop::sUICloseFlag = 0;

namespace {

constexpr OSType kApplicationType = Fcc("APPL");
constexpr OSType kButtonManagerCreator = Fcc("QLB%");

// The button managers of both lists that run, by list: a name, else empty.
std::array<std::string, 2> RunningButtonManagers() {
  Str255 names[2];
  GetIndString(names[0], kBMNameList, kBMNameItem);
  GetIndString(names[1], kBMNameList2nd, kBMNameItem);
  const ConstStr255Param asked[2] = {names[0], names[1]};
  bool running[2] = {false, false};
  FindProcesses(kApplicationType, kButtonManagerCreator, asked, 2, running);
  std::array<std::string, 2> managers;
  for (int i = 0; i < 2; ++i)
    if (running[i]) managers[i].assign(reinterpret_cast<const char*>(names[i] + 1), names[i][0]);
  return managers;
}

}  // namespace

Boolean CIop::SendConnectAppleEvent() {
  Boolean result = true;
  for (const std::string& manager : RunningButtonManagers()) {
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
  for (const std::string& manager : RunningButtonManagers()) {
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
