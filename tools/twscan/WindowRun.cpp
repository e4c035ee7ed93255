#include "tools/twscan/WindowRun.h"

namespace twscan {

std::string NumberedOutput(const std::string& out, int n) {
  if (n <= 1) return out;
  const size_t slash = out.rfind('/');
  const size_t leaf = slash == std::string::npos ? 0 : slash + 1;
  size_t dot = out.rfind('.');
  // A leading dot names a hidden file, not an extension.
  if (dot == std::string::npos || dot <= leaf) dot = out.size();
  return out.substr(0, dot) + "-" + std::to_string(n) + out.substr(dot);
}

ScriptOutcome ParseScriptOutcome(const std::string& text) {
  ScriptOutcome o;
  if (text.empty()) return o;
  const size_t end = text.find('\n');
  const std::string first = text.substr(0, end);
  if (first == "done" && (end == std::string::npos || end + 1 == text.size())) {
    o.state = ScriptOutcome::Done;
    return o;
  }
  o.state = ScriptOutcome::Failed;
  if (first == "failed" && end != std::string::npos) {
    o.reason = text.substr(end + 1);
    while (!o.reason.empty() && o.reason.back() == '\n') o.reason.pop_back();
  }
  if (o.reason.empty() || o.reason.find('\0') != std::string::npos)
    o.reason = "its outcome cannot be read";
  return o;
}

}  // namespace twscan
