// The person's keys as the kit's key events expect them: key codes of the
// keyboard's physical positions (a US layout), the characters of the keys
// that type none (Return, arrows), and the modifier bits.
#pragma once

#include "platform/MacTypes.h"
#include "platform/events/EventRecord.h"

namespace kit::display {

constexpr UInt8 kNoKeyCode = 0xFF;

// The key code of a physical key (an SDL scancode), or kNoKeyCode.
UInt8 KeyCodeOf(int scancode);
// The character a key stands for when it types no text (an SDL key
// symbol): Return 0x0D, Enter 0x03, Escape 0x1B, Tab 0x09, Backspace 0x08,
// forward delete 0x7F, the arrows 0x1C-0x1F, Home 0x01, End 0x04, Page Up
// 0x0B, Page Down 0x0C. 0 for every other key.
char ControlCharOf(int keySymbol);
// Shift, Caps Lock, Alt (Option), and Ctrl or the logo key (Command: the
// shortcut key of a Linux desktop stands where the Command key stood).
EventModifiers ModifiersOf(unsigned sdlModifiers);

}  // namespace kit::display
