// mkres-font: the font-table mode of mkres alone, for the platform library's
// build (mkres itself links that library).
//
//   mkres-font --font kitfont.txt -o FontTable.cpp

#include <iostream>
#include <string>

#include "tools/mkres/FontTable.h"

int main(int argc, char** argv) {
  const char* usage = "usage: mkres-font --font FONT.txt -o OUT.cpp\n";
  if (argc == 2 && (std::string(argv[1]) == "--help" || std::string(argv[1]) == "-h")) {
    std::cout << usage;
    return 0;
  }
  if (argc != 5 || std::string(argv[1]) != "--font" || std::string(argv[3]) != "-o") {
    std::cerr << "mkres-font: the arguments are --font FONT.txt -o OUT.cpp\n" << usage;
    return 2;
  }
  return mkres::RunFontMode(argv[2], argv[4]);
}
