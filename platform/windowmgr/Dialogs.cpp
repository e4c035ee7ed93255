/*
 * Runs a standard alert from its parameters to its answer. StandardAlert copies the parameters
 * into a record, adds it to the session's list and puts up a window that lasts until the call
 * returns. The answer is then sought in a fixed order: the caller's filter, the front end if one
 * is open and no responder is set, and last the current responder. The first item other than 0
 * wins and is written back into the record.
 */
#include "platform/windowmgr/Dialogs.h"

#include <algorithm>
#include <cstring>

#include "platform/events/FrontEnd.h"
#include "platform/events/KitErrors.h"
#include "platform/events/Session.h"
#include "platform/windowmgr/ClassLibraryHooks.h"

namespace {

// Reads a Pascal string: the first byte is the length and the text follows it, so the bytes 2,
// 'O', 'K' give "OK". Null gives an empty string.
std::string Text(ConstStringPtr s) {
  return s ? std::string(reinterpret_cast<const char*>(s + 1), s[0]) : std::string();
}

// A button text: null is no button, -1 the system's own text.
std::string ButtonText(ConstStringPtr s, const char* standard) {
  // This must be tested before Text, which would read through the pointer: -1 is a marker, not an
  // address.
  if (s == reinterpret_cast<ConstStringPtr>(-1)) return standard;
  return Text(s);
}

// The alert's window stands in front of every other while it is up.
class AlertWindow {
 public:
  AlertWindow(bool movable, const std::string& title) {
    Rect r{120, 450, 250, 990};
    CreateNewWindow(movable ? kMovableAlertWindowClass : kAlertWindowClass, 0, &r, &dialog_.window);
    SetWindowKind(dialog_.window, kDialogWindowKind);
    Str255 text{};
    // The length byte holds at most 255, so a longer title is cut there.
    text[0] = static_cast<UInt8>(std::min<size_t>(title.size(), 255));
    std::memcpy(text + 1, title.data(), text[0]);
    SetWTitle(dialog_.window, text);
    ShowWindow(dialog_.window);
    SelectWindow(dialog_.window);
    kit::ClassLibrary().updateActivation();  // the application's windows are behind it now
  }
  // Runs on an exception as well, so the window does not outlive the alert. Activation is updated
  // after the window is gone, so that it is worked out without it.
  ~AlertWindow() {
    DisposeWindow(dialog_.window);
    kit::ClassLibrary().updateActivation();
  }
  // A copy would dispose of the same window a second time.
  AlertWindow(const AlertWindow&) = delete;
  AlertWindow& operator=(const AlertWindow&) = delete;
  DialogRef Dialog() { return &dialog_; }

 private:
  OpaqueDialogPtr dialog_;
};

// The alert's filter as the front end's wait calls it: with a null event.
struct FilterCall {
  ModalFilterUPP filter;
  DialogRef dialog;
  static bool Run(void* context, SInt16* itemHit) {
    auto* call = static_cast<FilterCall*>(context);
    if (!call->filter) return false;
    EventRecord null{};
    null.what = nullEvent;
    DialogItemIndex item = 0;
    // An item counts only if the filter returns true and sets one above 0; otherwise itemHit is
    // left untouched and the wait goes on.
    if (!call->filter(call->dialog, &null, &item) || item <= 0) return false;
    *itemHit = item;
    return true;
  }
};

}  // namespace

OSErr GetStandardAlertDefaultParams(AlertStdAlertParamRec* param, UInt32) {
  if (!param) return paramErr;
  *param = {};
  // The record was just zeroed, so the cancel and other texts are null: these defaults give an
  // alert with an OK button only.
  param->defaultText = kAlertDefaultOKText;
  param->defaultButton = kAlertStdAlertOKButton;
  param->position = kWindowDefaultPosition;
  return noErr;
}

OSErr StandardAlert(AlertType type, ConstStr255Param error, ConstStr255Param explanation,
                    const AlertStdAlertParamRec* param, SInt16* outItemHit) {
  // Thrown before the alert is recorded or its window made, so a refused call leaves no trace in
  // the session.
  if (param && param->helpButton) throw kit::Unsupported("StandardAlert with a help button");
  kit::AlertRecord a;
  a.type = type;
  a.message = Text(error);
  a.explanation = Text(explanation);
  a.okText = "OK";
  if (param) {
    if (param->defaultText) a.okText = ButtonText(param->defaultText, "OK");
    a.cancelText = ButtonText(param->cancelText, "Cancel");
    a.otherText = ButtonText(param->otherText, "Don't Save");
    a.defaultItem = param->defaultButton ? param->defaultButton : SInt16{kAlertStdAlertOKButton};
    a.cancelItem = param->cancelButton;
    a.movable = param->movable;
  }

  kit::Session& s = kit::TheSession();
  a.title = s.alertTitle;
  // The place is kept as an index because the filter, the front end or the responder may run code
  // that adds alerts, and growing the list could move the records.
  size_t index = s.alerts.size();
  s.alerts.push_back(a);
  AlertWindow window(a.movable, a.title);
  SInt16 answer = 0;
  if (param && param->filterProc) {
    // The filter sees the alert once; it may close it itself.
    EventRecord null{};
    null.what = nullEvent;
    DialogItemIndex item = 0;
    if (param->filterProc(window.Dialog(), &null, &item) && item > 0) answer = item;
  }
  // With a display, the product's alerts wait for the person; a test's
  // responder keeps answering its own.
  const kit::FrontEnd* front = answer == 0 && !s.responder ? kit::LoadFrontEnd() : nullptr;
  if (front && front->open()) {
    FilterCall call{param ? param->filterProc : nullptr, window.Dialog()};
    answer = front->runAlert(GetDialogWindow(window.Dialog()), a, &FilterCall::Run, &call);
    if (answer != 0) kit::LogAlert(a, answer, true);
  }
  // Also reached when the front end answers 0, so the responder has the last word.
  if (answer == 0) answer = kit::CurrentResponder().AnswerAlert(a);
  // The session is fetched again and the index checked, as the code that ran in between may have
  // changed the list.
  kit::Session& after = kit::TheSession();
  if (index < after.alerts.size()) after.alerts[index].answer = answer;
  ++after.answers;
  if (outItemHit) *outItemHit = answer;
  return noErr;
}

WindowRef GetDialogWindow(DialogRef dialog) { return dialog ? dialog->window : nullptr; }

void kit::SetAlertTitle(const std::string& title) { TheSession().alertTitle = title; }
