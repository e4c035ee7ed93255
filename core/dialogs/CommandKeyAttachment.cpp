/*
 * Turns Command-W into a close command for the front window, provided that window is a driver
 * window with a close box. The execute-host flag carries the outcome: only the path that sends the
 * command leaves it false, which withholds the key from the host.
 */
#include "core/dialogs/CommandKeyAttachment.h"

#include "core/dialogs/ModalDialogs.h"
#include "core/uikit/UUI.h"
#include "platform/classlib/LWindow.h"
#include "platform/events/Events.h"
#include "platform/windowmgr/Windows.h"

CDefaultCommandKeyAttachment::CDefaultCommandKeyAttachment(MessageT message, Boolean executeHost)
    : LAttachment(message, executeHost) {}

void CDefaultCommandKeyAttachment::ExecuteSelf(MessageT message, void* ioParam) {
  // Set again on each call, because an earlier Command-W left the flag false.
  SetExecuteHost(true);
  if (message != msg_KeyPress || !ioParam) return;
  const auto& event = *static_cast<const EventRecord*>(ioParam);
  auto c = static_cast<char>(event.message & charCodeMask);
  if (!(event.modifiers & cmdKey) || (c != 'W' && c != 'w')) return;
  WindowRef front = UUI::FrontWindow();
  LWindow* window = front ? LWindow::FetchWindowObject(front) : nullptr;
  if (!window || GetWindowKind(front) != kDriverWindowKind ||
      !window->HasAttribute(windAttr_CloseBox))
    return;
  window->ProcessCommand(cmd_Close, nullptr);
  SetExecuteHost(false);
}
