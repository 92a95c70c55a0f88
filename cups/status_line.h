// The filter's lines to CUPS. CUPS reads the filter's standard error line by line, and a line
// that starts with a word it knows ("PPD:", "STATE:", "ATTR:", "PAGE:", ...) changes the queue,
// its printer's attributes or the page accounting. So every line holds one message of the
// filter's own, and text from outside (a title, a file name, what Ghostscript or a document
// prints) is reduced to one bounded line first.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace ppm2pcl::cups {

// The most bytes of outside text that one line carries.
inline constexpr std::size_t longest_status_text = 1024;

// `text` without its control characters (bytes below 0x20, and 0x7F), cut after
// longest_status_text bytes, where " [cut]" says so.
std::string status_text(std::string_view text);

// Writes "<level>: <text>" as one line on standard error, `text` reduced by status_text.
void report(std::string_view level, std::string_view text);

}  // namespace ppm2pcl::cups
