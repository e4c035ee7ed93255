/*
 * Translates SDL's view of a key into the kit's, in three independent lookups: the physical
 * position gives a key code, the key symbol gives a control character, and the modifier mask gives
 * the kit's modifier bits. KeyDown in Input.cpp runs all three for each key press and chooses its
 * path by the results. A control character is queued at once, a shortcut uses the symbol itself,
 * and for the rest the code and modifiers are held until the text event arrives. Nothing here
 * keeps state, so the calls may come in any order.
 */
#include "platform/display/Keys.h"

#include <SDL.h>

namespace kit::display {

namespace {

constexpr EventModifiers kAlphaLock = 0x0400;

// The codes in the table stop at 126, so none can be mistaken for kNoKeyCode (0xFF).
struct Code {
  SDL_Scancode scancode;
  UInt8 keyCode;
};

// The key codes of the extended keyboard, by position.
constexpr Code kCodes[] = {
    {SDL_SCANCODE_A, 0},
    {SDL_SCANCODE_S, 1},
    {SDL_SCANCODE_D, 2},
    {SDL_SCANCODE_F, 3},
    {SDL_SCANCODE_H, 4},
    {SDL_SCANCODE_G, 5},
    {SDL_SCANCODE_Z, 6},
    {SDL_SCANCODE_X, 7},
    {SDL_SCANCODE_C, 8},
    {SDL_SCANCODE_V, 9},
    {SDL_SCANCODE_B, 11},
    {SDL_SCANCODE_Q, 12},
    {SDL_SCANCODE_W, 13},
    {SDL_SCANCODE_E, 14},
    {SDL_SCANCODE_R, 15},
    {SDL_SCANCODE_Y, 16},
    {SDL_SCANCODE_T, 17},
    {SDL_SCANCODE_1, 18},
    {SDL_SCANCODE_2, 19},
    {SDL_SCANCODE_3, 20},
    {SDL_SCANCODE_4, 21},
    {SDL_SCANCODE_6, 22},
    {SDL_SCANCODE_5, 23},
    {SDL_SCANCODE_EQUALS, 24},
    {SDL_SCANCODE_9, 25},
    {SDL_SCANCODE_7, 26},
    {SDL_SCANCODE_MINUS, 27},
    {SDL_SCANCODE_8, 28},
    {SDL_SCANCODE_0, 29},
    {SDL_SCANCODE_RIGHTBRACKET, 30},
    {SDL_SCANCODE_O, 31},
    {SDL_SCANCODE_U, 32},
    {SDL_SCANCODE_LEFTBRACKET, 33},
    {SDL_SCANCODE_I, 34},
    {SDL_SCANCODE_P, 35},
    {SDL_SCANCODE_RETURN, 36},
    {SDL_SCANCODE_L, 37},
    {SDL_SCANCODE_J, 38},
    {SDL_SCANCODE_APOSTROPHE, 39},
    {SDL_SCANCODE_K, 40},
    {SDL_SCANCODE_SEMICOLON, 41},
    {SDL_SCANCODE_BACKSLASH, 42},
    {SDL_SCANCODE_COMMA, 43},
    {SDL_SCANCODE_SLASH, 44},
    {SDL_SCANCODE_N, 45},
    {SDL_SCANCODE_M, 46},
    {SDL_SCANCODE_PERIOD, 47},
    {SDL_SCANCODE_TAB, 48},
    {SDL_SCANCODE_SPACE, 49},
    {SDL_SCANCODE_GRAVE, 50},
    {SDL_SCANCODE_BACKSPACE, 51},
    {SDL_SCANCODE_ESCAPE, 53},
    {SDL_SCANCODE_KP_PERIOD, 65},
    {SDL_SCANCODE_KP_MULTIPLY, 67},
    {SDL_SCANCODE_KP_PLUS, 69},
    {SDL_SCANCODE_NUMLOCKCLEAR, 71},
    {SDL_SCANCODE_KP_DIVIDE, 75},
    {SDL_SCANCODE_KP_ENTER, 76},
    {SDL_SCANCODE_KP_MINUS, 78},
    {SDL_SCANCODE_KP_EQUALS, 81},
    {SDL_SCANCODE_KP_0, 82},
    {SDL_SCANCODE_KP_1, 83},
    {SDL_SCANCODE_KP_2, 84},
    {SDL_SCANCODE_KP_3, 85},
    {SDL_SCANCODE_KP_4, 86},
    {SDL_SCANCODE_KP_5, 87},
    {SDL_SCANCODE_KP_6, 88},
    {SDL_SCANCODE_KP_7, 89},
    {SDL_SCANCODE_KP_8, 91},
    {SDL_SCANCODE_KP_9, 92},
    {SDL_SCANCODE_F5, 96},
    {SDL_SCANCODE_F6, 97},
    {SDL_SCANCODE_F7, 98},
    {SDL_SCANCODE_F3, 99},
    {SDL_SCANCODE_F8, 100},
    {SDL_SCANCODE_F9, 101},
    {SDL_SCANCODE_F11, 103},
    {SDL_SCANCODE_F10, 109},
    {SDL_SCANCODE_F12, 111},
    {SDL_SCANCODE_HELP, 114},
    {SDL_SCANCODE_INSERT, 114},
    {SDL_SCANCODE_HOME, 115},
    {SDL_SCANCODE_PAGEUP, 116},
    {SDL_SCANCODE_DELETE, 117},
    {SDL_SCANCODE_F4, 118},
    {SDL_SCANCODE_END, 119},
    {SDL_SCANCODE_F2, 120},
    {SDL_SCANCODE_PAGEDOWN, 121},
    {SDL_SCANCODE_F1, 122},
    {SDL_SCANCODE_LEFT, 123},
    {SDL_SCANCODE_RIGHT, 124},
    {SDL_SCANCODE_DOWN, 125},
    {SDL_SCANCODE_UP, 126},
};

}  // namespace

// A linear search by position, not by the letter typed: SDL_SCANCODE_G gives 5 whatever layout is
// active. Help and Insert both give 114, so the mapping can't be reversed. QueueKey turns
// kNoKeyCode into 0 before it posts the event.
UInt8 KeyCodeOf(int scancode) {
  for (const Code& c : kCodes)
    if (c.scancode == scancode) return c.keyCode;
  return kNoKeyCode;
}

// Zero means "not a control key" and sends KeyDown on to its shortcut and text paths, so no case
// may return 0 as a real character.
char ControlCharOf(int keySymbol) {
  switch (keySymbol) {
    case SDLK_RETURN:
      return 0x0D;
    case SDLK_KP_ENTER:
      return 0x03;
    case SDLK_ESCAPE:
      return 0x1B;
    case SDLK_TAB:
      return 0x09;
    case SDLK_BACKSPACE:
      return 0x08;
    case SDLK_DELETE:
      return 0x7F;
    case SDLK_LEFT:
      return 0x1C;
    case SDLK_RIGHT:
      return 0x1D;
    case SDLK_UP:
      return 0x1E;
    case SDLK_DOWN:
      return 0x1F;
    case SDLK_HOME:
      return 0x01;
    case SDLK_END:
      return 0x04;
    case SDLK_PAGEUP:
      return 0x0B;
    case SDLK_PAGEDOWN:
      return 0x0C;
    case SDLK_HELP:
    case SDLK_INSERT:
      return 0x05;
    default:
      return 0;
  }
}

// KMOD_SHIFT, KMOD_ALT and the others each cover the left and right keys, so either side sets the
// same bit. Ctrl with Shift gives cmdKey | shiftKey; Num Lock adds nothing.
EventModifiers ModifiersOf(unsigned m) {
  unsigned out = 0;
  if (m & KMOD_SHIFT) out |= shiftKey;
  if (m & KMOD_CAPS) out |= kAlphaLock;
  if (m & KMOD_ALT) out |= optionKey;
  // controlKey is never set here; Input.cpp adds it itself for a right click.
  if (m & (KMOD_CTRL | KMOD_GUI)) out |= cmdKey;
  return static_cast<EventModifiers>(out);
}

}  // namespace kit::display
