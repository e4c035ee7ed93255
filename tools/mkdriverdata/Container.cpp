#include "tools/mkdriverdata/Container.h"

#include <set>

namespace mkdriverdata {

std::string ProductId(const std::string& name) {
  if (name.size() > 16) throw DescriptionError("product \"" + name + "\" is longer than 16 bytes");
  return name + std::string(16 - name.size(), ' ');
}

std::vector<ModuleBlock> ReadModules(Description& d) {
  std::vector<ModuleBlock> modules;
  while (!d.AtEnd()) {
    d.Expect("module");
    ModuleBlock m;
    m.id = std::uint32_t(d.Integer(0, 0xFFFFFFFFLL));
    if (d.PeekWord("option")) {
      d.Word();
      m.option = std::uint16_t(d.Integer(0, 0xFFFF));
    }
    while (!d.PeekWord("end")) {
      d.Expect("product");
      ProductBlock p;
      try {
        p.productId = ProductId(d.String());
      } catch (const DescriptionError& e) {
        d.Fail(e.what());
      }
      std::vector<std::uint16_t> options;
      for (;;) {
        if (d.PeekWord("option")) {
          d.Word();
          options.push_back(std::uint16_t(d.Integer(0, 0xFFFF)));
        } else if (d.PeekWord("stamp")) {
          d.Word();
          p.stamp = std::uint32_t(d.Integer(0, 0xFFFFFFFFLL));
        } else {
          break;
        }
      }
      Bytes values(false);
      while (!d.PeekWord("end")) {
        if (d.AtEnd()) d.Fail("unexpected end of the description");
        if (!ReadValue(d, values)) d.Fail("a value or \"end\" was expected");
      }
      d.Expect("end");
      p.data = std::move(values.data);
      if (options.empty()) options.push_back(0);
      for (std::uint16_t option : options) {
        p.option = option;
        m.products.push_back(p);
      }
    }
    d.Expect("end");
    modules.push_back(std::move(m));
  }
  return modules;
}

std::vector<std::uint8_t> BuildContainer(const std::vector<ModuleBlock>& modules) {
  std::set<std::uint32_t> ids;
  for (const ModuleBlock& m : modules) {
    if (!ids.insert(m.id).second) throw DescriptionError("module " + std::to_string(m.id) + " is described twice");
  }
  Bytes out(false);
  out.PutText("VXIPPDEF");
  out.Put(0x10000, 4);
  out.Put(0, 4);  // file size, patched at the end
  out.Put(modules.size(), 4);
  out.Zero(12);
  size_t directory = out.data.size();
  out.Zero(16 * modules.size());
  for (size_t n = 0; n < modules.size(); ++n) {
    const ModuleBlock& m = modules[n];
    out.Align(4);
    size_t block = out.data.size();
    out.PutText("IPPB    ");
    out.Put(m.id, 4);
    out.Put(0, 4);  // block size, patched below
    out.Put(m.products.size(), 4);
    out.Zero(12);
    size_t entries = out.data.size();
    out.Zero(32 * m.products.size());
    std::vector<size_t> subs;
    for (size_t k = 0; k < m.products.size(); ++k) {
      const ProductBlock& p = m.products[k];
      // Products with equal values share one sub-block.
      size_t sub = 0;
      bool shared = false;
      for (size_t e = 0; e < k && !shared; ++e) {
        if (m.products[e].data == p.data) sub = subs[e], shared = true;
      }
      if (!shared) {
        out.Align(4);
        sub = out.data.size();
        out.data.insert(out.data.end(), p.data.begin(), p.data.end());
      }
      subs.push_back(sub);
      Bytes entry(false);
      entry.PutText(p.productId);
      entry.Put(p.stamp, 4);
      entry.Put(0, 2);
      entry.Put(p.option, 2);
      entry.Put(p.data.size(), 4);
      entry.Put(sub - block, 4);
      std::copy(entry.data.begin(), entry.data.end(), out.data.begin() + entries + 32 * k);
    }
    std::uint32_t blockSize = std::uint32_t(out.data.size() - block);
    out.PatchU32(block + 12, blockSize);
    Bytes dir(false);
    dir.Put(m.id, 4);
    dir.Put(m.option, 2);
    dir.Put(0, 2);
    dir.Put(blockSize, 4);
    dir.Put(block, 4);
    std::copy(dir.data.begin(), dir.data.end(), out.data.begin() + directory + 16 * n);
  }
  out.PatchU32(12, std::uint32_t(out.data.size()));
  return out.data;
}

}  // namespace mkdriverdata
