#include "command_line.h"

#include <climits>
#include <utility>

#include "tesarn/exit_request.h"
#include "tesarn/program.h"

namespace ppm2pcl {

namespace {

// Keywords may be shortened to this many characters, counting the leading "-".
constexpr int keyword_min_length = 2;

bool is_white_space(char letter) {
  return letter == ' ' || letter == '\t' || letter == '\n' || letter == '\v' || letter == '\f' ||
         letter == '\r';
}

// An option value, read as one signed decimal integer: leading white space and a sign are
// accepted and anything after the digits is ignored. No digits, or a value beyond the signed
// 32-bit range, draws the usage report.
int read_option_value(const char* text) {
  while (is_white_space(*text)) {
    ++text;
  }
  const bool negative = *text == '-';
  if (*text == '-' || *text == '+') {
    ++text;
  }
  if (*text < '0' || *text > '9') {
    tesarn::pm_usage(USAGE_TEXT);
  }
  // Accumulated as a negative number, whose range reaches INT_MIN.
  long long value = 0;
  for (; *text >= '0' && *text <= '9'; ++text) {
    value = value * 10 - (*text - '0');
    if (value < INT_MIN) {
      tesarn::pm_usage(USAGE_TEXT);
    }
  }
  if (!negative) {
    value = -value;
    if (value > INT_MAX) {
      tesarn::pm_usage(USAGE_TEXT);
    }
  }
  return static_cast<int>(value);
}

bool matches(const char* argument, const char* keyword) {
  return tesarn::pm_keymatch(argument, keyword, keyword_min_length) != 0;
}

}  // namespace

CommandLine parse_command_line(int argc, char** argv, std::FILE* standard_input) {
  JobSettings settings;
  int argn = 1;
  for (; argn < argc && argv[argn][0] == '-' && argv[argn][1] != '\0'; ++argn) {
    const char* option = argv[argn];
    const bool has_value = argn + 1 < argc;
    if (has_value && matches(option, "-resolution")) {
      settings.resolution = read_option_value(argv[++argn]);
    } else if (has_value && matches(option, "-gamma")) {
      settings.gamma = read_option_value(argv[++argn]);
    } else if (matches(option, "-delta")) {
      settings.compression = RasterMethod::delta_row;
    } else if (matches(option, "-float")) {
      settings.float_on_page = true;
    } else if (matches(option, "-noreset")) {
      settings.reset_mask = 0;
    } else if (matches(option, "-compact")) {
      settings.compact = true;
    } else if (matches(option, "-multipage")) {
      settings.multipage = true;
    } else {
      tesarn::pm_usage(USAGE_TEXT);
    }
  }
  tesarn::input_stream input(standard_input, tesarn::standard_input_name, false);
  if (argn < argc) {
    input = tesarn::pm_openr(argv[argn], standard_input);
    ++argn;
  }
  if (argn != argc) {
    tesarn::pm_usage(USAGE_TEXT);
  }
  return CommandLine{settings, std::move(input)};
}

}  // namespace ppm2pcl
