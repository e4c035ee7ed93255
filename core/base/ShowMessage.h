// Reporting errors and warnings to the user. There is no log: every message
// goes through ShowMessage, which turns a code into a text of the
// framework's string lists and shows it in a standard alert, or hands the
// text to the caller.
//
// Codes below 0 are system errors and the driver's own (-20001 to -20091);
// codes from 0 up are scanner status codes as the device library reports
// them.
//
// The silencing counter is module state (one per loaded framework); it is
// touched by the host's thread and the cooperative workers, which run one at
// a time, so it needs no lock.
#pragma once

#include "core/base/MessageFormat.h"
#include "core/base/Values.h"
#include "platform/MacTypes.h"
#include "platform/windowmgr/Dialogs.h"

// The string lists of the messages.
enum : SInt16 {
  kScannerMessageList = 16020,   // scanner status
  kDriverMessageList = 16021,    // driver and system errors
  kAlertButtonList = 16022,      // 1 OK, 2 Yes, 3 No, 4 Continue, 5 Cancel
  kQuestionMessageList = 16023,  // questions and checks before a scan
  kFileMessageList = 16024,      // files
  kToneFileList = 16025,         // tone file dialogs
  kSourceMessageList = 16026,    // image source, film type and output size
  kSoundFileList = 16027,        // sound file popup
  kCustomSizeMessageList = 16028,
};

// Button sets of an alert: the default button's item of 16022, then the
// cancel button's (none for set 0).
enum : UInt8 {
  kButtonsOK = 0,              // 1
  kButtonsOKCancel = 1,        // 1, 5
  kButtonsYesNo = 2,           // 2, 3
  kButtonsContinueCancel = 3,  // 4, 5
  kButtonsNoYes = 4,           // 3, 2
};

// Where the mapping functions say an alert goes; every alert goes on the
// screen of its parent window whatever they say.
constexpr SInt16 kMessagePosition = 12298;

// The range record's units are the TWAIN codes of kUnitInches and the
// others (CImageValue.h).

// The parameter of -20062: a value outside [minimum, maximum], in units.
struct SCropErrorParam {
  double minimum;
  double maximum;
  UInt32 units;
};

// Shows the message of a code and answers 1 when the alert was closed with
// its default button, 0 when it was cancelled or nothing was shown; 1 at
// once, showing and writing nothing, while an StDisableErr lives. With toText
// the message is not shown but copied, whole (256 bytes, length byte
// first), into the Str255 that param points to, and the answer is 0; param
// then serves only as that buffer. withFilter gives the alert the driver's
// event filter while the class library's dispatcher runs.
//
// The parameter of a code that takes one: the number itself (-20033,
// -20037, -20038, -20042, -20046), a length-prefixed name (-20055, -20056,
// -20061; and, optional, -20002, -20022, -20090, -20091, -37, whose texts
// read whole without one), an SResParam (-20009, -20026), four 32-bit values
// (-20053), a value packed with MakeUInt32_(minimum, maximum) (-20012), a
// double (-20043), a byte (-20040: item 28 when it is not 0), any pointer
// (-20015: item 17), an SCropErrorParam (-20062).
SInt16 ShowMessage(SInt16 code, void* param = nullptr, Boolean toText = false,
                   Boolean withFilter = false);

// Map a code from 0 up (ScannerError) or below 0 (DriverError) to its
// message, explanation (empty when none), alert type and button set;
// position is always kMessagePosition. The answer is whether the code is
// shown at all.
Boolean ScannerError(SInt16 code, Str255 message, Str255 explanation, AlertType& type,
                     UInt8& buttons, SInt16& position, void* param);
Boolean DriverError(SInt16 code, Str255 message, Str255 explanation, AlertType& type,
                    UInt8& buttons, SInt16& position, void* param);

// The texts of a button set's default and cancel buttons (the cancel text
// stays empty for set 0 and for sets not known).
void GetButtonStr(UInt8 set, Str255 defaultText, Str255 cancelText);

// The alert event filter when the class library's event dispatcher runs,
// else null. The filter is disposed of by the alert that takes it.
void GetFilterProcPtr(SInt16 code, ModalFilterUPP& filter);
// The alert event filter: the class library's standard modal filter.
Boolean k_StdFileAlertProc(DialogRef dialog, EventRecord* event, DialogItemIndex* itemHit);

// A standard alert: not movable, no help button, the default button with
// defaultText (the system's own when empty), a cancel button only when
// cancelText is not empty, the explanation only when not empty. The class
// library's windows are deactivated around it. Answers 0 when the cancel
// button closed it, else 1.
SInt16 ShowAlertDialog(ConstStr255Param message, ConstStr255Param explanation,
                       ConstStr255Param defaultText, ConstStr255Param cancelText,
                       ModalFilterUPP filter, AlertType type, SInt16 position);

// Silences ShowMessage for its lifetime; guards nest.
class StDisableErr : public StDisableOpr {
 public:
  StDisableErr() : StDisableOpr(&sDisableErrRefCount) {}
  static Boolean IsDisabled() { return sDisableErrRefCount.Get() > 0; }

 private:
  static CRefCount sDisableErrRefCount;
};
