#include "support/job_parser.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstring>
#include <string_view>

#include "support/row_decoders.h"

namespace ppm2pcl::testing {

namespace {

struct Parameter {
  double value;
  bool whole;   // written without a decimal point
  char letter;  // in upper case
};

// The sheets of the PCL 5 reference by page size code, as their makers give them, in inches or
// millimetres; a printer takes the whole 300-dpi dots within them.
struct KnownPaper {
  int code;
  double width;
  double height;
  bool metric;
};
constexpr KnownPaper known_papers[] = {
    {1, 7.25, 10.5, false}, {2, 8.5, 11, false},  {3, 8.5, 14, false},     {6, 11, 17, false},
    {26, 210, 297, true},   {27, 297, 420, true}, {80, 3.875, 7.5, false}, {81, 4.125, 9.5, false},
    {90, 110, 220, true},   {91, 162, 229, true}, {100, 176, 250, true},
};
// The logical page's inset, in 300-dpi dots, portrait and landscape: the same for all sheets
// measured in inches, and for all measured in millimetres.
constexpr double inch_paper_insets[] = {75, 60};
constexpr double metric_paper_insets[] = {71, 59};

const KnownPaper* known_paper(long long code) {
  for (const KnownPaper& paper : known_papers) {
    if (paper.code == code) {
      return &paper;
    }
  }
  return nullptr;
}

double dots_300(double size, bool metric) {
  return std::floor(metric ? size * 300 / 25.4 : size * 300);
}

// A decipoint is 1/720 inch; the default line of text is 1/6 inch.
constexpr double decipoints_per_inch = 720;
constexpr double line_height_inches = 1.0 / 6;
constexpr double default_top_margin_inches = 0.5;

// What the printer holds between commands.
struct PrinterState {
  int duplex = 0;
  double left_registration = 0;  // decipoints, as sent
  double top_registration = 0;
  double units_per_inch = 300;  // of cursor positions
  long long paper_code = 2;
  bool landscape = false;
  double top_margin_inches = default_top_margin_inches;
  bool cursor_placed = false;
  double cursor_x = 0;  // in units
  double cursor_y = 0;
  long long presentation = 0;
  double destination_width = 0;  // decipoints; 0 when none is given
  double destination_height = 0;
  long long resolution = 75;
  int sheet = 1;
  bool back_side = false;
  bool sent_page_size = false;
  int copies = 1;        // ESC&l#X: how many of each sheet the printer makes as it goes out
  int paper_source = 0;  // ESC&l#H, 0 for the printer's own
  int media_type = -1;   // ESC&l#M, -1 for the printer's own
  std::string media_type_name;

  // A new page or a new logical page: margins and cursor start again.
  void reset_page_format() {
    top_margin_inches = default_top_margin_inches;
    cursor_placed = false;
  }
};

class JobReader {
 public:
  JobReader(const std::string& bytes, std::string* problem, bool keep_rows)
      : bytes_(bytes), problem_(problem), keep_rows_(keep_rows) {}

  std::optional<ParsedJob> read();

 private:
  bool fail(const std::string& why) {
    if (problem_ != nullptr) {
      *problem_ = why + " at byte " + std::to_string(at_);
    }
    return false;
  }
  bool command();
  bool pjl_opening();
  bool pjl_closing();
  bool pjl_line(std::vector<std::string>& lines);
  bool apply(const std::string& group, const Parameter& parameter);
  bool page_format(const std::string& command, const Parameter& parameter);
  bool start_raster(long long mode);
  bool transfer(long long length);
  bool start_page();
  // The sheet goes out, in as many copies as are asked for then; the next page is on a new one.
  void next_sheet() {
    sheet_copies_.emplace(printer_.sheet, printer_.copies);
    ++printer_.sheet;
  }
  // Whether every index packed in `byte` has a palette entry; remembered for each byte value
  // until the palette changes.
  bool byte_has_entries(std::uint8_t byte) {
    signed char& known = checked_bytes_[byte];
    if (known == 0) {
      known = 1;
      const int bits = page_->bits_per_index;
      for (int shift = 0; shift < 8; shift += bits) {
        if (page_->palette.count((byte >> shift) & ((1 << bits) - 1)) == 0) {
          known = -1;
        }
      }
    }
    return known == 1;
  }
  // Rows of white pixels on a 1-bit page, as many as `count`.
  void white_rows(long long count) {
    const auto cols =
        static_cast<std::size_t>(page_->announced_cols < 0 ? 0 : page_->announced_cols);
    for (long long row = 0; row < count; ++row) {
      page_->rows.emplace_back(row_width(), 0);
      page_->pixels.emplace_back(cols * 3, 255);
    }
  }
  std::size_t row_width() const {
    const auto cols =
        static_cast<std::size_t>(page_->announced_cols < 0 ? 0 : page_->announced_cols);
    if (page_->one_bit) {
      return (cols + 7) / 8;
    }
    return page_->bits_per_index == 0
               ? cols * 3
               : (cols * static_cast<std::size_t>(page_->bits_per_index) + 7) / 8;
  }

  const std::string& bytes_;
  std::string* problem_;
  bool keep_rows_;
  std::size_t at_ = 0;
  ParsedJob job_;
  ParsedPage* page_ = nullptr;
  long long method_ = -1;
  Bytes seed_;
  std::array<long long, 3> colour_{0, 0, 0};
  bool form_feed_pending_ = false;
  bool ejected_by_reset_ = false;  // a reset printed the last page: the next starts a new sheet
  bool raster_started_ = false;
  PrinterState printer_;
  std::array<signed char, 256> checked_bytes_{};  // 1 all indices have entries, -1 not, 0 unknown
  std::map<int, int> sheet_copies_;               // the copies of each sheet that went out
  // The page's palette as a table of every index a byte can hold, for rows of indices.
  std::array<std::array<std::uint8_t, 3>, 256> palette_table_{};
  std::array<bool, 256> palette_known_{};
  bool palette_table_ready_ = false;
};

constexpr std::string_view universal_exit = "\x1b%-12345X";

std::optional<ParsedJob> JobReader::read() {
  if (bytes_.compare(0, universal_exit.size(), universal_exit) == 0 && !pjl_opening()) {
    return std::nullopt;
  }
  while (at_ < bytes_.size()) {
    if (bytes_.compare(at_, universal_exit.size(), universal_exit) == 0) {
      if (job_.pjl_opening.empty()) {
        fail("PJL end without a PJL job");
        return std::nullopt;
      }
      if (!pjl_closing()) {
        return std::nullopt;
      }
      break;
    }
    if (bytes_[at_] == '\x0c') {
      if (page_ == nullptr || !page_->ends_raster_graphics || form_feed_pending_) {
        fail("form feed outside a page break");
        return std::nullopt;
      }
      form_feed_pending_ = true;
      ++job_.form_feeds;
      ++at_;
      // The page goes out: the next one is on the back of a duplex sheet, or on a new sheet.
      if (printer_.duplex != 0 && !printer_.back_side) {
        printer_.back_side = true;
      } else {
        printer_.back_side = false;
        next_sheet();
      }
      printer_.cursor_placed = false;
      printer_.sent_page_size = false;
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
  if (!job_.pjl_opening.empty() && job_.pjl_closing.empty()) {
    fail("PJL job without an end");
    return std::nullopt;
  }
  sheet_copies_.emplace(printer_.sheet, printer_.copies);
  for (ParsedPage& page : job_.pages) {
    page.copies = sheet_copies_[page.placement.sheet];
  }
  return job_;
}

bool JobReader::pjl_line(std::vector<std::string>& lines) {
  const std::size_t end = bytes_.find('\n', at_);
  if (end == std::string::npos) {
    return fail("PJL line without a line feed");
  }
  const std::string line = bytes_.substr(at_, end - at_);
  if (line.rfind("@PJL ", 0) != 0) {
    return fail("PJL line that is not a command");
  }
  for (const char letter : line) {
    if (letter < 0x20 || letter > 0x7E) {
      return fail("PJL line with a control character");
    }
  }
  lines.push_back(line);
  at_ = end + 1;
  return true;
}

// ESC%-12345X, then PJL lines up to the one that enters PCL.
bool JobReader::pjl_opening() {
  at_ = universal_exit.size();
  do {
    if (!pjl_line(job_.pjl_opening)) {
      return false;
    }
  } while (job_.pjl_opening.back() != "@PJL ENTER LANGUAGE=PCL");
  return true;
}

// ESC%-12345X, PJL lines, and ESC%-12345X as the last bytes of the job.
bool JobReader::pjl_closing() {
  at_ += universal_exit.size();
  while (at_ < bytes_.size() && bytes_.compare(at_, universal_exit.size(), universal_exit) != 0) {
    if (!pjl_line(job_.pjl_closing)) {
      return false;
    }
  }
  if (job_.pjl_closing.empty() || at_ + universal_exit.size() != bytes_.size()) {
    return fail("PJL job that does not end with a universal exit");
  }
  at_ = bytes_.size();
  return true;
}

bool JobReader::command() {
  if (bytes_[at_] != '\x1b' || at_ + 1 == bytes_.size()) {
    return fail("no command");
  }
  if (bytes_[at_ + 1] == 'E') {
    at_ += 2;
    // The reset prints a sheet that holds a page, then returns the printer to its defaults,
    // duplex, registration and copies included.
    if (!job_.pages.empty() && job_.pages.back().placement.sheet == printer_.sheet) {
      sheet_copies_.emplace(printer_.sheet, printer_.copies);
    }
    // A page not yet out, or the back of a sheet to come, goes out with its sheet: a page
    // after the reset starts a new one.
    if (page_ != nullptr && !ejected_by_reset_ && (!form_feed_pending_ || printer_.back_side)) {
      next_sheet();
      printer_.back_side = false;
      ejected_by_reset_ = true;
    }
    const int sheet = printer_.sheet;
    const bool back_side = printer_.back_side;
    printer_ = PrinterState{};
    printer_.sheet = sheet;
    printer_.back_side = back_side;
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
    const std::size_t digits = end;
    while (end < bytes_.size() && std::isdigit(static_cast<unsigned char>(bytes_[end]))) {
      ++end;
    }
    if (end == digits) {
      return fail("command without a value");
    }
    bool whole = true;
    if (end < bytes_.size() && bytes_[end] == '.') {
      whole = false;
      const std::size_t decimals = ++end;
      while (end < bytes_.size() && std::isdigit(static_cast<unsigned char>(bytes_[end]))) {
        ++end;
      }
      if (end == decimals || end - decimals > 4 || bytes_[end - 1] == '0') {
        return fail("decimal value written badly");
      }
    }
    if (end >= bytes_.size() || !std::isalpha(static_cast<unsigned char>(bytes_[end]))) {
      return fail("command without a value");
    }
    const char letter = bytes_[end];
    const Parameter parameter{std::stod(bytes_.substr(at_, end - at_)), whole,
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
  if (page_ != nullptr &&
      (!page_->ends_raster_graphics || (!form_feed_pending_ && !ejected_by_reset_))) {
    return fail("page without a form feed after the one before");
  }
  form_feed_pending_ = false;
  ejected_by_reset_ = false;
  job_.pages.emplace_back();
  page_ = &job_.pages.back();
  checked_bytes_.fill(0);
  palette_table_ready_ = false;
  method_ = -1;
  seed_.clear();
  raster_started_ = false;
  return true;
}

// The commands that set up the sheet, the logical page and the cursor.
bool JobReader::page_format(const std::string& command, const Parameter& parameter) {
  const double value = parameter.value;
  if (raster_started_ && page_ != nullptr && !page_->ends_raster_graphics) {
    return fail("page format command " + command + " inside raster graphics");
  }
  if (command == "&lA") {
    if (known_paper(static_cast<long long>(value)) == nullptr) {
      return fail("unknown page size");
    }
    if (page_ != nullptr && !form_feed_pending_ && !ejected_by_reset_) {
      return fail("page size command on a printed page");
    }
    // The printer stays on the side it is on: a page size command does not start a sheet.
    printer_.paper_code = static_cast<long long>(value);
    printer_.sent_page_size = true;
    printer_.reset_page_format();
  } else if (command == "&lO") {
    if (value != 0 && value != 1) {
      return fail("orientation other than portrait or landscape");
    }
    printer_.landscape = value == 1;
    printer_.reset_page_format();
  } else if (command == "&lE") {
    printer_.top_margin_inches = value * line_height_inches;
  } else if (command == "&uD") {
    if (value <= 0) {
      return fail("unit of measure that is not positive");
    }
    // A printer takes the divisors of 7200 from 96 up: a unit below 96 as 96, one above 7200 as
    // 7200, and any other as the next that it takes.
    double units = std::clamp(value, 96.0, 7200.0);
    while (7200 % static_cast<int>(std::ceil(units)) != 0) {
      units = std::ceil(units) + 1;
    }
    printer_.units_per_inch = std::ceil(units);
  } else if (command == "&lU") {
    printer_.left_registration = value;
  } else if (command == "&lZ") {
    printer_.top_registration = value;
  } else if (command == "*pX") {
    printer_.cursor_placed = true;
    printer_.cursor_x = value;
  } else if (command == "*pY") {
    printer_.cursor_placed = true;
    printer_.cursor_y = value;
  } else if (command == "&lS") {
    if (value < 0 || value > 2) {
      return fail("unknown duplex mode");
    }
    printer_.duplex = static_cast<int>(value);
    job_.duplex = printer_.duplex;
  } else if (command == "&aG") {
    // Duplex page side selection: only "front side" is modelled. It is itself a form feed: it
    // ejects a page that has marks, and its sheet with it, the back left blank where the page
    // was a front; the next page goes on the front of a new sheet. On a page without marks (after
    // a form feed) it does nothing.
    if (value != 1) {
      return fail("page side selection other than the front");
    }
    if (page_ != nullptr && !form_feed_pending_) {
      if (!page_->ends_raster_graphics) {
        return fail("page side selection inside raster graphics");
      }
      form_feed_pending_ = true;
      ++job_.side_selections;
      printer_.back_side = false;
      next_sheet();
      printer_.cursor_placed = false;
      printer_.sent_page_size = false;
    }
  } else if (command == "&lH") {
    // Paper source, the tray; 0 would eject the page.
    if (value < 1 || value > 69) {
      return fail("paper source that is not a tray");
    }
    job_.paper_source = static_cast<int>(value);
    printer_.paper_source = job_.paper_source;
  } else if (command == "&lM") {
    if (value < 0 || value > 4) {
      return fail("unknown media type");
    }
    job_.media_type = static_cast<int>(value);
    printer_.media_type = job_.media_type;
  } else if (command == "&lG") {
    if (value < 1 || value > 2) {
      return fail("unknown output bin");
    }
    job_.output_bin = static_cast<int>(value);
  } else if (command == "&lX") {
    if (value < 1 || value > 32767) {
      return fail("copies out of range");
    }
    job_.copies = static_cast<int>(value);
    printer_.copies = static_cast<int>(value);
  } else {
    return fail("unknown command " + command);
  }
  return true;
}

// Where the raster that starts now lands on the sheet.
bool JobReader::start_raster(long long mode) {
  if (mode < 0 || mode > 3) {
    return fail("unknown raster start mode");
  }
  const KnownPaper& paper = *known_paper(printer_.paper_code);
  const double dots_per_inch = static_cast<double>(printer_.resolution);
  const double scale = dots_per_inch / 300;
  const double* insets = paper.metric ? metric_paper_insets : inch_paper_insets;
  const double short_side = dots_300(paper.width, paper.metric) * scale;
  const double long_side = dots_300(paper.height, paper.metric) * scale;
  SheetPlacement& placement = page_->placement;
  placement.paper_code = static_cast<int>(printer_.paper_code);
  placement.landscape = printer_.landscape;
  placement.sheet = printer_.sheet;
  placement.back_side = printer_.back_side;
  placement.sheet_width = printer_.landscape ? long_side : short_side;
  placement.sheet_height = printer_.landscape ? short_side : long_side;
  page_->sent_page_size = printer_.sent_page_size;
  page_->paper_source = printer_.paper_source;
  page_->duplex = printer_.duplex;
  page_->media_type = printer_.media_type;
  page_->media_type_name = printer_.media_type_name;

  // The registration in force on this side, in dots right and down the portrait sheet.
  double right = printer_.left_registration * dots_per_inch / decipoints_per_inch;
  double down = printer_.top_registration * dots_per_inch / decipoints_per_inch;
  if (printer_.back_side && printer_.duplex == 1) {
    right = -right;
  }
  if (printer_.back_side && printer_.duplex == 2) {
    down = -down;
  }
  // The logical page's top left corner in the page's own coordinates.
  double page_left = 0;
  double page_top = 0;
  if (printer_.landscape) {
    page_left = insets[1] * scale - down;
    page_top = right;
  } else {
    page_left = insets[0] * scale + right;
    page_top = down;
  }
  const double margin = printer_.top_margin_inches * dots_per_inch;
  const double unit = dots_per_inch / printer_.units_per_inch;
  const double cursor_x = printer_.cursor_placed ? printer_.cursor_x * unit : 0;
  const double cursor_y =
      printer_.cursor_placed ? printer_.cursor_y * unit : 0.75 * line_height_inches * dots_per_inch;
  placement.left = page_left + (mode == 1 || mode == 3 ? cursor_x : 0);
  placement.top = page_top + margin + cursor_y;
  placement.rows_follow_orientation = !printer_.landscape || printer_.presentation == 0;
  if (mode >= 2) {
    if (printer_.destination_width <= 0 || printer_.destination_height <= 0 ||
        page_->announced_cols <= 0 || page_->announced_rows <= 0) {
      return fail("scaled raster without a size");
    }
    placement.pixel_width = printer_.destination_width * dots_per_inch / decipoints_per_inch /
                            static_cast<double>(page_->announced_cols);
    placement.pixel_height = printer_.destination_height * dots_per_inch / decipoints_per_inch /
                             static_cast<double>(page_->announced_rows);
  }
  return true;
}

bool JobReader::apply(const std::string& group, const Parameter& parameter) {
  const std::string command = group + parameter.letter;
  const bool decimal_allowed = command == "&lU" || command == "&lZ" || command == "*tH" ||
                               command == "*tV" || command == "*pX" || command == "*pY";
  if (!parameter.whole && !decimal_allowed) {
    return fail("decimal value for " + command);
  }
  const auto value = static_cast<long long>(parameter.value);
  if (group == "&l" || group == "&u" || group == "*p" || group == "&a") {
    return page_format(command, parameter);
  }
  if (command == "&nW") {
    // The alphanumeric ID: operation 100 ("d") selects the media type of the name after it.
    if (value < 2 || static_cast<std::size_t>(value) > bytes_.size() - at_ || bytes_[at_] != 'd') {
      return fail("alphanumeric ID that is not a media type");
    }
    job_.media_type_name = bytes_.substr(at_ + 1, static_cast<std::size_t>(value) - 1);
    printer_.media_type_name = job_.media_type_name;
    at_ += static_cast<std::size_t>(value);
    return true;
  }
  if (command == "*rF") {
    if (value != 0 && value != 3) {
      return fail("unknown presentation mode");
    }
    printer_.presentation = value;
    printer_.destination_width = 0;
    printer_.destination_height = 0;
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
  } else if (command == "*tR") {
    printer_.resolution = value;
  } else if (command == "*tH") {
    printer_.destination_width = parameter.value;
  } else if (command == "*tV") {
    printer_.destination_height = parameter.value;
  } else if (command == "*rA") {
    seed_.assign(row_width(), 0);
    raster_started_ = true;
    return start_raster(value);
  } else if (command == "*rC") {
    page_->ends_raster_graphics = true;
    if (page_->one_bit && keep_rows_) {
      white_rows(page_->announced_rows - static_cast<long long>(page_->pixels.size()));
    }
  } else if (group == "*v" && parameter.letter >= 'A' && parameter.letter <= 'C') {
    colour_[static_cast<std::size_t>(parameter.letter - 'A')] = value;
  } else if (command == "*vI") {
    for (long long primary : colour_) {
      if (primary < 0 || primary > 255) {
        return fail("palette entry out of range");
      }
    }
    checked_bytes_.fill(0);
    palette_table_ready_ = false;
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
    page_->one_bit = false;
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
  } else if (command == "*bY") {
    // Y offset: the raster moves down past white rows, and the seed row is cleared.
    if (value < 0) {
      return fail("negative Y offset");
    }
    if (raster_started_) {
      seed_.assign(row_width(), 0);
      page_->skipped_rows += value;
      if (keep_rows_) {
        white_rows(value);
      }
    }
  } else if (command != "*tI") {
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
  ++page_->transfers;
  if (keep_rows_) {
    page_->rows.push_back(seed_);
  }
  if (page_->one_bit) {
    if (keep_rows_) {
      const auto cols =
          static_cast<std::size_t>(page_->announced_cols < 0 ? 0 : page_->announced_cols);
      Bytes pixels(cols * 3, 255);
      for (std::size_t col = 0; col < cols; ++col) {
        if ((seed_[col / 8] & (0x80 >> (col % 8))) != 0) {
          std::memset(pixels.data() + 3 * col, 0, 3);
        }
      }
      page_->pixels.push_back(std::move(pixels));
    }
    return true;
  }
  if (page_->bits_per_index == 0) {
    if (keep_rows_) {
      page_->pixels.push_back(seed_);
    }
    return true;
  }
  if (!keep_rows_) {
    // Every index must have a palette entry; checked a byte at a time.
    for (const std::uint8_t byte : seed_) {
      if (!byte_has_entries(byte)) {
        return fail("index without a palette entry");
      }
    }
    return true;
  }
  if (!palette_table_ready_) {
    palette_known_.fill(false);
    for (const auto& [index, colour] : page_->palette) {
      if (index >= 0 && index < 256) {
        palette_table_[static_cast<std::size_t>(index)] = colour;
        palette_known_[static_cast<std::size_t>(index)] = true;
      }
    }
    palette_table_ready_ = true;
  }
  const std::vector<unsigned> indices =
      unpack_indices(seed_, static_cast<std::size_t>(page_->announced_cols), page_->bits_per_index);
  Bytes pixels(indices.size() * 3);
  std::uint8_t* out = pixels.data();
  for (const unsigned index : indices) {
    if (index >= 256 || !palette_known_[index]) {
      return fail("index " + std::to_string(index) + " without a palette entry");
    }
    std::memcpy(out, palette_table_[index].data(), 3);
    out += 3;
  }
  page_->pixels.push_back(std::move(pixels));
  return true;
}

}  // namespace

std::optional<ParsedJob> parse_job(const std::string& bytes, std::string* problem, bool keep_rows) {
  return JobReader(bytes, problem, keep_rows).read();
}

std::vector<std::pair<int, bool>> sheet_sides(const ParsedJob& job) {
  std::vector<std::pair<int, bool>> found;
  for (const ParsedPage& page : job.pages) {
    found.emplace_back(page.placement.sheet, page.placement.back_side);
  }
  return found;
}

std::string page_difference(const ParsedPage& printed, const ParsedPage& expected) {
  const SheetPlacement& a = printed.placement;
  const SheetPlacement& b = expected.placement;
  const auto differs = [](double x, double y) { return std::abs(x - y) > 1e-6; };
  if (a.paper_code != b.paper_code || a.landscape != b.landscape) {
    return "paper " + std::to_string(a.paper_code) + (a.landscape ? " landscape" : " portrait") +
           " instead of " + std::to_string(b.paper_code) +
           (b.landscape ? " landscape" : " portrait");
  }
  if (differs(a.left, b.left) || differs(a.top, b.top) || differs(a.pixel_width, b.pixel_width) ||
      differs(a.pixel_height, b.pixel_height)) {
    return "placed at " + std::to_string(a.left) + ", " + std::to_string(a.top) +
           " with pixels of " + std::to_string(a.pixel_width) + " instead of " +
           std::to_string(b.left) + ", " + std::to_string(b.top) + " with pixels of " +
           std::to_string(b.pixel_width);
  }
  if (printed.pixels.size() != expected.pixels.size()) {
    return std::to_string(printed.pixels.size()) + " rows instead of " +
           std::to_string(expected.pixels.size());
  }
  for (std::size_t row = 0; row < printed.pixels.size(); ++row) {
    if (printed.pixels[row] != expected.pixels[row]) {
      return "row " + std::to_string(row) + " differs";
    }
  }
  return "";
}

}  // namespace ppm2pcl::testing
