/*
 * Drives CMessageSender through the idle calls of LPeriodical on a virtual clock. A posted message
 * waits in the sender's queue until its delay has run out, and one idle call hands at most one due
 * message to its handler. The tests also cover searching and removing queued messages,
 * broadcasting, and what deleting a handler or making a second sender does.
 */
#include <gtest/gtest.h>

#include <tuple>
#include <vector>

#include "core/base/MessageQueue.h"
#include "platform/time/Ticks.h"

namespace {

using Heard = std::vector<std::tuple<SInt32, unsigned long, unsigned long>>;

struct Handler : CMessageHandler {
  Heard heard;
  // Must be set before reenter is turned on, as HandleMessage then calls through it.
  CMessageSender* sender = nullptr;
  bool reenter = false;
  void HandleMessage(SInt32 m, unsigned long p1, unsigned long p2) override {
    heard.emplace_back(m, p1, p2);
    if (reenter) sender->SpendTime(EventRecord{});  // an alert's modal loop idles
  }
};

class QueueTest : public ::testing::Test {
 protected:
  void SetUp() override { vx::SetVirtualClock(true); }
  void Idle(int times = 1) {
    for (int i = 0; i < times; ++i) LPeriodical::DevoteTimeToIdlers(EventRecord{});
  }
  // Idle never names this sender: constructing it is enough for DevoteTimeToIdlers to reach it.
  CMessageSender sender;
};

}  // namespace

TEST_F(QueueTest, DueOrderAndOneMessagePerIdleCall) {
  Handler h;
  sender.PostMessage(&h, 1000, 1, 0, 600);
  sender.PostMessage(&h, 2000, 2, 0, 0);
  sender.PostMessage(&h, 3000, 3, 0, 0);
  Idle();
  EXPECT_EQ(h.heard, (Heard{{2000, 2, 0}})) << "a delayed message does not hold back later ones";
  Idle();
  EXPECT_EQ(h.heard.size(), 2u);
  Idle(10);
  EXPECT_EQ(h.heard.size(), 2u) << "the 600-tick message is not due yet";
  vx::AdvanceClock(600);
  Idle();
  EXPECT_EQ(h.heard.back(), std::make_tuple(SInt32(1000), 1ul, 0ul));
  EXPECT_EQ(sender.GetMsgQCount(), 0u);
}

TEST_F(QueueTest, DelayOfOneSecond) {
  Handler h;
  sender.PostMessage(&h, 1, 0, 0, 60);
  UInt32 posted = vx::PeekTickCount();
  // Each idle call reads the virtual clock: a second is well inside 1000 calls.
  for (int i = 0; i < 1000 && h.heard.empty(); ++i) Idle();
  ASSERT_EQ(h.heard.size(), 1u) << "not delivered";
  EXPECT_GE(vx::PeekTickCount() - posted, 60u);
}

TEST_F(QueueTest, RemoveContainsAndNext) {
  Handler h;
  sender.PostMessage(&h, 1000, 1, 11, 0);
  sender.PostMessage(&h, 1000, 2, 22, 0);
  sender.PostMessage(&h, 5, 0, 0, 0);
  unsigned long p1 = 0, p2 = 0;
  EXPECT_TRUE(sender.ContainsMessage(1000, &p1, &p2));
  EXPECT_EQ(p1, 1u);
  EXPECT_EQ(p2, 11u);
  EXPECT_EQ(sender.GetNextMessage(), 1000);
  // Both queued 1000 messages go, not just the first: three were posted and one, message 5, is
  // left.
  sender.RemoveMessage(1000, false);
  EXPECT_FALSE(sender.ContainsMessage(1000, nullptr, nullptr));
  EXPECT_EQ(sender.GetMsgQCount(), 1u);
  sender.PostMessage(&h, 1000, 0, 0, 0);
  sender.RemoveMessage(1000, true);
  EXPECT_EQ(sender.GetMsgQCount(), 1u);
  // -1 matches any message, so the remaining 5 goes although its number was not given.
  sender.RemoveMessage(-1, true);
  EXPECT_EQ(sender.GetMsgQCount(), 0u);
  EXPECT_EQ(sender.GetNextMessage(), 0);
}

TEST_F(QueueTest, NoSecondMessageWhileTheFirstHandlerRuns) {
  Handler h;
  h.sender = &sender;
  h.reenter = true;
  sender.PostMessage(&h, 1, 0, 0, 0);
  sender.PostMessage(&h, 2, 0, 0, 0);
  Idle();
  EXPECT_EQ(h.heard.size(), 1u);
  // The second message was due all along; it was held back while the first handler ran, not lost,
  // and the next idle call delivers it.
  Idle();
  EXPECT_EQ(h.heard.size(), 2u);
}

TEST_F(QueueTest, BroadcastReachesEveryHandlerOnceInOrder) {
  // Static because a member function of a local class cannot use the enclosing function's
  // automatic variables.
  static std::vector<int> order;
  struct Tagged : CMessageHandler {
    int tag;
    explicit Tagged(int t) : tag(t) {}
    void HandleMessage(SInt32, unsigned long, unsigned long) override { order.push_back(tag); }
  };
  order.clear();
  Tagged a(1), b(2), c(3);
  // A null handler means all living handlers, reached here in the order they were constructed.
  sender.SendMessage(nullptr, 7, 0, 0);
  EXPECT_EQ(order, (std::vector<int>{1, 2, 3}));
}

TEST_F(QueueTest, MessagesOfADestroyedHandlerAreNotDelivered) {
  auto* gone = new Handler;
  Handler stays;
  sender.PostMessage(gone, 1, 0, 0, 0);
  sender.PostMessage(&stays, 2, 0, 0, 0);
  delete gone;
  // The count drops as soon as the handler is deleted, before any idle call could use the dangling
  // pointer.
  EXPECT_EQ(sender.GetMsgQCount(), 1u);
  Idle(3);
  EXPECT_EQ(stays.heard, (Heard{{2, 0, 0}}));
}

TEST(MessageSender, NewSenderReplacesTheCurrentOne) {
  auto* first = new CMessageSender;
  EXPECT_EQ(CMessageSender::GetCurrentSender(), first);
  auto* second = new CMessageSender;  // deletes the first
  EXPECT_EQ(CMessageSender::GetCurrentSender(), second);
  delete second;
  EXPECT_EQ(CMessageSender::GetCurrentSender(), nullptr);
}
