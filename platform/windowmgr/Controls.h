// System controls as models. A control belongs to a class-library control
// pane (LControlPane) through its implementation; the kit keeps, per
// control, its kind and its event target (whose parent is its window's).
// Where it lies and whether it is hit is asked of the pane.
//
// Each control also keeps the data its owner sets by tag (SetControlData):
// bytes per part and tag, answered back as they were given. A popup's menu
// is held, not owned: whoever handed it over disposes of it.
#pragma once

#include "platform/MacTypes.h"
#include "platform/events/CarbonEvents.h"
#include "platform/quickdraw/Icons.h"
#include "platform/windowmgr/Menus.h"
#include "platform/windowmgr/Windows.h"

using ControlHandle = ControlRef;
using ControlPartCode = SInt16;

enum : ControlPartCode {
  kControlNoPart = 0,
  kControlEntireControl = 0,
  kControlMenuPart = 2,
  kControlUpButtonPart = 20,
  kControlDownButtonPart = 21,
  kControlButtonPart = 10,
  kControlCheckBoxPart = 11,
  kControlRadioButtonPart = 12,
  kControlPageUpPart = 22,
  kControlPageDownPart = 23,
  kControlIndicatorPart = 129,
};

// Control definitions by their procedure numbers, as layouts give them.
enum : SInt16 {
  kControlBevelButtonSmallBevelProc = 32,
  kControlBevelButtonNormalBevelProc = 33,
  kControlBevelButtonLargeBevelProc = 34,
  kControlProgressBarProc = 80,
  kControlLittleArrowsProc = 96,
  kControlTabLargeProc = 128,  // 128 to 135: large and small tabs, north, south, east, west
  kControlTabSmallProc = 129,
  kControlTabLastProc = 135,
  kControlEditTextProc = 272,
  kControlStaticTextProc = 288,
  kControlIconRefNoTrackProc = 325,
  kControlPushButtonProc = 368,
  kControlCheckBoxProc = 369,
  kControlRadioButtonProc = 370,
  kControlScrollBarLiveProc = 386,
  // Popups add variation bits 0-3 (fixed width 1, resource menu 4, window
  // font 8) to this number.
  kControlPopupButtonProc = 400,
};

// Errors of the control data calls.
enum : OSErr {
  errDataNotSupported = -30581,
  errInvalidPartCode = -30588,
  errDataSizeMismatch = -30591,
};

using ControlContentType = SInt16;
enum : ControlContentType {
  kControlContentTextOnly = 0,
  kControlContentIconSuiteRes = 1,
  kControlContentCIconRes = 2,
  kControlContentPictRes = 3,
  kControlContentIconSuiteHandle = 129,
  kControlContentCIconHandle = 130,
  kControlContentPictHandle = 131,
  kControlContentIconRef = 132,
};

struct Picture;

// What an icon or bevel control shows: a resource id for the *Res kinds, a
// handle or an icon reference for the others.
struct ControlButtonContentInfo {
  ControlContentType contentType = kControlContentTextOnly;
  union {
    SInt16 resID;
    CIconHandle cIconHandle;
    Handle iconSuite;
    IconRef iconRef;
    Picture** picture;
  } u{};
};
using ControlButtonContentInfoPtr = ControlButtonContentInfo*;

// Data tags of the icon and bevel-button controls.
enum : ResType {
  kControlIconContentTag = Fcc("cont"),
  kControlIconTransformTag = Fcc("tran"),
  kControlIconAlignmentTag = Fcc("algn"),
};

struct ControlKind {
  OSType signature;
  OSType kind;
};

enum : OSType {
  kControlKindSignatureApple = Fcc("appl"),
  kControlKindPushButton = Fcc("push"),
  kControlKindCheckBox = Fcc("cbox"),
  kControlKindProgressBar = Fcc("prgb"),
  kControlKindStaticText = Fcc("stxt"),
  kControlKindBevelButton = Fcc("bevl"),
  kControlKindIcon = Fcc("icon"),
  kControlKindPopupButton = Fcc("popb"),
  kControlKindRadioButton = Fcc("rdio"),
  kControlKindEditText = Fcc("etxt"),
  kControlKindLittleArrows = Fcc("larr"),
  kControlKindScrollBar = Fcc("sbar"),
  kControlKindTabs = Fcc("tabs"),
};

OSStatus GetControlKind(ControlRef control, ControlKind* outKind);
// The window of the control's pane, or null while the pane is in none.
WindowRef GetControlOwner(ControlRef control);
// The part under a point in the pane's local coordinates: the kind's hot
// spot inside the frame (a little-arrows control's upper half is the up
// button, its lower half the down button), 0 outside it or for kinds that
// are not clicked.
ControlPartCode TestControl(ControlRef control, Point localPoint);

// Stores a copy of size bytes under (part, tag); paramErr without a control
// or with data missing. A second call replaces the bytes.
OSErr SetControlData(ControlRef control, ControlPartCode part, ResType tag, Size size,
                     const void* data);
// Copies at most bufferSize bytes of what was stored and gives the stored
// size; errDataNotSupported for a tag never set.
OSErr GetControlData(ControlRef control, ControlPartCode part, ResType tag, Size bufferSize,
                     void* buffer, Size* actualSize);
OSErr GetControlDataSize(ControlRef control, ControlPartCode part, ResType tag, Size* size);

// A popup's menu (null until one is set). The control does not own it.
MenuRef GetControlPopupMenuHandle(ControlRef control);
void SetControlPopupMenuHandle(ControlRef control, MenuRef menu);

// Draws the control in the current port, focused on its pane: an icon
// control plots its icon reference ('cont' of kind 132) over the pane's
// frame with its 'tran' transform. Other kinds are drawn by their panes.
void Draw1Control(ControlRef control);

class LControlPane;

namespace kit {

// A control for a pane, of the kind its procedure number names; throws
// kit::Unsupported for a kind the kit does not model.
ControlRef NewPaneControl(LControlPane* pane, SInt16 procID);
// Draw1Control for a pane that is disabled or inactive when `dimmed`: an
// icon then plots with the disabled transform, whatever its 'tran' says.
void DrawPaneControl(ControlRef control, bool dimmed);
void DisposePaneControl(ControlRef control);
LControlPane* GetControlPane(ControlRef control);
// The part of the control a kind's click lands on: 10 for push buttons and
// bevel buttons, 11 for check boxes, 12 for radio buttons, 2 for popups, 20
// (the up button) for little arrows, 0 for kinds that are not clicked (an
// icon that does not track, static text, progress bars).
ControlPartCode HotSpotOfKind(ControlRef control);
// The procedure number the control was made with.
SInt16 GetControlProcID(ControlRef control);

}  // namespace kit
