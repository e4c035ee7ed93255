/*
 * Turns a view and a pane id into a pane and then acts on it, through the Find, Popup and
 * MenuController lookups. The plain operations use the found pane directly, while those needing a
 * special kind cast it first and do nothing when the cast gives null. Disabling a pane also goes
 * through DisableTarget, so that keys do not keep going to it. The key filters are separate: they
 * judge one key byte at a time, and PrintingCharField carries a count from one call to the next.
 */
#include "core/uikit/UUI.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "core/base/BundleResources.h"
#include "core/base/DecimalText.h"
#include "core/base/MessageFormat.h"
#include "core/uikit/CVXEditText.h"
#include "platform/classlib/LBroadcaster.h"
#include "platform/classlib/LMenuController.h"
#include "platform/classlib/LPopupButton.h"
#include "platform/classlib/UDrawingState.h"
#include "platform/classlib/UTextTraits.h"
#include "platform/files/FullPath.h"
#include "platform/memory/Memory.h"
#include "platform/quickdraw/Text.h"
#include "platform/windowmgr/Ports.h"

namespace {

// Null for a null view. Callers that use the result without a check rely on the view being there
// and holding the id.
LPane* Find(LView* view, long id) { return view ? view->FindPaneByID(id) : nullptr; }

// Null unless the pane is a popup button that already has its menu, so a caller needs one test
// before it uses the menu handle.
LMenuController* Popup(LView* view, long id) {
  auto* popup = dynamic_cast<LPopupButton*>(Find(view, id));
  return popup && popup->GetMacMenuH() ? popup : nullptr;
}

// Like Popup, but for a pane already in hand and for every kind of menu controller, not just popup
// buttons.
LMenuController* MenuController(LPane* pane) {
  auto* controller = dynamic_cast<LMenuController*>(pane);
  return controller && controller->GetMacMenuH() ? controller : nullptr;
}

// The UTF-8 continuation bytes still to drop of a character refused at the
// length limit; one count for all fields, as only one field takes keys.
int sRefusedBytesLeft = 0;

// The high bits of a UTF-8 lead byte give the length: 0xC3 has one byte to follow, 0xE2 two and
// 0xF0 three. ASCII and continuation bytes give 0.
int ContinuationBytes(UInt8 lead) {
  if ((lead & 0xE0) == 0xC0) return 1;
  if ((lead & 0xF0) == 0xE0) return 2;
  if ((lead & 0xF8) == 0xF0) return 3;
  return 0;
}

}  // namespace

void UUI::Enable(LView* inView, long inID) { Find(inView, inID)->Enable(); }

void UUI::Disable(LView* inView, long inID) {
  LPane* pane = Find(inView, inID);
  DisableTarget(pane);
  pane->Disable();
}

void UUI::Enable(LView* inView, long inID, unsigned long inEnable) {
  if (inEnable) {
    Enable(inView, inID);
  } else {
    Disable(inView, inID);
  }
}

void UUI::Show(LView* inView, long inID) { Find(inView, inID)->Show(); }
void UUI::Hide(LView* inView, long inID) { Find(inView, inID)->Hide(); }

void UUI::SetValue(LView* inView, long inID, long inValue) {
  Find(inView, inID)->SetValue(static_cast<SInt32>(inValue));
}

long UUI::GetValue(LView* inView, long inID) { return Find(inView, inID)->GetValue(); }

void UUI::SetDescriptor(LView* inView, long inID, const unsigned char* inText,
                        Boolean inOnlyIfChanged) {
  LPane* pane = Find(inView, inID);
  if (inOnlyIfChanged) {
    Str255 current;
    pane->GetDescriptor(current);
    // Byte 0 of a Pascal string is its length, so lengths are compared first and then that many
    // bytes. The comparison is exact, including case.
    if (current[0] == inText[0] && std::memcmp(current + 1, inText + 1, inText[0]) == 0) return;
  }
  pane->SetDescriptor(inText);
}

void UUI::GetDescriptor(LView* inView, long inID, unsigned char* outText) {
  Find(inView, inID)->GetDescriptor(outText);
}

Boolean UUI::IsActive(LView* inView, long inID) { return Find(inView, inID)->IsActive(); }
Boolean UUI::IsEnabled(LView* inView, long inID) { return Find(inView, inID)->IsEnabled(); }

void UUI::AddListener(LView* inView, long inID, LListener* inListener) {
  if (auto* broadcaster = dynamic_cast<LBroadcaster*>(Find(inView, inID)))
    broadcaster->AddListener(inListener);
}

void UUI::SwitchTarget(LView* inView, long inID) {
  if (auto* commander = dynamic_cast<LCommander*>(Find(inView, inID)))
    LCommander::SwitchTarget(commander);
}

void UUI::SelectAllText(LView* inView, long inID) {
  if (auto* field = dynamic_cast<CVXEditText*>(Find(inView, inID))) field->SelectAll();
}

void UUI::DeleteMenuItem(LView* inView, long inID, short inItem) {
  LMenuController* popup = Popup(inView, inID);
  if (!popup) return;
  if (inItem >= 1 && inItem <= popup->GetMenuItemCount()) {
    popup->DeleteMenuItem(inItem);
  } else {
    popup->DeleteAllMenuItems();
  }
}

long UUI::AppendMenu(LView* inView, long inID, const unsigned char* inText, unsigned long inRefCon,
                     long inIndex, bool inFlag) {
  LMenuController* popup = Popup(inView, inID);
  if (!popup) return 0;
  popup->AppendMenu(inText, inFlag);
  // Counted after the append, so with one item added to a menu of three this is 4, which is also
  // the new item's number.
  long count = popup->GetMenuItemCount();
  if (inRefCon)
    ::SetMenuItemRefCon(popup->GetMacMenuH(), static_cast<MenuItemIndex>(inIndex ? inIndex : count),
                        inRefCon);
  return count;
}

unsigned long UUI::GetMenuItemRefCon(LView* inView, long inID, long inItem) {
  LMenuController* popup = Popup(inView, inID);
  if (!popup || popup->GetMenuItemCount() < inItem) return 0;
  // Starts at 0, so an item whose refCon cannot be read answers the same as one past the end.
  URefCon refCon = 0;
  ::GetMenuItemRefCon(popup->GetMacMenuH(), static_cast<MenuItemIndex>(inItem), &refCon);
  return refCon;
}

void UUI::GetMenuInfoText(LView* inView, long inID, unsigned char* outText, short inItem) {
  auto* controller = dynamic_cast<LMenuController*>(Find(inView, inID));
  // Emptied before the kind of pane is tested, so the caller gets a valid string on every path.
  outText[0] = 0;
  if (!controller) return;
  controller->GetMenuItemText(inItem ? inItem : controller->GetCurrentMenuItem(), outText);
}

void UUI::SetMenuItemRefCon(LPane* inPane, long inItem, unsigned long inRefCon) {
  if (LMenuController* controller = MenuController(inPane))
    ::SetMenuItemRefCon(controller->GetMacMenuH(), static_cast<MenuItemIndex>(inItem), inRefCon);
}

unsigned long UUI::GetMenuItemRefCon(LPane* inPane, long inItem) {
  LMenuController* controller = MenuController(inPane);
  URefCon refCon = 0;
  if (controller && ::GetMenuItemRefCon(controller->GetMacMenuH(),
                                        static_cast<MenuItemIndex>(inItem), &refCon) != noErr)
    return 0;
  return refCon;
}

void UUI::SetMenuItemText(LPane* inPane, short inItem, const unsigned char* inText,
                          unsigned char inOnlyIfChanged) {
  LMenuController* controller = MenuController(inPane);
  if (!controller) return;
  if (inOnlyIfChanged) {
    Str255 current;
    controller->GetMenuItemText(inItem, current);
    if (current[0] == inText[0] && std::memcmp(current + 1, inText + 1, inText[0]) == 0) return;
  }
  controller->SetMenuItemText(inItem, inText);
}

// A commander counts as on duty when it or a commander below it is the target, so testing for
// anything but triState_Off also catches a container whose field has the keys. The target goes to
// the supercommander; a commander without one is left as it is. The sub-panes are walked as well
// because the chain of commanders need not follow the nesting of panes.
void UUI::DisableTarget(LPane* inPane) {
  if (!inPane) return;
  auto* commander = dynamic_cast<LCommander*>(inPane);
  if (commander && commander->GetSuperCommander() && commander->GetOnDutyState() != triState_Off)
    LCommander::SwitchTarget(commander->GetSuperCommander());
  if (auto* view = dynamic_cast<LView*>(inPane)) {
    TArray<LPane*>& subPanes = view->GetSubPanes();
    for (ArrayIndexT i = 1; i <= subPanes.GetCount(); ++i) DisableTarget(subPanes[i]);
  }
}

Boolean UUI::SetPathText(LPane* inText, const FSSpec& inItem, ResIDT inTraits) {
  SInt16 length = 0;
  Handle path = nullptr;
  if (!inText || FSpGetFullPath(&inItem, &length, &path) != noErr) return false;
  std::string text(*path, *path + length);
  DisposeHandle(path);
  // A path longer than a text can hold loses its middle here already, so
  // that its last name is never the part cut off.
  constexpr size_t kHalf = (255 - 3) / 2;  // either side of the 3-byte ellipsis
  if (text.size() > 255) {
    // For a path of 300 bytes kHalf is 126 and the tail starts at 174, giving 126 + 3 + 126 = 255.
    // A start that falls inside a character moves forward past its continuation bytes, which can
    // only shorten the tail, so the limit still holds.
    size_t tail = text.size() - kHalf;
    while (tail < text.size() && (UInt8(text[tail]) & 0xC0) == 0x80) ++tail;
    text = vx::CutText(text, kHalf) + "\u2026" + text.substr(tail);
  }
  Str255 shown;
  vx::SetPString(text, shown);
  // Has to precede SetPortTextTraits, which looks inTraits up as a resource.
  StCurResAndSetVXResFile resources;
  // Cut in the middle so that both the start of the path and its last
  // name stay readable.
  SDimension16 size;
  inText->GetFrameSize(size);
  // TruncString measures with the font of the current port. So the pane's port is made current
  // first, its text style is saved next, and only then are the traits set.
  inText->FocusDraw();
  StTextState savedText;  // the port's own text style is not the pane's to change
  UTextTraits::SetPortTextTraits(inTraits);
  TruncString(SInt16(size.width - 10), shown, truncMiddle);
  inText->SetDescriptor(shown);
  return true;
}

void UUI::UpdatePort(LPane* inPane) {
  if (!inPane) return;
  // Climbs to the outermost view, so any pane in a window will do; a pane not yet placed in a
  // window is ignored.
  LPane* outer = inPane;
  while (outer->GetSuperView()) outer = outer->GetSuperView();
  auto* window = dynamic_cast<LWindow*>(outer);
  if (!window) return;
  window->UpdatePort();
  // Drawing may still sit in the window's buffer; the flush brings it to the screen without
  // waiting for the event loop.
  QDFlushPortBuffer(window->GetMacPort(), nullptr);
}

void UUI::UpdateVXWindow() {
  // Windows with no LWindow object behind them are passed over.
  for (WindowRef w = GetWindowList(); w; w = GetNextWindow(w))
    if (LWindow* window = LWindow::FetchWindowObject(w)) UpdatePort(window);
}

WindowRef UUI::FrontWindow() {
  // Walks from front to back. A hidden window, or one whose class is 7 or more or cannot be read,
  // does not end the search.
  for (WindowRef w = ::FrontWindow(); w; w = GetNextWindow(w)) {
    WindowClass windowClass = 0;
    if (IsWindowVisible(w) && GetWindowClass(w, &windowClass) == noErr && windowClass < 7) return w;
  }
  return nullptr;
}

// Key filters.

EKeyStatus UUIKeyFilters::DecimalField(TEHandle inTEH, UInt16 inKey, UInt16& ioCharCode,
                                       EventModifiers) {
  UInt16 c = ioCharCode & 0xFF;
  // Editing keys are sorted out before the printing test, since their codes are not printing
  // characters and would otherwise be passed up. The key code is taken from the high byte of
  // inKey.
  if (UKeyFilters::IsTEDeleteKey(c)) return keyStatus_TEDelete;
  if (UKeyFilters::IsTECursorKey(c)) return keyStatus_TECursor;
  if (UKeyFilters::IsExtraEditKey(c, static_cast<UInt16>(inKey >> 8))) return keyStatus_ExtraEdit;
  if (!UKeyFilters::IsPrintingChar(c)) return keyStatus_PassUp;
  if (c >= '0' && c <= '9') return keyStatus_Input;
  char point = GetLocalizedDecPointChar();
  if (c != static_cast<UInt8>(point)) return keyStatus_Reject;
  const TERec& te = **inTEH;
  const char* text = te.hText ? *te.hText : nullptr;
  const void* found = text ? std::memchr(text, point, static_cast<size_t>(te.teLength)) : nullptr;
  if (found) {
    // With "1.5" the point is at offset 1. Selecting offsets 0 to 2 covers it, so a new point is
    // accepted; with only the "1" selected, or just a caret, it is refused.
    long at = static_cast<const char*>(found) - text;
    // A point inside the selection is about to be replaced.
    if (at < te.selStart || at >= te.selEnd) return keyStatus_Reject;
  }
  return keyStatus_Input;
}

EKeyStatus UUIKeyFilters::PrintingCharField(TEHandle inTEH, UInt16 inKey, UInt16& ioCharCode,
                                            EventModifiers inModifiers) {
  UInt16 c = ioCharCode & 0xFF;
  CVXEditText* field = inTEH ? CVXEditText::FetchEditTextObject(inTEH) : nullptr;
  if (field && UKeyFilters::IsPrintingChar(c)) {
    // The rest of a refused character arrives as separate calls. Without this count its
    // continuation bytes would enter the text on their own.
    if (sRefusedBytesLeft > 0 && (c & 0xC0) == 0x80) {
      --sRefusedBytesLeft;
      return keyStatus_PassUp;
    }
    // Any other printing byte ends the refusal, so a sequence that breaks off cannot swallow part
    // of a later character.
    sRefusedBytesLeft = 0;
    const TERec& te = **inTEH;
    // The length after this one byte replaces the selection. With a limit of 10 and 9 bytes of
    // text, the lead byte 0xC3 gives 10, and its one following byte makes 11, so both are refused.
    long newLength = te.teLength - (te.selEnd - te.selStart) + 1;
    char byte = static_cast<char>(c);
    int rest = ContinuationBytes(static_cast<UInt8>(c));
    // A byte limit must not cut a character: one that would not fit whole
    // is refused with every byte it has.
    if (CharacterByteType(&byte, 0, 0) == smFirstByte && newLength + rest > field->GetMaxChars()) {
      sRefusedBytesLeft = rest;
      return keyStatus_PassUp;
    }
  }
  return UKeyFilters::PrintingCharField(inTEH, inKey, ioCharCode, inModifiers);
}
