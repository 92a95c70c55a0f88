// What a job asks of the printer's paper handling besides the sheet's size and tray: the kind of
// paper (media type) and the bin that the sheets go out to.
#pragma once

#include <string_view>

namespace ppm2pcl {

// A kind of paper, by its IPP keyword (media-type), as PCL 5 selects it: by the number of the
// media type command ESC&l#M where the command has one, and otherwise by name, through the
// alphanumeric ID command ESC&n#Wd.
struct MediaType {
  const char* keyword;
  int pcl_number;        // ESC&l#M: 0 plain, 1 bond, 2 special, 3 glossy, 4 transparency; -1 none
  const char* pcl_name;  // the printer's own name for it, where it has no number
};

inline constexpr MediaType media_types[] = {
    {"stationery", 0, nullptr},
    {"stationery-heavyweight", -1, "Heavy"},
    {"cardstock", -1, "Cardstock"},
    {"labels", -1, "Labels"},
    {"transparency", 4, nullptr},
    {"envelope", -1, "Envelope"},
    {"stationery-letterhead", -1, "Letterhead"},
};

// The media type of IPP's keyword, or nullptr where the printer has none such.
const MediaType* media_type_named(std::string_view keyword);

// The output bin, as the parameter of ESC&l#G.
enum class OutputBin : int {
  printer_default = 0,  // no output bin command
  face_down = 1,        // the upper bin, pages face down in their order
  face_up = 2,          // the rear bin, pages face up
};

// The output bin of IPP's keyword (output-bin), or nothing where the printer has none such.
bool output_bin_named(std::string_view keyword, OutputBin* bin);

// What a job sends of its kind of paper and its output bin: plain paper and the face-down bin
// are every laser's own, so they send nothing unless the job names them (`named`); any other
// goes out. nullptr and printer_default for a keyword that the printer has none such for.
const MediaType* media_type_to_send(std::string_view keyword, bool named);
OutputBin output_bin_to_send(std::string_view keyword, bool named);

}  // namespace ppm2pcl
