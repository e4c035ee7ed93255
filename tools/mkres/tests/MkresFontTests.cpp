// The font-table mode: the kit's own font compiles; faults name their line.

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "tools/mkres/FontTable.h"

namespace fs = std::filesystem;

namespace {

const std::string kFont = std::string(VX_SOURCE_DIR) + "/platform/quickdraw/font/kitfont.txt";

std::string ReadAll(const std::string& path) {
  std::ifstream in(path);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// The kit's font with line `lineNo` (1-based) replaced.
std::string WithLine(int lineNo, const std::string& replacement) {
  std::istringstream in(ReadAll(kFont));
  std::ostringstream out;
  std::string line;
  for (int n = 1; std::getline(in, line); ++n) out << (n == lineNo ? replacement : line) << '\n';
  return out.str();
}

int LineOf(const std::string& prefix) {
  std::istringstream in(ReadAll(kFont));
  std::string line;
  for (int n = 1; std::getline(in, line); ++n)
    if (line.rfind(prefix, 0) == 0) return n;
  return 0;
}

}  // namespace

TEST(MkresFont, TheKitFontCompilesIntoTwoStrikes) {
  std::vector<std::string> errors;
  std::string source = mkres::CompileFontTable(ReadAll(kFont), "kitfont.txt", errors);
  ASSERT_TRUE(errors.empty()) << errors[0];
  EXPECT_NE(source.find("{6, 8, 2, 1, kRows0}"), std::string::npos);
  EXPECT_NE(source.find("{7, 10, 3, 2, kRows1}"), std::string::npos);
}

TEST(MkresFont, FaultsNameTheirLine) {
  int glyphA = LineOf("glyph 0x41");
  ASSERT_GT(glyphA, 0);
  struct Case {
    int line;
    std::string text, message;
  } cases[] = {
      {glyphA + 3, "#..x#.", "a glyph row is 6 cells"},
      {glyphA + 3, "#...#", "a glyph row is 6 cells"},
      {glyphA + 3, "glyph 0x42", "the glyph above has 2 rows, needs 10"},
      {glyphA, "glyph 0x80", "ASCII 0x20-0x7E and U+2026 only"},
      {glyphA, "glyph 0x40", "glyph 0x40 is given twice"},
      {glyphA, "glyph A", "0xNN or U+NNNN"},
      {LineOf("strike"), "strike 9 8 2 1", "width must be 1-8"},
      {LineOf("strike"), "strike 6 8 2", "width, ascent, descent and leading"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    std::vector<std::string> errors;
    EXPECT_EQ(mkres::CompileFontTable(WithLine(c.line, c.text), "kitfont.txt", errors), "");
    ASSERT_FALSE(errors.empty());
    EXPECT_EQ(errors[0].rfind("kitfont.txt:" + std::to_string(c.line) + ": ", 0), 0u) << errors[0];
    EXPECT_NE(errors[0].find(c.message), std::string::npos) << errors[0];
  }
  // A glyph left out is named with its strike's line.
  std::vector<std::string> errors;
  std::string text = ReadAll(kFont);
  text.replace(text.find("glyph U+2026"), 12, "glyph 0x7E");
  mkres::CompileFontTable(text, "kitfont.txt", errors);
  ASSERT_FALSE(errors.empty());
  EXPECT_NE(errors.back().find("strike lacks glyph U+2026"), std::string::npos) << errors.back();
}

TEST(MkresFont, TheToolFailsAndKeepsTheOldTable) {
  fs::path dir = fs::temp_directory_path() / "mkres-font-test";
  fs::remove_all(dir);
  fs::create_directories(dir);
  std::string bad = (dir / "kitfont.txt").string(), out = (dir / "FontTable.cpp").string();
  std::ofstream(bad) << WithLine(LineOf("glyph 0x41") + 2, "##");
  std::ofstream(out) << "old";
  std::string command = std::string(MKRES_EXECUTABLE) + " --font " + bad + " -o " + out + " 2>&1";
  FILE* p = popen(command.c_str(), "r");
  char buf[512] = {};
  size_t n = fread(buf, 1, sizeof buf - 1, p);
  int status = pclose(p);
  EXPECT_EQ(WEXITSTATUS(status), 1);
  EXPECT_NE(std::string(buf, n).find(bad + ":" + std::to_string(LineOf("glyph 0x41") + 2) + ":"),
            std::string::npos)
      << std::string(buf, n);
  EXPECT_EQ(ReadAll(out), "old");
  fs::remove_all(dir);
}
