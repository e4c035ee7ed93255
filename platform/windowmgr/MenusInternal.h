// A menu's model, shared by the menu calls and the menu window that shows it.
#pragma once

#include <string>
#include <vector>

#include "platform/windowmgr/Menus.h"

struct MenuItemData {
  std::string text;
  MenuItemAttributes attributes = 0;
  CharParameter mark = noMark;
  CharParameter key = 0;
  UInt8 style = 0;
  UInt8 icon = 0;
  URefCon refCon = 0;
};

struct OpaqueMenuRef {
  MenuID id = 0;
  std::string title;
  bool enabled = true;
  std::vector<MenuItemData> items;
};
