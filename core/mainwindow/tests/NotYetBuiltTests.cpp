/*
 * Checks both behaviours of a call to an operation still to come: it throws an LException naming
 * the operation, or, while a tolerant scope is alive, returns zero and logs the name.
 */
#include <gtest/gtest.h>

#include "core/mainwindow/NotYetBuilt.h"
#include "platform/Exception.h"

namespace {

TEST(NotYetBuilt, InTheProductAnOperationStillToComeIsAnErrorNamingIt) {
  ASSERT_FALSE(ui::IsNotYetBuiltTolerant());
  try {
    ui::NotYetBuilt<Boolean>("CVellumixUI::Example");
    FAIL() << "no error";
  } catch (const LException& e) {
    EXPECT_EQ(e.GetErrorCode(), ui::kErrNotYetBuilt);
    EXPECT_NE(std::string(e.what()).find("CVellumixUI::Example"), std::string::npos);
  }
  EXPECT_TRUE(ui::ReachedNotYetBuilt().empty());
}

TEST(NotYetBuilt, TolerantCallsAnswerZeroAndAreRecordedInOrderForTheScopeOnly) {
  {
    ui::StNotYetBuiltTolerant tolerant;
    EXPECT_EQ(ui::NotYetBuilt<SInt32>("A::One"), 0);
    EXPECT_EQ(ui::NotYetBuilt<void*>("B::Two"), nullptr);
    ui::NotYetBuilt("A::One");
    // A repeated name is logged again, so this is a call log, not a set.
    EXPECT_EQ(ui::ReachedNotYetBuilt(), (std::vector<std::string>{"A::One", "B::Two", "A::One"}));
  }
  // The scope's end drops both the tolerance and the log.
  EXPECT_FALSE(ui::IsNotYetBuiltTolerant());
  EXPECT_TRUE(ui::ReachedNotYetBuilt().empty());
  EXPECT_THROW(ui::NotYetBuilt("A::One"), LException);
}

}  // namespace
