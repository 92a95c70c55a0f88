/*
 * Makes test images as PPM text or bytes, and reads portable maps back into rows of 8-bit red,
 * green and blue for comparison. Samples travel between the makers as flat vectors, three to a
 * pixel, row after row. scaled_rows() and file_pixels() both scale to 255 and round down, so what
 * one predicts can be compared with what the other reads. The rest turns bytes into hex text and
 * back and computes a checksum.
 */
#include "support/images.h"

#include <algorithm>
#include <cstdio>
#include <optional>
#include <string_view>
#include <utility>

namespace ppm2pcl::testing {

// Writes the samples as given, without checking that their number fits cols and rows, so a caller
// can also make an image that is too short or too long.
std::string raw_ppm(int cols, int rows, unsigned maxval, const std::vector<unsigned>& samples) {
  std::string image = "P6\n" + std::to_string(cols) + " " + std::to_string(rows) + "\n" +
                      std::to_string(maxval) + "\n";
  for (unsigned value : samples) {
    // Above 255 a sample takes two bytes, the high one first: 0x0102 is written as 01 02.
    if (maxval > 255) {
      image += static_cast<char>(value >> 8);
    }
    image += static_cast<char>(value & 0xFF);
  }
  return image;
}

std::string plain_ppm(int cols, int rows, unsigned maxval, const std::vector<unsigned>& samples) {
  std::string image = "P3\n" + std::to_string(cols) + " " + std::to_string(rows) + "\n" +
                      std::to_string(maxval) + "\n";
  for (unsigned value : samples) {
    image += std::to_string(value) + " ";
  }
  return image + "\n";
}

// A fixed pattern, the same on each call, in which the three channels change at different rates,
// so that swapped channels or shifted pixels show. Column 2 of row 3 is 107, 159, 47.
std::vector<unsigned> pattern_samples(int cols, int rows) {
  std::vector<unsigned> samples;
  for (int row = 0; row < rows; ++row) {
    for (int col = 0; col < cols; ++col) {
      samples.push_back(static_cast<unsigned>(col * 37 + row * 11) % 256);
      samples.push_back(static_cast<unsigned>(row * 53) % 256);
      samples.push_back(static_cast<unsigned>(col * row * 7 + 5) % 256);
    }
  }
  return samples;
}

// Reduces the pattern to at most `colours` different colours; 256 or more leaves it unchanged.
std::vector<unsigned> samples_of_colours(int cols, int rows, int colours) {
  std::vector<unsigned> samples = pattern_samples(cols, rows);
  if (colours < 256) {
    for (std::size_t pixel = 0; pixel < samples.size() / 3; ++pixel) {
      // Samples 37, 0, 5 with four colours give (5 + 0) % 4 = 1, and so the pixel 40, 90, 150. The
      // sum before the remainder is at most 36 + 19 = 55, so no more than 56 colours can appear
      // whatever the limit.
      const unsigned colour =
          (samples[3 * pixel] / 7 + samples[3 * pixel + 1] / 13) % static_cast<unsigned>(colours);
      samples[3 * pixel] = colour * 40 % 256;
      samples[3 * pixel + 1] = colour * 90 % 256;
      samples[3 * pixel + 2] = colour * 150 % 256;
    }
  }
  return samples;
}

// Puts the inner image on a white one with its corner at (left, top). It has to fit there
// entirely, since the copy does not clip.
std::vector<unsigned> samples_in_white(int cols, int rows, const std::vector<unsigned>& inner,
                                       int inner_cols, int inner_rows, int left, int top) {
  std::vector<unsigned> samples(static_cast<std::size_t>(cols) * static_cast<std::size_t>(rows) * 3,
                                255);
  for (int row = 0; row < inner_rows; ++row) {
    // Indexes count samples, hence the factor 3: on a sheet 10 wide, the first row at left 2, top
    // 1 starts at (1 * 10 + 2) * 3 = 36.
    std::copy_n(inner.begin() + static_cast<long>(row) * inner_cols * 3, inner_cols * 3,
                samples.begin() + (static_cast<long>(row + top) * cols + left) * 3);
  }
  return samples;
}

std::string hex(const std::string& bytes) {
  std::string text;
  // Two digits, the space and the terminating zero.
  char digits[4];
  for (unsigned char byte : bytes) {
    std::snprintf(digits, sizeof digits, "%02X ", byte);
    text += digits;
  }
  // Removes the space after the last byte; empty input has none to remove.
  if (!text.empty()) {
    text.pop_back();
  }
  return text;
}

std::string hex(const std::vector<std::uint8_t>& bytes) {
  return hex(std::string(bytes.begin(), bytes.end()));
}

// The inverse of hex(): it expects two digits and one separator per byte, so "0A FF" is read at
// positions 0 and 3. Text that is not hexadecimal makes std::stoul throw.
std::vector<std::uint8_t> bytes_from_hex(const std::string& text) {
  std::vector<std::uint8_t> bytes;
  for (std::size_t index = 0; index < text.size(); index += 3) {
    bytes.push_back(static_cast<std::uint8_t>(std::stoul(text.substr(index, 2), nullptr, 16)));
  }
  return bytes;
}

std::vector<std::vector<std::uint8_t>> scaled_rows(int cols, int rows, unsigned maxval,
                                                   const std::vector<unsigned>& samples) {
  std::vector<std::vector<std::uint8_t>> scaled(static_cast<std::size_t>(rows));
  const auto width = static_cast<std::size_t>(cols) * 3;
  for (std::size_t row = 0; row < scaled.size(); ++row) {
    for (std::size_t index = 0; index < width; ++index) {
      // Integer division rounds down: 512 of 1023 becomes 130560 / 1023 = 127.
      scaled[row].push_back(
          static_cast<std::uint8_t>(samples[row * width + index] * 255u / maxval));
    }
  }
  return scaled;
}

namespace {

// A reader of the tests' own for the portable maps (P1 to P6), written from the formats'
// description, so that the reference pixels never pass through the reader under test. It reads
// the header's numbers between whitespace and comments, and then the samples: text for P1 to P3;
// for P4 eight pixels a byte, each row whole bytes; for P5 and P6 one byte a sample, or two (most
// significant first) above maxval 255. A bitmap's 1 is black; grey becomes three equal samples.
class PortableMapText {
 public:
  explicit PortableMapText(std::string bytes) : bytes_(std::move(bytes)) {}

  // The next header number, skipping whitespace and comments; -1 where there is none. A plain
  // bitmap's samples are single digits, which may touch.
  long number(bool one_digit = false) {
    while (at_ < bytes_.size()) {
      const char letter = bytes_[at_];
      if (letter == '#') {
        // Stops at the newline, which the next turn of the outer loop skips as whitespace.
        while (at_ < bytes_.size() && bytes_[at_] != '\n') {
          ++at_;
        }
      } else if (letter == ' ' || letter == '\t' || letter == '\n' || letter == '\r') {
        ++at_;
      } else {
        break;
      }
    }
    long value = -1;
    while (at_ < bytes_.size() && bytes_[at_] >= '0' && bytes_[at_] <= '9') {
      // The value stays -1 until a digit is seen, which keeps "no number" apart from a real 0.
      // "17" goes from -1 to 1 to 17.
      value = (value < 0 ? 0 : value * 10) + (bytes_[at_] - '0');
      ++at_;
      // In a plain bitmap "0110" is four pixels, not the number 110.
      if (one_digit) {
        break;
      }
    }
    return value;
  }
  // The next raw byte; -1 past the end.
  long byte() { return at_ < bytes_.size() ? static_cast<unsigned char>(bytes_[at_++]) : -1; }
  // The next `count` raw bytes, or none where fewer are left.
  std::optional<std::string_view> bytes(std::size_t count) {
    if (bytes_.size() - at_ < count) {
      return std::nullopt;
    }
    // The view points into bytes_, so it must not outlive this object.
    const std::string_view taken = std::string_view(bytes_).substr(at_, count);
    at_ += count;
    return taken;
  }
  // Steps over the single whitespace byte between the header and raw samples. number() cannot be
  // used for it, because a first sample of 0x20 or 0x0A would be skipped as well.
  void skip_one() { ++at_; }
  // The zero for anything else lies below '1', so the caller's range check rejects it.
  char kind() const { return bytes_.size() >= 2 && bytes_[0] == 'P' ? bytes_[1] : '\0'; }

 private:
  std::string bytes_;
  // Starts behind the two bytes of the magic number.
  std::size_t at_ = 2;
};

}  // namespace

// Returns one vector of cols * 3 bytes per row, and an empty result where the file cannot be
// opened, has a bad header or runs out of samples. A map of zero rows gives the same empty result.
std::vector<std::vector<std::uint8_t>> file_pixels(const std::string& path) {
  std::FILE* file = std::fopen(path.c_str(), "rb");
  if (file == nullptr) {
    return {};
  }
  std::string bytes;
  char buffer[65536];
  for (std::size_t got; (got = std::fread(buffer, 1, sizeof buffer, file)) > 0;) {
    bytes.append(buffer, got);
  }
  std::fclose(file);
  PortableMapText text(std::move(bytes));
  const char kind = text.kind();
  if (kind < '1' || kind > '6') {
    return {};
  }
  const bool bitmap = kind == '1' || kind == '4';
  const bool plain = kind <= '3';
  const int channels = kind == '3' || kind == '6' ? 3 : 1;
  const long cols = text.number();
  const long rows = text.number();
  // Bitmaps have no maxval in their header; asking for one would swallow the first samples.
  const long maxval = bitmap ? 1 : text.number();
  if (cols < 0 || rows < 0 || maxval < 1 || maxval > 65535) {
    return {};
  }
  if (!plain) {
    text.skip_one();
  }
  std::vector<std::vector<std::uint8_t>> scaled(static_cast<std::size_t>(rows));
  if (kind == '6' && maxval == 255) {
    // A renderer's page: each row is its own bytes.
    for (auto& row : scaled) {
      const std::optional<std::string_view> taken = text.bytes(static_cast<std::size_t>(cols) * 3);
      if (!taken) {
        return {};
      }
      row.assign(taken->begin(), taken->end());
    }
    return scaled;
  }
  if (kind == '4') {
    // A monochrome printer's page: eight pixels a byte, 1 for black.
    for (auto& row : scaled) {
      const std::optional<std::string_view> taken =
          text.bytes((static_cast<std::size_t>(cols) + 7) / 8);
      if (!taken) {
        return {};
      }
      row.resize(static_cast<std::size_t>(cols) * 3);
      for (std::size_t pixel = 0; pixel < static_cast<std::size_t>(cols); ++pixel) {
        const bool black =
            ((static_cast<unsigned char>((*taken)[pixel / 8]) >> (7 - pixel % 8)) & 1) != 0;
        const std::uint8_t value = black ? 0 : 255;
        row[pixel * 3] = row[pixel * 3 + 1] = row[pixel * 3 + 2] = value;
      }
    }
    return scaled;
  }
  for (auto& row : scaled) {
    long bits = 0;
    for (long index = 0; index < cols * channels; ++index) {
      long sample = 0;
      if (kind == '4') {
        if (index % 8 == 0) {
          bits = text.byte();
        }
        sample = bits < 0 ? -1 : (bits >> (7 - index % 8)) & 1;
      } else if (plain) {
        sample = text.number(bitmap);
      } else {
        sample = text.byte();
        if (sample >= 0 && maxval > 255) {
          const long low = text.byte();
          sample = low < 0 ? -1 : sample * 256 + low;
        }
      }
      // Missing data arrives as -1, so this one test catches both a file that is too short and a
      // sample above maxval.
      if (sample < 0 || sample > maxval) {
        return {};
      }
      const auto value =
          static_cast<std::uint8_t>(bitmap ? (sample != 0 ? 0 : 255) : sample * 255 / maxval);
      // A grey sample, or a bitmap's pixel, stands for three equal ones.
      row.insert(row.end(), channels == 3 ? 1 : 3, value);
    }
  }
  return scaled;
}

// Draws a white page with a one-pixel black frame, a red block in the top left corner and a blue
// diagonal elsewhere, so that a shift, a flip, a crop or a change of scale alters the pixels.
std::string page_ppm(int cols, int rows) {
  std::string image = "P6\n" + std::to_string(cols) + " " + std::to_string(rows) + "\n255\n";
  const std::size_t start = image.size();
  image.resize(start + 3 * static_cast<std::size_t>(cols) * static_cast<std::size_t>(rows), '\xff');
  for (int y = 0; y < rows; ++y) {
    for (int x = 0; x < cols; ++x) {
      char* pixel = image.data() + start + 3 * (static_cast<std::size_t>(y) * cols + x);
      if (x == 0 || y == 0 || x == cols - 1 || y == rows - 1) {
        pixel[0] = pixel[1] = pixel[2] = '\0';
      } else if (x < cols / 4 && y < rows / 4) {
        // Clearing green and blue leaves red. On 600 by 400 the block covers columns 1 to 149 and
        // rows 1 to 99, inside the frame.
        pixel[1] = pixel[2] = '\0';
      } else if (x == static_cast<int>(static_cast<long long>(y) * cols / rows)) {
        // The column follows the row in proportion: row 200 of 400 marks column 300 of 600.
        pixel[0] = pixel[1] = '\0';
      }
    }
  }
  return image;
}

// The common CRC-32 of zlib and PNG, one bit at a time, lowest bit first; "123456789" gives
// 0xCBF43926. Empty input gives 0.
std::uint32_t crc32(const std::string& bytes) {
  std::uint32_t crc = 0xFFFFFFFFu;
  for (const char byte : bytes) {
    crc ^= static_cast<std::uint8_t>(byte);
    for (int bit = 0; bit < 8; ++bit) {
      crc = (crc >> 1) ^ ((crc & 1u) != 0 ? 0xEDB88320u : 0u);
    }
  }
  return crc ^ 0xFFFFFFFFu;
}

}  // namespace ppm2pcl::testing
