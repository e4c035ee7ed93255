// A control that shows a menu and whose value is the chosen item (popups).
//
// The controller owns its menu unless it was handed one with owner false;
// an owned menu is disposed of when it is replaced or when the controller
// goes, so a menu handed over is freed exactly once. Without a menu the
// controller shows the class library's empty menu, which no one owns.
// The current item is the control's value and carries the check mark.
#pragma once

#include "platform/classlib/LControl.h"
#include "platform/windowmgr/Menus.h"

class LMenuController {
 public:
  explicit LMenuController(LControlPane* control);
  virtual ~LMenuController();
  LMenuController(const LMenuController&) = delete;
  LMenuController& operator=(const LMenuController&) = delete;

  static MenuHandle GetEmptyMenuH();

  MenuHandle GetMacMenuH() const { return mMenuH; }
  Boolean OwnsMenu() const { return mOwnsMenu; }
  // Null installs the empty menu.
  virtual void SetMacMenuH(MenuHandle menu, bool owner = true);
  ResIDT GetMenuID() const { return ::GetMenuID(mMenuH); }
  // Installs (owned) a new menu from 'MENU' menuID; throws resNotFound when
  // it is missing or damaged.
  virtual void SetMenuID(ResIDT menuID);
  // The value's range follows the items: 1 to their count, 0 when none.
  virtual void SetMenuMinMax();

  SInt16 GetCurrentMenuItem() const;
  virtual void SetCurrentMenuItem(SInt16 item);

  // Appends items; with ignoreMetachars the text is one item as it stands.
  virtual void AppendMenu(ConstStringPtr itemText, bool ignoreMetachars = false);
  virtual void InsertMenuItem(ConstStringPtr itemText, SInt16 afterItem,
                              bool ignoreMetachars = false);
  virtual void DeleteMenuItem(SInt16 item);
  virtual void DeleteAllMenuItems();
  SInt16 GetMenuItemCount() const { return static_cast<SInt16>(CountMenuItems(mMenuH)); }
  StringPtr GetMenuItemText(SInt16 item, Str255 outText) const;
  virtual void SetMenuItemText(SInt16 item, ConstStringPtr text);

 protected:
  // The check mark follows the current item.
  void MarkCurrentItem(SInt16 oldItem, SInt16 newItem);

  LControlPane* mMenuControl;
  MenuHandle mMenuH = nullptr;
  Boolean mOwnsMenu = false;
};
