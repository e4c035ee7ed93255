// The modern theme's control shapes, drawn anti-aliased where no exact
// pixels are prescribed: light rounded faces with a soft gradient, the
// accent blue for default buttons, checked boxes, chosen radio buttons and
// progress, and a focus ring in a lighter accent. The class library's
// controls lay their labels out around these shapes; every call draws into
// the current port in local coordinates, within its clip, and leaves the
// port's pen and colours as it found them.
#pragma once

#include "platform/MacTypes.h"
#include "platform/quickdraw/QuickDraw.h"

namespace kit::look {

constexpr RGBColor kAccent{0x0A0A, 0x6464, 0xDCDC};
constexpr RGBColor kAccentTop{0x4242, 0x9494, 0xFAFA};
constexpr RGBColor kAccentBottom{0x1414, 0x6E6E, 0xE6E6};
constexpr RGBColor kAccentEdge{0x0F0F, 0x5050, 0xB4B4};
constexpr RGBColor kFocus{0x7D7D, 0xAEAE, 0xF2F2};
constexpr RGBColor kWindow{0xECEC, 0xECEC, 0xECEC};
constexpr RGBColor kWindowInactive{0xF4F4, 0xF4F4, 0xF4F4};
constexpr RGBColor kEdge{0xA5A5, 0xA5A5, 0xA5A5};
constexpr RGBColor kEdgeDim{0xC8C8, 0xC8C8, 0xC8C8};
constexpr RGBColor kLabelDim{0x9898, 0x9898, 0x9898};
constexpr RGBColor kWhite{0xFFFF, 0xFFFF, 0xFFFF};
constexpr RGBColor kBlack{0, 0, 0};

// How a control shows: enabled in an active window, pressed while tracked.
struct ControlLook {
  bool enabled;
  bool pressed;
};

// The pixels a push button keeps around its face for the default ring or
// the focus ring; the label's room is the face, the same for every button,
// so a default button's label is never squeezed by its ring.
constexpr SInt16 kRingRoom = 2;
Rect PushButtonFace(const Rect& frame);
// The face and, for the default button, the accent ring outside it. The
// label goes on the face in LabelColour.
void DrawPushButton(const Rect& frame, ControlLook look, bool isDefault);
RGBColor PushButtonLabelColour(ControlLook look, bool isDefault);

// A check box or radio button's box (its square), with value 0 off, 1 on
// (a check mark, a dot) and anything above mixed (a dash).
void DrawCheckBoxMark(const Rect& box, SInt32 value, ControlLook look);
void DrawRadioMark(const Rect& box, SInt32 value, ControlLook look);

// A track of the frame, filled with the accent colour for the first filled
// pixels; an indeterminate bar shows diagonal accent stripes moved by phase
// pixels.
void DrawProgressTrack(const Rect& frame, long filled, bool enabled);
void DrawIndeterminateTrack(const Rect& frame, UInt32 phase, bool enabled);

// The rounded face of a popup button with the double arrow in a segment at
// its right end; LabelRoom is where its text goes.
void DrawPopupFace(const Rect& frame, ControlLook look);
Rect PopupLabelRoom(const Rect& frame);

// A scroll bar: a light track with a slim rounded thumb and small arrows
// in its end squares; an arrow points up or left when first is set.
void DrawScrollTrack(const Rect& frame, bool vertical);
void DrawScrollArrow(const Rect& square, bool vertical, bool first, bool enabled);
void DrawScrollThumb(const Rect& thumb, bool vertical);

// Tabs as one connected row of segments: row is the whole strip, segment
// one tab's part of it; the selected tab is in the accent colour.
void DrawTabSegment(const Rect& row, const Rect& segment, bool selected, ControlLook look);
RGBColor TabLabelColour(bool selected, ControlLook look);

// A focus ring of width pixels just inside r.
void DrawFocusRing(const Rect& r, SInt16 width);

}  // namespace kit::look
