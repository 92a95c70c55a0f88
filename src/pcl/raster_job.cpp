#include "pcl/raster_job.h"

namespace ppm2pcl {

namespace {

// Configure image data: colour space RGB, pixel encoding direct by pixel, bits per index 0,
// then 8 bits for each of red, green and blue.
constexpr unsigned char direct_image_data[] = {0x00, 0x03, 0x00, 0x08, 0x08, 0x08};
// Pixel encoding mode: indexed by pixel, with the bits per index that the palette needs.
constexpr unsigned char indexed_by_pixel = 0x01;

// Raster presentation mode 3: the raster is printed in the orientation of the page.
constexpr int presentation_mode = 3;
// Start raster graphics at the current cursor position.
constexpr int start_at_cursor = 1;
constexpr char form_feed = '\x0c';

}  // namespace

void RasterJobWriter::write_job_opening(const JobSettings& settings) {
  if ((settings.reset_mask & reset_before_job) != 0) {
    output_.command("E");
  }
  if (!settings.float_on_page) {
    output_.command("&l0E");
  }
}

void RasterJobWriter::write_page_header(const JobSettings& settings, int cols, int rows,
                                        const ColourPalette* palette) {
  output_.command("*r", presentation_mode, 'F');
  output_.command("*t", settings.resolution, 'R');
  output_.command("*r", rows, 'T');
  output_.command("*r", cols, 'S');
  output_.command("*v6W");
  if (palette == nullptr) {
    output_.bytes(direct_image_data, sizeof direct_image_data);
  } else {
    const unsigned char image_data[] = {
        0x00, indexed_by_pixel, static_cast<unsigned char>(palette->bits_per_index), 0x08, 0x08,
        0x08};
    output_.bytes(image_data, sizeof image_data);
    for (std::size_t index = 0; index < palette->size; ++index) {
      const Colour colour = palette->colours[index];
      output_.command("*v", {{colour >> 16, 'a'},
                             {colour >> 8 & 0xFF, 'b'},
                             {colour & 0xFF, 'c'},
                             {static_cast<long long>(index), 'I'}});
    }
  }
  output_.command("*r", start_at_cursor, 'A');
  output_.command("*b", 0, 'Y');
  announce(settings.compact ? RasterMethod::unencoded : settings.compression);
  if (settings.gamma != 0) {
    output_.command("*t", settings.gamma, 'I');
  }
  page_open_ = true;
}

void RasterJobWriter::send_row(RasterMethod method, const unsigned char* bytes,
                               std::size_t length) {
  if (method != sender_.announced_method) {
    announce(method);
  }
  output_.command("*b", static_cast<long long>(length), 'W');
  output_.bytes(bytes, length);
}

void RasterJobWriter::write_page_trailer() {
  output_.command("*r", 0, 'C');
  page_open_ = false;
}

void RasterJobWriter::write_page_break() {
  output_.bytes(&form_feed, 1);
}

void RasterJobWriter::write_job_closing(const JobSettings& settings) {
  if (page_open_) {
    write_page_trailer();
  }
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
