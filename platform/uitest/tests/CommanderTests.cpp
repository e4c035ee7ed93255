// Commanders: the target chain, commands climbing, keys with their
// attachments first, and a window's latent target.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/classlib/LWindow.h"
#include "platform/uitest/TestSession.h"

namespace {

// Chains of commanders write their callbacks to one shared log, so a single comparison checks both
// who was called and in what order. Named logs duty changes, obeyed commands and keys, and hands
// on what it does not obey; KeyAttachment logs itself ahead of its host. The log outlives a test,
// so a test that reads it clears it first, after building its commanders. The window tests instead
// ask the commanders for their state, and EventGate watches events at the top commander before
// they become key presses.
std::vector<std::string> gLog;

class Named : public LCommander {
 public:
  Named(const char* name, LCommander* super) : LCommander(super), name_(name) {}
  Boolean ObeyCommand(CommandT command, void* ioParam) override {
    if (command == obeys_) {
      gLog.push_back(name_ + " obeys");
      return true;
    }
    return LCommander::ObeyCommand(command, ioParam);
  }
  Boolean HandleKeyPress(const EventRecord& e) override {
    gLog.push_back(name_ + " key");
    return LCommander::HandleKeyPress(e);
  }
  // The default matches neither 77 nor 78, the commands sent below, so a commander left at 0
  // passes both on.
  CommandT obeys_ = 0;

 protected:
  // Runs for every commander that joins the chain, not just for the target at its end, as the
  // expected logs show.
  void BeTarget() override { gLog.push_back(name_ + " be"); }
  void DontBeTarget() override { gLog.push_back(name_ + " dont"); }

 private:
  std::string name_;
};

class KeyAttachment : public LAttachment {
 public:
  // passOn decides whether the host still gets the key once the attachment has run: true lets it
  // through, false stops it there.
  KeyAttachment(const char* name, Boolean passOn)
      : LAttachment(msg_KeyPress, passOn), name_(name) {}

 protected:
  void ExecuteSelf(MessageT, void*) override { gLog.push_back(name_ + " attachment"); }

 private:
  std::string name_;
};

EventRecord KeyEvent(char c) {
  EventRecord e{};
  e.what = keyDown;
  // The cast keeps a character above 127 from being sign-extended into the higher bytes of the
  // message. The key code byte stays 0.
  e.message = static_cast<UInt8>(c);
  return e;
}

}  // namespace

TEST(Commanders, SwitchTargetLeavesUpToTheCommonCommanderAndJoinsDown) {
  kit::TestSession s;
  // Supers are declared before their subs, so the locals are destroyed from the bottom of the
  // chain upwards.
  Named app("app", s.Top());
  Named a("a", &app), a1("a1", &a), b("b", &app), b1("b1", &b);
  gLog.clear();
  LCommander::SwitchTarget(&a1);
  EXPECT_EQ(gLog, (std::vector<std::string>{"app be", "a be", "a1 be"}));
  EXPECT_TRUE(a.IsOnDuty());
  EXPECT_TRUE(a1.IsTarget());

  gLog.clear();
  LCommander::SwitchTarget(&b1);
  // The old branch leaves from the target upwards, then the new one joins downwards. The commander
  // app is common to both and hears nothing.
  EXPECT_EQ(gLog, (std::vector<std::string>{"a1 dont", "a dont", "b be", "b1 be"}));
  EXPECT_EQ(a.GetOnDutyState(), triState_Off) << "app now remembers b";
  EXPECT_EQ(a1.GetOnDutyState(), triState_Latent) << "a still remembers a1";

  gLog.clear();
  LCommander::SwitchTarget(&b);  // up the same chain
  EXPECT_EQ(gLog, (std::vector<std::string>{"b1 dont"}));
  gLog.clear();
  LCommander::SwitchTarget(&b1);  // and down again
  EXPECT_EQ(gLog, (std::vector<std::string>{"b1 be"}));
  EXPECT_FALSE(LCommander::SwitchTarget(nullptr));
}

TEST(Commanders, CommandsClimbUntilObeyedAndKeysMeetAttachmentsFirst) {
  kit::TestSession s;
  Named a("a", s.Top()), a1("a1", &a);
  a.obeys_ = 77;
  gLog.clear();
  EXPECT_TRUE(a1.ProcessCommand(77));
  EXPECT_EQ(gLog, (std::vector<std::string>{"a obeys"}));
  EXPECT_TRUE(a1.ProcessCommand(78));
  // Neither a nor a1 obeys 78, so the top commander records it and answers true.
  EXPECT_EQ(s.Top()->Commands(), std::vector<CommandT>{78}) << "climbed to the top";

  auto* first = new KeyAttachment("a1 first", true);
  a1.AddAttachment(first);
  auto* upper = new KeyAttachment("a swallows", false);
  a.AddAttachment(upper);
  gLog.clear();
  EXPECT_TRUE(a1.ProcessKeyPress(KeyEvent('x')));
  // There is no "a key" entry: a1 passed the key up, but the attachment on a stopped it before the
  // handler ran.
  EXPECT_EQ(gLog,
            (std::vector<std::string>{"a1 first attachment", "a1 key", "a swallows attachment"}))
      << "a's attachment ran before a's HandleKeyPress, and stopped the key";
}

TEST(Commanders, AWindowKeepsItsTargetWhileInactive) {
  kit::TestSession s;
  // A Rect is top, left, bottom, right, so the second window stands to the right of the first and
  // does not overlap it.
  Rect r1{100, 100, 300, 300}, r2{120, 400, 320, 600};
  LCommander::SetDefaultCommander(s.Top());
  auto* w1 = new LWindow(kDocumentWindowClass, windAttr_Regular | windAttr_Targetable, r1);
  auto* field = new Named("field", w1);  // w1 owns its sub-commanders
  w1->Show();
  EXPECT_TRUE(w1->IsActive());
  EXPECT_TRUE(w1->IsTarget()) << "a targetable window takes the target when activated";
  LCommander::SwitchTarget(field);

  auto* w2 = new LWindow(kDocumentWindowClass, windAttr_Regular | windAttr_Targetable, r2);
  w2->Show();  // in front: active, and the target
  EXPECT_FALSE(w1->IsActive());
  EXPECT_TRUE(w2->IsTarget());
  EXPECT_EQ(field->GetOnDutyState(), triState_Latent);

  // A switch into the inactive window is only remembered...
  auto* other = new Named("other", w1);
  LCommander::SwitchTarget(other);
  EXPECT_TRUE(w2->IsTarget());
  EXPECT_EQ(other->GetOnDutyState(), triState_Latent);
  // ...and taken up when the window comes to the front.
  w1->Select();
  EXPECT_TRUE(w1->IsActive());
  EXPECT_FALSE(w2->IsActive());
  EXPECT_TRUE(other->IsTarget());
  delete w1;  // with its sub-commanders
  EXPECT_TRUE(w2->IsActive()) << "the window behind takes over";
  EXPECT_TRUE(w2->IsTarget());
}

namespace {

// An event attachment of the top commander that holds keys back or not.
class EventGate : public LAttachment {
 public:
  EventGate() : LAttachment(msg_Event, true) {}
  bool open = true;
  std::vector<EventKind> seen;

 protected:
  void ExecuteSelf(MessageT, void* ioParam) override {
    seen.push_back(static_cast<const EventRecord*>(ioParam)->what);
    // Set afresh for each event, so changing open between events takes effect at once, whatever
    // the constructor passed.
    executeHost_ = open;
  }
};

}  // namespace

TEST(Commanders, TypedKeysMeetTheTopCommandersEventAttachmentsFirst) {
  kit::TestSession s;
  Rect r{100, 100, 300, 300};
  LCommander::SetDefaultCommander(s.Top());
  auto* w = new LWindow(kDocumentWindowClass, windAttr_Regular | windAttr_Targetable, r);
  auto* field = new Named("field", w);
  w->Show();
  LCommander::SwitchTarget(field);
  EventGate gate;
  // The gate lives on the stack, so the last argument keeps the commander from owning it, and it
  // must be removed before it goes out of scope.
  s.Top()->AddAttachment(&gate, nullptr, false);
  struct Row {
    bool open;
    std::vector<std::string> log;
  };
  const Row rows[] = {{true, {"field key"}}, {false, {}}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.open);
    gate.open = row.open;
    gate.seen.clear();
    gLog.clear();
    s.Key('k');
    s.Pump(2);
    EXPECT_EQ(gLog, row.log);
    // Stops the test here if no event arrived, since front() on an empty vector is undefined.
    ASSERT_FALSE(gate.seen.empty());
    EXPECT_EQ(gate.seen.front(), keyDown);
  }
  s.Top()->RemoveAttachment(&gate);
  delete w;
}
