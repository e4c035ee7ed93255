// Menus as models: a menu id, a title and items, each with its text, enabled
// state, mark, key equivalent, style, attributes and a reference constant.
//
// A menu belongs to whoever made it (NewMenu, GetMenu) and is freed once,
// with DisposeMenu. GetMenu builds a new menu from a 'MENU' resource on every
// call, so each caller owns its copy. The menu list (InsertMenu, DeleteMenu,
// GetMenuHandle) only refers to menus; it never frees them.
//
// Items are numbered from 1. Calls given a null menu or an item outside the
// menu do nothing (the OSStatus calls answer paramErr or
// menuItemNotFoundErr).
//
// PopUpMenuSelect asks the responder which item the user chooses, or, with
// the product's responder and a display, shows the menu and lets the person
// choose (platform/windowmgr/MenuWindow.h); each popup is recorded
// (kit::Popups).
#pragma once

#include <vector>

#include "platform/MacTypes.h"
#include "platform/events/Responder.h"
#include "platform/windowmgr/Windows.h"

struct OpaqueMenuRef;
using MenuRef = OpaqueMenuRef*;
using MenuHandle = MenuRef;
using MenuID = SInt16;
using MenuItemIndex = UInt16;
using MenuItemAttributes = UInt32;
using CharParameter = SInt16;
// Reference constants hold addresses too, so they are as wide as one.
using URefCon = uintptr_t;

enum : CharParameter { noMark = 0, checkMark = 0x12 };

enum : MenuItemAttributes {
  kMenuItemAttrDisabled = 1 << 0,
  kMenuItemAttrSeparator = 1 << 6,
};

enum : OSStatus { menuItemNotFoundErr = -5620 };

// Insertion before this id puts a menu among the popup and submenus.
enum : MenuID { hierMenu = -1 };

MenuRef NewMenu(MenuID menuID, ConstStr255Param title);
// From 'MENU' resourceID; null when it is missing (ResError resNotFound) or
// its data is damaged (ResError mapReadErr).
MenuRef GetMenu(SInt16 resourceID);
void DisposeMenu(MenuRef menu);  // null is ignored; also leaves the menu list

MenuID GetMenuID(MenuRef menu);
void SetMenuID(MenuRef menu, MenuID menuID);
StringPtr GetMenuTitle(MenuRef menu, Str255 title);
UInt16 CountMenuItems(MenuRef menu);

// Appends items, reading the data's metacharacters: ';' separates items, '('
// disables one, '!' marks it with the next character, '/' gives the next
// character as its key, '<' a style (B I U O S), '^' an icon number. A text
// "-" (or "(-") is a separator line.
void AppendMenu(MenuRef menu, ConstStr255Param data);
// One item, its text taken as it stands.
OSStatus AppendMenuItemText(MenuRef menu, ConstStr255Param text);
// Inserts after the item (0: first; past the end: last), the text as it stands.
OSStatus InsertMenuItemText(MenuRef menu, ConstStr255Param text, MenuItemIndex afterItem);
void DeleteMenuItem(MenuRef menu, MenuItemIndex item);
OSStatus DeleteMenuItems(MenuRef menu, MenuItemIndex firstItem, ItemCount count);

void GetMenuItemText(MenuRef menu, MenuItemIndex item, Str255 text);
void SetMenuItemText(MenuRef menu, MenuItemIndex item, ConstStr255Param text);
OSStatus SetMenuItemRefCon(MenuRef menu, MenuItemIndex item, URefCon refCon);
OSStatus GetMenuItemRefCon(MenuRef menu, MenuItemIndex item, URefCon* refCon);

void SetItemMark(MenuRef menu, MenuItemIndex item, CharParameter mark);
void GetItemMark(MenuRef menu, MenuItemIndex item, CharParameter* mark);
void CheckMenuItem(MenuRef menu, MenuItemIndex item, Boolean checked);
void SetItemCmd(MenuRef menu, MenuItemIndex item, CharParameter key);
void GetItemCmd(MenuRef menu, MenuItemIndex item, CharParameter* key);

// Item 0 stands for the whole menu.
void EnableMenuItem(MenuRef menu, MenuItemIndex item);
void DisableMenuItem(MenuRef menu, MenuItemIndex item);
Boolean IsMenuItemEnabled(MenuRef menu, MenuItemIndex item);
OSStatus ChangeMenuItemAttributes(MenuRef menu, MenuItemIndex item,
                                  MenuItemAttributes setTheseAttributes,
                                  MenuItemAttributes clearTheseAttributes);
OSStatus GetMenuItemAttributes(MenuRef menu, MenuItemIndex item, MenuItemAttributes* attributes);

// The menu list.
void InsertMenu(MenuRef menu, MenuID beforeID);
void DeleteMenu(MenuID menuID);
MenuRef GetMenuHandle(MenuID menuID);

// Shows the menu with popUpItem at (top, left) in global coordinates and
// answers the choice as the menu id in the high word and the item in the
// low word, or 0 when nothing (or a disabled item or a separator) was
// chosen.
SInt32 PopUpMenuSelect(MenuRef menu, SInt16 top, SInt16 left, MenuItemIndex popUpItem);

namespace kit {

// Every popup so far, in order.
const std::vector<PopupRecord>& Popups();

// A menu from 'MENU' data; null when the data is damaged.
MenuRef NewMenuFromData(const void* data, size_t size);

// Menus made and not yet disposed of (tests check that none is left over).
long LiveMenus();

}  // namespace kit
