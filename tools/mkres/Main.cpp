// mkres: compiles *.rtxt resource texts into one resource container.
//
//   mkres -o OUT [--fields LayoutFields.def ...] in1.rtxt [in2.rtxt ...]
//   mkres --dump FILE
//
// Layouts ('PPob') name classes whose fields the LayoutFields.def files
// describe; every such file of the build is passed with --fields.
//
// Faults are printed as "file:line: message" and fail the build; the output
// file is then left as it was.

#include <cstdio>
#include <iostream>
#include <string>
#include <vector>

#include "platform/resources/ResourceContainer.h"
#include "tools/mkres/Compiler.h"

namespace {

const char kUsage[] =
    "usage: mkres -o OUT [--fields FILE.def ...] input.rtxt ...\n"
    "       mkres --dump FILE\n";

int Usage(const std::string& error) {
  std::cerr << "mkres: " << error << '\n' << kUsage;
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  for (const std::string& arg : args) {
    if (arg == "--help" || arg == "-h") {
      std::cout << kUsage;
      return 0;
    }
  }
  if (args.empty()) return Usage("nothing to do");
  if (args[0] == "--dump" && args.size() != 2) return Usage("--dump takes one file");
  if (args.size() == 2 && args[0] == "--dump") {
    std::vector<vx::ResourceEntry> entries;
    std::string why;
    if (vx::ReadResourceFile(args[1], &entries, &why) != noErr) {
      std::cerr << args[1] << ": " << why << '\n';
      return 1;
    }
    std::cout << mkres::DumpResources(entries);
    return 0;
  }
  if (args[0] != "-o") return Usage(args[0] + " is not -o OUT or --dump");
  if (args.size() < 3) return Usage("-o OUT and at least one input");

  mkres::Compiler compiler;
  std::vector<std::string> inputs;
  for (size_t i = 2; i < args.size(); ++i) {
    if (args[i] == "--fields") {
      if (i + 1 >= args.size()) return Usage("--fields needs a file");
      compiler.LoadFields(args[++i]);
    } else if (args[i].size() > 1 && args[i][0] == '-') {
      return Usage(args[i] + " is not an option");
    } else {
      inputs.push_back(args[i]);
    }
  }
  if (inputs.empty()) return Usage("no input");
  if (compiler.Errors().empty()) {
    for (const std::string& input : inputs) compiler.CompileFile(input);
    compiler.Finish();
  }
  for (const std::string& e : compiler.Errors()) std::cerr << e << '\n';
  if (!compiler.Errors().empty()) return 1;

  std::string why;
  if (vx::WriteResourceFile(args[1], compiler.Resources(), &why) != noErr) {
    std::cerr << args[1] << ": " << why << '\n';
    return 1;
  }
  return 0;
}
