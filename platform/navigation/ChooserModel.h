// What the file chooser knows, apart from how it is drawn: the folder it
// shows, the entries it lists (folders first, then files, each sorted by
// name, hidden ones and those the caller's filter refuses left out), the
// message it shows, and what each of the person's actions leads to.
//
// The chooser only lists, opens and names paths: nothing typed into it is
// ever run or followed beyond the folders it names.
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace kit::nav {

enum class ChooserKind { Open, Save, Folder };

struct Entry {
  std::string name;
  bool folder = false;
};

// Whether an entry is shown: its full path and whether it is a folder.
using EntryFilter = std::function<bool(const std::string& path, bool folder)>;

// What an action leads to.
enum class Outcome {
  Stay,        // nothing changes but, maybe, the message
  Navigated,   // another folder is shown
  Chosen,      // the answer is Chosen()
  AskReplace,  // the answer would replace Chosen(): ask first
};

class ChooserModel {
 public:
  ChooserModel(ChooserKind kind, EntryFilter filter);

  ChooserKind Kind() const { return kind_; }
  // Shows the folder: false (the message says why, the folder stays) when
  // it is missing, not a folder or cannot be read.
  bool GoTo(const std::string& folder);
  // Lists the folder again; when it vanished, says so and shows the
  // nearest folder above it that is still there.
  void Refresh();
  const std::string& Folder() const { return folder_; }
  const std::vector<Entry>& Entries() const { return entries_; }
  // The entry's index, or -1.
  int Find(const std::string& name) const;
  std::string PathOf(const Entry& entry) const;
  const std::string& Message() const { return message_; }
  void ClearMessage() { message_.clear(); }

  // A typed path: "/" starts an absolute one, "~" the home folder, anything
  // else is taken inside the shown folder; "." and ".." are resolved by
  // name, never by following what a path holds.
  std::string Resolve(const std::string& typed) const;
  // The path as the dialog shows it: inside the home folder as "~/...".
  static std::string ForDisplay(const std::string& path);
  // Why a name cannot be given to a file, or empty when it can.
  static std::string NameProblem(const std::string& name);

  // Return in the path or name field. In a save dialog a text starting with
  // "/" or "~" is a path and anything else a name; elsewhere it is a path.
  Outcome Enter(const std::string& typed);
  // The default button on entry index (-1: none): a folder is gone into,
  // except in a folder chooser, which chooses it.
  Outcome Activate(int index);
  // A double click on entry index: a folder is always gone into.
  Outcome Open(int index);
  // The default button of a save dialog with the typed name.
  Outcome Save(const std::string& name);

  const std::string& Chosen() const { return chosen_; }

 private:
  Outcome SaveAt(const std::string& folder, const std::string& name);
  Outcome Take(const std::string& path, bool folder);
  bool List(const std::string& folder, std::vector<Entry>& out);

  ChooserKind kind_;
  EntryFilter filter_;
  std::string folder_;
  std::vector<Entry> entries_;
  std::string message_;
  std::string chosen_;
};

}  // namespace kit::nav
