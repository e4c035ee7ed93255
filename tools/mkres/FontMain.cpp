// mkres-font: the font-table mode of mkres alone, for the platform library's
// build (mkres itself links that library).
//
//   mkres-font --font kitfont.txt -o FontTable.cpp

#include <iostream>
#include <string>

#include "tools/mkres/FontTable.h"

int main(int argc, char** argv) {
  if (argc != 5 || std::string(argv[1]) != "--font" || std::string(argv[3]) != "-o") {
    std::cerr << "usage: mkres-font --font FONT.txt -o OUT.cpp\n";
    return 2;
  }
  return mkres::RunFontMode(argv[2], argv[4]);
}
