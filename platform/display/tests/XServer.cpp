/*
 * Starts an Xvfb process, connects to it through Xlib, and drives it with synthetic XTest input
 * and window queries. The constructor works in a fixed order: find the program, fork it, read its
 * display number from a pipe, connect, check for XTest, replace the error handler. The input and
 * query methods use display_ without testing it, so they need a constructor that succeeded. The
 * input methods end in a sync, so the server has processed their requests when they return. The
 * destructor restores the handler, closes the connection and ends the child, in that order.
 */
#include "platform/display/tests/XServer.h"

#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/extensions/Xfixes.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <thread>

namespace vx::xtest {

namespace {

// Tries each colon-separated entry in turn. With "/usr/bin:/bin", the first pass tests
// "/usr/bin/Xvfb" and sets start to 9, the second tests "/bin/Xvfb".
bool OnPath(const char* program) {
  const char* path = std::getenv("PATH");
  std::string all = path ? path : "/usr/bin:/bin";
  size_t start = 0;
  while (start <= all.size()) {
    size_t end = all.find(':', start);
    if (end == std::string::npos) end = all.size();
    std::string candidate = all.substr(start, end - start) + "/" + program;
    if (access(candidate.c_str(), X_OK) == 0) return true;
    // For the last entry end is all.size(), so start passes it and the loop ends.
    start = end + 1;
  }
  return false;
}

// The test asks about windows the front end may destroy at any moment: an
// error on its own connection then means the window is gone, where Xlib's
// own handler would end the process.
XErrorHandler previousHandler = nullptr;
// Xlib gives an error handler no user pointer, so the connection to compare with sits at file
// scope.
Display* ownDisplay = nullptr;

// Xlib has one error handler for the whole process, so errors from the front end's connection
// arrive here too and go on to the earlier handler.
int IgnoreOwnErrors(Display* display, XErrorEvent* error) {
  if (display == ownDisplay) return 0;
  return previousHandler ? previousHandler(display, error) : 0;
}

}  // namespace

// Each failure leaves early with why_ set and display_ null, which Ready() tests. A child already
// forked stays in pid_, so the destructor still ends it.
XServer::XServer(int width, int height) {
  if (!OnPath("Xvfb")) {
    missing_ = true;
    why_ = "Xvfb is not installed (Debian package xvfb; scripts/deps.sh installs it)";
    return;
  }
  int fds[2];
  if (pipe(fds) != 0) {
    why_ = "no pipe";
    return;
  }
  std::string screen = std::to_string(width) + "x" + std::to_string(height) + "x24";
  // The child inherits the write end under the same descriptor number, so the number can be passed
  // as text.
  std::string fd = std::to_string(fds[1]);
  pid_ = fork();
  if (pid_ == 0) {
    close(fds[0]);
    int null = open("/dev/null", O_WRONLY);
    if (null >= 0) {
      dup2(null, 1);
      dup2(null, 2);
    }
    execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", screen.c_str(), "-nolisten",
           "tcp", "-noreset", static_cast<char*>(nullptr));
    // Reached only when exec fails. _exit skips the exit handlers and stdio buffers copied from
    // the parent.
    _exit(127);
  }
  // The parent must drop its copy of the write end, or the read below would not see end of file
  // when Xvfb dies early.
  close(fds[1]);
  if (pid_ < 0) {
    close(fds[0]);
    why_ = "cannot start Xvfb";
    return;
  }
  // Xvfb writes its display number once it accepts connections.
  std::string number;
  pollfd p{fds[0], POLLIN, 0};
  auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (std::chrono::steady_clock::now() < until) {
    // Waiting in slices of 100 ms lets the 20-second limit be checked in between.
    if (poll(&p, 1, 100) <= 0) continue;
    char buf[32];
    ssize_t n = read(fds[0], buf, sizeof buf);
    if (n <= 0) break;
    number.append(buf, size_t(n));
    // The number may arrive in pieces; the newline marks its end.
    if (number.find('\n') != std::string::npos) break;
  }
  close(fds[0]);
  while (!number.empty() && (number.back() == '\n' || number.back() == ' ')) number.pop_back();
  if (number.empty()) {
    why_ = "Xvfb did not start";
    return;
  }
  name_ = ":" + number;
  display_ = XOpenDisplay(name_.c_str());
  if (!display_) {
    why_ = "cannot connect to Xvfb at " + name_;
    return;
  }
  int event, error, major, minor;
  if (!XTestQueryExtension(display_, &event, &error, &major, &minor)) {
    why_ = "the X server has no XTest extension";
    XCloseDisplay(display_);
    display_ = nullptr;
    return;
  }
  ownDisplay = display_;
  previousHandler = XSetErrorHandler(IgnoreOwnErrors);
}

XServer::~XServer() {
  if (display_ && display_ == ownDisplay) {
    XSetErrorHandler(previousHandler);
    ownDisplay = nullptr;
  }
  // Xlib ends the process when it finds a connection lost, so this one is closed while the server
  // still runs.
  if (display_) XCloseDisplay(display_);
  if (pid_ > 0) {
    kill(pid_, SIGTERM);
    int status;
    // Reaps the child so that no zombie stays; an interrupted wait is repeated.
    while (waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
    }
  }
}

// Changes this process's environment, so it must run before the front end opens its display.
void XServer::UseForFrontEnd() const {
  setenv("DISPLAY", name_.c_str(), 1);
  unsetenv("WAYLAND_DISPLAY");
  setenv("SDL_VIDEODRIVER", "x11", 1);
  setenv("VELLUMIX_DISPLAY", "on", 1);
}

// XSync waits for the server to process the requests, where XFlush would only send them; False
// keeps queued events.
void XServer::Flush() { XSync(display_, False); }

void XServer::MoveTo(int x, int y) {
  XTestFakeMotionEvent(display_, 0, x, y, CurrentTime);
  Flush();
}

void XServer::Press(int button) {
  XTestFakeButtonEvent(display_, static_cast<unsigned>(button), True, CurrentTime);
  Flush();
}

void XServer::Release(int button) {
  XTestFakeButtonEvent(display_, static_cast<unsigned>(button), False, CurrentTime);
  Flush();
}

// The motion comes first because an XTest button event carries no position.
void XServer::Click(int x, int y) {
  MoveTo(x, y);
  Press();
  Release();
}

// Control goes down first and up last, so the key arrives with it held. Shift is not added here.
void XServer::Key(const char* keysymName, bool withControl) {
  KeyCode control = XKeysymToKeycode(display_, XK_Control_L);
  KeyCode code = XKeysymToKeycode(display_, XStringToKeysym(keysymName));
  if (withControl) XTestFakeKeyEvent(display_, control, True, CurrentTime);
  XTestFakeKeyEvent(display_, code, True, CurrentTime);
  XTestFakeKeyEvent(display_, code, False, CurrentTime);
  if (withControl) XTestFakeKeyEvent(display_, control, False, CurrentTime);
  Flush();
}

void XServer::Type(const std::string& text) {
  KeyCode shift = XKeysymToKeycode(display_, XK_Shift_L);
  for (char c : text) {
    char name[2] = {c, 0};
    // Punctuation has named key symbols only.
    KeySym sym = c == ' '   ? XK_space
                 : c == '.' ? XK_period
                 : c == '/' ? XK_slash
                 : c == '~' ? XK_asciitilde
                 : c == '-' ? XK_minus
                            : XStringToKeysym(name);
    // For 'A' this finds the key whose first column holds 'a'; the symbols differ, so Shift is
    // held around the key. '7' matches its first column and needs none.
    KeyCode code = XKeysymToKeycode(display_, sym);
    // The keymap's shifted column holds capitals.
    bool shifted = XkbKeycodeToKeysym(display_, code, 0, 0) != sym;
    if (shifted) XTestFakeKeyEvent(display_, shift, True, CurrentTime);
    XTestFakeKeyEvent(display_, code, True, CurrentTime);
    XTestFakeKeyEvent(display_, code, False, CurrentTime);
    if (shifted) XTestFakeKeyEvent(display_, shift, False, CurrentTime);
  }
  Flush();
}

std::vector<unsigned long> XServer::Stack() {
  std::vector<unsigned long> out;
  Window root, parent, *children = nullptr;
  unsigned count = 0;
  if (XQueryTree(display_, DefaultRootWindow(display_), &root, &parent, &children, &count)) {
    for (unsigned k = 0; k < count; ++k) out.push_back(children[k]);
    if (children) XFree(children);
  }
  return out;
}

bool XServer::IsMapped(unsigned long window) {
  XWindowAttributes a;
  if (!XGetWindowAttributes(display_, window, &a)) return false;
  return a.map_state == IsViewable;
}

bool XServer::Geometry(unsigned long window, int* x, int* y, int* width, int* height) {
  XWindowAttributes a;
  if (!XGetWindowAttributes(display_, window, &a)) return false;
  Window child;
  // The attributes give a position relative to the parent, so the window's own origin is
  // translated to root coordinates instead.
  if (!XTranslateCoordinates(display_, window, DefaultRootWindow(display_), 0, 0, x, y, &child))
    return false;
  *width = a.width;
  *height = a.height;
  return true;
}

std::vector<unsigned char> XServer::ReadRGB(unsigned long window, int* width, int* height) {
  std::vector<unsigned char> out;
  XWindowAttributes a;
  if (!XGetWindowAttributes(display_, window, &a)) return out;
  // The server refuses a window that is not viewable or lies partly off the screen; the result is
  // then empty and the size is left unset.
  XImage* image =
      XGetImage(display_, window, 0, 0, unsigned(a.width), unsigned(a.height), AllPlanes, ZPixmap);
  if (!image) return out;
  *width = a.width;
  *height = a.height;
  out.reserve(size_t(a.width) * a.height * 3);
  for (int y = 0; y < a.height; ++y) {
    for (int x = 0; x < a.width; ++x) {
      unsigned long p = XGetPixel(image, x, y);
      // The shifts rely on red in bits 16-23, green in 8-15 and blue in 0-7: pixel 0x336699 gives
      // 0x33, 0x66, 0x99.
      out.push_back(static_cast<unsigned char>((p & image->red_mask) >> 16));
      out.push_back(static_cast<unsigned char>((p & image->green_mask) >> 8));
      out.push_back(static_cast<unsigned char>(p & image->blue_mask));
    }
  }
  XDestroyImage(image);
  return out;
}

void XServer::AskToClose(unsigned long window) {
  XEvent e{};
  e.xclient.type = ClientMessage;
  e.xclient.window = window;
  e.xclient.message_type = XInternAtom(display_, "WM_PROTOCOLS", False);
  e.xclient.format = 32;
  e.xclient.data.l[0] = static_cast<long>(XInternAtom(display_, "WM_DELETE_WINDOW", False));
  e.xclient.data.l[1] = CurrentTime;
  // With an empty event mask the message goes to the client that created the window, which decides
  // whether to close.
  XSendEvent(display_, window, False, NoEventMask, &e);
  Flush();
}

std::string XServer::Title(unsigned long window) {
  XTextProperty name{};
  std::string out;
  if (XGetWMName(display_, window, &name) && name.value) {
    out.assign(reinterpret_cast<const char*>(name.value), name.nitems);
    XFree(name.value);
  }
  return out;
}

unsigned long XServer::FocusElsewhere() {
  Window root = DefaultRootWindow(display_);
  Window other = XCreateSimpleWindow(display_, root, 0, 0, 40, 40, 0, 0, 0);
  XMapRaised(display_, other);
  Flush();
  // Setting the focus to a window that is not yet viewable is an error, so the mapping is awaited
  // first.
  PollUntil([&] { return IsMapped(other); }, [] {}, 3000);
  XSetInputFocus(display_, other, RevertToParent, CurrentTime);
  Flush();
  return other;
}

bool XServer::CursorAtPointer(ShownCursor* cursor) {
  int event = 0, error = 0;
  if (!XFixesQueryExtension(display_, &event, &error)) return false;
  XFixesCursorImage* image = XFixesGetCursorImage(display_);
  if (!image) return false;
  cursor->width = image->width;
  cursor->height = image->height;
  cursor->hotX = image->xhot;
  cursor->hotY = image->yhot;
  // XFixes stores one pixel per unsigned long, so the range counts elements, not bytes.
  cursor->argb.assign(image->pixels, image->pixels + size_t(image->width) * image->height);
  XFree(image);
  return true;
}

// done is asked before the clock, so a condition met by the last step still counts after the
// deadline. A slow step can overrun the timeout.
bool PollUntil(const std::function<bool()>& done, const std::function<void()>& step,
               int timeoutMs) {
  auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  while (!done()) {
    if (std::chrono::steady_clock::now() > until) return false;
    step();
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

}  // namespace vx::xtest

// The session bus library keeps its connection data until the process ends,
// by its design; the front end's toolkit opens it.
extern "C" const char* __lsan_default_suppressions() { return "leak:libdbus-1.so\n"; }
