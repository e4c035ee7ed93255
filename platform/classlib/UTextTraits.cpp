// The handles LoadTextTraits gives out are kept per id for the life of the
// process: kit state, used by the baton holder only.

#include "platform/classlib/UTextTraits.h"

#include <cstring>
#include <map>

#include "platform/memory/Memory.h"
#include "platform/quickdraw/QuickDraw.h"
#include "platform/resources/Resources.h"

namespace {

// The compiled 'Txtr': size, style, justification, mode and three colour
// channels (16-bit, big-endian each), then the font name as a Pascal string.
constexpr long kFixedBytes = 14;

bool ParseTraits(Handle h, TextTraitsRecord& out) {
  if (!h || !*h) return false;
  long size = GetHandleSize(h);
  const auto* p = reinterpret_cast<const UInt8*>(*h);
  // The order matters: the first test makes sure the length byte at offset 14 exists before the
  // second reads it. A name of 3 letters needs 14 + 1 + 3 = 18 bytes. Nothing is written to the
  // record until both pass.
  if (size < kFixedBytes + 1 || size < kFixedBytes + 1 + p[kFixedBytes]) return false;
  // Word k starts at byte 2 * k, high byte first, so bytes 0x00 0x0C read as 12 on any machine.
  // The colour is words 4 to 6, bytes 8 to 13.
  auto word = [p](int k) { return UInt16(p[2 * k] << 8 | p[2 * k + 1]); };
  out.size = SInt16(word(0));
  out.style = SInt16(word(1));
  out.justification = SInt16(word(2));
  out.mode = SInt16(word(3));
  out.color = {word(4), word(5), word(6)};
  std::memcpy(out.fontName, p + kFixedBytes, size_t(p[kFixedBytes]) + 1);
  // The resource holds the font's name only; the number is looked up at each load.
  GetFNum(out.fontName, &out.fontNumber);
  return true;
}

bool ReadTraits(ResIDT id, TextTraitsRecord& out) {
  if (id == Txtr_SystemFont) return false;
  return ParseTraits(GetResource(Fcc("Txtr"), id), out);
}

std::map<ResIDT, TextTraitsH>& Kept() {
  static std::map<ResIDT, TextTraitsH> kept;
  return kept;
}

}  // namespace

void UTextTraits::LoadSystemTraits(TextTraitsRecord& out) {
  out = TextTraitsRecord{};
  out.size = 0;
  out.style = normal;
  out.justification = teFlushDefault;
  out.mode = srcOr;
  out.color = {0, 0, 0};
  out.fontNumber = systemFont;
  out.fontName[0] = 0;
}

void UTextTraits::LoadTextTraits(ResIDT id, TextTraitsRecord& out) {
  if (!ReadTraits(id, out)) LoadSystemTraits(out);
}

TextTraitsH UTextTraits::LoadTextTraits(ResIDT id) {
  TextTraitsRecord traits;
  if (!ReadTraits(id, traits)) return nullptr;
  // A reference into the map, so the handle made below is kept by assigning to it. If NewHandle
  // fails, the entry stays null and the next call tries again.
  TextTraitsH& h = Kept()[id];
  if (!h) h = reinterpret_cast<TextTraitsH>(NewHandle(sizeof(TextTraitsRecord)));
  if (!h) return nullptr;
  **h = traits;
  return h;
}

SInt16 UTextTraits::SetPortTextTraits(ConstTextTraitsPtr traits) {
  TextTraitsRecord system;
  if (!traits) {
    LoadSystemTraits(system);
    // The record is declared outside this block because the pointer to it is used until the end of
    // the method.
    traits = &system;
  }
  TextFont(traits->fontNumber);
  TextSize(traits->size);
  TextFace(traits->style);
  TextMode(traits->mode);
  RGBForeColor(&traits->color);
  // The justification is not set on the port; the caller has to pass it on when drawing.
  return traits->justification;
}

SInt16 UTextTraits::SetPortTextTraits(ResIDT id) {
  TextTraitsRecord traits;
  LoadTextTraits(id, traits);
  return SetPortTextTraits(&traits);
}

RGBColor UTextTraits::SetTETextTraits(ResIDT id, TEHandle te) {
  TextTraitsRecord traits;
  LoadTextTraits(id, traits);
  // Without an edit record the colour is still answered.
  if (!te) return traits.color;
  TERec& r = **te;
  r.txFont = traits.fontNumber;
  r.txSize = traits.size;
  r.txFace = traits.style;
  // The metrics come from size and style alone. An ascent of 12, descent of 3 and leading of 1
  // give a line height of 16.
  kit::TextMetrics m = kit::MetricsFor(r.txSize, static_cast<Style>(traits.style));
  r.fontAscent = static_cast<SInt16>(m.ascent);
  r.lineHeight = static_cast<SInt16>(m.ascent + m.descent + m.leading);
  TESetAlignment(traits.justification, te);
  return traits.color;
}
