// Key tests and key filters of edit fields. Keys are the character in the
// low byte of an event message and the key code in the next byte.
#pragma once

#include "platform/classlib/ClassLibTypes.h"
#include "platform/events/EventRecord.h"

struct TERec;
using TEHandle = TERec**;

enum EKeyStatus {
  keyStatus_Input = 0,
  keyStatus_TEDelete = 1,
  keyStatus_TECursor = 2,
  keyStatus_ExtraEdit = 3,
  keyStatus_Ignore = 4,
  keyStatus_Reject = 5,
  keyStatus_PassUp = 6,
};

using TEKeyFilterFunc = EKeyStatus (*)(TEHandle te, UInt16 key, UInt16& charCode,
                                       EventModifiers modifiers);

class UKeyFilters {
 public:
  static Boolean IsTEDeleteKey(UInt16 charCode);  // backspace
  static Boolean IsTECursorKey(UInt16 charCode);  // the four arrows
  static Boolean IsExtraEditKey(UInt16 charCode,
                                UInt16 keyCode);         // home end pages fwd-delete clear
  static Boolean IsPrintingChar(UInt16 charCode);        // 32 and above, but not 127
  static Boolean IsActionKey(UInt16 charCode);           // Return, Enter, Tab, Escape
  static Boolean IsEscapeKey(const EventRecord& event);  // character 27, not the Clear key
  static Boolean IsCmdPeriod(const EventRecord& event);  // Command and "."
  static Boolean IsReturnOrEnter(const EventRecord& event);

  // Delete 1, cursor 2, extra edit 3, printing character 0, anything else
  // passes up (6).
  static EKeyStatus PrintingCharField(TEHandle te, UInt16 key, UInt16& charCode,
                                      EventModifiers modifiers);

  // Editing keys as above; digits are input, any other printing character
  // is refused (5), the rest passes up.
  static EKeyStatus IntegerField(TEHandle te, UInt16 key, UInt16& charCode,
                                 EventModifiers modifiers);
};
