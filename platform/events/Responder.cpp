#include "platform/events/Responder.h"

#include <cstdio>

#include "platform/classlib/LDialogBox.h"
#include "platform/classlib/LStdControls.h"
#include "platform/events/FrontEnd.h"
#include "platform/events/Session.h"

namespace kit {
namespace {

const char* TypeName(SInt16 type) {
  switch (type) {
    case 0:
      return "stop";
    case 1:
      return "note";
    case 2:
      return "caution";
    default:
      return "plain";
  }
}

const std::string& ButtonText(const AlertRecord& a, SInt16 item) {
  static const std::string none;
  return item == 1 ? a.okText : item == 2 ? a.cancelText : item == 3 ? a.otherText : none;
}

std::string Text(const LPane& pane) {
  Str255 text{};
  pane.GetDescriptor(text);
  return std::string(reinterpret_cast<const char*>(text + 1), text[0]);
}

// The dialog's captions, in layout order, one line.
void CollectCaptions(LPane* pane, std::string& out) {
  if (auto* caption = dynamic_cast<LCaption*>(pane)) {
    std::string text = Text(*caption);
    if (!text.empty()) out += (out.empty() ? "" : " ") + text;
  }
  if (auto* view = dynamic_cast<LView*>(pane)) {
    TArrayIterator<LPane*> it(view->GetSubPanes());
    LPane* sub;
    while (it.Next(sub)) CollectCaptions(sub, out);
  }
}

}  // namespace

SInt16 DefaultAnswer(const AlertRecord& alert) {
  if (!alert.cancelText.empty()) return alert.cancelItem ? alert.cancelItem : 2;
  return alert.defaultItem ? alert.defaultItem : 1;
}

void LogAlert(const AlertRecord& alert, SInt16 answer, bool byPerson) {
  std::fprintf(stderr, "alert (%s): %s\n", TypeName(alert.type), alert.message.c_str());
  if (!alert.explanation.empty()) std::fprintf(stderr, "  %s\n", alert.explanation.c_str());
  std::fprintf(stderr, "  answered \"%s\"%s\n", ButtonText(alert, answer).c_str(),
               byPerson ? "" : " (no one can answer here)");
}

SInt16 ProductResponder::AnswerAlert(const AlertRecord& alert) {
  SInt16 answer = DefaultAnswer(alert);
  LogAlert(alert, answer, false);
  return answer;
}

SInt32 ProductResponder::AnswerDialog(LWindow* dialog) {
  // A person on the display answers through events.
  if (!dialog || OpenedFrontEnd()) return 0;
  PaneIDT button = 0;
  if (auto* box = dynamic_cast<LDialogBox*>(dialog)) {
    button = box->GetDefaultButtonID();
    if (!button || !box->FindPaneByID(button)) button = box->GetCancelButtonID();
    if (button && !box->FindPaneByID(button)) button = 0;
  }
  std::string captions;
  CollectCaptions(dialog, captions);
  std::fprintf(stderr, "dialog %d (%s)%s%s\n", int(dialog->GetLayoutID()), Text(*dialog).c_str(),
               captions.empty() ? "" : ": ", captions.c_str());
  if (button) {
    std::fprintf(stderr, "  answered \"%s\" (no one can answer here)\n",
                 Text(*dialog->FindPaneByID(button)).c_str());
    return button;
  }
  std::fprintf(stderr, "  closed (no one can answer here)\n");
  return kCloseDialog;
}

void SetResponder(Responder* responder) { TheSession().responder = responder; }

Responder& CurrentResponder() {
  Session& s = TheSession();
  return s.responder ? *s.responder : s.productResponder;
}

const std::vector<AlertRecord>& Alerts() { return TheSession().alerts; }

}  // namespace kit
