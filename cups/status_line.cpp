/*
 * Text is stripped of control bytes, newlines included, before its line is assembled and written.
 */
#include "status_line.h"

#include <algorithm>
#include <cstdio>

namespace ppm2pcl::cups {

std::string status_text(std::string_view text) {
  std::string line;
  line.reserve(std::min(text.size(), longest_status_text));
  for (const char letter : text) {
    // Where char is signed, bytes from 0x80 up would otherwise compare as negative and be dropped.
    const auto byte = static_cast<unsigned char>(letter);
    if (byte < 0x20 || byte == 0x7F) {
      continue;
    }
    // Checked only when another kept byte arrives, so exactly 1024 pass unmarked.
    if (line.size() == longest_status_text) {
      line += " [cut]";
      break;
    }
    line += letter;
  }
  return line;
}

void report(std::string_view level, std::string_view text) {
  const std::string line = std::string(level) + ": " + status_text(text) + "\n";
  // One write, so that lines of two threads never mix.
  std::fwrite(line.data(), 1, line.size(), stderr);
}

}  // namespace ppm2pcl::cups
