// The common setting routines: colour-mode predicates, gamma tables, the
// threshold files, the automatic-tone file, decimal text, window placement
// and the process lookup.

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "core/base/AutoToneFile.h"
#include "core/base/BundleResources.h"
#include "core/base/ColorModes.h"
#include "core/base/DecimalText.h"
#include "core/base/GammaTables.h"
#include "core/base/MessageFormat.h"
#include "core/base/ProcessLookup.h"
#include "core/base/ThresholdFiles.h"
#include "core/base/WindowPlacement.h"
#include "core/twain/CIop.h"
#include "platform/classlib/LException.h"
#include "platform/resources/Resources.h"

namespace fs = std::filesystem;

namespace {

// Gives CIop's overrides trivial bodies so that a fixture can hold an instance: the folder query
// fails with -1, and both setup steps succeed without doing anything.
class TestIop : public CIop {
 public:
  SInt16 GetFolderMdata(SInt16*, SInt32*) override { return -1; }
  OSErr Initialize() override { return noErr; }
  OSErr SetupCapabilities() override { return noErr; }
  void CloseDriver() override {}
};

std::string Text(ConstStr255Param p) { return vx::TextOfPString(p); }

}  // namespace

// Each row runs one mode through all four predicates, because they are not exclusive. Mode 2 is
// both gray and 16-bit, mode 5 is both colour and 16-bit, and mode 6 must satisfy none of them.
TEST(ColorModes, PredicatesAndSwaps) {
  struct Row {
    SInt32 mode;
    bool color, gray, bw, sixteen;
  };
  const Row rows[] = {{0, false, false, true, false}, {1, false, true, false, false},
                      {2, false, true, false, true},  {3, true, false, false, false},
                      {4, true, false, false, false}, {5, true, false, false, true},
                      {6, false, false, false, false}};
  for (const Row& r : rows) {
    EXPECT_EQ(IsColorMode(r.mode), r.color) << r.mode;
    EXPECT_EQ(IsGrayMode(r.mode), r.gray) << r.mode;
    EXPECT_EQ(IsBackWhiteMode(r.mode), r.bw) << r.mode;
    EXPECT_EQ(Is16bitMode(r.mode), r.sixteen) << r.mode;
  }
  EXPECT_TRUE(IsNegativeFilm(0));
  EXPECT_TRUE(IsNegativeFilm(2));
  EXPECT_FALSE(IsNegativeFilm(1));
  EXPECT_FALSE(IsNegativeFilm(3));
  EXPECT_EQ(swap32(0x11223344u), 0x44332211u);
  EXPECT_EQ(swap16(0x1122), 0x2211);
}

TEST(GammaTables, PowerLawTables) {
  // Filled with 0xFFFF, which no expected entry equals, so an entry left unwritten fails the
  // identity check for gamma 1.0.
  std::vector<UInt16> table(256, 0xFFFF);
  EXPECT_EQ(Create_GammaTable(table.data(), 256, 256, 1.0), noErr);
  for (int i = 0; i < 256; ++i) ASSERT_EQ(table[i], i);

  std::vector<UInt16> wide(65536);
  Create_GammaTable(wide.data(), 65536, 65536, 1.8);
  EXPECT_EQ(wide[0], 0);
  EXPECT_EQ(wide[65535], 65535);
  EXPECT_EQ(wide[32768], 44590) << "(32768/65535)^(1/1.8) x 65535, truncated";

  Create_GammaTable(table.data(), 256, 256, 1 / 1.8);
  // The table applies the reciprocal of its gamma argument, so 1/1.8 raises to the power 1.8.
  // (128/255)^1.8 x 255 is about 73.7, which truncates to 73; rounding would give 74.
  EXPECT_EQ(table[128], 73);
  UInt16 one = 7;
  // The index is scaled by the entry count minus one, which is zero here. The expected result is a
  // written 0, not the initial 7.
  Create_GammaTable(&one, 1, 256, 1.8);
  EXPECT_EQ(one, 0) << "a table of one entry";
}

// The levels are counted from 1 in the test name, so 3 to 11 are indices 2 to 10. With gamma 2.0 a
// value of 64 becomes sqrt(64/255) x 255, about 127.7, cut to 127. Indices 0, 1 and 11 lie outside
// the range and keep 64.
TEST(GammaTables, ThresholdGammaChangesLevels3To11) {
  STHRESHOLD_DATA record;
  for (int i = 0; i < 12; ++i) record.level[i] = 64;
  // 255 and 0 are the fixed points of the power law. They sit inside the changed range to show
  // that the curve leaves both ends where they are.
  record.level[10] = 255;
  record.level[9] = 0;
  Create_GammaThreshold(record, 2.0);
  EXPECT_EQ(record.level[0], 64);
  EXPECT_EQ(record.level[1], 64);
  EXPECT_EQ(record.level[11], 64);
  for (int i = 2; i <= 8; ++i) EXPECT_EQ(record.level[i], 127) << i;
  EXPECT_EQ(record.level[9], 0);
  EXPECT_EQ(record.level[10], 255);
}

namespace {

// The driver folders of a scratch local domain and of the user.
class DriverFolderTest : public ::testing::Test {
 protected:
  // Redirects the local domain to a scratch folder for the length of one test.
  // VELLUMIX_LOCAL_DOMAIN and VELLUMIX_TEST_ROOT must both be set beforehand, since a string or
  // path cannot be built from a null pointer. The members are constructed before this runs, which
  // is why the framework bundle is still looked up in the original domain.
  void SetUp() override {
    savedDomain_ = std::getenv("VELLUMIX_LOCAL_DOMAIN");
    local_ = fs::path(std::getenv("VELLUMIX_TEST_ROOT")) / "local";
    fs::create_directories(local_ / "Library");
    setenv("VELLUMIX_LOCAL_DOMAIN", local_.c_str(), 1);
  }
  // Restores only the variable. Files that a test wrote stay on disk, so a test that needs a file
  // to be absent has to remove it or rely on nobody having written it.
  void TearDown() override { setenv("VELLUMIX_LOCAL_DOMAIN", savedDomain_.c_str(), 1); }

  fs::path LocalDriverFolder() { return local_ / "Library/Preferences/Quillect 7100R"; }
  fs::path UserDriverFolder() {
    return fs::path(std::getenv("XDG_CONFIG_HOME")) / "Quillect 7100R";
  }
  // Creates the folder when needed and replaces earlier contents, since the stream truncates.
  // Binary mode keeps the carriage returns as given. The temporary stream is destroyed at the end
  // of the statement, so the file is complete when a test reads it back.
  void Write(const fs::path& folder, const std::string& name, const std::string& text) {
    fs::create_directories(folder);
    std::ofstream(folder / name, std::ios::binary) << text;
  }

  // Found while the build's own local domain is current.
  StBundleRes framework_{kFrameworkBundleID};
  TestIop iop_;
  std::string savedDomain_;
  fs::path local_;
};

using ThresholdFilesTest = DriverFolderTest;

const char kBlock[] = "Quillect 7100R Block Thresholds.txt";
const char kUser[] = "Quillect 7100R User Thresholds.txt";
const char kBinarize[] = "Quillect 7100R Binarize Thresholds.txt";

// Joins the values with carriage returns; lastCR decides whether the last one is terminated too.
// {1, 2} gives "1\r2\r" with it and "1\r2" without.
std::string Lines(const std::vector<int>& values, bool lastCR) {
  std::string s;
  for (size_t i = 0; i < values.size(); ++i) {
    s += std::to_string(values[i]);
    if (i + 1 < values.size() || lastCR) s += '\r';
  }
  return s;
}

}  // namespace

TEST_F(ThresholdFilesTest, TwelveValuesWithOrWithoutTheLastCarriageReturn) {
  // 300 does not fit in a byte and is expected to be stored as 300 - 256 = 44, which is why the
  // last level is compared apart from the others.
  std::vector<int> values = {1, 2, 30, 40, 50, 60, 70, 80, 90, 100, 110, 300};
  for (bool lastCR : {true, false}) {
    Write(LocalDriverFolder(), kBlock, Lines(values, lastCR));
    STHRESHOLD_DATA record;
    ASSERT_EQ(GetFileThreshold(&record), noErr) << lastCR;
    for (int i = 0; i < 11; ++i) EXPECT_EQ(record.level[i], values[i]) << i;
    EXPECT_EQ(record.level[11], 300 % 256) << "one byte each, unchecked";
  }
}

TEST_F(ThresholdFilesTest, AShortFileIsMissingAValueAndKeepsWhatItRead) {
  for (bool lastCR : {true, false}) {
    // Eleven values leave the twelfth to be read from nothing. Depending on lastCR the text ends
    // in an empty remainder or directly after the last digit, and both must give the same error
    // with the eleven values kept.
    Write(LocalDriverFolder(), kBlock, Lines({1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11}, lastCR));
    STHRESHOLD_DATA record;
    EXPECT_EQ(GetFileThreshold(&record), fnfErr);
    EXPECT_EQ(record.level[10], 11);
    EXPECT_EQ(record.level[11], 0);
  }
  // A -1 in third place fails the read just as a missing value does: the two levels before it are
  // kept and the third is 0.
  Write(LocalDriverFolder(), kBlock, Lines({1, 2, -1, 4, 5, 6, 7, 8, 9, 10, 11, 12}, true));
  STHRESHOLD_DATA record;
  EXPECT_EQ(GetFileThreshold(&record), fnfErr) << "-1 is no value";
  EXPECT_EQ(record.level[1], 2);
  EXPECT_EQ(record.level[2], 0);

  // An absent file gives the same code as an incomplete one, so a caller cannot tell them apart by
  // the result. Only a null record has its own code, paramErr.
  fs::remove(LocalDriverFolder() / kBlock);
  EXPECT_EQ(GetFileThreshold(&record), fnfErr);
  EXPECT_EQ(GetFileThreshold(nullptr), paramErr);
}

TEST_F(ThresholdFilesTest, OnlyTheFirst255BytesAreRead) {
  std::string text = Lines({1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11}, true);
  // The eleven values take 24 bytes, so 276 zeros follow and then "12". A read of 255 bytes ends
  // after 231 of those zeros and yields 0, whereas reading the whole text would yield 12.
  text += std::string(300 - text.size(), '0') + "12\r";  // the twelfth starts in, ends beyond
  Write(LocalDriverFolder(), kBlock, text);
  STHRESHOLD_DATA record;
  EXPECT_EQ(GetFileThreshold(&record), noErr);
  EXPECT_EQ(record.level[11], 0) << "the zeros within the first 255 bytes";
}

// The block file in the local domain supplies all twelve levels first; the user's file then
// overwrites from index 2 onwards, up to four values.
TEST_F(ThresholdFilesTest, TheUsersFileReplacesLevels3To6AsFarAsItGoes) {
  Write(LocalDriverFolder(), kBlock, Lines({1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}, true));
  Write(UserDriverFolder(), kUser, Lines({33, 44, 55, 66}, false));
  STHRESHOLD_DATA record;
  ASSERT_EQ(GetFileThreshold(&record), noErr);
  const UInt8 all[12] = {1, 2, 33, 44, 55, 66, 7, 8, 9, 10, 11, 12};
  EXPECT_EQ(std::vector<UInt8>(record.level, record.level + 12), std::vector<UInt8>(all, all + 12));

  // With only two values the override stops early. Indices 4 and 5 return to 5 and 6 from the
  // block file, not to the 55 and 66 of the previous call, because each call reads the block file
  // again.
  Write(UserDriverFolder(), kUser, Lines({33, 44}, true));
  ASSERT_EQ(GetFileThreshold(&record), noErr) << "the override's failures do not count";
  const UInt8 some[12] = {1, 2, 33, 44, 5, 6, 7, 8, 9, 10, 11, 12};
  EXPECT_EQ(std::vector<UInt8>(record.level, record.level + 12),
            std::vector<UInt8>(some, some + 12));
}

TEST_F(ThresholdFilesTest, BinarizationValuesAreSigned) {
  // Nine values, with negative ones and 100000, which would not fit in 16 bits. Unlike the
  // threshold levels, they must come back without being narrowed.
  Write(LocalDriverFolder(), kBinarize, Lines({-5, 0, 7, 100000, -2, 3, 4, 5, 6}, false));
  SBinalizeThrData record;
  ASSERT_EQ(GetBinalizeData(&record), noErr);
  EXPECT_EQ(record.value[0], -5);
  EXPECT_EQ(record.value[3], 100000);
  EXPECT_EQ(record.value[8], 6);
  Write(LocalDriverFolder(), kBinarize, Lines({1, 2, 3}, true));
  EXPECT_EQ(GetBinalizeData(&record), fnfErr);
  // The same record held 7 here after the first read, so 3 shows that a short file still
  // overwrites the values it does contain.
  EXPECT_EQ(record.value[2], 3);
}

// The cursor is advanced by each call, so successive calls walk through the text. The buffers are
// writable arrays rather than literals.
TEST(ThresholdText, GetStrToValueCutsAtCarriageReturns) {
  char text[] = "12\r-7\r\n8\r";
  char* cursor = text;
  EXPECT_EQ(GetStrToValue(cursor), 12);
  EXPECT_EQ(GetStrToValue(cursor), -7);
  EXPECT_EQ(GetStrToValue(cursor), 8) << "a line feed after the carriage return is skipped";
  EXPECT_THROW(GetStrToValue(cursor), LException) << "nothing left";
  char last[] = "5";
  cursor = last;
  EXPECT_EQ(GetStrToValue(cursor), 5);
  // A last value without a carriage return leaves the cursor null, while "8\r" above leaves it on
  // an empty rest. Both ends must make the next call throw.
  EXPECT_EQ(cursor, nullptr);
  try {
    GetStrToValue(cursor);
    ADD_FAILURE();
  } catch (const LException& e) {
    EXPECT_EQ(e.GetErrorCode(), fnfErr);
  }
}

using AutoToneFileTest = DriverFolderTest;

TEST_F(AutoToneFileTest, HeaderAndTablesAreRawBytes) {
  std::vector<UInt8> header(kStadHeaderBytes), tables(kStadTableBytes);
  // The two patterns use different steps, so swapped blocks or a wrong offset between header and
  // tables would show up in the comparison.
  for (size_t i = 0; i < header.size(); ++i) header[i] = UInt8(i * 7);
  for (size_t i = 0; i < tables.size(); ++i) tables[i] = UInt8(i * 13 + 1);
  EXPECT_NE(SaveStadData(header.data(), tables.data()), noErr) << "the file must exist";

  // Saving does not create the file, so an empty one is put in place first.
  Write(UserDriverFolder(), "Auto Tone.dat", "");
  ASSERT_EQ(SaveStadData(header.data(), tables.data()), noErr);
  EXPECT_EQ(fs::file_size(UserDriverFolder() / "Auto Tone.dat"),
            size_t(kStadHeaderBytes + kStadTableBytes));
  std::vector<UInt8> h(kStadHeaderBytes), t(kStadTableBytes);
  ASSERT_EQ(LoadStadData(h.data(), t.data()), noErr);
  EXPECT_EQ(h, header);
  EXPECT_EQ(t, tables);
  std::vector<UInt8> t2(kStadTableBytes);
  ASSERT_EQ(LoadStadData(nullptr, t2.data()), noErr) << "the header skipped";
  EXPECT_EQ(t2, tables);

  // Null pointers still leave a file of header length but drop the tables, so the old contents are
  // cut off. The following load then runs short and returns -1.
  ASSERT_EQ(SaveStadData(nullptr, nullptr), noErr);
  EXPECT_EQ(fs::file_size(UserDriverFolder() / "Auto Tone.dat"), size_t(kStadHeaderBytes));
  EXPECT_EQ(LoadStadData(h.data(), t.data()), -1) << "a short read";

  EXPECT_EQ(DeleteStadData(), noErr);
  EXPECT_FALSE(fs::exists(UserDriverFolder() / "Auto Tone.dat"));
  // Deleting a file that is already gone also counts as success.
  EXPECT_EQ(DeleteStadData(), noErr);
}

namespace {
class DecimalTextTest : public ::testing::Test {
 protected:
  // Tests switch the decimal point to a comma; setting 0 drops that choice so that it does not
  // carry over into the next test.
  ~DecimalTextTest() override { vx::SetLocalizedDecPointChar(0); }
  static double Read(const std::string& text, bool localised) {
    Str255 p;
    vx::SetPString(text, p);
    return StrToDouble(p, localised);
  }
  static std::string Write(double value, short digits) {
    Str255 p;
    DoubleToStr(value, p, digits);
    return Text(p);
  }
  static std::string Cut(const std::string& text) {
    Str255 p;
    vx::SetPString(text, p);
    CutZero(p);
    return Text(p);
  }
  // Keeps the framework bundle open during the test, because the conversions need its number parts
  // and throw without them.
  StBundleRes framework_{kFrameworkBundleID};
};
}  // namespace

// Reading stops at the first character that cannot continue the number, and text without any
// digits gives 0 rather than an error.
TEST_F(DecimalTextTest, TextToNumber) {
  EXPECT_EQ(Read("x", false), 0);
  EXPECT_EQ(Read("-", false), 0);
  EXPECT_EQ(Read("5", false), 5);
  EXPECT_EQ(Read("1.5", false), 1.5);
  EXPECT_EQ(Read("-2.25", true), -2.25);
  EXPECT_EQ(Read("12abc", false), 12);
  EXPECT_EQ(Read("", false), 0);
  EXPECT_EQ(GetLocalizedDecPointChar(), '.') << "the tests' locale";
  vx::SetLocalizedDecPointChar(',');
  EXPECT_EQ(Read("1,5", true), 1.5);
  EXPECT_EQ(Read("1,5", false), 1) << "not localised, the comma ends the number";
}

TEST_F(DecimalTextTest, NumberToTextIsCutNotRounded) {
  EXPECT_EQ(Write(2.999, 2), "2.99");
  EXPECT_EQ(Write(-2.999, 2), "-2.99");
  EXPECT_EQ(Write(2.5, 2), "2.50");
  EXPECT_EQ(Write(7.9, 0), "7");
  // The double nearest to 0.29 lies slightly below it, so cutting directly would give 0.28.
  // Written with six decimals it becomes 0.290000, and the cut then gives 0.29. 2.999 becomes
  // 2.999000 and is still cut to 2.99.
  EXPECT_EQ(Write(0.29, 2), "0.29") << "six decimals first keep a value just below";
  // 1e300 has 301 digits before the point, more than the 255 characters a Str255 can hold.
  EXPECT_EQ(Write(1e300, 2).size(), 255u) << "bounded";
  vx::SetLocalizedDecPointChar(',');
  EXPECT_EQ(Write(2.5, 2), "2,50");
}

// Zeros are removed only behind a decimal point, and the point goes too when nothing is left after
// it. Zeros inside the decimals, as in 2.05, and those of a whole number such as 100 stay. The
// localised point character is the one looked for.
TEST_F(DecimalTextTest, CutZeroTrimsTheDecimals) {
  EXPECT_EQ(Cut("12.50"), "12.5");
  EXPECT_EQ(Cut("7.00"), "7");
  EXPECT_EQ(Cut("0.0"), "0");
  EXPECT_EQ(Cut("100"), "100") << "no decimals to trim";
  EXPECT_EQ(Cut("2.05"), "2.05");
  vx::SetLocalizedDecPointChar(',');
  EXPECT_EQ(Cut("2,50"), "2,5");
  EXPECT_EQ(Cut("3,00"), "3");
}

namespace {
// Exits 0 when the conversion throws the missing resource's error.
void ConvertWithoutNumberParts() {
  // A Pascal string written out by hand: the leading 3 is the length of "1.5".
  Str255 p = {3, '1', '.', '5'};
  try {
    StrToDouble(p, false);
  } catch (const LException& e) {
    // Exit code 1 means that another error was thrown and 2 that nothing was thrown, so a failing
    // death test shows which of the two happened.
    std::exit(e.GetErrorCode() == resNotFound ? 0 : 1);
  }
  std::exit(2);
}
}  // namespace

// Run in a fresh process, so that no earlier test has loaded them.
TEST(DecimalTextDeathTest, WithoutTheNumberPartsTheConversionThrows) {
  // The "threadsafe" style starts the test program again and runs just this test in it. The "fast"
  // style would fork the current process and inherit number parts that were already loaded. No
  // fixture is used, because it would open the framework bundle.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(ConvertWithoutNumberParts(), ::testing::ExitedWithCode(0), "");
}

TEST(WindowPlacement, WindowsAreKeptInsideTheUsableScreen) {
  struct Case {
    // Rect lists top, left, bottom, right, so {800, 100, 1000, 400} is 200 high and 300 wide. Its
    // bottom must not pass 900, hence the expected top of 900 - 200 = 700. In the same way a width
    // of 300 limits left to 1440 - 300 = 1140.
    Rect content;
    SInt16 h, v;  // given, or 0
    SInt16 left, top;
  };
  // The usable screen: 0 to 1440 across, 22 to 900 down; a document window's
  // title bar takes 22 more at the top.
  const Case cases[] = {
      {{100, 100, 300, 400}, 0, 0, 100, 100},     // inside: stays
      {{800, 100, 1000, 400}, 0, 0, 100, 700},    // partly below: bottom meets the area
      {{10, 100, 210, 400}, 0, 0, 100, 44},       // under the menu bar: below the title bar
      {{100, 1300, 300, 1600}, 0, 0, 1140, 100},  // partly right of the screen
      {{100, -50, 300, 250}, 0, 0, 0, 100},       // partly left of it
      {{100, 100, 1100, 400}, 0, 0, 100, 44},     // higher than the area: its top at the top
      {{100, 100, 300, 400}, 50, 60, 50, 60},     // a position given
      {{100, 100, 300, 400}, 50, 0, 100, 100},    // half a position is none
      {{100, 100, 300, 400}, 1400, 890, 1140, 700},
  };
  for (const Case& c : cases) {
    WindowRef w = nullptr;
    ASSERT_EQ(CreateNewWindow(kDocumentWindowClass, 0, &c.content, &w), noErr);
    // Copies, because the call reads the wished position from these variables and writes the final
    // one back. Two zeros mean that no position is given, and the window's own position is the
    // starting point.
    SInt16 h = c.h, v = c.v;
    MoveWindowInsertInScreen(w, &h, &v, true);
    Rect now;
    // The content region leaves out the title bar, so the smallest top is 22 + 22 = 44 and not 22.
    GetWindowBounds(w, kWindowContentRgn, &now);
    EXPECT_EQ(now.left, c.left) << c.content.top << " " << c.content.left;
    EXPECT_EQ(now.top, c.top) << c.content.top << " " << c.content.left;
    EXPECT_EQ(h, c.left);
    EXPECT_EQ(v, c.top);
    DisposeWindow(w);
  }
  // Without moving, only the position is given back.
  Rect below{800, 100, 1000, 400};
  WindowRef w = nullptr;
  CreateNewWindow(kDocumentWindowClass, 0, &below, &w);
  SInt16 h = 0, v = 0;
  // The corrected top of 700 is reported while the window itself stays at 800.
  MoveWindowInsertInScreen(w, &h, &v, false);
  EXPECT_EQ(v, 700);
  Rect now;
  GetWindowBounds(w, kWindowContentRgn, &now);
  EXPECT_EQ(now.top, 800);
  // Null pointers leave out the report but not the correction: the window now really moves to 700.
  MoveWindowInsertInScreen(w, nullptr, nullptr, true);
  GetWindowBounds(w, kWindowContentRgn, &now);
  EXPECT_EQ(now.top, 700);
  DisposeWindow(w);
}

namespace {

// A running application bundle of type "APPL" and signature "QLB%": a copy of
// sleep inside "Panel Agent <pid>.app".
class RunningApp {
 public:
  RunningApp() {
    fs::path app = fs::path(std::getenv("VELLUMIX_TEST_ROOT")) / "apps" / (Name() + ".app");
    fs::create_directories(app / "Contents/MacOS");
    std::ofstream(app / "Contents/Info") << "identifier = com.test.panelagent\n"
                                         << "executable = agent\n"
                                         << "type = APPL\n"
                                         << "signature = QLB%\n";
    exe_ = app / "Contents/MacOS/agent";
    // Running a copy makes the process's executable path lie inside the bundle, which running
    // /bin/sleep itself would not do.
    fs::copy_file("/bin/sleep", exe_, fs::copy_options::overwrite_existing);
    fs::permissions(exe_, fs::perms::owner_all);
    pid_ = fork();
    if (pid_ == 0) {
      // The 60 seconds bound the life of the child should the test process end without reaching
      // Stop.
      execl(exe_.c_str(), "agent", "60", static_cast<char*>(nullptr));
      // Reached only when execl fails. _exit skips the exit handlers and the buffered output that
      // the child inherited from the test process.
      _exit(127);
    }
    // Wait (in real time, up to 5 s) until the child runs the copy.
    const std::string link = "/proc/" + std::to_string(pid_) + "/exe";
    // 500 polls of 10 ms make up the 5 s. Until execl takes effect the link still names the test
    // program, so the existence of the process alone is not enough. A failed fork leaves pid_ at
    // -1, the link cannot be read, and started_ stays false.
    for (int i = 0; i < 500 && !(started_ = Runs(link)); ++i) usleep(10000);
  }
  bool Started() const { return started_; }
  ~RunningApp() { Stop(); }
  void Stop() {
    // Also keeps a failed fork away from kill, where a pid of -1 would address every process the
    // user may signal.
    if (pid_ <= 0) return;
    kill(pid_, SIGKILL);
    // Reaps the child, so that it is gone from the process table, not merely a zombie, when Stop
    // returns. Resetting pid_ then makes the destructor's later call do nothing.
    waitpid(pid_, nullptr, 0);
    pid_ = -1;
  }
  pid_t Pid() const { return pid_; }
  // Named after this test process, so that the same test running elsewhere
  // on the machine is never the application found.
  static std::string Name() { return "Panel Agent " + std::to_string(getpid()); }

 private:
  bool Runs(const std::string& link) const {
    std::error_code error;
    // The kernel reports the resolved absolute path, so the test root must be absolute and free of
    // symbolic links for this to match. An unreadable link gives an empty path, which compares
    // unequal.
    return fs::read_symlink(link, error) == exe_;
  }

  fs::path exe_;
  pid_t pid_ = -1;
  bool started_ = false;
};

}  // namespace

TEST(ProcessLookup, FindsARunningApplicationByTypeSignatureAndExactName) {
  RunningApp app;
  ASSERT_TRUE(app.Started()) << "the application did not start within 5 s";
  Str255 name, lower;
  vx::SetPString(RunningApp::Name(), name);
  vx::SetPString("panel agent " + std::to_string(getpid()), lower);
  // Starts with values that neither a hit nor a miss produces. A hit gives 1 and the process id,
  // and a miss must clear both halves to 0.
  ProcessSerialNumber psn{9, 9};
  ASSERT_TRUE(FindProcess(Fcc("APPL"), Fcc("QLB%"), name, &psn));
  EXPECT_EQ(psn.highLongOfPSN, 1u);
  EXPECT_EQ(psn.lowLongOfPSN, static_cast<UInt32>(app.Pid()));
  EXPECT_TRUE(FindProcess(Fcc("APPL"), Fcc("QLB%"), nullptr, &psn)) << "no name: any name";

  EXPECT_FALSE(FindProcess(Fcc("APPL"), Fcc("QLB%"), lower, &psn)) << "case counts";
  EXPECT_EQ(psn.highLongOfPSN, 0u);
  EXPECT_EQ(psn.lowLongOfPSN, 0u);
  EXPECT_FALSE(FindProcess(Fcc("APPL"), Fcc("QVX%"), name, &psn));
  EXPECT_FALSE(FindProcess(Fcc("FNDR"), Fcc("QLB%"), name, &psn));

  // Several names in one walk: each exact name runs, a null or empty one
  // never does.
  Str255 empty = {0};
  // The valid name appears twice, and both entries must be marked. Here a null entry matches
  // nothing, unlike the null name given to FindProcess above, which accepts any name.
  const ConstStr255Param names[] = {lower, name, nullptr, empty, name};
  // Each flag starts as the opposite of its expected result, so an entry the call leaves untouched
  // fails.
  bool running[5] = {true, false, true, true, false};
  FindProcesses(Fcc("APPL"), Fcc("QLB%"), names, 5, running);
  EXPECT_FALSE(running[0]);
  EXPECT_TRUE(running[1]);
  EXPECT_FALSE(running[2]);
  EXPECT_FALSE(running[3]);
  EXPECT_TRUE(running[4]);
  // The flags still hold the previous results, so entries 1 and 4 have to be cleared actively.
  FindProcesses(Fcc("APPL"), Fcc("QVX%"), names, 5, running);
  for (bool r : running) EXPECT_FALSE(r) << "another signature";

  // Stop waits for the child to be reaped, so the lookups that follow need no polling.
  app.Stop();
  EXPECT_FALSE(FindProcess(Fcc("APPL"), Fcc("QLB%"), name, &psn)) << "once it has ended";
  FindProcesses(Fcc("APPL"), Fcc("QLB%"), names, 5, running);
  for (bool r : running) EXPECT_FALSE(r) << "once it has ended";
}
