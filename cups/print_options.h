// What a CUPS job asks of the printer: the paper, the resolution, the sides, the kind of paper,
// the output bin, the copies and the title, from the filter's arguments and the queue's PPD.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "job_settings.h"
#include "page_ranges.h"
#include "pcl/paper.h"

namespace ppm2pcl::cups {

// A page size of the PPD, and the sheet that a PCL printer knows it as.
struct PpdPaper {
  const char* keyword;  // the PageSize choice
  const char* paper;    // the name in ppm2pcl's paper table
  int width_points;     // the PPD's PaperDimension, in 1/72 inch
  int height_points;
};

inline constexpr PpdPaper ppd_papers[] = {
    {"Letter", "letter", 612, 792},
    {"Legal", "legal", 612, 1008},
    {"Executive", "executive", 522, 756},
    {"Tabloid", "ledger", 792, 1224},
    {"A3", "a3", 842, 1191},
    {"A4", "a4", 595, 842},
    {"ISOB5", "b5", 499, 709},
    {"Env10", "com10", 297, 684},
    {"EnvMonarch", "monarch", 279, 540},
    {"EnvDL", "dl", 312, 624},
    {"EnvC5", "c5", 459, 649},
};

// The PPD's page size called `keyword` (in any letter case), or nullptr.
const PpdPaper* find_ppd_paper(std::string_view keyword);

// How an image (a portable map) is sized on its sheet: print-scaling, fit-to-page.
enum class Scaling {
  automatic,  // "auto", "auto-fit": fitted where it is larger than the sheet less 1/4 inch a side
  fit,        // "fit", "fill", fit-to-page: fitted to the sheet less 1/4 inch a side
  none,       // "none": placed as it is
};

struct PrintOptions {
  const PpdPaper* paper = &ppd_papers[0];
  int resolution = 600;
  Duplex duplex = Duplex::none;
  int copies = 1;
  bool collate = true;  // copies of the whole document one after another, not of each page
  std::string title;
  Scaling scaling = Scaling::automatic;
  std::vector<PageRange> page_ranges;  // page-ranges; empty for every page
  // The queue's PPD is a monochrome printer's (*ColorDevice: False): the job is the 1-bit one.
  bool mono = false;
  // The queue's PPD names PCL XL as its language (*ppm2pclLanguage: "PCLXL"): the job is PCL XL.
  // A PPD without the keyword is a PCL 5 printer's.
  bool pclxl = false;
  // MediaType and OutputBin: nullptr and the default where the job asks for plain paper and the
  // face-down bin without naming them, which every laser takes unasked.
  const MediaType* media_type = nullptr;
  OutputBin output_bin = OutputBin::printer_default;
};

// The options of a job: `copies` and `options` are the filter's fourth and fifth arguments,
// `ppd_path` the queue's PPD ($PPD), or nullptr. Options that the job leaves out take the PPD's
// defaults; without a PPD, the filter's own (Letter, 600 dpi, one side). Returns nothing, with
// `problem` set, for a copies argument that is not a count of 1 to 32767, page-ranges that are
// not a list of pages, or a PPD that cannot be read.
std::optional<PrintOptions> read_print_options(std::string_view title, const char* copies,
                                               const char* options, const char* ppd_path,
                                               std::string* problem);

// The conversion settings that print a job with these options: -compact (or -mono for a
// monochrome printer), -multipage, the page setup of the chosen paper and sides, and the job's
// title as the PJL job name. The pages of a `rendered` document are already the pages asked for,
// fitted to the sheet by the renderer; for a stream of images the settings select the pages, put a
// full-page render on its own paper (as -paper auto does) and size the others by print-scaling.
JobSettings conversion_settings(const PrintOptions& options, bool rendered);

}  // namespace ppm2pcl::cups
