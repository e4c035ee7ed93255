/*
 * Calls the Cocoa bridge from a process that is no Cocoa client and checks that queries answer
 * false or null and the other calls pass harmlessly.
 */
#include <gtest/gtest.h>

#include "core/uikit/CocoaBridge.h"
#include "platform/uitest/TestSession.h"

namespace {

TEST(CocoaBridge, OutsideACocoaHostEveryCallDoesNothingAndNeverFails) {
  kit::TestSession s;
  EXPECT_FALSE(IsCocoaClient());
  EXPECT_FALSE(IsCocoaClient()) << "the answer holds";

  // Starts as a non-null dummy, so the null check below proves that the failed load cleared it.
  CFBundleRef bundle = reinterpret_cast<CFBundleRef>(1);
  EXPECT_EQ(LoadMachOFramework(nullptr, &bundle), coreFoundationUnknownErr);
  EXPECT_EQ(bundle, nullptr);

  LWindow window(kDocumentWindowClass, windAttr_Regular, Rect{100, 100, 200, 300});
  WindowRef w = window.GetMacWindow();
  UnregisterCocoaWindow(w);  // never shown: no wrapper
  RegisterCocoaWindow(w);
  RegisterCocoaWindow(w);
  EXPECT_EQ(GetRelationalCacoaWindow(w), nullptr);
  MakeKeyWindow(w);
  MakeMainWindow(w);
  EXPECT_FALSE(IsKeyWindow(w));
  EXPECT_FALSE(IsMainWindow(w));
  UnregisterCocoaWindow(w);

  void* pool = AutoreleasePool();
  EXPECT_EQ(pool, nullptr);
  ReleasePool(pool);
}

}  // namespace
