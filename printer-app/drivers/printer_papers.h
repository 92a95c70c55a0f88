// The papers and trays of the printer application's lasers: the PWG names of ppm2pcl's papers
// with the sheets that PCL knows them as, the trays with their ESC&l#H numbers, and margins of
// 1/6 inch. Every driver offers them; a job's settings and the document filters look pages'
// papers and trays up here.
#pragma once

#include <pappl/pappl.h>

#include "pcl/paper.h"

namespace ppm2pcl::printer_app {

// A PWG media size and the sheet that a PCL printer knows it as.
struct Medium {
  const char* pwg_name;
  const char* paper;
};

inline constexpr Medium printer_media[] = {
    {"na_letter_8.5x11in", "letter"},
    {"na_legal_8.5x14in", "legal"},
    {"na_executive_7.25x10.5in", "executive"},
    {"na_ledger_11x17in", "ledger"},
    {"iso_a4_210x297mm", "a4"},
    {"iso_a3_297x420mm", "a3"},
    {"na_monarch_3.875x7.5in", "monarch"},
    {"na_number-10_4.125x9.5in", "com10"},
    {"iso_dl_110x220mm", "dl"},
    {"iso_c5_162x229mm", "c5"},
    {"iso_b5_176x250mm", "b5"},
};

// A tray and its number in ESC&l#H (HP's colour lasers: tray 1 is the multipurpose tray).
struct Tray {
  const char* pwg_name;
  int pcl_code;
};

// PAPPL offers "auto" of its own, besides the trays that have ready media.
inline constexpr Tray auto_select = {"auto", 7};
inline constexpr Tray printer_trays[] = {
    {"tray-1", 8},
    {"tray-2", 1},
    {"tray-3", 4},
    {"manual", 2},
};

// Margins of 1/6 inch, in hundredths of a millimetre.
inline constexpr int printer_margin = 423;
inline constexpr const char* plain_paper = "stationery";

// Fills `medium` with the PWG size `size_name` in the tray `source`, on plain paper with the
// printer's margins; false for a size that PWG does not know.
bool fill_medium(pappl_media_col_t& medium, const char* size_name, const char* source);

// The PCL sheet of a PWG media size name ("na_letter_8.5x11in"), or nullptr for none of ours.
const Paper* paper_of_media(const char* size_name);

// The ESC&l#H number of a PWG media source ("tray-2"): 0, which sends none, for one we lack.
int paper_source_code(const char* source);

}  // namespace ppm2pcl::printer_app
