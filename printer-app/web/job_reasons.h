// Why a job ended as it did, in the jobs list of the printer's pages: under an aborted or
// cancelled job's row, its job-state-message ("report.pdf: the document ends inside page 1 ..."),
// which PAPPL 1.3.1's list leaves out. The text is a client's as much as ours (it names the
// document), so it is cleaned of control characters and escaped, and a viewer who may not see
// the job's name sees "withheld" in its place.
#pragma once

#include <pappl/pappl.h>

#include <string>

namespace ppm2pcl::printer_app {

// The job's message as a viewer sees it: without control characters, and with the job's name
// as "withheld" where `withhold_name` is set.
std::string shown_job_message(pappl_job_t* job, bool withhold_name);

// Writes the row of the job's reason, where it was aborted or cancelled and says why.
void write_job_reason(pappl_client_t* client, pappl_job_t* job, bool withhold_name);

}  // namespace ppm2pcl::printer_app
