// The about box (window 204): the scanner's name in "devN" and, after the
// prefix its layout gives "vLLD", the device library's version name. The
// box can run its own event handling as the top commander.
//
// The kit offers it; nothing in the driver opens it, so it is not
// registered with the class registrar.
#pragma once

#include "platform/classlib/LCommander.h"
#include "platform/classlib/LEventDispatcher.h"

class AboutDlg : public LCommander, public LEventDispatcher {
 public:
  static constexpr ResIDT kLayoutID = 204;
  static constexpr SInt16 kWindowKind = 19999;
  static constexpr CommandT kCmdCloseAbout = -1000;

  // Becomes the top commander and learns the environment.
  AboutDlg();
  ~AboutDlg() override;

  // Takes the keyboard, sets the arrow and registers the classes window 204
  // is made of.
  void Initialize();

  // Window 204 under superCommander, its panes filled, shown; nothing when
  // the layout is missing.
  static void CreateAboutDialog(LCommander* superCommander);
  // Closes window 204 when it is open.
  static void DeleteAboutDialog();

  // -1000 closes the box; the rest goes up the chain.
  Boolean ObeyCommand(CommandT command, void* ioParam) override;

  // One turn of the box's own loop: the arrow while it is on duty, the
  // event through the box's attachments (810) to its handling, a null event
  // as idle time; then the repeaters' time.
  void ProcessNextEvent(const EventRecord& event);
};
