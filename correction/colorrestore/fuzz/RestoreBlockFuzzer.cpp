// Fuzz target of the colour-restoration block reader: the input is a
// parameter container. Every key the callers make is read from it; a read
// that succeeds restores a small image at both depths, and the work area it
// leaves drives the line entry.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "correction/colorrestore/ColorRestoreInternal.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const char* product = "QLS-7100R       ";
  const std::vector<std::uint8_t> container(data, data + size);
  const void* bytes = container.empty() ? nullptr : container.data();
  for (std::uint16_t kind : {0, 1, 2})
    for (std::uint16_t negative : {0, 1})
      for (std::uint16_t type : {0x0000, 0x2000})
        for (std::uint16_t level : {0, 1, 2}) {
          const tagGERCC_DOCUMENT_INFO document{kind, negative, type};
          tagGERCC_PARAM param{};
          if (GERCC_SetParam(&param, bytes, std::uint32_t(size), product, &document, level) != 0)
            continue;
          GERCC_CHK_ParamDat(&param);
          for (std::uint8_t bits : {8, 16}) {
            const std::uint32_t w = 7, h = 5, rowBytes = w * 3 * bits / 8;
            std::vector<std::uint8_t> pixels(rowBytes * h);
            for (std::size_t k = 0; k < pixels.size(); ++k)
              pixels[k] = std::uint8_t(k * 37 + level);
            std::vector<std::uint8_t> work(kGerccWorkAreaSize);
            const tagGERCC_IMAGE_INFO image{w, h, std::int32_t(rowBytes), 0, 3, bits};
            if (GERCCInciry(bytes, std::uint32_t(size), product, &document, work.data(), level,
                            &image, pixels.data()) != 0)
              continue;
            // The line of the other depth reads the record the analysis derived.
            const std::uint8_t other = std::uint8_t(24 - bits);
            const tagGERCC_LINE_INFO line{w, w * 3 * other / 8, 3, other};
            std::vector<std::uint8_t> row(line.bytesPerLine);
            for (std::size_t k = 0; k < row.size(); ++k) row[k] = std::uint8_t(k * 53);
            GERCCExecute(work.data(), &line, row.data(), row.data());
          }
        }
  return 0;
}
