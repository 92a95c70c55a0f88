// tesarn: start-up of a program that uses the library.
#pragma once

namespace tesarn {

// What a program tells the library about itself, for the answers to "--help" and "--version".
struct program_help {
  const char* usage;    // the usage text, as given to pm_usage
  const char* options;  // one line for each option, printed after the usage by "--help"
  const char* version;  // the line printed by "--version"
};

// Records the program name (the last component of argv[0]) for messages. If an argument is
// "--help" or "--version" (also "-help", "-version", written whole), ends the run through an
// exit_request with status 0 whose text, for standard output, is the usage and option lines or
// the version line. Leaves the argument count and vector as they are otherwise.
void ppm_init(int* argc, char** argv, const program_help& help);

// Non-zero when `argument` is an accepted abbreviation of `keyword` (which is written with its
// leading "-"): `argument` is at least `min_length` characters long, counting its "-", and is a
// prefix of `keyword`, letters compared without regard to case. An argument that starts with
// two dashes is read as if it had one, so "--delta" works like "-delta"; "--" alone matches
// nothing.
int pm_keymatch(const char* argument, const char* keyword, int min_length);

}  // namespace tesarn
