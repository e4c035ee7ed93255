#include <gtest/gtest.h>

#include <vector>

#include "platform/classlib/LAttachment.h"
#include "platform/classlib/LBroadcaster.h"
#include "platform/classlib/LPeriodical.h"
#include "platform/classlib/LStream.h"
#include "platform/classlib/TArray.h"
#include "platform/time/Ticks.h"

TEST(TArray, OneBasedPositionsAndIteratorSurvivesRemoval) {
  TArray<int> a;
  for (int v : {10, 20, 30, 40}) a.AddItem(v);
  EXPECT_EQ(a[1], 10);
  EXPECT_EQ(a.FetchIndexOf(30), 3);
  EXPECT_EQ(a.FetchIndexOf(99), index_Bad);
  int out = 0;
  EXPECT_FALSE(a.FetchItemAt(5, out));
  EXPECT_FALSE(a.FetchItemAt(0, out));

  std::vector<int> seen;
  TArrayIterator<int> it(a);
  while (it.Next(out)) {
    seen.push_back(out);
    if (out == 20) a.Remove(20);  // the current item
    if (out == 30) a.Remove(10);  // one already passed
  }
  EXPECT_EQ(seen, (std::vector<int>{10, 20, 30, 40}));
  EXPECT_EQ(a.GetCount(), 2);
}

TEST(Stream, BigEndianRoundTripAndShortRead) {
  LHandleStream s;
  s << SInt16(-2) << UInt32(0x01020304) << 1.5 << true;
  Str255 name = {3, 'a', 'b', 'c'};
  s.WritePString(name);
  const UInt8* bytes = reinterpret_cast<const UInt8*>(*s.GetDataHandle());
  EXPECT_EQ(bytes[0], 0xFF);
  EXPECT_EQ(bytes[1], 0xFE);
  EXPECT_EQ(bytes[2], 0x01);
  EXPECT_EQ(bytes[5], 0x04);

  s.SetMarker(0, streamFrom_Start);
  SInt16 a;
  UInt32 b;
  double c;
  bool d;
  Str255 back;
  s >> a >> b >> c >> d;
  s.ReadPString(back);
  EXPECT_EQ(a, -2);
  EXPECT_EQ(b, 0x01020304u);
  EXPECT_EQ(c, 1.5);
  EXPECT_TRUE(d);
  EXPECT_EQ(back[0], 3);
  EXPECT_EQ(back[3], 'c');
  EXPECT_THROW(s >> a, LException);

  const UInt8 two[2] = {1, 2};
  LDataStream r(static_cast<const void*>(two), 2);
  UInt32 wide = 0;
  try {
    r >> wide;
    FAIL();
  } catch (const LException& e) {
    EXPECT_EQ(e.GetErrorCode(), eofErr);
  }
  EXPECT_THROW(r.WriteBlock(two, 1), LException) << "read-only memory";
}

namespace {

struct Recorder : LListener {
  std::vector<MessageT> heard;
  LBroadcaster* killMe = nullptr;
  void ListenToMessage(MessageT m, void*) override {
    heard.push_back(m);
    if (killMe) {
      delete killMe;
      killMe = nullptr;
    }
  }
};

}  // namespace

TEST(Broadcaster, OrderStopAndUnlinkOnDestruction) {
  Recorder first, second;
  {
    LBroadcaster b;
    b.AddListener(&first);
    b.AddListener(&second);
    b.AddListener(&first);  // once only
    b.BroadcastMessage(1);
    second.StopListening();
    b.BroadcastMessage(2);
    second.StartListening();
    b.StopBroadcasting();
    b.BroadcastMessage(3);
    EXPECT_TRUE(first.HasBroadcaster(&b));
  }
  EXPECT_EQ(first.heard, (std::vector<MessageT>{1, 2}));
  EXPECT_EQ(second.heard, (std::vector<MessageT>{1}));
  EXPECT_EQ(first.HasBroadcaster(nullptr), false);

  auto* b = new LBroadcaster;
  {
    Recorder gone;
    b->AddListener(&gone);
  }
  b->BroadcastMessage(4);  // the dead listener was unlinked

  Recorder killer, after;
  b->AddListener(&killer);
  b->AddListener(&after);
  killer.killMe = b;
  b->BroadcastMessage(5);  // the broadcaster dies inside its own broadcast
  EXPECT_EQ(killer.heard, (std::vector<MessageT>{5}));
  EXPECT_TRUE(after.heard.empty());
}

namespace {

struct Note : LAttachment {
  Note(MessageT m, bool host, std::vector<int>* log, int tag)
      : LAttachment(m, host), log_(log), tag_(tag) {}
  void ExecuteSelf(MessageT, void*) override { log_->push_back(tag_); }
  std::vector<int>* log_;
  int tag_;
};

}  // namespace

TEST(Attachments, MatchOrderAndAnd) {
  std::vector<int> log;
  auto* host = new LAttachable;
  auto* any = new Note(msg_AnyMessage, true, &log, 1);
  auto* keys = new Note(814, false, &log, 2);
  auto* last = new Note(msg_AnyMessage, true, &log, 3);
  host->AddAttachment(any);
  host->AddAttachment(last);
  host->AddAttachment(keys, last);  // inserted before `last`
  EXPECT_TRUE(host->ExecuteAttachments(810, nullptr));
  EXPECT_EQ(log, (std::vector<int>{1, 3}));
  log.clear();
  EXPECT_FALSE(host->ExecuteAttachments(814, nullptr));
  EXPECT_EQ(log, (std::vector<int>{1, 2})) << "stops at the first false";

  Note shared(msg_AnyMessage, true, &log, 4);
  host->AddAttachment(&shared, nullptr, false);
  delete host;  // owned attachments die with it; `shared` survives, detached
  EXPECT_EQ(shared.GetOwnerHost(), nullptr);
}

namespace {

struct Counter : LPeriodical {
  int calls = 0;
  bool stopSelf = false;
  void SpendTime(const EventRecord&) override {
    ++calls;
    if (stopSelf) StopIdling();
  }
};

}  // namespace

TEST(Periodical, IdlersRepeatersAndIntervals) {
  vx::SetVirtualClock(true);
  EventRecord e{};
  Counter idler, once, slow;
  idler.StartIdling();
  once.stopSelf = true;
  once.StartIdling();
  slow.StartIdling(1.0);  // 60 ticks
  LPeriodical::DevoteTimeToIdlers(e);
  LPeriodical::DevoteTimeToIdlers(e);
  EXPECT_EQ(idler.calls, 2);
  EXPECT_EQ(once.calls, 1);
  EXPECT_EQ(slow.calls, 0);
  vx::AdvanceClock(60);
  LPeriodical::DevoteTimeToIdlers(e);
  EXPECT_EQ(slow.calls, 1);
  LPeriodical::DevoteTimeToRepeaters(e);
  EXPECT_EQ(idler.calls, 3);
}
