// Tab groups: Tab moves the target to the group's next commander that takes
// it (one that answers true to msg_TabSelect and is a visible, enabled pane
// or no pane), in layout order, Shift-Tab to the previous one, wrapping
// around. The group is a view whose edit fields and other commanders inside
// are its sub-commanders; it works in any window.
#pragma once

#include "platform/classlib/LCommander.h"
#include "platform/classlib/LView.h"

class LTabGroup : public LView, public LCommander {
 public:
  static constexpr ClassIDT class_ID = Fcc("tabg");
  explicit LTabGroup(LStream* inStream) : LView(inStream) {}

  Boolean HandleKeyPress(const EventRecord& keyEvent) override;

  // Moves the target among group's sub-commanders, starting after the one
  // on duty; false when none takes it.
  static Boolean RotateTarget(LCommander& group, bool backward);
};
