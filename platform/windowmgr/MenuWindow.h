// A popup menu on the display: the kit draws it in a window of its own,
// outside the window list (no class-library object, no activation), which
// the front end shows above every other window while the menu tracks the
// person's mouse and keys.
#pragma once

#include <memory>
#include <vector>

#include "platform/MacTypes.h"
#include "platform/windowmgr/Menus.h"

namespace kit {

struct FrontEnd;

class MenuWindow {
 public:
  // Lays the menu out with popUpItem's row at topLeft (global), moved so
  // that the row lies under the mouse, and the whole menu on the screen.
  MenuWindow(MenuRef menu, Point topLeft, MenuItemIndex popUpItem, Point mouse);
  ~MenuWindow();
  MenuWindow(const MenuWindow&) = delete;
  MenuWindow& operator=(const MenuWindow&) = delete;

  WindowRef Window() const;
  // Global bounds.
  const Rect& Bounds() const;
  // The row under a global point: an item, or 0 outside the items.
  MenuItemIndex RowAt(Point where) const;
  // Whether an item can be chosen (enabled, not a separator).
  bool Choosable(MenuItemIndex item) const;
  // The next choosable item after (step 1) or before (step -1) from; from 0
  // starts at the first or the last.
  MenuItemIndex Step(MenuItemIndex from, int step) const;
  // The first choosable item whose text begins with prefix, ignoring case.
  MenuItemIndex Matching(const std::string& prefix) const;

  MenuItemIndex Highlighted() const { return highlighted_; }
  // True when it changed (the window needs drawing).
  bool Highlight(MenuItemIndex item);
  // Draws the whole menu into the window's pixels.
  void Draw();

 private:
  MenuRef menu_;
  std::unique_ptr<OpaqueWindowPtr> window_;
  std::vector<Rect> rows_;  // port coordinates, one per item
  MenuItemIndex highlighted_ = 0;
};

// Shows the menu on the display and follows the person until an item is
// chosen (its number) or none is (0: Escape, Command-period, a click or a
// release outside the menu, or on an item that cannot be chosen).
MenuItemIndex TrackPopUpMenu(const FrontEnd& front, MenuRef menu, Point topLeft,
                             MenuItemIndex popUpItem);

}  // namespace kit
