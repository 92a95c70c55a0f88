// The command line of ppm2pcl: options, then at most one image file.
//
//   ppm2pcl [-noreset][-float][-delta][-gamma <val>] [-resolution N] [ppmfile]
//
// More options go beyond the usage text (which scripts may match) and are listed by "--help":
// "-compact", "-multipage", "-mono", and the page setup "-paper NAME", "-fit", "-duplex
// long|short",
// "-copies N", "-jobname NAME" and "-pclxl". They are tested after the older keywords, so that no
// abbreviation of those changes meaning ("-c" is "-compact", "-cop" is "-copies", "-m" is
// "-multipage" and "-mo" "-mono"). Keywords may
// be abbreviated to any prefix of two characters or more ("-d" for "-delta") and may be written
// with two dashes. Values of the older options are read as a signed decimal integer after
// optional white space; text after the digits is ignored ("300dpi" is 300). Without a file, or
// with "-", the image comes from standard input. A mistake in the older options ends in the usage
// report; a bad page setup value in a message that names the option and the problem.
#pragma once

#include <cstdio>

#include "job_settings.h"
#include "tesarn/input.h"

namespace ppm2pcl {

// The usage text, reported for every command-line error.
inline constexpr const char* USAGE_TEXT =
    "[-noreset][-float][-delta][-gamma <val>] [-resolution N] [ppmfile]\n"
    "\tresolution = [75|100|150|300|600] (dpi)";

// One line for each option, printed by "--help" after the usage.
inline constexpr const char* OPTIONS_HELP =
    "  -resolution N  raster resolution in dots per inch (default 300)\n"
    "  -gamma <val>   send a gamma correction command with this value (0, the default, sends "
    "none)\n"
    "  -delta         compress rows with delta-row encoding (PCL method 3)\n"
    "  -float         keep the printer's top margin instead of setting it to 0\n"
    "  -noreset       send no printer reset before and after the job\n"
    "  -compact       the smallest exact job: a palette where the image allows it, and the\n"
    "                 shortest compression method (0, 1, 2 or 3) for every row\n"
    "  -multipage     every image of the input becomes a page of the job\n"
    "  -mono          a 1-bit job for monochrome (PCL 5e) lasers: grey and colour are\n"
    "                 dithered by error diffusion, black and white print dot for dot\n"
    "  -paper NAME    page setup: put each page on this paper, centred, in portrait or, for an\n"
    "                 image wider than tall, landscape; a full-page render lands corner on\n"
    "                 corner. NAME is executive, letter, legal, ledger, a4, a3, monarch, com10,\n"
    "                 dl, c5, b5, or auto for the paper each image was rendered for\n"
    "  -fit           with -paper: the printer scales each image to the sheet less 1/4 inch\n"
    "  -duplex long|short  print on both sides, bound at the long or the short edge\n"
    "  -copies N      print each page N times (1 to 32767; copies are not collated)\n"
    "  -jobname NAME  wrap the job in a PJL job of this name\n"
    "  -pclxl         a PCL XL (PCL 6) job for lasers that speak it, with the same pages;\n"
    "                 without -paper each page goes on the paper it was rendered for (the\n"
    "                 CUPS PPDs and printer drivers for PCL 6: ppm2pcl-pclxl, pclxl)\n"
    "  --help         show this help;  --version  show the version\n"
    "  ppmfile        the image (PPM, PGM or PBM); standard input if absent or \"-\"";

struct CommandLine {
  JobSettings settings;
  tesarn::input_stream input;
};

// Reads the options into settings and opens the input: the named file, or `standard_input`.
// Returns only for an acceptable command line; errors end the run through pm_usage, or through
// pm_openr for a file that cannot be opened.
CommandLine parse_command_line(int argc, char** argv, std::FILE* standard_input);

}  // namespace ppm2pcl
