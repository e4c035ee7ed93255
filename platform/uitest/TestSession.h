// The interface kit for tests: a fresh session per test, the virtual clock,
// the test's resources, a recording top commander, and a responder whose
// answers the test scripts.
//
//   kit::TestSession s{"kit_tests.rsrc"};
//   LWindow* w = LWindow::CreateWindow(209, s.Top());
//   w->Show();
//   kit::Recorder heard(*w);
//   s.Click(w, "PCaB");     // fails the test if the pane is hidden, disabled or covered
//   s.Pump(1);
//   EXPECT_EQ(heard.Messages(), std::vector<MessageT>{-1000});
//
// Alerts wait for scripted answers (Answer): an alert with none pumps until
// a When handler or a timer scripts one, and after 10,000 passes without an
// event or an answer the pump throws kit::Starved.
#pragma once

#include <gtest/gtest.h>

#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/classlib/LCommander.h"
#include "platform/classlib/LWindow.h"
#include "platform/events/Responder.h"
#include "platform/windowmgr/HelpTags.h"

namespace kit {

// A top commander that obeys every command by writing it down.
class RecordingCommander : public LCommander {
 public:
  RecordingCommander() : LCommander(nullptr) {}
  Boolean ObeyCommand(CommandT command, void* ioParam) override;
  const std::vector<CommandT>& Commands() const { return commands_; }
  void Clear() { commands_.clear(); }

 private:
  std::vector<CommandT> commands_;
};

// Hears every broadcaster inside a view (a window's controls).
class Recorder : public LListener {
 public:
  explicit Recorder(LView& view);
  void ListenToMessage(MessageT message, void* ioParam) override;
  const std::vector<MessageT>& Messages() const { return messages_; }
  void Clear() { messages_.clear(); }

 private:
  std::vector<MessageT> messages_;
};

class TestSession : public Responder {
 public:
  // resourceFile: a compiled resource file, relative to the test program's
  // folder unless absolute; empty for none.
  explicit TestSession(const std::string& resourceFile = "");
  ~TestSession() override;
  TestSession(const TestSession&) = delete;
  TestSession& operator=(const TestSession&) = delete;

  RecordingCommander* Top() { return top_.get(); }

  // A click in the middle of the pane's revealed part; fails the test (and
  // injects nothing) when the window or the pane is hidden, the pane is
  // disabled, or something covers the point.
  bool Click(LWindow* window, PaneIDT pane, EventModifiers modifiers = 0);
  bool Click(LWindow* window, const char* pane, EventModifiers modifiers = 0);
  // A drag between two points of the window's port.
  void Drag(LWindow* window, Point fromPort, Point toPort, int steps);
  // The mouse, button up, to a point of the window's port (kit::Input::MoveTo):
  // the next pump passes adjust the cursor there and idlers read it.
  void MoveMouse(LWindow* window, Point port, EventModifiers modifiers = 0);
  void Key(char charCode, UInt8 keyCode = 0, EventModifiers modifiers = 0);

  // The pane's value and text; the test fails when the pane is missing.
  SInt32 Value(LWindow* window, PaneIDT pane);
  SInt32 Value(LWindow* window, const char* pane);
  std::string Caption(LWindow* window, PaneIDT pane);
  std::string Caption(LWindow* window, const char* pane);

  void Pump(int passes = 1);
  // Pumps until the clock has moved on by that many ticks: with the clock
  // held, one pass per tick, each after moving the clock on by one tick.
  void PumpTicks(UInt32 ticks);
  // Holds the virtual clock (reads do not advance it; Delay, timed waits and
  // PumpTicks do), so tick rules can be asserted exactly. Released when the
  // session ends.
  void HoldClock(bool held = true);

  // The cursor set last: a 'CURS' id, 0 for the arrow, kit::kThemeCursorBase
  // + n for theme cursor n.
  SInt32 Cursor() const;
  // The help tag on screen (shown false when none).
  HelpTagRecord HelpTag() const;

  // The next alert is answered with this item (1 OK, 2 cancel, 3 other).
  void Answer(SInt16 item);
  const std::vector<AlertRecord>& Alerts() const;
  // The next popup menu is answered with this item (0: none chosen). A popup
  // without a scripted answer fails the test.
  void ChoosePopupItem(UInt16 item);
  const std::vector<PopupRecord>& Popups() const;
  // The next file chooser answers this path (empty: cancel); one without a
  // scripted answer is cancelled, as the product's responder does.
  void ChooseFile(const std::string& path);
  const std::vector<FileChoiceRecord>& FileChoices() const;
  // System beeps so far (a field refusing a key beeps).
  long Beeps() const;
  // fn runs when a window of that layout appears (is first shown).
  void When(ResIDT layoutID, std::function<void(LWindow*)> fn);

  // Compares the window's (or port's) pixels exactly with the golden PNG
  // "<source>/platform/uitest/tests/golden/<name>.png" (a name with a '/'
  // is relative to the source tree, one starting with '/' absolute). On a
  // mismatch writes <name>.actual.png and <name>.diff.png (differences in
  // magenta) into "<build>/golden" and reports the count and the first
  // pixel. With VELLUMIX_UPDATE_GOLDEN=1 it rewrites the golden instead.
  ::testing::AssertionResult MatchesGolden(LWindow* window, const std::string& name);
  ::testing::AssertionResult MatchesGolden(CGrafPtr port, const std::string& name);

  SInt16 AnswerAlert(const AlertRecord& alert) override;
  UInt16 AnswerPopup(const PopupRecord& popup) override;
  std::string AnswerFileChoice(const FileChoiceRecord& choice) override;
  void WindowAppeared(LWindow* window) override;

 private:
  LPane* Find(LWindow* window, PaneIDT pane);

  std::unique_ptr<RecordingCommander> top_;
  SInt16 resFile_ = -1;
  std::deque<SInt16> answers_;
  std::deque<UInt16> popupAnswers_;
  std::deque<std::string> fileAnswers_;
  std::multimap<ResIDT, std::function<void(LWindow*)>> when_;
};

// The outcome of one golden comparison.
struct GoldenCheck {
  bool matches = false;
  long differing = 0;                // pixels
  Point first{-1, -1};               // the first differing pixel, row by row
  std::string golden, actual, diff;  // paths
  std::string message;
};
GoldenCheck CompareGolden(CGrafPtr port, const std::string& name);

// A pane id from its four characters: PaneID("PCaB").
PaneIDT PaneID(const char* text);

}  // namespace kit
