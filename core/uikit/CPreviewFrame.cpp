/*
 * Paints a view from the outside in, one pixel ring at a time: bevel or window background, then a
 * line, then the grey ground around the visible panes of the image area. How the outer ring and
 * the line look depends on the active and enabled states together, so the four state hooks only
 * ask for a redraw and DrawSelf works out the look afresh.
 */
#include "core/uikit/CPreviewFrame.h"

#include "platform/appearance/Appearance.h"
#include "platform/classlib/UDrawingState.h"
#include "platform/quickdraw/Ports.h"

namespace {

constexpr RGBColor kBlack{0, 0, 0};
constexpr RGBColor kWhite{0xFFFF, 0xFFFF, 0xFFFF};
constexpr RGBColor kBevelDark{0x8888, 0x8888, 0x8888};
constexpr RGBColor kBevelCorner{0xBBBB, 0xBBBB, 0xBBBB};
constexpr RGBColor kDimLine{0x5555, 0x5555, 0x5555};
constexpr RGBColor kGround{0xAAAA, 0xAAAA, 0xAAAA};
constexpr RGBColor kShadow{0x8888, 0x8888, 0x8888};

}  // namespace

CPreviewFrame::CPreviewFrame(LStream* inStream) : LView(inStream) {}

void CPreviewFrame::ApplyForeAndBackColors() const {
  SetThemeBackground(kThemeBrushWhite, 32, true);
  // The explicit colours come after the theme brush, so they are the ones left in the port.
  RGBForeColor(&kBlack);
  RGBBackColor(&kGround);
}

void CPreviewFrame::GetForeAndBackColors(RGBColor* outFore, RGBColor* outBack) const {
  if (outFore) *outFore = kBlack;
  if (outBack) *outBack = kGround;
}

void CPreviewFrame::ActivateSelf() {
  // A disabled frame looks the same active or inactive, so a change of one state needs a redraw
  // only while the other is on.
  if (IsEnabled()) Refresh();
}

void CPreviewFrame::DeactivateSelf() {
  if (IsEnabled()) Refresh();
}

void CPreviewFrame::EnableSelf() {
  if (IsActive()) Refresh();
}

void CPreviewFrame::DisableSelf() {
  if (IsActive()) Refresh();
}

void CPreviewFrame::DrawSelf() {
  StColorPenState savedPen;
  StColorPenState::Normalize();
  Rect f;
  CalcLocalFrameRect(f);

  RGBColor line = kBlack;
  if (IsActive() && IsEnabled()) {
    RGBForeColor(&kBevelDark);
    // The two strokes leave two corner pixels for the blend colour. In a frame 100 wide and 50
    // high at the origin, dark runs from (0,48) over (0,0) to (98,0) and white from (1,49) over
    // (99,49) to (99,1), which leaves (99,0) and (0,49).
    MoveTo(f.left, SInt16(f.bottom - 2));
    LineTo(f.left, f.top);
    LineTo(SInt16(f.right - 2), f.top);
    RGBForeColor(&kWhite);
    MoveTo(SInt16(f.left + 1), SInt16(f.bottom - 1));
    LineTo(SInt16(f.right - 1), SInt16(f.bottom - 1));
    LineTo(SInt16(f.right - 1), SInt16(f.top + 1));
    UGraphicUtils::PaintColorPixel(SInt16(f.right - 1), f.top, kBevelCorner);
    UGraphicUtils::PaintColorPixel(f.left, SInt16(f.bottom - 1), kBevelCorner);
  } else {
    // The window shows through the outer ring.
    StRegion ring(f);
    Rect inner = f;
    InsetRect(&inner, 1, 1);
    StRegion innerRgn(inner);
    ring -= innerRgn;
    StColorState savedColors;
    // The erase uses the superview's background, so its colours must be set first; savedColors
    // restores the port's own at the end of this block.
    if (LView* super = GetSuperView()) super->ApplyForeAndBackColors();
    EraseRgn(ring);
    line = kDimLine;
  }
  InsetRect(&f, 1, 1);
  RGBForeColor(&line);
  FrameRect(&f);
  InsetRect(&f, 1, 1);

  // The grey ground goes around the panes shown in the image area.
  auto* area = dynamic_cast<LView*>(FindPaneByID(kImageAreaID));
  {
    StRegion ground(f);
    if (area) {
      for (ArrayIndexT i = 1; i <= area->CountPanes(); ++i) {
        LPane* pane = area->GetSubPanes()[i];
        // A hidden pane is not cut out, so the ground also fills its place.
        if (!pane->IsVisible()) continue;
        StRegion covered(kit::FrameIn(pane, this));
        ground -= covered;
      }
    }
    RGBForeColor(&kGround);
    PaintRgn(ground);
  }

  LPane* scroller = FindPaneByID(kImageScrollerID);
  if (area && scroller && scroller->IsVisible()) {
    Rect e = kit::FrameIn(area, this);
    InsetRect(&e, -1, -1);
    RGBForeColor(&line);
    FrameRect(&e);
    // The pen hangs below and right of its path: a shadow three wide.
    PenSize(3, 3);
    RGBForeColor(&kShadow);
    // With an area frame from (10,10) to (110,60), the strokes cover rows 60 to 62 from column 13
    // and columns 110 to 112 from row 13.
    MoveTo(SInt16(e.left + 3), e.bottom);
    LineTo(e.right, e.bottom);
    MoveTo(e.right, SInt16(e.top + 3));
    LineTo(e.right, e.bottom);
  }
}
