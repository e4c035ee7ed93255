// Standard alerts. While an alert is up, a window of the alert class stands
// in front of every other (so FrontWindow sees it) and its event filter is
// called once with a null event. Headless, it is not drawn and the responder
// (events/Responder.h) answers it; with a display and the product's
// responder, the front end draws it in that window and waits for the person
// (platform/display). Every alert is recorded.
#pragma once

#include <string>

#include "platform/MacTypes.h"
#include "platform/events/EventRecord.h"
#include "platform/windowmgr/Windows.h"

using DialogRef = struct OpaqueDialogPtr*;
using DialogPtr = DialogRef;
using DialogItemIndex = SInt16;
using AlertType = SInt16;

enum : AlertType {
  kAlertStopAlert = 0,
  kAlertNoteAlert = 1,
  kAlertCautionAlert = 2,
  kAlertPlainAlert = 3,
};

enum : DialogItemIndex {
  kAlertStdAlertOKButton = 1,
  kAlertStdAlertCancelButton = 2,
  kAlertStdAlertOtherButton = 3,
  kAlertStdAlertHelpButton = 4,
};

// Button texts that stand for the system's own.
#define kAlertDefaultOKText (reinterpret_cast<ConstStringPtr>(-1))
#define kAlertDefaultCancelText (reinterpret_cast<ConstStringPtr>(-1))
#define kAlertDefaultOtherText (reinterpret_cast<ConstStringPtr>(-1))

enum : UInt16 {
  kWindowDefaultPosition = 0,
  kWindowAlertPositionParentWindowScreen = 0x700A,
};

using ModalFilterProcPtr = Boolean (*)(DialogRef dialog, EventRecord* event,
                                       DialogItemIndex* itemHit);
using ModalFilterUPP = ModalFilterProcPtr;
inline ModalFilterUPP NewModalFilterUPP(ModalFilterProcPtr p) { return p; }
inline void DisposeModalFilterUPP(ModalFilterUPP) {}

struct AlertStdAlertParamRec {
  Boolean movable;
  Boolean helpButton;  // no help is shown: a help button throws kit::Unsupported
  ModalFilterUPP filterProc;
  ConstStringPtr defaultText;  // null: no OK button (one is shown anyway)
  ConstStringPtr cancelText;   // null: no cancel button
  ConstStringPtr otherText;    // null: no third button
  SInt16 defaultButton;        // item of the default button (0 means OK)
  SInt16 cancelButton;         // item of the cancel button, 0 for none
  UInt16 position;             // recorded, not used
};

OSErr GetStandardAlertDefaultParams(AlertStdAlertParamRec* param, UInt32 version);
// Shows an alert and answers the item hit. A null param means an OK button
// only.
OSErr StandardAlert(AlertType type, ConstStr255Param error, ConstStr255Param explanation,
                    const AlertStdAlertParamRec* param, SInt16* outItemHit);

WindowRef GetDialogWindow(DialogRef dialog);

namespace kit {
// The title of every standard alert's window from now on: the product's
// name, which its code sets once it knows it, so a desktop's window list
// names the alert.
void SetAlertTitle(const std::string& title);
}  // namespace kit
