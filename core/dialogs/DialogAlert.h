// Questions the user can silence: yes/no dialogs with a "do not show again"
// box whose state is kept in the settings file ("AlCk" flags), and a small
// runner for dialogs that answer with 900 or 901.
//
// Both run the dialog until it answers: there is no time-out, as a user may
// take as long as they like.
#pragma once

#include "platform/MacTypes.h"
#include "platform/classlib/ClassLibTypes.h"

// Flag ids of the questions, each with its dialog layout.
enum : SInt16 {
  kAlertOffByDefault = 16000,  // the one flag that starts "not shown"
  kAlert16BitScan = 16001,     // dialog 302: scan in 16 bits per channel?
  kAlertNewPreview = 16002,    // dialog 303: a new preview replaces the thumbnails
  kAlertLargeImage = 16004,    // dialog 301: the image takes 100 MB or more
};

enum : ResIDT {
  kLargeImageDialogID = 301,
  k16BitScanDialogID = 302,
  kNewPreviewDialogID = 303,
  kMessageDialogID = 304,  // its text comes from the caller ("reTe")
};

constexpr PaneIDT kDoNotShowAgainBox = Fcc("Chek");
constexpr PaneIDT kYesButton = Fcc("Yes ");
constexpr PaneIDT kNoButton = Fcc(" No ");
constexpr PaneIDT kDialogMessageText = Fcc("reTe");

// 1 for yes, 2 for no. A question whose box the user ticked before answering
// yes is not shown again and answers 1 at once. message goes into dialog
// 304's text. A dialog that cannot be made says so with the memory message
// and answers 2.
SInt16 DialogAlert(SInt16 alertId, ResIDT dialogId, ConstStr255Param message);

// Runs a dialog until it broadcasts 900 (true) or 901 (false); false when the
// dialog cannot be made.
Boolean ShowAlertDialog(ResIDT dialogId);

// Puts a text into the pane "reTe" of window 304 and draws it at once.
void ResourceMessage(ConstStr255Param text);
