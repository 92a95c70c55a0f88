/*
 * Asks libpaper for the name of the default paper and looks it up in the printer's table, after
 * translating the two names that differ.
 */
#include "system_paper.h"

#include <paper.h>

#include <cstdlib>
#include <string>
#include <string_view>

#include "letter_case.h"

namespace ppm2pcl {

namespace {

const Paper* known_paper(std::string_view name) {
  if (equal_ignoring_case(name, "tabloid")) {
    return find_paper("ledger");
  }
  if (equal_ignoring_case(name, "comm10")) {
    return find_paper("com10");
  }
  return find_paper(name);
}

}  // namespace

const Paper& system_default_paper() {
  // A copy, since the system's name is freed, and libpaper shut down, before the lookup.
  std::string name;
  paperinit();
  if (char* system_name = systempapername()) {
    name = system_name;
    std::free(system_name);
  } else if (const char* built_in = defaultpapername()) {
    name = built_in;
  }
  paperdone();
  const Paper* paper = known_paper(name);
  // Relies on the table holding letter: this result is not checked for null.
  return paper != nullptr ? *paper : *find_paper("letter");
}

}  // namespace ppm2pcl
