// The font-table mode of mkres: reads the kit's font text (strikes of glyphs
// drawn as rows of '#' and '.') and writes the C++ table the kit draws from.
//
// It depends on nothing of the platform library, because that library holds
// the table: the build runs it through mkres-font, a small program of this
// code alone, and mkres offers the same mode as "mkres --font".
#pragma once

#include <string>
#include <vector>

namespace mkres {

// Compiles the font text `text` (read from `path`, named in messages) into
// the source of the table. Faults go to `errors` as "path:line: message";
// the result is then empty.
std::string CompileFontTable(const std::string& text, const std::string& path,
                             std::vector<std::string>& errors);

// Reads `input`, compiles it and writes `output` (only when the text is
// sound). Returns the process exit status; faults are printed to stderr.
int RunFontMode(const std::string& input, const std::string& output);

}  // namespace mkres
