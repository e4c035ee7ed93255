// The code of the LException a call throws, or noErr when it returns: for
// tables of calls that must each fail with one error.
#pragma once

#include <functional>

#include "platform/Exception.h"

namespace vx {

inline ExceptionCode ThrownCode(const std::function<void()>& call) {
  try {
    call();
  } catch (const LException& e) {
    return e.GetErrorCode();
  }
  return noErr;
}

}  // namespace vx
