// The menu bar of the main screen.
#pragma once

#include "platform/MacTypes.h"

// Its height: windows placed above it would hide under it.
SInt16 GetMBarHeight();
