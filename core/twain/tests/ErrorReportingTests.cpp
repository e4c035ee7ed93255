// Error reporting: the message tables, formatting and its checks, the
// alerts and their silencing, and the questions that can be silenced.

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "core/base/BundleResources.h"
#include "core/base/DriverFiles.h"
#include "core/base/MessageFormat.h"
#include "core/base/ShowMessage.h"
#include "core/base/Values.h"
#include "core/dialogs/DialogAlert.h"
#include "platform/classlib/LEventDispatcher.h"
#include "platform/files/Files.h"
#include "platform/quickdraw/Cursors.h"
#include "platform/resources/Resources.h"
#include "platform/uitest/TestSession.h"
#include "platform/windowmgr/Ports.h"

namespace {

std::string Text(ConstStr255Param p) { return vx::ToString(p); }

// Reads the expected texts from the same resources the code under test uses, so rewording an item
// does not break the comparisons made through it.
std::string Item(SInt16 list, SInt16 item) {
  Str255 s;
  GetIndString(s, list, item);
  return Text(s);
}

// The item's text up to its first conversion: what a formatted message of it
// starts with.
std::string ItemPrefix(SInt16 list, SInt16 item) {
  // An item such as "at most %d" gives "at most ". Without a percent sign find returns npos, and
  // substr then keeps the whole text.
  std::string s = Item(list, item);
  return s.substr(0, s.find('%'));
}

Str255 kName = {8, 'P', 'o', 's', 't', 'c', 'a', 'r', 'd'};

class ErrorReportingTest : public ::testing::Test {
 protected:
  // Comes first among the members, so it is there before the framework's resources are opened and
  // outlives them.
  kit::TestSession session{"error_support_tests.rsrc"};
  StBundleRes framework{kFrameworkBundleID};
  StCurResAndSetVXResFile current;

  // Gathers the output parameters of the two mapping functions, so that a row of a table can be
  // compared in one place.
  struct Mapped {
    bool shown;
    std::string message;
    std::string explanation;
    AlertType type;
    UInt8 buttons;
    SInt16 position;
  };
  // The sign picks the table: -108 goes to DriverError, while 178 and also 0 go to ScannerError.
  // No alert is shown by either path.
  static Mapped Map(SInt16 code, void* param = nullptr) {
    Str255 m, e;
    Mapped r{};
    r.shown = code < 0 ? DriverError(code, m, e, r.type, r.buttons, r.position, param)
                       : ScannerError(code, m, e, r.type, r.buttons, r.position, param);
    r.message = Text(m);
    r.explanation = Text(e);
    return r;
  }
};

}  // namespace

TEST_F(ErrorReportingTest, TheFrameworkHoldsEveryMessageList) {
  // Relies on the list numbers being consecutive between the two constants.
  for (SInt16 list = kScannerMessageList; list <= kCustomSizeMessageList; ++list)
    EXPECT_FALSE(Item(list, 1).empty()) << list;
  EXPECT_EQ(Item(kAlertButtonList, 1), "OK");
  EXPECT_EQ(Item(kAlertButtonList, 5), "Cancel");
}

// What must hold for every code: a code that is shown names an item the
// framework's resources hold (an item that is missing reads as no text).
TEST_F(ErrorReportingTest, EveryCodeShownNamesAnItemThatExists) {
  // Covers each negative 16-bit code and the statuses up to 255, all without a parameter.
  // Formatted messages must therefore yield some text even when nothing is passed to fill them.
  for (int code = -32768; code <= 255; ++code) {
    Mapped m = Map(SInt16(code));
    if (!m.shown) continue;
    EXPECT_FALSE(m.message.empty()) << code;
    EXPECT_TRUE(m.type == kAlertStopAlert || m.type == kAlertNoteAlert ||
                m.type == kAlertCautionAlert)
        << code;
    // The position is the same for each driver code that is shown; for scanner statuses it is not
    // checked.
    if (code < 0) {
      EXPECT_EQ(m.position, 12298) << code;
    }
  }
}

// A few codes written out by hand: each list, alert type, set of buttons and
// a plain and a formatted item; every code the table lacks shares one item.
TEST_F(ErrorReportingTest, DriverCodesMapToTheirListItemTypeAndButtons) {
  struct Row {
    SInt16 code;
    SInt16 list;
    SInt16 item;
    AlertType type;
    UInt8 buttons;
    // A formatted item still holds its conversions in the resource, so only the text before the
    // first one can be compared.
    bool formatted;
  };
  constexpr AlertType S = kAlertStopAlert, N = kAlertNoteAlert, C = kAlertCautionAlert;
  const Row rows[] = {
      {-20086, 16021, 40, S, 0, false},
      {-20085, 16021, 39, S, 0, false},
      {-20084, 16021, 38, S, 0, false},
      {-20083, 16021, 37, S, 0, false},
      {-20081, 16021, 35, S, 0, false},
      {-20080, 16021, 34, S, 0, false},
      {-20072, 16021, 32, S, 0, false},
      {-20071, 16021, 31, S, 0, false},
      {-20070, 16021, 30, S, 0, false},
      {-20063, 16026, 5, C, 1, false},
      {-20062, 16028, 6, C, 0, true},
      {-20052, 16023, 15, N, 2, false},
      {-20024, 16020, 4, S, 0, false},
      {-20022, 16024, 2, C, 0, true},
      {-20003, 16021, 4, N, 4, false},
      {-20002, 16021, 3, C, 1, true},
      {-20001, 16023, 1, N, 2, false},
      {-108, 16021, 7, S, 0, false},
      {-43, 16021, 8, S, 0, false},
      {-37, 16024, 3, C, 0, true},
      {-27, 16020, 2, S, 0, false},
      // Codes without an entry of their own.
      {-20005, 16021, 13, S, 0, false},
      {-50, 16021, 13, S, 0, false},
      {-1, 16021, 13, S, 0, false},
      {-32768, 16021, 13, S, 0, false},
  };
  for (const Row& r : rows) {
    // No parameter is passed, so for the formatted rows the values in the message are of no
    // interest here.
    Mapped m = Map(r.code);
    EXPECT_TRUE(m.shown) << r.code;
    if (r.formatted) {
      EXPECT_EQ(m.message.substr(0, ItemPrefix(r.list, r.item).size()), ItemPrefix(r.list, r.item))
          << r.code;
    } else {
      EXPECT_EQ(m.message, Item(r.list, r.item)) << r.code;
    }
    EXPECT_EQ(m.type, r.type) << r.code;
    EXPECT_EQ(m.buttons, r.buttons) << r.code;
    EXPECT_EQ(m.explanation, "") << r.code;
    EXPECT_EQ(m.position, 12298) << r.code;
  }
  EXPECT_FALSE(Map(-128).shown) << "a user's cancel is not an error";
}

TEST_F(ErrorReportingTest, StatusCodesMapToTheirListItemAndExplanation) {
  struct Row {
    SInt16 code;
    SInt16 list;
    SInt16 item;
    // Zero means that the code has no explanation, since items count from 1. Status 7, for
    // example, takes item 5 as its message and item 6 as its explanation.
    SInt16 explanation;  // of 16020
    AlertType type;
  };
  constexpr AlertType S = kAlertStopAlert, N = kAlertNoteAlert;
  const Row rows[] = {
      {1, 16020, 2, 0, S},   {7, 16020, 5, 6, N},   {152, 16021, 7, 0, S},
      {176, 16020, 3, 0, S}, {178, 16020, 5, 6, N}, {252, 16024, 6, 0, S},
  };
  for (const Row& r : rows) {
    Mapped m = Map(r.code);
    EXPECT_TRUE(m.shown) << r.code;
    EXPECT_EQ(m.message, Item(r.list, r.item)) << r.code;
    EXPECT_EQ(m.explanation, r.explanation ? Item(16020, r.explanation) : "") << r.code;
    EXPECT_EQ(m.type, r.type) << r.code;
    EXPECT_EQ(m.buttons, kButtonsOK) << r.code;
  }
  EXPECT_FALSE(Map(0).shown);
  EXPECT_FALSE(Map(162).shown);
  // Any other status names itself in item 1.
  Mapped other = Map(150);
  EXPECT_TRUE(other.shown);
  EXPECT_EQ(other.message,
            "The scanner reported an error (status 150). Turn the scanner off and on again, then "
            "try again.");
  EXPECT_EQ(other.type, kAlertStopAlert);
}

TEST_F(ErrorReportingTest, FormattedMessagesTakeTheirParameters) {
  // Whole pixels are cut, not rounded: 12.7 is shown as 12. Centimeters and inches keep two
  // decimals.
  SCropErrorParam pixels{12.7, 10000.2, kUnitPixels};
  SCropErrorParam cm{0.5, 25.4, kUnitCentimeters};
  SCropErrorParam inches{0.25, 10.0, kUnitInches};
  // Both ends lie outside an unsigned 32-bit number: -5 is raised to 0, and 1e12 is lowered to
  // 4294967295.
  SCropErrorParam wild{-5.0, 1e12, kUnitPixels};
  // The parameter is an untyped pointer, and the code alone decides how it is read. Each call must
  // pass the type its code expects, since the compiler cannot notice a mismatch.
  EXPECT_EQ(Map(-20062, &pixels).message, "Enter a value from 12 to 10000 pixels.");
  EXPECT_EQ(Map(-20062, &cm).message, "Enter a value from 0.50 to 25.40 cm.");
  EXPECT_EQ(Map(-20062, &inches).message, "Enter a value from 0.25 to 10.00 inches.");
  EXPECT_EQ(Map(-20062, &wild).message, "Enter a value from 0 to 4294967295 pixels.")
      << "whole pixels stay within a 32-bit count";

  EXPECT_EQ(Map(-20061, kName).message, "Do you want to delete the custom size \"Postcard\"?");
  // Only the first two values appear in the message; the 7 and 8 are there to show that the rest
  // is ignored.
  UInt32 limits[4] = {21000, 30000, 7, 8};
  EXPECT_EQ(Map(-20053, limits).message,
            "The output image is too large. It can be at most 21000 pixels wide and 30000 pixels "
            "high.");
  // Both bounds travel in one 32-bit value, and the one given first is printed first.
  UInt32 packed = MakeUInt32_(10, 400);
  EXPECT_EQ(Map(-20012, &packed).message, "Enter a value from 10 to 400.");
  const UInt32 bound[] = {25, 300, 600};
  // Holds three values for a message that names two: the 600 must not appear.
  SResParam firstTwo{3, bound};
  EXPECT_EQ(Map(-20026, &firstTwo).message, "Enter a value from 25 to 300.");
  const UInt32 resolutions[] = {25, 2400, 4800, 7200, 9600};
  SResParam list{5, resolutions};
  EXPECT_EQ(Map(-20009, &list).message,
            "The scanner cannot scan at this resolution. Choose one of these resolutions: 25, "
            "2400, 4800, 7200, 9600 dpi.");
  // Passed by address as a double, unlike the next code, whose parameter is the number itself.
  double largest = 12.5;
  EXPECT_EQ(Map(-20043, &largest).message, "The value cannot be larger than 12.50.");
  // The pointer is the setting's number, 1234, and not an address, so it must not be followed.
  EXPECT_EQ(Map(-20046, reinterpret_cast<void*>(std::intptr_t{1234})).message,
            "These scan settings cannot be used (setting 1234). Change the settings, then try "
            "again.");
  EXPECT_EQ(Map(-20044).message,
            "The image will be enlarged beyond 100%. Do you want to continue?");

  // For -20040 the byte behind the pointer matters: 1 selects item 28, while 0 selects item 23,
  // just as a null pointer does.
  UInt8 uiOff = 1, withUI = 0;
  EXPECT_EQ(Map(-20040, &uiOff).message, Item(16021, 28));
  EXPECT_EQ(Map(-20040, &withUI).message, Item(16021, 23));
  EXPECT_EQ(Map(-20040).message, Item(16021, 23));
  // Here the byte is not what counts: it is 0, yet item 17 is chosen because the pointer is not
  // null.
  EXPECT_EQ(Map(-20015, &withUI).message, Item(16021, 17)) << "any parameter selects item 17";
  EXPECT_EQ(Map(-20015).message, Item(16021, 16));
}

// The placeholder names of -20002, -20022 and -37 are the caller's name, or
// nothing at all.
TEST_F(ErrorReportingTest, PlaceholderNamesAreTheCallersOrLeftOut) {
  EXPECT_EQ(Map(-20022, kName).message, "The file \"Postcard\" could not be found.");
  // Leaving out the name takes its quotation marks and one space with it, so no gap is left in the
  // sentence.
  EXPECT_EQ(Map(-20022).message, "The file could not be found.");
  EXPECT_EQ(Map(-37, kName).message,
            "The name \"Postcard\" cannot be used for a file. Choose another name.");
  EXPECT_EQ(Map(-37).message, "The name cannot be used for a file. Choose another name.");
  EXPECT_EQ(Map(-20002).message, "The setting will be changed. Do you want to continue?");
  // These are the names the templates themselves carry; neither may reach the user when the caller
  // gives none.
  for (SInt16 code : {-20022, -37, -20002}) {
    EXPECT_EQ(Map(code).message.find("xxx.txt"), std::string::npos);
    EXPECT_EQ(Map(code).message.find("ABC"), std::string::npos);
  }
}

// The check has to be strict, since printf-style formatting reads whatever the template claims is
// there. Number, order and kind of the arguments must agree with the conversions, or nothing is
// formatted.
TEST(MessageFormat, TemplatesAreCheckedAgainstTheirArguments) {
  struct Case {
    const char* format;
    std::vector<vx::MessageArg> args;
    bool fits;
    const char* result;
  };
  // The literals are long long, double or string on purpose, as the kind of argument is part of
  // the check. In the second row 2.25 is exact in binary, so the tie goes to the even digit, 2.2,
  // padded to five characters.
  const Case cases[] = {
      {"%d of %d", {1LL, 2LL}, true, "1 of 2"},
      {"%5.1f%%", {2.25}, true, "  2.2%"},
      {"%ld and %hd", {70000LL, 3LL}, true, "70000 and 3"},
      {"%s!", {std::string("Hi")}, true, "Hi!"},
      {"none", {}, true, "none"},
      {"%d", {}, false, ""},          // a conversion without its argument
      {"%d", {1LL, 2LL}, false, ""},  // an argument without its conversion
      {"%s", {7LL}, false, ""},       // a number where a text is read
      {"%d", {std::string("7")}, false, ""},
      {"%f", {7LL}, false, ""},
      {"%*d", {7LL}, false, ""},  // reads a width argument
      {"%1$d", {7LL}, false, ""},
      {"%n", {7LL}, false, ""},
      {"%p", {7LL}, false, ""},
      {"%999d", {7LL}, false, ""},  // wider than any message
      {"%", {}, false, ""},
  };
  for (const Case& c : cases) {
    // A refused template must leave the output alone, which this text makes visible.
    std::string out = "untouched";
    EXPECT_EQ(vx::FormatMessage(c.format, c.args, 255, out), c.fits) << c.format;
    EXPECT_EQ(out, c.fits ? c.result : "untouched") << c.format;
  }
  std::string out;
  ASSERT_TRUE(vx::FormatMessage("%s", {std::string(300, 'a')}, 255, out));
  EXPECT_EQ(out.size(), 255u) << "bounded by the message";
  // The text is 256 bytes long and ends in a two-byte character. A cut at 255 would keep half of
  // it, so the result stops at 254.
  ASSERT_TRUE(vx::FormatMessage("%s", {std::string(254, 'a') + "\xC3\xA9"}, 255, out));
  EXPECT_EQ(out.size(), 254u) << "never inside a character";
}

// A message item has a fixed number of conversions, but the list of values varies in length. The
// template is edited in the buffer to match before it is formatted, or is left alone if it cannot
// be matched.
TEST(MessageFormat, SetParamToStringFitsTheTemplateToTheValues) {
  // Goes through a Pascal string because SetParamToString works in place on a Str255. The values
  // need to live only until that call returns.
  auto fill = [](const std::string& tmpl, std::vector<UInt32> values) {
    Str255 text;
    vx::SetPString(tmpl, text);
    SResParam p{static_cast<UInt32>(values.size()), values.data()};
    SetParamToString(text, &p);
    return vx::TextOfPString(text);
  };
  // The repeated group is a comma, a space and a conversion; the cases below add or remove whole
  // groups of it.
  const std::string four = "Use %d, %d, %d, %d dpi.";
  EXPECT_EQ(fill(four, {1, 2, 3, 4}), "Use 1, 2, 3, 4 dpi.");
  EXPECT_EQ(fill(four, {1, 2, 3, 4, 5}), "Use 1, 2, 3, 4, 5 dpi.") << "a group inserted";
  EXPECT_EQ(fill(four, {1, 2, 3, 4, 5, 6, 7}), "Use 1, 2, 3, 4, 5, 6, 7 dpi.");
  EXPECT_EQ(fill(four, {1, 2, 3}), "Use 1, 2, 3 dpi.") << "a group taken out";
  EXPECT_EQ(fill(four, {1, 2}), "Use 1, 2 dpi.") << "the text after the last one stays";
  EXPECT_EQ(fill(four, {1}), four) << "too few to keep the shape: left as it is";
  // The two conversions are joined by a word and not by a comma, so there is no place for the
  // third value.
  EXPECT_EQ(fill("From %d to %d.", {1, 2, 3}), "From %d to %d.") << "no group to repeat";
  // Even with one digit each, 500 values and their separators take 1498 characters, far more than
  // the 255 a Pascal string can hold.
  EXPECT_EQ(fill(four, std::vector<UInt32>(500, 9)), four) << "never beyond a message";

  Str255 text;
  vx::SetPString(four, text);
  // A count without values behind it must not be believed: the template stays as it was, just as
  // with no parameter at all.
  SResParam noValues{4, nullptr};
  SetParamToString(text, &noValues);
  EXPECT_EQ(vx::TextOfPString(text), four);
  SetParamToString(text, nullptr);
  EXPECT_EQ(vx::TextOfPString(text), four);

  // Larger than the limit under test, so the 251 characters found come from SetString's own bound
  // and not from the size of this array.
  char buffer[300];
  std::string longText(400, 'x');
  SetString(buffer, "%s", longText.c_str());
  EXPECT_EQ(std::string(buffer).size(), 251u) << "252 bytes with the zero";
}

TEST_F(ErrorReportingTest, AlertsShowTheMessageWithItsButtons) {
  // Any cursor but the arrow would do; it makes visible whether ShowMessage changed it.
  SetThemeCursor(kThemePointingHandCursor);
  EXPECT_EQ(ShowMessage(-128), 0);
  EXPECT_NE(session.Cursor(), 0) << "a code that is not shown leaves the cursor";
  // An answer has to be queued before each call that shows an alert, because the call returns only
  // when the alert has been answered.
  session.Answer(1);
  EXPECT_EQ(ShowMessage(-108), 1);
  EXPECT_EQ(session.Cursor(), 0) << "the alert is shown over the arrow";
  ASSERT_EQ(session.Alerts().size(), 1u);
  const kit::AlertRecord& memory = session.Alerts()[0];
  EXPECT_EQ(memory.type, kAlertStopAlert);
  EXPECT_EQ(memory.message, Item(16021, 7));
  EXPECT_EQ(memory.explanation, "");
  EXPECT_EQ(memory.okText, "OK");
  EXPECT_EQ(memory.cancelText, "") << "button set 0 has no cancel button";

  // The result tells which button was used, not what it says: 1 for the first, 0 for the second.
  // With -20003 the first button reads No, so 0 here means Yes, whereas 1 means Yes for -20001
  // below.
  session.Answer(2);
  EXPECT_EQ(ShowMessage(-20003), 0) << "cancelled";
  const kit::AlertRecord& question = session.Alerts()[1];
  EXPECT_EQ(question.okText, "No") << "set 4: item 3 is the default";
  EXPECT_EQ(question.cancelText, "Yes");
  session.Answer(1);
  EXPECT_EQ(ShowMessage(-20001), 1);
  EXPECT_EQ(session.Alerts()[2].okText, "Yes") << "set 2, the reverse";
  EXPECT_EQ(session.Alerts()[2].cancelText, "No");

  session.Answer(1);
  ShowMessage(7);
  EXPECT_EQ(session.Alerts()[3].explanation, Item(16020, 6));
  EXPECT_EQ(session.Alerts()[3].type, kAlertNoteAlert);

  EXPECT_EQ(ShowMessage(-128), 0);
  EXPECT_EQ(ShowMessage(0), 0);
  EXPECT_EQ(ShowMessage(162), 0);
  // Four alerts came from the four codes with a queued answer; the three calls just above added
  // none.
  EXPECT_EQ(session.Alerts().size(), 4u) << "codes that are not shown show nothing";
}

// While silenced, a call returns 1, as if the first button had been used, even for a question.
// Callers must bear in mind that for -20003 this is the answer No.
TEST_F(ErrorReportingTest, NothingIsShownWhileAnStDisableErrLives) {
  {
    StDisableErr silence;
    {
      // The silencers nest: the inner one ends first, and the next call must still be silent
      // because the outer one lives on.
      StDisableErr nested;
      EXPECT_EQ(ShowMessage(-108), 1);
    }
    EXPECT_EQ(ShowMessage(-20003), 1);
    Str255 text = {3, 'o', 'l', 'd'};
    // Text mode is silenced too. It returns 1 instead of its usual 0, and the caller's buffer
    // keeps its old content.
    EXPECT_EQ(ShowMessage(178, text, true), 1);
    EXPECT_EQ(Text(text), "old") << "nothing written either";
  }
  EXPECT_TRUE(session.Alerts().empty());
  session.Answer(1);
  EXPECT_EQ(ShowMessage(-108), 1);
  ASSERT_EQ(session.Alerts().size(), 1u);
  EXPECT_EQ(session.Alerts()[0].message, Item(16021, 7));
}

TEST_F(ErrorReportingTest, TextModeCopiesTheWholeMessageAndShowsNothing) {
  unsigned char buffer[256];
  // A filling that is neither zero nor part of the message, so bytes that were not copied can be
  // recognized.
  std::memset(buffer, 0xEE, sizeof buffer);
  // In text mode 178 takes the general wording with the number, although the alert for the same
  // status shows item 5. The result is 0, since nobody was asked.
  EXPECT_EQ(ShowMessage(178, buffer, true), 0);
  EXPECT_EQ(Text(buffer),
            "The scanner reported an error (status 178). Turn the scanner off and on again, then "
            "try again.")
      << "the status named, not the lamp message";
  EXPECT_EQ(buffer[255], 0) << "all 256 bytes copied";

  ShowMessage(176, buffer, true);
  EXPECT_EQ(Text(buffer), Item(16020, 3));
  // The buffer is only a buffer: it is never read as the name.
  vx::SetPString("Bogus", buffer);
  // If the buffer were taken as the parameter, the old "Bogus" would stand between the quotation
  // marks.
  ShowMessage(-20061, buffer, true);
  EXPECT_EQ(Text(buffer), "Do you want to delete the custom size \"\"?");
  // A null buffer is accepted in text mode: there is nowhere to copy to, and still no alert.
  EXPECT_EQ(ShowMessage(-108, nullptr, true), 0);
  EXPECT_TRUE(session.Alerts().empty());
}

TEST_F(ErrorReportingTest, TheFilterIsGivenOnlyWhileTheDispatcherRuns) {
  // Only a marker that is not null, so that the first call can be seen to clear it. It is no real
  // function and must not be called.
  ModalFilterUPP filter = reinterpret_cast<ModalFilterUPP>(1);
  GetFilterProcPtr(-108, filter);
  EXPECT_EQ(filter, nullptr);
  // Its mere existence makes the difference: the filter is handed out from here until the end of
  // the test.
  LEventDispatcher dispatcher;
  GetFilterProcPtr(-108, filter);
  EXPECT_NE(filter, nullptr);
  session.Answer(1);
  // The last argument asks for the filter, which can be had now that the dispatcher lives.
  EXPECT_EQ(ShowMessage(-108, nullptr, false, true), 1);
  EXPECT_EQ(session.Alerts().size(), 1u);
}

// DialogAlert returns 1 for yes and 2 for no. The tick is stored only together with a yes, and
// from then on the question answers itself.
TEST_F(ErrorReportingTest, ATickedBoxAnsweredYesSilencesTheQuestion) {
  int shown = 0;
  // The handler runs while DialogAlert is waiting, and its clicks are what ends the wait. The pane
  // names are four characters long, so the space in "Yes " belongs to the name.
  session.When(k16BitScanDialogID, [&](LWindow* w) {
    ++shown;
    EXPECT_EQ(session.Value(w, "Chek"), 0);
    session.Click(w, "Chek");
    session.Click(w, "Yes ");
  });
  EXPECT_EQ(DialogAlert(kAlert16BitScan, k16BitScanDialogID, nullptr), 1);
  EXPECT_EQ(shown, 1);
  FSSpec prefs;
  ASSERT_EQ(GetPrefFileSpec(&prefs, false), noErr);
  // Neither 0 nor 1, so the zero below must have been read from the file.
  UInt8 flag = 0xEE;
  ASSERT_TRUE(GetResource(prefs, kAlertCheckType, kAlert16BitScan, &flag, 1));
  EXPECT_EQ(flag, 0) << "kept in the settings file: not shown again";
  // The handler is still registered, so a dialog shown again would raise the count to 2.
  EXPECT_EQ(DialogAlert(kAlert16BitScan, k16BitScanDialogID, nullptr), 1);
  EXPECT_EQ(shown, 1) << "answered yes without being shown";
  EXPECT_FALSE(IsAlertCheck(kAlert16BitScan));
}

TEST_F(ErrorReportingTest, AnsweredNoTheBoxIsForgotten) {
  // A silenced question answers yes, so remembering the tick of someone who said no would turn
  // that answer round the next time.
  session.When(kLargeImageDialogID, [&](LWindow* w) {
    session.Click(w, "Chek");
    session.Click(w, " No ");
  });
  EXPECT_EQ(DialogAlert(kAlertLargeImage, kLargeImageDialogID, nullptr), 2);
  EXPECT_TRUE(IsAlertCheck(kAlertLargeImage));

  // Ticked twice is not ticked.
  session.When(kNewPreviewDialogID, [&](LWindow* w) {
    // The second click takes the tick back, so the yes that follows must leave the question
    // enabled.
    session.Click(w, "Chek");
    session.Click(w, "Chek");
    session.Click(w, "Yes ");
  });
  EXPECT_EQ(DialogAlert(kAlertNewPreview, kNewPreviewDialogID, nullptr), 1);
  EXPECT_TRUE(IsAlertCheck(kAlertNewPreview));

  // The one question off by default answers yes untouched.
  EXPECT_EQ(DialogAlert(kAlertOffByDefault, kMessageDialogID, nullptr), 1);
  // Answering by itself does not change the stored setting, which stays off.
  EXPECT_FALSE(IsAlertCheck(kAlertOffByDefault));
}

TEST_F(ErrorReportingTest, WithoutADisplayTheLargeImageQuestionTakesItsDefaultAtOnce) {
  // Leaves nobody to answer the dialog. Waiting for a click would then never end, so the default
  // is taken and the question goes to the error output.
  kit::SetResponder(nullptr);
  testing::internal::CaptureStderr();
  EXPECT_EQ(DialogAlert(kAlertLargeImage, kLargeImageDialogID, nullptr), 1);
  // Also ends the capture, so it comes before the checks, whose own messages would otherwise be
  // caught as well.
  const std::string said = testing::internal::GetCapturedStderr();
  EXPECT_NE(said.find("dialog 301 (Quillect 7100R): The scanned image will take 100 MB"),
            std::string::npos)
      << said;
  EXPECT_NE(said.find("answered \"Yes\" (no one can answer here)"), std::string::npos) << said;
  EXPECT_TRUE(IsAlertCheck(kAlertLargeImage)) << "the box was left as it was: asked again";
  // The window must be gone although nobody closed it by hand.
  EXPECT_EQ(LWindow::FindWindowByID(kLargeImageDialogID), nullptr);
}

TEST_F(ErrorReportingTest, TheMessageDialogShowsTheCallersText) {
  LWindow* w = LWindow::CreateWindow(kMessageDialogID, session.Top());
  w->Show();
  // Lets the first drawing of the new window happen before the updates are counted.
  session.Pump(1);
  int updates = kit::GetPortCounts(w->GetMacPort()).updates;
  Str255 text;
  vx::SetPString("Replace the thumbnails?", text);
  // No events are pumped between this call and the check of the count, so the additional update
  // must come from the call itself.
  ResourceMessage(text);
  EXPECT_EQ(session.Caption(w, "reTe"), "Replace the thumbnails?");
  EXPECT_EQ(kit::GetPortCounts(w->GetMacPort()).updates, updates + 1) << "drawn at once";
  w->DoClose();

  session.When(kMessageDialogID, [&](LWindow*) {
    // Shows that Return works as the default button, without a click on any pane.
    session.Key(char_Return, keyCode_Return);  // the default button: yes
  });
  EXPECT_EQ(DialogAlert(16003, kMessageDialogID, text), 1);
}

TEST_F(ErrorReportingTest, QuestionsThatCannotBeShownAnswerNo) {
  session.Answer(1);
  // There is no dialog with this number. The result is the cautious 2, and the user is told with
  // the same text that -108 shows.
  EXPECT_EQ(DialogAlert(16003, 9999, nullptr), 2);
  ASSERT_EQ(session.Alerts().size(), 1u);
  EXPECT_EQ(session.Alerts()[0].message, Item(16021, 7));
  EXPECT_FALSE(ShowAlertDialog(9999));

  // Closed by other means, the dialog answers no.
  session.When(kLargeImageDialogID, [](LWindow* w) { w->DoClose(); });
  EXPECT_EQ(DialogAlert(kAlertLargeImage, kLargeImageDialogID, nullptr), 2);
}

// ShowAlertDialog reduces a dialog to true or false: the confirming pane gives true, the
// cancelling one false. Each dialog is tried with one of the two.
TEST_F(ErrorReportingTest, TwoButtonDialogsAnswerWith900And901) {
  session.When(9000, [&](LWindow* w) { session.Click(w, "okay"); });
  EXPECT_TRUE(ShowAlertDialog(9000));
  session.When(9001, [&](LWindow* w) { session.Click(w, "cncl"); });
  EXPECT_FALSE(ShowAlertDialog(9001));
}
