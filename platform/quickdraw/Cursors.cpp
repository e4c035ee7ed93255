// Module state: the loaded cursor records, one per resource id for the life
// of the process (callers keep the handles GetCursor gave, as they keep
// resource handles); only the baton holder of the kit calls these.

#include "platform/quickdraw/Cursors.h"

#include <map>
#include <memory>

#include "platform/events/Session.h"
#include "platform/memory/Memory.h"
#include "platform/quickdraw/Png.h"
#include "platform/resources/Resources.h"

namespace {

// A record and its master pointer, at a fixed address: the handle.
struct Slot {
  Cursor record{};
  Cursor* master = &record;
};

std::map<SInt16, std::unique_ptr<Slot>>& Loaded() {
  static std::map<SInt16, std::unique_ptr<Slot>> loaded;
  return loaded;
}

}  // namespace

CursHandle GetCursor(SInt16 cursorID) {
  Handle h = GetResource(Fcc("CURS"), cursorID);
  if (!h) {
    if (ResError() == noErr) vx::SetResError(resNotFound);
    return nullptr;
  }
  kit::PngImage image;
  bool decoded =
      kit::DecodePNG(reinterpret_cast<const UInt8*>(*h), size_t(GetHandleSize(h)), image);
  ReleaseResource(h);
  if (!decoded || image.width > 32767 || image.height > 32767) {
    vx::SetResError(mapReadErr);
    return nullptr;
  }
  auto& slot = Loaded()[cursorID];
  if (!slot) slot = std::make_unique<Slot>();
  // The hot spot is the middle: the PNG carries none.
  slot->record = {cursorID,
                  {SInt16(image.height / 2), SInt16(image.width / 2)},
                  SInt16(image.width),
                  SInt16(image.height)};
  vx::SetResError(noErr);
  return &slot->master;
}

void SetCursor(const Cursor* cursor) {
  if (cursor) kit::TheSession().cursor = cursor->kitID;
}

void InitCursor() { kit::TheSession().cursor = 0; }

Cursor* GetQDGlobalsArrow(Cursor* arrow) {
  if (arrow) *arrow = {0, {1, 1}, 16, 16};
  return arrow;
}

OSStatus SetThemeCursor(ThemeCursor cursor) {
  if (cursor > 0x7FFF) return paramErr;
  kit::TheSession().cursor =
      cursor == kThemeArrowCursor ? 0 : kit::kThemeCursorBase + SInt32(cursor);
  return noErr;
}

namespace kit {

SInt32 CurrentCursor() { return TheSession().cursor; }

}  // namespace kit
