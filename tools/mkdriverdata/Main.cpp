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

namespace {

const char kUsage[] =
    "usage: mkdriverdata --strings RSRC --local DOMAIN --descriptions DIR [--stamp FILE]\n"
    "  writes the driver's data files, named by the string lists of RSRC, from the\n"
    "  descriptions in DIR into the local domain DOMAIN\n";

int Usage(const std::string& error) {
  std::cerr << "mkdriverdata: " << error << '\n' << kUsage;
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  mkdriverdata::Options options;
  std::string stamp;
  std::vector<std::string> args(argv + 1, argv + argc);
  for (size_t i = 0; i < args.size(); i += 2) {
    if (args[i] == "--help" || args[i] == "-h") {
      std::cout << kUsage;
      return 0;
    }
    std::string* value = args[i] == "--strings"        ? &options.strings
                         : args[i] == "--local"        ? &options.localDomain
                         : args[i] == "--descriptions" ? &options.descriptions
                         : args[i] == "--stamp"        ? &stamp
                                                       : nullptr;
    if (!value) return Usage(args[i] + " is not an option");
    if (i + 1 >= args.size() || args[i + 1].empty()) return Usage(args[i] + " needs a value");
    *value = args[i + 1];
  }
  if (options.strings.empty()) return Usage("--strings is missing");
  if (options.localDomain.empty()) return Usage("--local is missing");
  if (options.descriptions.empty()) return Usage("--descriptions is missing");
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
