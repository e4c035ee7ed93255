/*
 * Stores titles as Pascal strings and owns one icon suite, which is released on replacement and on
 * destruction.
 */
#include <cstring>

#include "platform/classlib/LGAIconSuiteMixin.h"
#include "platform/classlib/LGATitleMixin.h"

StringPtr LGATitleMixin::GetTitle(Str255 outTitle) const {
  // Length byte plus text: a 5-byte title copies 6 bytes.
  std::memcpy(outTitle, mTitle, size_t{mTitle[0]} + 1);
  return outTitle;
}

void LGATitleMixin::SetTitle(ConstStringPtr inTitle) {
  if (!inTitle) {
    mTitle[0] = 0;
    return;
  }
  std::memcpy(mTitle, inTitle, size_t{inTitle[0]} + 1);
}

LGAIconSuiteMixin::~LGAIconSuiteMixin() { DisposeIconSuite(mIconSuiteH, true); }

void LGAIconSuiteMixin::SetIconResourceID(ResIDT inID) {
  DisposeIconSuite(mIconSuiteH, true);
  // Cleared before the early return and the load, so that neither a zero id nor a failed load
  // leaves a disposed handle to be disposed again.
  mIconSuiteH = nullptr;
  mIconResID = inID;
  if (inID == 0) return;
  Handle suite = nullptr;
  if (GetIconSuite(&suite, inID, kSelectorAllAvailableData) == noErr) mIconSuiteH = suite;
}

void LGAIconSuiteMixin::PlotIconSuiteIn(const Rect& inRect) const {
  if (mIconSuiteH) PlotIconSuite(&inRect, 0, mTransform, mIconSuiteH);
}
