/*
 * Answers the open, save and folder calls with one ChooserModel, driven by a dialog when a front
 * end opens and by a scripted responder otherwise. The three entry points pass through Ask, which
 * packs their arguments into a Call, to Run, which picks the start folder, logs the request in the
 * session, gets an answer and fills the reply. File records travel as raw FSSpec bytes in handles:
 * one under typeFSS, or laid end to end under typeAEList. A filled reply holds a handle that
 * NavDisposeReply frees.
 */
#include "platform/navigation/Navigation.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "platform/events/FrontEnd.h"
#include "platform/events/Responder.h"
#include "platform/events/Session.h"
#include "platform/navigation/ChooserDialog.h"
#include "platform/navigation/ChooserModel.h"

namespace kit::nav {

// The caller disposes of the result. If no memory is left, dataHandle is null while the type still
// says typeFSS, so the type alone does not prove there is data.
AEDesc MakeFSSDesc(const FSSpec& fss) {
  AEDesc d;
  d.descriptorType = typeFSS;
  d.dataHandle = NewHandle(sizeof(FSSpec));
  if (d.dataHandle) std::memcpy(*d.dataHandle, &fss, sizeof fss);
  return d;
}

namespace {

// A Pascal string holds its length in the first byte: 3, 'a', 'b', 'c' gives "abc". Null gives an
// empty text, which ChooserSetup takes as a request for its default.
std::string Text(ConstStr255Param p) {
  return p ? std::string(p + 1, p + 1 + p[0]) : std::string();
}

// One request's arguments. The pointers are borrowed from the caller, and the callbacks made in
// Run refer to this record, so it must outlive the model and the dialog.
struct Call {
  ChooserKind kind;
  AEDesc* defaultLocation;
  NavDialogOptions options;
  NavEventUPP eventProc;
  NavObjectFilterUPP filterProc;
  void* userData;
};

// The caller's filter, as Navigation Services calls it for the browser
// list: the item as a file record and what is known of it.
bool Shows(const Call& call, const std::string& path, bool folder) {
  if (!call.filterProc) return true;
  FSSpec fss{};
  // A name no file record can hold cannot be handed to the caller.
  if (vx::FSSpecFromPath(path, &fss) != noErr) return false;
  // Lives only for the one callback and is disposed of below.
  AEDesc item = MakeFSSDesc(fss);
  NavFileOrFolderInfo info{};
  info.isFolder = folder;
  info.visible = true;
  if (folder) {
    info.fileAndFolder.folderInfo.readable = ::access(path.c_str(), R_OK) == 0;
    info.fileAndFolder.folderInfo.writeable = ::access(path.c_str(), W_OK) == 0;
  } else {
    struct stat st {};
    // If stat fails, dataSize keeps the zero it was initialised with.
    if (::stat(path.c_str(), &st) == 0)
      info.fileAndFolder.fileInfo.dataSize = static_cast<UInt32>(st.st_size);
  }
  const bool shown =
      call.filterProc(&item, &info, call.userData, kNavFilteringBrowserList) != false;
  AEDisposeDesc(&item);
  return shown;
}

// Where the chooser opens, and the entry it selects there ("" for none).
void StartAt(const Call& call, ChooserModel& model, std::string& select) {
  std::string path;
  // The size test keeps the copy below from reading past a handle too short for an FSSpec.
  if (call.defaultLocation && call.defaultLocation->descriptorType == typeFSS &&
      call.defaultLocation->dataHandle &&
      GetHandleSize(call.defaultLocation->dataHandle) >= Size(sizeof(FSSpec))) {
    FSSpec fss;
    std::memcpy(&fss, *call.defaultLocation->dataHandle, sizeof fss);
    path = vx::PathFromFSSpec(fss);
  }
  struct stat st {};
  if (!path.empty() && ::stat(path.c_str(), &st) == 0) {
    const bool folder = S_ISDIR(st.st_mode);
    // A file is always selected in its parent folder. For the folder "/a/b",
    // kNavSelectDefaultLocation shows "/a" with "b" selected; without the flag "/a/b" itself is
    // shown.
    const bool selectIt = !folder || (call.options.dialogOptionFlags & kNavSelectDefaultLocation);
    if (selectIt && path != "/") {
      // For "/b" this is empty, which the next line turns into "/".
      const std::string parent = path.substr(0, path.find_last_of('/'));
      if (model.GoTo(parent.empty() ? "/" : parent)) {
        select = path.substr(path.find_last_of('/') + 1);
        return;
      }
    } else if (model.GoTo(path)) {
      return;
    }
  }
  // Reached when no usable location was given or its folder could not be listed: the home folder
  // is tried, then the root.
  if (!model.GoTo(model.Resolve("~"))) model.GoTo("/");
}

FileChoiceRecord::Kind RecordKind(ChooserKind kind) {
  return kind == ChooserKind::Save     ? FileChoiceRecord::kSave
         : kind == ChooserKind::Folder ? FileChoiceRecord::kFolder
                                       : FileChoiceRecord::kOpen;
}

OSErr Fill(NavReplyRecord* reply, const std::string& path, bool replacing) {
  FSSpec fss{};
  const OSErr err = vx::FSSpecFromPath(path, &fss);
  // fnfErr is let through because a save may name a file that is not there yet.
  if (err != noErr && err != fnfErr) return err;
  reply->validRecord = true;
  reply->replacing = replacing;
  reply->selection.descriptorType = typeAEList;
  // The list is a single record, so AECountItems reports 1 and AEGetNthPtr finds it at index 1.
  reply->selection.dataHandle = NewHandle(sizeof(FSSpec));
  if (!reply->selection.dataHandle) return memFullErr;
  std::memcpy(*reply->selection.dataHandle, &fss, sizeof fss);
  return noErr;
}

// A scripted answer goes through the same checks as a person's.
Outcome Answer(ChooserModel& model, const std::string& answer) {
  Outcome outcome = model.Enter(answer);
  // Enter only shows a typed folder; activating with nothing selected then takes it, so one
  // scripted path is enough to choose a folder.
  if (outcome == Outcome::Navigated && model.Kind() == ChooserKind::Folder)
    outcome = model.Activate(-1);
  return outcome;
}

OSErr Run(const Call& call, NavReplyRecord* reply) {
  if (!reply) return paramErr;
  *reply = {};
  ChooserModel model(call.kind, [&call](const std::string& path, bool folder) {
    return Shows(call, path, folder);
  });
  std::string select;
  // Must come before the record is built, which copies the model's folder and entries.
  StartAt(call, model, select);

  ChooserSetup setup;
  setup.kind = call.kind;
  setup.title = Text(call.options.windowTitle);
  setup.action = Text(call.options.actionButtonLabel);
  setup.cancel = Text(call.options.cancelButtonLabel);
  setup.name = Text(call.options.savedFileName);
  std::vector<NavMenuItemSpec> items;
  if (Handle h = call.options.popupExtension) {
    // The handle holds the items end to end; the division drops any bytes left over after the last
    // whole one.
    items.resize(static_cast<size_t>(GetHandleSize(h)) / sizeof(NavMenuItemSpec));
    if (!items.empty()) std::memcpy(items.data(), *h, items.size() * sizeof(NavMenuItemSpec));
    for (const NavMenuItemSpec& entry : items) setup.popupItems.push_back(Text(entry.menuItemName));
  }
  // Holds items by reference, so the vector must stay alive and unresized while the dialog can
  // call this. Item 2 hands the caller the address of items[1]; numbers outside the list are
  // ignored.
  setup.popupChosen = [&call, &items](SInt16 item) {
    if (!call.eventProc || item < 1 || size_t(item) > items.size()) return;
    NavCBRec cb{};
    cb.eventData.eventDataParms.param = &items[size_t(item) - 1];
    call.eventProc(kNavCBPopupMenuSelect, &cb, call.userData);
  };

  FileChoiceRecord record;
  record.kind = RecordKind(call.kind);
  record.folder = model.Folder();
  for (const Entry& e : model.Entries()) record.entries.push_back(e.name + (e.folder ? "/" : ""));
  record.name = setup.name;
  record.title = setup.title;
  Session& s = TheSession();
  // An index, not a reference, is kept, since later additions to the vector may move its elements.
  const size_t index = s.fileChoices.size();
  s.fileChoices.push_back(record);

  std::string chosen;
  bool replacing = false;
  // With a display, the product's chooser waits for the person; a test's
  // responder keeps answering its own.
  const FrontEnd* front = s.responder ? nullptr : LoadFrontEnd();
  if (front && front->open()) {
    ChooserDialog dialog(model, setup, LCommander::GetTopCommander());
    // The start event needs the dialog's window, so it is sent once the dialog exists, but before
    // the selection is made and the person can act.
    if (call.eventProc) {
      NavCBRec cb{};
      cb.window = dialog.Window()->GetMacWindow();
      call.eventProc(kNavCBStart, &cb, call.userData);
    }
    // Find gives -1 when the filter left the entry out, which then stands for no selection.
    if (!select.empty()) dialog.Select(model.Find(select));
    if (dialog.Run() == ChooserDialog::State::Chosen) {
      chosen = model.Chosen();
      replacing = dialog.Replacing();
    }
  } else if (std::string answer = CurrentResponder().AnswerFileChoice(record); !answer.empty()) {
    switch (Answer(model, answer)) {
      case Outcome::Chosen:
        chosen = model.Chosen();
        break;
      case Outcome::AskReplace:
        // If replacing is declined, chosen stays empty and the call ends as a cancel.
        if (AskReplace(model.Chosen())) {
          chosen = model.Chosen();
          replacing = true;
        }
        break;
      default:
        // Stay and Navigated both end here: in an open or save chooser, a scripted folder path
        // only changes the folder shown and gives no answer.
        std::fprintf(stderr, "file chooser: %s refused: %s\n", answer.c_str(),
                     model.Message().c_str());
        break;
    }
  }
  // The session is fetched again and the index checked, because callbacks and the dialog have run
  // since the record was added.
  Session& after = TheSession();
  if (index < after.fileChoices.size()) after.fileChoices[index].answer = chosen;
  // Cancelling, a refused answer and no answer at all look the same to the caller.
  if (chosen.empty()) return userCanceledErr;
  return Fill(reply, chosen, replacing);
}

}  // namespace
}  // namespace kit::nav

using kit::nav::Call;
using kit::nav::ChooserKind;

// Resets the whole descriptor, so it no longer points at the freed handle.
OSErr AEDisposeDesc(AEDesc* desc) {
  if (!desc) return paramErr;
  DisposeHandle(desc->dataHandle);
  *desc = AEDesc{};
  return noErr;
}

// Counts by size, so it suits only lists of FSSpec: a handle three records long gives 3.
OSErr AECountItems(const AEDescList* list, long* count) {
  if (!list || !count) return paramErr;
  if (list->descriptorType != typeAEList) return errAEWrongDataType;
  *count = static_cast<long>(GetHandleSize(list->dataHandle) / Size(sizeof(FSSpec)));
  return noErr;
}

// Index runs from 1, and "****" accepts whatever type is stored. Each output may be null and is
// then skipped.
OSErr AEGetNthPtr(const AEDescList* list, long index, DescType desiredType, AEKeyword* keyword,
                  DescType* typeCode, void* dataPtr, Size maximumSize, Size* actualSize) {
  long count = 0;
  if (OSErr err = AECountItems(list, &count); err != noErr) return err;
  if (index < 1 || index > count) return errAEDescNotFound;
  if (desiredType != typeFSS && desiredType != Fcc("****")) return errAECoercionFail;
  if (keyword) *keyword = Fcc("****");
  if (typeCode) *typeCode = typeFSS;
  // Reports the full record size even when maximumSize cuts the copy short.
  if (actualSize) *actualSize = sizeof(FSSpec);
  if (dataPtr)
    std::memcpy(dataPtr, *list->dataHandle + static_cast<size_t>(index - 1) * sizeof(FSSpec),
                static_cast<size_t>(std::min<Size>(maximumSize, sizeof(FSSpec))));
  return noErr;
}

OSErr NavGetDefaultDialogOptions(NavDialogOptions* options) {
  if (!options) return paramErr;
  *options = {};
  options->dialogOptionFlags = kNavDefaultNavDlogOptions;
  options->location = {-1, -1};
  return noErr;
}

namespace {

// Copies the caller's options, or the defaults when there are none, so Run can read them without a
// null test.
OSErr Ask(ChooserKind kind, AEDesc* defaultLocation, NavReplyRecord* reply,
          const NavDialogOptions* options, NavEventUPP eventProc, NavObjectFilterUPP filterProc,
          void* callBackUD) {
  Call call{kind, defaultLocation, {}, eventProc, filterProc, callBackUD};
  if (options) {
    call.options = *options;
  } else {
    NavGetDefaultDialogOptions(&call.options);
  }
  return kit::nav::Run(call, reply);
}

}  // namespace

// The preview callback and the type list are not consulted; only filterProc narrows the entries.
OSErr NavGetFile(AEDesc* defaultLocation, NavReplyRecord* reply, NavDialogOptions* options,
                 NavEventUPP eventProc, NavPreviewUPP, NavObjectFilterUPP filterProc,
                 NavTypeListHandle, void* callBackUD) {
  return Ask(ChooserKind::Open, defaultLocation, reply, options, eventProc, filterProc, callBackUD);
}

// Passes no filter, so Shows accepts every entry. The two OSType arguments have no effect on the
// dialog or the reply.
OSErr NavPutFile(AEDesc* defaultLocation, NavReplyRecord* reply, NavDialogOptions* options,
                 NavEventUPP eventProc, OSType, OSType, void* callBackUD) {
  return Ask(ChooserKind::Save, defaultLocation, reply, options, eventProc, nullptr, callBackUD);
}

OSErr NavChooseFolder(AEDesc* defaultLocation, NavReplyRecord* reply, NavDialogOptions* options,
                      NavEventUPP eventProc, NavObjectFilterUPP filterProc, void* callBackUD) {
  return Ask(ChooserKind::Folder, defaultLocation, reply, options, eventProc, filterProc,
             callBackUD);
}

// Frees the list made by Fill and marks the reply as holding no answer; replacing keeps its value.
OSErr NavDisposeReply(NavReplyRecord* reply) {
  if (!reply) return paramErr;
  AEDisposeDesc(&reply->selection);
  reply->validRecord = false;
  return noErr;
}
