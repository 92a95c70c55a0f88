/*
 * Decodes a raster file held whole in memory, moving one offset forward from the sync word through
 * each page's header and lines. black_1_pages loads the bytes with read_file, takes the page size
 * from the header through big_endian, then unpacks each line and widens its bits to three bytes a
 * pixel. A failed check gives up the pages already decoded too, so a caller gets an empty list and
 * not a partial one.
 */
#include "support/pwg_pages.h"

#include <cstdint>

#include "support/runs.h"

namespace ppm2pcl::testing {

namespace {

constexpr std::size_t header_bytes = 1796;

std::uint32_t big_endian(const std::string& bytes, std::size_t at) {
  std::uint32_t value = 0;
  for (std::size_t index = 0; index < 4; ++index) {
    value = value << 8 | static_cast<std::uint8_t>(bytes[at + index]);
  }
  return value;
}

}  // namespace

std::vector<PagePixels> black_1_pages(const std::string& path) {
  const std::string file = read_file(path);
  if (file.compare(0, 4, "RaS2") != 0) {
    return {};
  }
  std::vector<PagePixels> pages;
  std::size_t at = 4;
  while (at + header_bytes <= file.size()) {
    // These offsets count from the start of the page's header; the loop condition has already made
    // sure that the whole header is there.
    const std::uint32_t cols = big_endian(file, at + 372);
    const std::uint32_t rows = big_endian(file, at + 376);
    const std::uint32_t bits = big_endian(file, at + 388);
    const std::uint32_t line_bytes = big_endian(file, at + 392);
    // Lines are padded to whole bytes: 10 columns need (10 + 7) / 8 = 2 bytes.
    if (bits != 1 || line_bytes != (cols + 7) / 8) {
      return {};
    }
    at += header_bytes;
    PagePixels page;
    while (page.size() < rows) {
      if (at >= file.size()) {
        return {};
      }
      // The stored byte is one less than the number of equal lines, so 0 means one line and 255
      // means 256.
      const std::size_t repeats = static_cast<std::uint8_t>(file[at++]) + std::size_t{1};
      std::string line;
      while (line.size() < line_bytes && at < file.size()) {
        const auto code = static_cast<std::uint8_t>(file[at++]);
        if (code < 128 && at < file.size()) {
          line.append(code + std::size_t{1}, file[at++]);
        } else if (code > 128) {
          // Literal bytes: code 255 is followed by 2 of them, code 129 by 128. append() stops at
          // the end of the file.
          const std::size_t count = 257 - std::size_t{code};
          line.append(file, at, count);
          at += count;
        } else {
          line.resize(line_bytes, '\0');
        }
      }
      line.resize(line_bytes, '\0');
      std::vector<std::uint8_t> pixels(std::size_t{cols} * 3, 255);
      for (std::size_t col = 0; col < cols; ++col) {
        if ((static_cast<std::uint8_t>(line[col / 8]) & (0x80 >> (col % 8))) != 0) {
          pixels[3 * col] = pixels[3 * col + 1] = pixels[3 * col + 2] = 0;
        }
      }
      for (std::size_t copy = 0; copy < repeats && page.size() < rows; ++copy) {
        page.push_back(pixels);
      }
    }
    pages.push_back(std::move(page));
  }
  return pages;
}

}  // namespace ppm2pcl::testing
