#include "drivers/pjl_screen.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <string_view>

namespace ppm2pcl::printer_app {

namespace {

constexpr char escape_byte = '\x1b';
constexpr std::string_view pjl_prefix = "@PJL";
// The longest start of a PJL line that is held while its command is not yet known.
constexpr std::size_t longest_held_line = 64;
// The longest PCL escape sequence that is held: longer ones are passed as they are.
constexpr std::size_t longest_escape = 256;

constexpr std::array<std::string_view, 5> removed_commands = {"DEFAULT", "INITIALIZE", "RDYMSG",
                                                              "OPMSG", "STMSG"};

std::string upper_case(std::string_view text) {
  std::string upper(text);
  for (char& letter : upper) {
    letter = static_cast<char>(std::toupper(static_cast<unsigned char>(letter)));
  }
  return upper;
}

// The command of a PJL line ("@PJL FSDELETE NAME=..." gives "FSDELETE"), in capitals.
std::string command_of(std::string_view line) {
  line.remove_prefix(std::min(line.size(), pjl_prefix.size()));
  while (!line.empty() && (line.front() == ' ' || line.front() == '\t')) {
    line.remove_prefix(1);
  }
  std::size_t end = 0;
  while (end < line.size() && std::isalpha(static_cast<unsigned char>(line[end])) != 0) {
    ++end;
  }
  return upper_case(line.substr(0, end));
}

bool reaches_beyond_the_job(const std::string& command) {
  return command.starts_with("FS") || std::find(removed_commands.begin(), removed_commands.end(),
                                                command) != removed_commands.end();
}

// Whether the PCL escape sequence `sequence` (ESC first) has ended: a two-character one, or a
// parameterized one at its upper-case parameter character.
bool escape_ended(const std::string& sequence) {
  if (sequence.size() < 2) {
    return false;
  }
  const auto kind = static_cast<unsigned char>(sequence[1]);
  if (kind < '!' || kind > '/') {
    return true;
  }
  const auto last = static_cast<unsigned char>(sequence.back());
  return sequence.size() > 2 && last >= '@' && last <= '^';
}

// The count of the binary data that the parameter just read (the last character of
// `sequence`) announces: a W or w carries its value's bytes, as does X or x after ESC&p.
std::uint64_t data_count(const std::string& sequence) {
  if (sequence.size() < 3) {
    return 0;
  }
  const char parameter =
      static_cast<char>(std::tolower(static_cast<unsigned char>(sequence.back())));
  const bool transparent = sequence[1] == '&' && sequence[2] == 'p' && parameter == 'x';
  if (parameter != 'w' && !transparent) {
    return 0;
  }
  // The value is the digits before the parameter, after the last parameter or the group.
  std::size_t start = sequence.size() - 1;
  while (start > 2 &&
         (std::isdigit(static_cast<unsigned char>(sequence[start - 1])) != 0 ||
          sequence[start - 1] == '.' || sequence[start - 1] == '+' || sequence[start - 1] == '-')) {
    --start;
  }
  std::uint64_t count = 0;
  for (std::size_t at = start; at + 1 < sequence.size(); ++at) {
    if (sequence[at] == '.') {
      break;
    }
    if (std::isdigit(static_cast<unsigned char>(sequence[at])) != 0 && count < (1ULL << 40)) {
      count = count * 10 + static_cast<std::uint64_t>(sequence[at] - '0');
    }
  }
  return count;
}

bool is_universal_exit(const std::string& sequence) {
  return sequence == "\x1b%-12345X";
}

}  // namespace

void PjlScreen::feed(const char* data, std::size_t size, std::string* out) {
  std::size_t at = 0;
  while (at < size) {
    switch (mode_) {
      case Mode::data: {
        const auto take = static_cast<std::size_t>(
            std::min<std::uint64_t>(data_left_, static_cast<std::uint64_t>(size - at)));
        out->append(data + at, take);
        at += take;
        data_left_ -= take;
        if (data_left_ == 0) {
          mode_ = escape_goes_on_ ? Mode::escape : Mode::pcl;
        }
        break;
      }
      case Mode::pcl: {
        // Plain bytes pass in one piece, up to the next escape.
        const char* found = std::find(data + at, data + size, escape_byte);
        out->append(data + at, static_cast<std::size_t>(found - (data + at)));
        at = static_cast<std::size_t>(found - data);
        if (at < size) {
          escape_.assign(1, escape_byte);
          escape_written_ = 0;
          mode_ = Mode::escape;
          ++at;
        }
        break;
      }
      case Mode::escape:
        take_escape_byte(data[at++], out);
        break;
      case Mode::pjl:
      case Mode::pjl_line:
      case Mode::passed_line:
      case Mode::dropped_line:
        take_pjl_byte(data[at++], out);
        break;
    }
  }
}

void PjlScreen::take_escape_byte(char byte, std::string* out) {
  escape_.push_back(byte);
  const auto pass = [&] {
    out->append(escape_, escape_written_);
    escape_written_ = escape_.size();
  };
  if (escape_.size() > longest_escape) {
    pass();
    mode_ = Mode::pcl;
    return;
  }
  const auto value = static_cast<unsigned char>(byte);
  // A parameter character: upper case ends the sequence, lower case goes on (after the group
  // character, which is the third).
  const bool parameter =
      escape_.size() > 2 &&
      ((value >= '@' && value <= '^') || (value >= '`' && value <= '~' && escape_.size() > 3));
  if (parameter) {
    if (const std::uint64_t count = data_count(escape_)) {
      pass();
      data_left_ = count;
      escape_goes_on_ = !escape_ended(escape_);
      mode_ = Mode::data;
      return;
    }
  }
  if (escape_ended(escape_)) {
    pass();
    mode_ = is_universal_exit(escape_) ? Mode::pjl : Mode::pcl;
  }
}

void PjlScreen::take_pjl_byte(char byte, std::string* out) {
  switch (mode_) {
    case Mode::dropped_line:
    case Mode::passed_line:
      if (mode_ == Mode::passed_line) {
        out->push_back(byte);
      }
      if (byte == '\n') {
        mode_ = Mode::pjl;
      }
      return;
    case Mode::pjl:
      if (byte == '@') {
        line_.assign(1, byte);
        mode_ = Mode::pjl_line;
      } else if (byte == '\r' || byte == '\n' || byte == ' ' || byte == '\t') {
        out->push_back(byte);
      } else {
        // Anything else ends the PJL: the printer reads it in its language.
        mode_ = Mode::pcl;
        feed(&byte, 1, out);
      }
      return;
    default:
      line_.push_back(byte);
      if (byte == '\n' || line_.size() >= longest_held_line) {
        decide_line(out);
      }
  }
}

void PjlScreen::decide_line(std::string* out) {
  const bool ended = !line_.empty() && line_.back() == '\n';
  std::string held;
  held.swap(line_);
  if (upper_case(std::string_view(held).substr(0, std::min(held.size(), pjl_prefix.size()))) !=
      pjl_prefix) {
    // Not PJL after all: the rest of the job is the printer's language.
    mode_ = Mode::pcl;
    feed(held.data(), held.size(), out);
    return;
  }
  const std::string command = command_of(held);
  if (reaches_beyond_the_job(command)) {
    removed_.push_back(command);
    mode_ = ended ? Mode::pjl : Mode::dropped_line;
    return;
  }
  out->append(held);
  if (command == "ENTER") {
    // ENTER LANGUAGE: what follows its line is the printer's language.
    mode_ = ended ? Mode::pcl : Mode::passed_line;
    return;
  }
  mode_ = ended ? Mode::pjl : Mode::passed_line;
}

void PjlScreen::finish(std::string* out) {
  if (mode_ == Mode::pjl_line && !line_.empty()) {
    decide_line(out);
  }
  if (mode_ == Mode::escape) {
    out->append(escape_, escape_written_);
    escape_.clear();
    escape_written_ = 0;
  }
}

}  // namespace ppm2pcl::printer_app
