#include "support/job_parser.h"

#include <cctype>

#include "support/row_decoders.h"

namespace ppm2pcl::testing {

namespace {

struct Parameter {
  long long value;
  char letter;  // in upper case
};

class JobReader {
 public:
  JobReader(const std::string& bytes, std::string* problem) : bytes_(bytes), problem_(problem) {}

  std::optional<ParsedJob> read();

 private:
  bool fail(const std::string& why) {
    if (problem_ != nullptr) {
      *problem_ = why + " at byte " + std::to_string(at_);
    }
    return false;
  }
  bool command();
  bool apply(const std::string& group, const Parameter& parameter);
  bool transfer(long long length);
  bool start_page();
  std::size_t row_width() const {
    const auto cols =
        static_cast<std::size_t>(page_->announced_cols < 0 ? 0 : page_->announced_cols);
    return page_->bits_per_index == 0
               ? cols * 3
               : (cols * static_cast<std::size_t>(page_->bits_per_index) + 7) / 8;
  }

  const std::string& bytes_;
  std::string* problem_;
  std::size_t at_ = 0;
  ParsedJob job_;
  ParsedPage* page_ = nullptr;
  long long method_ = -1;
  Bytes seed_;
  std::array<long long, 3> colour_{0, 0, 0};
  bool form_feed_pending_ = false;
  bool raster_started_ = false;
};

std::optional<ParsedJob> JobReader::read() {
  while (at_ < bytes_.size()) {
    if (bytes_[at_] == '\x0c') {
      if (page_ == nullptr || !page_->ends_raster_graphics || form_feed_pending_) {
        fail("form feed outside a page break");
        return std::nullopt;
      }
      form_feed_pending_ = true;
      ++job_.form_feeds;
      ++at_;
      continue;
    }
    if (!command()) {
      return std::nullopt;
    }
  }
  if (form_feed_pending_) {
    fail("form feed after the last page");
    return std::nullopt;
  }
  return job_;
}

bool JobReader::command() {
  if (bytes_[at_] != '\x1b' || at_ + 1 == bytes_.size()) {
    return fail("no command");
  }
  if (bytes_[at_ + 1] == 'E') {
    at_ += 2;
    return true;
  }
  if (at_ + 3 >= bytes_.size()) {
    return fail("cut command");
  }
  const std::string group = bytes_.substr(at_ + 1, 2);
  at_ += 3;
  // Values, each ended by a letter: lower case continues a combined command, upper case ends it.
  for (;;) {
    std::size_t end = at_;
    if (end < bytes_.size() && bytes_[end] == '-') {
      ++end;
    }
    while (end < bytes_.size() && std::isdigit(static_cast<unsigned char>(bytes_[end]))) {
      ++end;
    }
    if (end >= bytes_.size() || end == at_ ||
        !std::isalpha(static_cast<unsigned char>(bytes_[end]))) {
      return fail("command without a value");
    }
    const char letter = bytes_[end];
    const Parameter parameter{std::stoll(bytes_.substr(at_, end - at_)),
                              static_cast<char>(std::toupper(static_cast<unsigned char>(letter)))};
    at_ = end + 1;
    if (!apply(group, parameter)) {
      return false;
    }
    if (std::isupper(static_cast<unsigned char>(letter))) {
      return true;
    }
  }
}

bool JobReader::start_page() {
  if (page_ != nullptr && (!page_->ends_raster_graphics || (!form_feed_pending_))) {
    return fail("page without a form feed after the one before");
  }
  form_feed_pending_ = false;
  job_.pages.emplace_back();
  page_ = &job_.pages.back();
  method_ = -1;
  seed_.clear();
  raster_started_ = false;
  return true;
}

bool JobReader::apply(const std::string& group, const Parameter& parameter) {
  const std::string command = group + parameter.letter;
  const long long value = parameter.value;
  if (command == "&lE") {
    return true;
  }
  if (command == "*rF") {
    return start_page();
  }
  if (page_ == nullptr || page_->ends_raster_graphics) {
    return fail("raster command " + command + " outside a page");
  }
  if (command == "*rT") {
    page_->announced_rows = value;
  } else if (command == "*rS") {
    page_->announced_cols = value;
  } else if (command == "*bM") {
    method_ = value;
  } else if (command == "*rA") {
    seed_.assign(row_width(), 0);
    raster_started_ = true;
  } else if (command == "*rC") {
    page_->ends_raster_graphics = true;
  } else if (group == "*v" && parameter.letter >= 'A' && parameter.letter <= 'C') {
    colour_[static_cast<std::size_t>(parameter.letter - 'A')] = value;
  } else if (command == "*vI") {
    for (long long primary : colour_) {
      if (primary < 0 || primary > 255) {
        return fail("palette entry out of range");
      }
    }
    page_->palette[value] = {static_cast<std::uint8_t>(colour_[0]),
                             static_cast<std::uint8_t>(colour_[1]),
                             static_cast<std::uint8_t>(colour_[2])};
    colour_ = {0, 0, 0};
  } else if (command == "*vW") {
    if (value != 6 || bytes_.size() - at_ < 6) {
      return fail("configure image data of the wrong length");
    }
    const std::string block = bytes_.substr(at_, 6);
    at_ += 6;
    if (block == std::string("\x00\x03\x00\x08\x08\x08", 6)) {
      page_->bits_per_index = 0;
    } else if (block.substr(0, 2) == std::string("\x00\x01", 2) &&
               block.substr(3) == "\x08\x08\x08" &&
               (block[2] == 1 || block[2] == 2 || block[2] == 4 || block[2] == 8)) {
      page_->bits_per_index = block[2];
    } else {
      return fail("unknown configure image data");
    }
  } else if (command == "*bW") {
    return transfer(value);
  } else if (command != "*tR" && command != "*bY" && command != "*tI") {
    return fail("unknown command " + command);
  }
  return true;
}

bool JobReader::transfer(long long length) {
  if (!raster_started_) {
    return fail("transfer before the start of raster graphics");
  }
  if (length < 0 || static_cast<std::size_t>(length) > bytes_.size() - at_) {
    return fail("data runs past the end");
  }
  const Bytes data(bytes_.begin() + static_cast<long>(at_),
                   bytes_.begin() + static_cast<long>(at_) + length);
  at_ += static_cast<std::size_t>(length);
  const std::size_t width = row_width();
  std::optional<Bytes> row;
  switch (method_) {
    case 0:
      if (data.size() <= width) {
        row = data;
        row->resize(width, 0);
      }
      break;
    case 1:
      row = decode_method1(data, width);
      break;
    case 2:
      row = decode_method2(data, width);
      break;
    case 3:
      row = decode_method3(data, seed_);
      break;
    default:
      return fail("transfer without a known method");
  }
  if (!row) {
    return fail("method " + std::to_string(method_) + " row that does not decode, row " +
                std::to_string(page_->rows.size()));
  }
  seed_ = *row;
  page_->rows.push_back(seed_);
  if (page_->bits_per_index == 0) {
    page_->pixels.push_back(seed_);
    return true;
  }
  Bytes pixels;
  for (unsigned index : unpack_indices(seed_, static_cast<std::size_t>(page_->announced_cols),
                                       page_->bits_per_index)) {
    const auto entry = page_->palette.find(index);
    if (entry == page_->palette.end()) {
      return fail("index " + std::to_string(index) + " without a palette entry");
    }
    pixels.insert(pixels.end(), entry->second.begin(), entry->second.end());
  }
  page_->pixels.push_back(pixels);
  return true;
}

}  // namespace

std::optional<ParsedJob> parse_job(const std::string& bytes, std::string* problem) {
  return JobReader(bytes, problem).read();
}

}  // namespace ppm2pcl::testing
