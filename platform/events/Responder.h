// The responder answers what a user would answer: standard alerts, popup
// menus and file choices. Every alert is recorded: its type,
// texts, buttons and the answer it got.
//
// The product's responder has no front end: it prints the alert to the
// standard error stream and answers the cancel button, or the default
// button when there is no cancel button. A modal dialog run by hand
// (StDialogHandler) waits for the person while the display's front end is
// open; without it the responder presses the dialog's default button at
// once (its cancel button when it has no default) and prints that too.
// Tests install their own (kit::TestSession) to script answers.
#pragma once

#include <string>
#include <vector>

#include "platform/MacTypes.h"

class LWindow;

namespace kit {

struct AlertRecord {
  SInt16 type = 0;  // 0 stop, 1 note, 2 caution, 3 plain
  std::string message;
  std::string explanation;
  // The buttons by item: 1 the OK (default) button, 2 cancel, 3 other. An
  // empty text means the button is absent.
  std::string okText;
  std::string cancelText;
  std::string otherText;
  SInt16 defaultItem = 1;
  SInt16 cancelItem = 0;  // 0: none
  bool movable = false;
  std::string title;  // its window's (SetAlertTitle)
  SInt16 answer = 0;  // the item hit
};

// One popup menu, as the user saw and answered it.
struct PopupRecord {
  SInt16 menuID = 0;
  std::vector<std::string> items;
  std::vector<UInt8> marks;  // each item's mark (0 none), as shown
  UInt16 popUpItem = 0;      // the item shown at the point
  Point where{0, 0};     // global
  UInt16 answer = 0;     // 0: none chosen
};

// One file chooser, as the user saw it and answered it.
struct FileChoiceRecord {
  enum Kind { kOpen, kSave, kFolder };
  Kind kind = kOpen;
  std::string title;
  std::string folder;                // shown first
  std::vector<std::string> entries;  // listed there, folders first ("name/")
  std::string name;                  // offered to a save
  std::string answer;                // the path chosen; empty: cancelled
};

class Responder {
 public:
  virtual ~Responder() = default;
  // The item the user hits.
  virtual SInt16 AnswerAlert(const AlertRecord& alert) = 0;
  // The item the user chooses in a popup menu; 0 for none (the menu closes
  // as the current choice stands).
  virtual UInt16 AnswerPopup(const PopupRecord& /*popup*/) { return 0; }
  // The path the user chooses (for a save: the new file's path), or an
  // empty string to cancel.
  virtual std::string AnswerFileChoice(const FileChoiceRecord& /*choice*/) { return {}; }
  // A modal dialog's pass brought nothing: the pane id of the button the
  // user presses now, kCloseDialog to close it as its close box would, or 0
  // to go on waiting for events (a person, or a test's script, answers).
  virtual SInt32 AnswerDialog(LWindow* /*dialog*/) { return 0; }
  // A class-library window became visible for the first time.
  virtual void WindowAppeared(LWindow* /*window*/) {}
};

constexpr SInt32 kCloseDialog = -1;

class ProductResponder : public Responder {
 public:
  SInt16 AnswerAlert(const AlertRecord& alert) override;
  SInt32 AnswerDialog(LWindow* dialog) override;
  // Cancels, and says so on the standard error stream.
  std::string AnswerFileChoice(const FileChoiceRecord& choice) override;
};

// Installs a responder (not owned); null restores the product's.
void SetResponder(Responder* responder);
Responder& CurrentResponder();

// Every alert so far, in order.
const std::vector<AlertRecord>& Alerts();
// Every file choice so far, in order.
const std::vector<FileChoiceRecord>& FileChoices();

// The answer a user without a front end gives: cancel, else default.
SInt16 DefaultAnswer(const AlertRecord& alert);

// The product's line on stderr for an alert and its answer, given by the
// person on the display or, without one, by the responder itself.
void LogAlert(const AlertRecord& alert, SInt16 answer, bool byPerson);

}  // namespace kit
