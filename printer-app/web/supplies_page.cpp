/*
 * Serves a page with a table of the printer's supplies, each with a meter and its level in words.
 * serve_supplies_page() registers show_supplies() with the printer as its data, and PAPPL calls
 * that for each request, so the levels are read anew each time. Meter and words both use
 * fullness(), so they agree.
 */
#include "web/supplies_page.h"

#include <algorithm>
#include <vector>

namespace ppm2pcl::printer_app {

namespace {

// Both the size of the buffer and the limit given to PAPPL; supplies beyond it are not shown.
constexpr int most_supplies = 32;

bool is_waste(const pappl_supply_t& supply) {
  return supply.type == PAPPL_SUPPLY_TYPE_WASTE_TONER || supply.type == PAPPL_SUPPLY_TYPE_WASTE_INK;
}

// How full a supply is, where its level is known: a waste box's level is the room left in it.
int fullness(const pappl_supply_t& supply) {
  // A waste box at 30 is 70 full, while toner at 30 stays 30. The clamp would turn a negative
  // level, which means unknown, into 0, so callers test for that first.
  const int level = std::clamp(supply.level, 0, 100);
  return is_waste(supply) ? 100 - level : level;
}

bool show_supplies(pappl_client_t* client, void* data) {
  auto* printer = static_cast<pappl_printer_t*>(data);
  std::vector<pappl_supply_t> supplies(most_supplies);
  // The loop below indexes by this count, so it is held within the buffer.
  const int count = std::clamp(papplPrinterGetSupplies(printer, most_supplies, supplies.data()), 0,
                               most_supplies);
  papplClientHTMLPrinterHeader(client, printer, "Supplies", 0, nullptr, nullptr);
  papplClientHTMLPuts(client,
                      "        <div class=\"col-12\">\n"
                      "          <table class=\"list\" summary=\"Supplies\" id=\"supplies\">\n"
                      "            <thead><tr><th>Supply</th><th></th><th>Level</th></tr></thead>\n"
                      "            <tbody>\n");
  for (int index = 0; index < count; ++index) {
    const pappl_supply_t& supply = supplies[static_cast<std::size_t>(index)];
    const std::string words = level_words(supply);
    papplClientHTMLPuts(client, "              <tr><th>");
    papplClientHTMLEscape(client, supply.description, 0);
    papplClientHTMLPuts(client, "</th><td>");
    if (supply.level >= 0) {
      papplClientHTMLPrintf(client, "<meter min=\"0\" max=\"100\" value=\"%d\"></meter>",
                            fullness(supply));
    }
    papplClientHTMLPrintf(client, "</td><td class=\"level\">%s</td></tr>\n", words.c_str());
  }
  papplClientHTMLPuts(client,
                      "            </tbody>\n"
                      "          </table>\n"
                      "        </div>\n");
  papplClientHTMLPrinterFooter(client);
  return true;
}

}  // namespace

std::string level_words(const pappl_supply_t& supply) {
  if (supply.level < 0) {
    return "unknown";
  }
  return std::to_string(fullness(supply)) + (is_waste(supply) ? "% full" : "%");
}

void serve_supplies_page(pappl_printer_t* printer) {
  char path[256];
  if (papplPrinterGetPath(printer, "supplies", path, sizeof path) == nullptr) {
    return;
  }
  pappl_system_t* system = papplPrinterGetSystem(printer);
  // Removing the path first lets a repeated call replace the page. The callback keeps the bare
  // printer pointer, which must stay valid while the resource is registered.
  papplSystemRemoveResource(system, path);
  papplSystemAddResourceCallback(system, path, "text/html", show_supplies, printer);
}

}  // namespace ppm2pcl::printer_app
