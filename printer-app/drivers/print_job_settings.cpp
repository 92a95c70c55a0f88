/*
 * Turns PAPPL's view of a job into the settings and callbacks that the conversion works with.
 * print_job_settings takes the language and colour from the printer's driver and the rest from the
 * job's options, using the lookup tables for paper and tray. It goes back to the job's own
 * attributes where it matters whether the client asked for a value or PAPPL filled it in.
 */
#include "drivers/print_job_settings.h"

#include <string_view>

#include "drivers/driver_table.h"
#include "drivers/printer_papers.h"
#include "pcl/paper_handling.h"
#include "pcl/pjl_job.h"

namespace ppm2pcl::printer_app {

namespace {

constexpr int most_copies = 32767;  // the most that a PCL job counts

// Whether the job itself asked for a media-type in its media-col.
bool job_names_media_type(pappl_job_t* job) {
  ipp_attribute_t* media_col = papplJobGetAttribute(job, "media-col");
  ipp_t* collection = media_col != nullptr ? ippGetCollection(media_col, 0) : nullptr;
  // IPP_TAG_ZERO accepts the attribute with whatever value type the client sent.
  return collection != nullptr && ippFindAttribute(collection, "media-type", IPP_TAG_ZERO);
}

}  // namespace

JobSettings print_job_settings(pappl_job_t* job, const pappl_pr_options_t& options,
                               bool copies_made_here) {
  JobSettings settings;
  // What the printer's driver writes: 1-bit for a monochrome one, PCL XL for a PCL XL one.
  const PrinterDriver* driver = driver_of(papplJobGetPrinter(job));
  // A printer without a known driver is treated as a colour one that takes no PCL XL.
  settings.mono = driver != nullptr && driver->monochrome;
  settings.compact = !settings.mono;
  settings.pclxl = driver != nullptr && driver->pclxl;
  settings.multipage = true;
  // Only the first of the two resolution values is read; 0 or less means 600.
  settings.resolution = options.printer_resolution[0] > 0 ? options.printer_resolution[0] : 600;
  settings.paper = paper_of_media(options.media.size_name);
  // A size outside printer_media prints as letter.
  if (settings.paper == nullptr) {
    settings.paper = find_paper("letter");
  }
  settings.paper_auto = true;
  settings.paper_source = paper_source_code(options.media.source);
  settings.media_type = media_type_to_send(options.media.type, job_names_media_type(job));
  settings.output_bin =
      output_bin_to_send(options.output_bin, papplJobGetAttribute(job, "output-bin") != nullptr);
  settings.duplex = duplex_of(options.sides);
  // With 40000 copies asked for, 32767 are set. For one copy, or copies repeated elsewhere, the
  // field keeps its default.
  if (copies_made_here && options.copies > 1) {
    settings.document_copies = options.copies < most_copies ? options.copies : most_copies;
  }
  const char* name = papplJobGetName(job);
  settings.job_name = harmless_job_name(name != nullptr ? name : "");
  return settings;
}

Duplex duplex_of(pappl_sides_t sides) {
  // Any value other than the two two-sided ones prints on one side.
  return sides == PAPPL_SIDES_TWO_SIDED_LONG_EDGE    ? Duplex::long_edge
         : sides == PAPPL_SIDES_TWO_SIDED_SHORT_EDGE ? Duplex::short_edge
                                                     : Duplex::none;
}

// Unlike settings.job_name, this name is not filtered, so it is not fit for a PJL line.
std::string job_name(pappl_job_t* job) {
  const char* name = papplJobGetName(job);
  return name != nullptr ? name : "job";
}

JobReports job_reports(pappl_job_t* job) {
  JobReports reports;
  // Both callbacks keep the bare `job` pointer, so they must not be called after the job is gone.
  // PAPPL adds `copies` to its count rather than replacing it.
  reports.page_written = [job](int, int copies) { papplJobSetImpressionsCompleted(job, copies); };
  reports.notice = [job](const std::string& text) {
    // The text goes in as an argument, so a percent sign in it is not read as a format.
    papplLogJob(job, PAPPL_LOGLEVEL_WARN, "%s", text.c_str());
  };
  return reports;
}

}  // namespace ppm2pcl::printer_app
