/*
 * Builds the text of each report and throws it as an exit_request, which pm_deliver later writes
 * out and turns into an exit status. The error and usage reports share one program name, kept for
 * the whole process and read when the text is built, so a name set later does not alter a request
 * already thrown.
 */
#include "tesarn/exit_request.h"

#include <utility>

namespace tesarn {

namespace {

// Until ppm_init names the program, messages carry the library's own name.
std::string& program_name() {
  // Made at the first call, so the name is usable even while other static objects are being
  // initialised.
  static std::string name = "tesarn";
  return name;
}

}  // namespace

exit_request::exit_request(std::string text, int status, stream destination, cause why)
    : std::runtime_error(std::move(text)),
      status_(status),
      destination_(destination),
      cause_(why) {}

const std::string& pm_program_name() {
  return program_name();
}

void pm_set_program_name(std::string_view name) {
  program_name() = name;
}

namespace {

// With the name "tesarn", the file "a.ppm" and the cause "bad maxval", this gives "tesarn: a.ppm:
// bad maxval".
std::string error_text(std::string_view file, std::string_view cause) {
  std::string text = program_name();
  text += ": ";
  text += file;
  text += ": ";
  text += cause;
  return text;
}

}  // namespace

void pm_error(std::string_view file, std::string_view cause) {
  throw exit_request(error_text(file, cause), failure_status, exit_request::stream::standard_error);
}

void pm_out_of_memory(std::string_view file, std::string_view cause) {
  throw exit_request(error_text(file, cause), failure_status, exit_request::stream::standard_error,
                     exit_request::cause::out_of_memory);
}

void pm_usage(std::string_view usage_text) {
  std::string text = "usage: ";
  text += program_name();
  text += ' ';
  text += usage_text;
  throw exit_request(std::move(text), failure_status, exit_request::stream::standard_error);
}

int pm_deliver(const exit_request& request, std::FILE* standard_output, std::FILE* standard_error) {
  std::FILE* stream = request.destination() == exit_request::stream::standard_output
                          ? standard_output
                          : standard_error;
  // The newline is added here, so the texts carry none at their end.
  std::fputs(request.what(), stream);
  std::fputc('\n', stream);
  std::fflush(stream);
  return request.status();
}

}  // namespace tesarn
