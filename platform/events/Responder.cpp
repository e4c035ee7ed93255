#include "platform/events/Responder.h"

#include <cstdio>

#include "platform/events/FrontEnd.h"
#include "platform/events/Session.h"
#include "platform/windowmgr/ClassLibraryHooks.h"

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
  return ClassLibrary().answerDialogAlone(dialog);
}

std::string ProductResponder::AnswerFileChoice(const FileChoiceRecord& choice) {
  static const char* const kKinds[] = {"open", "save", "choose folder"};
  std::fprintf(stderr, "file chooser (%s) in %s\n  cancelled (no one can answer here)\n",
               kKinds[choice.kind], choice.folder.c_str());
  return {};
}

void SetResponder(Responder* responder) { TheSession().responder = responder; }

Responder& CurrentResponder() {
  Session& s = TheSession();
  return s.responder ? *s.responder : s.productResponder;
}

const std::vector<AlertRecord>& Alerts() { return TheSession().alerts; }

const std::vector<FileChoiceRecord>& FileChoices() { return TheSession().fileChoices; }

}  // namespace kit
