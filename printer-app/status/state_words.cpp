/*
 * Puts a printer's state and its set of reason bits into English. state_words() looks at the state
 * alone; reason_sentences() goes through a fixed table, takes the entries whose bit is set and
 * asks trays_of_reason() which trays each concerns. The table's order is the order of the
 * sentences, and a bit without an entry gives none.
 */
#include "status/state_words.h"

#include <cctype>

#include "status/printer_status.h"

namespace ppm2pcl::printer_app {

namespace {

struct ReasonWords {
  pappl_preason_t reason;
  const char* words;       // where no tray is named
  const char* tray_words;  // after the trays' names, where a reason of paper names them
};

// The tray words start with a space because they are joined directly to "is" or "are".
constexpr ReasonWords reason_words[] = {
    {PAPPL_PREASON_OTHER, "The printer reports a problem.", nullptr},
    {PAPPL_PREASON_COVER_OPEN, "A cover is open.", nullptr},
    {PAPPL_PREASON_INPUT_TRAY_MISSING, "A tray is missing.", " missing."},
    {PAPPL_PREASON_MARKER_SUPPLY_EMPTY, "The drum or developer is at its end.", nullptr},
    {PAPPL_PREASON_MARKER_SUPPLY_LOW, "The drum or developer is near its end.", nullptr},
    {PAPPL_PREASON_MARKER_WASTE_ALMOST_FULL, "The waste toner box is almost full.", nullptr},
    {PAPPL_PREASON_MARKER_WASTE_FULL, "The waste toner box is full.", nullptr},
    {PAPPL_PREASON_MEDIA_EMPTY, "A tray is out of paper.", " out of paper."},
    {PAPPL_PREASON_MEDIA_JAM, "Paper is jammed.", nullptr},
    {PAPPL_PREASON_MEDIA_LOW, "A tray is low on paper.", " low on paper."},
    {PAPPL_PREASON_MEDIA_NEEDED, "The printer needs paper.", nullptr},
    {PAPPL_PREASON_OFFLINE, "The printer is not answering.", nullptr},
    {PAPPL_PREASON_SPOOL_AREA_FULL, "The spool is full.", nullptr},
    {PAPPL_PREASON_TONER_EMPTY, "Toner is empty.", nullptr},
    {PAPPL_PREASON_TONER_LOW, "Toner is low.", nullptr},
    {PAPPL_PREASON_DOOR_OPEN, "A door is open.", nullptr},
    {PAPPL_PREASON_IDENTIFY_PRINTER_REQUESTED, "The printer was asked to identify itself.",
     nullptr},
};

}  // namespace

std::string state_words(ipp_pstate_t state) {
  switch (state) {
    case IPP_PSTATE_PROCESSING:
      return "Printing";
    case IPP_PSTATE_STOPPED:
      return "Stopped";
    // Any value other than the two above reads as idle.
    default:
      return "Idle";
  }
}

std::vector<std::string> reason_sentences(pappl_printer_t* printer) {
  const pappl_preason_t reasons = papplPrinterGetReasons(printer);
  std::vector<std::string> sentences;
  for (const ReasonWords& words : reason_words) {
    if ((reasons & words.reason) == 0) {
      continue;
    }
    const std::string trays = trays_of_reason(papplPrinterGetID(printer), words.reason);
    if (trays.empty()) {
      sentences.emplace_back(words.words);
    } else if (words.reason == PAPPL_PREASON_MEDIA_NEEDED) {
      // Here the trays come at the end of the sentence, which tray_words cannot express.
      sentences.push_back("The printer needs paper in " + trays + ".");
    } else if (words.tray_words != nullptr) {
      // A comma and a space mean more than one name: "tray 1, tray 2" gives "Tray 1, tray 2 are
      // out of paper."
      const bool several = trays.find(", ") != std::string::npos;
      std::string sentence = trays;
      // The cast matters for bytes above 0x7f, for which toupper is undefined where char is
      // signed.
      sentence[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(sentence[0])));
      sentences.push_back(sentence + (several ? " are" : " is") + words.tray_words);
    } else {
      // Trays are known, but this reason has no wording for them, so they are left out.
      sentences.emplace_back(words.words);
    }
  }
  return sentences;
}

}  // namespace ppm2pcl::printer_app
