// The printer application on DNS-SD, as phones and laptops find it: an avahi daemon in a network
// namespace of the test's own, the server in the same namespace, and the test browsing for
// _ipp._tcp through that daemon. A printer is advertised the moment it is made (by the add
// sub-command, IPP Create-Printer or the web form), with the record that a restart gives it, and
// its advertisement follows a rename and leaves with the printer.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>

#include "support/dnssd_network.h"
#include "support/printer_app_server.h"
#include "support/runs.h"

namespace ppm2pcl {
namespace {

using testing::FoundService;
using testing::PrinterAppServer;
using testing::ServerSetup;
using Via = testing::Access::Via;

const std::string program = PPM2PCL_PRINTER_APP;
constexpr auto browse_timeout = std::chrono::seconds(20);

// The TXT keys that phones and CUPS read of an IPP printer.
const char* const phone_keys[] = {"rp",     "ty",   "pdl",      "URF", "Color",
                                  "Duplex", "UUID", "adminurl", "kind"};

const FoundService* named(const std::vector<FoundService>& found, const std::string& name) {
  const auto service = std::find_if(found.begin(), found.end(),
                                    [&](const FoundService& s) { return s.name == name; });
  return service != found.end() ? &*service : nullptr;
}

class PrinterAdvertising : public ::testing::Test {
 protected:
  // One network for every test of the process: libdbus reads the bus's address once.
  static void SetUpTestSuite() { network_ = std::make_unique<testing::DnssdNetwork>(); }
  static void TearDownTestSuite() { network_.reset(); }

  void SetUp() override {
    ASSERT_EQ(getuid(), 0u) << "this test runs as root";
    ASSERT_TRUE(network_->problem().empty()) << network_->problem();
  }

  std::unique_ptr<PrinterAppServer> start(const std::string& state = "", int port = 0) {
    ServerSetup setup;
    setup.network_namespace = network_->network_namespace();
    setup.state = state;
    setup.port = port;
    std::string problem;
    auto server = PrinterAppServer::start(program, &problem, setup);
    EXPECT_TRUE(server) << problem;
    return server;
  }

  // The printers advertised, once `names` are all there with a whole record and `gone` is not.
  std::vector<FoundService> advertised(const std::vector<std::string>& names,
                                       const std::string& gone = "") const {
    return network_->browse("_ipp._tcp", browse_timeout, [&](const auto& found) {
      return named(found, gone) == nullptr &&
             std::all_of(names.begin(), names.end(), [&](const std::string& name) {
               const FoundService* service = named(found, name);
               return service != nullptr && service->txt.count("adminurl") == 1;
             });
    });
  }

  static std::unique_ptr<testing::DnssdNetwork> network_;
};

std::unique_ptr<testing::DnssdNetwork> PrinterAdvertising::network_;

void expect_phone_record(const FoundService* service, const std::string& name,
                         const std::string& log) {
  ASSERT_NE(service, nullptr) << name << " is not advertised\n" << log;
  for (const char* key : phone_keys) {
    EXPECT_EQ(service->txt.count(key), 1u) << name << " has no " << key;
  }
  const auto value = [&](const std::string& key) {
    const auto entry = service->txt.find(key);
    return entry != service->txt.end() ? entry->second : std::string();
  };
  EXPECT_EQ(value("rp"), "ipp/print/" + name);
  EXPECT_EQ(value("Color"), "T");
  EXPECT_EQ(value("kind"), "document");
  EXPECT_NE(value("pdl").find("application/pdf"), std::string::npos) << value("pdl");
  EXPECT_NE(value("pdl").find("image/urf"), std::string::npos) << value("pdl");
  EXPECT_FALSE(value("URF").empty());
  EXPECT_EQ(value("UUID").size(), 36u) << value("UUID");
  EXPECT_NE(value("adminurl").find("/" + name), std::string::npos) << value("adminurl");
}

std::string names_of(const std::vector<FoundService>& found) {
  std::string names = "found:";
  for (const FoundService& service : found) {
    names += " \"" + service.name + "\"";
  }
  return names + "\n";
}

// Runs a sub-command of the program against the server, as root.
testing::RunResult sub_command(const PrinterAppServer& server,
                               const std::vector<std::string>& words) {
  std::vector<std::string> command{"env"};
  for (const std::string& variable : server.program_environment()) {
    command.push_back(variable);
  }
  // The sub-commands are PAPPL's own client, which keeps its options to the end; under the
  // sanitizers only the server's leaks count.
  command.insert(command.end(), {"ASAN_OPTIONS=detect_leaks=0", program});
  command.insert(command.end(), words.begin(), words.end());
  return testing::run_executable(command);
}

// Posts `fields` to the web form at `path`, with the session of its page, as root through the
// local socket; the HTTP status of the answer.
int post_form(const PrinterAppServer& server, const std::string& path, const std::string& fields) {
  const testing::Access root{Via::local_socket, "", ""};
  const testing::WebReply page = server.web_request(path, "", root);
  const std::string marker = "name=\"session\" value=\"";
  const std::size_t start = page.body.find(marker);
  if (page.status != 200 || start == std::string::npos) {
    ADD_FAILURE() << path << " has no form: " << page.status << " " << page.body;
    return 0;
  }
  const std::size_t value = start + marker.size();
  const std::string session = page.body.substr(value, page.body.find('"', value) - value);
  return server.web_request(path, "session=" + session + (fields.empty() ? "" : "&" + fields), root)
      .status;
}

// The record, where there is one.
std::map<std::string, std::string> record_of(const FoundService* service) {
  return service != nullptr ? service->txt : std::map<std::string, std::string>{};
}

TEST_F(PrinterAdvertising, APrinterIsFoundTheMomentItIsMadeAsAfterARestart) {
  auto server = start();
  ASSERT_TRUE(server);
  const testing::RunResult added =
      sub_command(*server, {"add", "-d", "colour", "-m", "pcl5c", "-v", "socket://127.0.0.1:9"});
  ASSERT_EQ(added.status, 0) << added.out << added.err;
  std::string problem;
  ASSERT_TRUE(server->create_printer("office", "socket://127.0.0.1:10", &problem)) << problem;
  EXPECT_LT(
      post_form(*server, "/addprinter",
                "printer_name=web&driver_name=pcl5c&device_uri=socket%3A%2F%2F127.0.0.1%3A11"),
      400);
  const std::vector<std::string> names{"colour", "office", "web"};
  const std::vector<FoundService> at_once = advertised(names);
  for (const std::string& name : names) {
    expect_phone_record(named(at_once, name), name, server->log());
  }

  const std::string state = testing::read_file(server->folder() + "/printers.state");
  const int port = server->port();
  server.reset();
  // The records after the restart are the new server's: the old ones have gone with it.
  const std::vector<FoundService> stopped = network_->browse(
      "_ipp._tcp", browse_timeout, [](const auto& found) { return found.empty(); });
  ASSERT_TRUE(stopped.empty()) << names_of(stopped);
  // PAPPL makes a printer's UUID of its name, the host's and the port: the same server on the
  // same port.
  server = start(state, port);
  ASSERT_TRUE(server);
  const std::vector<FoundService> restarted = advertised(names);
  for (const std::string& name : names) {
    EXPECT_EQ(record_of(named(restarted, name)), record_of(named(at_once, name))) << name;
  }
}

// The DNS-SD name changed on the printer's settings page is advertised at once, in place of the
// old one; a deleted printer leaves.
TEST_F(PrinterAdvertising, ARenameAndADeleteChangeTheAdvertisementAtOnce) {
  auto server = start();
  ASSERT_TRUE(server);
  std::string problem;
  ASSERT_TRUE(server->create_printer("desk", "socket://127.0.0.1:9", &problem)) << problem;
  ASSERT_TRUE(server->create_printer("hall", "socket://127.0.0.1:10", &problem)) << problem;
  const std::vector<FoundService> before = advertised({"desk", "hall"});
  ASSERT_NE(named(before, "desk"), nullptr) << names_of(before) << network_->daemon_log();

  EXPECT_LT(post_form(*server, "/desk/config", "dns_sd_name=Second+floor"), 400);
  const std::vector<FoundService> after = advertised({"Second floor", "hall"}, "desk");
  const FoundService* second_floor = named(after, "Second floor");
  ASSERT_NE(second_floor, nullptr) << server->log();
  EXPECT_EQ(named(after, "desk"), nullptr);
  EXPECT_EQ(record_of(second_floor), record_of(named(before, "desk")));

  // The delete sub-command finds the printer by its printer-id, which PAPPL 1.3.1 answered as 0
  // for a printer made while the server runs.
  const testing::RunResult deleted_hall = sub_command(*server, {"delete", "-d", "hall"});
  EXPECT_EQ(deleted_hall.status, 0) << deleted_hall.out << deleted_hall.err;
  const std::vector<FoundService> deleted = advertised({"Second floor"}, "hall");
  EXPECT_EQ(named(deleted, "hall"), nullptr) << "a deleted printer is still advertised";
  EXPECT_NE(named(deleted, "Second floor"), nullptr);
}

}  // namespace
}  // namespace ppm2pcl
