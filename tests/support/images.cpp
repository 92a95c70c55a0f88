#include "support/images.h"

#include <cstdio>

#include "tesarn/exit_request.h"
#include "tesarn/ppm_reader.h"

namespace ppm2pcl::testing {

std::string raw_ppm(int cols, int rows, unsigned maxval, const std::vector<unsigned>& samples) {
  std::string image = "P6\n" + std::to_string(cols) + " " + std::to_string(rows) + "\n" +
                      std::to_string(maxval) + "\n";
  for (unsigned value : samples) {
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

std::string hex(const std::string& bytes) {
  std::string text;
  char digits[4];
  for (unsigned char byte : bytes) {
    std::snprintf(digits, sizeof digits, "%02X ", byte);
    text += digits;
  }
  if (!text.empty()) {
    text.pop_back();
  }
  return text;
}

std::string hex(const std::vector<std::uint8_t>& bytes) {
  return hex(std::string(bytes.begin(), bytes.end()));
}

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
      scaled[row].push_back(
          static_cast<std::uint8_t>(samples[row * width + index] * 255u / maxval));
    }
  }
  return scaled;
}

std::vector<std::vector<std::uint8_t>> file_pixels(const std::string& path) {
  std::FILE* file = std::fopen(path.c_str(), "rb");
  if (file == nullptr) {
    return {};
  }
  tesarn::input_stream input(file, path, true);
  int cols = 0;
  int rows = 0;
  tesarn::sample maxval = 1;
  std::vector<std::vector<std::uint8_t>> scaled;
  try {
    // A renderer's pages (maxval 255) are held a byte a sample, and are their own bytes.
    const tesarn::pixel_array pixels = tesarn::ppm_readppm(
        input, &cols, &rows, &maxval, {}, nullptr, tesarn::sample_storage::narrow_up_to_255);
    const std::size_t row_bytes = static_cast<std::size_t>(cols) * 3;
    std::vector<std::uint8_t> expanded(row_bytes);
    for (int row = 0; row < rows; ++row) {
      std::vector<std::uint8_t> bytes(row_bytes);
      if (pixels.narrow()) {
        const std::uint8_t* narrow =
            pixels.narrow_row(static_cast<std::size_t>(row), expanded.data());
        for (std::size_t index = 0; index < row_bytes; ++index) {
          bytes[index] = static_cast<std::uint8_t>(narrow[index] * 255u / maxval);
        }
      } else {
        const tesarn::sample* samples = pixels.row(static_cast<std::size_t>(row));
        for (std::size_t index = 0; index < row_bytes; ++index) {
          bytes[index] = static_cast<std::uint8_t>(samples[index] * 255u / maxval);
        }
      }
      scaled.push_back(std::move(bytes));
    }
  } catch (const tesarn::exit_request&) {
    return {};
  }
  return scaled;
}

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
        pixel[1] = pixel[2] = '\0';
      } else if (x == static_cast<int>(static_cast<long long>(y) * cols / rows)) {
        pixel[0] = pixel[1] = '\0';
      }
    }
  }
  return image;
}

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
