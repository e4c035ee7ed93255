#include "tools/mkres/Compiler.h"

#include <fstream>
#include <sstream>

#include "platform/bytes/ByteOrder.h"
#include "tools/mkres/LayoutFields.h"
#include "tools/mkres/Parser.h"

namespace mkres {

namespace {

bool ReadText(const std::string& path, std::string* text) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  std::stringstream s;
  s << in.rdbuf();
  *text = s.str();
  return true;
}

}  // namespace

bool Compiler::LoadFieldsText(const std::string& text, const std::string& fileName) {
  try {
    classes_.Load(text, fileName);
  } catch (const CompileError& err) {
    errors_.push_back(fileName + ":" + std::to_string(err.line) + ": " + err.message);
    return false;
  }
  return true;
}

bool Compiler::LoadFields(const std::string& path) {
  std::string text;
  if (!ReadText(path, &text)) {
    errors_.push_back(path + ": cannot be read");
    return false;
  }
  return LoadFieldsText(text, path);
}

bool Compiler::Finish() {
  size_t before = errors_.size();
  for (const ListenerList& list : context_.listenerLists) {
    auto layout = context_.layoutPaneIds.find(list.id);
    if (layout == context_.layoutPaneIds.end()) {
      errors_.push_back(list.file + ":" + std::to_string(list.line) + ": 'RidL' " +
                        std::to_string(list.id) + " has no 'PPob' " + std::to_string(list.id));
      continue;
    }
    for (const auto& [id, line] : list.paneIds) {
      if (!layout->second.count(id))
        errors_.push_back(list.file + ":" + std::to_string(line) + ": pane " +
                          FccText(static_cast<UInt32>(id)) + " of 'RidL' " +
                          std::to_string(list.id) + " is not in 'PPob' " + std::to_string(list.id));
    }
  }
  return errors_.size() == before;
}

bool Compiler::CompileText(const std::string& text, const std::string& fileName) {
  size_t before = errors_.size();
  if (!classes_.Linked()) {
    for (std::string& e : classes_.Link()) errors_.push_back(std::move(e));
    if (errors_.size() != before) return false;
  }
  try {
    Parser p(text);
    while (!p.At(TokenKind::End)) {
      Token typeToken = p.Peek();
      vx::ResourceEntry e;
      e.type = p.FourCharCode("the resource type");
      e.id = static_cast<ResID>(p.Integer(-32768, 32767, "resource id"));
      if (p.At(TokenKind::String)) e.name = p.String(255, "resource name");
      p.Expect(TokenKind::LeftBrace, "'{' to open the resource body");
      BodyCompiler body = FindBodyCompiler(e.type);
      context_.file = fileName;
      context_.line = typeToken.line;
      body(p, e, context_);
      p.Expect(TokenKind::RightBrace, "'}' to close the resource body");

      auto key = std::make_pair(e.type, e.id);
      auto it = resources_.find(key);
      if (it != resources_.end()) {
        const Origin& first = it->second.second;
        p.Fail(typeToken, "duplicate resource '" + typeToken.text + "' " + std::to_string(e.id) +
                              " (first defined at " + first.file + ":" +
                              std::to_string(first.line) + ")");
      }
      resources_.emplace(key, std::make_pair(std::move(e), Origin{fileName, typeToken.line}));
    }
  } catch (const CompileError& err) {
    errors_.push_back(fileName + ":" + std::to_string(err.line) + ": " + err.message);
  }
  return errors_.size() == before;
}

bool Compiler::CompileFile(const std::string& path) {
  std::string text;
  if (!ReadText(path, &text)) {
    errors_.push_back(path + ": cannot be read");
    return false;
  }
  return CompileText(text, path);
}

std::vector<vx::ResourceEntry> Compiler::Resources() const {
  std::vector<vx::ResourceEntry> out;
  for (const auto& [key, value] : resources_) out.push_back(value.first);
  return out;
}

namespace {

std::string Hex(unsigned v, int width) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "%0*X", width, v);
  return buf;
}

void DumpHex(const std::vector<UInt8>& data, std::ostringstream& out) {
  for (size_t row = 0; row < data.size(); row += 16) {
    out << "  # " << Hex(static_cast<unsigned>(row), 4) << "  ";
    for (size_t i = row; i < row + 16 && i < data.size(); ++i) out << Hex(data[i], 2) << ' ';
    out << '\n';
  }
}

// Reads a list of length-prefixed strings from data[at...]; false when short.
bool ReadPStrings(const std::vector<UInt8>& data, size_t at, size_t count,
                  std::vector<std::string>* out) {
  for (size_t i = 0; i < count; ++i) {
    if (at >= data.size() || at + 1 + data[at] > data.size()) return false;
    out->emplace_back(reinterpret_cast<const char*>(&data[at + 1]), data[at]);
    at += 1 + data[at];
  }
  return at == data.size();
}

bool DumpStringList(const std::vector<UInt8>& data, std::ostringstream& out) {
  if (data.size() < 2) return false;
  std::vector<std::string> items;
  if (!ReadPStrings(data, 2, (size_t{data[0]} << 8) | data[1], &items)) return false;
  for (size_t i = 0; i < items.size(); ++i)
    out << "  " << Quote(items[i]) << "  # " << i + 1 << '\n';
  return true;
}

bool DumpVersion(const std::vector<UInt8>& data, std::ostringstream& out) {
  std::vector<std::string> texts;
  if (data.size() < 6 || !ReadPStrings(data, 6, 2, &texts)) return false;
  out << "  u8 0x" << Hex(data[0], 2) << "  # major\n"
      << "  u8 0x" << Hex(data[1], 2) << "  # minor and fix\n"
      << "  u8 0x" << Hex(data[2], 2) << "  # stage\n"
      << "  u8 " << unsigned{data[3]} << "  # pre-release\n"
      << "  u16 " << ((unsigned{data[4]} << 8) | data[5]) << "  # region\n"
      << "  pstr " << Quote(texts[0]) << "\n  pstr " << Quote(texts[1]) << '\n';
  return true;
}

UInt32 ReadU32(const std::vector<UInt8>& d, size_t at) { return vx::LoadBe32(d.data() + at); }

// A layout as its tree of records, each object's field bytes in hexadecimal
// (their meaning is in the LayoutFields.def of its class).
bool DumpLayout(const std::vector<UInt8>& data, std::ostringstream& out) {
  std::ostringstream text;
  std::string indent = "  ";
  size_t at = 0;
  for (;;) {
    if (at + 4 > data.size()) return false;
    UInt32 tag = ReadU32(data, at);
    at += 4;
    if (tag == Fcc("end.")) break;
    if (tag == Fcc("begs")) {
      indent += "  ";
      continue;
    }
    if (tag == Fcc("ends")) {
      if (indent.size() <= 2) return false;
      indent.resize(indent.size() - 2);
      continue;
    }
    if ((tag != Fcc("objd") && tag != Fcc("atta")) || at + 8 > data.size()) return false;
    UInt32 cls = ReadU32(data, at);
    UInt32 length = ReadU32(data, at + 4);
    at += 8;
    if (length > data.size() - at) return false;
    text << indent << (tag == Fcc("atta") ? "attach " : "") << FccText(cls) << "  # " << length
         << " bytes:";
    for (size_t i = at; i < at + length; ++i) text << ' ' << Hex(data[i], 2);
    text << '\n';
    at += length;
  }
  if (at != data.size() || indent.size() != 2) return false;
  out << text.str();
  return true;
}

bool DumpListenerList(const std::vector<UInt8>& data, std::ostringstream& out) {
  if (data.size() < 2) return false;
  size_t count = (size_t{data[0]} << 8) | data[1];
  if (data.size() != 2 + 4 * count) return false;
  for (size_t i = 0; i < count; ++i) out << "  " << FccText(ReadU32(data, 2 + 4 * i)) << '\n';
  return true;
}

bool DumpTextTraits(const std::vector<UInt8>& data, std::ostringstream& out) {
  std::vector<std::string> font;
  if (data.size() < 14 || !ReadPStrings(data, 14, 1, &font)) return false;
  auto u16 = [&](size_t at) { return (unsigned{data[at]} << 8) | data[at + 1]; };
  out << "  size " << u16(0) << "  # style 0x" << Hex(u16(2), 2) << ", justification "
      << static_cast<SInt16>(u16(4)) << ", mode " << u16(6) << '\n'
      << "  color " << u16(8) << ' ' << u16(10) << ' ' << u16(12) << "\n  font " << Quote(font[0])
      << '\n';
  return true;
}

}  // namespace

std::string DumpResources(const std::vector<vx::ResourceEntry>& entries) {
  std::ostringstream out;
  for (const vx::ResourceEntry& e : entries) {
    out << "'" << vx::TypeToText(e.type) << "' " << e.id;
    if (!e.name.empty()) out << ' ' << Quote(e.name);
    out << " {  # " << e.data.size() << " bytes";
    if (e.attributes) out << ", attributes 0x" << Hex(e.attributes, 2);
    out << '\n';
    bool shown = false;
    if (e.type == Fcc("STR#")) shown = DumpStringList(e.data, out);
    if (e.type == Fcc("vers")) shown = DumpVersion(e.data, out);
    if (e.type == Fcc("PPob")) shown = DumpLayout(e.data, out);
    if (e.type == Fcc("RidL")) shown = DumpListenerList(e.data, out);
    if (e.type == Fcc("Txtr")) shown = DumpTextTraits(e.data, out);
    if (!shown) DumpHex(e.data, out);
    out << "}\n";
  }
  return out.str();
}

}  // namespace mkres
