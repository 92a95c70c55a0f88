#include "pcl/pclxl_page_setup.h"

#include <cstring>

namespace ppm2pcl::pclxl {

namespace {

struct NamedMediaSize {
  const char* paper;
  std::uint8_t media_size;
};

constexpr NamedMediaSize media_sizes[] = {
    {"letter", 0}, {"legal", 1},   {"a4", 2}, {"executive", 3}, {"ledger", 4}, {"a3", 5},
    {"com10", 6},  {"monarch", 7}, {"c5", 8}, {"dl", 9},        {"b5", 13},
};

// ESC&l#H's trays, each with MediaSource's name for it: 1 the upper tray, 2 manual feed, 3
// manual envelope feed, 4 the lower tray, 5 the third, 6 the envelope feeder, 7 automatic
// selection, 8 the multipurpose tray.
constexpr std::uint8_t media_sources[] = {0, 4, 2, 2, 5, 7, 6, 1, 3};

}  // namespace

std::uint8_t media_size_of(const Paper& paper) {
  for (const NamedMediaSize& size : media_sizes) {
    if (std::strcmp(size.paper, paper.name) == 0) {
      return size.media_size;
    }
  }
  return 0;
}

std::optional<std::uint8_t> media_source_of(int paper_source) {
  if (paper_source <= 0 || paper_source >= static_cast<int>(std::size(media_sources))) {
    return std::nullopt;
  }
  return media_sources[paper_source];
}

std::string media_type_name(const MediaType& type) {
  // PCL 5 numbers plain paper and transparencies; PCL XL names every kind.
  if (type.pcl_name != nullptr) {
    return type.pcl_name;
  }
  return type.pcl_number == 4 ? "Transparency" : "Plain";
}

PageStart page_start(const JobSettings& settings, const PagePlacement& placement, DuplexSide side) {
  PageStart page;
  page.media_size = media_size_of(*placement.paper);
  page.orientation = placement.landscape ? Orientation::landscape : Orientation::portrait;
  page.media_source = media_source_of(settings.paper_source);
  if (settings.media_type != nullptr) {
    page.media_type = media_type_name(*settings.media_type);
  }
  // MediaDestination numbers the face-down and the face-up bins as ESC&l#G does.
  if (settings.output_bin != OutputBin::printer_default) {
    page.media_destination = static_cast<std::uint8_t>(settings.output_bin);
  }
  if (settings.duplex != Duplex::none) {
    // PCL XL names the binding in the page's own orientation: the long edge of a portrait page
    // is its vertical one, of a landscape page its horizontal one.
    const bool long_edge = settings.duplex == Duplex::long_edge;
    page.duplex =
        long_edge != placement.landscape ? DuplexBinding::vertical : DuplexBinding::horizontal;
    page.side = side;
  }
  return page;
}

}  // namespace ppm2pcl::pclxl
