// The advanced panel's hand-off to and from the preferences window, through
// the window on the emulated scanner: the record made from the store, the
// window opened from "Pref", and what an accepted record changes.
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "core/advanced/CAdvImage.h"
#include "core/advanced/CAdvMain.h"
#include "core/advanced/CPageAdvanced.h"
#include "core/advanced/tests/PreferencesTestSupport.h"
#include "core/device/CScanner.h"
#include "core/film/tests/support/FilmTestSupport.h"
#include "core/mainwindow/tests/MainWindowFixture.h"
#include "core/mainwindow/tests/QueuedMessages.h"
#include "core/mainwindow/tests/ThumbnailTestSupport.h"
#include "core/tone/CToneWindow.h"
#include "core/twain/CapabilityIds.h"
#include "core/uikit/CImageView.h"
#include "core/uikit/CPrefsWindow.h"
#include "platform/windowmgr/Windows.h"

namespace {

// Message numbers the tests look for with CountQueued after emptying the queue, so a count covers
// just the call under test.
constexpr SInt32 kMsgApplyLampOffTime = 2002;
constexpr SInt32 kMsgImageChanged = 1000;

CapValue Cap(TW_UINT32 id) { return CCapMgr::GetCapValue(id, -1); }

// Reads a record-valued capability, whose stored value is the address of the record. The bytes are
// copied out, so the result stays as it was when a later call changes the store. A value of 0
// gives a zeroed record instead of a read through null.
template <class T>
T Stored(TW_UINT32 id) {
  T record{};
  if (CapValue address = Cap(id))
    std::memcpy(&record, reinterpret_cast<const void*>(address), sizeof record);
  return record;
}
// Hands over the address of the caller's record, as Stored expects to find one. Callers pass
// temporaries such as FileAt(5, "old"), so that address is good only until the call returns.
template <class T>
void Store(TW_UINT32 id, const T& record) {
  CCapMgr::SetCapValue(id, reinterpret_cast<CapValue>(&record), -1);
}
// Compares every byte, including padding and the part of a name after its last character. Records
// to be compared must therefore start zeroed, as FileAt and Profile make them.
template <class T>
bool Same(const T& a, const T& b) {
  return std::memcmp(&a, &b, sizeof a) == 0;
}

// Builds a file record with a length-prefixed name: "gone" gives 4 in name[0] and the letters in
// name[1] to name[4], with no terminator. The length is not checked here, so the name must fit the
// field. No such file needs to exist.
FSSpec FileAt(SInt32 parent, const char* name) {
  FSSpec file{};
  file.vRefNum = -1;
  file.parID = parent;
  file.name[0] = UInt8(std::strlen(name));
  std::memcpy(file.name + 1, name, file.name[0]);
  return file;
}
// The description has the same length-prefixed layout as the name in FileAt. The one header byte
// set keeps the header from being all zero.
SCMMProfInfo Profile(const char* description) {
  SCMMProfInfo profile{};
  profile.description[0] = UInt8(std::strlen(description));
  std::memcpy(profile.description + 1, description, profile.description[0]);
  profile.header[0] = 1;
  return profile;
}

// The settings the record carries as plain values.
const TW_UINT32 kScalarCaps[] = {
    kCapColorDocument,     kCapPreviewType,     kCapAutoToneAdjustment,
    kCapAutoQuit,          kCapPreviewCropType, kCapWhiteFrame,
    kCapLampOffCount,      kCapApplyHighBit,    kCapTellToFinishSound,
    kCapColorSetting,      kCapMonitor,         kCapSilentMode,
    kCapThumbnailSizeType, kCapColorMode,       kCapTempGBWColorSetting,
};
// Settings stored as whole profile records, compared with Same rather than by value, since the
// value is an address. The two film profiles are left out and are stored only in the first test.
const TW_UINT32 kProfileCaps[] = {kCapCMMInputBook, kCapCMMOutput};

// A view that counts its redraw requests.
class CountingView : public CImageView {
 public:
  using CImageView::CImageView;
  // Counts the request and then passes it on, so the view still behaves as the ordinary one does.
  void Refresh() override {
    ++refreshes;
    CImageView::Refresh();
  }
  // Tests set this back to 0 just before the call they measure, which drops the redraws caused by
  // setting up.
  int refreshes = 0;
};

// The panel with the scanner section in its page, "Pref" heard.
template <class Base>
class PreferencesFixture : public Base {
 protected:
  // The order matters. Open preferences windows go first, then the image is taken out of whichever
  // view is the main one, and only then is the original view put back. Swapping first would clear
  // the wrong view and leave the image in the counting one. The queue and the exit flag are reset
  // before the base fixture goes.
  void TearDown() override {
    while (LWindow* prefs = LWindow::FindWindowByID(CPrefsWindow::kLayoutID)) delete prefs;
    if (this->w) {
      if (CImageView* view = CVellumixUITestAccess::MainView(this->w)) view->SetImage(nullptr);
      // Set only when CountingPreview has replaced the main view; otherwise there is nothing to
      // put back.
      if (savedView_) {
        CVellumixUITestAccess::SetMainView(this->w, savedView_);
        savedView_ = nullptr;
      }
    }
    // Messages still waiting are dropped undelivered, so none is left for a later test to count or
    // dispatch.
    if (CMessageSender* queue = CMessageSender::GetCurrentSender()) queue->RemoveMessage(-1, true);
    // The flag is reached through a static call and not through the window, so it is cleared here
    // rather than left to the window's destruction.
    CIop::SetExitDriverFlag(false);
    Base::TearDown();
  }
  // Builds the window on first use and returns its panel, or null when the window, the page or the
  // section cannot be had. It also sets page, which tests use after it. A second call adds no
  // second section, because WithPrefButton first looks for the button.
  CAdvImage* Panel() {
    if (!this->w && !this->Build()) return nullptr;
    page = this->w->GetPageAdvanced();
    return prefstest::WithPrefButton(page, this->w) ? page->GetAdvImage() : nullptr;
  }
  // A record as the window hands it back after OK, nothing edited yet.
  SPrefsData Accepted(CAdvImage* c) {
    SPrefsData record;
    c->GetPrefsData(record);
    // Has to follow GetPrefsData, which leaves the mask at 0; a mask set earlier would be lost and
    // OnApplyPreferences would write nothing.
    record.changedMask = kPrefsAcceptedWithOK;
    return record;
  }
  // The test chart as the preview, in a view that counts its redraws.
  CountingView* CountingPreview() {
    // Needs the window, so Panel() must have succeeded first. Null means the chart could not be
    // loaded, and the main view is then untouched.
    CImage* image = MainWindowTest::PreviewFromPng(PREVIEW_PNG, 150);
    if (!image) return nullptr;
    CVellumixUITestAccess::SetPreview(this->w, image);
    SPaneInfo pane;
    pane.width = 100;
    pane.height = 100;
    pane.superView = this->w;
    auto* view = new CountingView(pane, SViewInfo{});
    view->FinishCreate();
    view->SetImage(image);
    // The original view is remembered before it is replaced, because TearDown has no other way to
    // find it again.
    savedView_ = CVellumixUITestAccess::MainView(this->w);
    CVellumixUITestAccess::SetMainView(this->w, view);
    // Last step on purpose: giving the view its image and making it the main view may already have
    // asked for redraws.
    view->refreshes = 0;
    return view;
  }
  // Delivers the waiting messages, including ones that handlers post meanwhile. The limit of 50
  // ends the loop if handlers keep posting, so the test fails on its checks instead of hanging.
  // Without a current sender it does nothing.
  static void Dispatch() {
    CMessageSender* queue = CMessageSender::GetCurrentSender();
    for (int n = 0; queue && queue->GetMsgQCount() > 0 && n < 50; ++n) queue->DispatchMessage();
  }

  // Null until Panel() has run.
  CPageAdvanced* page = nullptr;

 private:
  CImageView* savedView_ = nullptr;
};

using PreferencesTest = PreferencesFixture<MainWindowTest>;

// Each setting is put in the store with a value the record can be recognised by, then GetPrefsData
// is called and the record is compared field by field. The second half repeats the call for film,
// where the source profile and the locked colours depend on three more values.
TEST_F(PreferencesTest, TheRecordIsFilledFromTheStoreAndTheScannersAbilities) {
  CAdvImage* c = Panel();
  ASSERT_NE(c, nullptr);
  struct Setting {
    TW_UINT32 cap;
    SInt32 value;
  };
  // The values go in as raw numbers and some come back as named ones: 5 for the colour mode is
  // read as kColorModeColor16 and 2 for the colour setting as kColorSettingUserOnly.
  for (const Setting& k : {Setting{kCapFilmType, 2},
                           {kCapColorMode, 5},
                           {kCapColorDocument, 1},
                           {kCapPreviewType, 2},
                           {kCapAutoToneAdjustment, 0},
                           {kCapAutoQuit, 1},
                           {kCapPreviewCropType, 2},
                           {kCapWhiteFrame, 0},
                           {kCapLampOffCount, 36},
                           {kCapApplyHighBit, 1},
                           {kCapTellToFinishSound, 1},
                           {kCapColorSetting, 2},
                           {kCapMonitor, 0},
                           {kCapGercC, 2},
                           {kCapSilentMode, 1},
                           {kCapThumbnailSizeType, 2}})
    SetCap(k.cap, k.value);
  const FSSpec sound = FileAt(5, "chime.aiff");
  Store(kCapSoundFileSpec, sound);
  // Four different descriptions, so that picking the wrong profile for the source or the target
  // shows up in the comparison.
  const SCMMProfInfo book = Profile("glass"), negative = Profile("negative"),
                     positive = Profile("positive"), target = Profile("monitor");
  Store(kCapCMMInputBook, book);
  Store(kCapCMMInputNega, negative);
  Store(kCapCMMInputPosi, positive);
  Store(kCapCMMOutput, target);
  // A folder that is gone gives way to the default one.
  SetCap(kCapUIOffMode, 0);
  // Stored after the off mode is cleared and before the record is made. The checks below expect
  // GetPrefsData to replace this folder in both the record and the store, so that the two agree.
  Store(kCapTempSpec, FileAt(99999, "gone"));

  SPrefsData d;
  // Filling with a non-zero pattern shows up any field that GetPrefsData leaves unset; a zeroed
  // record would hide it wherever false or 0 is expected.
  std::memset(&d, 0xA5, sizeof d);
  c->GetPrefsData(d);
  EXPECT_FALSE(d.isFilm);
  EXPECT_EQ(d.filmType, 2u);
  EXPECT_EQ(d.colorMode, kColorModeColor16);
  EXPECT_TRUE(d.colorDocument);
  EXPECT_EQ(d.previewType, 2u);
  EXPECT_FALSE(d.autoToneAdjustment);
  EXPECT_TRUE(d.autoQuit);
  EXPECT_EQ(d.previewCropType, 2u);
  EXPECT_FALSE(d.whiteFrame);
  EXPECT_EQ(d.lampOffCount, 36u);
  // The check macros take their arguments by reference, which a packed member does not allow, so
  // the number is copied out first.
  const SInt32 folder = d.tempFolder.parID;  // packed
  EXPECT_NE(folder, 99999);
  EXPECT_TRUE(Same(d.tempFolder, Stored<FSSpec>(kCapTempSpec)));
  // This model: lamp-off time, 16-bit modes and silent mode can all be set.
  EXPECT_TRUE(d.lampOffSettable);
  // Compared with the scanner's own answer, since the fixture's device decides it and no fixed
  // value is assumed.
  EXPECT_EQ(d.filmAdapterUsable, CVellumixUITestAccess::Scanner(w)->IsEnableFAU());
  EXPECT_TRUE(d.applyHighBit);
  EXPECT_TRUE(d.highBitSettable);
  EXPECT_TRUE(d.silentModeSettable);
  EXPECT_TRUE(d.silentMode);
  EXPECT_EQ(d.changedMask, 0u);
  EXPECT_TRUE(d.finishSound);
  EXPECT_TRUE(Same(d.soundFile, sound));
  EXPECT_EQ(d.colorSetting, kColorSettingUserOnly);
  EXPECT_FALSE(d.monitorMatching);
  EXPECT_TRUE(Same(d.sourceProfile, book));
  EXPECT_TRUE(Same(d.targetProfile, target));
  EXPECT_FALSE(d.colorLocked);
  EXPECT_TRUE(d.colorRestoration);
  EXPECT_EQ(d.thumbnailSizeType, 2u);
  // Bytes outside the fields are cleared too.
  SPrefsData again = d;
  c->GetPrefsData(again);
  EXPECT_TRUE(Same(again, d));

  // Film: the source profile follows the negative-film flag, and a zoomed
  // preview outside thumbnail mode locks the colours.
  struct Film {
    UInt32 negative, thumbnails, zoom;
    const SCMMProfInfo* source;
    bool locked;
  };
  // The first and third rows differ only in the thumbnail flag: zoomed negative film is locked at
  // 0 and free at 1. The last row has neither thumbnails nor zoom and is free as well, so it takes
  // both conditions to lock.
  for (const Film& k : {Film{1, 0, 1, &negative, true}, Film{0, 0, 1, &positive, true},
                        Film{1, 1, 1, &negative, false}, Film{0, 0, 0, &positive, false}}) {
    SCOPED_TRACE(testing::Message() << k.negative << k.thumbnails << k.zoom);
    // Light path 1 is film in these tests and 0 is the glass.
    SetCap(ICAP_LIGHTPATH, 1);
    SetCap(ICAP_AUTOBRIGHT, SInt32(k.negative));
    SetCap(kCapThumbnail, SInt32(k.thumbnails));
    CVellumixUITestAccess::SetZoom(w, k.zoom);
    c->GetPrefsData(d);
    // The zoom is needed only while the record is made. It is put back before the checks, so that
    // the next row and TearDown find the window unzoomed.
    CVellumixUITestAccess::SetZoom(w, 0);
    EXPECT_TRUE(d.isFilm);
    EXPECT_TRUE(Same(d.sourceProfile, *k.source));
    EXPECT_EQ(d.colorLocked, k.locked);
    // Holds because this model offers 16-bit modes, as checked above for the glass; on film only
    // the lock takes the choice away.
    EXPECT_EQ(d.highBitSettable, !k.locked);
  }
}

// Each round opens the window from the button, ticks one box and closes the window with a
// different key. Return and Enter must write the tick to the store, while Command-W must close the
// window and leave the store at 0.
TEST_F(PreferencesTest, PrefOpensTheDriversWindowOnTheRecordAndOKAppliesWhatWasClicked) {
  CAdvImage* c = Panel();
  ASSERT_NE(c, nullptr);
  struct Close {
    const char* how;
    char key;
    UInt8 keyCode;
    EventModifiers modifiers;
    bool applied;
  };
  // Typed keys wait while messages do; idle time would have delivered them.
  CMessageSender::GetCurrentSender()->RemoveMessage(-1, true);
  for (const Close& k : {Close{"Return", 0x0D, 0x24, 0, true}, Close{"Enter", 0x03, 0x4C, 0, true},
                         Close{"Command-W", 'w', 0x0D, cmdKey, false}}) {
    SCOPED_TRACE(k.how);
    // A round that was applied leaves 1 behind. Without this reset the next window would open
    // ticked, and the click would clear the box instead of setting it.
    SetCap(kCapAutoQuit, 0);
    CPrefsWindow* prefs = prefstest::ClickPref(page);
    ASSERT_NE(prefs, nullptr);
    EXPECT_EQ(GetWindowKind(prefs->GetMacWindow()), 19999);
    EXPECT_TRUE(prefs->IsVisible());
    // Shows that the window was filled from the record: the box has the stored 0 before anything
    // is clicked.
    EXPECT_EQ(s->Value(prefs, "aAuQ"), 0);
    s->Click(prefs, "aAuQ");
    s->Pump(2);
    ASSERT_EQ(s->Value(prefs, "aAuQ"), 1);
    s->Key(k.key, k.keyCode, k.modifiers);
    s->Pump(2);
    EXPECT_EQ(LWindow::FindWindowByID(CPrefsWindow::kLayoutID), nullptr) << "closed";
    // Read once the window is gone, so it shows what reached the store and not the state of the
    // box.
    EXPECT_EQ(Cap(kCapAutoQuit), k.applied ? 1u : 0u);
  }
}

// Gives OnApplyPreferences a record in which each editable setting differs from the store, under
// masks that do not signal OK. The store is noted before each call and compared after it, so a
// setting written by mistake shows up.
TEST_F(PreferencesTest, WithoutOKOnlyTheSoundIsWrittenAndAnEmptyMaskWritesNothing) {
  CAdvImage* c = Panel();
  ASSERT_NE(c, nullptr);
  SetCap(kCapColorMode, kColorModeColor8);
  SetCap(kCapColorSetting, kColorSettingAutoTone);
  SetCap(kCapApplyHighBit, 0);
  SetCap(kCapTellToFinishSound, 0);
  Store(kCapSoundFileSpec, FileAt(5, "old"));
  Store(kCapTempSpec, FileAt(6, "tmp"));
  // Every field edited.
  SPrefsData edited;
  c->GetPrefsData(edited);
  edited.colorDocument = !edited.colorDocument;
  // Adding 1 and taking the remainder by 3 gives a different value from 0 to 2 whatever was
  // stored: 0 becomes 1, and 2 becomes 0.
  edited.previewType = (edited.previewType + 1) % 3;
  edited.autoToneAdjustment = !edited.autoToneAdjustment;
  edited.autoQuit = !edited.autoQuit;
  edited.previewCropType = (edited.previewCropType + 1) % 3;
  edited.whiteFrame = !edited.whiteFrame;
  // Uses 40 unless 40 is what the store already holds, so the edit is a real change either way.
  edited.lampOffCount = edited.lampOffCount == 40 ? 44 : 40;
  edited.tempFolder = FileAt(7, "elsewhere");
  // A change because 0 was stored above; the sound flag and the colour setting below likewise
  // differ from what was stored.
  edited.applyHighBit = true;
  edited.finishSound = true;
  edited.soundFile = FileAt(8, "new");
  edited.colorSetting = kColorSettingColorSync;
  edited.monitorMatching = !edited.monitorMatching;
  edited.sourceProfile = Profile("other source");
  edited.targetProfile = Profile("other target");
  edited.silentMode = !edited.silentMode;
  edited.thumbnailSizeType = (edited.thumbnailSizeType + 1) % 3;

  // Mask 0 has to come first. The other two masks write the sound settings, and after that the old
  // file could no longer be found untouched.
  for (UInt32 mask : {0u, 4u, 1u}) {
    SCOPED_TRACE(mask);
    std::vector<CapValue> scalars;
    for (TW_UINT32 id : kScalarCaps) scalars.push_back(Cap(id));
    const FSSpec folder = Stored<FSSpec>(kCapTempSpec);
    std::vector<SCMMProfInfo> profiles;
    for (TW_UINT32 id : kProfileCaps) profiles.push_back(Stored<SCMMProfInfo>(id));
    // Emptied so that a lamp-off message counted below can only come from this call.
    CMessageSender::GetCurrentSender()->RemoveMessage(-1, true);

    edited.changedMask = mask;
    c->OnApplyPreferences(edited);
    for (size_t n = 0; n < std::size(kScalarCaps); ++n) {
      // The sound flag is the one plain value that a non-zero mask may change; it has its own
      // check after the loop.
      if (mask != 0 && kScalarCaps[n] == kCapTellToFinishSound) continue;
      EXPECT_EQ(Cap(kScalarCaps[n]), scalars[n]) << std::hex << kScalarCaps[n];
    }
    EXPECT_TRUE(Same(Stored<FSSpec>(kCapTempSpec), folder));
    for (size_t n = 0; n < std::size(kProfileCaps); ++n)
      EXPECT_TRUE(Same(Stored<SCMMProfInfo>(kProfileCaps[n]), profiles[n]));
    EXPECT_EQ(CountQueued(kMsgApplyLampOffTime), 0);
    EXPECT_EQ(Cap(kCapTellToFinishSound), mask != 0 ? 1u : 0u);
    // With mask 0 the file stored at the start must still be there; with 4 or 1 the edited one
    // must have replaced it.
    EXPECT_TRUE(
        Same(Stored<FSSpec>(kCapSoundFileSpec), mask != 0 ? edited.soundFile : FileAt(5, "old")));
  }
}

// Follows an accepted record all the way: the fields to the store, then the new lamp-off time
// through a queued message to the emulated scanner's registers.
TEST_F(PreferencesTest, OKWritesEverySettingBackAndTheLampOffTimeReachesTheScanner) {
  CAdvImage* c = Panel();
  ASSERT_NE(c, nullptr);
  SetCap(kCapColorMode, kColorModeColor8);
  // Differs from the 44 chosen below, so that the accepted record carries a real change of the
  // lamp-off time.
  SetCap(kCapLampOffCount, 12);
  SPrefsData d = Accepted(c);
  d.colorDocument = true;
  d.previewType = 2;
  d.autoQuit = true;
  d.previewCropType = 1;
  d.whiteFrame = false;
  d.lampOffCount = 44;
  d.tempFolder = FileAt(7, "elsewhere");
  d.finishSound = true;
  d.soundFile = FileAt(8, "bell");
  d.silentMode = true;
  d.thumbnailSizeType = 0;
  // Clears what building the window queued; the count of exactly one message below depends on it.
  CMessageSender::GetCurrentSender()->RemoveMessage(-1, true);
  c->OnApplyPreferences(d);

  struct Written {
    TW_UINT32 cap;
    CapValue value;
  };
  for (const Written& k : {Written{kCapColorDocument, 1},
                           {kCapPreviewType, 2},
                           {kCapAutoQuit, 1},
                           {kCapPreviewCropType, 1},
                           {kCapWhiteFrame, 0},
                           {kCapLampOffCount, 44},
                           {kCapTellToFinishSound, 1},
                           {kCapSilentMode, 1},
                           {kCapThumbnailSizeType, 0}})
    EXPECT_EQ(Cap(k.cap), k.value) << std::hex << k.cap;
  EXPECT_TRUE(Same(Stored<FSSpec>(kCapTempSpec), d.tempFolder));
  EXPECT_TRUE(Same(Stored<FSSpec>(kCapSoundFileSpec), d.soundFile));

  // Posted once, to every handler; the controller sends it to the scanner.
  ASSERT_EQ(CountQueued(kMsgApplyLampOffTime), 1);
  // Until the message is dispatched the new time is only in the store; delivering it is what makes
  // the register values below appear.
  Dispatch();
  // Only the low four bits are compared, so the upper half of either register may hold anything.
  EXPECT_EQ(emu->WrittenRegister(0x29) & 0x0F, 11);
  EXPECT_EQ(emu->WrittenRegister(0x2A) & 0x0F, 11);
  // Handling the message must not have asked the driver to exit.
  EXPECT_FALSE(CIop::GetExitDriverFlag());
}

// For each row the light path, high-bit flag and mode are stored, the menu is adjusted to them,
// and a record with only the high-bit flag edited is applied. The mode left in the store is then
// compared with the row.
TEST_F(PreferencesTest, HighBitOffLeavesTheSixteenBitModesAndAModeTheMenuLacksTakesItsFirst) {
  CAdvImage* c = Panel();
  ASSERT_NE(c, nullptr);
  CAdvMain* main = page->GetAdvMain();
  ASSERT_NE(main, nullptr);
  struct Case {
    UInt32 lightPath;
    EColorMode before;
    bool highBitBefore, highBitAfter;
    EColorMode after;
  };
  // In the first row 16-bit colour on the glass becomes 8-bit colour when high bit goes off. In
  // the third the mode has no 16-bit twin, yet it changes to 8-bit grey because the film menu
  // lacks it. The fourth turns high bit on, which leaves the mode alone.
  const Case cases[] = {
      {0, kColorModeColor16, true, false, kColorModeColor8},
      {1, kColorModeGray16, true, false, kColorModeGray8},
      // Film has no black and white.
      {1, kColorModeBlackWhite, true, false, kColorModeGray8},
      {0, kColorModeColor8, false, true, kColorModeColor8},
      // Unchanged "pBit": the mode is left alone.
      {1, kColorModeBlackWhite, false, false, kColorModeBlackWhite},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(testing::Message() << k.lightPath << " " << k.before << " " << k.highBitAfter);
    SetCap(ICAP_LIGHTPATH, SInt32(k.lightPath));
    SetCap(kCapThumbnail, 0);
    SetCap(kCapApplyHighBit, k.highBitBefore);
    SetCap(kCapColorMode, k.before);
    // Comes after the row's settings are stored, so the menu does not start out from the row
    // before.
    main->DoAdjustColorMenu(false);
    SPrefsData d = Accepted(c);
    d.applyHighBit = k.highBitAfter;
    c->OnApplyPreferences(d);
    EXPECT_EQ(Cap(kCapApplyHighBit), k.highBitAfter ? 1u : 0u);
    EXPECT_EQ(Cap(kCapColorMode), CapValue(k.after));
    // An index above 0 means the menu really holds the resulting mode. The last row is exempt: its
    // flag is unchanged, so black and white stays although the film menu has no such item.
    if (k.highBitBefore != k.highBitAfter)
      EXPECT_GT(main->GetColorModeItems()->GetIndex(EColorMode(Cap(kCapColorMode))), 0);
  }
}

// Turns automatic tone on under three combinations of stored and chosen colour setting, and tells
// them apart by the redraws of the main view and the image messages queued.
TEST_F(PreferencesTest, AutomaticToneIsReappliedOnlyWhenTheColourSettingStaysAtTone) {
  CAdvImage* c = Panel();
  ASSERT_NE(c, nullptr);
  CountingView* view = CountingPreview();
  ASSERT_NE(view, nullptr);
  struct Case {
    const char* what;
    EColorSetting stored, chosen;
    int refreshes, rendered;
  };
  // The first two rows both end with two redraws, but only the change of colour setting queues a
  // message as well. In the third row the tone flag changes under a setting that does not use it,
  // so nothing is redrawn or queued.
  const Case cases[] = {
      // The tone model shows the image again after resetting the tone windows.
      {"tone alone", kColorSettingAutoTone, kColorSettingAutoTone, 2, 0},
      {"tone and colour setting", kColorSettingAutoTone, kColorSettingUserOnly, 2, 1},
      {"tone under another setting", kColorSettingUserOnly, kColorSettingUserOnly, 0, 0},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    SetCap(kCapColorMode, kColorModeColor8);
    SetCap(kCapColorSetting, k.stored);
    // Back to 0 for each row, since the row before left 1 and the edit below would then change
    // nothing.
    SetCap(kCapAutoToneAdjustment, 0);
    SPrefsData d = Accepted(c);
    d.autoToneAdjustment = true;
    d.colorSetting = k.chosen;
    CMessageSender::GetCurrentSender()->RemoveMessage(-1, true);
    // Reset along with the queue directly before the call, so that storing the settings and making
    // the record do not count.
    view->refreshes = 0;
    c->OnApplyPreferences(d);
    // Both choices are stored in each row, even in the last one, where the picture is left alone.
    EXPECT_EQ(Cap(kCapAutoToneAdjustment), 1u);
    EXPECT_EQ(Cap(kCapColorSetting), CapValue(k.chosen));
    EXPECT_EQ(view->refreshes, k.refreshes);
    EXPECT_EQ(CountQueued(kMsgImageChanged), k.rendered);
  }
}

// Applies the same monitor and profile choices under four pairs of colour setting and mode. Only
// ColorSync in a colour mode may let them through; the colour setting itself is written in all
// four rows.
TEST_F(PreferencesTest, MatchingChoicesApplyOnlyWithColourMatchingInAColourMode) {
  CAdvImage* c = Panel();
  ASSERT_NE(c, nullptr);
  const SCMMProfInfo source = Profile("scanner"), target = Profile("display");
  struct Case {
    EColorSetting setting;
    EColorMode mode;
    bool matched;
    SInt32 greySetting;  // 0x802F after, -1 unchanged
  };
  // The first and last rows choose the same setting and differ only in mode. In grey the profiles
  // stay as they were, and the choice goes to kCapTempGBWColorSetting instead.
  const Case cases[] = {
      {kColorSettingColorSync, kColorModeColor8, true, -1},
      {kColorSettingAutoTone, kColorModeColor8, false, -1},
      {kColorSettingUserOnly, kColorModeColor8, false, -1},
      {kColorSettingColorSync, kColorModeGray8, false, kColorSettingColorSync},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(testing::Message() << k.setting << " " << k.mode);
    SetCap(kCapColorMode, k.mode);
    // This and the stores below give each row the same old values, so the first row's new profiles
    // cannot pass for a later row's result.
    SetCap(kCapColorSetting, kColorSettingAutoTone);
    SetCap(kCapMonitor, 1);
    SetCap(kCapTempGBWColorSetting, kColorSettingUserOnly);
    Store(kCapCMMInputBook, Profile("old source"));
    Store(kCapCMMOutput, Profile("old target"));
    // The tone windows are marked as waiting to be shown, so that the matched row can prove the
    // mark was cleared. A window may be missing, hence the test for null.
    for (int n = 0; n < 6; ++n)
      if (CToneWindow* tone = w->GetToneWindow(n)) tone->SetLatentVisible(true);
    SPrefsData d = Accepted(c);
    d.colorSetting = k.setting;
    d.monitorMatching = false;
    d.sourceProfile = source;
    d.targetProfile = target;
    c->OnApplyPreferences(d);
    EXPECT_EQ(Cap(kCapColorSetting), CapValue(k.setting)) << "applied by the panel";
    EXPECT_EQ(Cap(kCapMonitor), k.matched ? 0u : 1u);
    EXPECT_EQ(Same(Stored<SCMMProfInfo>(kCapCMMInputBook), source), k.matched);
    EXPECT_EQ(Same(Stored<SCMMProfInfo>(kCapCMMOutput), target), k.matched);
    if (k.matched) {
      // Asks the scanner object itself, because the store alone would not show that the new source
      // profile is in use there.
      EXPECT_TRUE(
          Same(*CVellumixUITestAccess::Scanner(w)->GetCMProf(kProfileSource, false), source))
          << "the scanner takes the new profiles";
      for (int n = 0; n < 6; ++n)
        if (CToneWindow* tone = w->GetToneWindow(n)) EXPECT_FALSE(tone->GetLatentVisible()) << n;
    }
    // Only the grey row expects a new value here; -1 stands for the kColorSettingUserOnly stored
    // at the start of the row.
    EXPECT_EQ(Cap(kCapTempGBWColorSetting),
              CapValue(k.greySetting < 0 ? kColorSettingUserOnly : k.greySetting));
  }
}

// A model whose lamp-off time and 16-bit modes cannot be set.
class PreferencesPlainModel : public PreferencesTest {
 protected:
  // Picks the resource file that gives the plain model. The test starts by asserting the two
  // device fields are 0, so a wrong file fails there and not in a later check.
  const char* Resources() const override { return "mainwindow_plain_tests.rsrc"; }
};

// Asks for high bit in the store and for a new lamp-off time in the record, and expects this model
// to get neither.
TEST_F(PreferencesPlainModel, NeitherTheLampOffTimeNorHighBitIsOffered) {
  CAdvImage* c = Panel();
  ASSERT_NE(c, nullptr);
  ASSERT_EQ(CScanner::GetDeviceType(kDeviceField1), 0);
  ASSERT_EQ(CScanner::GetDeviceType(kDeviceField4), 0);
  // Stored as on, yet the record must show it as off: the model's ability outranks the stored
  // wish.
  SetCap(kCapApplyHighBit, 1);
  SetCap(kCapLampOffCount, 12);
  SPrefsData d = Accepted(c);
  EXPECT_FALSE(d.lampOffSettable);
  EXPECT_FALSE(d.applyHighBit);
  EXPECT_FALSE(d.highBitSettable);

  d.lampOffCount = 44;
  CMessageSender::GetCurrentSender()->RemoveMessage(-1, true);
  c->OnApplyPreferences(d);
  // The 44 in the accepted record is dropped and the stored 12 stays, so there is no new time to
  // send to the scanner either.
  EXPECT_EQ(Cap(kCapLampOffCount), 12u);
  EXPECT_EQ(CountQueued(kMsgApplyLampOffTime), 0);
}

// Film thumbnails on the scripted worker.
class PreferencesThumbnails : public PreferencesFixture<thumbtest::ThumbnailWindowTest> {
 protected:
  filmtest::TestThumbnailThread* worker = nullptr;
  // Needs the window, so Panel() comes first. It installs the scripted worker, a film preview and
  // one thumbnail, which gives a size change something to rebuild. The worker records its runs in
  // params, which the test counts.
  void WithFrames() {
    worker = new filmtest::TestThumbnailThread;
    CVellumixUIThumbnailTestAccess::SetWorker(w, worker);
    CVellumixUITestAccess::SetPreview(w, new filmtest::TestFilmImage(Rect{0, 0, 240, 300}));
    SThumbnail record;
    w->AddThumbnailImage(new filmtest::TestFilmImage(Rect{0, 0, 240, 160}), record, false);
  }
};

// Changes the thumbnail size in four situations and recognises a rebuild by two signs: one more
// run of the worker, and the threshold back at its default.
TEST_F(PreferencesThumbnails, ANewThumbnailSizeRebuildsTheFramesOnlyInThumbnailMode) {
  CAdvImage* c = Panel();
  ASSERT_NE(c, nullptr);
  WithFrames();
  const auto fallback = SInt32(CCapMgr::GetCapDefaultValue(ICAP_THRESHOLD, TWTY_INT32));
  struct Case {
    const char* what;
    UInt32 lightPath, thumbnails, chosen;
    bool rebuilt;
  };
  // Only the last row has film, thumbnail mode and a new size together; each of the others lacks
  // at least one of these.
  const Case cases[] = {
      {"same size", 1, 1, 1, false},
      {"on the glass", 0, 0, 2, false},
      {"film without thumbnails", 1, 0, 0, false},
      {"film thumbnails", 1, 1, 2, true},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    SetCap(ICAP_LIGHTPATH, SInt32(k.lightPath));
    SetCap(kCapThumbnail, SInt32(k.thumbnails));
    SetCap(kCapThumbnailSizeType, 1);
    // Moved 40 away from the default, so that a reset to the default can be told from a value left
    // alone.
    CCapMgr::SetCapValue(ICAP_THRESHOLD, CapValue(fallback + 40), TWTY_INT32);
    // The worker's list grows over the whole test, so the length before the call is subtracted to
    // count this row's runs.
    const size_t runs = worker->params.size();
    SPrefsData d = Accepted(c);
    d.thumbnailSizeType = k.chosen;
    c->OnApplyPreferences(d);
    // The new size is stored whether or not the frames are rebuilt, so it is there when thumbnails
    // are next made.
    EXPECT_EQ(Cap(kCapThumbnailSizeType), k.chosen);
    EXPECT_EQ(worker->params.size() - runs, k.rebuilt ? 1u : 0u);
    EXPECT_EQ(SInt32(CCapMgr::GetCapValue(ICAP_THRESHOLD, TWTY_INT32)),
              k.rebuilt ? fallback : fallback + 40);
    if (k.rebuilt) EXPECT_EQ(CVellumixUIThumbnailTestAccess::RunFlags(w), 6u);
  }
}

}  // namespace
