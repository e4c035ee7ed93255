// What twscan needs to scan through the source's window: the names of the
// images a session delivers, and the outcome of the script the interface
// kit plays in the source (platform/classlib/Script.h), which the kit writes
// to a file twscan names.
#pragma once

#include <string>

namespace twscan {

// The file of the session's n-th image (from 1): the first is `out` itself,
// later ones carry "-n" before the extension ("scan.png", "scan-2.png";
// "scan", "scan-2").
std::string NumberedOutput(const std::string& out, int n);

struct ScriptOutcome {
  enum State { Running, Done, Failed };
  State state = Running;
  std::string reason;  // why it failed
};

// The outcome file's text: empty while the script plays, "done", or
// "failed" and the reason on the next line. Anything else is a failure
// that says the file cannot be read.
ScriptOutcome ParseScriptOutcome(const std::string& text);

}  // namespace twscan
