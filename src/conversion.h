// The whole conversion of one image into one raster job.
#pragma once

#include <cstdio>
#include <functional>
#include <string>

#include "job_settings.h"
#include "tesarn/input.h"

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

// What the conversion tells a program that runs it for a spooler (the CUPS filter), besides
// its failures.
struct JobReports {
  // The number of each page, counted from 1 over the whole job, and how many times the printer
  // prints it, once its bytes have reached the output.
  std::function<void(int page, int copies)> page_written;
  // What the user should hear of that does not fail the job, such as an image cut at the edge
  // of its sheet; without it, such a warning goes to standard error as "<program>: <file>: ...".
  std::function<void(const std::string& text)> notice;
};

// The conversion behind run_conversion, for a program that makes the settings and opens the
// input itself (the CUPS filter): every image of `input` (the first, or all with
// settings.multipage) becomes a page of one job on `output`, the whole document
// settings.document_copies times. Failures end the run through a tesarn::exit_request (an
// OutputFailure where the output could not take the job, "out of memory" where the system had
// none); one after the job's first byte comes after the job has been closed.
void convert_document(const JobSettings& settings, tesarn::input_stream& input, std::FILE* output,
                      std::FILE* standard_error, const JobReports& reports = {});

}  // namespace ppm2pcl
