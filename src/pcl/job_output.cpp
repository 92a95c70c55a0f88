#include "pcl/job_output.h"

#include <cerrno>
#include <charconv>
#include <cstring>

#include "tesarn/exit_request.h"

namespace ppm2pcl {

namespace {

// ESC, a two-letter group, a 20-digit number with sign, and the terminator fit comfortably.
constexpr std::size_t longest_command = 32;
// The same for the four parameters of a palette entry, the most that a combined command has.
constexpr std::size_t most_combined_parameters = 4;
constexpr std::size_t longest_combined_command = longest_command * most_combined_parameters;

}  // namespace

void JobOutput::command(std::string_view text) {
  char buffer[longest_command];
  buffer[0] = ESC;
  std::memcpy(buffer + 1, text.data(), text.size());
  bytes(buffer, text.size() + 1);
}

void JobOutput::command(std::string_view prefix, long long value, char terminator) {
  char buffer[longest_command];
  char* end = buffer + sizeof buffer;
  buffer[0] = ESC;
  std::memcpy(buffer + 1, prefix.data(), prefix.size());
  char* position = std::to_chars(buffer + 1 + prefix.size(), end - 1, value).ptr;
  *position++ = terminator;
  bytes(buffer, static_cast<std::size_t>(position - buffer));
}

void JobOutput::command(std::string_view prefix,
                        std::initializer_list<CommandParameter> parameters) {
  char buffer[longest_combined_command];
  char* end = buffer + sizeof buffer;
  buffer[0] = ESC;
  std::memcpy(buffer + 1, prefix.data(), prefix.size());
  char* position = buffer + 1 + prefix.size();
  for (const CommandParameter& parameter : parameters) {
    position = std::to_chars(position, end - 1, parameter.value).ptr;
    *position++ = parameter.letter;
  }
  bytes(buffer, static_cast<std::size_t>(position - buffer));
}

void JobOutput::decimal_command(std::string_view prefix, std::int64_t ten_thousandths,
                                char terminator) {
  // Room after the integer part for the point, 4 decimals and the terminator.
  char buffer[longest_command + 6];
  char* const integer_end = buffer + longest_command;
  buffer[0] = ESC;
  std::memcpy(buffer + 1, prefix.data(), prefix.size());
  char* position = buffer + 1 + prefix.size();
  // The magnitude as unsigned, whose range holds that of the most negative value too.
  std::uint64_t magnitude = static_cast<std::uint64_t>(ten_thousandths);
  if (ten_thousandths < 0) {
    *position++ = '-';
    magnitude = 0 - magnitude;
  }
  position = std::to_chars(position, integer_end, magnitude / 10000).ptr;
  std::uint64_t fraction = magnitude % 10000;
  if (fraction != 0) {
    *position++ = '.';
    for (std::uint64_t digit = 1000; fraction != 0; digit /= 10) {
      *position++ = static_cast<char>('0' + fraction / digit);
      fraction %= digit;
    }
  }
  *position++ = terminator;
  bytes(buffer, static_cast<std::size_t>(position - buffer));
}

void JobOutput::bytes(const void* data, std::size_t length) {
  if (length != 0 && std::fwrite(data, 1, length, stream_) != length) {
    write_failed();
  }
  if (recording_ != nullptr && length != 0 && std::fwrite(data, 1, length, recording_) != length) {
    recording_failed();
  }
}

void JobOutput::replay(std::FILE* recording) {
  if (std::fflush(recording) != 0 || std::fseek(recording, 0, SEEK_SET) != 0) {
    recording_failed();
  }
  char buffer[1 << 16];
  for (std::size_t got; (got = std::fread(buffer, 1, sizeof buffer, recording)) > 0;) {
    bytes(buffer, got);
  }
  if (std::ferror(recording)) {
    recording_failed();
  }
}

void JobOutput::finish() {
  if (std::fflush(stream_) != 0 || std::ferror(stream_)) {
    write_failed();
  }
}

void JobOutput::recording_failed() {
  tesarn::pm_error("the copies' scratch file", std::strerror(errno));
}

void JobOutput::write_failed() {
  tesarn::pm_error("standard output", errno != 0 ? std::strerror(errno) : "write error");
}

}  // namespace ppm2pcl
