/*
 * Drives windows from a test in the same process: it turns pane ids into mouse input, runs the
 * kit's pump and compares a port's pixels with a stored PNG. A session makes itself the kit's
 * responder, so alerts, popup menus and file choices come back to it and take the answers the test
 * queued, first in, first out. Commands end in a recording commander that the session installs as
 * top commander and target. Most problems are reported with ADD_FAILURE, which lets the test run
 * on, so callers must expect null, 0, false or an empty string after one.
 */
#include "platform/uitest/TestSession.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <climits>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "platform/classlib/LStdControls.h"
#include "platform/classlib/Script.h"
#include "platform/classlib/URegistrar.h"
#include "platform/events/Events.h"
#include "platform/events/Input.h"
#include "platform/events/Pump.h"
#include "platform/quickdraw/Cursors.h"
#include "platform/quickdraw/Png.h"
#include "platform/resources/Resources.h"
#include "platform/time/Ticks.h"
#include "platform/windowmgr/Menus.h"

namespace kit {

// Packs the first character into the highest byte: "Btn1" gives 0x42746E31. The casts through
// UInt8 keep a character above 0x7F from being sign-extended over the bytes before it.
PaneIDT PaneID(const char* text) {
  if (!text || std::strlen(text) != 4) {
    ADD_FAILURE() << "a pane id has four characters, not \"" << (text ? text : "") << "\"";
    return 0;
  }
  return static_cast<PaneIDT>((UInt32(UInt8(text[0])) << 24) | (UInt32(UInt8(text[1])) << 16) |
                              (UInt32(UInt8(text[2])) << 8) | UInt32(UInt8(text[3])));
}

// Returning true claims each recorded command as handled. Only msg_TabSelect goes to the base
// class, and it leaves no record.
Boolean RecordingCommander::ObeyCommand(CommandT command, void* ioParam) {
  if (command == msg_TabSelect) return LCommander::ObeyCommand(command, ioParam);
  commands_.push_back(command);
  return true;
}

namespace {

// A pane can be a broadcaster and a view at once, so both casts are tried. The walk happens once:
// panes added to the view later are not listened to.
void ListenToAll(LListener* listener, LPane* pane) {
  if (auto* b = dynamic_cast<LBroadcaster*>(pane)) b->AddListener(listener);
  if (auto* view = dynamic_cast<LView*>(pane)) {
    TArrayIterator<LPane*> it(view->GetSubPanes());
    LPane* sub;
    while (it.Next(sub)) ListenToAll(listener, sub);
  }
}

// Unpacks an id in PaneID's byte order for failure messages; bytes outside printable ASCII become
// '?', so 0x41420043 reads 'AB?C'.
std::string Describe(PaneIDT id) {
  std::string s = "'";
  for (int shift = 24; shift >= 0; shift -= 8) {
    char c = static_cast<char>((static_cast<UInt32>(id) >> shift) & 0xFF);
    s += (c >= 0x20 && c < 0x7F) ? c : '?';
  }
  return s + "'";
}

}  // namespace

Recorder::Recorder(LView& view) { ListenToAll(this, &view); }

void Recorder::ListenToMessage(MessageT message, void*) { messages_.push_back(message); }

TestSession::TestSession(const std::string& resourceFile) {
  ResetSession();
  vx::SetVirtualClock(true);
  SetStarvationLimit(10000);
  RegisterKitClasses();
  top_ = std::make_unique<RecordingCommander>();
  LCommander::SetTopCommander(top_.get());
  LCommander::SwitchTarget(top_.get());
  SetResponder(this);
  if (!resourceFile.empty()) {
    std::filesystem::path path(resourceFile);
    if (path.is_relative()) {
      // A relative path is taken from the executable's folder, so the working directory does not
      // matter. readlink adds no terminator, hence the explicit length n; if it fails, the path
      // stays relative to the working directory.
      char exe[PATH_MAX] = {};
      ssize_t n = readlink("/proc/self/exe", exe, sizeof exe - 1);
      if (n > 0) path = std::filesystem::path(std::string(exe, size_t(n))).parent_path() / path;
    }
    resFile_ = vx::OpenResourceFile(path.string(), false);
    if (resFile_ <= 0) ADD_FAILURE() << "cannot open the test resources " << path;
  }
}

// The order matters: the top commander and the resource file are still there while ResetSession
// runs, and go only afterwards. The clock is released but stays virtual.
TestSession::~TestSession() {
  vx::HoldClock(false);
  ResetSession();
  top_.reset();
  if (resFile_ > 0) CloseResFile(resFile_);
}

LPane* TestSession::Find(LWindow* window, PaneIDT pane) {
  LPane* p = window ? window->FindPaneByID(pane) : nullptr;
  if (!p) ADD_FAILURE() << "no pane " << Describe(pane) << " in the window";
  return p;
}

bool TestSession::Click(LWindow* window, PaneIDT id, EventModifiers modifiers) {
  // Find reports a missing pane itself, so PaneClickPoint's reason is added only for a pane that
  // exists but cannot be clicked.
  if (!Find(window, id)) return false;
  Point global;
  std::string why;
  if (!PaneClickPoint(window, id, nullptr, global, &why)) {
    ADD_FAILURE() << "click on " << Describe(id) << ": " << why;
    return false;
  }
  Input::Click(global, modifiers);
  return true;
}

bool TestSession::Click(LWindow* window, const char* pane, EventModifiers modifiers) {
  return Click(window, PaneID(pane), modifiers);
}

// The points are copies, so converting them in place leaves the caller's port coordinates as they
// were. The window must not be null.
void TestSession::Drag(LWindow* window, Point fromPort, Point toPort, int steps) {
  window->PortToGlobalPoint(fromPort);
  window->PortToGlobalPoint(toPort);
  Input::Drag(fromPort, toPort, steps);
}

void TestSession::MoveMouse(LWindow* window, Point port, EventModifiers modifiers) {
  window->PortToGlobalPoint(port);
  Input::MoveTo(port, modifiers);
}

void TestSession::Key(char charCode, UInt8 keyCode, EventModifiers modifiers) {
  Input::Key(charCode, keyCode, modifiers);
}

SInt32 TestSession::Value(LWindow* window, PaneIDT pane) {
  LPane* p = Find(window, pane);
  return p ? p->GetValue() : 0;
}

SInt32 TestSession::Value(LWindow* window, const char* pane) { return Value(window, PaneID(pane)); }

std::string TestSession::Caption(LWindow* window, PaneIDT pane) {
  LPane* p = Find(window, pane);
  if (!p) return {};
  Str255 text;
  p->GetDescriptor(text);
  // A Str255 holds its length in byte 0 and its text from byte 1, with no terminator to rely on.
  return std::string(reinterpret_cast<char*>(text + 1), text[0]);
}

std::string TestSession::Caption(LWindow* window, const char* pane) {
  return Caption(window, PaneID(pane));
}

void TestSession::Pump(int passes) {
  for (int i = 0; i < passes; ++i) kit::Pump();
}

void TestSession::PumpTicks(UInt32 ticks) {
  UInt32 start = vx::PeekTickCount();
  // Peeking keeps the measurement from moving the virtual clock. The unsigned difference survives
  // a wrap: from 0xFFFFFFFE to 1 is 3 ticks.
  while (vx::PeekTickCount() - start < ticks) {
    // A held clock ignores TickCount reads, so without this step the loop might never end. Held,
    // each pass moves time by one tick, plus whatever the pumped code adds.
    if (vx::IsClockHeld()) vx::AdvanceClock(1);
    kit::Pump();
  }
}

void TestSession::HoldClock(bool held) { vx::HoldClock(held); }

SInt32 TestSession::Cursor() const { return CurrentCursor(); }

HelpTagRecord TestSession::HelpTag() const { return ShownHelpTag(); }

void TestSession::Answer(SInt16 item) { answers_.push_back(item); }

const std::vector<AlertRecord>& TestSession::Alerts() const { return kit::Alerts(); }

void TestSession::When(ResIDT layoutID, std::function<void(LWindow*)> fn) {
  when_.emplace(layoutID, std::move(fn));
}

SInt16 TestSession::AnswerAlert(const AlertRecord&) {
  // Wait as a user would; a test that scripts nothing starves.
  while (answers_.empty()) kit::Pump();
  // Each answer serves one alert: after Answer(1) and Answer(2), the first alert gets 1 and the
  // next 2. Code run by the pump may also queue the answer while the alert waits.
  SInt16 answer = answers_.front();
  answers_.pop_front();
  return answer;
}

void TestSession::ChoosePopupItem(UInt16 item) { popupAnswers_.push_back(item); }

const std::vector<PopupRecord>& TestSession::Popups() const { return kit::Popups(); }

void TestSession::ChooseFile(const std::string& path) { fileAnswers_.push_back(path); }

const std::vector<FileChoiceRecord>& TestSession::FileChoices() const { return kit::FileChoices(); }

std::string TestSession::AnswerFileChoice(const FileChoiceRecord&) {
  // With nothing queued this returns an empty path at once, without waiting as an alert does or
  // failing the test as a popup does.
  if (fileAnswers_.empty()) return {};
  std::string path = fileAnswers_.front();
  fileAnswers_.pop_front();
  return path;
}

long TestSession::Beeps() const { return kit::Beeps(); }

UInt16 TestSession::AnswerPopup(const PopupRecord& popup) {
  if (popupAnswers_.empty()) {
    ADD_FAILURE() << "popup menu " << popup.menuID << " was shown without a scripted answer";
    return 0;
  }
  UInt16 item = popupAnswers_.front();
  popupAnswers_.pop_front();
  return item;
}

void TestSession::WindowAppeared(LWindow* window) {
  auto range = when_.equal_range(window->GetLayoutID());
  // The functions are copied out before any runs, so one that calls When cannot disturb the walk;
  // what it adds for this layout waits for the next such window. They stay registered after
  // running.
  std::vector<std::function<void(LWindow*)>> due;
  for (auto it = range.first; it != range.second; ++it) due.push_back(it->second);
  for (auto& fn : due) fn(window);
}

}  // namespace kit

namespace kit {

namespace {

std::string FromEnv(const char* name, const char* fallback) {
  const char* v = std::getenv(name);
  // A variable that is set but empty counts as unset.
  return v && *v ? v : fallback;
}

}  // namespace

GoldenCheck CompareGolden(CGrafPtr port, const std::string& name) {
  GoldenCheck check;
  std::string source = FromEnv("VELLUMIX_SOURCE_DIR", ".");
  // An absolute name is used as it is, a name with a folder starts at the source tree, and a bare
  // name goes to the shared golden folder. All three get ".png".
  if (!name.empty() && name[0] == '/')
    check.golden = name + ".png";
  else if (name.find('/') != std::string::npos)
    check.golden = source + "/" + name + ".png";
  else
    check.golden = source + "/platform/uitest/tests/golden/" + name + ".png";
  std::string base = std::filesystem::path(name).filename().string();
  std::string out = FromEnv("VELLUMIX_BUILD_DIR", ".") + "/golden";
  check.actual = out + "/" + base + ".actual.png";
  check.diff = out + "/" + base + ".diff.png";

  SInt32 width, height;
  std::vector<UInt8> rgb = PortRGB(port, &width, &height);
  if (rgb.empty()) {
    check.message = "the port has no pixels";
    return check;
  }
  // Update mode writes the golden instead of comparing, so the check matches whenever the write
  // succeeds.
  if (FromEnv("VELLUMIX_UPDATE_GOLDEN", "") == "1") {
    std::filesystem::create_directories(std::filesystem::path(check.golden).parent_path());
    check.matches = WriteRGBPNG(rgb, width, height, check.golden, &check.message);
    return check;
  }
  std::ifstream in(check.golden, std::ios::binary);
  std::vector<UInt8> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  PngImage golden;
  std::string error;
  // A file that did not open has neither good nor eof set.
  bool readable = in.good() || in.eof();
  if (!readable || !DecodePNG(bytes.data(), bytes.size(), golden, &error)) {
    check.message = "no readable golden " + check.golden + (error.empty() ? "" : ": " + error);
  } else if (golden.width != width || golden.height != height) {
    check.message = "the golden is " + std::to_string(golden.width) + " x " +
                    std::to_string(golden.height) + ", the pixels " + std::to_string(width) +
                    " x " + std::to_string(height);
  }
  std::vector<UInt8> diff(rgb.size());
  // A missing golden or one of another size has left a message. The pixel loop then must not index
  // the golden, and it paints the whole diff magenta without counting differences.
  bool comparable = check.message.empty();
  for (SInt32 y = 0; y < height; ++y)
    for (SInt32 x = 0; x < width; ++x) {
      // The port has three bytes a pixel and the golden four, so alpha is ignored. In a picture 10
      // wide, x 2, y 1 is pixel 12: offset 36 here, 48 in the golden.
      size_t k = (size_t(y) * width + x) * 3;
      bool same =
          comparable && std::memcmp(&rgb[k], &golden.rgba[(size_t(y) * width + x) * 4], 3) == 0;
      if (!same && comparable) {
        if (check.differing++ == 0) check.first = {SInt16(y), SInt16(x)};
      }
      // Differences in magenta over a faded copy of the pixels.
      UInt8 grey = UInt8((rgb[k] + rgb[k + 1] + rgb[k + 2]) / 3 / 2 + 128);
      // Grey runs from 128 for black to 255 for white, so matching pixels stay pale beside the
      // magenta.
      diff[k] = same ? grey : 0xFF;
      diff[k + 1] = same ? grey : 0x00;
      diff[k + 2] = same ? grey : 0xFF;
    }
  // A zero count alone proves nothing, since it also stays zero when no comparison was possible.
  if (comparable && check.differing == 0) {
    check.matches = true;
    return check;
  }
  std::filesystem::create_directories(out);
  WriteRGBPNG(rgb, width, height, check.actual);
  WriteRGBPNG(diff, width, height, check.diff);
  if (comparable)
    check.message = std::to_string(check.differing) + " pixel(s) differ from " + check.golden +
                    ", the first at (" + std::to_string(check.first.h) + ", " +
                    std::to_string(check.first.v) + ")";
  check.message += "; see " + check.actual + " and " + check.diff;
  return check;
}

::testing::AssertionResult TestSession::MatchesGolden(CGrafPtr port, const std::string& name) {
  GoldenCheck check = CompareGolden(port, name);
  if (check.matches) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << check.message;
}

::testing::AssertionResult TestSession::MatchesGolden(LWindow* window, const std::string& name) {
  if (!window) return ::testing::AssertionFailure() << "no window";
  return MatchesGolden(window->GetMacPort(), name);
}

}  // namespace kit
