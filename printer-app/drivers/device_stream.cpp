/*
 * Lets stdio code write to a PAPPL device through fopencookie, and words failures for the job's
 * message. Bytes gather in the stream's buffer before write_to_device sends them, so a failed
 * write may surface only at a later write, flush or close.
 */
#include "drivers/device_stream.h"

#include <cerrno>
#include <string_view>

#include "pcl/job_output.h"

namespace ppm2pcl::printer_app {

namespace {

ssize_t write_to_device(void* cookie, const char* buffer, std::size_t size) {
  auto* device = static_cast<pappl_device_t*>(cookie);
  const ssize_t written = papplDeviceWrite(device, buffer, size);
  // A short write counts as a failure too, not as progress to be continued.
  if (written < 0 || static_cast<std::size_t>(written) != size) {
    errno = EIO;
    return -1;
  }
  return written;
}

int close_device(void* cookie) {
  papplDeviceFlush(static_cast<pappl_device_t*>(cookie));
  return 0;
}

}  // namespace

std::string printer_write_failure(const std::string& cause) {
  return "cannot write to the printer: " + cause;
}

std::string conversion_failure(const tesarn::exit_request& failure) {
  // The type is tested first, since the text alone would not tell a printer's failure from an
  // input's.
  if (const auto* output = dynamic_cast<const OutputFailure*>(&failure)) {
    return printer_write_failure(output->cause());
  }
  // "<program>: <job>: <cause>": the job's message names the job, not the program.
  const std::string_view text = failure.what();
  const std::string prefix = tesarn::pm_program_name() + ": ";
  // With the program name "ppm2pcl", "ppm2pcl: photo.ppm: bad row" becomes "photo.ppm: bad row";
  // text without that prefix stays whole.
  return std::string(text.starts_with(prefix) ? text.substr(prefix.size()) : text);
}

std::FILE* open_device_stream(pappl_device_t* device) {
  const cookie_io_functions_t functions{nullptr, write_to_device, nullptr, close_device};
  std::FILE* stream = fopencookie(device, "wb", functions);
  if (stream != nullptr) {
    // Large writes: the device has a buffer of its own.
    setvbuf(stream, nullptr, _IOFBF, 1 << 16);
  }
  return stream;
}

}  // namespace ppm2pcl::printer_app
