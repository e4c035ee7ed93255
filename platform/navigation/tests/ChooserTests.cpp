// The file chooser without a display: what its model lists and decides,
// the answers the Navigation calls give, and the dialog as it is drawn.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/classlib/UNavServicesDialogs.h"
#include "platform/events/Responder.h"
#include "platform/navigation/ChooserDialog.h"
#include "platform/navigation/ChooserModel.h"
#include "platform/navigation/Navigation.h"
#include "platform/uitest/TestSession.h"
#include "platform/windowmgr/Dialogs.h"

namespace {

namespace fs = std::filesystem;
using kit::nav::ChooserKind;
using kit::nav::ChooserModel;
using kit::nav::Outcome;

// A folder in the test's home: two folders, a hidden one, four files.
class Pictures : public ::testing::Test {
 protected:
  // The whole tree is rebuilt for each test and the calls tolerate folders that already exist, so
  // a test may delete or add entries without upsetting the next one.
  void SetUp() override {
    root_ = std::string(std::getenv("HOME")) + "/Pictures";
    fs::create_directories(root_ + "/beta");
    fs::create_directories(root_ + "/Alpha");
    fs::create_directories(root_ + "/.cache");
    // The names mix upper and lower case on purpose: they tell a case-blind order from a byte
    // order, and a case-blind extension test from an exact one. Each file holds its own name as
    // its contents.
    for (const char* name : {"zeta.txt", "b.png", "a.mp3", "Song.MP3", ".hidden"})
      std::ofstream(root_ + "/" + name) << name;
  }
  const std::string& Root() const { return root_; }
  // A trailing slash marks a folder, so one comparison of string lists checks order, kind and
  // absence together.
  static std::vector<std::string> Names(const ChooserModel& m) {
    std::vector<std::string> out;
    for (const auto& e : m.Entries()) out.push_back(e.name + (e.folder ? "/" : ""));
    return out;
  }
  static bool EndsMp3(const std::string& path, bool folder) {
    // Folders pass before the extension is looked at, which keeps them open to navigation. For a
    // file the last four characters are compared, so the path must have at least four; the full
    // paths the model hands over here do. "Song.MP3" passes because the comparison ignores case.
    return folder || strcasecmp(path.c_str() + path.size() - 4, ".mp3") == 0;
  }

 private:
  std::string root_;
};

TEST_F(Pictures, ListsFoldersFirstThenFilesByNameWithoutHiddenOnes) {
  ChooserModel m(ChooserKind::Open, nullptr);
  // The detour through beta must be resolved: Folder() has to give the plain path, not one that
  // still ends in "/beta/..".
  ASSERT_TRUE(m.GoTo(Root() + "/beta/.."));
  EXPECT_EQ(m.Folder(), Root());
  // Names are ordered without regard to case. In byte order "Song.MP3" would come before "a.mp3",
  // since capitals sort below small letters. ".cache" and ".hidden" are left out.
  EXPECT_EQ(Names(m), (std::vector<std::string>{"Alpha/", "beta/", "a.mp3", "b.png", "Song.MP3",
                                                "zeta.txt"}));
}

TEST_F(Pictures, TheFilterHidesEntriesAndRefusesThemTyped) {
  ChooserModel m(ChooserKind::Open, &EndsMp3);
  ASSERT_TRUE(m.GoTo(Root()));
  EXPECT_EQ(Names(m), (std::vector<std::string>{"Alpha/", "beta/", "a.mp3", "Song.MP3"}));
  // b.png exists in the folder, so this refusal comes from the filter alone; typing a name must
  // not reach what the list hides.
  EXPECT_EQ(m.Enter("b.png"), Outcome::Stay);
  EXPECT_NE(m.Message().find("cannot be chosen"), std::string::npos) << m.Message();
  EXPECT_EQ(m.Enter("Song.MP3"), Outcome::Chosen);
  EXPECT_EQ(m.Chosen(), Root() + "/Song.MP3");
}

TEST_F(Pictures, TypedPathsGoToTheirFolder) {
  ChooserModel m(ChooserKind::Open, nullptr);
  // Starting at "/" shows that "~" leads to the home folder and is not looked up in the folder
  // shown.
  ASSERT_TRUE(m.GoTo("/"));
  EXPECT_EQ(m.Enter("~/Pictures/beta/../Alpha"), Outcome::Navigated);
  EXPECT_EQ(m.Folder(), Root() + "/Alpha");
  EXPECT_EQ(m.Enter("~"), Outcome::Navigated);
  EXPECT_EQ(m.Folder(), std::string(std::getenv("HOME")));
  EXPECT_EQ(m.Enter(Root()), Outcome::Navigated);
  EXPECT_EQ(m.Enter("nowhere/else"), Outcome::Stay);
  // A failed entry leaves the model in the folder the last successful one reached.
  EXPECT_EQ(m.Folder(), Root());
  EXPECT_NE(m.Message().find("does not exist"), std::string::npos) << m.Message();
  EXPECT_EQ(ChooserModel::ForDisplay(Root() + "/beta"), "~/Pictures/beta");
  // A name no file record can hold is listed but cannot be handed over.
  const std::string longName(70, 'l');
  std::ofstream(Root() + "/" + longName) << "long";
  // The file was made after the folder was last listed, so the list is read again before Find can
  // give its index; Find answers -1 for a name that is not there.
  m.Refresh();
  EXPECT_NE(m.Find(longName), -1);
  EXPECT_EQ(m.Activate(m.Find(longName)), Outcome::Stay);
  EXPECT_NE(m.Message().find("63 bytes"), std::string::npos) << m.Message();

  ChooserModel folders(ChooserKind::Folder, nullptr);
  ASSERT_TRUE(folders.GoTo(Root()));
  EXPECT_EQ(folders.Enter("zeta.txt"), Outcome::Stay);
  // A folder chooser separates two acts on the same entry: Activate chooses beta and ends the
  // asking, while Open goes into it and lets the person look further.
  EXPECT_EQ(folders.Activate(folders.Find("beta")), Outcome::Chosen);
  EXPECT_EQ(folders.Chosen(), Root() + "/beta");
  EXPECT_EQ(folders.Open(folders.Find("beta")), Outcome::Navigated);  // a double click
  EXPECT_EQ(folders.Folder(), Root() + "/beta");
  ASSERT_TRUE(folders.GoTo(Root()));
  EXPECT_EQ(folders.Activate(-1), Outcome::Chosen);  // nothing selected: the folder shown
  EXPECT_EQ(folders.Chosen(), Root());
}

TEST_F(Pictures, BadNamesAreRefusedWithAMessage) {
  struct Case {
    std::string name;
    bool refused;
  };
  // The lengths sit on both sides of the 63-byte limit: 63 is accepted and 64 refused. "a\0b" is
  // built with an explicit length, because a plain literal would end at the zero byte and become
  // the acceptable name "a". "..scan" shows that only the exact names "." and ".." are reserved,
  // not every name that begins with dots.
  const Case cases[] = {{"", true},
                        {".", true},
                        {"..", true},
                        {"a/b", true},
                        {std::string("a\0b", 3), true},
                        {std::string(64, 'n'), true},
                        {std::string(63, 'n'), false},
                        {"scan 1.tif", false},
                        {"..scan", false}};
  for (const Case& c : cases) {
    // A new model for each case keeps the message of one refusal from being taken for that of the
    // next.
    ChooserModel m(ChooserKind::Save, nullptr);
    ASSERT_TRUE(m.GoTo(Root()));
    const Outcome o = m.Save(c.name);
    EXPECT_EQ(o == Outcome::Stay, c.refused) << "\"" << c.name << "\"";
    // Outcome and message must agree: a refusal says why, and an accepted name leaves no message
    // behind.
    EXPECT_EQ(m.Message().empty(), !c.refused) << "\"" << c.name << "\": " << m.Message();
  }
}

TEST_F(Pictures, SavingOverAFileAsksAndOverAFolderIsRefused) {
  ChooserModel m(ChooserKind::Save, nullptr);
  ASSERT_TRUE(m.GoTo(Root()));
  EXPECT_EQ(m.Save("new.tif"), Outcome::Chosen);
  EXPECT_EQ(m.Chosen(), Root() + "/new.tif");
  EXPECT_EQ(m.Save("zeta.txt"), Outcome::AskReplace);
  // The path is already set when the model asks about replacing, so a caller that gets a yes can
  // use Chosen() without saving again.
  EXPECT_EQ(m.Chosen(), Root() + "/zeta.txt");
  EXPECT_EQ(m.Save("beta"), Outcome::Stay);
  EXPECT_NE(m.Message().find("folder"), std::string::npos);
  // A typed path names the folder as well as the file.
  EXPECT_EQ(m.Enter("~/Pictures/Alpha/x.tif"), Outcome::Chosen);
  EXPECT_EQ(m.Chosen(), Root() + "/Alpha/x.tif");
  // The file itself need not exist, but its folder must.
  EXPECT_EQ(m.Enter("/no/such/folder/x.tif"), Outcome::Stay);
}

// The model's answer to a folder it cannot read, as a string ("" when it
// behaved).
std::string TryLockedFolder(const std::string& base) {
  // Failures are returned as text instead of being asserted, because this may run in a forked
  // child, where a failed assertion would not count in the parent's test result.
  ChooserModel m(ChooserKind::Open, nullptr);
  if (!m.GoTo(base)) return "cannot show " + base + ": " + m.Message();
  if (m.Activate(m.Find("locked")) != Outcome::Stay) return "went into the locked folder";
  if (m.Folder() != base) return "moved to " + m.Folder();
  if (m.Message().find("cannot be read") == std::string::npos) return "said " + m.Message();
  // The folder must be refused on both ways in: as an activated entry above, and by its path here.
  if (m.GoTo(base + "/locked")) return "showed the locked folder";
  return {};
}

TEST_F(Pictures, AnUnreadableFolderStaysWhereItWas) {
  // Permission bits stop an ordinary user, so the test can run in this process; they do not stop
  // root.
  if (geteuid() != 0) {
    fs::create_directories(Root() + "/locked");
    ::chmod((Root() + "/locked").c_str(), 0);
    // EXPECT, not ASSERT: a failure must still reach the chmod that follows, or the folder would
    // stay locked and hinder its removal.
    EXPECT_EQ(TryLockedFolder(Root()), "");
    ::chmod((Root() + "/locked").c_str(), 0700);
    return;
  }
  // Root reads every folder: a child that is nobody meets one it cannot.
  char base[] = "/tmp/vx-chooser-XXXXXX";
  // mkdtemp makes the folder with mode 0700, so it is opened to 0755 next; otherwise the child
  // could not even list the base, and the test would fail before it met the locked folder.
  ASSERT_NE(::mkdtemp(base), nullptr);
  ::chmod(base, 0755);
  fs::create_directories(std::string(base) + "/locked");
  ::chmod((std::string(base) + "/locked").c_str(), 0700);
  // The pipe carries the child's answer back, since the two processes share no memory after the
  // fork.
  int pipeFds[2];
  ASSERT_EQ(::pipe(pipeFds), 0);
  const pid_t child = ::fork();
  if (child == 0) {
    ::close(pipeFds[0]);
    // The group is changed first: once the user id is given up, the process may no longer change
    // its group.
    std::string why = ::setgid(65534) == 0 && ::setuid(65534) == 0 ? TryLockedFolder(base)
                                                                   : "cannot become nobody";
    if (::write(pipeFds[1], why.data(), why.size()) < 0) _exit(2);
    // _exit skips the exit handlers and the stream buffers copied from the parent, so the child
    // cannot repeat the test program's output or its clean-up.
    _exit(0);
  }
  ::close(pipeFds[1]);
  std::string why;
  char buffer[256];
  // The parent has closed its own writing end, so read gives 0 once the child is gone; with that
  // end open the loop would wait forever. Reading before waitpid also means a child with much to
  // write cannot block on a full pipe.
  for (ssize_t n; (n = ::read(pipeFds[0], buffer, sizeof buffer)) > 0;)
    why.append(buffer, size_t(n));
  ::close(pipeFds[0]);
  int status = 0;
  ::waitpid(child, &status, 0);
  fs::remove_all(base);
  // The exit status is checked apart from the text, because a child that crashed would write
  // nothing, and an empty answer otherwise means success.
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  EXPECT_EQ(why, "");
}

TEST_F(Pictures, AVanishedFolderIsReported) {
  ChooserModel m(ChooserKind::Open, nullptr);
  ASSERT_TRUE(m.GoTo(Root() + "/beta"));
  fs::remove(Root() + "/beta");
  m.Refresh();
  // With its folder gone the model falls back to the parent, which still exists.
  EXPECT_EQ(m.Folder(), Root());
  EXPECT_NE(m.Message().find("no longer there"), std::string::npos) << m.Message();

  ASSERT_TRUE(m.GoTo(Root()));
  // The index is taken while the file still exists, so Activate meets an entry whose file has
  // since vanished. It must notice this, stay, and drop the entry from the list, as the Find after
  // it shows.
  const int gone = m.Find("zeta.txt");
  fs::remove(Root() + "/zeta.txt");
  EXPECT_EQ(m.Activate(gone), Outcome::Stay);
  EXPECT_EQ(m.Find("zeta.txt"), -1);
  EXPECT_NE(m.Message().find("no longer there"), std::string::npos) << m.Message();
}

// The callers' filters see file records ('fss ') and the item's
// information, in the browser list's mode.
struct FilterLog {
  std::vector<std::string> seen;
};

Boolean HideMp3(AEDesc* item, void* info, void* userData, NavFilterModes mode) {
  EXPECT_EQ(mode, kNavFilteringBrowserList);
  EXPECT_EQ(item->descriptorType, typeFSS);
  FSSpec fss;
  std::memcpy(&fss, *item->dataHandle, sizeof fss);
  const std::string path = vx::PathFromFSSpec(fss);
  // The log proves that the caller's data pointer arrives and that the filter was really asked.
  static_cast<FilterLog*>(userData)->seen.push_back(path);
  const auto* i = static_cast<NavFileOrFolderInfo*>(info);
  EXPECT_EQ(i->isFolder != 0, std::filesystem::is_directory(path)) << path;
  // The search covers the whole path, folders included, and knows just these two spellings. True
  // shows the item.
  return path.find(".mp3") == std::string::npos && path.find(".MP3") == std::string::npos;
}

FSSpec FssOf(const std::string& path) {
  FSSpec fss{};
  // EXPECT is used because ASSERT needs a function that returns nothing; on failure the caller
  // gets the record as far as it was filled.
  EXPECT_EQ(vx::FSSpecFromPath(path, &fss), noErr) << path;
  return fss;
}

TEST_F(Pictures, WithoutADisplayTheProductsChooserCancels) {
  kit::TestSession s{""};
  kit::SetResponder(nullptr);
  testing::internal::CaptureStderr();
  NavReplyRecord reply;
  NavDialogOptions options;
  NavGetDefaultDialogOptions(&options);
  // The unary plus turns each lambda into a plain function pointer. Without it the three would
  // have three different types, and the braced list could not be looped over.
  for (auto ask : {+[](NavReplyRecord*r, NavDialogOptions*o) {
                     return NavGetFile(nullptr, r, o, nullptr, nullptr, nullptr, nullptr, nullptr);
                   },
                   +[](NavReplyRecord*r, NavDialogOptions*o) {
                     return NavPutFile(nullptr, r, o, nullptr, 0, 0, nullptr);
                   },
                   +[](NavReplyRecord*r, NavDialogOptions*o) {
                     return NavChooseFolder(nullptr, r, o, nullptr, nullptr, nullptr);
                   }}) {
    EXPECT_EQ(ask(&reply, &options), userCanceledErr);
    // validRecord has no initial value in the record, so the call must write it even when it ends
    // in a cancel.
    EXPECT_FALSE(reply.validRecord);
  }
  EXPECT_NE(testing::internal::GetCapturedStderr().find("file chooser (save) in "),
            std::string::npos);
  ASSERT_EQ(kit::FileChoices().size(), 3u);
  // Without a default location it opens in the home folder.
  EXPECT_EQ(kit::FileChoices()[0].folder, std::string(std::getenv("HOME")));
}

TEST_F(Pictures, AScriptedAnswerChoosesAFileThroughTheCallersFilter) {
  kit::TestSession s{""};
  UNavServicesDialogs::LFileChooser chooser;
  FilterLog log;
  chooser.SetObjectFilterProc(&HideMp3);
  chooser.SetCallBackData(&log);
  // The location names a file and asks for it to be selected, so the chooser opens in the folder
  // that holds it.
  chooser.SetDefaultLocation(FssOf(Root() + "/b.png"), true);
  s.ChooseFile(Root() + "/b.png");
  ASSERT_TRUE(chooser.AskOpenFile());
  ASSERT_EQ(chooser.GetNumberOfFiles(), 1);
  FSSpec chosen{};
  chooser.GetFileSpec(1, chosen);
  EXPECT_EQ(vx::PathFromFSSpec(chosen), Root() + "/b.png");
  const kit::FileChoiceRecord& asked = s.FileChoices().back();
  EXPECT_EQ(asked.folder, Root());  // the default location's folder, the file selected
  EXPECT_EQ(asked.entries, (std::vector<std::string>{"Alpha/", "beta/", "b.png", "zeta.txt"}));
  EXPECT_FALSE(log.seen.empty());

  // A file the filter hides cannot be chosen, not even by a script.
  testing::internal::CaptureStderr();
  s.ChooseFile(Root() + "/a.mp3");
  // The first scripted path was used up by the earlier ask; each ChooseFile serves one.
  EXPECT_FALSE(chooser.AskOpenFile());
  EXPECT_NE(testing::internal::GetCapturedStderr().find("cannot be chosen"), std::string::npos);
  EXPECT_FALSE(chooser.AskOpenFile());  // no answer scripted: cancel
}

TEST_F(Pictures, ChoosingAFolderAnswersItsRecord) {
  kit::TestSession s{""};
  UNavServicesDialogs::LFileChooser chooser;
  s.ChooseFile(Root() + "/Alpha");
  FSSpec folder{};
  ASSERT_TRUE(chooser.AskChooseFolder(FssOf(Root()), folder));
  EXPECT_EQ(vx::PathFromFSSpec(folder), Root() + "/Alpha");
  EXPECT_EQ(s.FileChoices().back().kind, kit::FileChoiceRecord::kFolder);
  EXPECT_EQ(s.FileChoices().back().folder, Root());
}

TEST_F(Pictures, SavingOverAFileAsksFirst) {
  kit::TestSession s{""};
  UNavServicesDialogs::LFileDesignator designator;
  designator.SetDefaultLocation(FssOf(Root()), false);
  // A Pascal string: the first byte is the length, 8 for "zeta.txt". The hex escape ends there
  // because "z" is not a hex digit.
  const unsigned char name[] = "\x08zeta.txt";

  s.ChooseFile(Root() + "/zeta.txt");
  // Both answers are lined up before the call, since it asks for the path and then about replacing
  // without returning in between.
  s.Answer(kAlertStdAlertCancelButton);
  EXPECT_FALSE(designator.AskDesignateFile(name));
  ASSERT_EQ(s.Alerts().size(), 1u);
  EXPECT_EQ(s.Alerts()[0].okText, "Replace");
  EXPECT_NE(s.Alerts()[0].message.find("\"zeta.txt\" already exists"), std::string::npos);

  s.ChooseFile(Root() + "/zeta.txt");
  s.Answer(kAlertStdAlertOKButton);
  ASSERT_TRUE(designator.AskDesignateFile(name));
  EXPECT_TRUE(designator.IsReplacing());
  EXPECT_EQ(s.FileChoices().back().name, "zeta.txt");

  s.ChooseFile("~/Pictures/new.tif");
  ASSERT_TRUE(designator.AskDesignateFile(name));
  EXPECT_FALSE(designator.IsReplacing());
  FSSpec file{};
  designator.GetFileSpec(file);
  EXPECT_EQ(vx::PathFromFSSpec(file), Root() + "/new.tif");
  EXPECT_FALSE(fs::exists(Root() + "/new.tif"));  // named, not made
  // Still the two questions from before: a new name raises none.
  EXPECT_EQ(s.Alerts().size(), 2u);
}

TEST_F(Pictures, TheDialogAsDrawn) {
  kit::TestSession s{""};
  ChooserModel m(ChooserKind::Save, nullptr);
  ASSERT_TRUE(m.GoTo(Root()));
  kit::nav::ChooserSetup setup;
  setup.name = "scan 1.tif";
  setup.popupItems = {"All Files", "TIFF"};
  {
    // The dialog works on the caller's model and does not copy it, so the model is declared first
    // and outlives it.
    kit::nav::ChooserDialog dialog(m, setup, s.Top());
    dialog.Select(m.Find("b.png"));
    dialog.Window()->Show();
    dialog.Window()->UpdatePort();
    EXPECT_TRUE(s.MatchesGolden(dialog.Window(), "platform/navigation/tests/golden/chooser-save"));
  }

  // A path typed into a save's name field goes there and gives the field
  // back its name, selected.
  {
    ChooserModel save(ChooserKind::Save, nullptr);
    ASSERT_TRUE(save.GoTo(Root()));
    kit::nav::ChooserDialog dialog(save, setup, s.Top());
    dialog.TakeKeys();
    for (char c : std::string("~/Pictures/beta\r")) {
      s.Key(c, c == '\r' ? 36 : 0);
      // Each key is handled before the next is sent, so the Return finds the whole path in the
      // field.
      s.Pump(1);
    }
    EXPECT_EQ(save.Folder(), Root() + "/beta");
    EXPECT_EQ(dialog.FieldText(), "scan 1.tif");
    EXPECT_EQ(dialog.GetState(), kit::nav::ChooserDialog::State::Open);
  }

  // A double click opens a folder; Escape cancels.
  kit::nav::ChooserModel open(ChooserKind::Open, nullptr);
  ASSERT_TRUE(open.GoTo(Root()));
  kit::nav::ChooserDialog chooser(open, {}, s.Top());
  chooser.OpenEntry(open.Find("beta"));
  EXPECT_EQ(open.Folder(), Root() + "/beta");
  EXPECT_EQ(chooser.GetState(), kit::nav::ChooserDialog::State::Open);
  chooser.Window()->Show();
  chooser.Window()->Select();
  // The window is made the target of keys by hand, as this dialog was not started through
  // TakeKeys.
  LCommander::SwitchTarget(chooser.Window());
  s.Key('\x1b', 0x35);  // Escape
  s.Pump(1);
  EXPECT_EQ(chooser.GetState(), kit::nav::ChooserDialog::State::Cancelled);
}

TEST_F(Pictures, APopupItemChosenChangesWhatIsListed) {
  kit::TestSession s{""};
  bool onlyMp3 = false;
  // The filter reads onlyMp3 by reference each time it is asked, so changing the flag changes the
  // next listing without a new model.
  ChooserModel m(ChooserKind::Open, [&](const std::string& path, bool folder) {
    return !onlyMp3 || EndsMp3(path, folder);
  });
  ASSERT_TRUE(m.GoTo(Root()));
  kit::nav::ChooserSetup setup;
  setup.popupItems = {"All Files", "MP3"};
  std::vector<SInt16> heard;
  setup.popupChosen = [&](SInt16 item) {
    heard.push_back(item);
    // Popup items count from 1, so 2 is "MP3".
    onlyMp3 = item == 2;
  };
  kit::nav::ChooserDialog dialog(m, setup, s.Top());
  dialog.TakeKeys();
  // The choice is set before the click, because the click is what brings up the popup and needs
  // the answer ready.
  s.ChoosePopupItem(2);
  ASSERT_TRUE(s.Click(dialog.Window(), "Type"));
  s.Pump(1);
  EXPECT_EQ(heard, std::vector<SInt16>{2});
  // The test does not refresh the model itself, so this holds only if the dialog lists the folder
  // again after popupChosen has returned.
  EXPECT_EQ(Names(m), (std::vector<std::string>{"Alpha/", "beta/", "a.mp3", "Song.MP3"}));
}

}  // namespace
