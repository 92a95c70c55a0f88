// What the printer application says of a printer's state and supplies: a socket printer on
// 127.0.0.3 whose SNMP agent, on port 161 there, is the test's own and answers the Printer MIB
// of a colour laser. (The other tests' printers are on 127.0.0.1, which the agent leaves alone.) A
// screenshot of the supplies page is left in the test's output folder.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <iostream>
#include <memory>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include "support/browser.h"
#include "support/printer_app_server.h"
#include "support/snmp_agent.h"

namespace ppm2pcl {
namespace {

using testing::Oid;
using testing::snmp_integer;
using testing::snmp_octets;

// The Printer MIB's tables, indexed by the printer's device 1.
Oid row(Oid column, std::uint32_t index) {
  column.insert(column.end(), {1, index});
  return column;
}
const Oid supplies_entry{1, 3, 6, 1, 2, 1, 43, 11, 1, 1};
const Oid colorant_value{1, 3, 6, 1, 2, 1, 43, 12, 1, 1, 4};
const Oid alert_table{1, 3, 6, 1, 2, 1, 43, 18, 1, 1};
const Oid detected_error_state{1, 3, 6, 1, 2, 1, 25, 3, 5, 1, 2, 1};

Oid column(const Oid& entry, std::uint32_t number) {
  Oid name = entry;
  name.push_back(number);
  return name;
}

struct Supply {
  const char* description;
  int supply_class;  // 3 is consumed, 4 a receptacle that fills
  int type;          // PrtMarkerSuppliesTypeTC: 3 toner, 4 waste toner, 9 the drum (opc)
  int colorant;      // an index of the colorant table, 0 for none
  int level;         // of a capacity of 100
};

// A colour laser's four toners, its drum and its waste toner box.
void answer_as_colour_laser(testing::SnmpAgent& agent, const std::vector<Supply>& supplies) {
  agent.set(detected_error_state, snmp_octets(std::string(2, '\0')));
  agent.set({1, 3, 6, 1, 2, 1, 43, 5, 1, 1, 2, 1}, snmp_integer(1));       // localization 1
  agent.set({1, 3, 6, 1, 2, 1, 43, 7, 1, 1, 4, 1, 1}, snmp_integer(106));  // in UTF-8
  const char* colorants[] = {"black", "cyan", "magenta", "yellow"};
  for (std::uint32_t index = 1; index <= 4; ++index) {
    agent.set(row(colorant_value, index), snmp_octets(colorants[index - 1]));
  }
  for (std::uint32_t index = 1; index <= supplies.size(); ++index) {
    const Supply& supply = supplies[index - 1];
    agent.set(row(column(supplies_entry, 1), index), snmp_integer(index));
    agent.set(row(column(supplies_entry, 2), index), snmp_integer(1));
    agent.set(row(column(supplies_entry, 3), index), snmp_integer(supply.colorant));
    agent.set(row(column(supplies_entry, 4), index), snmp_integer(supply.supply_class));
    agent.set(row(column(supplies_entry, 5), index), snmp_integer(supply.type));
    agent.set(row(column(supplies_entry, 6), index), snmp_octets(supply.description));
    agent.set(row(column(supplies_entry, 7), index), snmp_integer(19));  // percent
    agent.set(row(column(supplies_entry, 8), index), snmp_integer(100));
    agent.set(row(column(supplies_entry, 9), index), snmp_integer(supply.level));
  }
}

// An alert of the alert table: its severity, group and code (PrtAlertCodeTC), and for an alert of
// an input, the input's row (prtAlertGroupIndex).
void raise_alert(testing::SnmpAgent& agent, std::uint32_t index, int group, int code,
                 int group_index = 0) {
  agent.set(row(column(alert_table, 2), index), snmp_integer(3));  // critical
  agent.set(row(column(alert_table, 4), index), snmp_integer(group));
  agent.set(row(column(alert_table, 5), index), snmp_integer(group_index));
  agent.set(row(column(alert_table, 7), index), snmp_integer(code));
}

// The printer's web page at `path` as headless Chromium builds it, with a screenshot of it kept
// in the tests' output as `screenshot`.
std::string page_in_browser(const testing::PrinterAppServer& server, const std::string& path,
                            const std::string& screenshot) {
  const std::string profile = server.folder() + "/browser";
  const std::string url = "http://127.0.0.1:" + std::to_string(server.port()) + path;
  const testing::RunResult page = testing::browse(profile, {"--dump-dom"}, url);
  EXPECT_EQ(page.status, 0) << "chromium is needed for this test: " << page.err;
  std::filesystem::create_directories(PPM2PCL_TEST_OUTPUT_DIR);
  const std::string picture = std::string(PPM2PCL_TEST_OUTPUT_DIR) + "/" + screenshot;
  std::filesystem::remove(picture);
  const testing::RunResult shot =
      testing::browse(profile, {"--screenshot=" + picture, "--window-size=1200,900"}, url);
  EXPECT_EQ(shot.status, 0) << shot.err;
  EXPECT_TRUE(std::filesystem::exists(picture)) << picture;
  std::cout << "screenshot: " << picture << "\n";
  return page.out;
}

std::string attribute_of(const std::vector<std::string>& attributes, const std::string& name) {
  for (const std::string& attribute : attributes) {
    if (attribute.rfind(name + "=", 0) == 0) {
      return attribute.substr(name.size() + 1);
    }
  }
  return "";
}

std::size_t occurrences(const std::string& text, const std::string& part) {
  std::size_t count = 0;
  for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) {
    ++count;
  }
  return count;
}

const std::string printer_address = "127.0.0.3";

class PrinterStatus : public ::testing::Test {
 protected:
  void SetUp() override {
    // As the other tests of the server: they fail, not skip, where they cannot run.
    ASSERT_EQ(geteuid(), 0u) << "an SNMP agent on port 161 needs root";
    std::string problem;
    server_ = testing::PrinterAppServer::start(PPM2PCL_PRINTER_APP, &problem);
    ASSERT_TRUE(server_) << problem;
    printer_ = std::make_unique<testing::SocketPrinter>(true, 0, printer_address);
    ASSERT_TRUE(server_->create_printer("laser", printer_->uri(), &problem)) << problem;
  }

  // Asks for the printer's attributes until `wanted` holds of them, for up to a minute (the
  // printer application asks the printer at most once a second); the last answer.
  std::vector<std::string> attributes_once(
      const std::function<bool(const std::vector<std::string>&)>& wanted,
      const std::string& printer = "laser") {
    std::vector<std::string> attributes;
    const auto end = std::chrono::steady_clock::now() + std::chrono::minutes(1);
    while (std::chrono::steady_clock::now() < end) {
      attributes = server_->printer_attributes(printer);
      if (wanted(attributes)) {
        break;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(300));
    }
    return attributes;
  }

  std::unique_ptr<testing::PrinterAppServer> server_;
  std::unique_ptr<testing::SocketPrinter> printer_;
};

TEST_F(PrinterStatus, SuppliesAreThePrintersOwnLevels) {
  testing::SnmpAgent agent(printer_address);
  ASSERT_TRUE(agent.serving()) << agent.problem();
  answer_as_colour_laser(agent, {{"Black Toner", 3, 3, 1, 80},
                                 {"Cyan Toner", 3, 3, 2, 60},
                                 {"Magenta Toner", 3, 3, 3, 40},
                                 {"Yellow Toner", 3, 3, 4, 20},
                                 {"Imaging Drum", 3, 9, 0, 70},
                                 {"Waste Toner Box", 4, 4, 0, 10}});
  const std::vector<std::string> attributes = attributes_once([](const auto& attributes) {
    return attribute_of(attributes, "printer-supply-description").find("Drum") != std::string::npos;
  });
  const std::string supply = attribute_of(attributes, "printer-supply");
  const std::string description = attribute_of(attributes, "printer-supply-description");
  EXPECT_EQ(description,
            "Black Toner,Cyan Toner,Magenta Toner,Yellow Toner,Imaging Drum,Waste Toner Box");
  // PAPPL gives a receptacle's level as the room left in it: the box 10% full has 90.
  for (const char* level :
       {"level=80;", "level=60;", "level=40;", "level=20;", "level=70;", "level=90;",
        "colorantname=black;", "colorantname=yellow;", "type=opc;", "type=wasteToner;"}) {
    EXPECT_NE(supply.find(level), std::string::npos) << level << " in " << supply;
  }
  // The printer's page links its supplies page, which shows each level in words beside its bar
  // (a waste box, how full it is), to all.
  const std::string home = page_in_browser(*server_, "/laser", "printer_app_printer.png");
  EXPECT_NE(home.find("href=\"/laser/supplies\""), std::string::npos) << home;
  const std::string page = page_in_browser(*server_, "/laser/supplies", "printer_app_supplies.png");
  for (const auto& [supply, level, words] : std::vector<std::tuple<std::string, int, std::string>>{
           {"Black Toner", 80, "80%"},
           {"Cyan Toner", 60, "60%"},
           {"Yellow Toner", 20, "20%"},
           {"Imaging Drum", 70, "70%"},
           {"Waste Toner Box", 10, "10% full"}}) {
    const std::string shown = supply + "</th><td><meter min=\"0\" max=\"100\" value=\"" +
                              std::to_string(level) + "\"></meter></td><td class=\"level\">" +
                              words + "</td>";
    EXPECT_NE(page.find(shown), std::string::npos) << shown << "\n" << page;
  }
  EXPECT_EQ(page.find("unknown"), std::string::npos) << page;
}

// Each alert is the printer's state reasons while it lasts: an open door, and paper that is
// out, a tray that is missing or a request for paper, each of which a client waits on as
// media-needed.
TEST_F(PrinterStatus, AnAlertIsAStateReasonWhileItLasts) {
  testing::SnmpAgent agent(printer_address);
  ASSERT_TRUE(agent.serving()) << agent.problem();
  answer_as_colour_laser(agent, {{"Black Toner", 3, 3, 1, 80}});
  // The input of the alerts of paper: the second, which the printer calls "Lower Tray".
  agent.set({1, 3, 6, 1, 2, 1, 43, 8, 2, 1, 13, 1, 2}, snmp_octets("Lower Tray"));
  const auto reasons = [](const std::vector<std::string>& attributes) {
    return attribute_of(attributes, "printer-state-reasons");
  };
  struct Alert {
    int group;  // prtAlertGroup: 6 cover, 8 input
    int code;   // PrtAlertCodeTC
    std::string reasons;
    std::vector<std::string> words;  // on the printer's page, where it is looked at
  };
  for (const Alert& alert :
       {Alert{6, 501, "door-open", {"A door is open."}},  // doorOpen
        Alert{8,
              808,
              "media-empty,media-needed",  // inputMediaSupplyEmpty
              {"Lower Tray is out of paper.", "The printer needs paper in Lower Tray."}},
        Alert{8, 801, "input-tray-missing,media-needed", {}},
        Alert{8, 809, "media-needed", {}}}) {  // inputMediaChangeRequest
    SCOPED_TRACE(alert.code);
    raise_alert(agent, 1, alert.group, alert.code, alert.group == 8 ? 2 : 0);
    EXPECT_EQ(reasons(attributes_once(
                  [&](const auto& attributes) { return reasons(attributes) == alert.reasons; })),
              alert.reasons);
    // The printer's page says it in words, naming the tray by the printer's name for it.
    if (!alert.words.empty()) {
      const std::string page = page_in_browser(
          *server_, "/laser", "printer_app_alert_" + std::to_string(alert.code) + ".png");
      for (const std::string& words : alert.words) {
        EXPECT_NE(page.find(words), std::string::npos) << words << "\n" << page;
      }
    }
    agent.erase_under(alert_table);
    EXPECT_EQ(reasons(attributes_once(
                  [&](const auto& attributes) { return reasons(attributes) == "none"; })),
              "none");
    if (!alert.words.empty()) {
      const std::string page = page_in_browser(*server_, "/laser", "printer_app_alert_gone.png");
      EXPECT_NE(page.find("Nothing to report."), std::string::npos) << page;
      EXPECT_EQ(page.find(alert.words[0]), std::string::npos) << page;
    }
  }
}

TEST_F(PrinterStatus, APrinterThatAnswersNothingHasFourTonersOfUnknownLevel) {
  // A printer on 127.0.0.2, where no agent listens, nor a printer.
  std::string problem;
  ASSERT_TRUE(server_->create_printer("silent", "socket://127.0.0.2:9", &problem)) << problem;
  const std::vector<std::string> attributes = attributes_once(
      [](const auto& attributes) { return !attribute_of(attributes, "printer-supply").empty(); },
      "silent");
  EXPECT_EQ(attribute_of(attributes, "printer-supply-description"),
            "Black Toner,Cyan Toner,Magenta Toner,Yellow Toner");
  const std::string supply = attribute_of(attributes, "printer-supply");
  EXPECT_EQ(occurrences(supply, "level=-1;"), 4u) << supply;
  EXPECT_EQ(occurrences(supply, "level="), 4u) << supply;
  // The Supplies page says so: four unknown levels, and no bar that reads as an empty toner.
  const std::string page =
      page_in_browser(*server_, "/silent/supplies", "printer_app_supplies_unknown.png");
  EXPECT_EQ(occurrences(page, "<td class=\"level\">unknown</td>"), 4u) << page;
  EXPECT_EQ(page.find("<meter"), std::string::npos) << page;
}

}  // namespace
}  // namespace ppm2pcl
