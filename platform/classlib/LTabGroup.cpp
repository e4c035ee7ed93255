#include "platform/classlib/LTabGroup.h"

#include <vector>

Boolean LTabGroup::HandleKeyPress(const EventRecord& keyEvent) {
  auto c = static_cast<UInt8>(keyEvent.message & 0xFF);
  if ((keyEvent.what == keyDown || keyEvent.what == autoKey) && c == char_Tab &&
      !(keyEvent.modifiers & cmdKey)) {
    RotateTarget(*this, (keyEvent.modifiers & shiftKey) != 0);
    return true;
  }
  return LCommander::HandleKeyPress(keyEvent);
}

Boolean LTabGroup::RotateTarget(LCommander& group, bool backward) {
  std::vector<LCommander*> candidates;
  TArrayIterator<LCommander*> it(group.GetSubCommanders());
  LCommander* c;
  while (it.Next(c)) {
    auto* pane = dynamic_cast<LPane*>(c);
    if (pane && (!pane->IsVisible() || !pane->IsEnabled())) continue;
    candidates.push_back(c);
  }
  if (candidates.empty()) return false;
  // Start after the sub-commander on duty (the target or the chain to it).
  size_t n = candidates.size();
  size_t start = backward ? 0 : n - 1;
  for (size_t i = 0; i < n; ++i)
    if (candidates[i]->IsOnDuty()) start = i;
  for (size_t step = 1; step <= n; ++step) {
    size_t i = backward ? (start + n - step % n) % n : (start + step) % n;
    if (candidates[i]->ObeyCommand(msg_TabSelect, nullptr)) return SwitchTarget(candidates[i]);
  }
  return false;
}
