#include "tools/mkdriverdata/ParamFiles.h"

namespace mkdriverdata {

std::vector<ParamFile> ReadParamFiles(Description& d) {
  std::vector<ParamFile> files;
  while (!d.AtEnd()) {
    d.Expect("file");
    ParamFile f;
    f.item = int(d.Integer(1, 255));
    Bytes out(true);
    while (!d.PeekWord("end")) {
      if (d.AtEnd()) d.Fail("unexpected end of the description");
      if (!ReadValue(d, out)) {
        d.Fail("a value, \"ramp16\" or \"end\" was expected");
      }
    }
    d.Expect("end");
    f.data = std::move(out.data);
    files.push_back(std::move(f));
  }
  return files;
}

}  // namespace mkdriverdata
