// vxlayout --show: the layout's window on the real display until the person
// closes it (its close box, or a dialog's cancel: Escape, or the desktop's
// close button, which sends Escape to a window without a close box).
#pragma once

class LWindow;

namespace vxlayout {

// True when a display is there to show on (else says why on stderr).
bool CanShow();
// Pumps on the real clock until the window is gone; 0, or 1 when the front
// end could not open.
int ShowUntilClosed(LWindow* window);
// The command that closes a shown dialog: its cancel button's message (0
// for none).
long CancelMessage(LWindow* window);

}  // namespace vxlayout
