// A private X server for a test (Xvfb on a display number it picks itself),
// the test's own connection to it, and the person's hands through the XTest
// extension. Nothing here touches the developer's own display.
#pragma once

#include <sys/types.h>

#include <functional>
#include <string>
#include <vector>

struct _XDisplay;

namespace vx::xtest {

class XServer {
 public:
  // Starts Xvfb with one screen of width x height at 24 bits; Ready() says
  // whether it came up (Why() says why not).
  XServer(int width = 1600, int height = 1000);
  ~XServer();
  XServer(const XServer&) = delete;
  XServer& operator=(const XServer&) = delete;

  bool Ready() const { return display_ != nullptr; }
  // True when the machine has no Xvfb at all (a developer machine without
  // it: the test is skipped, not failed).
  bool Missing() const { return missing_; }
  const std::string& Why() const { return why_; }
  // ":N"
  const std::string& Name() const { return name_; }
  _XDisplay* Connection() const { return display_; }

  // Points the front end at this server: DISPLAY, no Wayland, the X11 driver,
  // VELLUMIX_DISPLAY on.
  void UseForFrontEnd() const;

  // The person's hands, at real screen points.
  void MoveTo(int x, int y);
  void Press(int button = 1);
  void Release(int button = 1);
  void Click(int x, int y);
  // Types text on a US keyboard (letters, digits, space, ". / ~ -").
  void Type(const std::string& text);
  void Key(const char* keysymName, bool withControl = false);

  // Top-level windows, bottom to top of the stack, mapped or not.
  std::vector<unsigned long> Stack();
  bool IsMapped(unsigned long window);
  // Where a window lies on the screen, and its size.
  bool Geometry(unsigned long window, int* x, int* y, int* width, int* height);
  // The window's pixels as 8-bit RGB rows (empty when it cannot be read).
  std::vector<unsigned char> ReadRGB(unsigned long window, int* width, int* height);
  // What a window manager sends when the person clicks a window's close box.
  void AskToClose(unsigned long window);
  // The title a window manager would show for it.
  std::string Title(unsigned long window);
  // Another program's window, mapped in a corner, takes the keyboard; its id.
  unsigned long FocusElsewhere();

  // The cursor the server shows at the pointer: its size, hot spot and
  // pixels as 0xAARRGGBB (premultiplied). False when it cannot be read.
  struct ShownCursor {
    int width = 0, height = 0;
    int hotX = 0, hotY = 0;
    std::vector<unsigned long> argb;
  };
  bool CursorAtPointer(ShownCursor* cursor);

 private:
  void Flush();
  pid_t pid_ = -1;
  _XDisplay* display_ = nullptr;
  bool missing_ = false;
  std::string why_;
  std::string name_;
};

// Calls step until done answers true or timeoutMs passes; true when done.
bool PollUntil(const std::function<bool()>& done, const std::function<void()>& step,
               int timeoutMs = 5000);

}  // namespace vx::xtest
