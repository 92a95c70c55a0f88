// The byte stream that carries a PCL job: binary, buffered by the stream, checked.
//
// Commands are ESC followed by printable ASCII, numbers in plain decimal ("%d" form); raster
// data goes out unchanged. Every write is checked, and finish() proves that the whole job
// reached the stream, so a full disk or a closed pipe ends the run with a message (an
// OutputFailure) instead of a success status for a lost job.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>

#include "tesarn/exit_request.h"

namespace ppm2pcl {

inline constexpr char ESC = '\x1b';

// One value of a command and the letter after it. In a combined command such as ESC*v255a0b0c1I
// every letter but the last is in lower case.
struct CommandParameter {
  long long value;
  char letter;
};

// The job could not be written: "<program>: standard output: <cause>". A caller that reports
// other failures its own way tells this one apart, since the cause is the output, not the input.
class OutputFailure : public tesarn::exit_request {
 public:
  explicit OutputFailure(const std::string& cause);

  // What the system said of the failed write, e.g. "No space left on device".
  const std::string& cause() const { return cause_; }

 private:
  std::string cause_;
};

class JobOutput {
 public:
  // `stream` must be open for binary writing; it stays owned by the caller.
  explicit JobOutput(std::FILE* stream) : stream_(stream) {}

  // ESC followed by `text`, for example command("E") for the printer reset.
  void command(std::string_view text);
  // ESC, `prefix`, the value in decimal, `terminator`: command("*t", 300, 'R') is ESC*t300R.
  void command(std::string_view prefix, long long value, char terminator);
  // ESC, `prefix`, then each value in decimal followed by its letter.
  void command(std::string_view prefix, std::initializer_list<CommandParameter> parameters);
  // ESC, `prefix`, ten_thousandths / 10000 in decimal with at most 4 decimals and no trailing
  // zeros, `terminator`: decimal_command("&l", -1704000, 'U') is ESC&l-170.4U.
  void decimal_command(std::string_view prefix, std::int64_t ten_thousandths, char terminator);
  void bytes(const void* data, std::size_t length);

  // From now on every byte also goes to `recording` (a scratch file open for update), until
  // record_to(nullptr). A recording that cannot take its bytes (a full disk) does not fail the
  // job: it stops, and recording_lost() says so.
  void record_to(std::FILE* recording) { recording_ = recording; }
  // Where the recording ends once all of it is on disk, or nothing where it was lost.
  std::optional<long> recording_end();
  bool recording_lost() const { return recording_error_ != 0; }
  // The errno of the write that lost the recording.
  int recording_error() const { return recording_error_; }
  // Sends the first `length` bytes of `recording` again.
  void replay(std::FILE* recording, long length);

  // Flushes the stream and checks that nothing was lost.
  void finish();

 private:
  [[noreturn]] void write_failed();
  void lose_recording(int error);

  std::FILE* stream_;
  std::FILE* recording_ = nullptr;
  int recording_error_ = 0;
};

}  // namespace ppm2pcl
