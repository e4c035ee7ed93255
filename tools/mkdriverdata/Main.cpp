// mkdriverdata: generates the driver's data files into a local domain.
//
//   mkdriverdata --strings VellumixCore.rsrc --local DOMAIN --descriptions DIR [--stamp FILE]
//
// File names come from the string lists of the compiled resources, contents
// from the descriptions in DIR (resources/DriverData). Faults are printed as
// "file:line: message" and fail the build; files already written stay whole.

#include <fstream>
#include <iostream>
#include <string>
#include <vector>

#include "tools/mkdriverdata/DriverData.h"

int main(int argc, char** argv) {
  mkdriverdata::Options options;
  std::string stamp;
  std::vector<std::string> args(argv + 1, argv + argc);
  for (size_t i = 0; i + 1 < args.size(); i += 2) {
    if (args[i] == "--strings") options.strings = args[i + 1];
    else if (args[i] == "--local") options.localDomain = args[i + 1];
    else if (args[i] == "--descriptions") options.descriptions = args[i + 1];
    else if (args[i] == "--stamp") stamp = args[i + 1];
    else options.strings.clear();
  }
  if (args.size() % 2 || options.strings.empty() || options.localDomain.empty() || options.descriptions.empty()) {
    std::cerr << "usage: mkdriverdata --strings RSRC --local DOMAIN --descriptions DIR [--stamp FILE]\n";
    return 2;
  }
  try {
    std::vector<std::string> written = mkdriverdata::Generate(options);
    if (!stamp.empty()) {
      std::ofstream out(stamp);
      for (const std::string& f : written) out << f << '\n';
    }
  } catch (const std::exception& e) {
    std::cerr << "mkdriverdata: " << e.what() << '\n';
    return 1;
  }
  return 0;
}
