// A stdio stream over a PAPPL device, so that the conversion writes a job to the printer as it
// writes one to a file. A failed write of the device is a failed write of the stream (EIO).
#pragma once

#include <pappl/pappl.h>

#include <cstdio>
#include <string>

#include "tesarn/exit_request.h"

namespace ppm2pcl::printer_app {

// A stream open for writing to `device`, which stays the caller's; nullptr where none can be
// made. Closing the stream flushes it to the device, and the device itself.
std::FILE* open_device_stream(pappl_device_t* device);

// The job's message for a printer that could not take its bytes: "cannot write to the printer:
// <cause>".
std::string printer_write_failure(const std::string& cause);

// The job's message for a failure of the conversion: a printer that could not take the job is
// said to be one, whatever the conversion was reading; anything else is the conversion's own
// message, which names the job and the cause ("photo.ppm: premature end of file in row 17").
std::string conversion_failure(const tesarn::exit_request& failure);

}  // namespace ppm2pcl::printer_app
