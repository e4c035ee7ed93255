// The class library's exception is the platform's (the kit's own layers
// throw it too).
#pragma once

#include "platform/Exception.h"
