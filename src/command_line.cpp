#include "command_line.h"

#include <charconv>
#include <climits>
#include <string>
#include <string_view>
#include <utility>

#include "letter_case.h"
#include "pcl/paper.h"
#include "pcl/pjl_job.h"
#include "system_paper.h"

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

// The most copies that ESC&l#X takes.
constexpr int most_copies = 32767;

// The value after the page setup option `keyword` at argument `argn`, which it steps over; a
// missing value ends the run with a message that says what the option needs.
const char* page_setup_value(int argc, char** argv, int& argn, const char* keyword,
                             const std::string& needed) {
  if (argn + 1 >= argc) {
    tesarn::pm_error(keyword, "needs " + needed);
  }
  return argv[++argn];
}

std::string paper_choices() {
  return paper_names() + " or auto";
}

void read_paper(const char* name, JobSettings& settings) {
  settings.paper_auto = equal_ignoring_case(name, "auto");
  settings.paper = settings.paper_auto ? &system_default_paper() : find_paper(name);
  if (settings.paper == nullptr) {
    tesarn::pm_error("-paper",
                     "unknown paper \"" + std::string(name) + "\" (" + paper_choices() + ")");
  }
}

Duplex read_duplex(const char* binding) {
  if (equal_ignoring_case(binding, "long")) {
    return Duplex::long_edge;
  }
  if (equal_ignoring_case(binding, "short")) {
    return Duplex::short_edge;
  }
  tesarn::pm_error("-duplex", "\"" + std::string(binding) + "\" is neither long nor short");
}

int read_copies(const char* text) {
  const std::string_view digits = text;
  int copies = 0;
  const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), copies);
  if (error != std::errc() || end != digits.data() + digits.size() || copies < 1 ||
      copies > most_copies) {
    tesarn::pm_error("-copies", "\"" + std::string(text) + "\" is not a number from 1 to " +
                                    std::to_string(most_copies));
  }
  return copies;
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
    } else if (matches(option, "-mono")) {
      settings.mono = true;
    } else if (matches(option, "-paper")) {
      read_paper(page_setup_value(argc, argv, argn, "-paper", "a paper: " + paper_choices()),
                 settings);
    } else if (matches(option, "-fit")) {
      settings.fit = true;
    } else if (matches(option, "-duplex")) {
      settings.duplex = read_duplex(page_setup_value(argc, argv, argn, "-duplex", "long or short"));
    } else if (matches(option, "-copies")) {
      settings.copies = read_copies(page_setup_value(
          argc, argv, argn, "-copies", "a number from 1 to " + std::to_string(most_copies)));
    } else if (matches(option, "-jobname")) {
      settings.job_name =
          harmless_job_name(page_setup_value(argc, argv, argn, "-jobname", "a name"));
    } else if (matches(option, "-pclxl")) {
      settings.pclxl = true;
    } else {
      tesarn::pm_usage(USAGE_TEXT);
    }
  }
  // A PCL XL page names its sheet: without -paper, each goes on the paper it was rendered for.
  // Its data is always the smallest there is: indexed where the page has at most 256 colours,
  // as with -compact (a monochrome page has no colours to count).
  if (settings.pclxl) {
    settings.compact = settings.compact || !settings.mono;
    if (settings.paper == nullptr) {
      settings.paper_auto = true;
      settings.paper = &system_default_paper();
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
  if (settings.fit && settings.paper == nullptr) {
    tesarn::pm_error("-fit", "needs -paper");
  }
  if (settings.paper != nullptr && settings.resolution < 1) {
    tesarn::pm_error("-paper", "needs a resolution of at least 1 dpi, not " +
                                   std::to_string(settings.resolution));
  }
  return CommandLine{settings, std::move(input)};
}

}  // namespace ppm2pcl
