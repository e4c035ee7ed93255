// An error code in the system's style, thrown: the class library's exception,
// and the kit's where a call that cannot return a code fails.
#pragma once

#include <exception>
#include <string>

#include "platform/MacTypes.h"

using ExceptionCode = SInt32;

class LException : public std::exception {
 public:
  explicit LException(ExceptionCode code, const char* text = nullptr)
      : code_(code), text_(text ? text : "error " + std::to_string(code)) {}
  ExceptionCode GetErrorCode() const noexcept { return code_; }
  const char* what() const noexcept override { return text_.c_str(); }

 private:
  ExceptionCode code_;
  std::string text_;
};

[[noreturn]] inline void ThrowOSErr_(ExceptionCode err) { throw LException(err); }
inline void ThrowIfOSErr_(ExceptionCode err) {
  if (err != noErr) throw LException(err);
}
template <typename P>
inline void ThrowIfNil_(P p) {
  if (p == nullptr) throw LException(nilHandleErr);
}
template <typename P>
inline void ThrowIfMemFail_(P p) {
  if (p == nullptr) throw LException(memFullErr);
}
