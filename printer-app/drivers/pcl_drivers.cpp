/*
 * Describes a generic PCL laser to PAPPL and chooses the driver for a device that was found.
 * fill_driver_data copies the shared tables of media, trays and paper types into PAPPL's
 * structure, loads every tray with letter paper and ends with driver_data_is_valid, so its result
 * is that check's. pick_driver works apart from them: it reads the command set and the model out
 * of the device ID and looks for the row of printer_drivers that matches both.
 */
#include "drivers/pcl_drivers.h"

#include <cstring>
#include <string_view>

#include "drivers/panel_message.h"
#include "drivers/printer_icons.h"
#include "drivers/printer_papers.h"
#include "drivers/raster_pages.h"
#include "drivers/test_page.h"
#include "letter_case.h"
#include "pcl/paper_handling.h"
#include "status/printer_status.h"

namespace ppm2pcl::printer_app {

namespace {

// Compares whole names, case included. Null entries are skipped, since strcmp cannot take them;
// `value` itself must not be null.
bool listed(const char* value, const char* const* list, int count) {
  for (int index = 0; index < count; ++index) {
    if (list[index] != nullptr && std::strcmp(list[index], value) == 0) {
      return true;
    }
  }
  return false;
}

}  // namespace

bool fill_driver_data(pappl_pr_driver_data_t* data, const PrinterDriver& driver,
                      std::string* problem) {
  const bool monochrome = driver.monochrome;
  data->rstartjob_cb = start_raster_job;
  data->rstartpage_cb = start_raster_page;
  data->rwriteline_cb = write_raster_line;
  data->rendpage_cb = end_raster_page;
  data->rendjob_cb = end_raster_job;
  data->printfile_cb = print_native_file;
  data->identify_cb = identify_printer;
  data->status_cb = update_printer_status;
  data->has_supplies = true;
  data->testpage_cb = write_test_page;
  data->identify_supported = PAPPL_IDENTIFY_ACTIONS_DISPLAY;
  data->identify_default = PAPPL_IDENTIFY_ACTIONS_DISPLAY;
  data->format = native_format;
  // strncpy writes no end mark when the text fills its limit. The last byte is left alone and
  // stays zero because the structure was cleared beforehand.
  std::strncpy(data->make_and_model, driver.description, sizeof data->make_and_model - 1);
  data->ppm = 20;
  data->ppm_color = monochrome ? 0 : 20;
  data->kind = PAPPL_KIND_DOCUMENT;
  for (std::size_t index = 0; index < 3; ++index) {
    data->icons[index].data = printer_icons[index].data;
    data->icons[index].datalen = printer_icons[index].size;
  }
  if (monochrome) {
    // Grey and colour come as they are and are dithered by the conversion.
    data->color_supported = PAPPL_COLOR_MODE_MONOCHROME;
    data->color_default = PAPPL_COLOR_MODE_MONOCHROME;
    data->raster_types = static_cast<pappl_raster_type_t>(PAPPL_PWG_RASTER_TYPE_BLACK_1 |
                                                          PAPPL_PWG_RASTER_TYPE_SGRAY_8 |
                                                          PAPPL_PWG_RASTER_TYPE_SRGB_8);
  } else {
    data->color_supported = static_cast<pappl_color_mode_t>(
        PAPPL_COLOR_MODE_AUTO | PAPPL_COLOR_MODE_COLOR | PAPPL_COLOR_MODE_MONOCHROME);
    data->color_default = PAPPL_COLOR_MODE_AUTO;
    data->raster_types = static_cast<pappl_raster_type_t>(PAPPL_PWG_RASTER_TYPE_SRGB_8 |
                                                          PAPPL_PWG_RASTER_TYPE_SGRAY_8);
  }
  data->duplex = PAPPL_DUPLEX_NORMAL;
  data->sides_supported = static_cast<pappl_sides_t>(
      PAPPL_SIDES_ONE_SIDED | PAPPL_SIDES_TWO_SIDED_LONG_EDGE | PAPPL_SIDES_TWO_SIDED_SHORT_EDGE);
  data->sides_default = PAPPL_SIDES_ONE_SIDED;
  data->quality_default = IPP_QUALITY_NORMAL;
  data->scaling_default = PAPPL_SCALING_AUTO;
  // Draft is the first resolution, normal the middle one and high the last.
  data->num_resolution = 2;
  // Both directions get the same value, so the pixels are square. The default of 600 must be one
  // of the listed resolutions.
  data->x_resolution[0] = data->y_resolution[0] = 300;
  data->x_resolution[1] = data->y_resolution[1] = 600;
  data->x_default = data->y_default = 600;
  data->left_right = printer_margin;
  data->bottom_top = printer_margin;
  data->num_media = 0;
  // Only the pointers are stored: the names are literals in constant tables, so they outlive
  // `data`. The count doubles as the next free index, and the table must not have more rows than
  // the array has places.
  for (const Medium& medium : printer_media) {
    data->media[data->num_media++] = medium.pwg_name;
  }
  data->num_source = 0;
  for (const Tray& tray : printer_trays) {
    data->source[data->num_source++] = tray.pwg_name;
  }
  // The kinds of paper that PCL 5 selects, plain paper first, and the two bins of a laser.
  data->num_type = 0;
  for (const MediaType& type : media_types) {
    data->type[data->num_type++] = type.keyword;
  }
  data->num_bin = 2;
  data->bin[0] = "face-down";
  data->bin[1] = "face-up";
  // An index into `bin`, not a count: 0 is face-down.
  data->bin_default = 0;
  // Needs the source list filled first. fill_medium also sets the type to plain_paper, so
  // media_types has to contain "stationery" or the check at the end fails.
  for (int index = 0; index < data->num_source; ++index) {
    fill_medium(data->media_ready[index], "na_letter_8.5x11in", data->source[index]);
  }
  // A copy of the first tray's medium, letter in tray-1, so it has to follow the loop.
  data->media_default = data->media_ready[0];
  return driver_data_is_valid(*data, problem);
}

// Stops at the first failure and writes `problem` only then, so the pointer must be valid and its
// text means nothing after a true result.
bool driver_data_is_valid(const pappl_pr_driver_data_t& data, std::string* problem) {
  if (data.ppm <= 0) {
    *problem = "pages-per-minute is not set";
    return false;
  }
  if (data.raster_types == 0) {
    *problem = "no raster type is set";
    return false;
  }
  // Without this, a list of no sources would pass, as the loop below would have nothing to look
  // at.
  if (data.num_type < 1 || data.num_source < 1) {
    *problem = "the media need at least one type and one source";
    return false;
  }
  for (int index = 0; index < data.num_source; ++index) {
    const pappl_media_col_t& ready = data.media_ready[index];
    // Counted from 1 for the reader: index 0 is reported as "ready medium 1".
    const std::string which = "ready medium " + std::to_string(index + 1);
    if (!listed(ready.source, data.source, data.num_source)) {
      *problem = which + " has the source \"" + ready.source + "\", which is not a tray";
      return false;
    }
    if (!listed(ready.type, data.type, data.num_type)) {
      *problem = which + " has the type \"" + ready.type + "\", which is not a media type";
      return false;
    }
    if (!listed(ready.size_name, data.media, data.num_media)) {
      *problem = which + " has the size \"" + ready.size_name + "\", which is not a medium";
      return false;
    }
    // Equal margins pass: fill_medium gives 423 on each side, and the printer's own margins are
    // 423 too.
    if (ready.left_margin < data.left_right || ready.right_margin < data.left_right ||
        ready.top_margin < data.bottom_top || ready.bottom_margin < data.bottom_top) {
      *problem = which + " has margins smaller than the printer's";
      return false;
    }
  }
  return true;
}

const char* pick_driver(const char*, const char*, const char* device_id, void*) {
  if (device_id == nullptr) {
    return nullptr;
  }
  cups_option_t* pairs = nullptr;
  // The values that cupsGetOption returns below point into `pairs`, which has to live until the
  // last of them is read.
  const int count = papplDeviceParseID(device_id, &pairs);
  // The long key is tried first and the short one only where it is absent; the model is looked up
  // the same way.
  const char* commands = cupsGetOption("COMMAND SET", count, pairs);
  if (commands == nullptr) {
    commands = cupsGetOption("CMD", count, pairs);
  }
  const char* model = cupsGetOption("MODEL", count, pairs);
  if (model == nullptr) {
    model = cupsGetOption("MDL", count, pairs);
  }
  // PCL XL is named PCLXL or PCL6 (PCL 6); any other PCL is the PCL 5 family's.
  bool pcl5 = false;
  bool pclxl = false;
  // Takes one command per round and ends when nothing is left, at once for an ID without a command
  // set. With no comma left, substr takes the whole rest and the last line empties it.
  for (std::string_view rest = commands != nullptr ? commands : ""; !rest.empty();) {
    const std::size_t comma = rest.find(',');
    std::string_view command = rest.substr(0, comma);
    // Spaces around a name are cut, so that "PJL, PCLXL" gives "PCLXL" and not " PCLXL", which
    // would match nothing.
    while (!command.empty() && command.front() == ' ') {
      command.remove_prefix(1);
    }
    while (!command.empty() && command.back() == ' ') {
      command.remove_suffix(1);
    }
    const bool xl = equal_ignoring_case(command, "pclxl") || equal_ignoring_case(command, "pcl6") ||
                    equal_ignoring_case(command, "pcl 6");
    pclxl = pclxl || xl;
    // The XL names begin with "pcl" as well, so they are ruled out first. "PCL5e" sets pcl5,
    // "PCL6" sets only pclxl, and "PJL" sets neither.
    pcl5 = pcl5 || (!xl && command.size() >= 3 && equal_ignoring_case(command.substr(0, 3), "pcl"));
    rest = comma == std::string_view::npos ? std::string_view() : rest.substr(comma + 1);
  }
  // A copy, in lower case for the search below; a missing model becomes an empty text and so
  // counts as monochrome.
  std::string lower = model != nullptr ? model : "";
  for (char& letter : lower) {
    // The cast matters: tolower is undefined for a negative char, which a byte above 127 can be.
    letter = static_cast<char>(std::tolower(static_cast<unsigned char>(letter)));
  }
  const bool colour =
      lower.find("color") != std::string::npos || lower.find("colour") != std::string::npos;
  // Neither `commands` nor `model` may be used from here on; the flags and `lower` hold what is
  // still needed.
  cupsFreeOptions(count, pairs);
  if (!pcl5 && !pclxl) {
    return nullptr;
  }
  // A printer that speaks both keeps PCL 5.
  for (const PrinterDriver& driver : printer_drivers) {
    // Both tests must hold. For the model "Color Laser" with "PJL,PCLXL", colour is true and pcl5
    // false, so the row needs monochrome false and pclxl true. With "PCL5c,PCLXL", pcl5 is true
    // and the row needs pclxl false.
    if (driver.monochrome != colour && driver.pclxl == !pcl5) {
      return driver.name;
    }
  }
  // Reached where the table has no row for this pair of colour and language.
  return nullptr;
}

}  // namespace ppm2pcl::printer_app
