#include "pappl_fixes/endless_png_filter.h"

#include <optional>
#include <string>

#include "documents/image_checks.h"
#include "drivers/pcl_drivers.h"
#include "drivers/print_job_settings.h"
#include "pappl_fixes/fix_table.h"

// PAPPL 1.3.1's own filters, which the checked ones hand a sound image to.
extern "C" bool _papplJobFilterJPEG(pappl_job_t* job, pappl_device_t* device, void* data);
extern "C" bool _papplJobFilterPNG(pappl_job_t* job, pappl_device_t* device, void* data);

namespace ppm2pcl::printer_app {

namespace {

// The largest image that is printed: a letter or A4 page at 600 dpi, a photo of 100
// megapixels, and far below what an image bomb claims (PAPPL decodes the whole image into
// memory).
constexpr ImageLimits limits{512u * 1024u * 1024u, 16384};

using Check = std::optional<std::string> (*)(const std::string&, const ImageLimits&);
using Filter = bool (*)(pappl_job_t*, pappl_device_t*, void*);

bool print_checked(pappl_job_t* job, pappl_device_t* device, void* data, Check check,
                   Filter filter) {
  const char* path = papplJobGetFilename(job);
  const std::optional<std::string> problem =
      path != nullptr ? check(path, limits) : std::optional<std::string>(missing_document);
  if (problem) {
    const std::string message = job_name(job) + ": " + *problem;
    papplLogJob(job, PAPPL_LOGLEVEL_ERROR, "%s", message.c_str());
    papplJobSetMessage(job, "%s", message.c_str());
    return false;
  }
  return filter(job, device, data);
}

bool print_checked_jpeg(pappl_job_t* job, pappl_device_t* device, void* data) {
  return print_checked(job, device, data, jpeg_problem, _papplJobFilterJPEG);
}

bool print_checked_png(pappl_job_t* job, pappl_device_t* device, void* data) {
  return print_checked(job, device, data, png_problem, _papplJobFilterPNG);
}

}  // namespace

void check_images_first(pappl_system_t* system) {
  papplSystemSetMaxImageSize(system, limits.most_bytes, limits.most_side, limits.most_side);
  // A filter to the printer's own language is chosen before PAPPL's filters to raster.
  papplSystemAddMIMEFilter(system, "image/jpeg", native_format, print_checked_jpeg, nullptr);
  if (fault_present(PapplFault::png_filter_endless)) {
    papplSystemAddMIMEFilter(system, "image/png", native_format, print_checked_png, nullptr);
  }
}

}  // namespace ppm2pcl::printer_app
