/*
 * Turns a text script into a list of steps and plays them on a window through the kit's input
 * queue. Parsing splits each line into words and converts them into one step; helpers report
 * mistakes by throwing Fail, which ParseEventScript turns into a message with the line number.
 * Playing converts port coordinates to global ones and queues the input, while the handling
 * happens in pump passes. Those come from pump and ticks steps, from the wait before a move, and
 * from the final wait for an empty queue.
 */
#include "tools/vxlayout/EventScript.h"

#include <cerrno>
#include <cstdlib>
#include <sstream>

#include "platform/classlib/LWindow.h"
#include "platform/events/Input.h"
#include "platform/events/Pump.h"
#include "platform/events/Session.h"
#include "platform/time/Ticks.h"

namespace vxlayout {

namespace {

// Bounds that keep a mistyped script from running for hours.
constexpr long kMaxSamples = 1000;
constexpr long kMaxPasses = 100000;
// 36000 ticks, about ten minutes at the Mac's 60 ticks a second.
constexpr long kMaxTicks = 60 * 60 * 10;
constexpr int kRestPasses = 10000;

// Thrown by the parsing helpers without a position; ParseEventScript catches it and puts the line
// number in front.
struct Fail {
  std::string message;
};

// Words of a line; quoted words keep their quotes and may hold spaces.
std::vector<std::string> Words(const std::string& line) {
  std::vector<std::string> words;
  size_t k = 0;
  while (k < line.size()) {
    char c = line[k];
    if (c == ' ' || c == '\t' || c == '\r') {
      ++k;
    } else if (c == '#') {
      break;
    } else if (c == '"' || c == '\'') {
      size_t end = line.find(c, k + 1);
      if (end == std::string::npos) throw Fail{"a quote is not closed"};
      // Keeping both quotes lets Step tell a pane id or a character from a number: 'PCaB' arrives
      // as six characters, "a" as three.
      words.push_back(line.substr(k, end - k + 1));
      k = end + 1;
    } else {
      // A '#' ends a word even without a space before it, so "pump 3#x" reads as "pump" and "3".
      size_t end = line.find_first_of(" \t\r#", k);
      if (end == std::string::npos) end = line.size();
      words.push_back(line.substr(k, end - k));
      k = end;
    }
  }
  return words;
}

// Base 0 lets a script write 0x1F for 31, but also makes a leading zero octal: 010 is 8. The whole
// word must be used up, and a value too big for a long is reported as not a number rather than as
// out of range.
long Number(const std::string& word, long low, long high, const char* what) {
  const char* text = word.c_str();
  char* end = nullptr;
  errno = 0;
  long value = std::strtol(text, &end, 0);
  if (word.empty() || *end != '\0' || errno == ERANGE)
    throw Fail{std::string(what) + " is not a number: " + word};
  if (value < low || value > high)
    throw Fail{std::string(what) + " " + word + " is outside " + std::to_string(low) + " to " +
               std::to_string(high)};
  return value;
}

// Scripts give h first while Point holds v first, hence the swapped indexes. The size test also
// covers callers that go on reading after the two words.
Point PointAt(const std::vector<std::string>& w, size_t k) {
  if (k + 1 >= w.size()) throw Fail{"a point needs h and v"};
  return {static_cast<SInt16>(Number(w[k + 1], -32768, 32767, "v")),
          static_cast<SInt16>(Number(w[k], -32768, 32767, "h"))};
}

// Modifier words from w[k] on.
EventModifiers Modifiers(const std::vector<std::string>& w, size_t k) {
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

// Needs at least one word in w. Words never yields an empty word, so the first character of w[1]
// can be read once w[1] is known to exist.
EventStep Step(const std::vector<std::string>& w) {
  EventStep s;
  const std::string& verb = w[0];
  if (verb == "click") {
    s.kind = EventStep::Click;
    if (w.size() >= 2 && w[1][0] == '\'') {
      if (w[1].size() != 6) throw Fail{"a pane id has four characters: " + w[1]};
      UInt32 id = 0;
      // Packs the four characters with the first one highest: 'PCaB' becomes 0x50436142.
      for (int i = 1; i <= 4; ++i) id = (id << 8) | UInt8(w[1][size_t(i)]);
      s.pane = static_cast<PaneIDT>(id);
      s.modifiers = Modifiers(w, 2);
    } else {
      s.from = PointAt(w, 1);
      s.modifiers = Modifiers(w, 3);
    }
  } else if (verb == "drag") {
    s.kind = EventStep::Drag;
    s.from = PointAt(w, 1);
    s.to = PointAt(w, 3);
    if (w.size() > 6) throw Fail{"a drag has two points and a sample count"};
    s.count = w.size() == 6 ? int(Number(w[5], 0, kMaxSamples, "the sample count")) : 4;
  } else if (verb == "move") {
    s.kind = EventStep::Move;
    s.from = PointAt(w, 1);
    s.modifiers = Modifiers(w, 3);
  } else if (verb == "key") {
    s.kind = EventStep::Key;
    if (w.size() < 2) throw Fail{"a key needs its character"};
    if (w[1][0] == '"') {
      if (w[1].size() != 3) throw Fail{"a key is one character: " + w[1]};
      s.charCode = UInt8(w[1][1]);
    } else {
      s.charCode = UInt8(Number(w[1], 0, 255, "the character code"));
    }
    size_t k = 2;
    // "code" is taken only when a value follows it; otherwise it is left to Modifiers, which
    // refuses it as an unknown word.
    if (w.size() > 3 && w[2] == "code") {
      s.keyCode = UInt8(Number(w[3], 0, 255, "the key code"));
      k = 4;
    }
    s.modifiers = Modifiers(w, k);
  } else if (verb == "pump" || verb == "ticks") {
    s.kind = verb == "pump" ? EventStep::Pump : EventStep::Ticks;
    if (w.size() != 2) throw Fail{verb + " takes one number"};
    s.count = int(Number(w[1], 0, verb == "pump" ? kMaxPasses : kMaxTicks, "the count"));
  } else {
    throw Fail{"unknown step " + verb};
  }
  return s;
}

bool Failed(std::string* error, const std::string& message) {
  if (error) *error = message;
  return false;
}

// Pumps until the queue is empty.
bool Rest(std::string* error, const std::string& where) {
  // The queue is tested before the limit, so up to kRestPasses passes may run, and a queue that
  // the last of them empties still counts as at rest.
  for (int i = 0; !kit::TheSession().queue.empty(); ++i) {
    if (i == kRestPasses) return Failed(error, where + "the events never came to rest");
    kit::Pump();
  }
  return true;
}

}  // namespace

bool ParseEventScript(const std::string& text, std::vector<EventStep>& steps, std::string* error) {
  steps.clear();
  std::istringstream in(text);
  std::string line;
  for (int number = 1; std::getline(in, line); ++number) {
    try {
      std::vector<std::string> w = Words(line);
      // Blank and comment lines give no step but still advance number, so messages match the lines
      // of the text.
      if (w.empty()) continue;
      EventStep s = Step(w);
      s.line = number;
      steps.push_back(s);
    } catch (const Fail& f) {
      // Steps read before the mistake are dropped too, so a failed parse never leaves half a
      // script behind.
      steps.clear();
      return Failed(error, "line " + std::to_string(number) + ": " + f.message);
    }
  }
  return true;
}

bool RunEventScript(const std::vector<EventStep>& steps, LWindow* window, std::string* error) {
  if (!window) return Failed(error, "no window");
  for (const EventStep& s : steps) {
    std::string where = "line " + std::to_string(s.line) + ": ";
    switch (s.kind) {
      case EventStep::Click: {
        Point port = s.from;
        if (s.pane) {
          LPane* pane = window->FindPaneByID(s.pane);
          Rect r;
          if (!pane) return Failed(error, where + "no such pane in the window");
          if (!pane->IsVisible() || !pane->GetRevealedRect(r))
            return Failed(error, where + "the pane is not shown");
          // The middle of the part that shows, not of the whole pane: top 10 and bottom 30 give v
          // 20. The sum is taken as int, so two large SInt16 edges cannot overflow it.
          port = {SInt16((r.top + r.bottom) / 2), SInt16((r.left + r.right) / 2)};
        }
        Point global = port;
        window->PortToGlobalPoint(global);
        WindowRef hit = nullptr;
        // Another window may lie over the point, and the click would then go to that one; the step
        // fails instead.
        if (FindWindow(global, &hit) != inContent || hit != window->GetMacWindow())
          return Failed(error, where + "the point is not in the window's content");
        kit::Input::Click(global, s.modifiers);
        break;
      }
      case EventStep::Drag: {
        Point from = s.from, to = s.to;
        window->PortToGlobalPoint(from);
        window->PortToGlobalPoint(to);
        kit::Input::Drag(from, to, s.count, s.modifiers);
        break;
      }
      case EventStep::Move: {
        // The clicks and drags before it happen first, where the user made them.
        if (!Rest(error, where)) return false;
        Point global = s.from;
        window->PortToGlobalPoint(global);
        kit::Input::MoveTo(global, s.modifiers);
        break;
      }
      case EventStep::Key:
        kit::Input::Key(char(s.charCode), s.keyCode, s.modifiers);
        break;
      case EventStep::Pump:
        for (int i = 0; i < s.count; ++i) kit::Pump();
        break;
      case EventStep::Ticks: {
        // The unsigned difference stays right even if the tick counter wraps past zero during the
        // wait.
        UInt32 start = vx::PeekTickCount();
        while (vx::PeekTickCount() - start < UInt32(s.count)) kit::Pump();
        break;
      }
    }
  }
  // No single step is to blame for a queue that stays busy here, so the message carries no line
  // number.
  return Rest(error, "");
}

}  // namespace vxlayout
