#include "conversion.h"

#include <optional>

#include "command_line.h"
#include "image/read_pixmap.h"
#include "pcl/delta_row.h"
#include "pcl/raster_job.h"
#include "pcl/row_scaling.h"
#include "tesarn/exit_request.h"
#include "tesarn/memory.h"
#include "tesarn/program.h"

namespace ppm2pcl {

namespace {

constexpr tesarn::program_help help{USAGE_TEXT, OPTIONS_HELP, VERSION_TEXT};

void convert(int argc, char** argv, std::FILE* standard_input, std::FILE* standard_output) {
  tesarn::ppm_init(&argc, argv, help);
  CommandLine command_line = parse_command_line(argc, argv, standard_input);
  const JobSettings& settings = command_line.settings;
  const Pixmap image = read_pixmap(command_line.input);

  const std::size_t n = row_byte_count(image.cols);
  const tesarn::byte_row row_bytes = tesarn::pm_allocrow(n, 1);
  const SampleScale scale(image.maxval);
  std::optional<DeltaRowStage> delta;
  if (settings.compression == RasterMethod::delta_row) {
    delta.emplace(n);
  }

  RasterJobWriter job(standard_output);
  job.write_job_header(settings, image.cols, image.rows);
  for (int row = 0; row < image.rows; ++row) {
    scale_row(image.row(row), image.cols, scale, row_bytes.get());
    if (delta) {
      const PreparedRow prepared = delta->prepare_delta_row(row_bytes.get(), n);
      job.send_row(prepared.method, prepared.bytes, prepared.length);
    } else {
      job.send_row(RasterMethod::unencoded, row_bytes.get(), n);
    }
  }
  job.write_job_trailer(settings);
}

}  // namespace

int run_conversion(int argc, char** argv, std::FILE* standard_input, std::FILE* standard_output,
                   std::FILE* standard_error) {
  try {
    convert(argc, argv, standard_input, standard_output);
    return 0;
  } catch (const tesarn::exit_request& request) {
    return tesarn::pm_deliver(request, standard_output, standard_error);
  }
}

}  // namespace ppm2pcl
