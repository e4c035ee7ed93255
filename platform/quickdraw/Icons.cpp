/*
 * Loads icons stored as PNG resources, draws them into a rectangle and tests points against them.
 * Registered icons are decoded once and kept as pixels in a registry that owns them, while suites
 * and colour icons are handles to a copy of the PNG bytes, decoded again at each use. Both kinds
 * end in DrawTransformed or directly in kit::DrawImage, and only PlotCIconHandle places an icon by
 * its alignment. Reading an icon from a named file switches the current resource file for a moment
 * and then puts the former one back.
 */
#include "platform/quickdraw/Icons.h"

#include <cstring>
#include <map>
#include <memory>
#include <string>

#include "platform/events/KitErrors.h"
#include "platform/memory/Memory.h"
#include "platform/quickdraw/Pictures.h"
#include "platform/quickdraw/Png.h"
#include "platform/resources/Resources.h"

// An IconRef is a plain pointer to one of these: owned by the registry, or a temporary on the
// stack in PlotIconSuite.
struct OpaqueIconRef {
  kit::PngImage image;
};

namespace {

// Registered icons by creator and type (process-wide; see the header).
std::map<std::pair<OSType, OSType>, std::unique_ptr<OpaqueIconRef>>& Registry() {
  // The icons are held by pointer, so an IconRef stays valid while other pairs come and go.
  static std::map<std::pair<OSType, OSType>, std::unique_ptr<OpaqueIconRef>> icons;
  return icons;
}

// The icon's data from the file, or from the chain without one.
OSErr ReadIcon(const FSSpec* file, SInt16 id, kit::PngImage& image) {
  SInt16 saved = CurResFile();
  SInt16 ref = -1;
  bool opened = false;
  if (file) {
    ref = FSpOpenResFile(file, fsRdPerm);
    // A failed open must not pass for success, so fnfErr stands in when ResError has nothing to
    // report.
    if (ref == -1) return ResError() != noErr ? ResError() : OSErr(fnfErr);
    // A file that was open already (the framework's own) stays open, and
    // only opening it makes it current.
    opened = ref != saved && CurResFile() == ref;
    // Makes a file that was already open current too. It has to follow the test above, which could
    // not tell a fresh open from an old one afterwards.
    UseResFile(ref);
  }
  // With a file, only that file is searched, so an icon of the same id elsewhere in the chain
  // cannot take its place.
  Handle h = ref == -1 ? GetResource(Fcc("icns"), id) : Get1Resource(Fcc("icns"), id);
  OSErr err = noErr;
  if (!h)
    err = ResError() != noErr ? ResError() : OSErr(resNotFound);
  else if (!kit::DecodePNG(reinterpret_cast<const UInt8*>(*h), size_t(GetHandleSize(h)), image))
    err = mapReadErr;
  // Released before its file is closed, since closing a resource file disposes of the resources
  // loaded from it; the pixels are already in image.
  if (h) ReleaseResource(h);
  if (opened) CloseResFile(ref);
  // Runs after a failed read as well, so the caller's current file is kept.
  UseResFile(saved);
  return err;
}

}  // namespace

OSErr RegisterIconRefFromResource(OSType creator, OSType iconType, const FSSpec* resourceFile,
                                  SInt16 resourceID, IconRef* theIconRef) {
  if (!theIconRef) return paramErr;
  *theIconRef = nullptr;
  // The icon is read before the registry is touched, so a failure leaves an earlier registration
  // of the pair in place.
  auto icon = std::make_unique<OpaqueIconRef>();
  OSErr err = ReadIcon(resourceFile, resourceID, icon->image);
  if (err != noErr) return err;
  *theIconRef = icon.get();
  // Replacing an entry destroys the old icon, so IconRefs handed out earlier for this pair must no
  // longer be used.
  Registry()[{creator, iconType}] = std::move(icon);
  return noErr;
}

OSErr UnregisterIconRef(OSType creator, OSType iconType) {
  // For a map, erase answers how many entries went: 1 when the pair was there, 0 when not.
  return Registry().erase({creator, iconType}) ? OSErr(noErr) : OSErr(noSuchIconErr);
}

OSErr GetIconRef(SInt16, OSType creator, OSType iconType, IconRef* theIconRef) {
  if (!theIconRef) return paramErr;
  auto it = Registry().find({creator, iconType});
  *theIconRef = it == Registry().end() ? nullptr : it->second.get();
  return *theIconRef ? OSErr(noErr) : OSErr(noSuchIconErr);
}

namespace {

void CheckTransform(IconTransformType transform) {
  // Whole values are compared, not bits: selected and disabled together, 0x4001, throws.
  if (transform != kTransformNone && transform != kTransformDisabled &&
      transform != kTransformSelected)
    throw kit::Unsupported("icon transform " + std::to_string(transform));
}

void DrawTransformed(const kit::PngImage& image, const Rect* rect, IconTransformType transform) {
  if (transform == kTransformNone) {
    kit::DrawImage(image, rect);
    return;
  }
  // Works on a copy, because the image may belong to the registry and be plotted again
  // untransformed.
  kit::PngImage looks = image;
  // Steps pixel by pixel and leaves the fourth byte, alpha, alone, so the shape does not change. A
  // channel of 100 becomes 177 disabled and 50 selected.
  for (size_t k = 0; k < looks.rgba.size(); k += 4)
    for (size_t c = k; c < k + 3; ++c)
      looks.rgba[c] = transform == kTransformDisabled ? UInt8((looks.rgba[c] + 255) / 2)
                                                      : UInt8(looks.rgba[c] / 2);
  kit::DrawImage(looks, rect);
}

// Places one extent of `size` in [low, high) by the alignment's part for that
// axis: 1 centre, 2 the low end, 3 the high end (0 is never asked).
void Place(int part, int size, SInt16 low, SInt16 high, SInt16& from, SInt16& to) {
  // For low 10, high 42 and size 16 the room is 32: centred gives 18 to 34, the low end 10 to 26,
  // the high end 26 to 42.
  int room = high - low;
  int start = part == 2 ? 0 : part == 3 ? room - size : (room - size) / 2;
  from = static_cast<SInt16>(low + start);
  to = static_cast<SInt16>(from + size);
}

// The icon's rectangle inside rect for an alignment other than none.
Rect Aligned(const kit::PngImage& image, const Rect& rect, IconAlignmentType align) {
  int width = static_cast<int>(image.width), height = static_cast<int>(image.height);
  int roomW = rect.right - rect.left, roomH = rect.bottom - rect.top;
  if (width > roomW || height > roomH) {
    // Shrunk by the tighter side, keeping the proportions.
    if (static_cast<long>(width) * roomH > static_cast<long>(height) * roomW) {
      // A 64 x 32 icon in a 32 x 32 rectangle compares 2048 with 1024, so the width is the tighter
      // side and the icon becomes 32 x 16.
      height = static_cast<int>(static_cast<long>(height) * roomW / width);
      width = roomW;
    } else {
      // Equal proportions come here too: 64 x 64 in 32 x 32 becomes 32 x 32.
      width = static_cast<int>(static_cast<long>(width) * roomH / height);
      height = roomH;
    }
  }
  // The low two bits hold the vertical part and the next two the horizontal one: 14 splits into 2,
  // top, and 3, right.
  int vertical = align & 3;
  int horizontal = (align >> 2) & 3;
  Rect r;
  // A part left at 0 counts as centred, so kAlignTop alone centres the icon across.
  Place(vertical ? vertical : 1, height, rect.top, rect.bottom, r.top, r.bottom);
  Place(horizontal ? horizontal : 1, width, rect.left, rect.right, r.left, r.right);
  return r;
}

}  // namespace

OSErr PlotIconRef(const Rect* rect, IconAlignmentType, IconTransformType transform,
                  IconServicesUsageFlags, IconRef icon) {
  // Checked before the null test, so an unsupported transform throws even when there is nothing to
  // draw.
  CheckTransform(transform);
  if (!icon || !rect) return noErr;
  DrawTransformed(icon->image, rect, transform);
  return noErr;
}

namespace {

// Copies the resource's data into a handle of its own once it decodes.
OSErr ReadIconData(ResType type, SInt16 id, Handle* out) {
  *out = nullptr;
  Handle h = GetResource(type, id);
  if (!h) return ResError() != noErr ? ResError() : OSErr(resNotFound);
  Size size = GetHandleSize(h);
  // Decoded just to check the data; the pixels are dropped and the caller gets the PNG bytes.
  kit::PngImage image;
  OSErr err = noErr;
  if (!kit::DecodePNG(reinterpret_cast<const UInt8*>(*h), size_t(size), image)) {
    err = mapReadErr;
  } else {
    *out = NewHandle(size);
    if (*out)
      std::memcpy(**out, *h, size_t(size));
    else
      err = memFullErr;
  }
  // The copy is complete here, so the caller's handle does not depend on the resource or its file.
  ReleaseResource(h);
  return err;
}

bool DecodeHandle(Handle h, kit::PngImage& image) {
  return h && kit::DecodePNG(reinterpret_cast<const UInt8*>(*h), size_t(GetHandleSize(h)), image);
}

}  // namespace

OSErr GetIconSuite(Handle* theIconSuite, SInt16 theResID, IconSelectorValue) {
  if (!theIconSuite) return paramErr;
  return ReadIconData(Fcc("icns"), theResID, theIconSuite);
}

OSErr PlotIconSuite(const Rect* rect, IconAlignmentType align, IconTransformType transform,
                    Handle theIconSuite) {
  if (!theIconSuite) return noErr;
  // Lives on the stack for this call, which suffices because PlotIconRef does not keep the
  // pointer.
  OpaqueIconRef icon;
  if (!DecodeHandle(theIconSuite, icon.image)) return mapReadErr;
  return PlotIconRef(rect, align, transform, 0, &icon);
}

OSErr DisposeIconSuite(Handle theIconSuite, Boolean) {
  DisposeHandle(theIconSuite);
  return noErr;
}

CIconHandle GetCIcon(SInt16 iconID) {
  Handle h = nullptr;
  OSErr err = ReadIconData(Fcc("cicn"), iconID, &h);
  // Set on success too, so ResError then reads noErr rather than an older error.
  vx::SetResError(err);
  return reinterpret_cast<CIconHandle>(h);
}

void PlotCIcon(const Rect* rect, CIconHandle icon) {
  kit::PngImage image;
  // Has no result to report through: a null argument or undecodable data simply draws nothing.
  if (rect && DecodeHandle(reinterpret_cast<Handle>(icon), image)) kit::DrawImage(image, rect);
}

OSErr PlotCIconHandle(const Rect* rect, IconAlignmentType align, IconTransformType transform,
                      CIconHandle icon) {
  CheckTransform(transform);
  if (!rect || !icon) return paramErr;
  kit::PngImage image;
  if (!DecodeHandle(reinterpret_cast<Handle>(icon), image)) return mapReadErr;
  // An icon without width or height has no proportions to keep, so it skips Aligned.
  if (align == kAlignNone || image.width == 0 || image.height == 0) {
    DrawTransformed(image, rect, transform);
  } else {
    Rect at = Aligned(image, *rect, align);
    DrawTransformed(image, &at, transform);
  }
  return noErr;
}

void DisposeCIcon(CIconHandle icon) { DisposeHandle(reinterpret_cast<Handle>(icon)); }

namespace kit {

void GetCIconBounds(CIconHandle icon, Rect* bounds) {
  if (!bounds) return;
  *bounds = {0, 0, 0, 0};
  PngImage image;
  // Finding the size takes a full decode; when that fails, the empty rectangle set above remains.
  if (DecodeHandle(reinterpret_cast<Handle>(icon), image))
    *bounds = {0, 0, SInt16(image.height), SInt16(image.width)};
}

}  // namespace kit

Boolean PtInIconRef(const Point* testPt, const Rect* iconRect, IconAlignmentType,
                    IconServicesUsageFlags, IconRef icon) {
  if (!testPt || !iconRect || !icon) return false;
  const kit::PngImage& image = icon->image;
  const SInt32 dw = iconRect->right - iconRect->left, dh = iconRect->bottom - iconRect->top;
  const SInt32 x = testPt->h - iconRect->left, y = testPt->v - iconRect->top;
  // The right and bottom edges lie outside. Rejecting empty rectangles here also keeps the
  // divisions below from dividing by zero.
  if (dw <= 0 || dh <= 0 || x < 0 || y < 0 || x >= dw || y >= dh) return false;
  if (image.width <= 0 || image.height <= 0) return false;
  // The source pixel the drawing maps onto this one.
  const SInt64 sx = SInt64(x) * image.width / dw, sy = SInt64(y) * image.height / dh;
  // Alpha is the fourth byte of a pixel: column 10 of row 10 in an image 32 wide is pixel 330, its
  // alpha byte 1323.
  return image.rgba[size_t((sy * image.width + sx) * 4 + 3)] >= 128;
}
