// The kit's scripts: what a line means, what is refused and why, scripts
// played by the pump on windows (waiting, answering, failing on panes a
// person could not click), the script the environment names, and the looks
// vxlayout's scripts leave.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <functional>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "platform/classlib/LPeriodical.h"
#include "platform/classlib/LWindow.h"
#include "platform/classlib/Script.h"
#include "platform/events/Input.h"
#include "platform/events/KitErrors.h"
#include "platform/events/Pump.h"
#include "platform/quickdraw/Png.h"
#include "platform/threads/Threads.h"
#include "platform/time/Ticks.h"
#include "platform/uitest/TestSession.h"
#include "platform/uitest/tests/KitTestSupport.h"
#include "platform/windowmgr/Dialogs.h"

namespace {

using kit::Script;
using kit::ScriptLine;

// A parse failure is recorded as a test failure but does not stop the test, so callers that index
// the result must first assert its size.
std::vector<ScriptLine> Parsed(const std::string& text) {
  std::vector<ScriptLine> lines;
  std::string error;
  EXPECT_TRUE(Script::Parse(text, lines, &error)) << error;
  return lines;
}

// Plays the text on the window; the failure, or "" when it ended.
std::string Played(const std::string& text, LWindow* window) {
  Script script(Parsed(text));
  std::string error;
  if (script.Run(window, &error)) return "";
  // An empty string means success to the callers, so a failure that gives no reason still needs
  // some text.
  return error.empty() ? "failed without a reason" : error;
}

// A file that cannot be opened reads as an empty string, which the environment test uses to tell
// that no outcome has been written yet. Binary mode keeps the PNG's bytes unchanged.
std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string{std::istreambuf_iterator<char>(in), {}};
}

// Runs fn on the pump's idle time after `passes` passes.
class Later : public LPeriodical {
 public:
  // `passes` must be at least 1. SpendTime counts down before it compares, so a start of 0 would
  // go to -1 and fn would not run. An instance must not outlive what fn captures by reference.
  Later(int passes, std::function<void()> fn) : left_(passes), fn_(std::move(fn)) {
    StartRepeating();
  }
  void SpendTime(const EventRecord&) override {
    // The count goes on below zero, so fn runs on the pass that reaches 0 and not on those after
    // it.
    if (--left_ == 0) fn_();
  }
  // Reports work while the countdown runs, which is what holds an `idle` step. Once fn has been
  // called the instance may stay alive without holding it.
  bool HasQueuedWork() const override { return left_ > 0; }

 private:
  int left_;
  std::function<void()> fn_;
};

}  // namespace

TEST(Script, ReadsEveryKindOfLine) {
  std::vector<ScriptLine> l = Parsed(
      "# a comment\n"
      "click 120 40 cmd shift\n"
      "\n"
      "  click 'PCaB'   # trailing comment\n"
      "click 128 'Prev'\n"
      "click 128 #3000 150 12 option\n"
      "drag 10 11 200 90 8\n"
      "drag 128 'ImgV' 1 2 3 4\n"
      "key \" \"\n"
      "key 0x1F code 0x7D option control\n"
      "key escape cmd\n"
      "type \"300 dpi\"\n"
      "popup 3\n"
      "alert cancel\n"
      "alert 3\n"
      "pump 3\n"
      "ticks 60\r\n"
      "idle\n"
      "idle 50\n"
      "wait 128\n"
      "desktop \"after crop.png\"\n"
      "move 7 -8 option\n");
  // Of the 22 lines of text, the comment and the blank one give no step. The test must stop here
  // on a mismatch, since the checks below index up to 19.
  ASSERT_EQ(l.size(), 20u);
  EXPECT_EQ(l[0].kind, ScriptLine::Click);
  EXPECT_EQ(l[0].line, 2);
  EXPECT_TRUE(l[0].atPoint);
  EXPECT_EQ(l[0].from.h, 120);
  EXPECT_EQ(l[0].from.v, 40);
  EXPECT_EQ(l[0].modifiers, cmdKey | shiftKey);
  EXPECT_EQ(l[1].pane, kit::PaneID("PCaB"));
  // 0 stands for a step that names no layout and so plays on the window given to Run. That is why
  // a script may not write 0 as a layout itself.
  EXPECT_EQ(l[1].layout, 0);
  EXPECT_FALSE(l[1].atPoint) << "a pane is clicked in its middle";
  EXPECT_EQ(l[2].layout, 128);
  EXPECT_EQ(l[2].pane, kit::PaneID("Prev"));
  // `#` gives a pane's id as a number where quotes give it as four characters. The point after it
  // is then taken in that pane.
  EXPECT_EQ(l[3].pane, 3000);
  EXPECT_TRUE(l[3].atPoint);
  EXPECT_EQ(l[3].from.h, 150);
  EXPECT_EQ(l[3].from.v, 12);
  EXPECT_EQ(l[3].modifiers, optionKey);
  EXPECT_EQ(l[4].to.h, 200);
  EXPECT_EQ(l[4].to.v, 90);
  EXPECT_EQ(l[4].count, 8);
  EXPECT_EQ(l[5].pane, kit::PaneID("ImgV"));
  EXPECT_EQ(l[5].count, 4) << "a drag without a count has four samples between its ends";
  EXPECT_EQ(l[6].charCode, ' ');
  EXPECT_EQ(l[7].charCode, 0x1F);
  EXPECT_EQ(l[7].keyCode, 0x7D);
  EXPECT_EQ(l[7].modifiers, optionKey | controlKey);
  // A named key sets both codes at once, whereas a key given by its character takes its key code
  // from the word after `code`.
  EXPECT_EQ(l[8].charCode, 0x1B);
  EXPECT_EQ(l[8].keyCode, 0x35);
  EXPECT_EQ(l[8].modifiers, cmdKey);
  EXPECT_EQ(l[9].text, "300 dpi");
  EXPECT_EQ(l[10].count, 3);
  // `cancel` is another way to write button 2; the next step gives its button as a number.
  EXPECT_EQ(l[11].count, 2);
  EXPECT_EQ(l[12].count, 3);
  EXPECT_EQ(l[13].kind, ScriptLine::Pump);
  EXPECT_EQ(l[14].kind, ScriptLine::Ticks);
  // This line of the text ends in a carriage return and a newline, and the number must still be
  // read as 60.
  EXPECT_EQ(l[14].count, 60);
  EXPECT_EQ(l[15].count, 10000) << "idle and wait are bounded by default";
  EXPECT_EQ(l[16].count, 50);
  EXPECT_EQ(l[17].kind, ScriptLine::Wait);
  EXPECT_EQ(l[17].layout, 128);
  EXPECT_EQ(l[18].text, "after crop.png");
  EXPECT_EQ(l[19].kind, ScriptLine::Move);
  EXPECT_EQ(l[19].from.v, -8);
  EXPECT_EQ(l[19].modifiers, optionKey);
}

TEST(Script, RefusesMistakesNamingTheLine) {
  // Messages are compared whole, so a change of wording has to be made here too. Two large numbers
  // fail differently: 99999999999 can be read and is then out of range, while the one with twenty
  // digits is too large to read as a number at all.
  const struct {
    const char* text;
    const char* error;
  } cases[] = {
      {"wiggle 1 2", "line 1: unknown step wiggle"},
      {"pump 1\nclick 10", "line 2: a point needs h and v"},
      {"click 10 x", "line 1: v is not a number: x"},
      {"click 40000 1", "line 1: h 40000 is outside -32768 to 32767"},
      {"click 'abc'", "line 1: a pane id has four characters: 'abc'"},
      {"click 'abcd", "line 1: a quote is not closed"},
      {"click 1 2 meta", "line 1: unknown word meta"},
      {"click 0 'Prev'", "line 1: the layout 0 is outside 1 to 32767"},
      {"click 128 #99999999999", "line 1: a pane 99999999999 is outside 1 to 2147483647"},
      {"click 128 'Prev' 5", "line 1: a point needs h and v"},
      {"key \"ab\"", "line 1: a key is one character: \"ab\""},
      {"key 300", "line 1: the character code 300 is outside 0 to 255"},
      {"key", "line 1: a key needs its character"},
      {"key escape meta", "line 1: unknown word meta"},
      {"drag 1 2 3 4 5000", "line 1: the sample count 5000 is outside 0 to 1000"},
      {"drag 128 'ImgV' 1 2 3 4 5 6", "line 1: a drag has two points and a sample count"},
      {"pump", "line 1: pump takes one number"},
      {"ticks 99999999999999999999", "line 1: the count is not a number: 99999999999999999999"},
      {"pump -1", "line 1: the count -1 is outside 0 to 100000"},
      {"move 5", "line 1: a point needs h and v"},
      {"type 300", "line 1: the text goes in double quotes"},
      {"alert yes", "line 1: the button is not a number: yes"},
      {"alert 4", "line 1: the button 4 is outside 1 to 3"},
      {"popup", "line 1: popup takes the item to choose"},
      {"idle 0", "line 1: the count 0 is outside 1 to 100000"},
      {"wait", "line 1: wait takes a layout and at most a count"},
      {"desktop", "line 1: desktop takes the PNG file's name"},
  };
  for (const auto& c : cases) {
    std::vector<ScriptLine> lines;
    std::string error;
    EXPECT_FALSE(Script::Parse(c.text, lines, &error)) << c.text;
    EXPECT_EQ(error, c.error) << c.text;
    // A mistake on a later line must not leave the steps before it behind: `pump 1` is valid in
    // the second case, yet nothing comes back, so a half-read script cannot be played.
    EXPECT_TRUE(lines.empty()) << c.text;
  }
}

TEST(Script, PlaysClicksAndKeysOnAWindow) {
  kit::TestSession s{"kit_tests.rsrc"};
  LWindow* w = LWindow::CreateWindow(1001, s.Top());
  w->Show();
  // Listens from before the script starts, so it holds the messages of both steps in the order
  // they were sent.
  kit::Recorder heard(*w);
  EXPECT_EQ(Played("click 'Chek'\npump 1\nkey 13 code 0x24\n", w), "");
  EXPECT_EQ(s.Value(w, "Chek"), 1);
  EXPECT_EQ(heard.Messages(), (std::vector<MessageT>{Fcc("Chek"), Fcc("Yes ")}))
      << "the click, then Return pressing the default button";
}

// Typed text reaches the field a click made the target, a key at a time.
TEST(Script, TypesIntoTheClickedField) {
  kit::TestSession s{"kit_tests.rsrc"};
  LWindow* w = LWindow::CreateWindow(1112, s.Top());
  w->Show();
  // With no window passed to Run, the click has to name its layout. The `type` step needs none, as
  // its keys go to the target that the click has set.
  EXPECT_EQ(Played("click 1112 'Empt'\ntype \"300 dpi\"\n", nullptr), "");
  EXPECT_EQ(s.Caption(w, "Empt"), "300 dpi");
  EXPECT_EQ(s.Caption(w, "Trts"), "Scan");
}

// A move comes after the events before it have been handled, and leaves the
// mouse there with the button up.
TEST(Script, AMoveFollowsTheClicksBeforeIt) {
  kit::TestSession s{"kit_tests.rsrc"};
  LWindow* w = LWindow::CreateWindow(1001, s.Top());
  w->Show();
  EXPECT_EQ(Played("click 'Chek'\nmove 3 4 shift\n", w), "");
  EXPECT_EQ(s.Value(w, "Chek"), 1) << "the click landed on the box, not where the mouse went";
  // Point lists v first, so `move 3 4` is {4, 3}. The script's numbers are in the window's port
  // while the mouse is reported on the screen, hence the conversion.
  Point there{4, 3};
  w->PortToGlobalPoint(there);
  kit::MouseSample mouse = kit::CurrentMouse();
  EXPECT_EQ(mouse.where.h, there.h);
  EXPECT_EQ(mouse.where.v, there.v);
  EXPECT_FALSE(mouse.down);
  EXPECT_EQ(mouse.modifiers, shiftKey);
}

// What a person could not click fails the script at its line, and nothing
// after it plays.
TEST(Script, PanesAPersonCouldNotClickFailTheirLine) {
  kit::TestSession s{"kit_tests.rsrc"};
  RegisterTestClasses();
  LWindow* doc = LWindow::CreateWindow(1002, s.Top());
  doc->Show();
  LWindow* palette = LWindow::CreateWindow(1006, s.Top());
  palette->Show();
  // The cases share both windows and each setUp stays in force for those after it, so their order
  // matters. A case placed after the palette has moved must not aim at a spot that it covers.
  const struct {
    const char* text;
    const char* error;
    std::function<void()> setUp;
  } cases[] = {
      {"click 1002 'nope'", "line 1: 'nope': no pane 'nope' in the window", {}},
      {"pump 1\nclick 1003 'butn'", "line 2: no window of layout 1003 is shown", {}},
      {"click 1002 'rght'", "line 1: 'rght': the pane is hidden",
       [&] { doc->FindPaneByID(kit::PaneID("rght"))->Hide(); }},
      {"click 1002 'butn'", "line 1: 'butn': the pane is disabled",
       [&] { doc->FindPaneByID(kit::PaneID("butn"))->Disable(); }},
      {"click 1002 'capA'", "line 1: 'capA': another window covers it",
       [&] {
         Point at{0, 0};
         doc->FindPaneByID(kit::PaneID("capA"))->LocalToPortPoint(at);
         doc->PortToGlobalPoint(at);
         // Puts the palette's corner 50 left of and 40 above the pane's local origin on the
         // screen, so that the palette lies over the place the click aims at.
         palette->MoveWindowTo(SInt16(at.h - 50), SInt16(at.v - 40));
       }},
      {"click 1002 'strc' 500 4",
       "line 1: 'strc': the point is outside what is shown of the pane",
       {}},
      {"click -5 -5", "line 1: the point is not in the window's content", {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    if (c.setUp) c.setUp();
    // The added key step would give the pump something to do if the script went on after its
    // failure; the Pump check below shows that it did not. A step that names no layout, such as
    // `click -5 -5`, uses doc.
    EXPECT_EQ(Played(std::string(c.text) + "\nkey \"x\"\n", doc), c.error);
    EXPECT_FALSE(kit::Pump()) << "nothing after the failed line played";
  }
}

// A wait holds the script until the window is shown and enabled; idle until
// the periodicals' queued work is done and no progress dialog is up; both
// starve when it never comes.
TEST(Script, WaitsForWindowsAndForIdle) {
  kit::TestSession s{"kit_tests.rsrc"};
  LWindow* question = LWindow::CreateWindow(1001, s.Top());
  question->Hide();
  question->Disable();
  // The window is shown on pass 5 and enabled on pass 30. In the 25 passes between it is visible
  // but disabled, so a wait that looked only at visibility would let the click through too early.
  Later show(5, [&] { question->Show(); });
  Later enable(30, [&] { question->Enable(); });
  EXPECT_EQ(Played("wait 1001\nclick 1001 'Chek'\n", nullptr), "");
  EXPECT_EQ(s.Value(question, "Chek"), 1) << "clicked once shown and enabled";

  bool done = false;
  // The two earlier countdowns are over by now, since the wait could end only after pass 30, so
  // this one alone holds the idle step. Its 40 passes are well within idle's default bound of
  // 10000.
  Later work(40, [&] { done = true; });
  EXPECT_EQ(Played("idle\n", nullptr), "");
  EXPECT_TRUE(done) << "idle waits for the work a periodical holds";

  LWindow* progress = LWindow::CreateWindow(1000, s.Top());
  progress->Show();
  // Running out of passes throws Starved instead of returning a message, so Played cannot be used
  // to compare its text. The same step with the same bound succeeds once the dialog is hidden.
  EXPECT_THROW(Played("idle 50\n", nullptr), kit::Starved) << "a progress dialog is up";
  progress->Hide();
  EXPECT_EQ(Played("idle 50\n", nullptr), "");
  // This test makes no window of layout 1003, so the wait uses up its 20 passes.
  EXPECT_THROW(Played("wait 1003 20\n", nullptr), kit::Starved);
}

// A window keeps workers suspended until their next job: they leave idle
// met; a worker that may run keeps it from being met until it is gone.
TEST(Script, IdleWaitsForWorkersThatMayRunOnly) {
  kit::TestSession s{"kit_tests.rsrc"};
  ThreadID worker = kNoThreadID;
  auto body = [](void*) -> void* { return nullptr; };
  // kNewSuspend creates the thread without making it ready to run, so it exists but does not hold
  // idle. SetThreadState below changes only that, which makes its state the one difference between
  // the two idle steps.
  ASSERT_EQ(NewThread(kCooperativeThread, body, nullptr, 0, kNewSuspend, nullptr, &worker), noErr);
  EXPECT_EQ(Played("idle 50\n", nullptr), "") << "a suspended worker";
  ASSERT_EQ(SetThreadState(worker, kReadyThreadState, kNoThreadID), noErr);
  EXPECT_THROW(Played("idle 50\n", nullptr), kit::Starved) << "a worker that may run";
  ASSERT_EQ(DisposeThread(worker, nullptr, false), noErr);
  EXPECT_EQ(Played("idle 50\n", nullptr), "");
}

// Scripted answers go to the next alert and popup; what the script does not
// answer goes to the responder before it.
TEST(Script, AnswersTheNextAlertAndPopup) {
  kit::TestSession s{"kit_tests.rsrc"};
  LWindow* popups = LWindow::CreateWindow(1100, s.Top());
  popups->Show();
  // The answer must come before the click: it is kept for the next popup, and the click is what
  // opens one.
  EXPECT_EQ(Played("popup 1\nclick 'Unit'\n", popups), "");
  EXPECT_EQ(s.Value(popups, "Unit"), 1);

  std::vector<SInt16> answers;
  auto ask = [&] {
    static const unsigned char kGoOn[] = "\x06Go on?";
    AlertStdAlertParamRec p;
    // Fills the whole record, so it has to come before the two cancel fields are set. With these
    // the alert has a second button, the one that `alert cancel` chooses.
    GetStandardAlertDefaultParams(&p, 1);
    p.cancelText = kAlertDefaultCancelText;
    p.cancelButton = kAlertStdAlertCancelButton;
    SInt16 item = 0;
    StandardAlert(kAlertCautionAlert, kGoOn, nullptr, &p, &item);
    answers.push_back(item);
  };
  // Both alerts come up within the script's `pump 10`, on passes 3 and 6. The script has one
  // answer and the first alert takes it, giving 2. The second falls through to the 1 that s.Answer
  // queued, although that was given before the script began.
  Later first(3, ask);
  Later second(6, ask);
  s.Answer(1);
  EXPECT_EQ(Played("alert cancel\npump 10\n", nullptr), "");
  EXPECT_EQ(answers, (std::vector<SInt16>{2, 1})) << "the script's answer, then the test's";
}

TEST(Script, TicksAdvanceAHeldClockAndTheDesktopIsWritten) {
  kit::TestSession s{"kit_tests.rsrc"};
  // With the clock held, the 30 ticks of the script are all that can pass, so the difference below
  // can be tested for equality.
  s.HoldClock();
  LWindow* w = LWindow::CreateWindow(1001, s.Top());
  w->Show();
  const UInt32 start = vx::PeekTickCount();
  // TMPDIR must be set, as the string is built straight from its value. The quotes around the path
  // in the step keep it one word even if it contains spaces.
  const std::string png = std::string(std::getenv("TMPDIR")) + "/desktop.png";
  EXPECT_EQ(Played("ticks 30\ndesktop \"" + png + "\"\n", w), "");
  EXPECT_EQ(vx::PeekTickCount() - start, 30u);
  const std::string bytes = ReadFile(png);
  kit::PngImage image;
  ASSERT_TRUE(kit::DecodePNG(reinterpret_cast<const UInt8*>(bytes.data()), bytes.size(), image));
  // The picture has the size of the whole desktop, not of the window the script plays on.
  EXPECT_EQ(image.width, 1440);
  EXPECT_EQ(image.height, 900);

  // Compares the start of the message alone: rfind from position 0 can match only there. The
  // reason after the line number is left open.
  EXPECT_EQ(Played("desktop /nonexistent/d.png\n", w).rfind("line 1: ", 0), 0u);
}

// The script the environment names plays from the first pump pass; its
// outcome is written whole when it ends.
TEST(Script, TheEnvironmentsScriptReportsItsOutcome) {
  const std::string dir = std::string(std::getenv("TMPDIR")) + "/";
  // A failure while playing gives the line alone, whereas a script that cannot be read or parsed
  // is reported with its path first. That path is known only at run time, so {script} holds its
  // place.
  const struct {
    const char* text;  // null: no such file
    const char* outcome;
  } cases[] = {
      {"wait 1001\nclick 1001 'Chek'\n", "done\n"},
      {"click 1001 'nope'\n", "failed\nline 1: 'nope': no pane 'nope' in the window\n"},
      {"wiggle\n", "failed\n{script}: line 1: unknown step wiggle\n"},
      {nullptr, "failed\n{script}: cannot be read\n"},
  };
  int k = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.outcome);
    // Each case has files of its own, since an outcome left by the case before would end the
    // polling at once.
    const std::string script = dir + "env" + std::to_string(++k) + ".script";
    const std::string outcome = script + ".outcome";
    // The temporary stream closes at the end of this statement, so the text is on disk before the
    // session looks for it. For null text no file is made.
    if (c.text) std::ofstream(script) << c.text;
    setenv("VELLUMIX_KIT_SCRIPT", script.c_str(), 1);
    setenv("VELLUMIX_KIT_SCRIPT_OUTCOME", outcome.c_str(), 1);
    {
      kit::TestSession s{"kit_tests.rsrc"};
      LWindow* w = LWindow::CreateWindow(1001, s.Top());
      w->Show();
      // Stops at the first text found, which is enough because the outcome is written whole. The
      // limit of 100 passes turns a script that does not end into a failed comparison instead of a
      // hang.
      for (int pass = 0; pass < 100 && ReadFile(outcome).empty(); ++pass) kit::Pump();
      std::string expected = c.outcome;
      if (size_t at = expected.find("{script}"); at != std::string::npos)
        expected.replace(at, 8, script);
      EXPECT_EQ(ReadFile(outcome), expected);
      if (expected == "done\n") EXPECT_EQ(s.Value(w, "Chek"), 1);
    }
    // Clears both names after the session has gone, so that sessions of later cases and tests do
    // not play this script.
    unsetenv("VELLUMIX_KIT_SCRIPT");
    unsetenv("VELLUMIX_KIT_SCRIPT_OUTCOME");
  }
}

// What vxlayout --events renders: each script of tools/vxlayout/tests played
// on its layout matches its golden.
TEST(Script, RendersAfterScrollingAndAClickOnATab) {
  const struct {
    ResIDT layout;
    const char* script;
  } cases[] = {{1032, "scroller"}, {1040, "tabs"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.script);
    kit::TestSession s{"kit_tests.rsrc"};
    LWindow* w = LWindow::CreateWindow(c.layout, s.Top());
    ASSERT_NE(w, nullptr);
    w->Show();
    EXPECT_EQ(Played(ReadFile(std::string(EVENT_SCRIPTS) + "/" + c.script + ".events"), w), "");
    // Draws what the script's steps left to be refreshed; without it the comparison could see the
    // window as it was before them.
    w->UpdatePort();
    EXPECT_TRUE(s.MatchesGolden(w, std::string("tools/vxlayout/tests/golden/") + c.script));
  }
}
