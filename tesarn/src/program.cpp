/*
 * Names the program, answers -help and -version, and matches abbreviated keywords. ppm_init sets
 * the name first, because the usage text quotes it, then ends the run by throwing an exit_request
 * with status 0. Both public functions fold a double dash into one before they compare.
 */
#include "tesarn/program.h"

#include <cctype>
#include <cstring>
#include <string>
#include <string_view>

#include "tesarn/exit_request.h"

namespace tesarn {

namespace {

// The option name with one leading dash, whether it was written with one or two.
std::string_view single_dash_form(std::string_view argument) {
  // A bare "--" stays as it is, and "---delta" becomes "--delta", which still matches no keyword
  // with one dash.
  if (argument.size() > 2 && argument.substr(0, 2) == "--") {
    argument.remove_prefix(1);
  }
  return argument;
}

std::string_view last_path_component(std::string_view path) {
  const std::size_t slash = path.find_last_of('/');
  return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

}  // namespace

void ppm_init(int* argc, char** argv, const program_help& help) {
  if (*argc > 0 && argv[0] != nullptr) {
    const std::string_view name = last_path_component(argv[0]);
    if (!name.empty()) {
      pm_set_program_name(name);
    }
  }
  // The values of options are scanned too, so "-gamma -help" also gives the help.
  for (int index = 1; index < *argc; ++index) {
    const std::string_view option = single_dash_form(argv[index]);
    if (option == "-help") {
      std::string text = "usage: " + pm_program_name() + " " + help.usage + "\n" + help.options;
      while (!text.empty() && text.back() == '\n') {
        text.pop_back();
      }
      throw exit_request(std::move(text), 0, exit_request::stream::standard_output);
    }
    if (option == "-version") {
      throw exit_request(help.version, 0, exit_request::stream::standard_output);
    }
  }
}

int pm_keymatch(const char* argument, const char* keyword, int min_length) {
  const std::string_view written = single_dash_form(argument);
  const std::string_view full = keyword;
  // The dash counts towards min_length: with 2, "-" fails and "-d" passes. The upper bound keeps
  // full[index] in range.
  if (written.size() < static_cast<std::size_t>(min_length) || written.size() > full.size()) {
    return 0;
  }
  for (std::size_t index = 0; index < written.size(); ++index) {
    // std::tolower is undefined for negative values, which a plain char may hold.
    const auto letter = static_cast<unsigned char>(written[index]);
    const auto wanted = static_cast<unsigned char>(full[index]);
    if (std::tolower(letter) != std::tolower(wanted)) {
      return 0;
    }
  }
  return 1;
}

}  // namespace tesarn
