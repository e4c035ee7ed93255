#include "core/mainwindow/CShield.h"

#include "core/mainwindow/NotYetBuilt.h"

CShield::CShield(LWindow* inWindow) : LAttachment(kEventMessage, true), mWindow(inWindow) {}

CShield::~CShield() = default;

void CShield::SetIgnoreMessage(unsigned long inMessage) { mIgnoreMessages.AddItem(inMessage); }

void CShield::ExecuteSelf(MessageT, void*) { ui::NotYetBuilt("CShield::ExecuteSelf"); }
