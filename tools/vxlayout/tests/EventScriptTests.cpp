// vxlayout's event scripts: what a line means, what is refused and why,
// scripts played on windows, and the looks they leave.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "platform/classlib/LWindow.h"
#include "platform/events/Input.h"
#include "platform/uitest/TestSession.h"
#include "tools/vxlayout/EventScript.h"

using vxlayout::EventStep;
using vxlayout::ParseEventScript;
using vxlayout::RunEventScript;

// One script covers all six verbs, both forms of click and key, and the default sample count. The
// checks below follow the order of the steps, not the line numbers.
TEST(EventScript, ReadsEveryKindOfStep) {
  std::vector<EventStep> steps;
  std::string error;
  ASSERT_TRUE(
      ParseEventScript("# a comment\n"
                       "click 120 40 cmd shift\n"
                       "\n"
                       "  click 'PCaB'   # trailing comment\n"
                       "drag 10 11 200 90 8\n"
                       "drag 1 2 3 4\n"
                       "key \" \"\n"
                       "key 0x1F code 0x7D option control\n"
                       "pump 3\n"
                       "ticks 60\r\n"
                       "move 7 -8 option\n",
                       steps, &error))
      << error;
  // Eleven lines give nine steps, since the comment line and the blank line produce none.
  ASSERT_EQ(steps.size(), 9u);
  EXPECT_EQ(steps[0].kind, EventStep::Click);
  // The first step comes from the second line: the comment above it is skipped but counted.
  EXPECT_EQ(steps[0].line, 2);
  EXPECT_EQ(steps[0].from.h, 120);
  EXPECT_EQ(steps[0].from.v, 40);
  EXPECT_EQ(steps[0].modifiers, cmdKey | shiftKey);
  EXPECT_EQ(steps[1].pane, kit::PaneID("PCaB"));
  EXPECT_EQ(steps[2].to.h, 200);
  EXPECT_EQ(steps[2].to.v, 90);
  EXPECT_EQ(steps[2].count, 8);
  EXPECT_EQ(steps[3].count, 4) << "a drag without a count has four samples between its ends";
  // The quotes protect the space, which would otherwise only separate words.
  EXPECT_EQ(steps[4].charCode, ' ');
  EXPECT_EQ(steps[5].charCode, 0x1F);
  EXPECT_EQ(steps[5].keyCode, 0x7D);
  EXPECT_EQ(steps[5].modifiers, optionKey | controlKey);
  EXPECT_EQ(steps[6].kind, EventStep::Pump);
  EXPECT_EQ(steps[7].kind, EventStep::Ticks);
  // This line ends in a carriage return and a newline. The return is treated as a space; left on
  // the word, it would make "60" fail as a number.
  EXPECT_EQ(steps[7].count, 60);
  EXPECT_EQ(steps[8].kind, EventStep::Move);
  EXPECT_EQ(steps[8].from.h, 7);
  // Negative coordinates are accepted when parsing; whether a point can be used is decided when
  // the script is played.
  EXPECT_EQ(steps[8].from.v, -8);
  EXPECT_EQ(steps[8].modifiers, optionKey);
}

// The whole message is compared, so rewording an error in the parser means changing it here too.
// The number of 20 digits does not fit a long and so counts as no number, while 5000 samples can
// be read and are refused for their range.
TEST(EventScript, RefusesMistakesNamingTheLine) {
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
      {"key \"ab\"", "line 1: a key is one character: \"ab\""},
      {"key 300", "line 1: the character code 300 is outside 0 to 255"},
      {"key", "line 1: a key needs its character"},
      {"drag 1 2 3 4 5000", "line 1: the sample count 5000 is outside 0 to 1000"},
      {"pump", "line 1: pump takes one number"},
      {"ticks 99999999999999999999", "line 1: the count is not a number: 99999999999999999999"},
      {"pump -1", "line 1: the count -1 is outside 0 to 100000"},
      {"move 5", "line 1: a point needs h and v"},
  };
  for (const auto& c : cases) {
    std::vector<EventStep> steps;
    std::string error;
    EXPECT_FALSE(ParseEventScript(c.text, steps, &error)) << c.text;
    EXPECT_EQ(error, c.error) << c.text;
    // In the case "pump 1" followed by a bad click, a good step had already been stored, and it
    // must be gone as well.
    EXPECT_TRUE(steps.empty()) << c.text;
  }
}

TEST(EventScript, PlaysClicksAndKeysOnAWindow) {
  kit::TestSession s{KIT_TEST_RESOURCES};
  LWindow* w = LWindow::CreateWindow(1001, s.Top());
  w->Show();
  // Made before the script runs, so that it hears the messages of both the click and the key.
  kit::Recorder heard(*w);
  std::vector<EventStep> steps;
  std::string error;
  // The pump pass lets the click be handled before the key is queued. 13 is the character code of
  // Return, written in decimal, and 0x24 is its key code.
  ASSERT_TRUE(ParseEventScript("click 'Chek'\npump 1\nkey 13 code 0x24\n", steps, &error));
  ASSERT_TRUE(RunEventScript(steps, w, &error)) << error;
  EXPECT_EQ(s.Value(w, "Chek"), 1);
  EXPECT_EQ(heard.Messages(), (std::vector<MessageT>{Fcc("Chek"), Fcc("Yes ")}))
      << "the click, then Return pressing the default button";
}

// A move comes after the events before it have been handled, and leaves the
// mouse there with the button up.
TEST(EventScript, AMoveFollowsTheClicksBeforeIt) {
  kit::TestSession s{KIT_TEST_RESOURCES};
  LWindow* w = LWindow::CreateWindow(1001, s.Top());
  w->Show();
  std::vector<EventStep> steps;
  std::string error;
  // There is no pump step between the two lines, so the move itself has to wait for the click to
  // be handled.
  ASSERT_TRUE(ParseEventScript("click 'Chek'\nmove 3 4 shift\n", steps, &error));
  ASSERT_TRUE(RunEventScript(steps, w, &error)) << error;
  EXPECT_EQ(s.Value(w, "Chek"), 1) << "the click landed on the box, not where the mouse went";
  // Point takes v first, so {4, 3} is the place that "move 3 4" names.
  Point there{4, 3};
  w->PortToGlobalPoint(there);
  kit::MouseSample mouse = kit::CurrentMouse();
  EXPECT_EQ(mouse.where.h, there.h);
  EXPECT_EQ(mouse.where.v, there.v);
  EXPECT_FALSE(mouse.down);
  EXPECT_EQ(mouse.modifiers, shiftKey);
}

TEST(EventScript, ClicksOnMissingOrCoveredPanesFail) {
  kit::TestSession s{KIT_TEST_RESOURCES};
  LWindow* w = LWindow::CreateWindow(1001, s.Top());
  w->Show();
  // Both scripts parse without complaint and fail only when played. The second puts its bad click
  // after a pump step, which shows that playing reports the line of the step at fault; -5 -5 lies
  // above and to the left of the port's origin.
  const struct {
    const char* text;
    const char* error;
  } cases[] = {
      {"click 'nope'", "line 1: no such pane in the window"},
      {"pump 1\nclick -5 -5", "line 2: the point is not in the window's content"},
  };
  for (const auto& c : cases) {
    std::vector<EventStep> steps;
    std::string error;
    ASSERT_TRUE(ParseEventScript(c.text, steps, &error)) << c.text;
    EXPECT_FALSE(RunEventScript(steps, w, &error)) << c.text;
    EXPECT_EQ(error, c.error);
  }
}

// What vxlayout --events renders: each script of tools/vxlayout/tests played
// on its layout matches its golden.
TEST(EventScript, RendersAfterScrollingAndAClickOnATab) {
  // Each script name serves twice, for the .events file that is played and for the golden it is
  // compared with.
  const struct {
    ResIDT layout;
    const char* script;
  } cases[] = {{1032, "scroller"}, {1040, "tabs"}};
  for (const auto& c : cases) {
    // Adds the script's name to any failure below, as both cases run through the same lines.
    SCOPED_TRACE(c.script);
    // A new session for each case, made inside the loop so that it ends before the next layout is
    // built.
    kit::TestSession s{KIT_TEST_RESOURCES};
    LWindow* w = LWindow::CreateWindow(c.layout, s.Top());
    ASSERT_NE(w, nullptr);
    w->Show();
    std::ifstream in(std::string(EVENT_SCRIPTS) + "/" + c.script + ".events");
    std::string text{std::istreambuf_iterator<char>(in), {}};
    std::vector<EventStep> steps;
    std::string error;
    ASSERT_TRUE(ParseEventScript(text, steps, &error)) << error;
    ASSERT_TRUE(RunEventScript(steps, w, &error)) << error;
    // Brings the window's drawing up to date with what the script changed, before the pixels are
    // compared.
    w->UpdatePort();
    EXPECT_TRUE(s.MatchesGolden(w, std::string("tools/vxlayout/tests/golden/") + c.script));
  }
}
