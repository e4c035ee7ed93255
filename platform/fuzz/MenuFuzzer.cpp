// Menu data on any bytes: a damaged menu is refused, and every item of an
// accepted one can be read, changed and deleted.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "platform/windowmgr/Menus.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  MenuRef menu = kit::NewMenuFromData(data, size);
  if (!menu) return 0;
  UInt16 count = CountMenuItems(menu);
  for (MenuItemIndex i = 0; i <= count + 1; ++i) {
    Str255 text;
    GetMenuItemText(menu, i, text);
    if (text[0] > 0 && i == 0) std::abort();
    IsMenuItemEnabled(menu, i);
    SetMenuItemRefCon(menu, i, i);
  }
  AppendMenu(menu, reinterpret_cast<const unsigned char*>("\x05"
                                                          "a;(-b"));
  while (CountMenuItems(menu) > 0) DeleteMenuItem(menu, 1);
  DisposeMenu(menu);
  return 0;
}
