// Icon families: 'icns' resources hold one PNG each (compiled in by mkres);
// so do colour icons ('cicn').
// a pixel belongs to the icon where its alpha is 128 or more. Registered
// icons are kept by creator and type until unregistered.
//
// Module state: the registry is process-wide, used by the baton holder only.
#pragma once

#include "platform/MacTypes.h"
#include "platform/files/Files.h"

struct OpaqueIconRef;
using IconRef = OpaqueIconRef*;
using IconAlignmentType = SInt16;
using IconTransformType = SInt16;
using IconServicesUsageFlags = UInt32;

enum : IconTransformType {
  kTransformNone = 0,
  // Disabled: every colour channel halfway to white, (c + 255) / 2.
  kTransformDisabled = 1,
  // Selected: every colour channel halved, c / 2.
  kTransformSelected = 0x4000,
};

// Where an icon of its own size sits in the rectangle it is plotted in: the
// vertical place (1 centre, 2 top, 3 bottom) plus the horizontal one (4
// centre, 8 left, 12 right). None scales the icon to fill the rectangle.
enum : IconAlignmentType {
  kAlignNone = 0,
  kAlignVerticalCenter = 1,
  kAlignTop = 2,
  kAlignBottom = 3,
  kAlignHorizontalCenter = 4,
  kAlignAbsoluteCenter = 5,
  kAlignCenterTop = 6,
  kAlignCenterBottom = 7,
  kAlignLeft = 8,
  kAlignCenterLeft = 9,
  kAlignTopLeft = 10,
  kAlignBottomLeft = 11,
  kAlignRight = 12,
  kAlignCenterRight = 13,
  kAlignTopRight = 14,
  kAlignBottomRight = 15,
};

enum : OSErr {
  noSuchIconErr = -2582,
};

// Registers 'icns' resourceID under (creator, iconType). With a file the
// icon comes from that resource file, else from the current resource chain.
// Registering a pair again replaces its icon. Errors: paramErr without an
// output; the resource's error (resNotFound, mapReadErr for data that does
// not decode) with *theIconRef null.
OSErr RegisterIconRefFromResource(OSType creator, OSType iconType, const FSSpec* resourceFile,
                                  SInt16 resourceID, IconRef* theIconRef);
// Forgets the pair; noSuchIconErr when it was not registered. IconRefs
// handed out for it become invalid.
OSErr UnregisterIconRef(OSType creator, OSType iconType);
// The registered icon of the pair, or noSuchIconErr.
OSErr GetIconRef(SInt16 vRefNum, OSType creator, OSType iconType, IconRef* theIconRef);
// Draws the icon scaled onto rect in the current port through its clip, only
// where the icon's mask is set. The alignment and usage flags are ignored
// (the icon fills rect). A null icon draws nothing (noErr); a transform
// other than the three above throws kit::Unsupported naming it.
OSErr PlotIconRef(const Rect* rect, IconAlignmentType align, IconTransformType transform,
                  IconServicesUsageFlags usage, IconRef icon);

// Icon suites: a handle holding the data of 'icns' theResID from the
// resource chain (one PNG serves every size, so the selector is ignored).
// Errors: paramErr without an output; the resource's error, or mapReadErr
// for data that does not decode, with *theIconSuite null.
using IconSelectorValue = UInt32;
enum : IconSelectorValue { kSelectorAllAvailableData = 0xFFFFFFFF };
OSErr GetIconSuite(Handle* theIconSuite, SInt16 theResID, IconSelectorValue selector);
// As PlotIconRef; a null suite draws nothing, data that does not decode is
// mapReadErr.
OSErr PlotIconSuite(const Rect* rect, IconAlignmentType align, IconTransformType transform,
                    Handle theIconSuite);
// Frees the suite (null is ignored).
OSErr DisposeIconSuite(Handle theIconSuite, Boolean disposeData);

// Colour icons: 'cicn' resources hold one PNG each. GetCIcon answers null
// (ResError resNotFound, or mapReadErr for data that does not decode) when
// there is none; the caller frees the icon with DisposeCIcon.
struct CIcon;
using CIconHandle = CIcon**;
CIconHandle GetCIcon(SInt16 iconID);
// Draws the icon scaled onto rect where its alpha is 128 or more.
void PlotCIcon(const Rect* rect, CIconHandle icon);
// As PlotCIcon, with an alignment and a transform. With an alignment other
// than none the icon keeps its own size (shrunk, keeping its proportions,
// when rect is smaller) and sits in rect where the alignment says, centred
// parts rounded toward the top left. Errors: paramErr for a null icon or
// rect, mapReadErr for data that does not decode; a transform other than
// the three above throws kit::Unsupported naming it.
OSErr PlotCIconHandle(const Rect* rect, IconAlignmentType align, IconTransformType transform,
                      CIconHandle icon);
void DisposeCIcon(CIconHandle icon);

namespace kit {
// {0, 0, height, width} of a colour icon; empty for null.
void GetCIconBounds(CIconHandle icon, Rect* bounds);
}  // namespace kit

// Whether the point (in the coordinates of rect) hits the icon as
// PlotIconRef places it in rect: a pixel of its mask (alpha 128 or more).
// The alignment and usage flags are ignored; a null icon or rect, or an
// empty rect, is never hit.
Boolean PtInIconRef(const Point* testPt, const Rect* iconRect, IconAlignmentType align,
                    IconServicesUsageFlags usage, IconRef icon);
