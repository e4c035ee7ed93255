// The class library's arrays are the memory layer's (the kit's session keeps
// its periodicals in them too).
#pragma once

#include "platform/memory/TArray.h"
