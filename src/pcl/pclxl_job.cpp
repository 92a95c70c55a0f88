#include "pcl/pclxl_job.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "pcl/pclxl_image_block.h"
#include "pcl/pjl_job.h"

namespace ppm2pcl::pclxl {

namespace {

constexpr std::string_view universal_exit = "\x1b%-12345X";

}  // namespace

ColorDepth palette_depth(std::size_t colours) {
  return colours <= 2    ? ColorDepth::one_bit
         : colours <= 16 ? ColorDepth::four_bits
                         : ColorDepth::eight_bits;
}

std::size_t palette_entries(ColorDepth depth) {
  return std::size_t{1} << depth_bits(depth);
}

int depth_bits(ColorDepth depth) {
  return depth == ColorDepth::one_bit ? 1 : depth == ColorDepth::four_bits ? 4 : 8;
}

std::size_t JobWriter::row_bytes(const ImageStart& image) {
  const auto bits = static_cast<std::size_t>(depth_bits(image.depth));
  const std::size_t components =
      image.mapping == ColorMapping::direct && image.colour_space == ColorSpace::rgb ? 3 : 1;
  return (static_cast<std::size_t>(image.width) * components * bits + 7) / 8;
}

void JobWriter::open_job(std::string_view name, int resolution, bool monochrome) {
  out_.append(universal_exit);
  if (!name.empty()) {
    out_.append("@PJL JOB NAME=\"").append(name).append("\"\n");
  }
  if (pjl_takes_resolution(resolution)) {
    out_.append("@PJL SET RESOLUTION=").append(std::to_string(resolution)).append("\n");
  }
  out_.append(monochrome ? "@PJL SET RENDERMODE=GRAYSCALE\n" : "@PJL SET RENDERMODE=COLOR\n");
  out_.append("@PJL ENTER LANGUAGE=PCLXL\n");
  out_.append(stream_header);
  const auto units = static_cast<std::uint16_t>(resolution);
  stream_.ubyte(Attribute::measure, measure_inch);
  stream_.uint16_xy(Attribute::units_per_measure, units, units);
  stream_.ubyte(Attribute::error_report, report_back_channel_and_error_page);
  stream_.op(Operator::begin_session);
  stream_.ubyte(Attribute::source_type, source_default);
  stream_.ubyte(Attribute::data_org, data_binary_low_byte_first);
  stream_.op(Operator::open_data_source);
  job_open_ = true;
}

void JobWriter::begin_page(const PageStart& page) {
  stream_.ubyte(Attribute::orientation, static_cast<std::uint8_t>(page.orientation));
  stream_.ubyte(Attribute::media_size, page.media_size);
  if (page.media_source) {
    stream_.ubyte(Attribute::media_source, *page.media_source);
  }
  if (!page.media_type.empty()) {
    stream_.ubyte_array(Attribute::media_type, page.media_type);
  }
  if (page.media_destination) {
    stream_.ubyte(Attribute::media_destination, *page.media_destination);
  }
  if (page.duplex) {
    stream_.ubyte(Attribute::duplex_page_mode, static_cast<std::uint8_t>(*page.duplex));
    stream_.ubyte(Attribute::duplex_page_side, static_cast<std::uint8_t>(page.side));
  } else {
    stream_.ubyte(Attribute::simplex_page_mode, 0);
  }
  stream_.op(Operator::begin_page);
  page_open_ = true;
}

void JobWriter::begin_image(const ImageStart& image) {
  stream_.ubyte(Attribute::color_space, static_cast<std::uint8_t>(image.colour_space));
  if (image.mapping == ColorMapping::indexed) {
    stream_.ubyte(Attribute::palette_depth, static_cast<std::uint8_t>(ColorDepth::eight_bits));
    // Padded, never cut: a longer palette than the depth takes goes out as it is, for the
    // reader of the tests and the printer to refuse.
    std::string palette = image.palette;
    palette.resize(std::max(palette.size(), 3 * palette_entries(image.depth)), '\0');
    stream_.ubyte_array(Attribute::palette_data, palette);
  }
  stream_.op(Operator::set_color_space);
  stream_.sint16_xy(Attribute::point, static_cast<std::int16_t>(image.x),
                    static_cast<std::int16_t>(image.y));
  stream_.op(Operator::set_cursor);
  stream_.ubyte(Attribute::color_mapping, static_cast<std::uint8_t>(image.mapping));
  stream_.ubyte(Attribute::color_depth, static_cast<std::uint8_t>(image.depth));
  stream_.uint16(Attribute::source_width, static_cast<std::uint16_t>(image.width));
  stream_.uint16(Attribute::source_height, static_cast<std::uint16_t>(image.height));
  stream_.uint16_xy(Attribute::destination_size,
                    static_cast<std::uint16_t>(image.destination_width > 0 ? image.destination_width
                                                                           : image.width),
                    static_cast<std::uint16_t>(
                        image.destination_height > 0 ? image.destination_height : image.height));
  stream_.op(Operator::begin_image);
  row_bytes_ = row_bytes(image);
  // The band holds each row padded as none and run length send it; delta row codes it padded
  // too, which is the same coding: the padding is 0 in every row and seed.
  padded_bytes_ = padded_row_bytes(row_bytes_);
  band_rows_ = band_rows(padded_bytes_);
  rows_sent_ = 0;
  rows_held_ = 0;
  // Every byte of the band is a row's before it is read: its room is not zeroed first.
  band_.room(padded_bytes_ * static_cast<std::size_t>(std::min(band_rows_, image.height)));
  row_above_.clear();
  last_delta_row_.clear();
  image_open_ = true;
  height_ = image.height;
  // White is the largest value of grey and RGB; an indexed page's first colour stands in.
  blank_ = image.mapping == ColorMapping::indexed ? 0x00 : 0xFF;
}

void JobWriter::add_row(const std::uint8_t* row) {
  copy_padded_row(row, row_bytes_, padded_bytes_,
                  band_.data() + padded_bytes_ * static_cast<std::size_t>(rows_held_));
  if (++rows_held_ == band_rows_) {
    send_band(false);
  }
}

void JobWriter::send_band(bool image_ends) {
  if (rows_held_ == 0) {
    return;
  }
  const std::vector<BlockSpan> blocks =
      plan_blocks(band_.data(), padded_bytes_, rows_held_,
                  row_above_.empty() ? nullptr : row_above_.data(), &delta_rows_);
  // Unless the image ends here, the last block is held back, where it is at most half the band,
  // and planned again with the rows that follow it: a band's end is not a block's, which would
  // cost its header, and for delta row a first row that sets every byte.
  std::size_t sent = blocks.size();
  if (!image_ends && sent > 1 && blocks.back().count <= band_rows_ / 2) {
    --sent;
  }
  for (std::size_t index = 0; index < sent; ++index) {
    const BlockSpan& block = blocks[index];
    const std::uint8_t* rows = band_.data() + static_cast<std::size_t>(block.first) * padded_bytes_;
    const std::uint8_t* above = block.first > 0      ? rows - padded_bytes_
                                : row_above_.empty() ? nullptr
                                                     : row_above_.data();
    send_block(rows, block.count, above, &block, block.first);
  }
  const int kept_first = sent < blocks.size() ? blocks.back().first : rows_held_;
  const std::uint8_t* last =
      band_.data() + padded_bytes_ * static_cast<std::size_t>(kept_first - 1);
  row_above_.assign(last, last + padded_bytes_);
  std::memmove(band_.data(), band_.data() + padded_bytes_ * static_cast<std::size_t>(kept_first),
               padded_bytes_ * static_cast<std::size_t>(rows_held_ - kept_first));
  rows_held_ -= kept_first;
}

void JobWriter::send_block(const std::uint8_t* rows, int count, const std::uint8_t* above,
                           const BlockSpan* plan, int band_row) {
  // The rows that the block's first row may be read against: zeros, the row above it, and the
  // last row of the last delta-row block.
  const std::uint8_t* seeds = above;
  if (above != nullptr && !last_delta_row_.empty()) {
    possible_seeds_.resize(padded_bytes_);
    for (std::size_t index = 0; index < padded_bytes_; ++index) {
      possible_seeds_[index] = above[index] | last_delta_row_[index];
    }
    seeds = possible_seeds_.data();
  }
  const CompressMode mode =
      coder_.code(rows, padded_bytes_, plan != nullptr ? *plan : BlockSpan{0, count}, seeds,
                  &delta_rows_, band_row);
  // The plan's figures are close, not exact: a block that came out larger than a block may be
  // goes as two.
  if (coder_.data().size() > image_block_bytes && count > 1) {
    const int half = count / 2;
    send_block(rows, half, above, nullptr, band_row);
    const std::uint8_t* second = rows + static_cast<std::size_t>(half) * padded_bytes_;
    send_block(second, count - half, second - padded_bytes_, nullptr, band_row + half);
    return;
  }
  stream_.uint16(Attribute::start_line, static_cast<std::uint16_t>(rows_sent_));
  stream_.uint16(Attribute::block_height, static_cast<std::uint16_t>(count));
  stream_.ubyte(Attribute::compress_mode, static_cast<std::uint8_t>(mode));
  stream_.op(Operator::read_image);
  stream_.data(coder_.data());
  rows_sent_ += count;
  if (block_sent_) {
    block_sent_();
  }
  if (mode == CompressMode::delta_row) {
    const std::uint8_t* last = rows + static_cast<std::size_t>(count - 1) * padded_bytes_;
    last_delta_row_.assign(last, last + padded_bytes_);
  }
}

void JobWriter::end_image() {
  send_band(true);
  stream_.op(Operator::end_image);
  image_open_ = false;
}

void JobWriter::end_page(int copies) {
  if (copies > 1) {
    stream_.uint16(Attribute::page_copies, static_cast<std::uint16_t>(copies));
  }
  stream_.op(Operator::end_page);
  page_open_ = false;
}

void JobWriter::close_failed_job(std::string_view name) {
  if (!job_open_) {
    return;
  }
  if (image_open_) {
    const std::vector<std::uint8_t> blank(row_bytes_, blank_);
    while (rows_sent_ + rows_held_ < height_) {
      add_row(blank.data());
    }
    end_image();
  }
  if (page_open_) {
    end_page(1);
  }
  close_job(name);
}

void JobWriter::close_job(std::string_view name) {
  job_open_ = false;
  stream_.op(Operator::close_data_source);
  stream_.op(Operator::end_session);
  out_.append(name.empty() ? std::string(universal_exit) : pjl_job_closing(name));
}

}  // namespace ppm2pcl::pclxl
