// Cursors: the kit keeps which cursor is set so that tests
// (kit::TestSession::Cursor) can read it, and a front end that is open shows
// its image (told through its table each time the cursor changes).
//
// 'CURS' resources hold PNG data (compiled in by mkres); GetCursor checks it
// and answers a record naming the resource. The arrow is the cursor of id 0.
#pragma once

#include <vector>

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
  kThemeCopyArrowCursor = 1,
  kThemeAliasArrowCursor = 2,
  kThemeContextualMenuArrowCursor = 3,
  kThemeIBeamCursor = 4,
  kThemeCrossCursor = 5,
  kThemePlusCursor = 6,
  kThemeWatchCursor = 7,
  kThemeClosedHandCursor = 8,
  kThemeOpenHandCursor = 9,
  kThemePointingHandCursor = 10,
  kThemeCountingUpHandCursor = 11,
  kThemeCountingDownHandCursor = 12,
  kThemeCountingUpAndDownHandCursor = 13,
  kThemeSpinningCursor = 14,
  kThemeResizeLeftCursor = 15,
  kThemeResizeRightCursor = 16,
  kThemeResizeLeftRightCursor = 17,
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

// A cursor's picture: rows of R, G, B, A bytes, the alpha its mask.
struct CursorImage {
  SInt32 width = 0;
  SInt32 height = 0;
  Point hotSpot{0, 0};  // v, h from the top left
  std::vector<UInt8> rgba;
  // Changes whenever a cursor number gets a new picture (a 'CURS' of the
  // same id from another resource file), so a copy made from it is stale.
  unsigned serial = 0;
};
// The picture of a cursor as CurrentCursor names it, kept for the process:
// the arrow and the theme cursors are drawn by the kit (a theme cursor it
// has no picture of shows the arrow); a 'CURS' cursor has its PNG once
// GetCursor has read it. Null for a 'CURS' id never read.
const CursorImage* CursorImageOf(SInt32 cursor);

}  // namespace kit
