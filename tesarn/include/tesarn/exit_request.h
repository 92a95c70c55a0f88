// tesarn: how the library ends a run.
//
// Every report of the library (a usage report, an error in the input, exhausted memory, the
// answer to "--help" or "--version") is thrown as an exit_request. It carries the finished text,
// the stream it belongs on and the exit status. Nothing in the library writes a message or ends
// the process itself, so an in-process caller (a test, a fuzzer) regains control; only the
// program's entry routine delivers the text and returns the status.
#pragma once

#include <cstdio>
#include <stdexcept>
#include <string>
#include <string_view>

namespace tesarn {

// Exit status of every failure report.
inline constexpr int failure_status = 1;

class exit_request : public std::runtime_error {
 public:
  enum class stream { standard_output, standard_error };
  // What ended the run: a report of the input or the command line, or memory that the system
  // refused, which a caller may tell apart without reading the text.
  enum class cause { report, out_of_memory };

  exit_request(std::string text, int status, stream destination, cause why = cause::report);

  int status() const noexcept { return status_; }
  stream destination() const noexcept { return destination_; }
  bool out_of_memory() const noexcept { return cause_ == cause::out_of_memory; }

 private:
  int status_;
  stream destination_;
  cause cause_;
};

// The program name that prefixes every message; set by ppm_init.
const std::string& pm_program_name();
void pm_set_program_name(std::string_view name);

// Ends the run with "<program>: <file>: <cause>" on standard error and the failure status.
[[noreturn]] void pm_error(std::string_view file, std::string_view cause);
// The same, for memory that the system refused ("out of memory ..."): out_of_memory() is true.
[[noreturn]] void pm_out_of_memory(std::string_view file, std::string_view cause);

// Ends the run with "usage: <program> <usage_text>" on standard error and the failure status.
[[noreturn]] void pm_usage(std::string_view usage_text);

// Writes the request's text to the stream it names (followed by a newline) and returns its
// exit status.
int pm_deliver(const exit_request& request, std::FILE* standard_output, std::FILE* standard_error);

}  // namespace tesarn
