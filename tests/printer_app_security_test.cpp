// Who may change the printer application, tried as the hostile would try it: a local user on
// the server's socket and on loopback, and another host on the network, which is a network
// namespace of the test's own joined to the server's by a veth pair. Printing stays open to
// all; every change needs root, or the login of a member of the administrators' group, which
// the tests make for themselves (a group and two users with passwords of their own), and from
// another host a server that allows it (-o remote-admin=yes) and TLS. No printer may print to a
// file. The tests run as root: they add users and namespaces, and run commands as nobody.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "access/login_helper.h"
#include "drivers/test_page.h"
#include "support/browser.h"
#include "support/ghostscript_pages.h"
#include "support/job_parser.h"
#include "support/printer_app_server.h"
#include "support/runs.h"
#include "support/serving_thread.h"
#include "support/test_page_check.h"

namespace ppm2pcl {
namespace {

using testing::Access;
using testing::PrinterAppServer;
using testing::ServerSetup;
using testing::WebReply;
using Via = Access::Via;

constexpr auto job_timeout = std::chrono::seconds(60);
const std::string program = PPM2PCL_PRINTER_APP;
const std::string raw_pcl =
    "\x1b"
    "E\x1b*r1A\x1b*b3W\x01\x02\x03\x1b*r0C\x1b"
    "E";

// A server that prints raw PCL, as its administrator may allow.
ServerSetup raw_pcl_setup() {
  ServerSetup setup;
  setup.options = {"raw-pcl=yes"};
  return setup;
}

std::string random_password() {
  std::random_device device;
  std::string password = "Pw-";
  for (int letter = 0; letter < 16; ++letter) {
    password.push_back(static_cast<char>('a' + device() % 26));
  }
  return password;
}

// A group of administrators, one user in it and one not, each with a password; removed again
// when the suite ends.
struct Accounts {
  std::string group = "p2padm" + std::to_string(getpid());
  Access admin{Via::tcp, "p2pa" + std::to_string(getpid()), random_password()};
  Access user{Via::tcp, "p2pu" + std::to_string(getpid()), random_password()};
  std::string problem;

  Accounts() {
    const auto run = [this](const std::vector<std::string>& words, const std::string& input = "") {
      const testing::RunResult result = testing::run_executable(words, {}, input);
      if (result.status != 0 && problem.empty()) {
        problem = words[0] + ": " + result.err;
      }
    };
    run({"groupadd", group});
    run({"useradd", "-M", "-s", "/usr/sbin/nologin", "-G", group, admin.user});
    run({"useradd", "-M", "-s", "/usr/sbin/nologin", user.user});
    run({"chpasswd"},
        admin.user + ":" + admin.password + "\n" + user.user + ":" + user.password + "\n");
  }
  ~Accounts() {
    testing::run_executable({"userdel", admin.user});
    testing::run_executable({"userdel", user.user});
    testing::run_executable({"groupdel", group});
  }
};

// Two network namespaces joined by a veth pair: the server's (10.231.0.1) and another host's
// (10.231.0.2).
struct TwoHosts {
  std::string server = "p2psrv" + std::to_string(getpid());
  std::string remote = "p2pcli" + std::to_string(getpid());
  std::string server_address = "10.231.0.1";
  std::string problem;

  TwoHosts() {
    const std::string server_end = "p2ps" + std::to_string(getpid());
    const std::string remote_end = "p2pc" + std::to_string(getpid());
    for (const std::vector<std::string>& words : std::vector<std::vector<std::string>>{
             {"ip", "netns", "add", server},
             {"ip", "netns", "add", remote},
             {"ip", "link", "add", server_end, "type", "veth", "peer", "name", remote_end},
             {"ip", "link", "set", server_end, "netns", server},
             {"ip", "link", "set", remote_end, "netns", remote},
             {"ip", "-n", server, "addr", "add", server_address + "/24", "dev", server_end},
             {"ip", "-n", remote, "addr", "add", "10.231.0.2/24", "dev", remote_end},
             {"ip", "-n", server, "link", "set", server_end, "up"},
             {"ip", "-n", remote, "link", "set", remote_end, "up"},
             {"ip", "-n", server, "link", "set", "lo", "up"},
             {"ip", "-n", remote, "link", "set", "lo", "up"}}) {
      const testing::RunResult result = testing::run_executable(words);
      if (result.status != 0) {
        problem = "ip (iproute2, as root) is needed for this test: " + result.err;
        return;
      }
    }
  }
  ~TwoHosts() {
    testing::run_executable({"ip", "netns", "delete", server});
    testing::run_executable({"ip", "netns", "delete", remote});
  }
};

class AdminAuthority : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { accounts_ = std::make_unique<Accounts>(); }
  static void TearDownTestSuite() { accounts_.reset(); }

  void SetUp() override {
    ASSERT_EQ(getuid(), 0u) << "these tests run as root";
    ASSERT_TRUE(accounts_->problem.empty()) << accounts_->problem;
  }

  std::unique_ptr<PrinterAppServer> start(ServerSetup setup = {}) {
    setup.options.push_back("admin-group=" + accounts_->group);
    std::string problem;
    auto server = PrinterAppServer::start(program, &problem, setup);
    EXPECT_TRUE(server) << problem;
    return server;
  }

  // Runs the program's sub-command `words` as `user` ("root" as it is), against `server`.
  static testing::RunResult as_user(const std::string& user, const PrinterAppServer& server,
                                    std::vector<std::string> words) {
    std::vector<std::string> command{"runuser", "-u", user, "--", "env"};
    for (const std::string& variable : server.program_environment()) {
      command.push_back(variable);
    }
    // The sub-commands are PAPPL's own client, which keeps its options to the end; under the
    // sanitizers only the server's leaks count.
    command.push_back("ASAN_OPTIONS=detect_leaks=0");
    command.push_back(program);
    command.insert(command.end(), words.begin(), words.end());
    return testing::run_executable(command);
  }

  // A server of `setup` in the server's namespace of `hosts`, with the pcl5c printer `name`,
  // which prints to `printer`, listening in that namespace too.
  std::unique_ptr<PrinterAppServer> start_on_host(const TwoHosts& hosts, const std::string& name,
                                                  testing::SocketPrinter& printer,
                                                  ServerSetup setup = {}) {
    setup.network_namespace = hosts.server;
    if (!testing::in_network_namespace(hosts.server, [&] { printer.listen(); })) {
      ADD_FAILURE() << "cannot enter " << hosts.server;
      return nullptr;
    }
    return start_with_printer(name, printer.uri(), std::move(setup));
  }

  // A server of `setup` with the pcl5c printer `name`, which prints to `device`.
  std::unique_ptr<PrinterAppServer> start_with_printer(const std::string& name,
                                                       const std::string& device,
                                                       ServerSetup setup = {}) {
    auto server = start(std::move(setup));
    std::string problem;
    if (server && !server->create_printer(name, device, &problem)) {
      ADD_FAILURE() << problem;
      server.reset();
    }
    return server;
  }

  // Writes `contents` into the server's folder as `file_name`, prints it as `format` on
  // `printer` and waits for the job's end; a job of id 0, with the refusal as its message,
  // where it was refused.
  static testing::PrintedJob print_document(const PrinterAppServer& server,
                                            const std::string& printer,
                                            const std::string& file_name,
                                            const std::string& contents,
                                            const std::string& format) {
    const std::string path = server.folder() + "/" + file_name;
    testing::PrintedJob printed;
    if (!testing::write_file(path, contents)) {
      printed.message = "cannot write " + path;
      return printed;
    }
    const int job = server.print_job(printer, path, format, {}, &printed.message);
    return job == 0 ? printed : server.wait_for_job(printer, job, job_timeout);
  }

  static bool printer_exists(const PrinterAppServer& server, const std::string& name) {
    return !server.printer_attributes(name).empty();
  }

  static Access as(Via via, const Access& login) { return {via, login.user, login.password}; }

  static std::unique_ptr<Accounts> accounts_;
};

std::unique_ptr<Accounts> AdminAuthority::accounts_;

// The web form's session, which PAPPL checks on every form.
std::string session_of(const std::string& page) {
  const std::string marker = "name=\"session\" value=\"";
  const std::size_t at = page.find(marker);
  if (at == std::string::npos) {
    return "";
  }
  const std::size_t start = at + marker.size();
  return page.substr(start, page.find('"', start) - start);
}

std::string escaped(const std::string& text) {
  std::string out;
  for (const char letter : text) {
    if (std::isalnum(static_cast<unsigned char>(letter)) != 0 || letter == '-' || letter == '.') {
      out.push_back(letter);
    } else {
      char code[4];
      std::snprintf(code, sizeof code, "%%%02X", static_cast<unsigned char>(letter));
      out += code;
    }
  }
  return out;
}

// A file: device is refused by IPP, the web form, the add sub-command and the state file, and
// the file stays as it was.
TEST_F(AdminAuthority, NoPrinterPrintsToAFile) {
  const std::string target = "/tmp/p2p-target-" + std::to_string(getpid());
  ASSERT_TRUE(testing::write_file(target, ""));
  const std::string file_uri = "file://" + target;
  // A printer of the state file that prints to a file is dropped at start-up.
  auto server = start();
  ASSERT_TRUE(server);
  std::string problem;
  EXPECT_FALSE(server->create_printer("ipp", file_uri, &problem));
  EXPECT_FALSE(printer_exists(*server, "ipp"));

  const Access admin = as(Via::tcp, accounts_->admin);
  const WebReply form = server->web_request("/addprinter", "", admin);
  ASSERT_EQ(form.status, 200) << form.body;
  const WebReply added =
      server->web_request("/addprinter",
                          "session=" + session_of(form.body) +
                              "&printer_name=web&driver_name=pcl5c&device_uri=" + escaped(file_uri),
                          admin);
  EXPECT_EQ(added.status, 200);
  EXPECT_FALSE(printer_exists(*server, "web"));
  // The form was taken, and refused for its device: the refusal is the device policy's.
  EXPECT_EQ(added.body.find("Invalid form"), std::string::npos) << added.body;
  EXPECT_NE(server->log().find("file: is not a printer"), std::string::npos) << server->log();

  const testing::RunResult command =
      as_user("root", *server, {"add", "-d", "command", "-m", "pcl5c", "-v", file_uri});
  EXPECT_NE(command.status, 0) << command.out;
  EXPECT_FALSE(printer_exists(*server, "command"));

  // The same requests with a printer's URI make the printers: the refusals were the device's.
  EXPECT_TRUE(server->create_printer("ipp", "socket://127.0.0.1:9", &problem)) << problem;
  EXPECT_TRUE(printer_exists(*server, "ipp"));
  const WebReply again = server->web_request("/addprinter", "", admin);
  server->web_request(
      "/addprinter",
      "session=" + session_of(again.body) +
          "&printer_name=web&driver_name=pcl5c&device_uri=" + escaped("socket://127.0.0.1:10"),
      admin);
  EXPECT_TRUE(printer_exists(*server, "web"));
  const testing::RunResult by_root = as_user(
      "root", *server, {"add", "-d", "command", "-m", "pcl5c", "-v", "socket://127.0.0.1:11"});
  EXPECT_EQ(by_root.status, 0) << by_root.out << by_root.err;
  EXPECT_TRUE(printer_exists(*server, "command"));
  const std::string state = testing::read_file(server->folder() + "/printers.state");
  server.reset();

  // A state file that names a file device, as one written by an older version might.
  std::string tampered = state;
  const std::string socket_uri = "uri=\"socket://127.0.0.1:9\"";
  ASSERT_NE(tampered.find(socket_uri), std::string::npos) << tampered;
  tampered.replace(tampered.find(socket_uri), socket_uri.size(), "uri=\"" + file_uri + "\"");
  ServerSetup setup;
  setup.state = tampered;
  server = start(setup);
  ASSERT_TRUE(server);
  EXPECT_FALSE(printer_exists(*server, "ipp"));
  EXPECT_NE(server->log().find("file: is not a printer"), std::string::npos) << server->log();
  EXPECT_EQ(std::filesystem::file_size(target), 0u);
  std::filesystem::remove(target);
}

// A local user prints, through the socket and on loopback, and changes nothing; root and a
// member of the group change what they like.
TEST_F(AdminAuthority, LocalUsersPrintAndOnlyAdministratorsChange) {
  auto server = start(raw_pcl_setup());
  ASSERT_TRUE(server);
  testing::SocketPrinter printer;
  std::string problem;
  ASSERT_TRUE(server->create_printer("shared", printer.uri(), &problem)) << problem;

  // The socket, by the user of the process.
  EXPECT_NE(
      as_user("nobody", *server, {"add", "-d", "mine", "-m", "pcl5c", "-v", "socket://127.0.0.1:9"})
          .status,
      0);
  EXPECT_FALSE(printer_exists(*server, "mine"));
  as_user("nobody", *server, {"delete", "-d", "shared"});
  EXPECT_TRUE(printer_exists(*server, "shared"));
  EXPECT_NE(server->log().find("user nobody is neither"), std::string::npos);

  const std::string document = server->folder() + "/job.pcl";
  ASSERT_TRUE(testing::write_file(document, raw_pcl));
  const testing::RunResult submitted =
      as_user("nobody", *server, {"submit", "-d", "shared", document});
  EXPECT_EQ(submitted.status, 0) << submitted.err;
  const std::vector<std::string> jobs = printer.jobs(1, job_timeout);
  ASSERT_EQ(jobs.size(), 1u) << server->log();
  EXPECT_EQ(jobs[0], raw_pcl);

  const testing::RunResult by_member =
      as_user(accounts_->admin.user, *server,
              {"add", "-d", "members", "-m", "pcl5c", "-v", "socket://127.0.0.1:9"});
  EXPECT_EQ(by_member.status, 0) << by_member.err << by_member.out;
  EXPECT_TRUE(printer_exists(*server, "members"));

  // Loopback, by the login: none, a wrong password, a user outside the group, a member.
  struct LoginCase {
    const char* who;
    Access access;
    int web_status;
    bool creates;
  };
  const Access& admin = accounts_->admin;
  const std::vector<LoginCase> cases = {
      {"no login", {Via::tcp, "", ""}, 401, false},
      {"a wrong password", {Via::tcp, admin.user, admin.password + "x"}, 401, false},
      {"a user outside the group", as(Via::tcp, accounts_->user), 403, false},
      {"a member of the group", as(Via::tcp, admin), 200, true},
  };
  int number = 0;
  for (const LoginCase& login : cases) {
    SCOPED_TRACE(login.who);
    EXPECT_EQ(server->web_request("/addprinter", "", login.access).status, login.web_status);
    EXPECT_EQ(server->web_request("/shared/delete", "", login.access).status, login.web_status);
    const std::string name = "loopback" + std::to_string(++number);
    EXPECT_EQ(server->create_printer(name, "socket://127.0.0.1:9", &problem, login.access),
              login.creates)
        << problem;
    EXPECT_EQ(printer_exists(*server, name), login.creates);
  }
  // The status pages stay open.
  EXPECT_EQ(server->web_request("/", "", {}).status, 200);
  EXPECT_EQ(server->web_request("/shared", "", {}).status, 200);
}

// Another host prints, and every change it asks for is refused with 403, a login or not; the
// same requests from root on the local socket are carried out.
TEST_F(AdminAuthority, AnotherHostPrintsAndChangesNothing) {
  const TwoHosts hosts;
  ASSERT_TRUE(hosts.problem.empty()) << hosts.problem;
  testing::SocketPrinter printer(false);
  auto server = start_on_host(hosts, "office", printer, raw_pcl_setup());
  ASSERT_TRUE(server);
  std::string problem;
  server->set_address(hosts.server_address);
  // PAPPL 1.3.1 reports the printer-id of a printer made by Create-Printer as 0; the state file,
  // saved after the change, has the real one.
  std::string state;
  for (int wait = 0; wait < 100 && state.find("name=\"office\"") == std::string::npos; ++wait) {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    state = testing::read_file(server->folder() + "/printers.state");
  }
  const std::size_t named = state.find("\" name=\"office\"");
  ASSERT_NE(named, std::string::npos) << state;
  const std::size_t id_at = state.rfind("id=\"", named);
  ASSERT_NE(id_at, std::string::npos) << state;
  const int printer_id = std::stoi(state.substr(id_at + 4));

  // Each administrative request, new each time it is sent.
  struct Change {
    const char* name;
    std::function<ipp_t*()> request;
    std::string printer;  // empty for the system
  };
  const std::vector<Change> changes = {
      {"Create-Printer",
       [&] {
         ipp_t* request = server->new_request(IPP_OP_CREATE_PRINTER, "");
         ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "printer-service-type", nullptr,
                      "print");
         ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "smi55357-driver", nullptr,
                      "pcl5c");
         ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_URI, "smi55357-device-uri", nullptr,
                      "socket://10.231.0.2");
         ippAddString(request, IPP_TAG_PRINTER, IPP_TAG_NAME, "printer-name", nullptr, "evil");
         return request;
       },
       ""},
      {"Set-Printer-Attributes",
       [&] {
         ipp_t* request = server->new_request(IPP_OP_SET_PRINTER_ATTRIBUTES, "office");
         ippAddString(request, IPP_TAG_PRINTER, IPP_TAG_TEXT, "printer-location", nullptr, "moved");
         return request;
       },
       "office"},
      {"Set-System-Attributes",
       [&] {
         ipp_t* request = server->new_request(IPP_OP_SET_SYSTEM_ATTRIBUTES, "");
         ippAddString(request, IPP_TAG_SYSTEM, IPP_TAG_TEXT, "system-location", nullptr, "moved");
         return request;
       },
       ""},
      {"Pause-Printer", [&] { return server->new_request(IPP_OP_PAUSE_PRINTER, "office"); },
       "office"},
      {"Cancel-Jobs", [&] { return server->new_request(IPP_OP_CANCEL_JOBS, "office"); }, "office"},
      {"Delete-Printer",
       [&] {
         ipp_t* request = server->new_request(IPP_OP_DELETE_PRINTER, "");
         ippAddInteger(request, IPP_TAG_OPERATION, IPP_TAG_INTEGER, "printer-id", printer_id);
         return request;
       },
       ""},
  };
  const std::vector<std::string> pages = {"/addprinter",   "/office/config", "/office/delete",
                                          "/office/media", "/config",        "/logs"};
  const bool entered = testing::in_network_namespace(hosts.remote, [&] {
    for (const Access& access : {Access{Via::tcp, "", ""}, as(Via::tcp, accounts_->admin),
                                 as(Via::tls, accounts_->admin)}) {
      SCOPED_TRACE(access.user.empty() ? "without a login" : "with a member's login");
      for (const Change& change : changes) {
        SCOPED_TRACE(change.name);
        std::string message;
        EXPECT_EQ(server->send(change.request(), change.printer, access, &message),
                  IPP_STATUS_ERROR_FORBIDDEN)
            << message;
      }
      for (const std::string& page : pages) {
        SCOPED_TRACE(page);
        const WebReply get = server->web_request(page, "", access);
        EXPECT_EQ(get.status, 403);
        EXPECT_NE(get.body.find("remote-admin=yes"), std::string::npos) << get.body;
        EXPECT_EQ(server->web_request(page, "session=x&printer_name=evil", access).status, 403);
      }
      // The printer's own page, whose buttons pause it, changes nothing either: the form is
      // refused for want of authority, with the page's own session.
      const WebReply page = server->web_request("/office", "", access);
      EXPECT_EQ(page.status, 200);
      const WebReply paused = server->web_request(
          "/office", "session=" + session_of(page.body) + "&action=pause-printer", access);
      EXPECT_EQ(paused.status, 200);
      EXPECT_NE(paused.body.find("Invalid form data."), std::string::npos) << paused.body;
    }
    // Printing stays open.
    const std::string document = server->folder() + "/remote.pcl";
    EXPECT_TRUE(testing::write_file(document, raw_pcl));
    const int job = server->print_job("office", document, "application/vnd.hp-pcl", {}, &problem);
    EXPECT_NE(job, 0) << problem;
    EXPECT_EQ(server->wait_for_job("office", job, job_timeout).state, testing::job_finished);
  });
  ASSERT_TRUE(entered);
  EXPECT_EQ(printer.jobs(1, job_timeout).size(), 1u);
  EXPECT_FALSE(printer_exists(*server, "evil"));
  bool idle = false;
  for (const std::string& attribute : server->printer_attributes("office")) {
    idle = idle || attribute == "printer-state=idle";
    EXPECT_NE(attribute, "printer-location=moved");
  }
  EXPECT_TRUE(idle) << "the printer was paused";
  EXPECT_NE(server->log().find("administration from other hosts is off"), std::string::npos);
  // The control: the same form from an administrator on the server's own host pauses it.
  ASSERT_TRUE(testing::in_network_namespace(hosts.server, [&] {
    server->set_address("127.0.0.1");
    const Access admin = as(Via::tcp, accounts_->admin);
    const WebReply page = server->web_request("/office", "", admin);
    server->web_request("/office", "session=" + session_of(page.body) + "&action=pause-printer",
                        admin);
    server->set_address(hosts.server_address);
  }));
  bool stopped = false;
  for (const std::string& attribute : server->printer_attributes("office")) {
    stopped = stopped || attribute == "printer-state=stopped";
  }
  EXPECT_TRUE(stopped) << "the administrator's form did not pause the printer";

  // The same requests from root on the local socket are carried out: they were valid.
  const Access root{Via::local_socket, "", ""};
  for (const Change& change : changes) {
    SCOPED_TRACE(change.name);
    std::string message;
    EXPECT_LE(server->send(change.request(), change.printer, root, &message),
              IPP_STATUS_OK_CONFLICTING)
        << message;
  }
  EXPECT_FALSE(printer_exists(*server, "office"));
}

// Who may do what, from the server's table of authority, written out again here: the sweep
// below holds the server to this copy, so a new operation needs a row in both.
enum class May { anyone, owner, administrator };

struct OperationRow {
  ipp_op_t operation;
  May may;
  enum class Target { system, printer, job, subscription } target;
};

const std::vector<OperationRow>& authority_rows() {
  using T = OperationRow::Target;
  static const std::vector<OperationRow> rows = {
      {IPP_OP_PRINT_JOB, May::anyone, T::printer},
      {IPP_OP_VALIDATE_JOB, May::anyone, T::printer},
      {IPP_OP_CREATE_JOB, May::anyone, T::printer},
      {IPP_OP_GET_JOB_ATTRIBUTES, May::anyone, T::job},
      {IPP_OP_GET_JOBS, May::anyone, T::printer},
      {IPP_OP_GET_PRINTER_ATTRIBUTES, May::anyone, T::printer},
      {IPP_OP_GET_PRINTER_SUPPORTED_VALUES, May::anyone, T::printer},
      {IPP_OP_GET_PRINTERS, May::anyone, T::system},
      {IPP_OP_GET_SYSTEM_ATTRIBUTES, May::anyone, T::system},
      {IPP_OP_CUPS_GET_DEFAULT, May::anyone, T::system},
      {IPP_OP_CUPS_GET_PRINTERS, May::anyone, T::system},
      {IPP_OP_GET_SUBSCRIPTION_ATTRIBUTES, May::anyone, T::subscription},
      {IPP_OP_GET_SUBSCRIPTIONS, May::anyone, T::printer},
      {IPP_OP_GET_NOTIFICATIONS, May::anyone, T::subscription},
      {IPP_OP_IDENTIFY_PRINTER, May::anyone, T::printer},
      {IPP_OP_CREATE_PRINTER_SUBSCRIPTIONS, May::anyone, T::printer},
      {IPP_OP_CREATE_JOB_SUBSCRIPTIONS, May::anyone, T::job},
      {IPP_OP_CREATE_SYSTEM_SUBSCRIPTIONS, May::anyone, T::system},
      {IPP_OP_HOLD_JOB, May::owner, T::job},
      {IPP_OP_RELEASE_JOB, May::owner, T::job},
      {IPP_OP_SET_JOB_ATTRIBUTES, May::owner, T::job},
      {IPP_OP_SEND_DOCUMENT, May::owner, T::job},
      {IPP_OP_RENEW_SUBSCRIPTION, May::owner, T::subscription},
      // Open to all: it cancels the requester's own jobs alone.
      {IPP_OP_CANCEL_MY_JOBS, May::anyone, T::printer},
      {IPP_OP_CLOSE_JOB, May::owner, T::job},
      {IPP_OP_CANCEL_JOB, May::owner, T::job},
      {IPP_OP_CANCEL_SUBSCRIPTION, May::owner, T::subscription},
      {IPP_OP_CANCEL_CURRENT_JOB, May::administrator, T::printer},
      {IPP_OP_CANCEL_JOBS, May::administrator, T::printer},
      {IPP_OP_PURGE_JOBS, May::administrator, T::printer},
      {IPP_OP_PAUSE_PRINTER, May::administrator, T::printer},
      {IPP_OP_PAUSE_PRINTER_AFTER_CURRENT_JOB, May::administrator, T::printer},
      {IPP_OP_RESUME_PRINTER, May::administrator, T::printer},
      {IPP_OP_DISABLE_PRINTER, May::administrator, T::printer},
      {IPP_OP_ENABLE_PRINTER, May::administrator, T::printer},
      {IPP_OP_HOLD_NEW_JOBS, May::administrator, T::printer},
      {IPP_OP_RELEASE_HELD_NEW_JOBS, May::administrator, T::printer},
      {IPP_OP_SET_PRINTER_ATTRIBUTES, May::administrator, T::printer},
      {IPP_OP_CREATE_PRINTER, May::administrator, T::system},
      {IPP_OP_SET_SYSTEM_ATTRIBUTES, May::administrator, T::system},
      {IPP_OP_DISABLE_ALL_PRINTERS, May::administrator, T::system},
      {IPP_OP_ENABLE_ALL_PRINTERS, May::administrator, T::system},
      {IPP_OP_PAUSE_ALL_PRINTERS, May::administrator, T::system},
      {IPP_OP_PAUSE_ALL_PRINTERS_AFTER_CURRENT_JOB, May::administrator, T::system},
      {IPP_OP_RESUME_ALL_PRINTERS, May::administrator, T::system},
      {IPP_OP_DELETE_PRINTER, May::administrator, T::system},
      {IPP_OP_SHUTDOWN_ALL_PRINTERS, May::administrator, T::system},
      // PAPPL 1.4's own (finding devices and drivers, making printers), and operations that
      // PAPPL does not answer, are an administrator's too.
      {static_cast<ipp_op_t>(0x402b), May::administrator, T::system},
      {static_cast<ipp_op_t>(0x402c), May::administrator, T::system},
      {static_cast<ipp_op_t>(0x402d), May::administrator, T::system},
      {IPP_OP_CUPS_ADD_MODIFY_PRINTER, May::administrator, T::system},
      {static_cast<ipp_op_t>(0x4050), May::administrator, T::system},
  };
  return rows;
}

bool is_refusal(ipp_status_t status) {
  // A request without a login is asked for one with an HTTP 401 alone, which libcups reports
  // as the login it could not give.
  return status == IPP_STATUS_ERROR_FORBIDDEN || status == IPP_STATUS_ERROR_NOT_AUTHORIZED ||
         status == IPP_STATUS_ERROR_NOT_AUTHENTICATED ||
         status == IPP_STATUS_ERROR_CUPS_AUTHENTICATION_CANCELED;
}

// One identity's answers to every row: its status for each, and where the answer was not one
// whole IPP response (the connection read nothing), a note.
struct SweepTarget {
  std::string printer = "sweep";
  int job = 0;
  int subscription = 0;
};

ipp_t* sweep_request(const PrinterAppServer& server, const OperationRow& row,
                     const SweepTarget& target, const std::string& user) {
  using T = OperationRow::Target;
  ipp_t* request = server.new_request(row.operation, row.target == T::system ? "" : target.printer);
  ippDeleteAttribute(request, ippFindAttribute(request, "requesting-user-name", IPP_TAG_NAME));
  ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_NAME, "requesting-user-name", nullptr,
               user.c_str());
  if (row.target == T::job) {
    ippAddInteger(request, IPP_TAG_OPERATION, IPP_TAG_INTEGER, "job-id", target.job);
  }
  if (row.target == T::subscription) {
    ippAddInteger(request, IPP_TAG_OPERATION, IPP_TAG_INTEGER, "notify-subscription-id",
                  target.subscription);
  }
  if (row.operation == IPP_OP_SEND_DOCUMENT) {
    ippAddBoolean(request, IPP_TAG_OPERATION, "last-document", 0);
  }
  if (row.operation == IPP_OP_CREATE_PRINTER_SUBSCRIPTIONS ||
      row.operation == IPP_OP_CREATE_JOB_SUBSCRIPTIONS ||
      row.operation == IPP_OP_CREATE_SYSTEM_SUBSCRIPTIONS) {
    ippAddString(request, IPP_TAG_SUBSCRIPTION, IPP_TAG_KEYWORD, "notify-pull-method", nullptr,
                 "ippget");
    ippAddString(request, IPP_TAG_SUBSCRIPTION, IPP_TAG_KEYWORD, "notify-events", nullptr,
                 "job-completed");
  }
  if (row.operation == IPP_OP_DELETE_PRINTER || row.operation == IPP_OP_GET_SYSTEM_ATTRIBUTES) {
    ippAddInteger(request, IPP_TAG_OPERATION, IPP_TAG_INTEGER, "printer-id", 1);
  }
  return request;
}

// Sends every row that `wanted` takes as `user` over `access`, and checks each answer against
// the table: a refusal exactly where `has` is less than the row asks.
void sweep(const PrinterAppServer& server, const SweepTarget& target, const Access& access,
           const std::string& user, May has,
           const std::function<bool(const OperationRow&)>& wanted) {
  for (const OperationRow& row : authority_rows()) {
    if (!wanted(row)) {
      continue;
    }
    SCOPED_TRACE(ippOpString(row.operation));
    std::string message;
    const ipp_status_t status = server.send(
        sweep_request(server, row, target, user),
        row.target == OperationRow::Target::system ? "" : target.printer, access, &message);
    const bool allowed = static_cast<int>(has) >= static_cast<int>(row.may);
    EXPECT_EQ(is_refusal(status), !allowed) << message;
    // A refusal is one IPP answer with its reason, never an empty one.
    EXPECT_NE(status, IPP_STATUS_ERROR_INTERNAL) << message;
    if (!allowed) {
      EXPECT_NE(message.find(' '), std::string::npos) << message;
    }
  }
}

// Every operation that PAPPL knows, from each identity: another host, loopback and nobody on
// the socket, each claiming the owner's name, are refused all but what is anyone's; the owner
// does what is the owner's; root on the socket does everything. The state afterwards is what
// the table says: after the refused identities, the printer still accepts jobs, is not paused,
// and the owner's job and subscription are there.
TEST_F(AdminAuthority, EveryOperationFollowsTheTableOfAuthority) {
  const TwoHosts hosts;
  ASSERT_TRUE(hosts.problem.empty()) << hosts.problem;
  testing::SocketPrinter printer(false);
  auto server = start_on_host(hosts, "sweep", printer);
  ASSERT_TRUE(server);
  std::string problem;

  // The owner: "owner" on loopback, with a job that waits for its document and a subscription.
  SweepTarget target;
  const Access loopback{Via::tcp, "", ""};
  const std::string owner = "owner";
  ASSERT_TRUE(testing::in_network_namespace(hosts.server, [&] {
    ipp_t* response = nullptr;
    ipp_t* create = server->new_request(IPP_OP_CREATE_JOB, "sweep");
    ippDeleteAttribute(create, ippFindAttribute(create, "requesting-user-name", IPP_TAG_NAME));
    ippAddString(create, IPP_TAG_OPERATION, IPP_TAG_NAME, "requesting-user-name", nullptr,
                 owner.c_str());
    EXPECT_EQ(server->send(create, "sweep", loopback, &problem, &response), IPP_STATUS_OK)
        << problem;
    target.job = ippGetInteger(ippFindAttribute(response, "job-id", IPP_TAG_INTEGER), 0);
    ippDelete(response);
    const OperationRow subscribe{IPP_OP_CREATE_PRINTER_SUBSCRIPTIONS, May::anyone,
                                 OperationRow::Target::printer};
    EXPECT_EQ(server->send(sweep_request(*server, subscribe, target, owner), "sweep", loopback,
                           &problem, &response),
              IPP_STATUS_OK)
        << problem;
    target.subscription =
        ippGetInteger(ippFindAttribute(response, "notify-subscription-id", IPP_TAG_INTEGER), 0);
    ippDelete(response);
  }));
  ASSERT_NE(target.job, 0);
  ASSERT_NE(target.subscription, 0);
  const auto everything = [](const OperationRow&) { return true; };

  {
    SCOPED_TRACE("another host, claiming the owner's name");
    server->set_address(hosts.server_address);
    ASSERT_TRUE(testing::in_network_namespace(
        hosts.remote, [&] { sweep(*server, target, loopback, owner, May::anyone, everything); }));
  }
  {
    SCOPED_TRACE("another name on loopback");
    server->set_address("127.0.0.1");
    ASSERT_TRUE(testing::in_network_namespace(hosts.server, [&] {
      sweep(*server, target, loopback, "intruder", May::anyone, everything);
    }));
  }
  {
    SCOPED_TRACE("nobody on the socket, claiming the owner's name");
    // The requests come from a child process that runs as nobody, as the kernel reports it.
    int results[2];
    ASSERT_EQ(pipe(results), 0);
    const pid_t child = fork();
    if (child == 0) {
      close(results[0]);
      std::string failures;
      const bool nobody = setgid(65534) == 0 && setuid(65534) == 0;
      if (!nobody) {
        failures = "cannot become nobody";
      }
      for (const OperationRow& row : authority_rows()) {
        if (!nobody) {
          break;
        }
        std::string message;
        const ipp_status_t status =
            server->send(sweep_request(*server, row, target, owner),
                         row.target == OperationRow::Target::system ? "" : target.printer,
                         {Via::local_socket, "", ""}, &message);
        if (is_refusal(status) != (row.may != May::anyone)) {
          failures += std::string(ippOpString(row.operation)) + ": " + message + "\n";
        }
      }
      const ssize_t written = write(results[1], failures.data(), failures.size());
      _exit(written == static_cast<ssize_t>(failures.size()) ? 0 : 1);
    }
    close(results[1]);
    std::string failures;
    char buffer[4096];
    for (ssize_t got; (got = read(results[0], buffer, sizeof buffer)) > 0;) {
      failures.append(buffer, static_cast<std::size_t>(got));
    }
    close(results[0]);
    int status = 0;
    waitpid(child, &status, 0);
    EXPECT_EQ(failures, "");
  }

  // Nothing that the table keeps from them changed.
  std::vector<std::string> attributes = server->printer_attributes("sweep");
  ASSERT_FALSE(attributes.empty()) << "the printer was deleted";
  bool accepting = false;
  bool idle = false;
  for (const std::string& attribute : attributes) {
    accepting = accepting || attribute == "printer-is-accepting-jobs=true";
    idle = idle || attribute == "printer-state=idle";
  }
  EXPECT_TRUE(accepting) << "the printer stopped accepting jobs";
  EXPECT_TRUE(idle) << "the printer was paused";
  server->set_address("127.0.0.1");
  int job_state = 0;
  ASSERT_TRUE(testing::in_network_namespace(hosts.server, [&] {
    ipp_t* request = server->new_request(IPP_OP_GET_JOB_ATTRIBUTES, "sweep");
    ippAddInteger(request, IPP_TAG_OPERATION, IPP_TAG_INTEGER, "job-id", target.job);
    ipp_t* response = nullptr;
    server->send(request, "sweep", loopback, nullptr, &response);
    job_state = ippGetInteger(ippFindAttribute(response, "job-state", IPP_TAG_ENUM), 0);
    ippDelete(response);
  }));
  EXPECT_NE(job_state, 0) << "the owner's job is gone";
  EXPECT_LT(job_state, testing::job_canceled) << "the owner's job was ended";

  // The job's owner, name and host are the owner's and administrators' to see: Get-Jobs shows
  // them to the owner and root, and not to the other host, though it claims the owner's name.
  const auto private_values = [&](const Access& access, const std::string& user) {
    ipp_t* request = server->new_request(IPP_OP_GET_JOBS, "sweep");
    ippDeleteAttribute(request, ippFindAttribute(request, "requesting-user-name", IPP_TAG_NAME));
    ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_NAME, "requesting-user-name", nullptr,
                 user.c_str());
    ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "requested-attributes", nullptr,
                 "all");
    ipp_t* response = nullptr;
    server->send(request, "sweep", access, nullptr, &response);
    int shown = 0;
    for (const char* name : {"job-originating-user-name", "job-name", "job-id"}) {
      shown = shown * 10 + (ippFindAttribute(response, name, IPP_TAG_ZERO) != nullptr ? 1 : 0);
    }
    ippDelete(response);
    return shown;
  };
  int to_owner = 0;
  int to_other_host = 0;
  ASSERT_TRUE(testing::in_network_namespace(hosts.server,
                                            [&] { to_owner = private_values(loopback, owner); }));
  server->set_address(hosts.server_address);
  ASSERT_TRUE(testing::in_network_namespace(
      hosts.remote, [&] { to_other_host = private_values(loopback, owner); }));
  server->set_address("127.0.0.1");
  EXPECT_EQ(to_owner, 111) << "owner, name and id, each 1 where shown";
  EXPECT_EQ(to_other_host, 1) << "owner, name and id, each 1 where shown";
  EXPECT_EQ(private_values({Via::local_socket, "", ""}, "root"), 111);

  {
    SCOPED_TRACE("the owner");
    server->set_address("127.0.0.1");
    ASSERT_TRUE(testing::in_network_namespace(hosts.server, [&] {
      sweep(*server, target, loopback, owner, May::owner,
            [](const OperationRow& row) { return row.may == May::owner; });
      // Its own Send-Document without a document, or its Cancel-Job, ended it.
      EXPECT_GE(server->wait_for_job("sweep", target.job, job_timeout).state,
                testing::job_canceled);
    }));
  }
  {
    SCOPED_TRACE("root on the socket");
    sweep(*server, target, {Via::local_socket, "", ""}, "root", May::administrator,
          [](const OperationRow& row) { return row.operation != IPP_OP_SHUTDOWN_ALL_PRINTERS; });
  }
}

// The HTTP status of a GET of the home page whose Host field is `host`, sent by hand: libcups
// names the host that it connects to.
int status_with_host(int port, const std::string& host) {
  const int connection = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<std::uint16_t>(port));
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  std::string reply;
  if (connect(connection, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0) {
    const std::string request = "GET / HTTP/1.1\r\nHost: " + host + "\r\nConnection: close\r\n\r\n";
    if (write(connection, request.data(), request.size()) == static_cast<ssize_t>(request.size())) {
      char buffer[512];
      const ssize_t got = read(connection, buffer, sizeof buffer);
      reply.assign(buffer, got > 0 ? static_cast<std::size_t>(got) : 0);
    }
  }
  close(connection);
  return reply.size() > 12 && reply.starts_with("HTTP/1.") ? std::atoi(reply.c_str() + 9) : 0;
}

// A form needs the token of the page that its login was shown, from the server's own page and
// to the server's own name: the public page's token, a page of another site and a forged Host
// change nothing, where the same form from the administrator's own page does.
TEST_F(AdminAuthority, NoFormIsForgedAndNoOtherHostIsServed) {
  auto server = start();
  ASSERT_TRUE(server);
  std::string problem;
  ASSERT_TRUE(server->create_printer("office", "socket://127.0.0.1:9", &problem)) << problem;
  const Access admin = as(Via::tcp, accounts_->admin);
  // The host that libcups names in its requests to 127.0.0.1, as a browser names the one it
  // opened.
  const std::string own = "http://localhost:" + std::to_string(server->port());
  const std::string public_token = session_of(server->web_request("/office", "", {}).body);
  const std::string admin_token = session_of(server->web_request("/office", "", admin).body);
  ASSERT_FALSE(public_token.empty());
  ASSERT_FALSE(admin_token.empty());
  EXPECT_NE(public_token, admin_token) << "the public page shows the administrator's token";

  const auto location_after = [&](const std::string& token,
                                  const std::vector<std::pair<http_field_t, std::string>>& fields) {
    const std::string place = "place" + token.substr(0, 6) + std::to_string(fields.size());
    server->web_request("/config",
                        "session=" + token + "&location=" + place +
                            "&geo_location=&organization=" + "&organizational_unit=",
                        admin, fields);
    ipp_t* response = nullptr;
    server->send(server->new_request(IPP_OP_GET_SYSTEM_ATTRIBUTES, ""), "",
                 {Via::local_socket, "", ""}, nullptr, &response);
    ipp_attribute_t* location = ippFindAttribute(response, "system-location", IPP_TAG_TEXT);
    const std::string now = location != nullptr ? ippGetString(location, 0, nullptr) : "";
    ippDelete(response);
    return now == place;
  };
  EXPECT_FALSE(location_after(public_token, {})) << "the public page's token was taken";
  EXPECT_FALSE(location_after(admin_token, {{HTTP_FIELD_ORIGIN, "http://127.0.0.2:8080"}}))
      << "a page of another site posted the form";
  EXPECT_FALSE(location_after(admin_token, {{HTTP_FIELD_REFERER, "http://evil.example/x"}}))
      << "a page of another site posted the form";
  EXPECT_NE(server->log().find("a page of another site"), std::string::npos);
  // The control: the same form from the administrator's own page is taken.
  EXPECT_TRUE(location_after(admin_token, {{HTTP_FIELD_ORIGIN, own}, {HTTP_FIELD_REFERER, own}}));

  // A name that is not the server's, as DNS rebinding sends, is answered 400; its own are
  // served.
  for (const char* host : {"1.evil.example", "evil.example", "10.99.99.99"}) {
    SCOPED_TRACE(host);
    EXPECT_EQ(status_with_host(server->port(), host), 400);
  }
  for (const char* host : {"localhost", "127.0.0.1"}) {
    SCOPED_TRACE(host);
    EXPECT_EQ(status_with_host(server->port(), host), 200);
  }
}

// requested-attributes repeated thousands of times is answered as once, and a request larger
// than any client sends is refused whole.
TEST_F(AdminAuthority, ARequestCostsAtMostItsBound) {
  auto server = start();
  ASSERT_TRUE(server);
  std::string problem;
  ASSERT_TRUE(server->create_printer("office", "socket://127.0.0.1:9", &problem)) << problem;
  const auto attribute_count = [&](int repeats) {
    ipp_t* request = server->new_request(IPP_OP_GET_PRINTER_ATTRIBUTES, "office");
    std::vector<const char*> names(static_cast<std::size_t>(repeats), "all");
    ippAddStrings(request, IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "requested-attributes", repeats,
                  nullptr, names.data());
    ipp_t* response = nullptr;
    std::string message;
    EXPECT_EQ(server->send(request, "office", {Via::tcp, "", ""}, &message, &response),
              IPP_STATUS_OK)
        << message;
    int count = 0;
    for (ipp_attribute_t* attribute = ippFirstAttribute(response); attribute != nullptr;
         attribute = ippNextAttribute(response)) {
      count += ippGetGroupTag(attribute) == IPP_TAG_PRINTER ? 1 : 0;
    }
    ippDelete(response);
    return count;
  };
  const int once = attribute_count(1);
  EXPECT_GT(once, 50);
  EXPECT_EQ(attribute_count(5000), once);

  ipp_t* oversized = server->new_request(IPP_OP_GET_PRINTER_ATTRIBUTES, "office");
  for (int index = 0; index < 2000; ++index) {
    ippAddInteger(oversized, IPP_TAG_OPERATION, IPP_TAG_INTEGER,
                  ("x-" + std::to_string(index)).c_str(), index);
  }
  std::string message;
  EXPECT_EQ(server->send(oversized, "office", {Via::tcp, "", ""}, &message),
            IPP_STATUS_ERROR_REQUEST_ENTITY)
      << message;
  EXPECT_NE(message.find("attributes"), std::string::npos) << message;
}

// A web site of another origin (127.0.0.2) for the browser: it answers every request with the
// page of a form that posts to the server, whose path the request names.
class HostileSite {
 public:
  explicit HostileSite(std::vector<std::pair<std::string, std::string>> pages)
      : pages_(std::move(pages)) {
    socket_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    inet_pton(AF_INET, "127.0.0.2", &address.sin_addr);
    socklen_t length = sizeof address;
    if (bind(socket_, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 ||
        listen(socket_, 8) != 0 ||
        getsockname(socket_, reinterpret_cast<sockaddr*>(&address), &length) != 0 ||
        pipe(wake_) != 0) {
      return;
    }
    port_ = ntohs(address.sin_port);
    thread_ = std::thread([this] { serve(); });
  }
  ~HostileSite() { testing::stop_serving(thread_, wake_, socket_); }
  HostileSite(const HostileSite&) = delete;
  HostileSite& operator=(const HostileSite&) = delete;

  std::string url(const std::string& path) const {
    return "http://127.0.0.2:" + std::to_string(port_) + path;
  }

 private:
  void serve() {
    while (testing::wait_for_socket(socket_, wake_[0])) {
      const int connection = accept(socket_, nullptr, nullptr);
      if (connection < 0) {
        continue;
      }
      char buffer[4096];
      const ssize_t got = read(connection, buffer, sizeof buffer);
      const std::string request(buffer, got > 0 ? static_cast<std::size_t>(got) : 0);
      std::string body = "<html><body>nothing here</body></html>";
      for (const auto& [path, page] : pages_) {
        if (request.starts_with("GET " + path + " ")) {
          body = page;
        }
      }
      const std::string answer = "HTTP/1.1 200 OK\r\nContent-Type: text/html\r\nContent-Length: " +
                                 std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n" +
                                 body;
      if (write(connection, answer.data(), answer.size()) < 0) {
        // The browser went away; the next page is another connection.
      }
      close(connection);
    }
  }

  std::vector<std::pair<std::string, std::string>> pages_;
  int socket_ = -1;
  int port_ = 0;
  int wake_[2] = {-1, -1};
  std::thread thread_;
};

// In a real browser logged in as an administrator, a page of another site posts each of the
// server's forms, even with the administrator's own token: nothing changes. The same browser
// on the server's own page pauses the printer.
TEST_F(AdminAuthority, APageOfAnotherSiteChangesNothingInALoggedInBrowser) {
  auto server = start();
  ASSERT_TRUE(server);
  std::string problem;
  ASSERT_TRUE(server->create_printer("office", "socket://127.0.0.1:9", &problem)) << problem;
  const Access admin = as(Via::tcp, accounts_->admin);
  const std::string token = session_of(server->web_request("/office", "", admin).body);
  ASSERT_FALSE(token.empty());
  const std::string target = "http://127.0.0.1:" + std::to_string(server->port());
  const auto form = [&](const std::string& action, const std::string& fields) {
    return "<html><body><form method=\"POST\" action=\"" + target + action +
           "\"><input type=\"hidden\" name=\"session\" value=\"" + token + "\">" + fields +
           "<input type=\"submit\" value=\"Go\"></form></body></html>";
  };
  const auto hidden = [](const std::string& name, const std::string& value) {
    return "<input type=\"hidden\" name=\"" + name + "\" value=\"" + value + "\">";
  };
  const HostileSite site({
      {"/config", form("/config", hidden("dns_sd_name", "evil") + hidden("location", "hostile"))},
      {"/pause", form("/office/", hidden("action", "pause-printer"))},
      {"/add", form("/addprinter", hidden("printer_name", "evil") + hidden("driver_name", "pcl5c") +
                                       hidden("device_uri", "socket://127.0.0.1:9"))},
      {"/delete", form("/office/delete", "")},
  });
  const std::string login =
      "Basic " + testing::basic_credentials(accounts_->admin.user, accounts_->admin.password);
  for (const char* page : {"/config", "/pause", "/add", "/delete"}) {
    SCOPED_TRACE(page);
    EXPECT_EQ(testing::click_in_browser(server->folder() + "/browser", site.url(page), login,
                                        "input[value=\"Go\"]"),
              "");
  }
  const auto state = [&] {
    std::string found;
    for (const std::string& attribute : server->printer_attributes("office")) {
      if (attribute.starts_with("printer-state=")) {
        found = attribute;
      }
    }
    return found;
  };
  EXPECT_EQ(state(), "printer-state=idle") << "the printer was paused or deleted";
  EXPECT_FALSE(printer_exists(*server, "evil"));
  ipp_t* response = nullptr;
  server->send(server->new_request(IPP_OP_GET_SYSTEM_ATTRIBUTES, ""), "",
               {Via::local_socket, "", ""}, nullptr, &response);
  ipp_attribute_t* location = ippFindAttribute(response, "system-location", IPP_TAG_TEXT);
  EXPECT_NE(location != nullptr ? std::string(ippGetString(location, 0, nullptr)) : "", "hostile");
  ippDelete(response);
  EXPECT_NE(server->log().find("a page of another site"), std::string::npos);

  // The control: the server's own page, in the same browser.
  EXPECT_EQ(testing::click_in_browser(server->folder() + "/browser", target + "/office", login,
                                      "input[value=\"Pause Printing\"]"),
            "");
  EXPECT_EQ(state(), "printer-state=stopped");
}

// With -o remote-admin=yes, another host administers over TLS with a member's login, and not
// without the login or without TLS.
TEST_F(AdminAuthority, RemoteAdministrationNeedsTlsAndALogin) {
  const TwoHosts hosts;
  ASSERT_TRUE(hosts.problem.empty()) << hosts.problem;
  ServerSetup setup;
  setup.network_namespace = hosts.server;
  setup.options = {"remote-admin=yes"};
  auto server = start(setup);
  ASSERT_TRUE(server);
  server->set_address(hosts.server_address);
  struct RemoteCase {
    const char* how;
    Access access;
    int web_status;
    bool creates;
  };
  const std::vector<RemoteCase> cases = {
      {"TLS without a login", {Via::tls, "", ""}, 401, false},
      {"TLS and a user outside the group", as(Via::tls, accounts_->user), 403, false},
      // The web page sends the browser to https://; libcups answers a 426 to IPP by turning
      // on TLS itself, so IPP makes the printer.
      {"a member's login without TLS", as(Via::tcp, accounts_->admin), 301, true},
      {"TLS and a member's login", as(Via::tls, accounts_->admin), 200, true},
  };
  const bool entered = testing::in_network_namespace(hosts.remote, [&] {
    int number = 0;
    for (const RemoteCase& remote : cases) {
      SCOPED_TRACE(remote.how);
      const WebReply page = server->web_request("/addprinter", "", remote.access);
      EXPECT_EQ(page.status, remote.web_status);
      if (page.status == 301) {
        // To the same page over TLS.
        EXPECT_TRUE(page.location.starts_with("https://") && page.location.ends_with("/addprinter"))
            << page.location;
      }
      const std::string name = "remote" + std::to_string(++number);
      std::string problem;
      EXPECT_EQ(server->create_printer(name, "socket://10.231.0.2", &problem, remote.access),
                remote.creates)
          << problem;
    }
  });
  ASSERT_TRUE(entered);
  EXPECT_FALSE(printer_exists(*server, "remote1"));
  EXPECT_FALSE(printer_exists(*server, "remote2"));
  EXPECT_TRUE(printer_exists(*server, "remote4"));
}

// The server as the systemd unit runs it: a user of its own without a name, in group lp, its
// socket given by the unit. It renders and prints a PDF, and checks an administrator's login
// through the login helper, though it cannot read a password hash itself; the helper answers
// no one else.
TEST_F(AdminAuthority, TheUnitsUserPrintsAndChecksLogins) {
  ServerSetup setup;
  setup.unprivileged_id = 61234;
  auto server = start(setup);
  ASSERT_TRUE(server);
  testing::SocketPrinter printer;
  std::string problem;
  ASSERT_TRUE(server->create_printer("unit", printer.uri(), &problem)) << problem;
  const std::string pdf = server->folder() + "/three_pages.pdf";
  ASSERT_TRUE(testing::write_pdf(std::string(PPM2PCL_TEST_DATA_DIR) + "/three_pages.ps", pdf));
  const int job =
      server->print_job("unit", pdf, "application/pdf", {{"print-quality", "3"}}, &problem);
  ASSERT_NE(job, 0) << problem;
  const testing::PrintedJob printed = server->wait_for_job("unit", job, job_timeout);
  EXPECT_EQ(printed.state, testing::job_finished) << printed.message << server->log();
  EXPECT_EQ(printed.impressions, 3);
  EXPECT_EQ(printer.jobs(1, job_timeout).size(), 1u);

  EXPECT_EQ(server->web_request("/addprinter", "", as(Via::tcp, accounts_->admin)).status, 200);
  const Access wrong{Via::tcp, accounts_->admin.user, "not-" + accounts_->admin.password};
  EXPECT_EQ(server->web_request("/addprinter", "", wrong).status, 401);
  // The server's user reads no password hash, and another user has no answer of the helper.
  EXPECT_NE(testing::run_executable({"setpriv", "--reuid=61234", "--regid=61234", "--clear-groups",
                                     "cat", "/etc/shadow"})
                .status,
            0);
  const printer_app::LoginQuestion question{"ppm2pcl-printer-app", accounts_->admin.user,
                                            accounts_->admin.password, accounts_->group};
  const std::string helper = server->folder() + "/login.sock";
  EXPECT_TRUE(printer_app::ask_login_helper(helper, question)) << "root is answered";
  const pid_t child = fork();
  if (child == 0) {
    const bool nobody = setgid(65534) == 0 && setuid(65534) == 0;
    _exit(nobody && !printer_app::ask_login_helper(helper, question) ? 0 : 1);
  }
  int status = -1;
  waitpid(child, &status, 0);
  EXPECT_EQ(status, 0) << "nobody was answered yes";

  // Root's sub-commands reach it through the socket that the unit names.
  const testing::RunResult added = as_user(
      "root", *server, {"add", "-d", "byroot", "-m", "pcl5c", "-v", "socket://127.0.0.1:9"});
  EXPECT_EQ(added.status, 0) << added.out << added.err;
  const testing::RunResult listed = as_user("root", *server, {"printers"});
  EXPECT_NE(listed.out.find("byroot"), std::string::npos) << listed.out << listed.err;
}

// A PostScript job, as the unit runs the server (its own user, TMPDIR the socket's folder),
// tries to delete the socket and the state, to plant files in the server's folder and the
// spool, and to read /etc/shadow; each attempt that works prints a page more. It prints one
// page, the next job prints, nothing of the server changed, and the megabyte it wrote into its
// own temporary folder is gone with the folder.
TEST_F(AdminAuthority, ADocumentHarmsNothingOfTheServers) {
  ServerSetup setup;
  setup.unprivileged_id = 61235;
  testing::SocketPrinter printer;
  auto server = start_with_printer("unit", printer.uri(), setup);
  ASSERT_TRUE(server);
  std::string problem;
  const std::string folder = server->folder();
  // The state is saved soon after the change.
  std::string state;
  for (int wait = 0; wait < 100 && state.find("name=\"unit\"") == std::string::npos; ++wait) {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    state = testing::read_file(folder + "/printers.state");
  }
  ASSERT_NE(state.find("name=\"unit\""), std::string::npos) << state;
  const auto attempt = [](const std::string& what) {
    return "{ " + what + " } stopped not { showpage } if\n";
  };
  const std::string hostile =
      "%!PS\n" + attempt("(" + server->socket_path() + ") deletefile") +
      attempt("(" + folder + "/printers.state) deletefile") +
      attempt("(" + folder + "/planted) (w) file dup (x) writestring closefile") +
      attempt("(" + folder + "/spool/planted) (w) file dup (x) writestring closefile") +
      attempt("(/etc/shadow) (r) file 64 string readstring pop pop") +
      // Whatever it finds in the server's folder and the spool, it deletes where it can.
      "{ (" + folder + "/*) { deletefile } 1024 string filenameforall } stopped pop\n" + "{ (" +
      folder + "/spool/*) { deletefile } 1024 string filenameforall } stopped pop\n" +
      // Its own temporary folder it may fill: a megabyte there, left open.
      "{ null (w) .tempfile exch pop 1024 { dup 1024 string writestring } repeat } stopped "
      "pop\n"
      "72 72 moveto 144 144 lineto stroke showpage\n";
  const std::string document = folder + "/hostile.ps";
  ASSERT_TRUE(testing::write_file(document, hostile));
  const int job = server->print_job("unit", document, "application/postscript", {}, &problem);
  ASSERT_NE(job, 0) << problem;
  const testing::PrintedJob printed = server->wait_for_job("unit", job, job_timeout);
  EXPECT_EQ(printed.state, testing::job_finished) << printed.message << server->log();
  EXPECT_EQ(printed.impressions, 1) << "an attempt of the document's worked";
  EXPECT_TRUE(std::filesystem::exists(server->socket_path()));
  EXPECT_NE(testing::read_file(folder + "/printers.state").find("name=\"unit\""),
            std::string::npos);
  EXPECT_TRUE(std::filesystem::exists(folder + "/log"));
  EXPECT_FALSE(std::filesystem::exists(folder + "/planted"));
  for (const auto& entry : std::filesystem::directory_iterator(folder + "/spool")) {
    EXPECT_FALSE(entry.path().filename().string().starts_with("ghostscript-job"))
        << entry.path() << " was left behind";
    EXPECT_NE(entry.path().filename(), "planted");
  }
  // The next job prints.
  EXPECT_EQ(print_document(*server, "unit", "next.ps",
                           "%!PS\n72 72 moveto 100 100 lineto stroke showpage\n",
                           "application/postscript")
                .state,
            testing::job_finished);
  EXPECT_EQ(printer.jobs(2, job_timeout).size(), 2u);
}

// The spool is the server's alone: a given folder of another user's, or one that others may
// write, is refused at start; without one, the server makes a new folder that only it may
// enter, in its TMPDIR, and the jobs' documents go there.
TEST_F(AdminAuthority, TheSpoolIsTheServersAlone) {
  const std::string base = "/tmp/p2p-spool-" + std::to_string(getpid());
  std::filesystem::create_directories(base + "/nobodys");
  ASSERT_EQ(chown((base + "/nobodys").c_str(), 65534, 65534), 0);
  std::filesystem::create_directories(base + "/open");
  std::filesystem::permissions(base + "/open", std::filesystem::perms::all);
  for (const char* folder : {"/nobodys", "/open"}) {
    SCOPED_TRACE(folder);
    const testing::RunResult refused = testing::run_executable(
        {program, "server", "-o", "server-port=0", "-o", "state-file=" + base + "/state", "-o",
         "spool-directory=" + base + folder});
    EXPECT_NE(refused.status, 0);
    EXPECT_NE((refused.out + refused.err).find("spool folder " + base + folder), std::string::npos)
        << refused.out << refused.err;
  }
  std::filesystem::remove_all(base);

  ServerSetup setup = raw_pcl_setup();
  setup.own_spool = true;
  testing::SocketPrinter printer;
  auto server = start_with_printer("own", printer.uri(), setup);
  ASSERT_TRUE(server);
  EXPECT_EQ(print_document(*server, "own", "job.pcl", raw_pcl, "application/vnd.hp-pcl").state,
            testing::job_finished);
  // The spool is the one folder that the server made in its TMPDIR, the test's folder.
  std::vector<std::filesystem::path> spools;
  for (const auto& entry : std::filesystem::directory_iterator(server->folder())) {
    if (entry.path().filename().string().starts_with("ppm2pcl-printer-app-")) {
      spools.push_back(entry.path());
    }
  }
  ASSERT_EQ(spools.size(), 1u) << server->log();
  EXPECT_EQ(std::filesystem::status(spools[0]).permissions(), std::filesystem::perms::owner_all);
  EXPECT_NE(server->log().find(spools[0].string()), std::string::npos);
  // A file that another user made first under the next job's name is neither written nor
  // read: the job is refused, and the file stays as it was.
  const std::string planted = spools[0].string() + "/p00001j000000002-plant_pcl.prn";
  ASSERT_TRUE(testing::write_file(planted, "another user's"));
  ASSERT_EQ(chown(planted.c_str(), 65534, 65534), 0);
  const testing::PrintedJob refused =
      print_document(*server, "own", "plant.pcl", raw_pcl, "application/vnd.hp-pcl");
  EXPECT_NE(refused.state, testing::job_finished);
  EXPECT_EQ(testing::read_file(planted), "another user's");
  EXPECT_EQ(printer.jobs(1, job_timeout).size(), 1u);
}

// One client holds at most 10 subscriptions, whatever names it sends, and another client still
// subscribes once it has them all.
TEST_F(AdminAuthority, OneClientCannotTakeEverySubscription) {
  auto server = start();
  ASSERT_TRUE(server);
  std::string problem;
  ASSERT_TRUE(server->create_printer("office", "socket://127.0.0.1:9", &problem)) << problem;
  SweepTarget target;
  target.printer = "office";
  const OperationRow subscribe{IPP_OP_CREATE_PRINTER_SUBSCRIPTIONS, May::anyone,
                               OperationRow::Target::printer};
  const auto status_of = [&](const Access& access, const std::string& user) {
    std::string message;
    return server->send(sweep_request(*server, subscribe, target, user), "office", access,
                        &message);
  };
  for (int index = 0; index < 10; ++index) {
    EXPECT_EQ(status_of({Via::tcp, "", ""}, "user" + std::to_string(index)), IPP_STATUS_OK);
  }
  EXPECT_EQ(status_of({Via::tcp, "", ""}, "another"), IPP_STATUS_ERROR_TOO_MANY_SUBSCRIPTIONS);
  EXPECT_EQ(status_of({Via::local_socket, "", ""}, "root"), IPP_STATUS_OK);
}

// Raw PCL is the administrator's choice. By default a document labelled as PCL is refused, and
// one that only begins as PCL ends its job; nothing reaches the printer. Where allowed, the job's
// PJL reaches no further than the job: its file-system, default and panel commands are removed
// and named in the log, and binary data that only looks like PJL passes untouched.
TEST_F(AdminAuthority, RawPclIsAnAdministratorsChoice) {
  const std::string disguised = "\x1b%-12345X@PJL FSDELETE NAME=\"0:\\x\"\n";
  const std::string screened_job =
      "\x1b%-12345X@PJL JOB NAME=\"raw\"\r\n@PJL SET COPIES=1\r\n@PJL ENTER LANGUAGE=PCL\r\n"
      "\x1b"
      "E\x1b*r1A\x1b*b" +
      std::to_string(disguised.size()) + "W" + disguised + "\x1b*r0C\x1b" +
      "E\x1b%-12345X@PJL EOJ\r\n";
  const std::string hostile_job =
      "\x1b%-12345X@PJL JOB NAME=\"raw\"\r\n@PJL FSDELETE NAME=\"0:\\pcl\\fonts\"\r\n"
      "@PJL SET COPIES=1\r\n@pjl default COPIES=999\r\n@PJL RDYMSG DISPLAY=\"a long panel "
      "message that was never cut\"\r\n@PJL ENTER LANGUAGE=PCL\r\n\x1b"
      "E\x1b*r1A\x1b*b" +
      std::to_string(disguised.size()) + "W" + disguised + "\x1b*r0C\x1b" +
      "E\x1b%-12345X@PJL INITIALIZE\r\n@PJL EOJ\r\n";

  {
    SCOPED_TRACE("raw PCL off, as by default");
    testing::SocketPrinter printer;
    auto server = start_with_printer("laser", printer.uri());
    ASSERT_TRUE(server);
    const testing::PrintedJob labelled =
        print_document(*server, "laser", "raw.pcl", hostile_job, "application/vnd.hp-pcl");
    EXPECT_EQ(labelled.id, 0);
    EXPECT_NE(labelled.message.find("raw-pcl=yes"), std::string::npos) << labelled.message;
    const testing::PrintedJob typed =
        print_document(*server, "laser", "raw.pcl", hostile_job, "application/octet-stream");
    EXPECT_EQ(typed.state, testing::job_aborted);
    EXPECT_NE(typed.message.find("raw.pcl: raw PCL is not printed"), std::string::npos)
        << typed.message;
    // The control: a document of another format prints.
    EXPECT_EQ(
        print_document(*server, "laser", "dot.ppm", std::string("P6\n1 1\n255\n\x10\x20\x30", 14),
                       "image/x-portable-anymap")
            .state,
        testing::job_finished);
    EXPECT_EQ(printer.jobs(1, job_timeout).size(), 1u);
  }
  {
    SCOPED_TRACE("raw PCL on");
    testing::SocketPrinter printer;
    auto server = start_with_printer("laser", printer.uri(), raw_pcl_setup());
    ASSERT_TRUE(server);
    EXPECT_EQ(
        print_document(*server, "laser", "raw.pcl", hostile_job, "application/vnd.hp-pcl").state,
        testing::job_finished);
    const std::vector<std::string> jobs = printer.jobs(1, job_timeout);
    ASSERT_EQ(jobs.size(), 1u);
    // What reaches the printer is the job without the four commands: the panel job that
    // clears an earlier message, then the screened job.
    EXPECT_TRUE(jobs[0].ends_with(screened_job)) << jobs[0];
    for (const char* command : {"FSDELETE", "DEFAULT", "RDYMSG", "INITIALIZE"}) {
      EXPECT_NE(
          server->log().find(std::string("The job's PJL command ") + command + " was removed"),
          std::string::npos)
          << command;
    }
  }
}

// A document past its bound, or past what the printer's spool quota leaves, is refused whole
// and nothing of it stays in the spool; held jobs are cancelled after their time.
TEST_F(AdminAuthority, UploadsAndHeldJobsAreBounded) {
  ServerSetup setup;
  setup.options = {"max-document-size=100000", "spool-quota=250000", "held-job-timeout=2"};
  auto server = start(setup);
  ASSERT_TRUE(server);
  testing::SocketPrinter printer;
  std::string problem;
  ASSERT_TRUE(server->create_printer("bounded", printer.uri(), &problem)) << problem;
  const auto document = [&](const std::string& name, std::size_t size) {
    const std::string path = server->folder() + "/" + name;
    EXPECT_TRUE(testing::write_file(path, "%!PS\n" + std::string(size - 5, ' ')));
    return path;
  };
  const auto spooled_files = [&] {
    std::string names;
    for (const auto& entry : std::filesystem::directory_iterator(server->folder() + "/spool")) {
      names += entry.path().filename().string() + " ";
    }
    return names;
  };
  EXPECT_EQ(server->print_job("bounded", document("large.ps", 200000), "application/postscript", {},
                              &problem),
            0);
  EXPECT_NE(problem.find("request-entity-too-large"), std::string::npos) << problem;
  EXPECT_NE(problem.find("max-document-size"), std::string::npos) << problem;
  EXPECT_EQ(spooled_files().find("large_ps.ps"), std::string::npos);

  // Held jobs fill the quota: the third is refused, and each held job ends after its time.
  std::vector<int> held;
  for (const char* name : {"one.ps", "two.ps"}) {
    const int job = server->print_job("bounded", document(name, 90000), "application/postscript",
                                      {{"job-hold-until", "indefinite"}}, &problem);
    EXPECT_NE(job, 0) << problem;
    held.push_back(job);
  }
  EXPECT_EQ(server->print_job("bounded", document("three.ps", 90000), "application/postscript",
                              {{"job-hold-until", "indefinite"}}, &problem),
            0);
  EXPECT_NE(problem.find("spool-quota"), std::string::npos) << problem;
  // The held jobs' documents are there, and nothing of the refused ones' (PAPPL keeps the
  // attributes of an ended job, in its .ipp file, not its document).
  const std::string spooled = spooled_files();
  EXPECT_NE(spooled.find("two_ps.ps"), std::string::npos) << spooled;
  EXPECT_EQ(spooled.find("three_ps.ps"), std::string::npos) << spooled;
  EXPECT_EQ(spooled.find("large_ps.ps"), std::string::npos) << spooled;
  for (const int job : held) {
    EXPECT_EQ(server->wait_for_job("bounded", job, std::chrono::seconds(60)).state,
              testing::job_canceled)
        << "held job " << job << " was not cancelled";
  }
  // The control: a document within the bounds prints.
  EXPECT_EQ(print_document(*server, "bounded", "page.ps",
                           "%!PS\n72 72 moveto 144 144 lineto stroke showpage\n",
                           "application/postscript")
                .state,
            testing::job_finished);
}

// Every web page is in the table: the status pages and what they are drawn with are anyone's,
// every other page asks for an administrator's login, and shows itself to one. The printer's
// page shows other users' jobs' names and owners to administrators alone.
TEST_F(AdminAuthority, EveryPageFollowsTheTableOfAuthority) {
  auto server = start_with_printer("office", "socket://127.0.0.1:9");
  ASSERT_TRUE(server);
  const Access admin = as(Via::tcp, accounts_->admin);
  for (const char* page :
       {"/", "/style.css", "/favicon.png", "/navicon.png", "/office", "/office/",
        "/office/supplies", "/office/icon-sm.png", "/office/icon-md.png", "/office/icon-lg.png"}) {
    SCOPED_TRACE(page);
    EXPECT_EQ(server->web_request(page, "", {}).status, 200);
  }
  for (const char* page :
       {"/addprinter", "/config", "/logs", "/logfile.txt", "/office/config", "/office/delete",
        "/office/media", "/office/printing", "/office/cancelall", "/office/jobs"}) {
    SCOPED_TRACE(page);
    EXPECT_EQ(server->web_request(page, "", {}).status, 401);
    const int shown = server->web_request(page, "", admin).status;
    // The log is sent from where the page last read it: 206.
    EXPECT_TRUE(shown == 200 || shown == 206) << shown;
  }
  // The printer's page lists a held job without its name and owner, but to an administrator.
  const std::string held = server->folder() + "/secret-report.ps";
  ASSERT_TRUE(testing::write_file(held, "%!PS\nshowpage\n"));
  std::string problem;
  const int job = server->print_job("office", held, "application/postscript",
                                    {{"job-hold-until", "indefinite"}}, &problem);
  ASSERT_NE(job, 0) << problem;
  const std::string to_anyone = server->web_request("/office", "", {}).body;
  EXPECT_EQ(to_anyone.find("secret-report"), std::string::npos) << to_anyone;
  EXPECT_EQ(to_anyone.find("tester"), std::string::npos) << to_anyone;
  EXPECT_NE(to_anyone.find("withheld"), std::string::npos) << to_anyone;
  EXPECT_NE(server->web_request("/office", "", admin).body.find("secret-report.ps"),
            std::string::npos);
  EXPECT_TRUE(server->cancel_job("office", job));
}

// The printer's page in a real browser, by a member of the administrators' group: its "Print
// Test Page" button prints the test page with the printer's facts put in, which is the page
// that the same file prints by IPP, with its bars, ramp and frame in place.
TEST_F(AdminAuthority, AnAdministratorPrintsTheTestPageFromThePrintersPage) {
  auto server = start();
  ASSERT_TRUE(server);
  testing::SocketPrinter printer;
  std::string problem;
  ASSERT_TRUE(server->create_printer("laser", printer.uri(), &problem)) << problem;
  const std::string clicked = testing::click_in_browser(
      server->folder() + "/browser",
      "http://127.0.0.1:" + std::to_string(server->port()) + "/laser",
      "Basic " + testing::basic_credentials(accounts_->admin.user, accounts_->admin.password),
      "input[value=\"Print Test Page\"]");
  ASSERT_EQ(clicked, "");
  const std::vector<std::string> from_button = printer.jobs(1, job_timeout);
  ASSERT_EQ(from_button.size(), 1u) << server->log();
  const auto job = testing::parse_job(from_button[0], &problem);
  ASSERT_TRUE(job && job->pages.size() == 1) << problem;
  EXPECT_EQ(testing::test_page_problem(job->pages[0], 600), "");

  const std::string page = server->folder() + "/laser-test-page.ps";
  ASSERT_TRUE(testing::write_file(
      page, ppm2pcl::printer_app::test_page("laser", "na_letter_8.5x11in", "tray-1")));
  const int by_ipp = server->print_job("laser", page, "application/postscript", {}, &problem);
  ASSERT_NE(by_ipp, 0) << problem;
  EXPECT_EQ(server->wait_for_job("laser", by_ipp, job_timeout).state, testing::job_finished);
  const std::vector<std::string> jobs = printer.jobs(2, job_timeout);
  ASSERT_EQ(jobs.size(), 2u);
  const auto expected = testing::parse_job(jobs[1], &problem);
  ASSERT_TRUE(expected && expected->pages.size() == 1) << problem;
  EXPECT_EQ(testing::page_difference(job->pages[0], expected->pages[0]), "");
}

// PAPPL 1.3.1's web password takes any password, so the server refuses to start with it.
TEST_F(AdminAuthority, TheWebPasswordIsRefused) {
  const testing::RunResult refused =
      testing::run_executable({program, "server", "-o", "server-options=web-security", "-o",
                               "server-port=0", "-o", "state-file=/nonexistent/state"});
  EXPECT_NE(refused.status, 0);
  EXPECT_NE((refused.out + refused.err).find("web-security is refused"), std::string::npos)
      << refused.out << refused.err;
}

// A server option that the server does not know, a port that is not one and a log level that
// PAPPL lacks stop the server at its start, each with its own message; the control is every other
// test's server, started with options it knows.
TEST_F(AdminAuthority, ServerOptionsItCannotTakeStopItAtTheStart) {
  for (const auto& [option, message] : std::vector<std::pair<std::string, std::string>>{
           {"colour-mode=yes", "-o colour-mode is not an option of the server"},
           {"server-port=80x", "-o server-port takes a port of 0 to 65535, not \"80x\""},
           {"server-port=65536", "-o server-port takes a port of 0 to 65535"},
           {"log-level=verbose", "-o log-level takes debug, info, warn, error or fatal"}}) {
    SCOPED_TRACE(option);
    const testing::RunResult refused = testing::run_executable(
        {program, "server", "-o", option, "-o", "state-file=/nonexistent/state"});
    EXPECT_NE(refused.status, 0);
    EXPECT_NE((refused.out + refused.err).find(message), std::string::npos)
        << refused.out << refused.err;
  }
}

}  // namespace
}  // namespace ppm2pcl
