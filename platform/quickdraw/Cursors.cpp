// Module state: the loaded cursor records, one per resource id for the life
// of the process (callers keep the handles GetCursor gave, as they keep
// resource handles), with their pictures, and the theme cursors' pictures,
// drawn on first use; only the baton holder of the kit calls these.

#include "platform/quickdraw/Cursors.h"

#include <map>
#include <memory>

#include "platform/events/FrontEnd.h"
#include "platform/events/Session.h"
#include "platform/memory/Memory.h"
#include "platform/quickdraw/Png.h"
#include "platform/resources/Resources.h"

namespace {

// A record and its master pointer, at a fixed address: the handle.
struct Slot {
  // What a caller reads through the handle. GetCursor rewrites it in place, so handles given out
  // earlier see the new values.
  Cursor record{};
  // Holds the address of record in this same object, so a Slot must not be copied or moved: the
  // copy's master would still point into the original.
  Cursor* master = &record;
  kit::CursorImage image;
};

// Raised before use, so the first picture read gets 1, and 0 stays the value of pictures that took
// no number, such as the theme ones.
unsigned sSerial = 0;

// The theme's cursors, 16 x 16: 'X' black, '.' white, anything else clear.
struct ThemePicture {
  // Row first, then column: {0, 5} of the pointing hand is the X at the fingertip in row 0, column
  // 5.
  Point hotSpot;
  // Draw reads 16 characters of each row without looking at its length, so a row must not be
  // shorter.
  const char* rows[16];
};

constexpr ThemePicture kArrow{
    {1, 1},
    {"                ", " X              ", " XX             ", " X.X            ",
     " X..X           ", " X...X          ", " X....X         ", " X.....X        ",
     " X......X       ", " X.......X      ", " X....XXXXX     ", " X..X..X        ",
     " X.X X..X       ", " XX   X..X      ", " X    X..X      ", "       XX       "}};
constexpr ThemePicture kIBeam{
    {8, 7},
    {"                ", "    XXX XXX     ", "       X        ", "       X        ",
     "       X        ", "       X        ", "       X        ", "       X        ",
     "       X        ", "       X        ", "       X        ", "       X        ",
     "       X        ", "       X        ", "       X        ", "    XXX XXX     "}};
constexpr ThemePicture kCross{
    {7, 7},
    {"       X        ", "       X        ", "       X        ", "       X        ",
     "       X        ", "       X        ", "                ", "XXXXXX X XXXXXX ",
     "                ", "       X        ", "       X        ", "       X        ",
     "       X        ", "       X        ", "       X        ", "                "}};
constexpr ThemePicture kPlus{
    {7, 7},
    {"                ", "     XXXXX      ", "     X...X      ", "     X...X      ",
     "     X...X      ", " XXXXX...XXXXX  ", " X...........X  ", " X...........X  ",
     " X...........X  ", " XXXXX...XXXXX  ", "     X...X      ", "     X...X      ",
     "     X...X      ", "     XXXXX      ", "                ", "                "}};
constexpr ThemePicture kWatch{
    {8, 7},
    {"     XXXXXX     ", "     XXXXXX     ", "    X......X    ", "   X...X....X   ",
     "  X....X.....X  ", "  X....X.....X  ", "  X....X.....X  ", "  X....XXXX..X  ",
     "  X..........X  ", "  X..........X  ", "  X..........X  ", "   X........X   ",
     "    X......X    ", "     XXXXXX     ", "     XXXXXX     ", "                "}};
constexpr ThemePicture kOpenHand{
    {8, 8},
    {"       XX       ", "   XX X..XXX    ", "  X..XX..X..X   ", "  X..XX..X..X X ",
     "   X..X..X..XX.X", "   X..X..X..X..X", " XX X.......X..X", "X..XX..........X",
     "X...X.........X ", " X............X ", "  X...........X ", "  X..........X  ",
     "   X.........X  ", "    X.......X   ", "     X......X   ", "     XXXXXXXX   "}};
constexpr ThemePicture kClosedHand{
    {8, 8},
    {"                ", "                ", "                ", "                ",
     "    XX XX XX    ", "   X..X..X..XX  ", "   X........X.X ", "    X..........X",
     "   XX..........X", "  X............X", "  X...........X ", "  X...........X ",
     "   X.........X  ", "    X.......X   ", "     X......X   ", "     XXXXXXXX   "}};
constexpr ThemePicture kPointingHand{
    {0, 5},
    {"     XX         ", "    X..X        ", "    X..X        ", "    X..X        ",
     "    X..XXX      ", "    X..X..XXX   ", "XX  X..X..X..XX ", "X..XX........X.X",
     "X...X..........X", " X.............X", "  X............X", "  X...........X ",
     "   X..........X ", "    X........X  ", "     X.......X  ", "     XXXXXXXXX  "}};
constexpr ThemePicture kResize{
    {8, 7},
    {"                ", "                ", "                ", "      X  X      ",
     "      X  X      ", "    X X  X X    ", "   XX X  X XX   ", "  X.XXX  XXX.X  ",
     " X....X  X....X ", "  X.XXX  XXX.X  ", "   XX X  X XX   ", "    X X  X X    ",
     "      X  X      ", "      X  X      ", "                ", "                "}};

// Cursors that share a picture still keep their own numbers. A value without a case here, such as
// the copy arrow, falls to the arrow.
const ThemePicture& PictureOf(ThemeCursor cursor) {
  switch (cursor) {
    case kThemeIBeamCursor:
      return kIBeam;
    case kThemeCrossCursor:
      return kCross;
    case kThemePlusCursor:
      return kPlus;
    case kThemeWatchCursor:
    case kThemeSpinningCursor:
      return kWatch;
    case kThemeClosedHandCursor:
      return kClosedHand;
    case kThemeOpenHandCursor:
      return kOpenHand;
    case kThemePointingHandCursor:
    case kThemeCountingUpHandCursor:
    case kThemeCountingDownHandCursor:
    case kThemeCountingUpAndDownHandCursor:
      return kPointingHand;
    case kThemeResizeLeftCursor:
    case kThemeResizeRightCursor:
    case kThemeResizeLeftRightCursor:
      return kResize;
    default:
      return kArrow;
  }
}

// Pixels are written row by row from the top as R, G, B, A: '.' becomes FF FF FF FF, 'X' becomes
// 00 00 00 FF and a blank four zero bytes.
kit::CursorImage Draw(const ThemePicture& picture) {
  kit::CursorImage image;
  image.width = image.height = 16;
  image.hotSpot = picture.hotSpot;
  image.rgba.resize(16 * 16 * 4);
  UInt8* px = image.rgba.data();
  for (const char* row : picture.rows) {
    for (int x = 0; x < 16; ++x, px += 4) {
      const char c = row[x];
      const UInt8 level = c == '.' ? 0xFF : 0x00;
      px[0] = px[1] = px[2] = level;
      px[3] = (c == 'X' || c == '.') ? 0xFF : 0x00;
    }
  }
  return image;
}

// Tells an open front end when the recorded cursor changed.
class StCursorChange {
 public:
  // The number is taken at construction, so this object must be declared before the session's
  // cursor is written; the comparison follows when the scope ends.
  StCursorChange() : before_(kit::TheSession().cursor) {}
  ~StCursorChange() {
    // Setting the cursor that is already set sends no notice.
    if (kit::TheSession().cursor == before_) return;
    if (const kit::FrontEnd* front = kit::OpenedFrontEnd()) front->cursorChanged();
  }
  // A copy would compare and notify a second time.
  StCursorChange(const StCursorChange&) = delete;
  StCursorChange& operator=(const StCursorChange&) = delete;

 private:
  SInt32 before_;
};

std::map<SInt16, std::unique_ptr<Slot>>& Loaded() {
  static std::map<SInt16, std::unique_ptr<Slot>> loaded;
  return loaded;
}

}  // namespace

// Reads and decodes the resource on each call, even for an id already loaded, so a picture that
// another resource file now supplies is picked up; the handle returned for an id stays the same.
CursHandle GetCursor(SInt16 cursorID) {
  Handle h = GetResource(Fcc("CURS"), cursorID);
  if (!h) {
    // A null handle may come with ResError still at noErr; the caller must see a failure all the
    // same.
    if (ResError() == noErr) vx::SetResError(resNotFound);
    return nullptr;
  }
  kit::PngImage image;
  bool decoded =
      kit::DecodePNG(reinterpret_cast<const UInt8*>(*h), size_t(GetHandleSize(h)), image);
  // The decoded pixels are in image by now, so the PNG data can go on the good and the failing
  // path alike.
  ReleaseResource(h);
  // The record keeps width and height as SInt16, whose largest value is 32767.
  if (!decoded || image.width > 32767 || image.height > 32767) {
    vx::SetResError(mapReadErr);
    return nullptr;
  }
  // The slot is made only after the decode worked: a failed read adds no entry and leaves an
  // earlier picture of the id as it was.
  auto& slot = Loaded()[cursorID];
  if (!slot) slot = std::make_unique<Slot>();
  kit::CursorImage& kept = slot->image;
  // Rereading the same picture keeps its serial, so copies made from it stay current; a different
  // size or a single changed byte gives a new one.
  if (kept.rgba != image.rgba || kept.width != image.width || kept.height != image.height) {
    kept.width = image.width;
    kept.height = image.height;
    // This takes the pixels out of image, but its width and height are still read below.
    kept.rgba = std::move(image.rgba);
    kept.serial = ++sSerial;
  }
  // Halves are rounded down: a picture 16 wide and 15 high gets v 7, h 8.
  kept.hotSpot = {SInt16(image.height / 2), SInt16(image.width / 2)};
  // The hot spot is the middle: the PNG carries none.
  slot->record = {cursorID, kept.hotSpot, SInt16(image.width), SInt16(image.height)};
  vx::SetResError(noErr);
  return &slot->master;
}

void SetCursor(const Cursor* cursor) {
  StCursorChange change;
  // Just the number is recorded; the record's hot spot and size are not read here.
  if (cursor) kit::TheSession().cursor = cursor->kitID;
}

void InitCursor() {
  StCursorChange change;
  kit::TheSession().cursor = 0;
}

Cursor* GetQDGlobalsArrow(Cursor* arrow) {
  // Number, hot spot and size agree with kArrow, so passing this record to SetCursor does the same
  // as InitCursor.
  if (arrow) *arrow = {0, {1, 1}, 16, 16};
  return arrow;
}

OSStatus SetThemeCursor(ThemeCursor cursor) {
  // Refused before the change watcher exists, so the cursor stays as it was. The largest accepted
  // value is stored as 0x17FFF.
  if (cursor > 0x7FFF) return paramErr;
  StCursorChange change;
  // The I-beam, 4, is stored as 0x10004; the arrow becomes 0, the same number InitCursor records.
  kit::TheSession().cursor =
      cursor == kThemeArrowCursor ? 0 : kit::kThemeCursorBase + SInt32(cursor);
  return noErr;
}

namespace kit {

SInt32 CurrentCursor() { return TheSession().cursor; }

const CursorImage* CursorImageOf(SInt32 cursor) {
  if (cursor == 0 || cursor >= kThemeCursorBase) {
    // Map entries do not move when others are added, so pointers returned earlier stay valid.
    static std::map<SInt32, CursorImage> drawn;
    // Undoes the sum made in SetThemeCursor: 0x10004 gives 4 again.
    const auto theme = static_cast<ThemeCursor>(cursor == 0 ? 0 : cursor - kThemeCursorBase);
    // A picture is drawn only when its number is new to the map; later requests find the kept one.
    auto [at, made] = drawn.try_emplace(cursor);
    if (made) at->second = Draw(PictureOf(theme));
    return &at->second;
  }
  auto& loaded = Loaded();
  auto at = loaded.find(static_cast<SInt16>(cursor));
  // The lookup key was cut to 16 bits, so the full number is compared again: 40000 becomes -25536
  // and must not answer with the picture of that id.
  return at == loaded.end() || at->first != cursor ? nullptr : &at->second->image;
}

}  // namespace kit
