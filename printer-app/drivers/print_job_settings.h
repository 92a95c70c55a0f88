// The conversion settings of a job that the printer application prints, from PAPPL's options of
// the job: the paper of its media (each page on the paper it is a full-page render of, as
// -paper auto puts it), the resolution, the sides, the tray, the kind of paper, the output bin,
// collated copies, and the job's
// name as the PJL job name. Every page goes out -compact, or -mono for a printer of the pcl5e
// driver.
#pragma once

#include <pappl/pappl.h>

#include <string>

#include "document_job.h"
#include "job_settings.h"

namespace ppm2pcl::printer_app {

// `copies_made_here`: whether the job's copies are made by the conversion (collated, from pages
// rendered once) rather than handed over already repeated, as PAPPL's own image filters do.
JobSettings print_job_settings(pappl_job_t* job, const pappl_pr_options_t& options,
                               bool copies_made_here);

// The two-sided printing of IPP's sides.
Duplex duplex_of(pappl_sides_t sides);

// The job's name, for messages: "job" where the client gave none.
std::string job_name(pappl_job_t* job);

// The cause of a job that PAPPL hands over without its document's file (papplJobGetFilename
// returns NULL, for one where a cancel came first): the job fails, not the server.
inline constexpr const char* missing_document = "the job's document is missing";

// What the conversion reports of `job`: its impressions as pages go out, warnings in its log.
JobReports job_reports(pappl_job_t* job);

}  // namespace ppm2pcl::printer_app
