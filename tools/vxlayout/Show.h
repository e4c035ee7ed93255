// vxlayout --show: the layout's window on the real display until the person
// closes it: its close box, the desktop's close button, or, in a dialog, a
// click on its default or cancel button (Escape and Command-period press
// the cancel button, Return and Enter the default). The buttons are heard
// directly, as the driver's own code hears them, so a dialog whose layout
// links no control to it still closes.
#pragma once

class LWindow;

namespace vxlayout {

// True when a display is there to show on (else says why on stderr).
bool CanShow();
// Pumps on the real clock until the window is gone; 0, or 1 when the front
// end could not open.
int ShowUntilClosed(LWindow* window);

}  // namespace vxlayout
