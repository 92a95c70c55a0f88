// The papers that a PCL 5 printer knows by number, as the page size command ESC&l#A names them.
//
// Each paper has its size and the offset of its logical page, the area that PCL positions on,
// in 300-dpi dots. The logical page is inset from the sheet's left and right edges by the
// portrait offset in a portrait page, and from the sheet's ends by the landscape offset in a
// landscape page. At another resolution every size scales by resolution / 300.
#pragma once

#include <array>
#include <string>
#include <string_view>

namespace ppm2pcl {

struct Paper {
  const char* name;  // as the command line takes it, in lower case
  int pcl_code;      // the parameter of ESC&l#A
  int width;         // 300-dpi dots, portrait
  int height;
  int portrait_offset;   // logical page inset, 300-dpi dots
  int landscape_offset;  // the same in a landscape page
};

// The figures of the PCL 5 reference.
inline constexpr std::array<Paper, 11> papers{{
    {"executive", 1, 2175, 3150, 75, 60},
    {"letter", 2, 2550, 3300, 75, 60},
    {"legal", 3, 2550, 4200, 75, 60},
    {"ledger", 6, 3300, 5100, 75, 60},
    {"a4", 26, 2480, 3507, 71, 59},
    {"a3", 27, 3507, 4960, 71, 59},
    {"monarch", 80, 1162, 2250, 75, 60},
    {"com10", 81, 1237, 2850, 75, 60},
    {"dl", 90, 1299, 2598, 71, 59},
    {"c5", 91, 1913, 2704, 71, 59},
    {"b5", 100, 2078, 2952, 71, 59},
}};

// The paper called `name`, in any letter case, or nullptr for a name that is not in the table.
const Paper* find_paper(std::string_view name);

// The names of every paper, separated by ", ", for messages.
std::string paper_names();

// Whether an image of cols × rows pixels is a full-page render of `paper` at `resolution`, laid
// in the given orientation: its size is the sheet's within 1% in each direction. A renderer
// rounds a page's size to whole dots its own way: Ghostscript's A4 at 300 dpi is 2479 × 3508.
bool fills_sheet(const Paper& paper, bool landscape, int cols, int rows, int resolution);

// The paper that an image of cols × rows pixels is a full-page render of, in either
// orientation, the closest one if several are; nullptr when it is none of them.
const Paper* matching_paper(int cols, int rows, int resolution);

}  // namespace ppm2pcl
