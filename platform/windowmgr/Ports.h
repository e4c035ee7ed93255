// Windows' ports. Each window owns a port (platform/quickdraw/Ports.h); these
// calls go between the two.
#pragma once

#include "platform/quickdraw/Ports.h"

CGrafPtr GetWindowPort(WindowRef window);
WindowRef GetWindowFromPort(CGrafPtr port);  // null for the screen's port
void SetPortWindowPort(WindowRef window);
