// Help tags, recorded rather than shown: the user's setting (on by default)
// and the one tag on screen, which tests read (kit::ShownHelpTag).
//
// A tag's text is a string-list item ('STR#' id and index, from 1) or a
// Pascal string; a tag whose item does not exist is not shown and the call
// fails. Switching tags off removes the tag on screen.
#pragma once

#include <string>

#include "platform/MacTypes.h"

using HMContentType = OSType;
using HMTagDisplaySide = SInt16;

enum : HMContentType {
  kHMNoContent = Fcc("none"),
  kHMPascalStrContent = Fcc("pstr"),
  kHMStringResContent = Fcc("str#"),
};

enum : SInt32 { kMacHelpVersion = 3 };

enum : HMTagDisplaySide {
  kHMDefaultSide = 0,
  kHMOutsideTopSideLeftAligned = 1,
  kHMOutsideLeftCenterAligned = 2,
  kHMOutsideBottomSideLeftAligned = 3,
  kHMOutsideRightCenterAligned = 4,
};

enum { kHMMinimumContentIndex = 0, kHMMaximumContentIndex = 1 };

enum : OSStatus { hmHelpDisabled = -850, hmUnknownHelpType = -859 };

struct HMStringResType {
  SInt16 hmmResID;
  SInt16 hmmIndex;
};

struct HMHelpContent {
  HMContentType contentType;
  union {
    Str255 tagString;
    HMStringResType tagStringRes;
  } u;
};

struct HMHelpContentRec {
  SInt32 version;
  Rect absHotRect;  // global
  HMTagDisplaySide tagSide;
  HMHelpContent content[2];  // minimum and maximum
};

Boolean HMAreHelpTagsDisplayed();
OSStatus HMSetHelpTagsDisplayed(Boolean displayTags);
// Shows the tag in place of any other: paramErr for a null record or a
// version other than 3, hmHelpDisabled while tags are off,
// hmUnknownHelpType for content other than a string or a string-list item,
// resNotFound when the list or its item does not exist.
OSStatus HMDisplayTag(const HMHelpContentRec* content);

namespace kit {

// The tag on screen; shown is false when there is none.
struct HelpTagRecord {
  bool shown = false;
  Rect hotRect{0, 0, 0, 0};
  HMTagDisplaySide side = kHMDefaultSide;
  SInt16 listID = 0, index = 0;  // 0 for a Pascal string
  std::string text;              // the minimum content's text
  UInt32 serial = 0;             // counts every tag displayed in the session
};

HelpTagRecord ShownHelpTag();

}  // namespace kit
