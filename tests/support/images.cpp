#include "support/images.h"

#include <cstdio>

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

}  // namespace ppm2pcl::testing
