// The automatic crop: a frame around the material on the preview, either the
// multi-crop engine's document or photographs over a whole preview, or the
// current crop shrunk by trimming uniform borders. The tool checks the result
// against the minimum crop and sets it, keeping a fixed output size's ratio.

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "core/advanced/CAdvMain.h"
#include "core/image/CImage.h"
#include "core/image/CropPolygon.h"
#include "core/mainwindow/CVellumixUI.h"
#include "core/uikit/CImageView.h"
#include "core/uikit/UIGuards.h"
#include "core/uikit/UUI.h"
#include "platform/quickdraw/QuickDraw.h"

namespace {

// How far a channel may lie from the border colour and still be border.
constexpr long kColourTolerance = 95;

// The three colour channels of a 32-bit pixel value, laid out as the image
// packs them: the fourth byte first, ignored.
void Channels(unsigned long inPixel, long outChannels[3]) {
  const UInt32 packed = UInt32(inPixel);
  UInt8 bytes[4];
  std::memcpy(bytes, &packed, 4);
  for (int k = 0; k < 3; ++k) outChannels[k] = bytes[k + 1];
}

unsigned long Packed(const long inChannels[3]) {
  const UInt8 bytes[4] = {0, UInt8(inChannels[0]), UInt8(inChannels[1]), UInt8(inChannels[2])};
  UInt32 packed;
  std::memcpy(&packed, bytes, 4);
  return packed;
}

UInt32 PixelAt(CImage* inImage, long inX, long inY) {
  return inImage->GetPixel(static_cast<unsigned long>(inX), static_cast<unsigned long>(inY), 1, 1);
}

// The preview's pixels as GetPixel answers them one by one, read a whole
// column (or row) of the image at a time: a scan works across a few
// neighbouring strips, so the last few read are kept.
class StripReader {
 public:
  StripReader(CImage* inImage, bool inColumns)
      : mImage(inImage),
        mColumns(inColumns),
        mWidth(inImage->GetWidth()),
        mHeight(inImage->GetHeight()) {}

  UInt32 operator()(long inX, long inY) {
    if (inX < 0 || inY < 0 || inX >= mWidth || inY >= mHeight) return PixelAt(mImage, inX, inY);
    const Strip& strip = StripAt(mColumns ? inX : inY);
    if (strip.pixels.empty()) return PixelAt(mImage, inX, inY);
    return strip.pixels[size_t(mColumns ? inY : inX)];
  }

 private:
  struct Strip {
    long index = -1;
    std::vector<UInt32> pixels;  // empty when the strip could not be read
  };

  const Strip& StripAt(long inIndex) {
    Strip* replaced = &mStrips[0];
    for (Strip& strip : mStrips) {
      if (strip.index == inIndex) return strip;
      if (strip.index < 0 ||
          std::labs(strip.index - inIndex) > std::labs(replaced->index - inIndex))
        replaced = &strip;
      if (replaced->index < 0) break;
    }
    replaced->index = inIndex;
    replaced->pixels.resize(size_t(mColumns ? mHeight : mWidth));
    const bool read =
        mColumns
            ? mImage->GetPixels(UInt32(inIndex), 0, 1, UInt32(mHeight), replaced->pixels.data())
            : mImage->GetPixels(0, UInt32(inIndex), UInt32(mWidth), 1, replaced->pixels.data());
    if (!read) replaced->pixels.clear();
    return *replaced;
  }

  CImage* mImage;
  bool mColumns;
  long mWidth, mHeight;
  Strip mStrips[4];
};

// How many of the eight neighbours of (x, y) are not near the border colour;
// column 0 and row 0 never count.
template <typename Pixels>
long NonBorderNeighbours(Pixels& inPixels, long inWidth, long inHeight, unsigned long inBorder,
                         long inX, long inY) {
  long count = 0;
  for (long dy = -1; dy <= 1; ++dy) {
    for (long dx = -1; dx <= 1; ++dx) {
      const long x = inX + dx, y = inY + dy;
      if ((dx == 0 && dy == 0) || x < 1 || x >= inWidth || y < 1 || y >= inHeight) continue;
      if (!IsNearColor(inPixels(x, y), inBorder)) ++count;
    }
  }
  return count;
}

Rect WholeLessOne(const CImage* inImage) {
  return Rect{0, 0, SInt16(inImage->GetHeight() - 1), SInt16(inImage->GetWidth() - 1)};
}

bool SameRect(const Rect& a, const Rect& b) {
  return a.top == b.top && a.left == b.left && a.bottom == b.bottom && a.right == b.right;
}

}  // namespace

Boolean IsNearColor(unsigned long inA, unsigned long inB) {
  long a[3], b[3];
  Channels(inA, a);
  Channels(inB, b);
  for (int k = 0; k < 3; ++k) {
    const long d = a[k] - b[k];
    if (d < -kColourTolerance || d > kColourTolerance) return false;
  }
  return true;
}

long CVellumixUI::NumberofNonBorderNeighbors(CImage* inImage, unsigned long inBorder, long inX,
                                             long inY) {
  auto pixels = [inImage](long x, long y) { return PixelAt(inImage, x, y); };
  return NonBorderNeighbours(pixels, inImage->GetWidth(), inImage->GetHeight(), inBorder, inX, inY);
}

long CVellumixUI::FindBorderColor(CImage* inImage, EnhImageSide inSide, unsigned long* outColour,
                                  Rect& inRect) {
  if (inImage->GetWidth() <= 3 || inImage->GetHeight() <= 3) return -1;
  // The strip is two rows or columns along the side, the left one read a
  // column in from the edge, and its mean divides by two pixels more than it
  // holds (a slightly darker measure). Both on purpose: the tool keeps
  // finding the crops it always found.
  long first, across, from, to;
  bool rows;
  switch (inSide) {
    case kSideTop:
      rows = true, first = inRect.top, from = inRect.left, to = inRect.right;
      break;
    case kSideBottom:
      rows = true, first = inRect.bottom - 2, from = inRect.left, to = inRect.right;
      break;
    case kSideRight:
      rows = false, first = inRect.right - 2, from = inRect.top, to = inRect.bottom;
      break;
    case kSideLeft:
    default:
      rows = false, first = inRect.left + 1, from = inRect.top, to = inRect.bottom;
      break;
  }
  const long divisor = 2 * (to - from) + 2;
  if (divisor <= 0) return -1;
  StripReader pixels(inImage, !rows);
  long sum[3] = {0, 0, 0};
  for (across = first; across < first + 2; ++across) {
    for (long along = from; along < to; ++along) {
      long c[3];
      Channels(rows ? pixels(along, across) : pixels(across, along), c);
      for (int k = 0; k < 3; ++k) sum[k] += c[k];
    }
  }
  long mean[3];
  for (int k = 0; k < 3; ++k) mean[k] = sum[k] / divisor;
  *outColour = Packed(mean);
  return 0;
}

long CVellumixUI::AutoCrop(CImage* inImage, Rect& ioRect) {
  if (!inImage) return 0;
  if (EmptyRect(&ioRect)) ioRect = WholeLessOne(inImage);
  const long width = inImage->GetWidth(), height = inImage->GetHeight();
  StripReader columns(inImage, true), rows(inImage, false);
  unsigned long border = 0;
  // Sides scanned column by column read columns, the others rows.
  auto content = [&](StripReader& pixels, long x, long y) {
    return !IsNearColor(pixels(x, y), border) &&
           NonBorderNeighbours(pixels, width, height, border, x, y) > 1;
  };
  // Each side is measured inside the rectangle as the sides before it left it.
  if (FindBorderColor(inImage, kSideLeft, &border, ioRect) == 0) {
    for (long x = ioRect.left, found = 0; !found && x < ioRect.right; ++x)
      for (long y = ioRect.top; !found && y < ioRect.bottom; ++y)
        if (content(columns, x, y)) found = 1, ioRect.left = SInt16(x);
  }
  if (FindBorderColor(inImage, kSideTop, &border, ioRect) == 0) {
    for (long y = ioRect.top, found = 0; !found && y < ioRect.bottom; ++y)
      for (long x = ioRect.left; !found && x < ioRect.right; ++x)
        if (content(rows, x, y)) found = 1, ioRect.top = SInt16(y);
  }
  if (FindBorderColor(inImage, kSideRight, &border, ioRect) == 0) {
    for (long x = ioRect.right - 1, found = 0; !found && x >= ioRect.left; --x)
      for (long y = ioRect.top; !found && y < ioRect.bottom; ++y)
        if (content(columns, x, y)) found = 1, ioRect.right = SInt16(x);
  }
  if (FindBorderColor(inImage, kSideBottom, &border, ioRect) == 0) {
    for (long y = ioRect.bottom - 1, found = 0; !found && y >= ioRect.top; --y)
      for (long x = ioRect.left; !found && x < ioRect.right; ++x)
        if (content(rows, x, y)) found = 1, ioRect.bottom = SInt16(y);
  }
  return 0;
}

long CVellumixUI::NewAutoCrop(Rect& ioRect) {
  CImage* image = mPreviewImage;
  if (!image) return 0;
  TArray<SPoly> polygons;
  OSErr result = image->DoBlockSelection(&polygons);
  // Several blocks: the photographs, led by the area that holds them all.
  if (polygons.GetCount() > 1) result = image->DoSearchOnImage(&polygons, nullptr);
  if (result != noErr || polygons.GetCount() == 0) {
    ioRect = WholeLessOne(image);
    return result;
  }
  if (IsRatioFixedMode() && polygons.GetCount() > 1) {
    // A fixed output size fits one photograph: the one nearest the origin.
    ArrayIndexT nearest = 2;
    double best = 0;
    for (ArrayIndexT i = 2; i <= polygons.GetCount(); ++i) {
      const TRect<double>& b = polygons[i].bounds;
      const double distance = std::sqrt(b.top * b.top + b.left * b.left);
      if (i == 2 || distance < best) nearest = i, best = distance;
    }
    const TRect<double>& b = polygons[nearest].bounds;
    auto cut = [](double v) { return SInt16(v < 0 ? 0 : ConvertCoord_<SInt16>(v)); };
    ioRect = Rect{cut(b.top), cut(b.left), cut(b.bottom), cut(b.right)};
  } else {
    ioRect = polygons[1].bounds;
  }
  return result;
}

Rect CVellumixUI::DoApplyAutoCrop(Rect inCrop) {
  CImage* image = mPreviewImage;
  if (!image) return Rect{0, 0, 0, 0};
  const Rect whole{0, 0, SInt16(image->GetHeight()), SInt16(image->GetWidth())};
  const bool isWhole = EmptyRect(&inCrop) || SameRect(inCrop, whole);
  // The preview frame moves only in zoomed mode.
  const SInt16 dh = SInt16(long(mPreviewFrameRect.left)), dv = SInt16(long(mPreviewFrameRect.top));
  Rect crop = inCrop;
  if (isWhole && !mZoomMode) {
    NewAutoCrop(crop);
  } else {
    OffsetRect(&crop, SInt16(-dh), SInt16(-dv));
    AutoCrop(image, crop);
  }
  OffsetRect(&crop, dh, dv);
  // An unchanged crop still shows the tool worked.
  if (SameRect(crop, inCrop)) InsetRect(&crop, 1, 1);
  return crop;
}

void CVellumixUI::OnAutoCropTool() {
  CImage* image = mPreviewImage;
  CImageView* view = GetImageView(true);
  if (!image || !view) return;
  Rect crop;
  view->GetCropRect(crop);
  crop = DoApplyAutoCrop(crop);

  long minDPI = 0;
  SDimension32 minSize{};
  GetMinCropSize(minDPI, minSize);
  const double scale = image->GetResolution() > 0 ? double(minDPI) / image->GetResolution() : 1;
  const bool fixed = IsRatioFixedMode();
  if ((crop.right - crop.left) * scale <= minSize.width ||
      (crop.bottom - crop.top) * scale <= minSize.height) {
    if (mZoomMode)
      crop = image->GetBounds();
    else if (fixed)
      crop = DoApplyAutoCrop(Rect{0, 0, 0, 0});
    else
      crop = Rect{0, 0, 0, 0};
  }

  CAdvMain* advanced = OutputAdvMain();
  if (fixed) {
    if (!advanced) return;
    TRect<double> ratioCrop(crop);
    advanced->CropAfterAdjustingRatio(ratioCrop, true, nullptr, true);
  } else if (advanced && UUI::GetValue(this, Fcc("KPro")) == 1) {
    {
      // Keeping proportions would bend the found crop to the old ratio.
      StDisableUpdate noUpdate(this);
      StHideItem hidden(this, Fcc("KPro"));
      advanced->OnKeepProportions(0, false, nullptr);
      view->SetCropRect(crop, true);
      advanced->OnKeepProportions(1, false, nullptr);
    }
    UpdatePort();
  } else {
    view->SetCropRect(crop, true);
  }
}
