#include "platform/classlib/UKeyFilters.h"

Boolean UKeyFilters::IsTEDeleteKey(UInt16 c) { return c == char_Backspace; }

Boolean UKeyFilters::IsTECursorKey(UInt16 c) { return c >= char_LeftArrow && c <= char_DownArrow; }

Boolean UKeyFilters::IsExtraEditKey(UInt16 c, UInt16 keyCode) {
  return c == char_Home || c == char_End || c == char_PageUp || c == char_PageDown ||
         c == char_FwdDelete || (c == char_Escape && keyCode == keyCode_Clear);
}

Boolean UKeyFilters::IsPrintingChar(UInt16 c) { return c >= 0x20 && c != char_FwdDelete; }

Boolean UKeyFilters::IsActionKey(UInt16 c) {
  return c == char_Return || c == char_Enter || c == char_Tab || c == char_Escape;
}

Boolean UKeyFilters::IsEscapeKey(const EventRecord& e) {
  return (e.message & 0xFF) == char_Escape && ((e.message >> 8) & 0xFF) != keyCode_Clear;
}

Boolean UKeyFilters::IsCmdPeriod(const EventRecord& e) {
  return (e.modifiers & cmdKey) && (e.message & 0xFF) == char_Period;
}

Boolean UKeyFilters::IsReturnOrEnter(const EventRecord& e) {
  UInt32 c = e.message & 0xFF;
  return c == char_Return || c == char_Enter;
}

EKeyStatus UKeyFilters::PrintingCharField(TEHandle, UInt16 key, UInt16& charCode, EventModifiers) {
  UInt16 keyCode = static_cast<UInt16>((key >> 8) & 0xFF);
  if (IsTEDeleteKey(charCode)) return keyStatus_TEDelete;
  if (IsTECursorKey(charCode)) return keyStatus_TECursor;
  if (IsExtraEditKey(charCode, keyCode)) return keyStatus_ExtraEdit;
  if (IsPrintingChar(charCode)) return keyStatus_Input;
  return keyStatus_PassUp;
}

EKeyStatus UKeyFilters::IntegerField(TEHandle, UInt16 key, UInt16& charCode, EventModifiers) {
  const UInt16 c = charCode & 0xFF;
  if (IsTEDeleteKey(c)) return keyStatus_TEDelete;
  if (IsTECursorKey(c)) return keyStatus_TECursor;
  if (IsExtraEditKey(c, static_cast<UInt16>((key >> 8) & 0xFF))) return keyStatus_ExtraEdit;
  if (!IsPrintingChar(c)) return keyStatus_PassUp;
  return c >= '0' && c <= '9' ? keyStatus_Input : keyStatus_Reject;
}
