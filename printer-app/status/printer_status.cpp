#include "status/printer_status.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <map>
#include <mutex>

#include "status/printer_alerts.h"
#include "status/snmp_session.h"

namespace ppm2pcl::printer_app {

namespace {

using Clock = std::chrono::steady_clock;

// How long an alert walk waits for each answer: a printer on the local network answers within
// milliseconds, and the client that asked waits too.
constexpr std::chrono::milliseconds snmp_answer_wait{700};
constexpr std::chrono::seconds least_between_asks{1};
constexpr std::chrono::seconds least_after_silence{30};

// The most supplies read: a colour laser has four toners, four drums, a waste box, a fuser
// and a transfer belt.
constexpr int most_supplies = 32;

struct Asked {
  bool asking = false;
  bool answered = false;
  Clock::time_point when{};
  pappl_preason_t reported = PAPPL_PREASON_NONE;
  std::map<pappl_preason_t, std::string> trays;  // the trays that the reasons of paper concern
};

std::mutex asked_lock;
std::map<int, Asked> asked;  // by printer id

bool network_scheme(const char* scheme) {
  for (const char* known : {"socket", "snmp", "ipp", "ipps"}) {
    if (std::strcmp(scheme, known) == 0) {
      return true;
    }
  }
  return false;
}

// Claims the printer's turn to be asked, or returns false where it is not yet due.
bool take_turn(int printer_id) {
  const std::lock_guard guard(asked_lock);
  Asked& last = asked[printer_id];
  const auto since = Clock::now() - last.when;
  if (last.asking || since < least_between_asks ||
      (!last.answered && last.when != Clock::time_point{} && since < least_after_silence)) {
    return false;
  }
  last.asking = true;
  return true;
}

void end_turn(int printer_id, bool answered) {
  const std::lock_guard guard(asked_lock);
  Asked& last = asked[printer_id];
  last.asking = false;
  last.answered = answered;
  last.when = Clock::now();
}

void report(pappl_printer_t* printer, pappl_preason_t reasons, std::vector<pappl_supply_t> supplies,
            std::map<pappl_preason_t, std::string> trays = {}) {
  {
    const std::lock_guard guard(asked_lock);
    Asked& last = asked[papplPrinterGetID(printer)];
    last.reported = reasons;
    last.trays = std::move(trays);
  }
  papplPrinterSetReasons(printer, reasons,
                         static_cast<pappl_preason_t>(PAPPL_PREASON_DEVICE_STATUS & ~reasons));
  if (supplies.empty()) {
    pappl_pr_driver_data_t driver{};
    papplPrinterGetDriverData(printer, &driver);
    supplies = unknown_toners(!(driver.color_supported & PAPPL_COLOR_MODE_COLOR));
  }
  papplPrinterSetSupplies(printer, static_cast<int>(supplies.size()), supplies.data());
}

// Asks the printer; returns whether it answered.
bool ask_printer(pappl_printer_t* printer) {
  const char* uri = papplPrinterGetDeviceURI(printer);
  const std::string device_uri = uri != nullptr ? uri : "";
  const std::string host = snmp_host_of(device_uri.c_str());
  std::vector<std::int64_t> alert_codes;
  std::map<pappl_preason_t, std::string> trays;
  if (!host.empty()) {
    SnmpSession session(host, snmp_answer_wait);
    const std::optional<std::vector<VarBind>> alerts = session.walk(alert_code_column);
    if (!alerts) {
      report(printer, PAPPL_PREASON_NONE, {});
      return false;
    }
    for (const VarBind& alert : *alerts) {
      if (alert.value.kind == SnmpValue::Kind::integer) {
        alert_codes.push_back(alert.value.number);
      }
    }
    // Which trays the alerts of paper concern, where there are any, for the printer's page.
    if ((reasons_of_alerts(alert_codes) & tray_reasons) != 0) {
      const std::optional<std::vector<VarBind>> inputs = session.walk(alert_group_index_column);
      const std::optional<std::vector<VarBind>> names = session.walk(input_name_column);
      trays = trays_of_alerts(alerts_of_rows(*alerts, inputs.value_or(std::vector<VarBind>{})),
                              names.value_or(std::vector<VarBind>{}));
    }
  }
  pappl_device_t* device = papplPrinterOpenDevice(printer);
  if (device == nullptr) {
    return true;  // a job has it: the next ask reads it
  }
  const pappl_preason_t state = papplDeviceGetStatus(device);
  std::vector<pappl_supply_t> supplies(most_supplies);
  const int count = papplDeviceGetSupplies(device, most_supplies, supplies.data());
  papplPrinterCloseDevice(printer);
  supplies.resize(static_cast<std::size_t>(std::clamp(count, 0, most_supplies)));
  report(printer,
         with_media_needed(static_cast<pappl_preason_t>((state | reasons_of_alerts(alert_codes)) &
                                                        PAPPL_PREASON_DEVICE_STATUS)),
         supplies, std::move(trays));
  // A printer on USB, or found by DNS-SD, that reported nothing is left alone for a while: PAPPL's
  // queries of a printer that does not answer hold its device for seconds.
  return !host.empty() || !supplies.empty() || state != PAPPL_PREASON_NONE;
}

}  // namespace

std::string trays_of_reason(int printer_id, pappl_preason_t reason) {
  const std::lock_guard guard(asked_lock);
  const auto found = asked.find(printer_id);
  if (found == asked.end()) {
    return "";
  }
  const auto trays = found->second.trays.find(reason);
  return trays != found->second.trays.end() ? trays->second : "";
}

bool reports_door_open(int printer_id) {
  const std::lock_guard guard(asked_lock);
  const auto found = asked.find(printer_id);
  return found != asked.end() && (found->second.reported & PAPPL_PREASON_DOOR_OPEN) != 0;
}

std::string snmp_host_of(const char* device_uri) {
  char scheme[32], user[256], host[256], resource[1024];
  int port = 0;
  if (device_uri == nullptr ||
      httpSeparateURI(HTTP_URI_CODING_ALL, device_uri, scheme, sizeof scheme, user, sizeof user,
                      host, sizeof host, &port, resource, sizeof resource) < HTTP_URI_STATUS_OK ||
      !network_scheme(scheme)) {
    return "";
  }
  return host;
}

std::vector<pappl_supply_t> unknown_toners(bool monochrome) {
  struct Toner {
    pappl_supply_color_t color;
    const char* description;
  };
  constexpr Toner toners[] = {{PAPPL_SUPPLY_COLOR_BLACK, "Black Toner"},
                              {PAPPL_SUPPLY_COLOR_CYAN, "Cyan Toner"},
                              {PAPPL_SUPPLY_COLOR_MAGENTA, "Magenta Toner"},
                              {PAPPL_SUPPLY_COLOR_YELLOW, "Yellow Toner"}};
  std::vector<pappl_supply_t> supplies;
  for (const Toner& toner : toners) {
    pappl_supply_t supply{};
    supply.color = toner.color;
    std::strncpy(supply.description, toner.description, sizeof supply.description - 1);
    supply.is_consumed = true;
    supply.level = -1;
    supply.type = PAPPL_SUPPLY_TYPE_TONER;
    supplies.push_back(supply);
    if (monochrome) {
      break;
    }
  }
  return supplies;
}

bool update_printer_status(pappl_printer_t* printer) {
  if (papplPrinterGetState(printer) != IPP_PSTATE_IDLE) {
    return true;  // what a job's printer says waits for the job's end
  }
  const int id = papplPrinterGetID(printer);
  if (!take_turn(id)) {
    return true;
  }
  end_turn(id, ask_printer(printer));
  return true;
}

}  // namespace ppm2pcl::printer_app
