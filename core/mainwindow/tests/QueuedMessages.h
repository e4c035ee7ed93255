// How many messages of one id wait in the controller's queue; the queue is
// left as it was, but for the order of those messages among the rest.
#pragma once

#include <utility>
#include <vector>

#include "core/base/MessageQueue.h"

inline int CountQueued(SInt32 message) {
  CMessageSender* queue = CMessageSender::GetCurrentSender();
  if (!queue) return 0;
  std::vector<std::pair<unsigned long, unsigned long>> held;
  unsigned long p1 = 0, p2 = 0;
  while (queue->ContainsMessage(message, &p1, &p2)) {
    held.emplace_back(p1, p2);
    queue->RemoveMessage(message, false);
  }
  for (const auto& [a, b] : held) queue->PostMessage(nullptr, message, a, b, 0);
  return int(held.size());
}
