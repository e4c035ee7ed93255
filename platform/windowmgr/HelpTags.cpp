/*
 * Holds the help tag as session state: one switch and one record, which each new tag replaces.
 * HMDisplayTag checks everything and fills a local record first, so a call that fails leaves the
 * earlier tag as it was.
 */
#include "platform/windowmgr/HelpTags.h"

#include "platform/events/Session.h"
#include "platform/memory/Memory.h"
#include "platform/resources/Resources.h"

using kit::TheSession;

namespace {

// Whether item index of 'STR#' listID exists.
bool ItemExists(SInt16 listID, SInt16 index) {
  Handle h = GetResource(Fcc("STR#"), listID);
  if (!h || index < 1 || GetHandleSize(h) < 2) return false;
  const UInt8* p = reinterpret_cast<const UInt8*>(*h);
  // The list starts with its item count as two bytes, high byte first: 0x01 0x02 means 258 items.
  // Putting it together by bytes gives the same count on any host.
  return index <= ((SInt32{p[0]} << 8) | p[1]);
}

}  // namespace

Boolean HMAreHelpTagsDisplayed() { return TheSession().helpTagsDisplayed; }

OSStatus HMSetHelpTagsDisplayed(Boolean displayTags) {
  kit::Session& s = TheSession();
  s.helpTagsDisplayed = displayTags;
  // Only the flag is cleared; the serial stays, so counting goes on once tags are back.
  if (!displayTags) s.helpTag.shown = false;
  return noErr;
}

OSStatus HMDisplayTag(const HMHelpContentRec* content) {
  if (!content || content->version != kMacHelpVersion) return paramErr;
  kit::Session& s = TheSession();
  if (!s.helpTagsDisplayed) return hmHelpDisabled;
  const HMHelpContent& shown = content->content[kHMMinimumContentIndex];
  kit::HelpTagRecord tag;
  if (shown.contentType == kHMStringResContent) {
    SInt16 list = shown.u.tagStringRes.hmmResID, index = shown.u.tagStringRes.hmmIndex;
    // Checked beforehand because GetIndString gives no error to test.
    if (!ItemExists(list, index)) return resNotFound;
    Str255 text;
    GetIndString(text, list, index);
    tag.listID = list;
    tag.index = index;
    tag.text.assign(reinterpret_cast<const char*>(text + 1), text[0]);
  } else if (shown.contentType == kHMPascalStrContent) {
    tag.text.assign(reinterpret_cast<const char*>(shown.u.tagString + 1), shown.u.tagString[0]);
  } else {
    return hmUnknownHelpType;
  }
  tag.shown = true;
  tag.hotRect = content->absHotRect;
  tag.side = content->tagSide;
  tag.serial = s.helpTag.serial + 1;
  s.helpTag = tag;
  return noErr;
}

namespace kit {

HelpTagRecord ShownHelpTag() { return TheSession().helpTag; }

}  // namespace kit
