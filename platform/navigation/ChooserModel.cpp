/*
 * Reads folders from disk and turns what the person types or picks into an Outcome. Enter,
 * Activate, Open and Save clear the old message, then work through GoTo, which shows another
 * folder, or through Take and SaveAt, which settle the answer in chosen_. A refused action leaves
 * chosen_ as it was, so Chosen() has meaning only straight after Outcome::Chosen or
 * Outcome::AskReplace. Folder paths are kept absolute and without a trailing slash except for the
 * root, which is why each join treats "/" apart.
 */
#include "platform/navigation/ChooserModel.h"

#include <dirent.h>
#include <pwd.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace kit::nav {
namespace {

// An empty HOME counts as unset; the password database is asked next, and "/" is the last resort.
std::string Home() {
  if (const char* home = std::getenv("HOME"); home && *home) return home;
  if (const passwd* pw = getpwuid(getuid()); pw && pw->pw_dir) return pw->pw_dir;
  return "/";
}

// "/a/./b/../c" becomes "/a/c"; ".." at the root stays at the root.
std::string Normalise(const std::string& path) {
  std::vector<std::string> parts;
  size_t at = 0;
  // The test is <= so that the text after the last slash is taken even when empty: "/a/" yields
  // "", "a" and "", and the empty parts are dropped.
  while (at <= path.size()) {
    size_t slash = path.find('/', at);
    if (slash == std::string::npos) slash = path.size();
    std::string part = path.substr(at, slash - at);
    if (part == "..") {
      if (!parts.empty()) parts.pop_back();
    } else if (!part.empty() && part != ".") {
      parts.push_back(part);
    }
    at = slash + 1;
  }
  std::string out;
  for (const std::string& p : parts) out += "/" + p;
  return out.empty() ? "/" : out;
}

// Both "/a" and "/" give "/", so repeated calls climb to the root and stay there; the loop in
// Refresh relies on that.
std::string Parent(const std::string& path) {
  size_t slash = path.find_last_of('/');
  return slash == 0 || slash == std::string::npos ? "/" : path.substr(0, slash);
}

std::string Leaf(const std::string& path) {
  size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string Quoted(const std::string& s) { return "\"" + s + "\""; }

// Follows links, so a link to a folder counts as a folder.
bool IsFolder(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// Looks at the link itself, so a dangling link still exists here: saving over one leads to
// AskReplace.
bool Exists(const std::string& path) {
  struct stat st {};
  return ::lstat(path.c_str(), &st) == 0;
}

}  // namespace

ChooserModel::ChooserModel(ChooserKind kind, EntryFilter filter)
    : kind_(kind), filter_(std::move(filter)) {}

bool ChooserModel::List(const std::string& folder, std::vector<Entry>& out) {
  DIR* dir = ::opendir(folder.c_str());
  if (!dir) {
    // Kept at once, because building the message may change errno.
    const int error = errno;
    if (error == ENOENT)
      message_ = "The folder " + Quoted(folder) + " does not exist.";
    else if (error == ENOTDIR)
      message_ = Quoted(folder) + " is not a folder.";
    else
      message_ = "The folder " + Quoted(folder) + " cannot be read: " + std::strerror(error) + ".";
    return false;
  }
  // Cleared only after the folder has opened, so a failed read leaves the caller's vector alone.
  out.clear();
  while (const dirent* d = ::readdir(dir)) {
    std::string name = d->d_name;
    // Names starting with a dot are hidden on this desktop.
    if (name.empty() || name[0] == '.') continue;
    const std::string path = (folder == "/" ? "" : folder) + "/" + name;
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) continue;  // a dangling link
    // A link is listed as what it points to. Devices, sockets and pipes are dropped before the
    // filter is asked.
    Entry e{name, S_ISDIR(st.st_mode)};
    if (e.folder || S_ISREG(st.st_mode))
      if (!filter_ || filter_(path, e.folder)) out.push_back(e);
  }
  ::closedir(dir);
  // Names that differ only in case fall back to byte order, so "Readme" comes before "readme" on
  // every listing and two different names never compare as equal.
  std::sort(out.begin(), out.end(), [](const Entry& a, const Entry& b) {
    if (a.folder != b.folder) return a.folder;
    int c = ::strcasecmp(a.name.c_str(), b.name.c_str());
    return c != 0 ? c < 0 : a.name < b.name;
  });
  return true;
}

// Fills a local list first, so folder_ and entries_ change together or not at all. On failure the
// message from List stays.
bool ChooserModel::GoTo(const std::string& folder) {
  std::vector<Entry> entries;
  const std::string path = Normalise(folder);
  if (!List(path, entries)) return false;
  folder_ = path;
  entries_ = std::move(entries);
  message_.clear();
  return true;
}

void ChooserModel::Refresh() {
  std::vector<Entry> entries;
  if (List(folder_, entries)) {
    entries_ = std::move(entries);
    return;
  }
  std::string gone = folder_;
  std::string above = folder_;
  // Climbs at least one level before testing. With "/a/b/c" shown and only "/a" left, it tries
  // "/a/b", then stops at "/a"; the root ends the loop untested.
  do {
    above = Parent(above);
  } while (above != "/" && !IsFolder(above));
  GoTo(above);
  // Set after GoTo, which clears the message or writes its own.
  message_ = "The folder " + Quoted(gone) + " is no longer there.";
}

int ChooserModel::Find(const std::string& name) const {
  for (size_t k = 0; k < entries_.size(); ++k)
    if (entries_[k].name == name) return static_cast<int>(k);
  return -1;
}

std::string ChooserModel::PathOf(const Entry& entry) const {
  return (folder_ == "/" ? "" : folder_) + "/" + entry.name;
}

std::string ChooserModel::Resolve(const std::string& typed) const {
  if (typed == "~") return Normalise(Home());
  // substr(1) keeps the slash, so with home "/home/u" the text "~/docs" becomes "/home/u/docs". A
  // text like "~x" is not expanded and is taken inside the shown folder.
  if (typed.rfind("~/", 0) == 0) return Normalise(Home() + typed.substr(1));
  if (!typed.empty() && typed[0] == '/') return Normalise(typed);
  return Normalise(folder_ + "/" + typed);
}

std::string ChooserModel::ForDisplay(const std::string& path) {
  const std::string home = Normalise(Home());
  if (home == "/") return path;
  if (path == home) return "~";
  // The added slash keeps "/home/u2" from being shown as "~2" when home is "/home/u".
  if (path.rfind(home + "/", 0) == 0) return "~" + path.substr(home.size());
  return path;
}

std::string ChooserModel::NameProblem(const std::string& name) {
  if (name.empty()) return "Type a name for the file.";
  if (name == "." || name == "..") return "The name " + Quoted(name) + " cannot be used.";
  if (name.find('/') != std::string::npos) return "A name cannot contain \"/\".";
  // The system calls stop at a NUL and would act on a shorter name than the one given.
  if (name.find('\0') != std::string::npos) return "A name cannot contain a NUL character.";
  // File records hold names of at most 63 bytes.
  if (name.size() > 63) return "The name is longer than 63 bytes.";
  return {};
}

Outcome ChooserModel::Take(const std::string& path, bool folder) {
  // A mismatch of kind stays without a message: a folder chooser takes only folders, the others
  // only files.
  if (kind_ == ChooserKind::Folder ? !folder : folder) return Outcome::Stay;
  // Asked again here because a typed path need not have been through List.
  if (filter_ && !filter_(path, folder)) {
    message_ = Quoted(Leaf(path)) + " cannot be chosen here.";
    return Outcome::Stay;
  }
  if (path != "/" && Leaf(path).size() > 63) {
    message_ = "Names longer than 63 bytes cannot be opened here.";
    return Outcome::Stay;
  }
  chosen_ = path;
  return Outcome::Chosen;
}

Outcome ChooserModel::Enter(const std::string& typed) {
  message_.clear();
  // An empty text in a save goes this way too, so that NameProblem can ask for a name. "sub/x"
  // counts as a name and is refused for its slash.
  if (kind_ == ChooserKind::Save && (typed.empty() || (typed[0] != '/' && typed[0] != '~')))
    return Save(typed);
  if (typed.empty()) return Outcome::Stay;
  const std::string path = Resolve(typed);
  // Tested before the kind, so a typed folder is shown, not chosen, even in a folder chooser.
  if (IsFolder(path)) return GoTo(path) ? Outcome::Navigated : Outcome::Stay;
  if (kind_ == ChooserKind::Save) {
    const std::string folder = Parent(path);
    if (!IsFolder(folder)) {
      message_ = "The folder " + Quoted(folder) + " does not exist.";
      return Outcome::Stay;
    }
    return SaveAt(folder, Leaf(path));
  }
  if (!Exists(path)) {
    message_ = Quoted(path) + " does not exist.";
    return Outcome::Stay;
  }
  if (kind_ == ChooserKind::Folder) {
    message_ = Quoted(Leaf(path)) + " is not a folder.";
    return Outcome::Stay;
  }
  return Take(path, false);
}

Outcome ChooserModel::Activate(int index) {
  message_.clear();
  if (index < 0 || index >= static_cast<int>(entries_.size())) {
    // Choosing with nothing selected takes the folder shown.
    if (kind_ == ChooserKind::Folder) return Take(folder_, true);
    return Outcome::Stay;
  }
  // A copy, since Refresh and GoTo replace entries_ while the name and kind are still needed.
  const Entry entry = entries_[static_cast<size_t>(index)];
  const std::string path = PathOf(entry);
  if (!IsFolder(path) && !Exists(path)) {
    Refresh();
    message_ = Quoted(entry.name) + " is no longer there.";
    return Outcome::Stay;
  }
  if (entry.folder && kind_ != ChooserKind::Folder)
    return GoTo(path) ? Outcome::Navigated : Outcome::Stay;
  if (kind_ == ChooserKind::Save) return SaveAt(folder_, entry.name);
  return Take(path, entry.folder);
}

// Differs from Activate only for a folder in a folder chooser, which Activate would choose.
Outcome ChooserModel::Open(int index) {
  if (kind_ == ChooserKind::Folder && index >= 0 && index < static_cast<int>(entries_.size()) &&
      entries_[static_cast<size_t>(index)].folder) {
    message_.clear();
    return GoTo(PathOf(entries_[static_cast<size_t>(index)])) ? Outcome::Navigated : Outcome::Stay;
  }
  return Activate(index);
}

Outcome ChooserModel::Save(const std::string& name) {
  message_.clear();
  return SaveAt(folder_, name);
}

// Checks the name first, then the folder, then what is already at the path, so the message names
// the first obstacle. chosen_ is set for AskReplace as well, because the asker needs the path to
// put the question.
Outcome ChooserModel::SaveAt(const std::string& folder, const std::string& name) {
  if (std::string problem = NameProblem(name); !problem.empty()) {
    message_ = problem;
    return Outcome::Stay;
  }
  if (!IsFolder(folder)) {
    message_ = "The folder " + Quoted(folder) + " is no longer there.";
    return Outcome::Stay;
  }
  const std::string path = (folder == "/" ? "" : folder) + "/" + name;
  if (IsFolder(path)) {
    message_ = "A folder named " + Quoted(name) + " is already there.";
    return Outcome::Stay;
  }
  if (::access(folder.c_str(), W_OK) != 0) {
    message_ = "The folder " + Quoted(folder) + " cannot be written to.";
    return Outcome::Stay;
  }
  chosen_ = path;
  return Exists(path) ? Outcome::AskReplace : Outcome::Chosen;
}

}  // namespace kit::nav
