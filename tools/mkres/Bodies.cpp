#include "tools/mkres/Bodies.h"

#include <cmath>
#include <fstream>
#include <iterator>
#include <map>

#include "platform/quickdraw/Png.h"

namespace mkres {
namespace {

// 'STR#': a list of strings: a 16-bit count, then each string with its length.
void StringList(Parser& p, vx::ResourceEntry& e, BodyContext&) {
  std::vector<std::string> items;
  while (!p.At(TokenKind::RightBrace) && !p.At(TokenKind::End)) {
    if (items.size() == 0xFFFF) p.Fail(p.Peek(), "a string list holds at most 65535 strings");
    items.push_back(p.String(255, "string " + std::to_string(items.size() + 1)));
  }
  ByteWriter w;
  w.U16(static_cast<unsigned>(items.size()));
  for (const std::string& s : items) w.PString(s);
  e.data = std::move(w.Data());
}

// Any other type: a sequence of "fieldtype value" pairs, written in order.
void TypedFields(Parser& p, vx::ResourceEntry& e, BodyContext&) {
  ByteWriter w;
  while (!p.At(TokenKind::RightBrace) && !p.At(TokenKind::End)) {
    Token field = p.Peek();
    std::string kind =
        p.Word("a field type (i8 u8 i16 u16 i32 u32 fixed pstr cstr fcc rect rgb bytes)");
    if (kind == "i8") {
      w.U8(static_cast<unsigned>(p.Integer(-128, 127, "i8")));
    } else if (kind == "u8") {
      w.U8(static_cast<unsigned>(p.Integer(0, 255, "u8")));
    } else if (kind == "i16") {
      w.U16(static_cast<unsigned>(p.Integer(-32768, 32767, "i16")));
    } else if (kind == "u16") {
      w.U16(static_cast<unsigned>(p.Integer(0, 65535, "u16")));
    } else if (kind == "i32") {
      w.U32(static_cast<UInt32>(p.Integer(INT32_MIN, INT32_MAX, "i32")));
    } else if (kind == "u32") {
      w.U32(static_cast<UInt32>(p.Integer(0, UINT32_MAX, "u32")));
    } else if (kind == "fixed") {
      double v = p.Number(-32768.0, 32767.0 + 65535.0 / 65536.0, "fixed");
      w.U32(static_cast<UInt32>(static_cast<SInt32>(std::llround(v * 65536.0))));
    } else if (kind == "pstr") {
      w.PString(p.String(255, "pstr"));
    } else if (kind == "cstr") {
      std::string s = p.String(SIZE_MAX, "cstr");
      if (s.find('\0') != std::string::npos) p.Fail(field, "a cstr cannot hold a NUL byte");
      w.Bytes(s);
      w.U8(0);
    } else if (kind == "fcc") {
      w.U32(p.FourCharCode("fcc"));
    } else if (kind == "rect") {
      for (const char* side : {"rect top", "rect left", "rect bottom", "rect right"})
        w.U16(static_cast<unsigned>(p.Integer(-32768, 32767, side)));
    } else if (kind == "rgb") {
      for (const char* part : {"rgb red", "rgb green", "rgb blue"})
        w.U16(static_cast<unsigned>(p.Integer(0, 65535, part)));
    } else if (kind == "bytes") {
      p.Expect(TokenKind::LeftBracket, "'[' to start the bytes");
      while (!p.At(TokenKind::RightBracket) && !p.At(TokenKind::End))
        w.U8(static_cast<unsigned>(p.Integer(0, 255, "byte")));
      p.Expect(TokenKind::RightBracket, "']' to end the bytes");
    } else {
      p.Fail(field, "unknown field type '" + kind +
                        "' (expected i8 u8 i16 u16 i32 u32 fixed pstr cstr fcc rect rgb bytes)");
    }
  }
  e.data = std::move(w.Data());
}

// 'PICT', 'icns', 'cicn' and 'CURS': png "name.png", a file beside the resource text (no
// folder above it) whose bytes become the resource's data once they decode.
void PngFile(Parser& p, vx::ResourceEntry& e, BodyContext& context) {
  Token keyword = p.Peek();
  if (p.Word("png") != "png") p.Fail(keyword, "expected png \"file.png\"");
  Token nameToken = p.Peek();
  std::string name = p.String(1024, "PNG file name");
  if (name.empty() || name[0] == '/' || name == ".." || name.rfind("../", 0) == 0 ||
      name.find("/../") != std::string::npos ||
      (name.size() >= 3 && name.compare(name.size() - 3, 3, "/..") == 0))
    p.Fail(nameToken, "the PNG file must lie in the resource text's folder or below it");
  size_t slash = context.file.rfind('/');
  std::string path =
      (slash == std::string::npos ? std::string() : context.file.substr(0, slash + 1)) + name;
  std::ifstream in(path, std::ios::binary);
  if (!in) p.Fail(nameToken, "cannot read " + path);
  std::vector<UInt8> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  kit::PngImage image;
  std::string error;
  if (!kit::DecodePNG(bytes.data(), bytes.size(), image, &error))
    p.Fail(nameToken, path + ": " + error);
  if (image.width > 32767 || image.height > 32767)
    p.Fail(nameToken, path + ": too large for a picture");
  e.data.assign(bytes.begin(), bytes.end());
}

// 'PAT ': eight rows of eight pixels, one byte each, most significant bit
// at the left.
void PatternBytes(Parser& p, vx::ResourceEntry& e, BodyContext&) {
  ByteWriter w;
  for (int row = 0; row < 8; ++row) w.U8(static_cast<unsigned>(p.Integer(0, 255, "pattern row")));
  if (!p.At(TokenKind::RightBrace)) p.Fail(p.Peek(), "a pattern is exactly eight bytes");
  e.data = std::move(w.Data());
}

// 'MENU': an optional title "text", then the items: each a string followed
// by any of disabled, checked and key "K", or the word separator. Written as
// the menu id (the resource's), four 16-bit zeros, the enable flags (bit 0
// the menu, bit n item n), the title, each item's text, icon, key, mark and
// style, and an empty text.
void Menu(Parser& p, vx::ResourceEntry& e, BodyContext&) {
  struct Item {
    std::string text;
    bool enabled = true;
    unsigned key = 0, mark = 0;
  };
  std::string title;
  std::vector<Item> items;
  if (p.At(TokenKind::Word) && p.Peek().text == "title") {
    p.Next();
    title = p.String(255, "menu title");
  }
  while (!p.At(TokenKind::RightBrace) && !p.At(TokenKind::End)) {
    Item item;
    if (p.At(TokenKind::Word) && p.Peek().text == "separator") {
      p.Next();
      item.text = "-";
      item.enabled = false;
    } else {
      item.text = p.String(255, "menu item " + std::to_string(items.size() + 1));
      if (item.text.empty()) p.Fail(p.Peek(), "a menu item needs a text");
      while (p.At(TokenKind::Word) && p.Peek().text != "separator") {
        Token option = p.Peek();
        std::string word = p.Word("disabled, checked or key");
        if (word == "disabled") {
          item.enabled = false;
        } else if (word == "checked") {
          item.mark = 0x12;
        } else if (word == "key") {
          Token keyToken = p.Peek();
          std::string key = p.String(1, "key");
          if (key.size() != 1) p.Fail(keyToken, "a key is one character");
          item.key = static_cast<UInt8>(key[0]);
        } else {
          p.Fail(option, "'" + word + "' is no item option (disabled, checked, key)");
        }
      }
    }
    if (items.size() == 0x7FFF) p.Fail(p.Peek(), "a menu holds at most 32767 items");
    // Only the first 31 items have an enable flag.
    if (!item.enabled && item.text != "-" && items.size() + 1 >= 32)
      p.Fail(p.Peek(), "only items 1 to 31 can be disabled");
    items.push_back(item);
  }
  UInt32 enableFlags = 1;
  for (size_t i = 0; i < items.size(); ++i)
    if (items[i].enabled && i + 1 < 32) enableFlags |= 1u << (i + 1);
  ByteWriter w;
  w.U16(static_cast<UInt16>(e.id));
  for (int i = 0; i < 4; ++i) w.U16(0);
  w.U32(enableFlags);
  w.PString(title);
  for (const Item& item : items) {
    w.PString(item.text);
    w.U8(0);
    w.U8(item.key);
    w.U8(item.mark);
    w.U8(0);
  }
  w.U8(0);
  e.data = std::move(w.Data());
}

// 'tab#': the tabs of a tabs control, each a title with an optional
// `icon N`: u16 version (1), u16 count, then per tab an i16 icon id (0 for
// none), the title with its length byte and six reserved zero bytes.
void TabList(Parser& p, vx::ResourceEntry& e, BodyContext&) {
  std::vector<std::pair<std::string, long long>> tabs;
  while (!p.At(TokenKind::RightBrace) && !p.At(TokenKind::End)) {
    if (tabs.size() == 0xFFFF) p.Fail(p.Peek(), "a tab list holds at most 65535 tabs");
    std::string title = p.String(255, "tab " + std::to_string(tabs.size() + 1));
    long long icon = 0;
    if (p.At(TokenKind::Word)) {
      Token keyword = p.Peek();
      if (p.Word("icon") != "icon") p.Fail(keyword, "expected icon N or the next tab's title");
      icon = p.Integer(-32768, 32767, "icon");
    }
    tabs.emplace_back(std::move(title), icon);
  }
  ByteWriter w;
  w.U16(1);
  w.U16(static_cast<unsigned>(tabs.size()));
  for (const auto& [title, icon] : tabs) {
    w.U16(static_cast<unsigned>(icon & 0xFFFF));
    w.PString(title);
    for (int k = 0; k < 6; ++k) w.U8(0);
  }
  e.data = std::move(w.Data());
}

const std::map<ResType, BodyCompiler>& Layouts() {
  static const std::map<ResType, BodyCompiler> layouts = {
      {Fcc("STR#"), &StringList},
      {Fcc("PPob"), &CompileLayout},
      {Fcc("RidL"), &CompileListenerList},
      {Fcc("Txtr"), &CompileTextTraits},
      {Fcc("PICT"), &PngFile},
      {Fcc("icns"), &PngFile},
      {Fcc("cicn"), &PngFile},
      {Fcc("CURS"), &PngFile},
      {Fcc("PAT "), &PatternBytes},
      {Fcc("MENU"), &Menu},
      {Fcc("tab#"), &TabList},
  };
  return layouts;
}

}  // namespace

BodyCompiler FindBodyCompiler(ResType type) {
  auto it = Layouts().find(type);
  if (it != Layouts().end()) return it->second;
  return &TypedFields;
}

}  // namespace mkres
