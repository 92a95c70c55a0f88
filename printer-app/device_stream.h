// A stdio stream over a PAPPL device, so that the conversion writes a job to the printer as it
// writes one to a file. A failed write of the device is a failed write of the stream (EIO).
#pragma once

#include <pappl/pappl.h>

#include <cstdio>

namespace ppm2pcl::printer_app {

// A stream open for writing to `device`, which stays the caller's; nullptr where none can be
// made. Closing the stream flushes it to the device, and the device itself.
std::FILE* open_device_stream(pappl_device_t* device);

}  // namespace ppm2pcl::printer_app
