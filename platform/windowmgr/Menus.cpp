// The count of live menus is process-wide, like the pixel maps of live
// ports: menus may outlive a session's reset, and only the baton holder
// makes or frees them.
#include "platform/windowmgr/Menus.h"

#include <algorithm>
#include <cstring>

#include "platform/events/Events.h"
#include "platform/events/FrontEnd.h"
#include "platform/events/Session.h"
#include "platform/memory/Memory.h"
#include "platform/resources/Resources.h"
#include "platform/windowmgr/MenuWindow.h"
#include "platform/windowmgr/MenusInternal.h"

namespace {

// Raised by NewMenu and NewMenuFromData and lowered by DisposeMenu; another way of making or
// freeing menus must keep it in step, or LiveMenus reports a wrong number.
long sLiveMenus = 0;

// The first byte is the length and the text follows it, so zero bytes inside the text survive. A
// null pointer reads as an empty string.
std::string FromPascal(ConstStr255Param s) {
  return s ? std::string(reinterpret_cast<const char*>(s + 1), s[0]) : std::string();
}

// The length has to fit in one byte, so longer text is cut: 300 bytes leave out[0] at 255 and the
// first 255 bytes after it.
void ToPascal(const std::string& s, Str255 out) {
  size_t n = std::min<size_t>(s.size(), 255);
  out[0] = static_cast<unsigned char>(n);
  std::memcpy(out + 1, s.data(), n);
}

// Turns the 1-based item number into an index, with null for a null menu, item 0 or a number past
// the end. The pointer leads into the items vector, so it must not be kept across an insertion or
// deletion.
MenuItemData* Item(MenuRef menu, MenuItemIndex item) {
  if (!menu || item < 1 || item > menu->items.size()) return nullptr;
  return &menu->items[item - 1];
}

// Takes the text literally, except that a lone "-" becomes a separator, which is also disabled so
// that it cannot be chosen.
MenuItemData TextItem(std::string text) {
  MenuItemData d;
  if (text == "-") d.attributes = kMenuItemAttrSeparator | kMenuItemAttrDisabled;
  d.text = std::move(text);
  return d;
}

// One item of AppendMenu's data, its metacharacters applied.
MenuItemData ParseItem(const std::string& itemText) {
  MenuItemData d;
  std::string text;
  for (size_t i = 0; i < itemText.size(); ++i) {
    char c = itemText[i];
    // A metacharacter that needs an operand but ends the text is kept as plain text: "Save/S"
    // gives "Save" with key S, while "Save/" keeps its slash.
    bool hasNext = i + 1 < itemText.size();
    if (c == '(') {
      d.attributes |= kMenuItemAttrDisabled;
    } else if (c == '!' && hasNext) {
      d.mark = static_cast<UInt8>(itemText[++i]);
    } else if (c == '/' && hasNext) {
      d.key = static_cast<UInt8>(itemText[++i]);
    } else if (c == '^' && hasNext) {
      // The digit becomes its value, so "^3" stores 3.
      d.icon = static_cast<UInt8>(itemText[++i] - '0');
    } else if (c == '<' && hasNext) {
      static const char kStyles[] = "BIUOS";
      // strchr also finds the string's terminating zero, so *at is tested below to keep a zero
      // byte from setting a style bit.
      const char* at = std::strchr(kStyles, itemText[++i]);
      // The letter's position is its bit: B 1, I 2, U 4, O 8, S 16. An unknown letter is consumed
      // without effect.
      if (at && *at) d.style |= static_cast<UInt8>(1 << (at - kStyles));
    } else {
      text += c;
    }
  }
  // Compared only now, with the metacharacters already taken out, so "(-" counts as a separator as
  // well.
  if (text == "-") d.attributes |= kMenuItemAttrSeparator | kMenuItemAttrDisabled;
  d.text = std::move(text);
  return d;
}

// The 'MENU' data: id, width, height, procedure id and a filler (16 bits
// each), the enable flags (32 bits: bit 0 the menu, bit n item n), the
// title, then per item its text, icon, key, mark and style, up to an empty
// text.
class MenuReader {
 public:
  MenuReader(const UInt8* p, size_t n) : p_(p), n_(n) {}
  // Every read comes down to this check or the one in PString, so at_ never passes n_.
  bool U8(UInt8& v) {
    if (at_ >= n_) return false;
    v = p_[at_++];
    return true;
  }
  // High byte first: 0x01 0x80 reads as 384.
  bool U16(UInt16& v) {
    UInt8 a, b;
    if (!U8(a) || !U8(b)) return false;
    v = static_cast<UInt16>((a << 8) | b);
    return true;
  }
  bool U32(UInt32& v) {
    UInt16 a, b;
    if (!U16(a) || !U16(b)) return false;
    // Widened before the shift, because a 16-bit value would be promoted to a signed int and could
    // be shifted into its sign bit.
    v = (UInt32{a} << 16) | b;
    return true;
  }
  bool PString(std::string& s) {
    UInt8 len;
    // The subtraction cannot wrap, since at_ is at most n_.
    if (!U8(len) || n_ - at_ < len) return false;
    s.assign(reinterpret_cast<const char*>(p_ + at_), len);
    at_ += len;
    return true;
  }

 private:
  const UInt8* p_;
  size_t n_;
  size_t at_ = 0;
};

// Answers false when the data ends early or holds too many items. The menu may then be half
// filled, so the caller has to discard it.
bool ParseMenu(const UInt8* data, size_t size, OpaqueMenuRef& menu) {
  MenuReader r(data, size);
  UInt16 id, skip;
  UInt32 enableFlags;
  if (!r.U16(id)) return false;
  // Passes over the width, height, procedure id and filler, which the model does not keep.
  for (int i = 0; i < 4; ++i)
    if (!r.U16(skip)) return false;
  if (!r.U32(enableFlags) || !r.PString(menu.title)) return false;
  menu.id = static_cast<MenuID>(id);
  menu.enabled = (enableFlags & 1) != 0;
  for (;;) {
    std::string text;
    if (!r.PString(text)) return false;
    // The empty text is the one successful way out; bytes after it are ignored.
    if (text.empty()) return true;
    if (menu.items.size() >= 0x7FFF) return false;
    MenuItemData d = TextItem(std::move(text));
    UInt8 icon, key, mark, style;
    if (!r.U8(icon) || !r.U8(key) || !r.U8(mark) || !r.U8(style)) return false;
    d.icon = icon;
    d.key = key;
    d.mark = mark;
    d.style = style;
    size_t n = menu.items.size() + 1;
    // n is the number this item is about to get. The flags have bits for items 1 to 31 only, so
    // later items keep their state, and the test also avoids an undefined shift. With flags
    // 0xFFFFFFFB bit 2 is clear, which disables item 2. A set bit does not enable a separator.
    if (n < 32 && !(enableFlags & (1u << n))) d.attributes |= kMenuItemAttrDisabled;
    menu.items.push_back(std::move(d));
  }
}

}  // namespace

MenuRef NewMenu(MenuID menuID, ConstStr255Param title) {
  auto* m = new OpaqueMenuRef;
  m->id = menuID;
  m->title = FromPascal(title);
  ++sLiveMenus;
  return m;
}

MenuRef GetMenu(SInt16 resourceID) {
  Handle h = GetResource(Fcc("MENU"), resourceID);
  if (!h) return nullptr;
  // Parsing copies the texts into the menu, so the menu keeps no pointer into the resource's
  // block.
  MenuRef m = kit::NewMenuFromData(*h, static_cast<size_t>(GetHandleSize(h)));
  if (!m) vx::SetResError(mapReadErr);
  return m;
}

void DisposeMenu(MenuRef menu) {
  if (!menu) return;
  auto& list = kit::TheSession().menuList;
  // Taken off the list before it is freed, so that GetMenuHandle and DeleteMenu cannot come upon a
  // dangling pointer.
  list.erase(std::remove(list.begin(), list.end(), menu), list.end());
  delete menu;
  --sLiveMenus;
}

MenuID GetMenuID(MenuRef menu) { return menu ? menu->id : 0; }

void SetMenuID(MenuRef menu, MenuID menuID) {
  if (menu) menu->id = menuID;
}

StringPtr GetMenuTitle(MenuRef menu, Str255 title) {
  ToPascal(menu ? menu->title : std::string(), title);
  return title;
}

// The calls that add items stop at 0x7FFF, so the count fits in 16 bits.
UInt16 CountMenuItems(MenuRef menu) { return menu ? static_cast<UInt16>(menu->items.size()) : 0; }

void AppendMenu(MenuRef menu, ConstStr255Param data) {
  if (!menu || !data) return;
  std::string all = FromPascal(data);
  size_t start = 0;
  // Cuts the data at each ';' or carriage return and skips empty pieces: "Open/O;(-;Quit/Q;" adds
  // three items. Once the menu is full, the remaining pieces are dropped.
  for (;;) {
    size_t end = all.find_first_of(";\r", start);
    std::string one = all.substr(start, end == std::string::npos ? end : end - start);
    if (!one.empty() && menu->items.size() < 0x7FFF) menu->items.push_back(ParseItem(one));
    if (end == std::string::npos) break;
    start = end + 1;
  }
}

OSStatus AppendMenuItemText(MenuRef menu, ConstStr255Param text) {
  return InsertMenuItemText(menu, text, CountMenuItems(menu));
}

OSStatus InsertMenuItemText(MenuRef menu, ConstStr255Param text, MenuItemIndex afterItem) {
  if (!menu || !text) return paramErr;
  if (menu->items.size() >= 0x7FFF) return paramErr;
  // afterItem is also the index to insert at: in a menu of three items, 0 goes before the first,
  // and 9 is brought down to 3, the end.
  size_t at = std::min<size_t>(afterItem, menu->items.size());
  menu->items.insert(menu->items.begin() + static_cast<std::ptrdiff_t>(at),
                     TextItem(FromPascal(text)));
  return noErr;
}

void DeleteMenuItem(MenuRef menu, MenuItemIndex item) { DeleteMenuItems(menu, item, 1); }

// Later items move up and take lower numbers, so item numbers held by a caller change their
// meaning.
OSStatus DeleteMenuItems(MenuRef menu, MenuItemIndex firstItem, ItemCount count) {
  if (!Item(menu, firstItem)) return menuItemNotFoundErr;
  auto first = menu->items.begin() + (firstItem - 1);
  // Cut to what is left: with five items, firstItem 4 and count 10 remove two.
  size_t n = std::min<size_t>(count, menu->items.size() - (firstItem - 1));
  menu->items.erase(first, first + static_cast<std::ptrdiff_t>(n));
  return noErr;
}

void GetMenuItemText(MenuRef menu, MenuItemIndex item, Str255 text) {
  const MenuItemData* d = Item(menu, item);
  ToPascal(d ? d->text : std::string(), text);
}

void SetMenuItemText(MenuRef menu, MenuItemIndex item, ConstStr255Param text) {
  if (MenuItemData* d = Item(menu, item)) d->text = FromPascal(text);
}

OSStatus SetMenuItemRefCon(MenuRef menu, MenuItemIndex item, URefCon refCon) {
  MenuItemData* d = Item(menu, item);
  if (!d) return menuItemNotFoundErr;
  d->refCon = refCon;
  return noErr;
}

OSStatus GetMenuItemRefCon(MenuRef menu, MenuItemIndex item, URefCon* refCon) {
  MenuItemData* d = Item(menu, item);
  if (!d || !refCon) return menuItemNotFoundErr;
  *refCon = d->refCon;
  return noErr;
}

void SetItemMark(MenuRef menu, MenuItemIndex item, CharParameter mark) {
  if (MenuItemData* d = Item(menu, item)) d->mark = mark;
}

// An item that does not exist reads as unmarked, so the output is set whenever mark is not null.
void GetItemMark(MenuRef menu, MenuItemIndex item, CharParameter* mark) {
  const MenuItemData* d = Item(menu, item);
  if (mark) *mark = d ? d->mark : CharParameter{noMark};
}

// Unchecking clears whatever mark the item had, not just a check mark.
void CheckMenuItem(MenuRef menu, MenuItemIndex item, Boolean checked) {
  SetItemMark(menu, item, checked ? checkMark : noMark);
}

void SetItemCmd(MenuRef menu, MenuItemIndex item, CharParameter key) {
  if (MenuItemData* d = Item(menu, item)) d->key = key;
}

void GetItemCmd(MenuRef menu, MenuItemIndex item, CharParameter* key) {
  const MenuItemData* d = Item(menu, item);
  if (key) *key = d ? d->key : 0;
}

// Item 0 changes only the menu's own flag; the call below then finds no such item and does
// nothing. The items keep their own bits, so enabling the menu again brings back their earlier
// states.
void EnableMenuItem(MenuRef menu, MenuItemIndex item) {
  if (menu && item == 0) menu->enabled = true;
  ChangeMenuItemAttributes(menu, item, 0, kMenuItemAttrDisabled);
}

void DisableMenuItem(MenuRef menu, MenuItemIndex item) {
  if (menu && item == 0) menu->enabled = false;
  ChangeMenuItemAttributes(menu, item, kMenuItemAttrDisabled, 0);
}

// A disabled menu makes each of its items count as disabled, whatever their own bits say.
Boolean IsMenuItemEnabled(MenuRef menu, MenuItemIndex item) {
  if (!menu || !menu->enabled) return false;
  if (item == 0) return true;
  const MenuItemData* d = Item(menu, item);
  return d && !(d->attributes & kMenuItemAttrDisabled);
}

OSStatus ChangeMenuItemAttributes(MenuRef menu, MenuItemIndex item, MenuItemAttributes set,
                                  MenuItemAttributes clear) {
  MenuItemData* d = Item(menu, item);
  if (!d) return menuItemNotFoundErr;
  // Clearing comes last, so a bit given in both set and clear ends up clear.
  d->attributes = (d->attributes | set) & ~clear;
  return noErr;
}

OSStatus GetMenuItemAttributes(MenuRef menu, MenuItemIndex item, MenuItemAttributes* attributes) {
  MenuItemData* d = Item(menu, item);
  if (!d || !attributes) return menuItemNotFoundErr;
  *attributes = d->attributes;
  return noErr;
}

void InsertMenu(MenuRef menu, MenuID beforeID) {
  if (!menu) return;
  auto& list = kit::TheSession().menuList;
  // A menu already on the list stays where it is, which keeps the list free of duplicates.
  if (std::find(list.begin(), list.end(), menu) != list.end()) return;
  // For 0, hierMenu or an id not on the list nothing matches, and the menu goes to the end.
  auto before = std::find_if(list.begin(), list.end(), [&](MenuRef m) {
    return beforeID != 0 && beforeID != hierMenu && m->id == beforeID;
  });
  list.insert(before, menu);
}

// Removes only the first menu with this id, and does not free it.
void DeleteMenu(MenuID menuID) {
  auto& list = kit::TheSession().menuList;
  auto it = std::find_if(list.begin(), list.end(), [&](MenuRef m) { return m->id == menuID; });
  if (it != list.end()) list.erase(it);
}

MenuRef GetMenuHandle(MenuID menuID) {
  for (MenuRef m : kit::TheSession().menuList)
    if (m->id == menuID) return m;
  return nullptr;
}

SInt32 PopUpMenuSelect(MenuRef menu, SInt16 top, SInt16 left, MenuItemIndex popUpItem) {
  if (!menu) return 0;
  // Texts and marks are copied before the choice is made, so the record shows the menu as it was
  // when it popped up.
  kit::PopupRecord record;
  record.menuID = menu->id;
  for (const MenuItemData& d : menu->items) {
    record.items.push_back(d.text);
    record.marks.push_back(d.mark);
  }
  record.popUpItem = popUpItem;
  record.where = Point{top, left};
  // With a display, the product's popups wait for the person; a test's
  // responder keeps answering its own.
  MenuItemIndex answer = 0;
  if (const kit::FrontEnd* front = kit::TheSession().responder ? nullptr : kit::OpenedFrontEnd()) {
    answer = kit::TrackPopUpMenu(*front, menu, Point{top, left}, popUpItem);
  } else {
    answer = kit::CurrentResponder().AnswerPopup(record);
    // The choice is made where the button goes up.
    while (WaitMouseUp()) {
    }
  }
  // Whatever number came back is checked against the menu; 0, a number out of range, a disabled
  // item and a separator all end as 0.
  const MenuItemData* chosen = Item(menu, answer);
  if (!chosen || !IsMenuItemEnabled(menu, answer) || (chosen->attributes & kMenuItemAttrSeparator))
    answer = 0;
  record.answer = answer;
  // Recorded before the early return, so a popup without a choice is kept too, with answer 0.
  kit::TheSession().popups.push_back(std::move(record));
  if (answer == 0) return 0;
  // Menu id 128 and item 3 give 0x00800003. The casts keep a negative id's 16 bits in the high
  // word, so its result is negative.
  return static_cast<SInt32>((static_cast<UInt32>(static_cast<UInt16>(menu->id)) << 16) | answer);
}

namespace kit {

const std::vector<PopupRecord>& Popups() { return TheSession().popups; }

MenuRef NewMenuFromData(const void* data, size_t size) {
  // Parsed into a local first, so damaged data leaves nothing to free and the count unchanged.
  OpaqueMenuRef parsed;
  if (!data || !ParseMenu(static_cast<const UInt8*>(data), size, parsed)) return nullptr;
  auto* m = new OpaqueMenuRef(std::move(parsed));
  ++sLiveMenus;
  return m;
}

long LiveMenus() { return sLiveMenus; }

}  // namespace kit
