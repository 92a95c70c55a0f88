// A streamed raster job is printed by its client's thread alone. A client's PWG or Apple raster
// job has no document file: PAPPL reads the stream as it prints it, on the client's thread
// (_papplJobProcessRaster). Between the moment that thread marks the job pending and the moment it
// starts it, the end of another job of the printer can start the same job as a spooled one, on a
// thread of its own, which finds no filter for the stream's format, and the job ends aborted
// ("Unable to process job with format 'image/pwg-raster'") while its client still sends it. So
// the program's _papplJobProcess (job_start_mends.cpp) leaves such a job to its client.
// PAPPL 1.3.1, 1.4.9, 1.4.10 and 1.4.11 have the fault; no release mends it yet. Drop it once
// PAPPL starts no streamed job from its list of pending jobs.
#pragma once

#include <pappl/pappl.h>

namespace ppm2pcl::printer_app {

// Whether `job` is a raster job that its client streams: no document file, a raster format.
bool streamed_by_its_client(pappl_job_t* job);

}  // namespace ppm2pcl::printer_app
