#include "pcl/raster_job.h"

#include <string>

#include "pcl/pjl_job.h"

namespace ppm2pcl {

namespace {

// Configure image data: colour space RGB, pixel encoding direct by pixel, bits per index 0,
// then 8 bits for each of red, green and blue.
constexpr unsigned char direct_image_data[] = {0x00, 0x03, 0x00, 0x08, 0x08, 0x08};
// Pixel encoding mode: indexed by pixel, with the bits per index that the palette needs.
constexpr unsigned char indexed_by_pixel = 0x01;

// Raster presentation mode 3: rows run along the physical page's width, whatever the
// orientation. Mode 0 makes them follow the orientation of the logical page.
constexpr int physical_presentation = 3;
constexpr int logical_presentation = 0;
// Start raster graphics at the current cursor position, without and with scaling.
constexpr int start_at_cursor = 1;
constexpr int start_scaled_at_cursor = 3;
constexpr char form_feed = '\x0c';

// The unit of measure (ESC&u#D) that the page setup places the cursor in: PCL takes only the
// divisors of 7200 from 96 up, and reads a smaller unit as 96 (and any other as the next it
// takes), so the cursor of a 75 dpi page would land 96/75 times as far from the corner. It is the
// smallest multiple of the resolution that PCL takes, in which each dot is a whole number of
// units; where there is none (a resolution that no printer has), 1/7200 inch, the finest.
long long cursor_units(int resolution) {
  constexpr long long finest = 7200;
  for (long long units = resolution; resolution > 0 && units <= finest; units += resolution) {
    if (units >= 96 && finest % units == 0) {
      return units;
    }
  }
  return finest;
}

}  // namespace

void RasterJobWriter::write_job_opening(const JobSettings& settings) {
  if (settings.job_name) {
    const std::string lines = pjl_job_opening(*settings.job_name, settings.resolution);
    output_.bytes(lines.data(), lines.size());
  }
  if ((settings.reset_mask & reset_before_job) != 0) {
    output_.command("E");
  }
  if (!settings.float_on_page) {
    output_.command("&l0E");
  }
  if (settings.copies != 0) {
    output_.command("&l", settings.copies, 'X');
  }
  if (settings.duplex != Duplex::none) {
    output_.command("&l", static_cast<int>(settings.duplex), 'S');
  }
  if (settings.paper_source != 0) {
    output_.command("&l", settings.paper_source, 'H');
  }
  if (settings.media_type != nullptr) {
    write_media_type(*settings.media_type);
  }
  if (settings.output_bin != OutputBin::printer_default) {
    output_.command("&l", static_cast<int>(settings.output_bin), 'G');
  }
}

void RasterJobWriter::write_media_type(const MediaType& type) {
  if (type.pcl_number >= 0) {
    output_.command("&l", type.pcl_number, 'M');
    return;
  }
  // The alphanumeric ID command: its byte count takes in the operation, "d" (select the media
  // type of this name), and the name.
  const std::string_view name = type.pcl_name;
  output_.command("&n", static_cast<long long>(name.size() + 1), 'W');
  output_.bytes("d", 1);
  output_.bytes(name.data(), name.size());
}

void RasterJobWriter::write_page_setup(const JobSettings& settings,
                                       const PagePlacement& placement) {
  const bool back = settings.duplex != Duplex::none && front_paper_ == placement.paper;
  if (!back) {
    output_.command("&l", placement.paper->pcl_code, 'A');
  }
  front_paper_ = settings.duplex != Duplex::none && !back ? placement.paper : nullptr;
  output_.command("&l", placement.landscape ? 1 : 0, 'O');
  // The placement counts from the sheet's top edge, also under -float.
  output_.command("&l0E");
  const long long units = cursor_units(settings.resolution);
  // A dot's corner in units: exact where the unit divides the dot, else the unit at or before
  // it, so that a page never moves past the sheet's edge.
  const auto in_units = [&](std::int64_t dots) {
    return static_cast<long long>(dots * units / settings.resolution);
  };
  output_.command("&u", units, 'D');
  Decipoints left = placement.left_registration;
  Decipoints top = placement.top_registration;
  if (back && settings.duplex == Duplex::long_edge) {
    left.ten_thousandths = -left.ten_thousandths;
  }
  if (back && settings.duplex == Duplex::short_edge) {
    top.ten_thousandths = -top.ten_thousandths;
  }
  output_.decimal_command("&l", left.ten_thousandths, 'U');
  output_.decimal_command("&l", top.ten_thousandths, 'Z');
  output_.command("*p", {{in_units(placement.x), 'x'}, {in_units(placement.y), 'Y'}});
}

void RasterJobWriter::write_page_header(const JobSettings& settings, int cols, int rows,
                                        const ColourPalette* palette,
                                        const PagePlacement* placement) {
  if (settings.duplex != Duplex::none) {
    // A page with page setup is on a front where it holds the sheet's front paper; without page
    // setup every form feed turns the sheet.
    last_page_on_front_ = placement != nullptr ? front_paper_ != nullptr : !last_page_on_front_;
  }
  output_.command("*r", placement != nullptr ? logical_presentation : physical_presentation, 'F');
  output_.command("*t", settings.resolution, 'R');
  output_.command("*r", rows, 'T');
  output_.command("*r", cols, 'S');
  // A monochrome job has no image data to configure: its rows are 1 bit a pixel, 1 for black,
  // and its pages come at the size they print, since PCL 5e does not scale raster.
  const bool scaled = !settings.mono && placement != nullptr && placement->scaled;
  if (scaled) {
    output_.decimal_command("*t", placement->width.ten_thousandths, 'H');
    output_.decimal_command("*t", placement->height.ten_thousandths, 'V');
  }
  if (!settings.mono) {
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
  }
  output_.command("*r", scaled ? start_scaled_at_cursor : start_at_cursor, 'A');
  output_.command("*b", 0, 'Y');
  announce(settings.compact || settings.mono ? RasterMethod::unencoded : settings.compression);
  if (settings.gamma != 0 && !settings.mono) {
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

void RasterJobWriter::skip_rows(long long count) {
  output_.command("*b", count, 'Y');
}

void RasterJobWriter::write_page_trailer() {
  output_.command("*r", 0, 'C');
  page_open_ = false;
}

void RasterJobWriter::write_page_break(const JobSettings& settings, const PagePlacement* next) {
  if (settings.duplex != Duplex::none && next != nullptr && front_paper_ != nullptr &&
      front_paper_ != next->paper) {
    front_paper_ = nullptr;
    eject_sheet();
    return;
  }
  output_.bytes(&form_feed, 1);
}

void RasterJobWriter::eject_sheet() {
  output_.command("&a", 1, 'G');
}

std::optional<int> RasterJobWriter::end_recorded_page(const JobSettings& settings, int page,
                                                      int copies) {
  if (recording_given_up_) {
    return std::nullopt;
  }
  const bool on_front = settings.duplex == Duplex::none || last_page_on_front_;
  // A page on a front closes the sheet of a front before it, which then held that page alone.
  if (front_recorded_ && on_front) {
    recorded_ = *front_recorded_;
  }
  front_recorded_.reset();
  if (const std::optional<long> end = output_.recording_end()) {
    const RecordedPages pages{*end, page, settings.duplex != Duplex::none && on_front};
    if (settings.duplex == Duplex::none || !on_front) {
      recorded_ = pages;
    } else {
      front_recorded_ = pages;
    }
    return std::nullopt;
  }
  // The sheet of this page is not wholly on disk; from it on, the printer makes the copies.
  recording_given_up_ = true;
  output_.record_to(nullptr);
  output_.command("&l", copies, 'X');
  printer_copies_ = true;
  return recorded_.pages + 1;
}

void RasterJobWriter::replay_recording(const JobSettings& settings, std::FILE* recording) {
  output_.record_to(nullptr);
  if (front_recorded_) {
    recorded_ = *front_recorded_;
    front_recorded_.reset();
  }
  // A copy that ended alone on the front of a sheet leaves its back blank: the next copy must
  // not begin there. Every copy starts on a front, so each one ends as the first did.
  if (settings.duplex != Duplex::none && last_page_on_front_) {
    eject_sheet();
  } else {
    output_.bytes(&form_feed, 1);
  }
  if (printer_copies_) {
    output_.command("&l", 1, 'X');
    printer_copies_ = false;
  }
  output_.replay(recording, recorded_.end);
  last_page_on_front_ = recorded_.last_on_front;
}

void RasterJobWriter::write_job_closing(const JobSettings& settings) {
  if (page_open_) {
    write_page_trailer();
  }
  if ((settings.reset_mask & reset_after_job) != 0) {
    output_.command("E");
  }
  if (settings.job_name) {
    const std::string lines = pjl_job_closing(*settings.job_name);
    output_.bytes(lines.data(), lines.size());
  }
  output_.finish();
}

void RasterJobWriter::close_failed_job(const JobSettings& settings) noexcept {
  output_.record_to(nullptr);
  try {
    write_job_closing(settings);
  } catch (...) {
    // The output failed: the caller reports that.
  }
}

void RasterJobWriter::announce(RasterMethod method) {
  output_.command("*b", static_cast<int>(method), 'M');
  sender_.announced_method = method;
}

}  // namespace ppm2pcl
