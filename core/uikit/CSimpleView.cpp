/*
 * Draws a titled box from geometry worked out afresh on each pass from the local frame and the
 * title's width, so a resize or a new title leaves nothing stale. MakeOutline joins tab, band,
 * content and strip into one region, which DrawSelf uses for the shadow, as the clip that rounds
 * the plain rectangles, and for the grey veil. Changes of title or state only ask for a redraw.
 */
#include "core/uikit/CSimpleView.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "core/uikit/StOffscreen.h"
#include "platform/classlib/LStream.h"
#include "platform/classlib/UDrawingState.h"
#include "platform/classlib/UTextDrawing.h"
#include "platform/classlib/UTextTraits.h"
#include "platform/quickdraw/Text.h"

namespace {

constexpr SInt16 kTabCornerRadius = 10;  // quarter circles of 20-pixel ovals
constexpr SInt16 kCornerRadius = 4;
constexpr SInt16 kTitleMargin = CSimpleView::kTabExtra / 2;

const RGBColor kBlack{0, 0, 0};
const RGBColor kWhite{0xFFFF, 0xFFFF, 0xFFFF};

// How far row `row` (0 at the rounded edge) of a corner of radius r stays
// clear of the side: pixel centres outside the circle are cut.
SInt16 CornerInset(SInt16 r, SInt16 row) {
  // Measures from the row's centre to the circle's centre. For radius 4, row 0 has dy 3.5 and half
  // 1.94, so 1.56 rounds up to an inset of 2; the next rows give 1, 0 and 0.
  const double dy = r - row - 0.5;
  const double half = std::sqrt(double(r) * r - dy * dy);
  return SInt16(std::max(0.0, std::ceil(r - half - 0.5)));
}

// A rectangle with the chosen corners rounded to radius r.
void AddRoundedRect(RgnHandle ioRegion, const Rect& r, SInt16 radius, bool topLeft, bool topRight,
                    bool bottomLeft, bool bottomRight) {
  // An empty part adds nothing, which lets MakeOutline pass a content area with no height.
  if (r.right <= r.left || r.bottom <= r.top) return;
  const SInt16 height = SInt16(r.bottom - r.top);
  StRegion row;
  for (SInt16 v = r.top; v < r.bottom; ++v) {
    const SInt16 fromTop = SInt16(v - r.top), fromBottom = SInt16(height - 1 - fromTop);
    SInt16 left = r.left, right = r.right;
    if (fromTop < radius) {
      if (topLeft) left = SInt16(r.left + CornerInset(radius, fromTop));
      if (topRight) right = SInt16(r.right - CornerInset(radius, fromTop));
    }
    if (fromBottom < radius) {
      // In a shape lower than two radii, one row can belong to a top and a bottom corner; the
      // larger inset wins.
      if (bottomLeft) left = std::max(left, SInt16(r.left + CornerInset(radius, fromBottom)));
      if (bottomRight) right = std::min(right, SInt16(r.right - CornerInset(radius, fromBottom)));
    }
    SetRectRgn(row, left, v, right, SInt16(v + 1));
    UnionRgn(ioRegion, row, ioRegion);
  }
}

// Used for both measuring and drawing, so the tab fits the title as it is drawn.
void SetBoldTitleFont() {
  TextFont(systemFont);
  TextSize(0);
  TextFace(bold);
}

// Blends toward colour by weight over the region.
void BlendRegion(RgnHandle region, UInt16 weight, const RGBColor& colour) {
  // The weight is a fraction of 0xFFFF, the same for each colour channel: 0x4444 is 4/15, so about
  // 27 percent of the colour is mixed in.
  const RGBColor op{weight, weight, weight};
  OpColor(&op);
  RGBForeColor(&colour);
  PenMode(blend);
  PaintRgn(region);
  PenNormal();
}

}  // namespace

CSimpleView::CSimpleView(LStream* inStream) : LView(inStream) {
  *inStream >> mBandColor.red >> mBandColor.green >> mBandColor.blue;
  inStream->ReadPString(mTitle);
}

CSimpleView::~CSimpleView() = default;

StringPtr CSimpleView::GetDescriptor(Str255 outDescriptor) const {
  std::memcpy(outDescriptor, mTitle, size_t(mTitle[0]) + 1);
  return outDescriptor;
}

void CSimpleView::SetDescriptor(ConstStringPtr inDescriptor) {
  // A null title leaves the old one in place.
  if (!inDescriptor) return;
  std::memcpy(mTitle, inDescriptor, size_t(inDescriptor[0]) + 1);
  Refresh();
}

void CSimpleView::ApplyForeAndBackColors() const {
  RGBForeColor(&kBlack);
  RGBBackColor(&kWhite);
}

void CSimpleView::CalcDrawFrame(Rect& outFrame) const {
  CalcLocalFrameRect(outFrame);
  // Takes 2 pixels off the right and bottom, so a frame of 200 by 100 draws in 198 by 98. The
  // limits keep a frame smaller than the shadow from turning inside out.
  outFrame.right = SInt16(std::max(outFrame.left, SInt16(outFrame.right - kShadow)));
  outFrame.bottom = SInt16(std::max(outFrame.top, SInt16(outFrame.bottom - kShadow)));
}

void CSimpleView::CalcTitleTab(Rect& outTab) const {
  Rect frame;
  CalcDrawFrame(frame);
  SInt16 width;
  {
    // The inner block restores the caller's text settings as soon as the width is known.
    StTextState savedText;
    SetBoldTitleFont();
    width = SInt16(StringWidth(mTitle) + kTabExtra);
  }
  // A title 80 wide gives a tab of 140, cut off at the frame's right edge if that is nearer.
  outTab = {frame.top, frame.left, SInt16(frame.top + kTabHeight),
            SInt16(std::min<SInt32>(frame.left + width, frame.right))};
}

void CSimpleView::MakeOutline(RgnHandle outline) const {
  Rect frame, tab;
  CalcDrawFrame(frame);
  CalcTitleTab(tab);
  // The region is built by unions, so it must start empty. For a frame from 0 to 98, the tab
  // covers rows 0 to 18, the band to 24, the content to 92 and the strip to 98.
  SetEmptyRgn(outline);
  AddRoundedRect(outline, tab, kTabCornerRadius, true, true, false, false);
  const Rect band{tab.bottom, frame.left, SInt16(frame.top + kBandHeight), frame.right};
  AddRoundedRect(outline, band, kCornerRadius, false, true, false, false);
  const Rect content{band.bottom, frame.left, SInt16(frame.bottom - kStripHeight), frame.right};
  AddRoundedRect(outline, content, 0, false, false, false, false);
  // In a low box the content's bottom lies above its top; the strip then starts under the band.
  // With a height of 26 the content would run from 24 to 20, and the strip takes 24 to 26.
  const Rect strip{std::max(content.top, content.bottom), frame.left, frame.bottom, frame.right};
  AddRoundedRect(outline, strip, kCornerRadius, false, false, true, true);
}

void CSimpleView::DrawSelf() {
  Rect local, frame;
  CalcLocalFrameRect(local);
  CalcDrawFrame(frame);
  if (EmptyRect(&local)) return;
  StColorPenState savedColors;
  StTextState savedText;
  if (LView* super = GetSuperView()) super->ApplyForeAndBackColors();
  StRegion outline;
  MakeOutline(outline);
  StOffscreen offscreen(local, 32);

  const bool lively = IsEnabled() && IsActive();
  if (lively) {
    // Drawn before the clip is set, since the shadow lies outside the outline. The first pass is
    // offset by 2 pixels and the second, darker one by 1, so the shadow fades outward.
    StRegion shadow(outline.Get());
    OffsetRgn(shadow, kShadow, kShadow);
    BlendRegion(shadow, 0x2222, kBlack);
    OffsetRgn(shadow, -1, -1);
    BlendRegion(shadow, 0x4444, kBlack);
  }

  // From here the square rectangles come out with rounded corners, and of the band's upper 18 rows
  // only the tab shows.
  StClipRgnState clip(outline.Get());
  ApplyForeAndBackColors();
  EraseRect(&frame);
  RGBForeColor(&mBandColor);
  const Rect band{frame.top, frame.left, SInt16(frame.top + kBandHeight), frame.right};
  PaintRect(&band);
  const Rect strip{SInt16(frame.bottom - kStripHeight), frame.left, frame.bottom, frame.right};
  PaintRect(&strip);

  Rect tab;
  CalcTitleTab(tab);
  SetBoldTitleFont();
  RGBForeColor(&kWhite);
  // srcOr paints only the letters and leaves the band colour between them.
  TextMode(srcOr);
  const Rect title{SInt16(tab.top + 1), SInt16(tab.left + kTitleMargin), tab.bottom,
                   SInt16(tab.right - kTitleMargin)};
  UTextDrawing::DrawTruncatedWithJust(mTitle, title, teCenter);

  // The veil comes last so that it also greys the title; 0x8888 mixes in 8/15 of light grey.
  if (!lively) BlendRegion(outline, 0x8888, RGBColor{0xEEEE, 0xEEEE, 0xEEEE});
}

// Each change shows only while the other state lets the box look lively.
void CSimpleView::ActivateSelf() {
  if (IsEnabled()) Refresh();
}

void CSimpleView::DeactivateSelf() {
  if (IsEnabled()) Refresh();
}

void CSimpleView::EnableSelf() {
  if (IsActive()) Refresh();
}

void CSimpleView::DisableSelf() {
  if (IsActive()) Refresh();
}
