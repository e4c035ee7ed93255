// Text on any bytes: drawing, measuring, truncating, line breaking and theme
// text boxes stay within their buffers, truncation fits its width and 255
// bytes, and line breaking always moves on.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "platform/appearance/Appearance.h"
#include "platform/quickdraw/Offscreen.h"
#include "platform/quickdraw/QuickDraw.h"
#include "platform/quickdraw/Text.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 3) return 0;
  SInt16 textSize = SInt16(data[0] % 16);
  Style face = Style(data[1] & 0x7F);
  SInt16 mode = data[1] & 0x80 ? srcOr : srcXor;
  SInt16 width = SInt16(data[2]);
  data += 3;
  size -= 3;
  if (size > 2000) size = 2000;

  GWorldPtr world = nullptr;
  Rect bounds{0, 0, 40, 120};
  if (NewGWorld(&world, 32, &bounds, nullptr, nullptr, 0) != noErr) return 0;
  CGrafPtr savedPort;
  GDHandle savedDevice;
  GetGWorld(&savedPort, &savedDevice);
  SetGWorld(world, nullptr);
  TextSize(textSize);
  TextFace(face);
  TextMode(mode);

  MoveTo(-3, 12);
  DrawText(data, 0, SInt16(size));

  Str255 s;
  size_t n = size > 255 ? 255 : size;
  s[0] = UInt8(n);
  std::memcpy(s + 1, data, n);
  for (TruncCode where : {truncEnd, truncMiddle}) {
    Str255 t;
    std::memcpy(t, s, n + 1);
    SInt16 result = TruncString(width, t, where);
    if (result != smTruncErr && StringWidth(t) > width) std::abort();
    if (result == notTruncated && std::memcmp(t, s, n + 1) != 0) std::abort();
  }

  auto* text = reinterpret_cast<Ptr>(const_cast<uint8_t*>(data));
  SInt32 start = 0, length = SInt32(size);
  while (start < length) {
    Fixed w = Fixed(width) << 16;
    SInt32 offset = 1;
    StyledLineBreak(text, length, start, length, 0, &w, &offset);
    if (offset <= start || offset > length) std::abort();
    start = offset;
  }

  CFStringRef cf = CFStringCreateWithBytes(kCFAllocatorDefault, data, CFIndex(size),
                                           kCFStringEncodingUTF8, false);
  Point dims{0, width};
  GetThemeTextDimensions(cf, kThemeCurrentPortFont, kThemeStateActive, true, &dims, nullptr);
  Rect box{2, SInt16(-2), 38, SInt16(width)};
  DrawThemeTextBox(cf, kThemeSmallSystemFont, kThemeStateInactive, true, &box, teCenter, nullptr);
  CFRelease(cf);

  SetGWorld(savedPort, savedDevice);
  DisposeGWorld(world);
  return 0;
}
