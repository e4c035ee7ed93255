// The preferences' sound pane: which files its dialog offers under each
// popup item, where the dialog opens, the play box, and its exchange with
// the preferences record.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "core/base/BundleResources.h"
#include "core/base/MessageFormat.h"
#include "core/uikit/CSoundSelectionWindow.h"
#include "core/uikit/UIKitClasses.h"
#include "core/uikit/tests/UIKitFixture.h"
#include "platform/classlib/UReanimator.h"
#include "platform/classlib/UTextTraits.h"
#include "platform/quickdraw/Text.h"

namespace {

namespace fs = std::filesystem;
using Pane = CSoundSelectionWindow;

// The popup item as the file dialog reports its choice.
void ChoosePopup(SInt16 index) {
  // The item's name from string list 16027 is the one thing that tells one choice from another.
  // The rest of the record stays zero, so the callback has to go by the text.
  NavMenuItemSpec entry{};
  GetIndString(entry.menuItemName, 16027, index);
  NavCBRec cb{};
  cb.eventData.eventDataParms.param = &entry;
  // Neither this call nor SoundFilter gets an object or user data. The choice passes between them
  // in state that outlives both calls and stays until another item is chosen.
  Pane::NavEventProc(kNavCBPopupMenuSelect, &cb, nullptr);
}

// Whether the dialog's filter shows a file of that name and type.
bool Shown(const std::string& name, OSType type, bool folder = false,
           NavFilterModes mode = kNavFilteringBrowserList) {
  FSSpec fss{};
  vx::SetPString(name, fss.name);
  // The descriptor is the caller's to release, hence the AEDisposeDesc once the filter has
  // answered.
  AEDesc item = kit::nav::MakeFSSDesc(fss);
  NavFileOrFolderInfo info{};
  info.isFolder = folder;
  info.fileAndFolder.fileInfo.finderInfo.fdType = type;
  const bool shown = Pane::SoundFilter(&item, &info, nullptr, mode);
  AEDisposeDesc(&item);
  return shown;
}

TEST(SoundPaneFilter, EachPopupItemOffersItsKindOfFileByTypeOrByName) {
  kit::TestSession s{"uikit_tests.rsrc"};
  struct Case {
    const char* name;
    OSType type;
    bool shown[4];  // under popup items 1 to 4
  };
  // The type alone is enough (take1 has no extension), and so is the extension alone, in either
  // case of letters. Only what follows the last dot counts, so song.mp3.txt is refused. A bare
  // "mid" has no dot and "e." has nothing after it, so neither matches. Item 1 takes every kind of
  // sound, 2 MIDI, 3 AIFF and wave, 4 MP3.
  const Case cases[] = {
      {"song.MP3", 0, {true, false, false, true}},
      {"song.mp3.txt", 0, {false, false, false, false}},
      {"take1", Fcc("AIFF"), {true, false, true, false}},
      {"clip", Fcc("Mp3 "), {true, false, false, true}},
      {"tune", Fcc("MIDI"), {true, true, false, false}},
      {"a.mid", 0, {true, true, false, false}},
      {"b.RMI", 0, {true, true, false, false}},
      {"c.Midi", 0, {true, true, false, false}},
      {"d.wav", 0, {true, false, true, false}},
      {"mid", 0, {false, false, false, false}},
      {"e.", 0, {false, false, false, false}},
  };
  for (SInt16 item = 1; item <= 4; ++item) {
    ChoosePopup(item);
    for (const Case& c : cases)
      EXPECT_EQ(Shown(c.name, c.type), c.shown[item - 1]) << c.name << " under " << item;
    EXPECT_TRUE(Shown("folder.txt", 0, true)) << "folders are always shown";
    // In the browser list an untyped .txt file is refused, as the song.mp3.txt row shows. In the
    // shortcut volumes mode the same kind of file passes under each item.
    EXPECT_TRUE(Shown("notes.txt", 0, false, kNavFilteringShortCutVolumes));
  }
  // The choice would otherwise stay at item 4 for whatever runs next in the process. Item 1 is the
  // one under which a .wav and an .mp3 both pass, as the dialog test below needs.
  ChoosePopup(1);
}

// Gives each test a private folder tree, points the system sounds and HOME at it through the
// environment, and builds the pane in a real window with its controls wired up. The window is a
// member, so it already exists when SetUp runs.
class SoundPane : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process number keeps test processes that run side by side out of each other's folders.
    root_ = fs::temp_directory_path() / ("vxsoundpane-" + std::to_string(::getpid()));
    fs::create_directories(root_ / "sounds" / "alerts");
    fs::create_directories(root_ / "home" / "Desktop");
    // The content is no sound at all: these tests go by names and never play a file. The two .txt
    // files are there to be left out of the dialog's list.
    for (const char* name : {"song.MP3", "song.mp3.txt", "notes.txt", "bell.wav"})
      std::ofstream(root_ / "sounds" / name) << "x";
    setenv("VELLUMIX_SYSTEM_SOUNDS", (root_ / "sounds").c_str(), 1);
    // Copied into a string before setenv runs, because setenv may invalidate the pointer that
    // getenv returned.
    if (const char* home = std::getenv("HOME")) home_ = home;
    setenv("HOME", (root_ / "home").c_str(), 1);
    // The classes must be registered before CreateView, which makes the objects from the class IDs
    // in the layout resource.
    RegisterUIKitClasses();
    pane_ = dynamic_cast<Pane*>(UReanimator::CreateView(Pane::kLayoutID, ui.w, ui.w));
    ASSERT_NE(pane_, nullptr);
    // Without this link the clicks on FinB and FinS would change the controls but never reach the
    // pane.
    UReanimator::LinkListenerToControls(pane_, pane_, Pane::kLayoutID);
  }
  void TearDown() override {
    unsetenv("VELLUMIX_SYSTEM_SOUNDS");
    setenv("HOME", home_.c_str(), 1);
    fs::remove_all(root_);
  }
  FSSpec FileAt(const fs::path& path) {
    FSSpec fss{};
    vx::FSSpecFromPath(path.string(), &fss);
    return fss;
  }
  bool Enabled(const char* id) { return ui.Pane(id)->IsEnabled(); }

  UIKitWindow ui{2860};
  fs::path root_;
  std::string home_;
  // Created inside the window ui.w, so the fixture does not delete it.
  Pane* pane_ = nullptr;
};

TEST_F(SoundPane, WithoutAFileTheDialogOpensInTheSystemSoundsAndOffersOnlySoundFiles) {
  const std::string chosen = (root_ / "sounds" / "song.MP3").string();
  // One answer is queued, and the first dialog uses it up. The second dialog below finds none and
  // so ends as cancelled.
  ui.s.ChooseFile(chosen);
  // An empty record names no file, so the dialog has to fall back to its default folder.
  pane_->Setup(SPrefsData{});
  // FinB is enabled only while the play box is on, and the click below needs it enabled.
  pane_->OnCheckplayfinishScan(1);
  ASSERT_TRUE(ui.s.Click(ui.w, "FinB"));
  ui.s.Pump(2);
  ASSERT_EQ(ui.s.FileChoices().size(), 1u);
  const kit::FileChoiceRecord& shown = ui.s.FileChoices()[0];
  EXPECT_EQ(shown.folder, (root_ / "sounds").string());
  // Folders stay in the list, marked with a slash, while notes.txt and song.mp3.txt are filtered
  // out.
  EXPECT_EQ(shown.entries, (std::vector<std::string>{"alerts/", "bell.wav", "song.MP3"}));
  EXPECT_EQ(shown.title, "");
  EXPECT_EQ(shown.answer, chosen);
  SPrefsData data{};
  pane_->GetSoundData(data);
  EXPECT_EQ(vx::PathFromFSSpec(data.soundFile), chosen);
  EXPECT_EQ(ui.s.Caption(ui.w, "FinE"), chosen);

  // The next dialog opens where the chosen file is.
  ASSERT_TRUE(ui.s.Click(ui.w, "FinB"));
  ui.s.Pump(2);
  ASSERT_EQ(ui.s.FileChoices().size(), 2u);
  EXPECT_EQ(ui.s.FileChoices()[1].folder, (root_ / "sounds").string());
  pane_->GetSoundData(data);
  EXPECT_EQ(vx::PathFromFSSpec(data.soundFile), chosen) << "a cancelled dialog keeps the file";
}

TEST_F(SoundPane, WithoutTheSystemSoundsTheDialogOpensOnTheDesktop) {
  // The environment variable still names the folder, but the folder is gone. The dialog then falls
  // back to Desktop under the HOME that SetUp made.
  fs::remove_all(root_ / "sounds");
  pane_->OnCheckplayfinishScan(1);
  ASSERT_TRUE(ui.s.Click(ui.w, "FinB"));
  ui.s.Pump(2);
  ASSERT_EQ(ui.s.FileChoices().size(), 1u);
  EXPECT_EQ(ui.s.FileChoices()[0].folder, (root_ / "home" / "Desktop").string());
}

TEST_F(SoundPane, TurningThePlayBoxOffDimsTheChoiceAndKeepsTheFile) {
  // The pane's looks, before a file names a path that differs by machine.
  pane_->OnCheckplayfinishScan(1);
  ui.s.Pump(1);
  EXPECT_TRUE(ui.s.MatchesGolden(ui.w, "core/uikit/tests/golden/sound-pane-on"));
  pane_->OnCheckplayfinishScan(0);
  ui.s.Pump(1);
  EXPECT_TRUE(ui.s.MatchesGolden(ui.w, "core/uikit/tests/golden/sound-pane-off"));

  // Every byte set, so a field the pane should not touch shows if it does.
  SPrefsData given;
  std::memset(&given, 0xA5, sizeof given);
  given.finishSound = 1;
  given.soundFile = FileAt(root_ / "sounds" / "bell.wav");
  pane_->Setup(given);
  EXPECT_EQ(ui.s.Value(ui.w, "FinS"), 1);
  EXPECT_TRUE(Enabled("FinB"));
  EXPECT_TRUE(Enabled("FinE"));
  EXPECT_EQ(ui.s.Caption(ui.w, "FinE"), (root_ / "sounds" / "bell.wav").string());

  ASSERT_TRUE(ui.s.Click(ui.w, "FinS"));
  ui.s.Pump(2);
  EXPECT_EQ(ui.s.Value(ui.w, "FinS"), 0);
  EXPECT_FALSE(Enabled("FinB"));
  EXPECT_FALSE(Enabled("FinE"));

  SPrefsData back;
  // 0x5A is the bitwise complement of the 0xA5 in the given record. Any byte that the pane wrongly
  // carried over from Setup would therefore differ from what is expected here.
  std::memset(&back, 0x5A, sizeof back);
  pane_->GetSoundData(back);
  EXPECT_EQ(back.finishSound, 0);
  EXPECT_EQ(std::memcmp(&back.soundFile, &given.soundFile, sizeof(FSSpec)), 0);
  // Only the two sound fields changed.
  SPrefsData expected;
  // The two sound fields are taken from the result itself, so the comparison can fail only on the
  // bytes around them.
  std::memset(&expected, 0x5A, sizeof expected);
  expected.finishSound = back.finishSound;
  expected.soundFile = back.soundFile;
  EXPECT_EQ(std::memcmp(&back, &expected, sizeof back), 0);
}

TEST_F(SoundPane, ALongPathIsCutInTheMiddleToThePaneWidth) {
  fs::path deep = root_ / "sounds";
  // Each folder name has 27 characters and a slash, so six of them add 168 characters, too many
  // for the pane.
  for (int i = 0; i < 6; ++i) deep /= "a-rather-long-folder-name-" + std::to_string(i);
  fs::create_directories(deep);
  std::ofstream(deep / "finale.wav") << "x";
  pane_->DrowFullPathName(FileAt(deep / "finale.wav"));
  const std::string shown = ui.s.Caption(ui.w, "FinE");
  EXPECT_NE(shown, (deep / "finale.wav").string());
  // The file name is 10 characters long and must survive whole. The next check wants the start of
  // the path kept too, which leaves the middle as the place of the cut.
  EXPECT_EQ(shown.substr(shown.size() - 10), "finale.wav") << shown;
  EXPECT_EQ(shown.substr(0, 5), root_.string().substr(0, 5)) << shown;
  Str255 text;
  vx::SetPString(shown, text);
  {
    StCurResAndSetVXResFile resources;
    // StringWidth measures in the current port's font, so FinE must be focused and its text traits
    // set before the width means anything.
    ui.Pane("FinE")->FocusDraw();
    UTextTraits::SetPortTextTraits(16010);
    SDimension16 size;
    ui.Pane("FinE")->GetFrameSize(size);
    EXPECT_LE(StringWidth(text), size.width - 10);
  }

  // A record naming no valid place leaves the text as it was.
  FSSpec nowhere{};
  nowhere.vRefNum = 12345;
  vx::SetPString("x.wav", nowhere.name);
  pane_->DrowFullPathName(nowhere);
  EXPECT_EQ(ui.s.Caption(ui.w, "FinE"), shown);
}

}  // namespace
