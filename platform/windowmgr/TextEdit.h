// TextEdit: a record of editable text (one line or wrapped lines) with a
// selection, an active state and a blinking caret, drawn in the port that
// was current when it was made, in that port's text settings.
//
// Offsets are bytes of UTF-8 text; keys and clicks never split a character.
// The selection is highlighted (inverted) and the caret shown only while
// the record is active; TEIdle toggles the caret once GetCaretTime ticks
// have passed since its last change.
//
// Drawing goes through two procedures of the record that a caller may
// replace (TECustomHook): the draw procedure draws a run of text at the pen,
// the width procedure measures one. Password fields install their own, so
// the text itself never reaches the port.
#pragma once

#include "platform/MacTypes.h"
#include "platform/quickdraw/Text.h"
#include "platform/windowmgr/Ports.h"

struct TERec;
using TEPtr = TERec*;
using TEHandle = TERec**;
using CharsHandle = Handle;
using CharParameter = SInt16;

// Draws `length` bytes of text at the pen and moves it on.
using TEDrawProc = void (*)(const char* text, SInt16 length, TEHandle te);
// The width of `length` bytes of text in pixels.
using TEWidthProc = SInt16 (*)(const char* text, SInt16 length, TEHandle te);
using UniversalProcPtr = void (*)();

using TEIntHook = SInt16;
enum : TEIntHook { intDrawHook = 1, intWidthHook = 2 };

struct TERec {
  Rect destRect{0, 0, 0, 0};  // lines wrap at its width (when wrapping)
  Rect viewRect{0, 0, 0, 0};  // what is drawn
  SInt16 lineHeight = 0;
  SInt16 fontAscent = 0;
  SInt16 selStart = 0;
  SInt16 selEnd = 0;
  SInt16 teLength = 0;
  Handle hText = nullptr;
  SInt16 txFont = 0;
  SInt16 txFace = 0;
  SInt16 txSize = 0;
  SInt16 just = teFlushDefault;
  Boolean wordWrap = false;
  Boolean active = false;
  Boolean caretState = false;  // the caret is drawn now
  UInt32 caretTime = 0;        // tick of the caret's last change
  GrafPtr inPort = nullptr;
  TEDrawProc drawHook = nullptr;
  TEWidthProc widthHook = nullptr;
};

// A record in the current port; its text is empty, its font the port's.
// Null when memory is short.
TEHandle TENew(const Rect* destRect, const Rect* viewRect);
// The same, wrapping lines at destRect's width.
TEHandle TEStyleNew(const Rect* destRect, const Rect* viewRect);
void TEDispose(TEHandle te);

// Replaces the text (at most 32767 bytes) and puts the caret at its end.
void TESetText(const void* text, SInt32 length, TEHandle te);
// The record's own text handle (not a copy); teLength bytes are the text.
CharsHandle TEGetText(TEHandle te);

void TESetSelect(SInt32 selStart, SInt32 selEnd, TEHandle te);
// A typed key: a printing character replaces the selection, backspace
// deletes it (or the character before the caret), the arrows move the caret.
void TEKey(CharParameter key, TEHandle te);
void TEDelete(TEHandle te);                                   // the selection
void TEInsert(const void* text, SInt32 length, TEHandle te);  // before the selection
// A click at a local point: the caret goes to the nearest character
// boundary; with extend the selection grows to it.
void TEClick(Point pt, Boolean extend, TEHandle te);

void TEActivate(TEHandle te);
void TEDeactivate(TEHandle te);
void TEIdle(TEHandle te);
// Draws the part of the text inside the rectangle (local coordinates).
void TEUpdate(const Rect* updateRect, TEHandle te);
void TESetAlignment(SInt16 just, TEHandle te);
// Installs a draw or width procedure; *addr receives the one it replaces.
void TECustomHook(TEIntHook which, UniversalProcPtr* addr, TEHandle te);

// The number of lines the text takes, and the height of lines first to last
// (1-based).
SInt16 TENumberOfLines(TEHandle te);
SInt32 TEGetHeight(SInt32 endLine, SInt32 startLine, TEHandle te);
