// The whole conversion of one image into one raster job.
#pragma once

#include <cstdio>
#include <vector>

#include "document_job.h"
#include "job_settings.h"
#include "tesarn/input.h"
#include "version.h"

namespace ppm2pcl {

inline constexpr const char* VERSION_TEXT = "ppm2pcl " PPM2PCL_VERSION;

// Runs the conversion with the command line in argc and argv: settings and input first, then
// the whole image, then the row buffers, and only then the job, written to `standard_output`.
// The image comes from the named file or from `standard_input`. Every failure (command line,
// input, memory, a job that could not be written in full) is reported on `standard_error`
// and gives a non-zero status; a failure before the job starts leaves `standard_output`
// untouched. Returns the process exit status: 0 once the whole job has been written.
int run_conversion(int argc, char** argv, std::FILE* standard_input, std::FILE* standard_output,
                   std::FILE* standard_error);

// The conversion behind run_conversion, for a program that makes the settings and opens the
// input itself (the CUPS filter): every image of `input` (the first, or all with
// settings.multipage) becomes a page of one job on `output`, the whole document
// settings.document_copies times. Failures end the run through a tesarn::exit_request (an
// OutputFailure where the output could not take the job, "out of memory" where the system had
// none); one after the job's first byte comes after the job has been closed.
void convert_document(const JobSettings& settings, tesarn::input_stream& input, std::FILE* output,
                      std::FILE* standard_error, const JobReports& reports = {});

// The same for a document whose pages several renderers write by turns, one of `streams` each
// (at least one): page 1 from the first, page 2 from the second, and so on around, to where the
// stream whose turn it is ends; each stream's pages are read ahead on a thread of its own (see
// pages_by_turns.h). The job is the job of the same pages in one stream. The streams are
// closed once the job is out.
void convert_document(const JobSettings& settings, std::vector<tesarn::input_stream>& streams,
                      std::FILE* output, std::FILE* standard_error, const JobReports& reports = {});

}  // namespace ppm2pcl
