#include "pcl/job_output.h"

#include <algorithm>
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
    lose_recording(errno);
  }
}

std::optional<long> JobOutput::recording_end() {
  if (recording_ == nullptr) {
    return std::nullopt;
  }
  if (std::fflush(recording_) != 0) {
    lose_recording(errno);
    return std::nullopt;
  }
  const long end = std::ftell(recording_);
  if (end < 0) {
    lose_recording(errno);
    return std::nullopt;
  }
  return end;
}

void JobOutput::replay(std::FILE* recording, long length) {
  if (std::fseek(recording, 0, SEEK_SET) != 0) {
    tesarn::pm_error("the copies' scratch file", std::strerror(errno));
  }
  char buffer[1 << 16];
  for (auto left = static_cast<std::size_t>(length); left != 0;) {
    const std::size_t got = std::fread(buffer, 1, std::min(left, sizeof buffer), recording);
    if (got == 0) {
      // The pages were proved to be on disk: a scratch file that cannot give them back is
      // broken, and the copy so far cannot be ended where its raster stops.
      tesarn::pm_error("the copies' scratch file",
                       std::ferror(recording) ? std::strerror(errno) : "shorter than recorded");
    }
    bytes(buffer, got);
    left -= got;
  }
}

void JobOutput::finish() {
  if (std::fflush(stream_) != 0 || std::ferror(stream_)) {
    write_failed();
  }
}

void JobOutput::lose_recording(int error) {
  recording_ = nullptr;
  recording_error_ = error != 0 ? error : EIO;
}

void JobOutput::write_failed() {
  throw OutputFailure(errno != 0 ? std::strerror(errno) : "write error");
}

OutputFailure::OutputFailure(const std::string& cause)
    : tesarn::exit_request(tesarn::pm_program_name() + ": standard output: " + cause,
                           tesarn::failure_status, exit_request::stream::standard_error),
      cause_(cause) {}

}  // namespace ppm2pcl
