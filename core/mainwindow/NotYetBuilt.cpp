/*
 * Routes each call to an unbuilt operation by one flag: either an exception carrying its name, or
 * an entry in a list that callers can read and clear.
 */
#include "core/mainwindow/NotYetBuilt.h"

#include <string>

#include "platform/Exception.h"

namespace ui {
namespace {

bool sTolerant = false;

// The list is constructed on first use, so it exists whenever it is asked for.
std::vector<std::string>& Reached() {
  static std::vector<std::string> sReached;
  return sReached;
}

}  // namespace

void ReportNotYetBuilt(const char* inOperation) {
  if (!sTolerant)
    throw LException(kErrNotYetBuilt,
                     (std::string(inOperation) + " is not available in this build").c_str());
  Reached().emplace_back(inOperation);
}

void SetNotYetBuiltTolerant(bool inTolerant) { sTolerant = inTolerant; }
bool IsNotYetBuiltTolerant() { return sTolerant; }

const std::vector<std::string>& ReachedNotYetBuilt() { return Reached(); }
void ClearReachedNotYetBuilt() { Reached().clear(); }

}  // namespace ui
