#include "tesarn/ppm_reader.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <climits>
#include <cstring>
#include <new>
#include <optional>
#include <span>
#include <string>
#include <utility>

#include "tesarn/exit_request.h"

namespace tesarn {

namespace {

// Every image is held as three samples per pixel.
constexpr std::size_t samples_per_pixel = 3;
// Rows read at once for an observer: a letter row at 600 dpi is 60 KB of samples, and eight of
// them with their input stay within a processor's second-level cache.
constexpr std::size_t observed_rows_at_once = 8;
// Narrow raw colour images at least this wide hold their rows as records.
constexpr int least_columns_for_records = pixel_array::least_columns_for_records;

std::uint64_t pixel_limit = UINT64_MAX;

enum class image_form { plain_bitmap, plain_grey, plain_colour, raw_bitmap, raw_grey, raw_colour };

bool is_raw(image_form form) {
  return form == image_form::raw_bitmap || form == image_form::raw_grey ||
         form == image_form::raw_colour;
}

bool is_bitmap(image_form form) {
  return form == image_form::plain_bitmap || form == image_form::raw_bitmap;
}

bool is_grey(image_form form) {
  return form == image_form::plain_grey || form == image_form::raw_grey;
}

bool is_white_space(int byte) {
  return byte == ' ' || byte == '\t' || byte == '\n' || byte == '\v' || byte == '\f' ||
         byte == '\r';
}

bool is_digit(int byte) {
  return byte >= '0' && byte <= '9';
}

// The name that messages give the image being begun on `input`: the stream's name, followed by
// the image's number from the second image of a stream on.
std::string name_of_image(input_stream& input) {
  input.begin_image();
  if (input.images_begun() == 1) {
    return input.name();
  }
  return input.name() + ": image " + std::to_string(input.images_begun());
}

class reader {
 public:
  reader(input_stream& input, pixel_array recycled, row_observer* observer, sample_storage storage)
      : source_(input),
        name_(name_of_image(input)),
        recycled_(recycled.take_storage()),
        observer_(observer),
        storage_(storage) {}

  pixel_array read(int* cols, int* rows, sample* maxval);

 private:
  [[noreturn]] void fail(const std::string& cause) { pm_error(name_, cause); }
  [[noreturn]] void fail_for_memory(const std::string& cause) { pm_out_of_memory(name_, cause); }
  [[noreturn]] void fail_in_row(const std::string& cause) {
    const std::size_t row = samples_per_row_ == 0 ? 0 : filled_ / samples_per_row_;
    fail(cause + " in row " + std::to_string(row + 1));
  }

  image_form read_magic_number();
  void skip_separators(const char* field);
  int read_header_number(const char* field);
  void end_raw_header();
  void allocate(int cols, int rows);

  void read_raw_samples();
  void read_raw_narrow_colour();
  void read_raw_bitmap();
  void read_plain_samples();
  void read_plain_bitmap();

  // Sample `index` of the image, in whichever width it is held.
  void put(std::size_t index, sample value) {
    if (narrow_samples_ != nullptr) {
      narrow_samples_[index] = static_cast<std::uint8_t>(value);
    } else {
      samples_[index] = value;
    }
  }
  sample stored(std::size_t index) const {
    return narrow_samples_ != nullptr ? narrow_samples_[index] : samples_[index];
  }
  void store_sample(sample value) { put(filled_++, value); }
  void store_pixel(sample value) {
    put(filled_, value);
    put(filled_ + 1, value);
    put(filled_ + 2, value);
    filled_ += samples_per_pixel;
  }
  // Shows the observer every row filled since the last call, or with `all` every row not yet
  // shown (the rows of an image without columns among them).
  void report_rows(bool all = false) {
    if (observer_ == nullptr) {
      return;
    }
    const std::size_t filled_rows = all                     ? static_cast<std::size_t>(rows_)
                                    : samples_per_row_ == 0 ? 0
                                                            : filled_ / samples_per_row_;
    for (; reported_rows_ < filled_rows; ++reported_rows_) {
      observer_->row_read(pixels_, static_cast<int>(reported_rows_));
    }
  }
  [[noreturn]] void fail_sample_above_maxval(unsigned long long value) {
    fail_in_row("sample value " + std::to_string(value) + " exceeds maxval " +
                std::to_string(maxval_));
  }

  input_stream& source_;
  std::string name_;
  image_form form_ = image_form::raw_colour;
  int cols_ = 0;
  int rows_ = 0;
  sample maxval_ = 1;
  mapped_block recycled_;
  pixel_array pixels_;
  // The image's memory: one of the two, as the image is held wide or narrow.
  sample* samples_ = nullptr;
  std::uint8_t* narrow_samples_ = nullptr;
  std::size_t samples_per_row_ = 0;
  std::size_t total_samples_ = 0;
  std::size_t filled_ = 0;
  row_observer* observer_;
  sample_storage storage_;
  pixel_array::layout layout_ = pixel_array::layout::wide;
  byte_row row_pieces_;
  std::size_t reported_rows_ = 0;
};

image_form reader::read_magic_number() {
  const int first = source_.next();
  const int second = source_.next();
  if (first == input_stream::end_of_file) {
    fail("empty file, not an image");
  }
  if (first != 'P' || second < '1' || second > '6') {
    fail("not a PPM, PGM or PBM image (bad magic number)");
  }
  constexpr image_form forms[] = {image_form::plain_bitmap, image_form::plain_grey,
                                  image_form::plain_colour, image_form::raw_bitmap,
                                  image_form::raw_grey,     image_form::raw_colour};
  return forms[second - '1'];
}

void reader::skip_separators(const char* field) {
  for (;;) {
    const int byte = source_.peek();
    if (byte == input_stream::end_of_file) {
      fail(std::string("premature end of file in the header, before the ") + field);
    }
    if (byte == '#') {
      int skipped;
      do {
        skipped = source_.next();
      } while (skipped != '\n' && skipped != '\r' && skipped != input_stream::end_of_file);
      if (skipped == input_stream::end_of_file) {
        fail("end of file inside a header comment");
      }
    } else if (is_white_space(byte)) {
      source_.consume(1);
    } else {
      return;
    }
  }
}

int reader::read_header_number(const char* field) {
  skip_separators(field);
  const int first = source_.peek();
  if (first == '-') {
    fail(std::string("negative ") + field);
  }
  if (!is_digit(first)) {
    fail(std::string(field) + " is not a number");
  }
  long long value = 0;
  for (int byte = source_.peek(); is_digit(byte); byte = source_.peek()) {
    value = value * 10 + (byte - '0');
    if (value > INT_MAX) {
      fail(std::string(field) + " is larger than " + std::to_string(INT_MAX));
    }
    source_.consume(1);
  }
  return static_cast<int>(value);
}

void reader::end_raw_header() {
  const int byte = source_.next();
  if (byte == input_stream::end_of_file) {
    if (total_samples_ != 0) {
      fail_in_row("premature end of file");
    }
  } else if (!is_white_space(byte)) {
    fail("no white space after the last header field");
  }
}

void reader::allocate(int cols, int rows) {
  const std::string size_text =
      "an image of " + std::to_string(cols) + " by " + std::to_string(rows) + " pixels";
  const auto width = static_cast<std::size_t>(cols);
  const auto height = static_cast<std::size_t>(rows);
  const auto counted = [](std::size_t size) { return std::max<std::uint64_t>(size, 1); };
  if (counted(width) > pixel_limit / counted(height)) {
    fail(size_text + " exceeds the limit of " + std::to_string(pixel_limit) + " pixels");
  }
  samples_per_row_ = width * samples_per_pixel;
  layout_ = pixel_array::layout::wide;
  if (storage_ == sample_storage::narrow_up_to_255 && maxval_ <= 255) {
    layout_ = (form_ == image_form::raw_colour || form_ == image_form::raw_bitmap) &&
                      cols >= least_columns_for_records
                  ? pixel_array::layout::narrow_records
                  : pixel_array::layout::narrow;
  }
  const std::optional<std::size_t> samples = checked_product(height, samples_per_row_);
  const std::optional<std::size_t> bytes =
      samples ? pixel_array::storage_bytes(height, samples_per_row_, layout_) : std::nullopt;
  if (!bytes) {
    fail(size_text + " is too large to hold");
  }
  std::optional<mapped_block> block;
  if (*bytes != 0 && recycled_.size() >= *bytes) {
    block = std::move(recycled_);
  } else {
    recycled_ = mapped_block{};
    block = mapped_block::map(*bytes);
  }
  if (!block) {
    fail_for_memory("out of memory for " + size_text + " (" + std::to_string(*bytes) + " bytes)");
  }
  total_samples_ = *samples;
  // Where a thread reads ahead, it may hold about as much of the next image as this one's raw
  // raster, while this one is converted.
  const std::size_t raster_bytes = is_bitmap(form_) ? *samples / samples_per_pixel / 8
                                   : maxval_ > 255  ? *samples * 2
                                                    : *samples;
  source_.set_read_ahead_limit(raster_bytes);
  pixels_ = pixel_array(std::move(*block), samples_per_row_, layout_);
  switch (layout_) {
    case pixel_array::layout::wide:
      samples_ = static_cast<sample*>(pixels_.data());
      break;
    case pixel_array::layout::narrow:
      narrow_samples_ = static_cast<std::uint8_t*>(pixels_.data());
      break;
    case pixel_array::layout::narrow_records:
      // The table of records takes 8 bytes a row, all of it now rather than as rows arrive.
      try {
        pixels_.reserve_record_rows(height);
      } catch (const std::bad_alloc&) {
        fail_for_memory("out of memory for " + size_text + " (" + std::to_string(height) +
                        " rows of records)");
      }
      // Rows that arrive in pieces are put together here first.
      row_pieces_ = pm_allocrow(samples_per_row_, 1);
      break;
  }
}

pixel_array reader::read(int* cols, int* rows, sample* maxval) {
  form_ = read_magic_number();
  cols_ = read_header_number("width");
  rows_ = read_header_number("height");
  if (is_bitmap(form_)) {
    maxval_ = 1;
  } else {
    const int value = read_header_number("maxval");
    if (value < 1 || static_cast<sample>(value) > largest_maxval) {
      fail("maxval " + std::to_string(value) + " is outside 1 to " +
           std::to_string(largest_maxval));
    }
    maxval_ = static_cast<sample>(value);
  }
  allocate(cols_, rows_);
  if (is_raw(form_)) {
    end_raw_header();
  }
  if (observer_ != nullptr) {
    observer_->image_begun(cols_, rows_, maxval_);
  }
  switch (form_) {
    case image_form::raw_bitmap:
      read_raw_bitmap();
      break;
    case image_form::raw_colour:
      if (layout_ == pixel_array::layout::wide) {
        read_raw_samples();
      } else {
        read_raw_narrow_colour();
      }
      break;
    case image_form::raw_grey:
      read_raw_samples();
      break;
    case image_form::plain_bitmap:
      read_plain_bitmap();
      break;
    case image_form::plain_grey:
    case image_form::plain_colour:
      read_plain_samples();
      break;
  }
  report_rows(true);
  *cols = cols_;
  *rows = rows_;
  *maxval = maxval_;
  return std::move(pixels_);
}

void reader::read_raw_samples() {
  const bool grey = is_grey(form_);
  const std::size_t bytes_per_sample = maxval_ > 255 ? 2 : 1;
  const std::size_t stored_per_value = grey ? samples_per_pixel : 1;
  while (filled_ < total_samples_) {
    const std::size_t values_wanted = (total_samples_ - filled_) / stored_per_value;
    const std::span<const unsigned char> bytes =
        source_.available(values_wanted * bytes_per_sample);
    std::size_t values = std::min(bytes.size() / bytes_per_sample, values_wanted);
    if (observer_ != nullptr) {
      // A few rows at a time, so that the observer sees them before they leave the cache.
      values = std::min(
          values,
          std::max<std::size_t>(observed_rows_at_once * samples_per_row_ / stored_per_value, 1));
    }
    if (values == 0) {
      if (bytes.empty()) {
        fail_in_row("premature end of file");
      }
      // A two-byte sample split across read blocks.
      const int high = source_.next();
      const int low = source_.next();
      if (low == input_stream::end_of_file) {
        fail_in_row("premature end of file");
      }
      const auto value = static_cast<sample>(high << 8 | low);
      if (value > maxval_) {
        fail_sample_above_maxval(value);
      }
      if (grey) {
        store_pixel(value);
      } else {
        store_sample(value);
      }
      continue;
    }
    const unsigned char* in = bytes.data();
    sample largest = 0;
    // Colour images, by far the most common, have loops of their own that the compiler can
    // vectorise; the largest sample is only looked for when maxval leaves room above it.
    if (!grey && bytes_per_sample == 1) {
      sample* out = samples_ + filled_;
      for (std::size_t index = 0; index < values; ++index) {
        out[index] = in[index];
      }
      if (maxval_ < 255) {
        largest = *std::max_element(in, in + values);
      }
    } else if (!grey) {
      sample* out = samples_ + filled_;
      for (std::size_t index = 0; index < values; ++index) {
        out[index] = sample{in[2 * index]} << 8 | in[2 * index + 1];
      }
      if (maxval_ < largest_maxval) {
        largest = *std::max_element(out, out + values);
      }
    } else {
      for (std::size_t index = 0; index < values; ++index) {
        const sample value = bytes_per_sample == 1 ? sample{in[index]}
                                                   : sample{in[2 * index]} << 8 | in[2 * index + 1];
        largest = std::max(largest, value);
        const std::size_t first = filled_ + index * samples_per_pixel;
        put(first, value);
        put(first + 1, value);
        put(first + 2, value);
      }
    }
    if (largest > maxval_) {
      // Find the first offending sample, so that the message names its row.
      for (std::size_t index = 0;; ++index) {
        const sample value = stored(filled_ + index * stored_per_value);
        if (value > maxval_) {
          filled_ += index * stored_per_value;
          fail_sample_above_maxval(value);
        }
      }
    }
    filled_ += values * stored_per_value;
    source_.consume(values * bytes_per_sample);
    report_rows();
  }
}

void reader::read_raw_narrow_colour() {
  // The samples are their own bytes. In records, a row that has come whole is added from where
  // it lies, and one that comes in pieces is put together first.
  const bool records = layout_ == pixel_array::layout::narrow_records;
  std::size_t row_filled = 0;  // samples of the row being put together
  // The bytes of the last row added, while they are still at hand.
  const std::uint8_t* row_above = nullptr;
  while (filled_ < total_samples_) {
    if (row_above != row_pieces_.get()) {
      row_above = nullptr;  // in input that has been used up
    }
    const std::size_t wanted = total_samples_ - filled_;
    const std::span<const unsigned char> bytes = source_.available(wanted);
    std::size_t values = std::min(bytes.size(), wanted);
    if (observer_ != nullptr) {
      // A few rows at a time, so that the observer sees them before they leave the cache.
      values = std::min(values, observed_rows_at_once * samples_per_row_);
    }
    if (values == 0) {
      fail_in_row("premature end of file");
    }
    const unsigned char* in = bytes.data();
    if (maxval_ < 255) {
      const unsigned char* too_large =
          std::find_if(in, in + values, [this](unsigned char value) { return value > maxval_; });
      if (too_large != in + values) {
        filled_ += static_cast<std::size_t>(too_large - in);
        fail_sample_above_maxval(*too_large);
      }
    }
    if (!records) {
      std::memcpy(narrow_samples_ + filled_, in, values);
    }
    for (std::size_t done = 0; records && done < values;) {
      const std::size_t part = std::min(values - done, samples_per_row_ - row_filled);
      if (part == samples_per_row_) {
        pixels_.add_record_row(in + done, row_above);
        row_above = in + done;
      } else {
        // A row above that came in pieces is about to be written over.
        if (row_filled == 0 && row_above == row_pieces_.get()) {
          row_above = nullptr;
        }
        std::memcpy(row_pieces_.get() + row_filled, in + done, part);
        row_filled += part;
        if (row_filled == samples_per_row_) {
          pixels_.add_record_row(row_pieces_.get(), row_above);
          row_above = row_pieces_.get();
          row_filled = 0;
        }
      }
      done += part;
    }
    filled_ += values;
    source_.consume(values);
    report_rows();
  }
}

// The 3 × 8 narrow samples of each byte of a raw bitmap: a bit of 1 is a black pixel (0),
// a bit of 0 a white one (1).
struct bitmap_byte_pixels {
  std::array<std::array<std::uint8_t, 24>, 256> of{};
  bitmap_byte_pixels() {
    for (std::size_t byte = 0; byte < 256; ++byte) {
      for (std::size_t bit = 0; bit < 8; ++bit) {
        const std::uint8_t value = (byte >> (7 - bit) & 1) != 0 ? 0 : 1;
        of[byte][3 * bit] = of[byte][3 * bit + 1] = of[byte][3 * bit + 2] = value;
      }
    }
  }
};

void reader::read_raw_bitmap() {
  const auto cols = static_cast<std::size_t>(cols_);
  if (layout_ == pixel_array::layout::wide) {
    for (int row = 0; row < rows_; ++row) {
      for (std::size_t col = 0; col < cols; col += 8) {
        const int byte = source_.next();
        if (byte == input_stream::end_of_file) {
          fail_in_row("premature end of file");
        }
        const auto pixels_in_byte = static_cast<int>(std::min<std::size_t>(8, cols - col));
        for (int bit = 0; bit < pixels_in_byte; ++bit) {
          store_pixel((byte >> (7 - bit) & 1) != 0 ? 0 : 1);
        }
      }
    }
    return;
  }
  // Narrow: each row's bytes are gathered, then written out 8 pixels at a time into the array,
  // or, in records, held as they are or as runs (pixel_array.h).
  static const bitmap_byte_pixels table;
  const std::size_t row_bytes = (cols + 7) / 8;
  const std::size_t whole_bytes = cols / 8;
  const bool records = layout_ == pixel_array::layout::narrow_records;
  // Eight bytes more than a row: the records read them in words.
  byte_row bits = pm_allocrow_zeroed(row_bytes + 8, 1);
  byte_row bits_above = pm_allocrow_zeroed(row_bytes + 8, 1);
  for (int row = 0; row < rows_; ++row) {
    for (std::size_t gathered = 0; gathered < row_bytes;) {
      const std::span<const unsigned char> bytes = source_.available(row_bytes - gathered);
      if (bytes.empty()) {
        fail_in_row("premature end of file");
      }
      const std::size_t part = std::min(bytes.size(), row_bytes - gathered);
      std::memcpy(bits.get() + gathered, bytes.data(), part);
      source_.consume(part);
      gathered += part;
    }
    // In records, a row is held as the row above, as its runs or as its bits.
    if (records) {
      const bool repeats_above =
          row > 0 && row_bytes != 0 && std::memcmp(bits.get(), bits_above.get(), row_bytes) == 0;
      pixels_.add_bitmap_record_row(bits.get(), repeats_above);
      std::swap(bits, bits_above);
      filled_ += samples_per_row_;
      report_rows();
      continue;
    }
    std::uint8_t* out = narrow_samples_ + filled_;
    for (std::size_t byte = 0; byte < whole_bytes; ++byte) {
      std::memcpy(out + 24 * byte, table.of[bits[byte]].data(), 24);
    }
    for (std::size_t col = whole_bytes * 8; col < cols; ++col) {
      std::memcpy(out + 3 * col, table.of[bits[whole_bytes]].data() + 3 * (col - whole_bytes * 8),
                  3);
    }
    filled_ += samples_per_row_;
    report_rows();
  }
}

void reader::read_plain_samples() {
  const std::size_t stored_per_value = is_grey(form_) ? samples_per_pixel : 1;
  // Digits beyond this value are still consumed, but the value is reported as at least this.
  constexpr unsigned long long saturation = 1ULL << 40;
  while (filled_ < total_samples_) {
    int byte = source_.peek();
    while (is_white_space(byte)) {
      source_.consume(1);
      byte = source_.peek();
    }
    if (byte == input_stream::end_of_file) {
      fail_in_row("premature end of file");
    }
    if (!is_digit(byte)) {
      fail_in_row("sample is not a number");
    }
    unsigned long long value = 0;
    for (; is_digit(byte); byte = source_.peek()) {
      value = std::min(saturation, value * 10 + static_cast<unsigned>(byte - '0'));
      source_.consume(1);
    }
    if (value >= saturation) {
      fail_in_row("sample value exceeds maxval " + std::to_string(maxval_));
    }
    if (value > maxval_) {
      fail_sample_above_maxval(value);
    }
    if (stored_per_value == 1) {
      store_sample(static_cast<sample>(value));
    } else {
      store_pixel(static_cast<sample>(value));
    }
  }
}

void reader::read_plain_bitmap() {
  while (filled_ < total_samples_) {
    int byte = source_.next();
    while (is_white_space(byte)) {
      byte = source_.next();
    }
    if (byte == input_stream::end_of_file) {
      fail_in_row("premature end of file");
    }
    if (byte != '0' && byte != '1') {
      fail_in_row("bit is not 0 or 1");
    }
    store_pixel(byte == '1' ? 0 : 1);
  }
}

}  // namespace

void pm_set_pixel_limit(std::uint64_t max_pixels) {
  pixel_limit = max_pixels;
}

pixel_array ppm_readppm(input_stream& input, int* cols, int* rows, sample* maxval,
                        pixel_array recycled, row_observer* observer, sample_storage storage) {
  reader image_reader(input, std::move(recycled), observer, storage);
  return image_reader.read(cols, rows, maxval);
}

}  // namespace tesarn
