// A script of what a person does at the driver's windows, one line a step,
// '#' starting a comment. The pump plays it: at the start of each pass the
// script plays its next lines until one has to wait, so the windows, their
// workers and the host's triplets go on between its lines as they would
// between a person's clicks.
//
//   wait 128                  # until a window of layout 128 is shown and enabled
//   click 128 'Prev'          # a click in the middle of pane 'Prev' of that window
//   click 128 #3000 150 12    # at (h, v) of pane 3000's frame
//   click 'Chek' shift        # a pane of the script's own window (or the front one)
//   click 120 40              # a point of that window's port
//   drag 128 'ImgV' 10 10 90 70 8   # in a pane, from (h, v) to (h, v) of its frame,
//   drag 10 10 200 90 8       # or in the window's port, 8 samples between the ends
//   move 120 40 option        # the mouse there, button up
//   key "w" cmd               # a key: one character in quotes, or its code
//   key 0x1F code 0x7D        # with a key code
//   key escape                # return, enter, escape, tab, delete, space, left, right, up, down
//   type "300"                # each character a key
//   popup 3                   # the next popup menu is answered with item 3 (0: none)
//   alert ok                  # the next alert with ok, cancel, other (or 1, 2, 3)
//   pump 3                    # three pump passes
//   ticks 60                  # pump passes until 60 ticks have gone by
//   idle                      # until nothing is left to do: no queued event or message,
//                             # no worker but suspended ones, no progress dialog
//                             # (at most 10,000 passes)
//   desktop "start.png"       # the desktop as a PNG file
//
// Clicks, moves and keys take the modifier words cmd, shift, option and
// control. A line that looks at the windows (click, drag, move, wait,
// desktop) first lets the events queued before it be handled, as a person
// sees what a click did before the next. A click or drag on a pane fails, naming its line, when the
// window or the pane is missing, hidden or disabled, or something covers the point; a wait or idle
// line that is not met in its passes (10,000 unless a count follows it) throws kit::Starved. The
// script has ended once its last line is played; Run then pumps until the queued events have been
// handled.
//
// When VELLUMIX_KIT_SCRIPT names a file, the first pump pass of the process
// plays it; its outcome goes to the file VELLUMIX_KIT_SCRIPT_OUTCOME names
// (written whole when the script ends: "done", or "failed" and the reason on
// the next line). A host that links none of the driver learns so how the
// script went.
#pragma once

#include <string>
#include <vector>

#include "platform/MacTypes.h"
#include "platform/classlib/ClassLibTypes.h"
#include "platform/events/EventRecord.h"
#include "platform/events/Responder.h"
#include "platform/windowmgr/Windows.h"

class LWindow;

namespace kit {

struct ScriptLine {
  enum Kind { Click, Drag, Move, Key, Type, Popup, Alert, Pump, Ticks, Idle, Wait, Desktop };
  Kind kind = Click;
  int line = 0;
  ResIDT layout = 0;     // the window's layout; 0 for the script's own window
  PaneIDT pane = 0;      // 0: the points are in the window's port
  bool atPoint = false;  // a click at `from` of the pane rather than its middle
  Point from{0, 0}, to{0, 0};
  int count = 0;  // drag samples between the ends, passes, ticks, popup or alert item
  UInt8 charCode = 0, keyCode = 0;
  EventModifiers modifiers = 0;
  std::string text;  // the typed text, the desktop's file
};

class Script : public Responder {
 public:
  enum State { Running, Done, Failed };

  // The lines of a script; false with "line N: what is wrong" in error.
  static bool Parse(const std::string& text, std::vector<ScriptLine>& lines, std::string* error);

  explicit Script(std::vector<ScriptLine> lines);
  ~Script() override;
  Script(const Script&) = delete;
  Script& operator=(const Script&) = delete;

  // Plays the whole script on the pump, the lines without a layout on this
  // window (null: the front window): true when it ended, false with the
  // failed line in error. Throws kit::Starved as the pump does.
  bool Run(LWindow* window, std::string* error);

  // Makes this the script the pump plays (and the responder, answering with
  // the scripted answers first, until it has ended and given them all), or,
  // with null, the pump plays none.
  static void Play(Script* script);
  // The pass begins: the playing script plays its next lines.
  static void Turn();

  State GetState() const { return state_; }
  // "line N: why" once it failed.
  const std::string& Failure() const { return failure_; }
  // Where the outcome is written when the script ends; empty for nowhere.
  void SetOutcomeFile(const std::string& path) { outcomeFile_ = path; }

  SInt16 AnswerAlert(const AlertRecord& alert) override;
  UInt16 AnswerPopup(const PopupRecord& popup) override;
  std::string AnswerFileChoice(const FileChoiceRecord& choice) override;
  SInt32 AnswerDialog(LWindow* dialog) override;
  void WindowAppeared(LWindow* window) override;

 private:
  static void PlayFromEnvironment();
  void PlayLines();
  std::string Where() const;
  // True when the line is done; false when it waits for a later pass.
  bool PlayLine(const ScriptLine& line);
  bool Waited(bool met, int limit, const char* what);
  void End(State state, const std::string& failure);
  void LetGo();
  LWindow* WindowOf(const ScriptLine& line);
  Responder& Before();

  std::vector<ScriptLine> lines_;
  size_t next_ = 0;
  int passes_ = 0;  // passes the current line has waited
  UInt32 startTick_ = 0;
  State state_ = Running;
  std::string failure_;
  std::string outcomeFile_;
  WindowRef window_ = nullptr;  // the script's own window, when Run named one
  Responder* before_ = nullptr;
  std::vector<SInt16> alertAnswers_;
  std::vector<UInt16> popupAnswers_;
  bool playing_ = false;
};

// Where a click on the pane lands (its middle, or `offset` from its frame's
// top left when given), in global coordinates; false with why not: the
// window or the pane is hidden, the pane is missing or disabled, the point
// lies outside what is revealed of it, or another window or pane covers it.
bool PaneClickPoint(LWindow* window, PaneIDT pane, const Point* offset, Point& global,
                    std::string* why);

// A pane id as a script or a message shows it: 'Prev', or #3000 when its
// bytes are no text.
std::string PaneName(PaneIDT pane);

}  // namespace kit
