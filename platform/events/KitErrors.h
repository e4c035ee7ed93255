// The interface kit's own failures. They are not the system's error codes:
// each names what went wrong so a test or a developer sees it at once.
#pragma once

#include <stdexcept>
#include <string>

#include "platform/Exception.h"

namespace kit {

// A call the kit does not model (yet): the text names the call.
class Unsupported : public std::logic_error {
 public:
  explicit Unsupported(const std::string& call)
      : std::logic_error(call + " is not supported by the interface kit") {}
};

// A loop waited 10,000 pump passes for an event or an answer that no one
// scripted (tests only; see kit::SetStarvationLimit).
class Starved : public std::runtime_error {
 public:
  explicit Starved(const std::string& what) : std::runtime_error(what) {}
};

// A layout that cannot be built: a class no one registered, a constructor
// that did not read exactly its data, a root of the wrong kind, a missing
// resource. The text names the layout and the class.
class LayoutError : public LException {
 public:
  LayoutError(ExceptionCode code, const std::string& text) : LException(code, text.c_str()) {}
};

// A layout names a class no one registered: a part of the program that is
// not there, not damaged data.
class MissingClass : public LayoutError {
 public:
  MissingClass(FourCharCode classID, const std::string& text)
      : LayoutError(paramErr, text), classID_(classID) {}
  FourCharCode ClassID() const { return classID_; }

 private:
  FourCharCode classID_;
};

}  // namespace kit
