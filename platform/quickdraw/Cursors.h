// Cursors, recorded rather than shown: the kit keeps which cursor is set so
// that tests (kit::TestSession::Cursor) and a front end can read it.
//
// 'CURS' resources hold PNG data (compiled in by mkres); GetCursor checks it
// and answers a record naming the resource. The arrow is the cursor of id 0.
#pragma once

#include "platform/MacTypes.h"

struct Cursor {
  SInt32 kitID;  // what SetCursor records: a 'CURS' id, 0 for the arrow
  Point hotSpot;
  SInt16 width, height;
};
using CursPtr = Cursor*;
using CursHandle = Cursor**;
using ThemeCursor = UInt32;

enum : ThemeCursor {
  kThemeArrowCursor = 0,
  kThemeIBeamCursor = 4,
  kThemeCrossCursor = 5,
  kThemePointingHandCursor = 10,
};

// The cursor of 'CURS' id, or null: ResError resNotFound when it is missing,
// mapReadErr when its data is not a decodable PNG. The record lives as long
// as the process (cursors are never disposed of).
CursHandle GetCursor(SInt16 cursorID);
// Records the cursor; null is ignored.
void SetCursor(const Cursor* cursor);
// The arrow.
void InitCursor();
Cursor* GetQDGlobalsArrow(Cursor* arrow);
OSStatus SetThemeCursor(ThemeCursor cursor);

namespace kit {

// What kit::CurrentCursor answers for a theme cursor n other than the arrow:
// kThemeCursorBase + n, outside the range of resource ids.
constexpr SInt32 kThemeCursorBase = 0x10000;
// The cursor set last: a 'CURS' id, 0 for the arrow, or a theme cursor.
SInt32 CurrentCursor();

}  // namespace kit
