// The kit's front end on a real display, as a table of entries.
//
// The front end (platform/display) is a module of its own, libvxdisplay.so
// beside the platform library, which is the only part of the driver that
// maps the display's libraries. The kit opens it the first time a display is
// wanted (a pump pass finds a visible window, or an alert is raised) and
// from then on calls its entries; until then, and in every headless
// process, the table is null and the kit does what it does without a
// display. Another optional service (sound) is reached the same way.
#pragma once

#include <cstddef>

#include "platform/MacTypes.h"
#include "platform/windowmgr/Windows.h"

namespace kit {

struct AlertRecord;
struct MouseSample;

// Runs on every pass of an alert's wait; may answer through itemHit.
using AlertFilter = bool (*)(void* context, SInt16* itemHit);

// What each entry does is said in platform/display/Display.h.
struct FrontEnd {
  // Opening and closing.
  bool (*open)();
  bool (*isOpen)();
  void (*close)();
  // The pump.
  void (*beginPass)();
  void (*endPass)();
  void (*waitInput)(UInt32 ms);
  bool (*stepMouse)(MouseSample& mouse);
  // The kit's windows.
  void (*noteDrawn)(WindowRef window, RgnHandle region);
  void (*forget)(WindowRef window);
  void (*forgetAll)();
  SInt16 (*runAlert)(WindowRef window, const AlertRecord& alert, AlertFilter filter, void* context);
  void (*threadEnds)();
  // For tests and tools.
  unsigned long (*nativeWindow)(WindowRef window);
  Point (*screenOrigin)();
  void (*sync)();
  void (*presentNow)(WindowRef window, bool whole);
  // Menus and cursors.
  void (*presentMenu)(WindowRef menu);
  void (*closeMenu)();
  void (*cursorChanged)();
  // The file chooser joins here as entries of its own when the front end
  // takes it on; the table's size tells a module built for another table
  // from the kit's.
};

// The module's one export: fills the table of the given size; false when
// the size is not the table it was built for.
using FillFrontEndProc = bool (*)(FrontEnd* table, std::size_t size);
constexpr char kFillFrontEndName[] = "VxFillFrontEnd";

// The table once the module is loaded (it stays loaded), else null.
const FrontEnd* CurrentFrontEnd();
// Loads the module when a display is wanted and it is not loaded yet: the
// table, or null. A module that cannot be loaded is reported once on stderr
// and the kit stays headless.
const FrontEnd* LoadFrontEnd();
// The table while the front end is open (a display is there), else null.
const FrontEnd* OpenedFrontEnd();

namespace display {
// Whether the environment asks for the front end (a display is named and
// VELLUMIX_DISPLAY is not "off"). Read at each call, so a test can change it.
bool Wanted();
}  // namespace display

}  // namespace kit
