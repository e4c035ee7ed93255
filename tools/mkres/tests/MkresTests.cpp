#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "platform/memory/Memory.h"
#include "platform/resources/ResourceContainer.h"
#include "platform/resources/Resources.h"
#include "tools/mkres/Compiler.h"

namespace fs = std::filesystem;

namespace {

std::string Scratch() {
  const char* root = std::getenv("VELLUMIX_TEST_ROOT");
  const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
  fs::path p = fs::path(root ? root : "/tmp") / "mkres" / info->name();
  fs::remove_all(p);
  fs::create_directories(p);
  return p.string();
}

void Write(const std::string& path, const std::string& text) { std::ofstream(path) << text; }

std::string Item(SInt16 list, SInt16 index) {
  Str255 s;
  GetIndString(s, list, index);
  return std::string(reinterpret_cast<char*>(s + 1), s[0]);
}

int RunTool(const std::string& command, std::string* output) {
  FILE* p = popen((command + " 2>&1").c_str(), "r");
  char buf[4096];
  size_t n;
  output->clear();
  while ((n = fread(buf, 1, sizeof buf, p)) > 0) output->append(buf, n);
  int status = pclose(p);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

const char* const kExample = R"(# an example
'STR#' 16060 "names" {
  "Quillect 7100R Processing.dat"   # item 1
  "Quillect 7100R"
  "\"quoted\" \x41 and é — UTF-8"
}
'vers' 1 {
  u8 0x02  u8 0x10  u8 0x80  u8 0
  u16 14
  pstr "2.1"
  pstr "2.1, Vellumix"
}
'VXtp' 128 "typed" {
  i8 -1  u8 yes  i16 -2  u16 0xBEEF  i32 -3  u32 0xFFFFFFFF  fixed 1.5
  cstr "c"  fcc ' No '  rect 1 2 3 4  rgb 65535 0 4660  bytes [0x00 255]
}
)";

}  // namespace

TEST(Mkres, CompiledResourcesReadBackThroughTheResourceManager) {
  std::string dir = Scratch();
  mkres::Compiler c;
  ASSERT_TRUE(c.CompileText(kExample, "example.rtxt")) << c.Errors()[0];
  ASSERT_EQ(vx::WriteResourceFile(dir + "/out.rsrc", c.Resources()), noErr);

  SInt16 ref = vx::OpenResourceFile(dir + "/out.rsrc", false);
  ASSERT_GT(ref, 0);
  EXPECT_EQ(Item(16060, 1), "Quillect 7100R Processing.dat");
  EXPECT_EQ(Item(16060, 2), "Quillect 7100R");
  EXPECT_EQ(Item(16060, 3), "\"quoted\" A and \xC3\xA9 \xE2\x80\x94 UTF-8");
  EXPECT_EQ(Item(16060, 4), "");

  Handle vers = Get1Resource(Fcc("vers"), 1);
  ASSERT_NE(vers, nullptr);
  const std::string expectedVers = std::string("\x02\x10\x80\x00\x00\x0E", 6) +
                                   "\x03"
                                   "2.1" +
                                   "\x0D"
                                   "2.1, Vellumix";
  EXPECT_EQ(std::string(*vers, GetHandleSize(vers)), expectedVers);

  Handle typed = Get1Resource(Fcc("VXtp"), 128);
  ASSERT_NE(typed, nullptr);
  const UInt8 expectedTyped[] = {0xFF, 0x01, 0xFF, 0xFE, 0xBE, 0xEF, 0xFF, 0xFF, 0xFF, 0xFD,
                                 0xFF, 0xFF, 0xFF, 0xFF, 0x00, 0x01, 0x80, 0x00, 'c',  0x00,
                                 ' ',  'N',  'o',  ' ',  0x00, 0x01, 0x00, 0x02, 0x00, 0x03,
                                 0x00, 0x04, 0xFF, 0xFF, 0x00, 0x00, 0x12, 0x34, 0x00, 0xFF};
  EXPECT_EQ(std::string(*typed, GetHandleSize(typed)),
            std::string(reinterpret_cast<const char*>(expectedTyped), sizeof expectedTyped));
  ResID id;
  ResType type;
  Str255 name;
  GetResInfo(typed, &id, &type, name);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(name + 1), name[0]), "typed");
  CloseResFile(ref);
}

TEST(Mkres, FaultsNameTheirFileAndLine) {
  const std::string long256(256, 'a');
  const struct {
    std::string text;
    const char* message;  // expected in "file:line: message"
  } cases[] = {
      {"'STR#' 1 { \"ok\" }\n'STR#' 1 { \"again\" }",
       "t.rtxt:2: duplicate resource 'STR#' 1 (first defined at t.rtxt:1)"},
      {"'STR#' 1 {\n \"" + long256 + "\" }",
       "t.rtxt:2: string 1 is 256 bytes, over the limit of 255"},
      {"'vers' 1 {\n pstr \"" + long256 + "\" }", "t.rtxt:2: pstr is 256 bytes"},
      {"'vers' 1 { u8 256 }", "t.rtxt:1: u8 256 is out of range 0 to 255"},
      {"'vers' 1 { i16 -32769 }", "i16 -32769 is out of range"},
      {"'vers' 1 {\n\n  word 3 }", "t.rtxt:3: unknown field type 'word'"},
      {"'vers' 1 { u16 \"x\" }", "expected a whole number for u16"},
      {"'vers' 1 { fixed 40000 }", "fixed 40000 is out of range"},
      {"'vers' 1 { cstr \"a\\x00b\" }", "a cstr cannot hold a NUL byte"},
      {"'vers' 1 { bytes [ 1 2 300 ] }", "byte 300 is out of range"},
      {"resource 'STR#' 1 { }", "t.rtxt:1: expected a four-character code in single quotes"},
      {"'STR' 1 { }", "needs exactly 4 bytes"},
      {"'STR#' 40000 { }", "resource id 40000 is out of range"},
      {"'STR#' 1 { \"open", "string not closed on its line"},
      {"'STR#' 1 { \"\xFF\" }", "text is not valid UTF-8"},
      {"'STR#' 1 { \"a\" ", "expected '}' to close the resource body, found the end of the file"},
      {"'STR#' 1 { \"bad \\q\" }", "unknown escape \\q"},
      {"'MENU' 1 {\n \"a\" bold }", "t.rtxt:2: 'bold' is no item option"},
      {"'MENU' 1 { title \"t\" \"\" }", "a menu item needs a text"},
      {"'MENU' 1 { \"a\" key \"ab\" }", "key is 2 bytes"},
      {"'MENU' 1 { 7 }", "expected a string for menu item 1"},
      {"'PPob' 209 { }", "layouts need the layout classes"},
      {"'PICT' 1 { png \"../x.png\" }", "must lie in the resource text's folder"},
      {"'PICT' 1 { png \"/etc/x.png\" }", "must lie in the resource text's folder"},
      {"'icns' 1 { png \"nowhere.png\" }", "cannot read nowhere.png"},
      {"'PAT ' 1 { 1 2 3 4 5 6 7 }", "expected a whole number for pattern row"},
      {"'PAT ' 1 { 1 2 3 4 5 6 7 8 9 }", "a pattern is exactly eight bytes"},
      {"'STR#' 1 { @ }", "unexpected character '@'"},
      {"'tab#' 1 { \"a\" iconic 3 }", "expected icon N or the next tab's title"},
      {"'tab#' 1 { \"a\" icon 40000 }", "icon 40000 is out of range"},
  };
  for (const auto& c : cases) {
    mkres::Compiler compiler;
    EXPECT_FALSE(compiler.CompileText(c.text, "t.rtxt")) << c.message;
    ASSERT_EQ(compiler.Errors().size(), 1u) << c.message;
    EXPECT_NE(compiler.Errors()[0].find(c.message), std::string::npos)
        << compiler.Errors()[0] << "\nexpected: " << c.message;
  }

  // Duplicates across files are found too.
  mkres::Compiler two;
  EXPECT_TRUE(two.CompileText("'vers' 1 { u8 1 }", "a.rtxt"));
  EXPECT_FALSE(two.CompileText("# x\n'vers' 1 { u8 2 }", "b.rtxt"));
  EXPECT_EQ(two.Errors()[0], "b.rtxt:2: duplicate resource 'vers' 1 (first defined at a.rtxt:1)");
}

// A tab list: version, count, then each tab's icon id, title and six
// reserved bytes.
TEST(Mkres, TabListsHoldTitlesAndIcons) {
  mkres::Compiler c;
  ASSERT_TRUE(c.CompileText("'tab#' 7 { \"One\" \"\" icon -2 }", "t.rtxt")) << c.Errors()[0];
  std::vector<vx::ResourceEntry> r = c.Resources();
  ASSERT_EQ(r.size(), 1u);
  const UInt8 expected[] = {0, 1, 0, 2,    0,    0, 3, 'O', 'n', 'e', 0, 0, 0,
                            0, 0, 0, 0xFF, 0xFE, 0, 0, 0,   0,   0,   0, 0};
  EXPECT_EQ(r[0].data, std::vector<UInt8>(expected, expected + sizeof expected));
}

// Pictures, icons and cursors carry their PNG's bytes; one that does not
// decode fails the build.
TEST(Mkres, PicturesAreCheckedPNGFiles) {
  std::string dir = Scratch();
  std::string good =
      std::string(std::getenv("VELLUMIX_SOURCE_DIR")) + "/resources/VellumixCore/TabParts.png";
  std::filesystem::copy_file(good, dir + "/parts.png");
  { std::ofstream(dir + "/bad.png") << "\x89PNG\r\n\x1a\nnot really"; }
  mkres::Compiler ok;
  EXPECT_TRUE(ok.CompileText(
      "'PICT' 5 { png \"parts.png\" }\n'PAT ' 2 { 0xAA 0x55 0xAA 0x55 0xAA 0x55 0xAA 0x55 }\n"
      "'CURS' 16005 { png \"parts.png\" }",
      dir + "/t.rtxt"));
  for (const char* text : {"'PICT' 5 { png \"bad.png\" }", "'CURS' 5 { png \"bad.png\" }"}) {
    mkres::Compiler bad;
    EXPECT_FALSE(bad.CompileText(text, dir + "/t.rtxt"));
    ASSERT_EQ(bad.Errors().size(), 1u);
    EXPECT_NE(bad.Errors()[0].find("bad.png"), std::string::npos) << bad.Errors()[0];
  }
}

// The tool itself: faults fail the build and leave the output alone; --dump
// prints what was compiled.
TEST(Mkres, ToolFailsTheBuildAndDumps) {
  std::string dir = Scratch();
  Write(dir + "/good.rtxt", kExample);
  Write(dir + "/bad.rtxt", "'STR#' 2 {\n  \"fine\"\n  oops\n}\n");
  std::string out;
  EXPECT_EQ(RunTool(std::string(MKRES_EXECUTABLE) + " -o " + dir + "/x.rsrc " + dir +
                        "/good.rtxt " + dir + "/bad.rtxt",
                    &out),
            1);
  EXPECT_NE(out.find("bad.rtxt:3: expected a string for string 2, found 'oops'"), std::string::npos)
      << out;
  EXPECT_FALSE(fs::exists(dir + "/x.rsrc"));

  ASSERT_EQ(
      RunTool(std::string(MKRES_EXECUTABLE) + " -o " + dir + "/x.rsrc " + dir + "/good.rtxt", &out),
      0)
      << out;
  ASSERT_EQ(RunTool(std::string(MKRES_EXECUTABLE) + " --dump " + dir + "/x.rsrc", &out), 0);
  EXPECT_NE(out.find("'STR#' 16060 \"names\""), std::string::npos) << out;
  EXPECT_NE(out.find("\"Quillect 7100R\"  # 2"), std::string::npos) << out;
  EXPECT_NE(out.find("u16 14  # region"), std::string::npos) << out;

  Write(dir + "/broken.rsrc", "VXRS");
  EXPECT_EQ(RunTool(std::string(MKRES_EXECUTABLE) + " --dump " + dir + "/broken.rsrc", &out), 1);
  EXPECT_NE(out.find("shorter than the container header"), std::string::npos) << out;
  EXPECT_EQ(RunTool(std::string(MKRES_EXECUTABLE), &out), 2);
}

TEST(Mkres, TheFrameworkStringListsCompile) {
  const char* source = VX_SOURCE_DIR;
  std::string dir = Scratch();
  mkres::Compiler c;
  ASSERT_TRUE(c.CompileFile(std::string(source) + "/resources/VellumixCore/Strings.rtxt"))
      << c.Errors()[0];
  ASSERT_EQ(vx::WriteResourceFile(dir + "/core.rsrc", c.Resources()), noErr);
  SInt16 ref = vx::OpenResourceFile(dir + "/core.rsrc", false);
  ASSERT_GT(ref, 0);
  for (SInt16 list : {16060, 16061}) {
    EXPECT_EQ(Item(list, 2), "Quillect 7100R");
    EXPECT_EQ(Item(list, 4),
              "Library/Image Capture/TWAIN Data Sources/Quillect 7100R.ds/Contents/Plugins/"
              "UsbDriver.bundle");
    for (SInt16 i = 1; i <= 12; ++i) EXPECT_NE(Item(list, i), "") << list << " item " << i;
    EXPECT_EQ(Item(list, 13), "");
  }
  EXPECT_EQ(Item(16062, 2), "Quillect 7100R Prefs");
  for (SInt16 i = 1; i <= 8; ++i) EXPECT_NE(Item(16062, i), "") << "16062 item " << i;
  CloseResFile(ref);
}
