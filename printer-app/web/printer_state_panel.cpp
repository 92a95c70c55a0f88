/*
 * Writes one block of HTML with the printer's state and, below it, its reasons as a list, or a
 * single line where there are none. Fixed markup is sent as it stands, while the words from
 * state_words() and reason_sentences() go through write_escaped(). The pieces are sent in page
 * order, so each opening tag relies on a later call to close it.
 */
#include "web/printer_state_panel.h"

#include <string>
#include <vector>

#include "status/state_words.h"

namespace ppm2pcl::printer_app {

namespace {

void write_escaped(pappl_client_t* client, const std::string& text) {
  papplClientHTMLEscape(client, text.c_str(), text.size());
}

}  // namespace

void write_state_panel(pappl_client_t* client, pappl_printer_t* printer) {
  const std::vector<std::string> reasons = reason_sentences(printer);
  papplClientHTMLPuts(client,
                      "      <div class=\"row\">\n"
                      "        <div class=\"col-12\" id=\"printer-state\">\n"
                      "          <h2 class=\"title\">State</h2>\n"
                      "          <p class=\"state\">");
  write_escaped(client, state_words(papplPrinterGetState(printer)));
  papplClientHTMLPuts(client, "</p>\n");
  if (reasons.empty()) {
    papplClientHTMLPuts(client, "          <p class=\"reasons\">Nothing to report.</p>\n");
  } else {
    papplClientHTMLPuts(client, "          <ul class=\"reasons\">\n");
    for (const std::string& reason : reasons) {
      papplClientHTMLPuts(client, "            <li>");
      // A sentence may contain tray names, which are not fixed text, hence the escaping.
      write_escaped(client, reason);
      papplClientHTMLPuts(client, "</li>\n");
    }
    papplClientHTMLPuts(client, "          </ul>\n");
  }
  papplClientHTMLPuts(client,
                      "        </div>\n"
                      "      </div>\n");
}

}  // namespace ppm2pcl::printer_app
