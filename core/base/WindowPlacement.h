// Keeping a window inside the usable part of the main screen.
#pragma once

#include "platform/MacTypes.h"
#include "platform/windowmgr/Windows.h"

// From (h, v) when both are given and not 0, else from the window's content
// position: moved left and up so that the window ends inside the usable
// screen area, then right and down so that it starts inside it (its title
// bar included). With move, the window goes there; h and v, when given,
// receive the position.
void MoveWindowInsertInScreen(WindowRef window, SInt16* h, SInt16* v, Boolean move);
