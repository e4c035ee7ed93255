#include "core/mainwindow/CShield.h"

#include "core/base/MessageQueue.h"
#include "platform/classlib/LCommander.h"
#include "platform/classlib/LWindow.h"
#include "platform/windowmgr/Windows.h"

CShield::CShield(LWindow* inWindow) : LAttachment(kEventMessage, true), mWindow(inWindow) {}

CShield::~CShield() = default;

void CShield::SetIgnoreMessage(unsigned long inMessage) { mIgnoreMessages.AddItem(inMessage); }

bool CShield::QueueHoldsInput() const {
  CMessageSender* sender = CMessageSender::GetCurrentSender();
  if (!sender || sender->GetMsgQCount() == 0) return false;
  return !mIgnoreMessages.ContainsItem(static_cast<unsigned long>(sender->GetNextMessage()));
}

void CShield::ExecuteSelf(MessageT, void* ioParam) {
  executeHost_ = true;
  const auto* event = static_cast<const EventRecord*>(ioParam);
  if (!event || !QueueHoldsInput()) return;
  switch (event->what) {
    case keyDown:
      // No key typed into the driver's windows is a host menu command here
      // (the kit has no menu bar), so a key-down is held back like an
      // auto-key.
    case autoKey:
      if (LCommander::GetTarget()) executeHost_ = false;
      break;
    case mouseDown: {
      WindowRef window = nullptr;
      const WindowPartCode part = ::FindWindow(event->where, &window);
      if (part == inContent && mWindow && window == mWindow->GetMacWindow()) executeHost_ = false;
      break;
    }
    default:
      break;
  }
}
