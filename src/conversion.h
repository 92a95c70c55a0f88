// The whole conversion of one image into one raster job.
#pragma once

#include <cstdio>

namespace ppm2pcl {

inline constexpr const char* VERSION_TEXT = "ppm2pcl 1.0";

// Runs the conversion with the command line in argc and argv: settings and input first, then
// the whole image, then the row buffers, and only then the job, written to `standard_output`.
// The image comes from the named file or from `standard_input`. Every failure (command line,
// input, memory, a job that could not be written in full) is reported on `standard_error`
// and gives a non-zero status; a failure before the job starts leaves `standard_output`
// untouched. Returns the process exit status: 0 once the whole job has been written.
int run_conversion(int argc, char** argv, std::FILE* standard_input, std::FILE* standard_output,
                   std::FILE* standard_error);

}  // namespace ppm2pcl
