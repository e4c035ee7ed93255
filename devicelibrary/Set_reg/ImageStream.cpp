// The image data stream: blocks read from the data port, lines cut out of
// them, compressed rows decoded several codes per look-ahead.
//
// Module state: the held-back bytes of the last compressed row and the line
// buffer (see ImageStream.h); one stream per process, not reentrant.

#include "devicelibrary/Set_reg/ImageStream.h"

#include <cstring>

#include "devicelibrary/DeviceStatus.h"
#include "devicelibrary/InnerStatus.h"
#include "devicelibrary/ModuleState.h"
#include "devicelibrary/Set_reg/ScanRecords.h"
#include "devicelibrary/Set_reg/ScanSetup.h"
#include "devicelibrary/USBCHIP/UsbBridge.h"
#include "platform/bytes/ByteOrder.h"
#include "platform/memory/Memory.h"

namespace {

// Bytes a compressed row's decoder had fetched past its marker; they are the
// stream's next bytes. A row leaves at most two behind.
UInt8 gHeld[8];
int gHeldCount = 0;

// A line that straddles two blocks is gathered here.
UInt8* gLine = nullptr;
UInt32 gLineSize = 0;

bool ReadBlock(UInt32 blockSize, UInt32* position, UInt8* block) {
  if (!USB_ReadImageData(block, blockSize)) {
    si_gErrorCode = kDevStatusUsbFailure;
    return false;
  }
  *position = 0;
  return true;
}

inline bool NextByte(UInt32 blockSize, UInt32* position, UInt8* block, UInt8* out) {
  if (gHeldCount > 0) {
    *out = gHeld[0];
    std::memmove(gHeld, gHeld + 1, size_t(--gHeldCount));
    return true;
  }
  if (*position >= blockSize && !ReadBlock(blockSize, position, block)) return false;
  *out = block[(*position)++];
  return true;
}

// Hands n bytes back to the front of the stream.
void HoldBack(const UInt8* bytes, int n) {
  if (n <= 0) return;
  std::memmove(gHeld + n, gHeld, size_t(gHeldCount));
  std::memcpy(gHeld, bytes, size_t(n));
  gHeldCount += n;
}

// The next n bytes of the stream: straight from the block when they lie in
// it whole, else gathered into the line buffer. Null after a failed read
// (155) or without memory for the line buffer (152).
const UInt8* Take(UInt32 n, UInt32 blockSize, UInt32* position, UInt8* block) {
  if (gHeldCount == 0 && *position < blockSize && blockSize - *position >= n) {
    const UInt8* p = block + *position;
    *position += n;
    return p;
  }
  if (gLineSize < n) {
    DisposePtr(reinterpret_cast<Ptr>(gLine));
    gLine = reinterpret_cast<UInt8*>(NewPtr(Size(n)));
    gLineSize = gLine ? n : 0;
    if (!gLine) {
      si_gErrorCode = kDevStatusNoMemory;
      return nullptr;
    }
  }
  UInt32 done = 0;
  while (done < n && gHeldCount > 0) NextByte(blockSize, position, block, &gLine[done++]);
  while (done < n) {
    if (*position >= blockSize && !ReadBlock(blockSize, position, block)) return nullptr;
    const UInt32 chunk = blockSize - *position < n - done ? blockSize - *position : n - done;
    std::memcpy(gLine + done, block + *position, chunk);
    *position += chunk;
    done += chunk;
  }
  return gLine;
}

inline UInt16 Word(const UInt8* p) { return vx::LoadBe16(p); }

// The differences that a 12-bit look-ahead holds whole, for codes of
// categories 0 to 6 (at most 12 bits each): up to six, with the bits each
// one ends at. A look-ahead that begins with a longer code holds none.
struct LookAhead {
  UInt8 count;
  UInt8 endsAt[6];
  SInt16 difference[6];
};

// A difference of category k from its k magnitude bits v: v when the highest
// is set, else v - (2^k - 1).
inline int Difference(UInt32 v, int k) {
  return (v >> (k - 1)) & 1 ? int(v) : int(v) - ((1 << k) - 1);
}

struct LookAheadTable {
  LookAhead entries[4096];

  LookAheadTable() {
    for (int look = 0; look < 4096; ++look) {
      LookAhead& e = entries[look];
      e = LookAhead{};
      int at = 0;
      const auto bit = [&](int i) { return (look >> (11 - i)) & 1; };
      while (e.count < 6 && at + 2 <= 12) {
        // The prefix: 00, 01, 10 for categories 0 to 2; k - 1 ones and a
        // zero for category k from 3 on.
        int k;
        int prefix;
        if (!bit(at)) {
          k = bit(at + 1);
          prefix = 2;
        } else if (!bit(at + 1)) {
          k = 2;
          prefix = 2;
        } else {
          int ones = 2;
          while (ones < 6 && at + ones < 12 && bit(at + ones)) ++ones;
          if (ones >= 6 || at + ones >= 12) break;  // category 7 or more, or cut off
          k = ones + 1;
          prefix = ones + 1;
        }
        if (at + prefix + k > 12) break;
        UInt32 v = 0;
        for (int i = 0; i < k; ++i) v = v << 1 | UInt32(bit(at + prefix + i));
        at += prefix + k;
        e.difference[e.count] = SInt16(k == 0 ? 0 : Difference(v, k));
        e.endsAt[e.count] = UInt8(at);
        ++e.count;
      }
    }
  }
};

const LookAheadTable& Table() {
  static const LookAheadTable table;
  return table;
}

}  // namespace

void ResetImageStream() { gHeldCount = 0; }

int getbyte(UInt32 blockSize, UInt32* position, UInt8* block, UInt16* sample) {
  UInt8 b;
  if (!NextByte(blockSize, position, block, &b)) return 0;
  *sample = b;
  return 1;
}

int getrow(UInt16* samples, UInt16 pixels, UInt32 blockSize, UInt32* position, UInt8* block, int) {
  if (pixels == 0) return 1;
  UInt8 b;
  if (!NextByte(blockSize, position, block, &b)) return 0;
  UInt16 previous = b;
  samples[0] = previous;

  const LookAheadTable& table = Table();
  UInt64 bits = 0;  // the last nbits of it are buffered
  int nbits = 0;
  const auto fill = [&](int wanted) {
    while (nbits < wanted) {
      if (!NextByte(blockSize, position, block, &b)) return false;
      bits = bits << 8 | b;
      nbits += 8;
    }
    return true;
  };
  for (UInt32 i = 1; i < pixels;) {
    if (!fill(12)) return 0;
    const UInt32 look = UInt32(bits >> (nbits - 12)) & 0xFFF;
    const LookAhead& e = table.entries[look];
    if (e.count) {
      const UInt32 take = e.count < pixels - i ? e.count : pixels - i;
      for (UInt32 j = 0; j < take; ++j) {
        previous = UInt16(previous + e.difference[j]);
        samples[i++] = previous;
      }
      nbits -= e.endsAt[take - 1];
      continue;
    }
    // Category 7 to 12: at least six ones. Eleven ones are category 12;
    // otherwise the ones and their zero make a prefix as long as the category.
    int ones = 6;
    while (ones < 11 && ((look >> (11 - ones)) & 1)) ++ones;
    const int k = ones == 11 ? 12 : ones + 1;
    const int prefix = ones == 11 ? 11 : ones + 1;
    if (!fill(prefix + k)) return 0;
    const UInt32 v = UInt32(bits >> (nbits - prefix - k)) & ((1u << k) - 1);
    nbits -= prefix + k;
    previous = UInt16(previous + Difference(v, k));
    samples[i++] = previous;
  }

  // The row ends with a 0xFF marker. The decoder may have fetched it, and
  // even bytes after it, ahead of need: look for it first among the whole
  // bytes it has fetched and not used, and hand back what follows it.
  const int whole = nbits / 8;
  UInt8 unused[4];
  for (int k = 0; k < whole; ++k) unused[k] = UInt8(bits >> (8 * (whole - 1 - k)));
  for (int k = 0; k < whole; ++k) {
    if (unused[k] == 0xFF) {
      HoldBack(unused + k + 1, whole - k - 1);
      return 1;
    }
  }
  do {
    if (!NextByte(blockSize, position, block, &b)) return 0;
  } while (b != 0xFF);
  return 1;
}

int get_one_line(int colour, UInt16* red, UInt16* green, UInt16* blue, UInt16 pixels,
                 UInt32 blockSize, UInt32* position, UInt8* block, int compressed, int format) {
  const UInt32 n = pixels;
  if (colour == kColourLineArt) {
    const UInt32 bytes = n ? (n - 1) / 8 + 1 : 0;
    const UInt8* p = Take(bytes, blockSize, position, block);
    if (!p) return 0;
    for (UInt32 i = 0; i < bytes; ++i) red[i] = p[i];
    return 1;
  }
  if (compressed && (format == kFormatCompressed8 || format == kFormatPlain8)) {
    if (!getrow(red, pixels, blockSize, position, block, 0)) return 0;
    if (colour != kColourColour) return 1;
    return getrow(green, pixels, blockSize, position, block, 0) &&
           getrow(blue, pixels, blockSize, position, block, 0);
  }
  const bool wide = format == kFormat16;
  const UInt32 sample = wide ? 2 : 1;
  const UInt32 channels = colour == kColourColour ? 3 : 1;
  const UInt8* p = Take(n * sample * channels, blockSize, position, block);
  if (!p) return 0;
  UInt16* const out[3] = {red, green, blue};
  if (channels == 1 || Session().Scan_by_line) {
    for (UInt32 c = 0; c < channels; ++c, p += n * sample) {
      UInt16* o = out[c];
      if (wide) {
        for (UInt32 i = 0; i < n; ++i) o[i] = Word(p + 2 * i);
      } else {
        for (UInt32 i = 0; i < n; ++i) o[i] = p[i];
      }
    }
    return 1;
  }
  for (UInt32 i = 0; i < n; ++i) {
    for (UInt32 c = 0; c < 3; ++c, p += sample) out[c][i] = wide ? Word(p) : *p;
  }
  return 1;
}

void ResetImageStreamState() {
  gHeldCount = 0;
  DisposePtr(reinterpret_cast<Ptr>(gLine));
  gLine = nullptr;
  gLineSize = 0;
}
