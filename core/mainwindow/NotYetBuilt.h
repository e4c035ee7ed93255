// Operations of the scanning window that are declared with their final names
// but not built yet. Each one's body is a single call naming it:
//
//   Boolean CVellumixUI::IsPreviewDone() { return
//   ui::NotYetBuilt<Boolean>("CVellumixUI::IsPreviewDone"); }
//
// In the product the call throws kErrNotYetBuilt, which reaches the person as
// a driver message: a missing operation is never a silent success. The window's
// test fixture turns on the tolerant mode instead, where the call is recorded
// and answers the zero value, so tests can run the window through code that
// still reaches one. ctest's mainwindow_stand_ins lists those left.
//
// Module state: the mode and the record are process-wide, main thread only.
#pragma once

#include <string>
#include <type_traits>
#include <vector>

#include "platform/MacTypes.h"

namespace ui {

// An operation of the scanning window is missing from this build.
constexpr OSErr kErrNotYetBuilt = -20084;

// Throws kErrNotYetBuilt naming the operation, or records it when tolerant.
void ReportNotYetBuilt(const char* inOperation);

template <class T = void>
T NotYetBuilt(const char* inOperation) {
  ReportNotYetBuilt(inOperation);
  if constexpr (!std::is_void_v<T>) return T{};
}

// Tolerant mode, for tests only; off at start.
void SetNotYetBuiltTolerant(bool inTolerant);
bool IsNotYetBuiltTolerant();

// The operations reached in tolerant mode, in call order, repeats kept.
const std::vector<std::string>& ReachedNotYetBuilt();
void ClearReachedNotYetBuilt();

// Turns the tolerant mode on for a scope and clears the record at both ends.
class StNotYetBuiltTolerant {
 public:
  StNotYetBuiltTolerant() {
    ClearReachedNotYetBuilt();
    SetNotYetBuiltTolerant(true);
  }
  ~StNotYetBuiltTolerant() {
    SetNotYetBuiltTolerant(false);
    ClearReachedNotYetBuilt();
  }
  StNotYetBuiltTolerant(const StNotYetBuiltTolerant&) = delete;
  StNotYetBuiltTolerant& operator=(const StNotYetBuiltTolerant&) = delete;
};

}  // namespace ui
