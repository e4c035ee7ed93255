// The script the pump plays, and the one the environment names, are the
// session's (kit::Session): a new session plays none.

#include "platform/classlib/Script.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <sstream>

#include "platform/classlib/LPeriodical.h"
#include "platform/classlib/LStdControls.h"
#include "platform/classlib/LWindow.h"
#include "platform/events/Input.h"
#include "platform/events/KitErrors.h"
#include "platform/events/Pump.h"
#include "platform/events/Session.h"
#include "platform/quickdraw/Png.h"
#include "platform/threads/Threads.h"
#include "platform/time/Ticks.h"

namespace kit {

namespace {

// Bounds that keep a mistyped script from running for hours.
constexpr long kMaxSamples = 1000;
// Limits the counts a script may give to pump, idle and wait; a larger one is refused while the
// script is parsed, before anything plays.
constexpr long kMaxPasses = 100000;
// 36000 ticks, ten minutes at sixty ticks a second.
constexpr long kMaxTicks = 60 * 60 * 10;
// The limit for idle and wait when the script gives no count.
constexpr int kWaitPasses = 10000;
// How many passes the queued events may take to drain before a step that looks at the windows, and
// again after the last step in Run.
constexpr int kRestPasses = 10000;

// Thrown by the parsing helpers and by PlayLine with a text for the script's writer. Parse and
// PlayLines catch it and put the line number in front, so it never leaves the script code.
struct Fail {
  std::string message;
};

// Words of a line; quoted words keep their quotes and may hold spaces.
std::vector<std::string> Words(const std::string& line) {
  // For example, click 'abcd' #12 # note gives the three words click, 'abcd' and #12. The quotes
  // stay on because Pane, Unquoted and the key step tell the kinds of word apart by them.
  std::vector<std::string> words;
  size_t k = 0;
  while (k < line.size()) {
    char c = line[k];
    if (c == ' ' || c == '\t' || c == '\r') {
      ++k;
    } else if (c == '#' && (k + 1 >= line.size() || line[k + 1] < '0' || line[k + 1] > '9')) {
      break;  // a comment; '#' before a digit is a pane number
    } else if (c == '"' || c == '\'') {
      size_t end = line.find(c, k + 1);
      if (end == std::string::npos) throw Fail{"a quote is not closed"};
      words.push_back(line.substr(k, end - k + 1));
      // The next word may start right after the closing quote, without a space.
      k = end + 1;
    } else {
      // A pane number's '#' is part of its word; elsewhere '#' starts a comment.
      size_t end = line.find_first_of(c == '#' ? " \t\r" : " \t\r#", k);
      if (end == std::string::npos) end = line.size();
      words.push_back(line.substr(k, end - k));
      k = end;
    }
  }
  return words;
}

// Base 0 lets a script write hexadecimal as 0x1B, but it also reads a leading zero as octal, so
// 010 is 8. The range is checked on the long, before callers narrow the result to 16 or 8 bits.
long Number(const std::string& word, long low, long high, const char* what) {
  const char* text = word.c_str();
  char* end = nullptr;
  // strtol sets errno only on overflow and never clears it, so an old ERANGE would make a good
  // number fail.
  errno = 0;
  long value = std::strtol(text, &end, 0);
  // An empty word needs its own test: strtol stops at once on the terminating zero, which looks
  // like a complete number.
  if (word.empty() || *end != '\0' || errno == ERANGE)
    throw Fail{std::string(what) + " is not a number: " + word};
  if (value < low || value > high)
    throw Fail{std::string(what) + " " + word + " is outside " + std::to_string(low) + " to " +
               std::to_string(high)};
  return value;
}

// Looks at the first character only, enough to tell a coordinate from a modifier word; Number
// checks the rest. An index past the end is simply no number.
bool IsNumber(const std::vector<std::string>& w, size_t k) {
  if (k >= w.size() || w[k].empty()) return false;
  const char c = w[k][0];
  return (c >= '0' && c <= '9') || c == '-';
}

// Scripts give h before v, while a Point holds v first: the words 10 20 become v 20, h 10.
Point PointAt(const std::vector<std::string>& w, size_t k) {
  if (k + 1 >= w.size()) throw Fail{"a point needs h and v"};
  return {static_cast<SInt16>(Number(w[k + 1], -32768, 32767, "v")),
          static_cast<SInt16>(Number(w[k], -32768, 32767, "h"))};
}

// Modifier words from w[k] on.
EventModifiers Modifiers(const std::vector<std::string>& w, size_t k) {
  // With no words left from k on, the result is no modifiers. A word that is not a modifier is an
  // error, which is also how surplus words on a click, move or key line are caught.
  UInt32 mods = 0;
  for (; k < w.size(); ++k) {
    if (w[k] == "cmd")
      mods |= cmdKey;
    else if (w[k] == "shift")
      mods |= shiftKey;
    else if (w[k] == "option")
      mods |= optionKey;
    else if (w[k] == "control")
      mods |= controlKey;
    else
      throw Fail{"unknown word " + w[k]};
  }
  return static_cast<EventModifiers>(mods);
}

bool IsPane(const std::string& word) {
  return !word.empty() && (word[0] == '\'' || (word[0] == '#' && word.size() > 1));
}

// Expects a word that IsPane accepted. A quoted id is six characters long with its quotes and is
// packed first character highest, so 'abcd' is 0x61626364. The UInt8 cast keeps a character above
// 0x7F from spreading its sign over the others. The number form starts at 1 because 0 means no
// pane to Line and PlayLine.
PaneIDT Pane(const std::string& word) {
  if (word[0] == '#') return static_cast<PaneIDT>(Number(word.substr(1), 1, 0x7FFFFFFF, "a pane"));
  if (word.size() != 6) throw Fail{"a pane id has four characters: " + word};
  UInt32 id = 0;
  for (int i = 1; i <= 4; ++i) id = (id << 8) | UInt8(word[size_t(i)]);
  return static_cast<PaneIDT>(id);
}

// An optional layout and the pane from w[1]; the index of the word after.
size_t WindowAndPane(const std::vector<std::string>& w, ScriptLine& s) {
  // A number is taken as a layout only when a pane follows it. In click 10 20 both numbers are
  // left for the point and the result is 1; in click 300 'abcd' the layout is 300 and the result
  // is 3.
  if (w.size() >= 2 && IsPane(w[1])) {
    s.pane = Pane(w[1]);
    return 2;
  }
  if (w.size() >= 3 && IsPane(w[2])) {
    s.layout = static_cast<ResIDT>(Number(w[1], 1, 32767, "the layout"));
    s.pane = Pane(w[2]);
    return 3;
  }
  return 1;
}

struct NamedKey {
  const char* name;
  UInt8 charCode, keyCode;
};
// Key codes of the keys' places on a US keyboard.
constexpr NamedKey kNamedKeys[] = {
    {"return", 0x0D, 0x24}, {"enter", 0x03, 0x4C}, {"escape", 0x1B, 0x35}, {"tab", 0x09, 0x30},
    {"delete", 0x08, 0x33}, {"space", 0x20, 0x31}, {"left", 0x1C, 0x7B},   {"right", 0x1D, 0x7C},
    {"down", 0x1F, 0x7D},   {"up", 0x1E, 0x7E},
};

std::string Unquoted(const std::string& word, const char* what) {
  // Only the opening mark is tested, since Words has already made sure that the same mark closes
  // the word. Two quotes with nothing between give an empty text.
  if (word.size() < 2 || word[0] != '"') throw Fail{std::string(what) + " goes in double quotes"};
  return word.substr(1, word.size() - 2);
}

// Expects at least one word; Parse skips empty lines. Fields a verb does not set keep their
// defaults.
ScriptLine Line(const std::vector<std::string>& w) {
  ScriptLine s;
  const std::string& verb = w[0];
  if (verb == "click") {
    s.kind = ScriptLine::Click;
    size_t k = WindowAndPane(w, s);
    // Without a pane the point is required; with one it is optional and counts from the pane's top
    // left. In click 'abcd' 5 6 shift, k goes from 2 to 4 and the modifiers start at shift.
    if (!s.pane || IsNumber(w, k)) {
      s.from = PointAt(w, k);
      s.atPoint = true;
      k += 2;
    }
    s.modifiers = Modifiers(w, k);
  } else if (verb == "drag") {
    s.kind = ScriptLine::Drag;
    size_t k = WindowAndPane(w, s);
    s.from = PointAt(w, k);
    s.to = PointAt(w, k + 2);
    if (w.size() > k + 5) throw Fail{"a drag has two points and a sample count"};
    // A drag takes no modifier words. In drag 10 20 50 60 8, k is 1 and the six words make k + 5,
    // so the count is 8; without the last word it is 4.
    s.count = w.size() == k + 5 ? int(Number(w[k + 4], 0, kMaxSamples, "the sample count")) : 4;
  } else if (verb == "move") {
    s.kind = ScriptLine::Move;
    s.from = PointAt(w, 1);
    s.modifiers = Modifiers(w, 3);
  } else if (verb == "key") {
    s.kind = ScriptLine::Key;
    if (w.size() < 2) throw Fail{"a key needs its character"};
    size_t k = 2;
    auto named = std::find_if(std::begin(kNamedKeys), std::end(kNamedKeys),
                              [&](const NamedKey& n) { return w[1] == n.name; });
    if (named != std::end(kNamedKeys)) {
      s.charCode = named->charCode;
      s.keyCode = named->keyCode;
    } else {
      // Three characters are one character and its two quotes. The double quote itself has to be
      // given by number, 34, because Words would read it as a closing mark.
      if (w[1][0] == '"' && w[1].size() != 3) throw Fail{"a key is one character: " + w[1]};
      s.charCode =
          w[1][0] == '"' ? UInt8(w[1][1]) : UInt8(Number(w[1], 0, 255, "the character code"));
      // Only a character given in quotes or by number can take a key code of its own; after a
      // named key the word code reaches Modifiers and is refused.
      if (w.size() > 3 && w[2] == "code") {
        s.keyCode = UInt8(Number(w[3], 0, 255, "the key code"));
        k = 4;
      }
    }
    s.modifiers = Modifiers(w, k);
  } else if (verb == "type") {
    s.kind = ScriptLine::Type;
    if (w.size() != 2) throw Fail{"type takes one text in double quotes"};
    s.text = Unquoted(w[1], "the text");
  } else if (verb == "popup") {
    s.kind = ScriptLine::Popup;
    if (w.size() != 2) throw Fail{"popup takes the item to choose"};
    s.count = int(Number(w[1], 0, 32767, "the item"));
  } else if (verb == "alert") {
    s.kind = ScriptLine::Alert;
    if (w.size() != 2) throw Fail{"alert takes the button: ok, cancel or other"};
    // 0 marks a word that is none of the three names, which is then read as a button number.
    s.count = w[1] == "ok" ? 1 : w[1] == "cancel" ? 2 : w[1] == "other" ? 3 : 0;
    if (!s.count) s.count = int(Number(w[1], 1, 3, "the button"));
  } else if (verb == "pump" || verb == "ticks") {
    s.kind = verb == "pump" ? ScriptLine::Pump : ScriptLine::Ticks;
    if (w.size() != 2) throw Fail{verb + " takes one number"};
    s.count = int(Number(w[1], 0, verb == "pump" ? kMaxPasses : kMaxTicks, "the count"));
  } else if (verb == "idle") {
    s.kind = ScriptLine::Idle;
    if (w.size() > 2) throw Fail{"idle takes at most a count of passes"};
    s.count = w.size() == 2 ? int(Number(w[1], 1, kMaxPasses, "the count")) : kWaitPasses;
  } else if (verb == "wait") {
    s.kind = ScriptLine::Wait;
    if (w.size() < 2 || w.size() > 3) throw Fail{"wait takes a layout and at most a count"};
    s.layout = static_cast<ResIDT>(Number(w[1], 1, 32767, "the layout"));
    s.count = w.size() == 3 ? int(Number(w[2], 1, kMaxPasses, "the count")) : kWaitPasses;
  } else if (verb == "desktop") {
    s.kind = ScriptLine::Desktop;
    if (w.size() != 2) throw Fail{"desktop takes the PNG file's name"};
    // Quotes are needed only for a name with spaces or a '#' in it.
    s.text = w[1][0] == '"' ? Unquoted(w[1], "the name") : w[1];
    if (s.text.empty()) throw Fail{"desktop takes the PNG file's name"};
  } else {
    throw Fail{"unknown step " + verb};
  }
  return s;
}

// The result can be null, so callers test it before use.
LWindow* WindowObject(WindowRef ref) { return ref ? LWindow::FetchWindowObject(ref) : nullptr; }

// Searches the pane itself and then, depth first, what it contains. Whether the bar itself is
// visible plays no part; IsIdle looks only at the window's visibility.
bool HoldsProgressBar(LPane* pane) {
  if (dynamic_cast<LProgressBar*>(pane)) return true;
  auto* view = dynamic_cast<LView*>(pane);
  if (!view) return false;
  TArrayIterator<LPane*> it(view->GetSubPanes());
  LPane* sub;
  while (it.Next(sub))
    if (HoldsProgressBar(sub)) return true;
  return false;
}

bool HasQueuedWork(TArray<LPeriodical*>& periodicals) {
  TArrayIterator<LPeriodical*> it(periodicals);
  LPeriodical* p;
  while (it.Next(p))
    if (p->HasQueuedWork()) return true;
  return false;
}

// Nothing left that a person would wait for.
bool IsIdle() {
  // The script is idle only when no event is queued, no thread is ready to run, no periodical
  // reports queued work and no visible window holds a progress bar.
  Session& s = TheSession();
  if (!s.queue.empty() || vx::ReadyThreadCount() > 0) return false;
  if (HasQueuedWork(s.idlers) || HasQueuedWork(s.repeaters)) return false;
  for (WindowRef ref : WindowsInOrder()) {
    LWindow* w = WindowObject(ref);
    if (w && IsWindowVisible(ref) && HoldsProgressBar(w)) return false;
  }
  return true;
}

// Climbs from the pane through its superviews. A pane counts as inside itself, and a null pane is
// inside nothing.
bool IsInside(LPane* pane, LPane* container) {
  for (LPane* p = pane; p; p = p->GetSuperView())
    if (p == container) return true;
  return false;
}

bool Refused(std::string* why, const std::string& text) {
  if (why) *why = text;
  return false;
}

}  // namespace

// Gives the form in which a script names the pane. Four printable characters appear in single
// quotes; anything else is a number, so 5 becomes #5. An id holding a quote mark is shown as a
// number too, as the mark would end the word early.
std::string PaneName(PaneIDT pane) {
  std::string text;
  for (int shift = 24; shift >= 0; shift -= 8) {
    char c = static_cast<char>((static_cast<UInt32>(pane) >> shift) & 0xFF);
    if (c < 0x20 || c >= 0x7F || c == '\'') return "#" + std::to_string(pane);
    text += c;
  }
  return "'" + text + "'";
}

// Finds a global point at which a press would really reach the pane, so a script cannot click what
// a person could not. Use global only when the result is true: the last two checks come after it
// is set. A null window is reported as a missing pane.
bool PaneClickPoint(LWindow* window, PaneIDT id, const Point* offset, Point& global,
                    std::string* why) {
  LPane* pane = window ? window->FindPaneByID(id) : nullptr;
  if (!pane) return Refused(why, "no pane " + PaneName(id) + " in the window");
  if (!window->IsVisible()) return Refused(why, "the window is hidden");
  if (!pane->IsVisible() || !pane->IsEnabled())
    return Refused(why, std::string("the pane is ") + (pane->IsVisible() ? "disabled" : "hidden"));
  Rect r;
  if (!pane->GetRevealedRect(r)) return Refused(why, "no part of it is revealed");
  // The middle of the revealed part, not of the whole pane: top 10, bottom 30, left 100 and right
  // 180 give v 20, h 140.
  Point port{static_cast<SInt16>((r.top + r.bottom) / 2),
             static_cast<SInt16>((r.left + r.right) / 2)};
  if (offset) {
    Rect frame;
    pane->CalcPortFrameRect(frame);
    // The offset counts from the pane's full frame, so it means the same spot when the pane is
    // partly scrolled away; the spot must then lie in the revealed part, whose right and bottom
    // edges are outside it.
    port = {SInt16(frame.top + offset->v), SInt16(frame.left + offset->h)};
    if (port.h < r.left || port.h >= r.right || port.v < r.top || port.v >= r.bottom)
      return Refused(why, "the point is outside what is shown of the pane");
  }
  global = port;
  window->PortToGlobalPoint(global);
  WindowRef hit = nullptr;
  if (FindWindow(global, &hit) != inContent || hit != window->GetMacWindow())
    return Refused(why, "another window covers it");
  // A pane within the wanted one may take the press, as a part of it; any other pane found there
  // refuses the click. When none is found the message names #0.
  LPane* deepest = window->FindDeepSubPaneContaining(port.h, port.v);
  if (!IsInside(deepest, pane))
    return Refused(why, "pane " + PaneName(deepest ? deepest->GetPaneID() : 0) + " covers it");
  return true;
}

bool Script::Parse(const std::string& text, std::vector<ScriptLine>& lines, std::string* error) {
  lines.clear();
  std::istringstream in(text);
  std::string line;
  for (int number = 1; std::getline(in, line); ++number) {
    try {
      std::vector<std::string> w = Words(line);
      if (w.empty()) continue;
      ScriptLine s = Line(w);
      s.line = number;
      lines.push_back(s);
    } catch (const Fail& f) {
      lines.clear();
      return Refused(error, "line " + std::to_string(number) + ": " + f.message);
    }
  }
  return true;
}

Script::Script(std::vector<ScriptLine> lines) : lines_(std::move(lines)) {}

Script::~Script() {
  // The session must not keep pointing at a script that is gone.
  if (TheSession().script == this) Play(nullptr);
}

// Null stops the current script. Playing the one already set changes nothing, so its position and
// before_ are kept.
void Script::Play(Script* script) {
  Session& s = TheSession();
  if (s.script == script) return;
  // The old responder comes back only if the script is still the one installed; a responder set
  // since then stays.
  if (s.script && s.responder == s.script) SetResponder(s.script->before_);
  s.script = script;
  if (!script) return;
  // Read after the restore above, so a script that replaces another falls back on the responder
  // before both, not on the script it replaced.
  script->before_ = s.responder;
  SetResponder(script);
}

void Script::PlayFromEnvironment() {
  Session& s = TheSession();
  if (s.scriptRead) return;
  // Set before the file is opened, so a missing or faulty script is reported once a session and
  // not at every turn.
  s.scriptRead = true;
  const char* path = std::getenv("VELLUMIX_KIT_SCRIPT");
  if (!path || !*path) return;
  std::vector<ScriptLine> lines;
  // Stands for a file that does not open; Parse overwrites it with its own message.
  std::string error = "cannot be read";
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  if (in) text << in.rdbuf();
  const bool read = in && Parse(text.str(), lines, &error);
  auto script = std::make_shared<Script>(std::move(lines));
  if (const char* outcome = std::getenv("VELLUMIX_KIT_SCRIPT_OUTCOME"))
    script->SetOutcomeFile(outcome);
  // The session owns the script from here; Play is given only a bare pointer, which would dangle
  // once this function returned.
  s.environmentScript = script;
  if (!read) {
    // Nothing plays; the host hears why at once.
    script->End(Failed, std::string(path) + ": " + error);
    return;
  }
  std::fprintf(stderr, "script: playing %s\n", path);
  Play(script.get());
}

void Script::Turn() {
  PlayFromEnvironment();
  if (Script* script = TheSession().script) script->PlayLines();
}

bool Script::Run(LWindow* window, std::string* error) {
  // Steps that name no layout are then held to this window; with null they take the first visible
  // one in the window list.
  window_ = window ? window->GetMacWindow() : nullptr;
  // Takes the script off the session on every way out, also when Starved is thrown through the
  // pump.
  struct Stop {
    ~Stop() { Play(nullptr); }
  } stop;
  Play(this);
  while (state_ == Running) kit::Pump();
  // PlayLines reports the end while the last events are still queued, so they are pumped here
  // before Run returns. Events that keep coming turn the result into a failure after 10000 passes.
  for (int pass = 0; state_ == Done && !TheSession().queue.empty(); ++pass) {
    if (pass == kRestPasses) {
      state_ = Failed;
      failure_ = "the events never came to rest";
    } else {
      kit::Pump();
    }
  }
  if (state_ == Failed && error) *error = failure_;
  return state_ == Done;
}

Responder& Script::Before() { return before_ ? *before_ : TheSession().productResponder; }

SInt16 Script::AnswerAlert(const AlertRecord& alert) {
  // Answers queued by alert steps are used up in order; with none left the question goes to the
  // responder before the script.
  if (alertAnswers_.empty()) return Before().AnswerAlert(alert);
  SInt16 answer = alertAnswers_.front();
  // Removed before LetGo, which takes the script off only when no answers are left.
  alertAnswers_.erase(alertAnswers_.begin());
  LogAlert(alert, answer, true);
  LetGo();
  return answer;
}

UInt16 Script::AnswerPopup(const PopupRecord& popup) {
  if (popupAnswers_.empty()) return Before().AnswerPopup(popup);
  UInt16 answer = popupAnswers_.front();
  popupAnswers_.erase(popupAnswers_.begin());
  LetGo();
  return answer;
}

std::string Script::AnswerFileChoice(const FileChoiceRecord& choice) {
  // No step answers a file choice or a dialog, so these go to the responder before.
  return Before().AnswerFileChoice(choice);
}

SInt32 Script::AnswerDialog(LWindow* dialog) { return Before().AnswerDialog(dialog); }

void Script::WindowAppeared(LWindow* window) { Before().WindowAppeared(window); }

// Called at the end and after each answer given. A script that ends with answers left stays
// installed, because its last events, handled later, may still open the alert or popup they are
// meant for.
void Script::LetGo() {
  // Once ended, its last answers given, the person answers again.
  if (state_ != Running && alertAnswers_.empty() && popupAnswers_.empty() &&
      TheSession().script == this)
    Play(nullptr);
}

void Script::End(State state, const std::string& failure) {
  // Set before LetGo, which does nothing while the state is Running.
  state_ = state;
  failure_ = failure;
  LetGo();
  if (outcomeFile_.empty()) return;
  // Whole or not at all: the host reads it while the script plays.
  const std::string part = outcomeFile_ + ".part";
  {
    // The inner block closes the file, so that its text is complete before the rename puts it
    // under the name the host reads.
    std::ofstream out(part, std::ios::binary | std::ios::trunc);
    out << (state == Done ? "done\n" : "failed\n" + failure + "\n");
  }
  if (std::rename(part.c_str(), outcomeFile_.c_str()) != 0) {
    std::fprintf(stderr, "script: cannot write its outcome to %s\n", outcomeFile_.c_str());
    std::remove(part.c_str());
  }
  if (state == Failed) std::fprintf(stderr, "script: %s\n", failure.c_str());
}

std::string Script::Where() const {
  // PlayLines moves next_ only after a step has finished, so during a failure it still names the
  // step at fault.
  return next_ < lines_.size() ? "line " + std::to_string(lines_[next_].line) : "the end";
}

LWindow* Script::WindowOf(const ScriptLine& line) {
  for (WindowRef ref : WindowsInOrder()) {
    LWindow* w = WindowObject(ref);
    if (!w || !IsWindowVisible(ref)) continue;
    // A layout named by the step outranks window_, so a script run on one window can still reach
    // others.
    if (line.layout ? w->GetLayoutID() == line.layout : !window_ || ref == window_) return w;
  }
  return nullptr;
}

bool Script::Waited(bool met, int limit, const char* what) {
  if (met) return true;
  // With a limit of 3, three unmet calls return false and the fourth fails. Both waits of one step
  // count in passes_, so passes spent on draining the events use up a wait step's own limit too.
  if (++passes_ <= limit) return false;
  const std::string failure =
      Where() + ": " + what + " after " + std::to_string(limit) + " pump passes";
  End(Failed, failure);
  // PlayLines catches only Fail, so this passes through it to whoever is pumping, after End has
  // recorded the failure.
  throw Starved(failure);
}

void Script::PlayLines() {
  // A turn that comes while a step is being played returns at once; without this the same step
  // would start again inside itself.
  if (state_ != Running || playing_) return;
  playing_ = true;
  // Clears the flag on each return and when Starved passes through. Its name hides the state Done
  // in this function, which is why that one is written Script::Done.
  struct Done {
    bool& flag;
    ~Done() { flag = false; }
  } done{playing_};
  while (state_ == Running) {
    if (next_ == lines_.size()) {
      // Its last events are queued: a host hears of the end before they are
      // handled (a last Command-W closes the window in this very pass).
      End(Script::Done, {});
      return;
    }
    bool finished = false;
    try {
      finished = PlayLine(lines_[next_]);
    } catch (const Fail& f) {
      End(Failed, Where() + ": " + f.message);
      return;
    }
    // The step is tried again at the next turn, with passes_ kept; finished steps follow one
    // another within a single turn.
    if (!finished) return;
    ++next_;
    passes_ = 0;
  }
}

bool Script::PlayLine(const ScriptLine& s) {
  // A person sees what the events before have done before looking at the
  // windows again.
  const bool looks = s.kind == ScriptLine::Click || s.kind == ScriptLine::Drag ||
                     s.kind == ScriptLine::Move || s.kind == ScriptLine::Wait ||
                     s.kind == ScriptLine::Desktop;
  // Key, type, popup and alert steps do not wait, so their input lines up behind what is queued. A
  // click after type "ab" waits until both keys are handled.
  if (looks && !Waited(TheSession().queue.empty(), kRestPasses, "the events never came to rest"))
    return false;
  switch (s.kind) {
    case ScriptLine::Pump:
      // pump 3 returns false with passes_ at 0, 1 and 2 and true at 3, so it holds the script for
      // three turns; pump 0 ends at once.
      return passes_++ == s.count;
    case ScriptLine::Ticks: {
      if (passes_++ == 0) startTick_ = vx::PeekTickCount();
      // The unsigned difference stays right when the tick count wraps past its largest value.
      if (vx::PeekTickCount() - startTick_ >= UInt32(s.count)) return true;
      // A held clock does not run by itself, so each pass moves it one tick; otherwise the step
      // would never end.
      if (vx::IsClockHeld()) vx::AdvanceClock(1);
      return false;
    }
    case ScriptLine::Idle:
      return Waited(IsIdle(), s.count, "still busy");
    case ScriptLine::Wait: {
      LWindow* w = WindowOf(s);
      return Waited(
          w && w->IsEnabled(), s.count,
          ("no window of layout " + std::to_string(s.layout) + " shown and enabled").c_str());
    }
    case ScriptLine::Popup:
      // Only stored, so this step has to stand before the one that opens the popup; the same goes
      // for alert.
      popupAnswers_.push_back(UInt16(s.count));
      return true;
    case ScriptLine::Alert:
      alertAnswers_.push_back(SInt16(s.count));
      return true;
    case ScriptLine::Key:
      Input::Key(char(s.charCode), s.keyCode, s.modifiers);
      return true;
    case ScriptLine::Type:
      for (char c : s.text) Input::Key(c, 0, 0);
      return true;
    case ScriptLine::Desktop: {
      std::string error;
      if (!WriteDesktopPNG(s.text, &error)) throw Fail{error};
      return true;
    }
    default:
      break;
  }
  LWindow* window = WindowOf(s);
  if (!window) {
    throw Fail{s.layout ? "no window of layout " + std::to_string(s.layout) + " is shown"
                        : std::string("no window is shown")};
  }
  if (s.kind == ScriptLine::Move) {
    // The point is local to the window and is not checked, so a move may also go outside its
    // content.
    Point global = s.from;
    window->PortToGlobalPoint(global);
    Input::MoveTo(global, s.modifiers);
    return true;
  }
  Point from = s.from;
  std::string why;
  if (s.pane) {
    // A drag's first point is always an offset in the pane; a click without a point goes to the
    // middle of the revealed part.
    const bool offset = s.atPoint || s.kind == ScriptLine::Drag;
    if (!PaneClickPoint(window, s.pane, offset ? &s.from : nullptr, from, &why))
      throw Fail{PaneName(s.pane) + ": " + why};
  } else {
    window->PortToGlobalPoint(from);
    WindowRef hit = nullptr;
    // A point covered by another window fails here, where the press would otherwise go to that
    // window.
    if (FindWindow(from, &hit) != inContent || hit != window->GetMacWindow())
      throw Fail{"the point is not in the window's content"};
  }
  if (s.kind == ScriptLine::Click) {
    Input::Click(from, s.modifiers);
    return true;
  }
  // The drag's end, as far from its start as the script says.
  Point to{SInt16(from.v + s.to.v - s.from.v), SInt16(from.h + s.to.h - s.from.h)};
  // Only the start has been checked; the end may lie outside the pane or the window. From 10 20 to
  // 50 60 with the start at global h 110, v 220, the end is h 150, v 260.
  Input::Drag(from, to, s.count, s.modifiers);
  return true;
}

}  // namespace kit
