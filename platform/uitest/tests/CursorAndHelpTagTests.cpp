// Cursors and help tags: recorded, not shown, and readable in tests.
#include <gtest/gtest.h>

#include <cstring>

#include "platform/quickdraw/Cursors.h"
#include "platform/resources/Resources.h"
#include "platform/uitest/TestSession.h"
#include "platform/windowmgr/HelpTags.h"

// Cursor and help tag calls are made as a program would make them, and the session is then asked
// what it recorded. A cursor is recorded as one number: 0 for the arrow, the resource ID for a
// loaded cursor, and an offset value for a theme cursor. A help tag is recorded with its text, hot
// rectangle and a serial number that tells a new tag from an old one. In both halves a call that
// fails must leave the earlier record as it was.
TEST(Cursors, SetCursorRecordsTheResourceAndTheArrowResets) {
  kit::TestSession s{"kit_tests.rsrc"};
  EXPECT_EQ(s.Cursor(), 0) << "a session starts with the arrow";
  CursHandle vertical = GetCursor(16005);
  ASSERT_NE(vertical, nullptr);
  EXPECT_EQ(GetCursor(16005), vertical) << "one record per cursor";
  EXPECT_EQ((**vertical).width, 4) << "the PNG's size";
  SetCursor(*vertical);
  EXPECT_EQ(s.Cursor(), 16005);
  SetThemeCursor(kThemePointingHandCursor);
  EXPECT_EQ(s.Cursor(), kit::kThemeCursorBase + kThemePointingHandCursor);
  Cursor arrow;
  SetCursor(GetQDGlobalsArrow(&arrow));
  EXPECT_EQ(s.Cursor(), 0);
  SetCursor(*vertical);
  InitCursor();
  EXPECT_EQ(s.Cursor(), 0);

  // Puts a known cursor in place, so the failed lookup and the null cursor have something they
  // could wrongly change.
  SetCursor(*vertical);
  EXPECT_EQ(GetCursor(16099), nullptr);
  EXPECT_EQ(ResError(), resNotFound);
  SetCursor(nullptr);
  EXPECT_EQ(s.Cursor(), 16005) << "a missing cursor changes nothing";
}

namespace {

HMHelpContentRec ListTag(SInt16 list, SInt16 index, Rect hot) {
  HMHelpContentRec rec{};
  rec.version = kMacHelpVersion;
  rec.absHotRect = hot;
  rec.tagSide = kHMDefaultSide;
  // Fills all the content slots with the same string, so it does not matter which one is
  // displayed. The index counts from 1; 0 is refused below.
  for (HMHelpContent& c : rec.content) {
    c.contentType = kHMStringResContent;
    c.u.tagStringRes = {list, index};
  }
  return rec;
}

}  // namespace

TEST(HelpTags, ATagIsRecordedUntilTagsAreSwitchedOff) {
  kit::TestSession s{"kit_tests.rsrc"};
  EXPECT_TRUE(HMAreHelpTagsDisplayed()) << "on by default";
  EXPECT_FALSE(s.HelpTag().shown);

  HMHelpContentRec rec = ListTag(16100, 2, {100, 40, 120, 120});
  ASSERT_EQ(HMDisplayTag(&rec), noErr);
  // A copy, so its serial can still be compared after later tags have replaced the record.
  kit::HelpTagRecord tag = s.HelpTag();
  EXPECT_TRUE(tag.shown);
  EXPECT_EQ(tag.listID, 16100);
  EXPECT_EQ(tag.index, 2);
  EXPECT_EQ(tag.text, "Scans");
  EXPECT_EQ(tag.hotRect.top, 100);
  EXPECT_EQ(tag.hotRect.right, 120);

  // Closing a tag as the driver does: off, then the setting back.
  HMSetHelpTagsDisplayed(false);
  EXPECT_FALSE(s.HelpTag().shown);
  EXPECT_EQ(HMDisplayTag(&rec), hmHelpDisabled) << "nothing is shown while tags are off";
  EXPECT_FALSE(s.HelpTag().shown);
  HMSetHelpTagsDisplayed(true);
  EXPECT_FALSE(s.HelpTag().shown) << "switching on shows nothing by itself";
  ASSERT_EQ(HMDisplayTag(&rec), noErr);
  // Exactly one more: the tag refused while tags were off used up no serial number.
  EXPECT_EQ(s.HelpTag().serial, tag.serial + 1) << "a new tag, not the old one kept";
}

TEST(HelpTags, ATagForAMissingItemFailsAndLeavesTheShownOne) {
  kit::TestSession s{"kit_tests.rsrc"};
  HMHelpContentRec good = ListTag(16100, 1, {0, 0, 10, 10});
  ASSERT_EQ(HMDisplayTag(&good), noErr);
  // Index 3, index 0 and an absent list fail on the string lookup. The other two name a valid
  // string and alter one field in a lambda called on the spot, so only that field can cause the
  // error.
  const struct {
    HMHelpContentRec rec;
    OSStatus status;
  } cases[] = {
      {ListTag(16100, 3, {}), resNotFound},
      {ListTag(16100, 0, {}), resNotFound},
      {ListTag(16199, 1, {}), resNotFound},
      {[] {
         HMHelpContentRec r = ListTag(16100, 1, {});
         r.version = 2;
         return r;
       }(),
       paramErr},
      {[] {
         HMHelpContentRec r = ListTag(16100, 1, {});
         // Only the first slot is changed, which is enough to have the whole record refused.
         r.content[0].contentType = kHMNoContent;
         return r;
       }(),
       hmUnknownHelpType},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(HMDisplayTag(&c.rec), c.status);
    EXPECT_EQ(s.HelpTag().text, "Previews the glass") << "the tag on screen stays";
  }
  EXPECT_EQ(HMDisplayTag(nullptr), paramErr);
}
