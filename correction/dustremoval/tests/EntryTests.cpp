#include <gtest/gtest.h>

#include "correction/dustremoval/DustRemoval.h"

namespace {

TEST(DustEntry, NullArgumentsAreRefused) {
  FSSpec spec{};
  tagDUST_IMAGE_INFO info{};
  const UInt8 param[4] = {};
  EXPECT_EQ(kDustNullArgument,
            Murl1Execute(nullptr, &info, &spec, &info, 0, param, 4, "", 0, 10, nullptr));
  EXPECT_EQ(kDustNullArgument,
            Murl1Execute(&spec, nullptr, &spec, &info, 0, param, 4, "", 0, 10, nullptr));
  EXPECT_EQ(kDustNullArgument,
            Murl1Execute(&spec, &info, nullptr, &info, 0, param, 4, "", 0, 10, nullptr));
  EXPECT_EQ(kDustNullArgument,
            Murl1Execute(&spec, &info, &spec, nullptr, 0, param, 4, "", 0, 10, nullptr));
  EXPECT_EQ(kDustNullArgument,
            Murl1Execute(&spec, &info, &spec, &info, 0, nullptr, 4, "", 0, 10, nullptr));
}

TEST(DustEntry, EveryStatusHasItsText) {
  EXPECT_STREQ("done", DustStatusText(kDustOK));
  EXPECT_STREQ("memory budget too small", DustStatusText(kDustBudgetTooSmall));
  EXPECT_STREQ("unknown status", DustStatusText(200));
}

}  // namespace
