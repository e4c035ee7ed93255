#include "tools/twscan/PictReader.h"

#include <algorithm>
#include <cstring>

#include "platform/bytes/ByteOrder.h"

namespace twscan {

namespace {

struct Rect16 {
  int top = 0, left = 0, bottom = 0, right = 0;
  int Width() const { return right - left; }
  int Height() const { return bottom - top; }
};

class Cursor {
 public:
  Cursor(const uint8_t* data, std::size_t size) : data_(data), size_(size) {}
  bool Has(std::size_t n) const { return n <= size_ - pos_; }
  std::size_t Left() const { return size_ - pos_; }
  std::size_t Pos() const { return pos_; }
  void Skip(std::size_t n) { pos_ += n; }
  const uint8_t* Here() const { return data_ + pos_; }
  uint8_t U8() { return data_[pos_++]; }
  uint16_t U16() {
    uint16_t v = vx::LoadBe16(data_ + pos_);
    pos_ += 2;
    return v;
  }
  uint32_t U32() {
    uint32_t hi = U16();
    return hi << 16 | U16();
  }
  Rect16 Rect() {
    Rect16 r;
    r.top = int16_t(U16());
    r.left = int16_t(U16());
    r.bottom = int16_t(U16());
    r.right = int16_t(U16());
    return r;
  }

 private:
  const uint8_t* data_;
  std::size_t size_;
  std::size_t pos_ = 0;
};

// Unpacks run-length bytes into exactly want bytes: false when the data
// end first or a run overflows the row.
bool UnpackBits(const uint8_t* src, std::size_t count, uint8_t* dst, std::size_t want) {
  std::size_t in = 0, out = 0;
  while (in < count && out < want) {
    auto n = static_cast<int8_t>(src[in++]);
    if (n >= 0) {
      std::size_t len = std::size_t(n) + 1;
      if (in + len > count || out + len > want) return false;
      std::memcpy(dst + out, src + in, len);
      in += len;
      out += len;
    } else if (n != -128) {
      std::size_t len = std::size_t(1 - n);
      if (in >= count || out + len > want) return false;
      std::memset(dst + out, src[in++], len);
      out += len;
    }
  }
  return out == want;
}

std::string ReadBits(Cursor& c, bool direct, PictImage& img, const Rect16& frame,
                     uint64_t& covered) {
  if (direct) {
    if (!c.Has(4)) return "a pixel map is cut short";
    c.Skip(4);  // base address
  }
  if (!c.Has(2 + 8 + 36)) return "a pixel map is cut short";
  uint16_t rowBytesField = c.U16();
  if ((rowBytesField & 0x8000) == 0) return "bitmaps without a pixel map are not read";
  std::size_t rowBytes = rowBytesField & 0x3FFF;
  Rect16 bounds = c.Rect();
  c.Skip(2);  // version
  uint16_t packType = c.U16();
  c.Skip(4 + 8);  // pack size, resolutions
  uint16_t pixelType = c.U16();
  uint16_t pixelSize = c.U16();
  uint16_t cmpCount = c.U16();
  uint16_t cmpSize = c.U16();
  c.Skip(12);
  const int width = bounds.Width(), height = bounds.Height();
  if (width <= 0 || height <= 0) return "a pixel map has no size";

  if (direct) {
    if (pixelType != 16 || pixelSize != 32 || cmpSize != 8 || (cmpCount != 3 && cmpCount != 4)) {
      return "only 32-bit direct pixel maps are read";
    }
  } else {
    if (pixelType != 0 || (pixelSize != 1 && pixelSize != 8) || cmpCount != 1) {
      return "only 1-bit and 8-bit indexed pixel maps are read";
    }
    if (!c.Has(8)) return "a colour table is cut short";
    c.Skip(6);
    std::size_t entries = std::size_t(c.U16()) + 1;
    if (entries > 256 || !c.Has(entries * 8)) return "a colour table is cut short";
    std::vector<uint16_t> table(std::size_t{1} << pixelSize, 0);
    for (std::size_t i = 0; i < entries; ++i) {
      uint16_t value = c.U16();
      uint16_t red = c.U16();
      c.Skip(4);
      if (value < table.size()) table[value] = red;
    }
    if (img.depth != 0 && (img.depth != pixelSize || img.table != table)) {
      return "pixel maps of one picture differ in depth or colours";
    }
    img.table = table;
  }
  uint32_t depth = direct ? 32 : pixelSize;
  if (img.depth != 0 && img.depth != depth) return "pixel maps of one picture differ in depth";
  if (img.depth == 0) {
    img.depth = depth;
    std::size_t bytes =
        std::size_t(frame.Width()) * std::size_t(frame.Height()) * (depth == 32 ? 3 : 1);
    if (bytes > kMaxPictPixelBytes) return "the picture is too large";
    // Packed rows give at most 128 bytes for two, eight pixels a byte at one
    // bit: a frame the rest of the file cannot cover is not allocated.
    if (bytes / 512 > c.Left()) return "the picture is cut short";
    img.pixels.assign(bytes, 0);
  }
  if (!c.Has(18)) return "a pixel copy is cut short";
  Rect16 src = c.Rect();
  Rect16 dst = c.Rect();
  c.Skip(2);  // mode
  if (src.Width() != dst.Width() || src.Height() != dst.Height())
    return "scaled copies are not read";
  if (src.left < bounds.left || src.top < bounds.top || src.right > bounds.right ||
      src.bottom > bounds.bottom) {
    return "a copy reaches outside its pixel map";
  }
  if (dst.left < frame.left || dst.top < frame.top || dst.right > frame.right ||
      dst.bottom > frame.bottom) {
    return "a copy reaches outside the frame";
  }

  std::size_t minRow = depth == 1 ? (std::size_t(width) + 7) / 8 : std::size_t(width) * depth / 8;
  // Rows packed by component may be shorter than the pixel map's own rows;
  // any other row must hold every pixel it is read for.
  const bool components = direct && rowBytes >= 8 && packType == 4;
  if (rowBytes < minRow && !components) return "rows are shorter than the pixel map";
  const std::size_t unpacked = components ? std::size_t(width) * cmpCount : rowBytes;
  std::vector<uint8_t> row(unpacked);
  for (int y = 0; y < height; ++y) {
    if (rowBytes < 8) {
      if (!c.Has(rowBytes)) return "pixel rows are cut short";
      std::memcpy(row.data(), c.Here(), rowBytes);
      c.Skip(rowBytes);
    } else {
      std::size_t count;
      if (rowBytes > 250) {
        if (!c.Has(2)) return "pixel rows are cut short";
        count = c.U16();
      } else {
        if (!c.Has(1)) return "pixel rows are cut short";
        count = c.U8();
      }
      if (!c.Has(count)) return "pixel rows are cut short";
      if (!UnpackBits(c.Here(), count, row.data(), unpacked)) return "a packed row is damaged";
      c.Skip(count);
    }
    int sy = bounds.top + y;
    if (sy < src.top || sy >= src.bottom) continue;
    std::size_t oy = std::size_t(dst.top - frame.top + (sy - src.top));
    for (int x = src.left; x < src.right; ++x) {
      std::size_t bx = std::size_t(x - bounds.left);
      std::size_t ox = std::size_t(dst.left - frame.left + (x - src.left));
      std::size_t at = oy * std::size_t(frame.Width()) + ox;
      if (depth == 32) {
        uint8_t* p = &img.pixels[at * 3];
        if (components) {
          std::size_t skip = cmpCount == 4 ? std::size_t(width) : 0;  // alpha first
          p[0] = row[skip + bx];
          p[1] = row[skip + width + bx];
          p[2] = row[skip + 2 * std::size_t(width) + bx];
        } else {
          std::memcpy(p, &row[bx * 4 + 1], 3);
        }
      } else if (depth == 8) {
        img.pixels[at] = row[bx];
      } else {
        img.pixels[at] = (row[bx / 8] >> (7 - bx % 8)) & 1;
      }
    }
  }
  covered += uint64_t(src.Width()) * uint64_t(src.Height());
  return "";
}

}  // namespace

std::string DecodePict(const uint8_t* data, std::size_t size, bool withFileHeader, PictImage& out) {
  out = PictImage{};
  Cursor c(data, size);
  if (withFileHeader) {
    if (!c.Has(512)) return "the file is shorter than its header";
    c.Skip(512);
  }
  if (!c.Has(10)) return "the picture has no frame";
  c.Skip(2);  // size: only its low 16 bits, so not checked
  Rect16 frame = c.Rect();
  if (frame.Width() <= 0 || frame.Height() <= 0) return "the picture's frame is empty";
  out.width = uint32_t(frame.Width());
  out.height = uint32_t(frame.Height());
  if (!c.Has(4) || c.U16() != 0x0011 || c.U16() != 0x02FF) return "not a version 2 picture";
  uint64_t covered = 0;
  for (;;) {
    if (c.Pos() % 2 != 0) {
      if (!c.Has(1)) return "the picture has no end";
      c.Skip(1);
    }
    if (!c.Has(2)) return "the picture has no end";
    uint16_t op = c.U16();
    switch (op) {
      case 0x0000:  // no operation
      case 0x001E:  // default highlight
        break;
      case 0x0C00:
        if (!c.Has(24)) return "the picture's header is cut short";
        c.Skip(4);
        out.xDpi = c.U32() >> 16;
        out.yDpi = c.U32() >> 16;
        c.Skip(12);
        break;
      case 0x0001: {
        if (!c.Has(2)) return "a clip region is cut short";
        uint16_t n = c.U16();
        if (n < 2 || !c.Has(n - 2)) return "a clip region is cut short";
        c.Skip(n - 2);
        break;
      }
      case 0x00A0:
        if (!c.Has(2)) return "a comment is cut short";
        c.Skip(2);
        break;
      case 0x00A1: {
        if (!c.Has(4)) return "a comment is cut short";
        c.Skip(2);
        uint16_t n = c.U16();
        if (!c.Has(n)) return "a comment is cut short";
        c.Skip(n);
        break;
      }
      case 0x0098:
      case 0x009A: {
        std::string err = ReadBits(c, op == 0x009A, out, frame, covered);
        if (!err.empty()) return err;
        break;
      }
      case 0x00FF:
        if (out.depth == 0) return "the picture holds no pixels";
        // Copies side by side cover the frame once: a shorter picture lost
        // rows.
        if (covered != uint64_t(out.width) * out.height)
          return "the picture does not cover its frame";
        return "";
      default:
        return "the picture has an opcode this reader does not draw";
    }
  }
}

}  // namespace twscan
