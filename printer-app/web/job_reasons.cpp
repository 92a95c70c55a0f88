/*
 * Builds the text that says why a job ended and writes it as an extra table row.
 * write_job_reason() writes nothing for a job in another state or with an empty message. Escaping
 * comes last, after shown_job_message() has replaced the name, because the name would not match
 * text already escaped.
 */
#include "web/job_reasons.h"

namespace ppm2pcl::printer_app {

std::string shown_job_message(pappl_job_t* job, bool withhold_name) {
  const char* message = papplJobGetMessage(job);
  std::string shown;
  for (const char* letter = message != nullptr ? message : ""; *letter != '\0'; ++letter) {
    const auto byte = static_cast<unsigned char>(*letter);
    // Bytes from 0x80 up pass unchanged, so UTF-8 letters stay whole.
    shown += byte < 0x20 || byte == 0x7f ? ' ' : *letter;
  }
  // The name as the job holds it, not as papplJobGetName gives it to a page.
  ipp_attribute_t* attribute = papplJobGetAttribute(job, "job-name");
  const char* name = attribute != nullptr ? ippGetString(attribute, 0, nullptr) : nullptr;
  if (withhold_name && name != nullptr && *name != '\0') {
    const std::string whole = name;
    // The search goes on 8 characters later, past the "withheld" just written; otherwise a job
    // named "held" would be found inside it again without end.
    for (std::size_t at = shown.find(whole); at != std::string::npos;
         at = shown.find(whole, at + 8)) {
      shown.replace(at, whole.size(), "withheld");
    }
  }
  return shown;
}

void write_job_reason(pappl_client_t* client, pappl_job_t* job, bool withhold_name) {
  const ipp_jstate_t state = papplJobGetState(job);
  if (state != IPP_JSTATE_ABORTED && state != IPP_JSTATE_CANCELED) {
    return;
  }
  const std::string message = shown_job_message(job, withhold_name);
  if (message.empty()) {
    return;
  }
  papplClientHTMLPrintf(client,
                        "              <tr class=\"job-reason\"><td></td><td colspan=\"5\">%s: ",
                        state == IPP_JSTATE_ABORTED ? "Aborted" : "Cancelled");
  papplClientHTMLEscape(client, message.c_str(), message.size());
  papplClientHTMLPuts(client, "</td></tr>\n");
}

}  // namespace ppm2pcl::printer_app
