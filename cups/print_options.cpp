/*
 * Turns a job's copies argument, option text and PPD into PrintOptions, and those into the
 * JobSettings of the conversion. Reading starts from the defaults in PrintOptions and overwrites a
 * field only where a choice is found and understood, so an unknown paper or resolution leaves
 * Letter or 600 dpi standing. Bad copies, bad page ranges and an unreadable PPD end the reading
 * with a problem text instead. With a PPD, the job's options are marked in it first and most
 * choices are then read back from the marks; the rest come straight from the parsed options.
 */
#include "print_options.h"

#include <cups/cups.h>
#include <cups/ppd.h>

#include <charconv>
#include <memory>

#include "letter_case.h"
#include "pcl/pjl_job.h"

namespace ppm2pcl::cups {

namespace {

constexpr int most_copies = 32767;  // the most that ESC&l#X takes

// cupsFreeOptions needs the number of options as well as the array, so the deleter carries the
// count.
struct OptionsDeleter {
  int count;
  void operator()(cups_option_t* options) const { cupsFreeOptions(count, options); }
};

struct PpdCloser {
  void operator()(ppd_file_t* ppd) const { ppdClose(ppd); }
};

// An absent option (nullptr) is not false, so leaving out Collate does not turn collating off.
bool is_false(const char* value) {
  return value != nullptr &&
         (equal_ignoring_case(value, "false") || equal_ignoring_case(value, "no") ||
          equal_ignoring_case(value, "off"));
}

// The choice of `option`: what the job marked, or the PPD's default, or the job's option itself
// where there is no PPD.
const char* chosen(ppd_file_t* ppd, const char* option, int count, cups_option_t* options) {
  if (ppd != nullptr) {
    const ppd_choice_t* choice = ppdFindMarkedChoice(ppd, option);
    // Nothing is marked where the PPD lacks the option; callers take nullptr as "keep the
    // default". The text belongs to the PPD, or below to the parsed options, and is valid only as
    // long as they are.
    return choice != nullptr ? choice->choice : nullptr;
  }
  return cupsGetOption(option, count, options);
}

}  // namespace

const PpdPaper* find_ppd_paper(std::string_view keyword) {
  // Each call of equal_ignoring_case in these functions gives its second text in lower case, so
  // the keyword is lowered to keep to that: "A4" is looked up as "a4".
  std::string lower(keyword);
  for (char& letter : lower) {
    letter = static_cast<char>(std::tolower(static_cast<unsigned char>(letter)));
  }
  for (const PpdPaper& paper : ppd_papers) {
    if (equal_ignoring_case(paper.keyword, lower)) {
      // Points into the constant table, so the result outlives the PPD and the options that named
      // it.
      return &paper;
    }
  }
  return nullptr;
}

std::optional<PrintOptions> read_print_options(std::string_view title, const char* copies,
                                               const char* options, const char* ppd_path,
                                               std::string* problem) {
  PrintOptions print;
  print.title = std::string(title);
  const std::string_view copies_text = copies != nullptr ? copies : "";
  const auto [end, error] =
      std::from_chars(copies_text.data(), copies_text.data() + copies_text.size(), print.copies);
  // The whole text must be the number: "2x" stops before its end, "" and "+2" do not parse, and a
  // number too large for an int sets the error.
  if (error != std::errc{} || end != copies_text.data() + copies_text.size() || print.copies < 1 ||
      print.copies > most_copies) {
    *problem = "copies must be a count of 1 to 32767, not \"" + std::string(copies_text) + "\"";
    return std::nullopt;
  }

  cups_option_t* parsed = nullptr;
  const int count = cupsParseOptions(options != nullptr ? options : "", 0, &parsed);
  // Owns the array from here on, so that every return below frees it; `parsed` stays in use as a
  // plain pointer.
  const std::unique_ptr<cups_option_t, OptionsDeleter> owned_options(parsed, {count});
  std::unique_ptr<ppd_file_t, PpdCloser> ppd;
  if (ppd_path != nullptr && *ppd_path != '\0') {
    ppd.reset(ppdOpenFile(ppd_path));
    if (!ppd) {
      int line = 0;
      const ppd_status_t status = ppdLastError(&line);
      *problem = std::string(ppd_path) + ": " + ppdErrorString(status) + " on line " +
                 std::to_string(line);
      return std::nullopt;
    }
    // The defaults first, then the job's choices; CUPS's own names (media=A4,
    // sides=two-sided-long-edge) mark the PPD's options too.
    ppdMarkDefaults(ppd.get());
    cupsMarkOptions(ppd.get(), count, parsed);
    // Without a PPD both mono and pclxl stay false, which gives a color PCL 5 job.
    print.mono = ppd->color_device == 0;
    const ppd_attr_t* language = ppdFindAttr(ppd.get(), "ppm2pclLanguage", nullptr);
    print.pclxl = language != nullptr && language->value != nullptr &&
                  std::string_view(language->value) == "PCLXL";
  }

  if (const char* size = chosen(ppd.get(), "PageSize", count, parsed)) {
    if (const PpdPaper* paper = find_ppd_paper(size)) {
      print.paper = paper;
    }
  }
  if (const char* resolution = chosen(ppd.get(), "Resolution", count, parsed)) {
    const std::string_view text = resolution;
    // Only the start is compared, so "600dpi" and "600x600dpi" both give 600.
    if (text.starts_with("300")) {
      print.resolution = 300;
    } else if (text.starts_with("600")) {
      print.resolution = 600;
    }
  }
  if (const char* duplex = chosen(ppd.get(), "Duplex", count, parsed)) {
    if (equal_ignoring_case(duplex, "duplexnotumble")) {
      print.duplex = Duplex::long_edge;
    } else if (equal_ignoring_case(duplex, "duplextumble")) {
      print.duplex = Duplex::short_edge;
    }
  }
  // IPP's names (media-type=labels, output-bin=face-up), as the PPD's options, where the job
  // names them; otherwise the PPD's choice.
  const auto named_or_chosen = [&](const char* ipp_name, const char* ppd_option, bool* named) {
    // The IPP name wins over the PPD's option name where the job gives both. `named` tells a
    // choice the job made from one that is only the PPD's default.
    const char* value = cupsGetOption(ipp_name, count, parsed);
    if (value == nullptr) {
      value = cupsGetOption(ppd_option, count, parsed);
    }
    *named = value != nullptr;
    return value != nullptr ? value : chosen(ppd.get(), ppd_option, count, parsed);
  };
  bool named = false;
  if (const char* type = named_or_chosen("media-type", "MediaType", &named)) {
    print.media_type = media_type_to_send(type, named);
  }
  if (const char* bin = named_or_chosen("output-bin", "OutputBin", &named)) {
    print.output_bin = output_bin_to_send(bin, named);
  }
  if (const char* ranges = cupsGetOption("page-ranges", count, parsed)) {
    std::optional<std::vector<PageRange>> pages = parse_page_ranges(ranges);
    if (!pages) {
      *problem = "page-ranges must list pages and ranges of pages such as 1,3,5-7, not \"" +
                 std::string(ranges) + "\"";
      return std::nullopt;
    }
    print.page_ranges = std::move(*pages);
  }
  // Given with any value but false, no or off, it asks for fitting. print-scaling is read after it
  // and so wins: fit-to-page with print-scaling=none ends as none.
  const char* fit_to_page = cupsGetOption("fit-to-page", count, parsed);
  if (fit_to_page != nullptr && !is_false(fit_to_page)) {
    print.scaling = Scaling::fit;
  }
  if (const char* scaling = cupsGetOption("print-scaling", count, parsed)) {
    const std::string_view choice = scaling;
    if (choice == "fit" || choice == "fill") {
      print.scaling = Scaling::fit;
    } else if (choice == "none") {
      print.scaling = Scaling::none;
    } else if (choice == "auto" || choice == "auto-fit") {
      print.scaling = Scaling::automatic;
    }
  }
  const char* handling = cupsGetOption("multiple-document-handling", count, parsed);
  // Any one of the three is enough to turn collating off, and none turns it back on: Collate=true
  // does not undo separate-documents-uncollated-copies.
  if (is_false(cupsGetOption("Collate", count, parsed)) ||
      is_false(cupsGetOption("collate", count, parsed)) ||
      (handling != nullptr &&
       std::string_view(handling) == "separate-documents-uncollated-copies")) {
    print.collate = false;
  }
  return print;
}

JobSettings conversion_settings(const PrintOptions& options, bool rendered) {
  JobSettings settings;
  // For a rendered document these stay at their JobSettings defaults: selecting the pages or
  // fitting them here would do the renderer's work a second time.
  if (!rendered) {
    settings.page_ranges = options.page_ranges;
    settings.fit = options.scaling != Scaling::none;
    settings.fit_larger_only = options.scaling == Scaling::automatic;
    // A full-page render of one of the papers goes on that paper, as -paper auto puts it;
    // any other image on the job's.
    settings.paper_auto = true;
  }
  settings.resolution = options.resolution;
  settings.compact = !options.mono;
  settings.mono = options.mono;
  settings.pclxl = options.pclxl;
  settings.multipage = true;
  settings.paper = find_paper(options.paper->paper);
  settings.duplex = options.duplex;
  settings.media_type = options.media_type;
  settings.output_bin = options.output_bin;
  // Only one of the two counts is set, or the copies would multiply. Three copies of a two-page
  // document come out as 1 2 1 2 1 2 with document_copies, and as 1 1 1 2 2 2 with copies.
  if (options.copies > 1) {
    if (options.collate) {
      settings.document_copies = options.copies;
    } else {
      settings.copies = options.copies;
    }
  }
  settings.job_name = harmless_job_name(options.title);
  return settings;
}

}  // namespace ppm2pcl::cups
