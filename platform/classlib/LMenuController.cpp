/*
 * Keeps a menu, its ownership and a control's value range in step. A new menu goes through
 * SetMacMenuH, which frees an owned predecessor, hands the handle to the control and then resets
 * range and check mark. Insertions and deletions end in SetMenuMinMax, so the range follows the
 * item count. One shared empty menu stands in when there is none, and the first insertion replaces
 * it with a menu the controller owns.
 */
#include "platform/classlib/LMenuController.h"

#include "platform/events/KitErrors.h"
#include "platform/resources/Resources.h"

LMenuController::LMenuController(LControlPane* control) : mMenuControl(control) {
  mMenuH = GetEmptyMenuH();
}

LMenuController::~LMenuController() {
  if (mOwnsMenu) DisposeMenu(mMenuH);
}

MenuHandle LMenuController::GetEmptyMenuH() {
  // Shared by every controller and never disposed of.
  static MenuHandle empty = NewMenu(0, reinterpret_cast<const unsigned char*>("\0"));
  return empty;
}

void LMenuController::SetMacMenuH(MenuHandle menu, bool owner) {
  if (!menu) menu = GetEmptyMenuH();
  // Installing the same handle again must not free it, hence the comparison.
  if (mOwnsMenu && mMenuH != menu) DisposeMenu(mMenuH);
  mMenuH = menu;
  // The empty menu is not owned even when owner is true, so neither a later replacement nor the
  // destructor frees it.
  mOwnsMenu = owner && menu != GetEmptyMenuH();
  if (mMenuControl) SetControlPopupMenuHandle(mMenuControl->GetMacControl(), menu);
  SetMenuMinMax();
  MarkCurrentItem(0, GetCurrentMenuItem());
  if (mMenuControl) mMenuControl->Refresh();
}

void LMenuController::SetMenuID(ResIDT menuID) {
  MenuHandle menu = GetMenu(menuID);
  // Tested before anything changes, so a throw leaves the present menu installed.
  if (!menu)
    throw kit::LayoutError(resNotFound,
                           "menu " + std::to_string(menuID) +
                               (ResError() == mapReadErr ? " is damaged" : " is missing"));
  SetMacMenuH(menu, true);
}

void LMenuController::SetMenuMinMax() {
  if (!mMenuControl) return;
  SInt32 count = GetMenuItemCount();
  // Three items give the range 1 to 3, an empty menu 0 to 0.
  mMenuControl->SetMinValue(count > 0 ? 1 : 0);
  mMenuControl->SetMaxValue(count);
}

SInt16 LMenuController::GetCurrentMenuItem() const {
  return mMenuControl ? static_cast<SInt16>(mMenuControl->GetValue()) : 0;
}

// Changes the control's value; the check mark is moved by MarkCurrentItem, which is not called
// here.
void LMenuController::SetCurrentMenuItem(SInt16 item) {
  if (mMenuControl) mMenuControl->SetValue(item);
}

void LMenuController::MarkCurrentItem(SInt16 oldItem, SInt16 newItem) {
  if (mMenuH == GetEmptyMenuH()) return;
  // An item number of 0 means no item, and choosing the same item again keeps its mark.
  if (oldItem > 0 && oldItem != newItem)
    CheckMenuItem(mMenuH, static_cast<MenuItemIndex>(oldItem), false);
  if (newItem > 0) CheckMenuItem(mMenuH, static_cast<MenuItemIndex>(newItem), true);
}

void LMenuController::AppendMenu(ConstStringPtr itemText, bool ignoreMetachars) {
  InsertMenuItem(itemText, GetMenuItemCount(), ignoreMetachars);
}

void LMenuController::InsertMenuItem(ConstStringPtr itemText, SInt16 afterItem,
                                     bool ignoreMetachars) {
  // Items never go into the shared empty menu: the controller gets a menu
  // of its own first.
  if (mMenuH == GetEmptyMenuH())
    SetMacMenuH(NewMenu(0, reinterpret_cast<const unsigned char*>("\0")), true);
  SInt16 count = GetMenuItemCount();
  // Positions out of range mean the end: with 4 items, -1 and 9 both become 4.
  if (afterItem < 0 || afterItem > count) afterItem = count;
  if (ignoreMetachars) {
    InsertMenuItemText(mMenuH, itemText, static_cast<MenuItemIndex>(afterItem));
  } else if (afterItem == count) {
    ::AppendMenu(mMenuH, itemText);
  } else {
    // Metacharacters through a scratch menu, whose items then move in.
    MenuHandle scratch = NewMenu(0, reinterpret_cast<const unsigned char*>("\0"));
    ::AppendMenu(scratch, itemText);
    // Runs backwards because each item goes in at the same place: B, then A before it, leaves A,
    // B.
    for (UInt16 i = CountMenuItems(scratch); i >= 1; --i) {
      Str255 text;
      ::GetMenuItemText(scratch, i, text);
      InsertMenuItemText(mMenuH, text, static_cast<MenuItemIndex>(afterItem));
      MenuItemAttributes attributes = 0;
      GetMenuItemAttributes(scratch, i, &attributes);
      // The new item sits at afterItem + 1; only its text came with the insertion, so attributes,
      // mark and command key are copied separately.
      ChangeMenuItemAttributes(mMenuH, static_cast<MenuItemIndex>(afterItem + 1), attributes, 0);
      CharParameter mark = noMark, key = 0;
      GetItemMark(scratch, i, &mark);
      GetItemCmd(scratch, i, &key);
      SetItemMark(mMenuH, static_cast<MenuItemIndex>(afterItem + 1), mark);
      SetItemCmd(mMenuH, static_cast<MenuItemIndex>(afterItem + 1), key);
    }
    DisposeMenu(scratch);
  }
  SetMenuMinMax();
}

void LMenuController::DeleteMenuItem(SInt16 item) {
  if (item < 1 || item > GetMenuItemCount()) return;
  ::DeleteMenuItem(mMenuH, static_cast<MenuItemIndex>(item));
  SetMenuMinMax();
}

void LMenuController::DeleteAllMenuItems() {
  if (mMenuH == GetEmptyMenuH()) return;
  DeleteMenuItems(mMenuH, 1, CountMenuItems(mMenuH));
  SetMenuMinMax();
}

// A negative item becomes 0 before the cast, which could otherwise wrap it to a large index.
StringPtr LMenuController::GetMenuItemText(SInt16 item, Str255 outText) const {
  ::GetMenuItemText(mMenuH, static_cast<MenuItemIndex>(item < 0 ? 0 : item), outText);
  return outText;
}

void LMenuController::SetMenuItemText(SInt16 item, ConstStringPtr text) {
  if (item < 1) return;
  ::SetMenuItemText(mMenuH, static_cast<MenuItemIndex>(item), text);
  if (mMenuControl) mMenuControl->Refresh();
}
