#include "pcl/raster_job.h"

namespace ppm2pcl {

namespace {

// Configure image data: colour space RGB, pixel encoding direct by pixel, bits per index 0,
// then 8 bits for each of red, green and blue.
constexpr unsigned char configure_image_data[] = {0x00, 0x03, 0x00, 0x08, 0x08, 0x08};

// Raster presentation mode 3: the raster is printed in the orientation of the page.
constexpr int presentation_mode = 3;
// Start raster graphics at the current cursor position.
constexpr int start_at_cursor = 1;

}  // namespace

void RasterJobWriter::write_job_header(const JobSettings& settings, int cols, int rows) {
  if ((settings.reset_mask & reset_before_job) != 0) {
    output_.command("E");
  }
  if (!settings.float_on_page) {
    output_.command("&l0E");
  }
  output_.command("*r", presentation_mode, 'F');
  output_.command("*t", settings.resolution, 'R');
  output_.command("*r", rows, 'T');
  output_.command("*r", cols, 'S');
  output_.command("*v6W");
  output_.bytes(configure_image_data, sizeof configure_image_data);
  output_.command("*r", start_at_cursor, 'A');
  output_.command("*b", 0, 'Y');
  announce(settings.compression);
  if (settings.gamma != 0) {
    output_.command("*t", settings.gamma, 'I');
  }
}

void RasterJobWriter::send_row(RasterMethod method, const unsigned char* bytes,
                               std::size_t length) {
  if (method != sender_.announced_method) {
    announce(method);
  }
  output_.command("*b", static_cast<long long>(length), 'W');
  output_.bytes(bytes, length);
}

void RasterJobWriter::write_job_trailer(const JobSettings& settings) {
  output_.command("*r", 0, 'C');
  if ((settings.reset_mask & reset_after_job) != 0) {
    output_.command("E");
  }
  output_.finish();
}

void RasterJobWriter::announce(RasterMethod method) {
  output_.command("*b", static_cast<int>(method), 'M');
  sender_.announced_method = method;
}

}  // namespace ppm2pcl
