/*
 * Builds a private DNS-SD setup out of external programs and browses it through avahi's client
 * library. The constructor goes step by step, from folder to namespace and veth pair, then bus,
 * then daemon, since each step uses the one before; a failing step sets problem_ and ends it. The
 * destructor undoes whatever was reached, judging by which members were set. browse() runs a poll
 * loop on the calling thread, and avahi's callbacks fill a Browsing record on its stack through
 * their data pointer.
 */
#include "support/dnssd_network.h"

#include <avahi-client/client.h>
#include <avahi-client/lookup.h>
#include <avahi-common/error.h>
#include <avahi-common/simple-watch.h>
#include <avahi-common/strlst.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <thread>

#include "support/runs.h"

extern char** environ;

namespace ppm2pcl::testing {

namespace {

// Applies to each wait separately, so the bus and the daemon may each take this long.
constexpr auto start_timeout = std::chrono::seconds(20);
constexpr auto stop_grace = std::chrono::milliseconds(3000);

// A bus that lets every local process own names and talk to every other, as the daemon and its
// clients need and nothing more: it serves this test alone.
constexpr const char* bus_configuration = R"(<!DOCTYPE busconfig PUBLIC
 "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>system</type>
  <listen>unix:path=@SOCKET@</listen>
  <auth>EXTERNAL</auth>
  <policy context="default">
    <allow user="*"/>
    <allow own="*"/>
    <allow send_destination="*"/>
    <allow receive_sender="*"/>
  </policy>
</busconfig>
)";

// IPv4 on the namespace's own end of the pair alone, and no workstation record of the host.
constexpr const char* daemon_configuration = R"([server]
use-ipv4=yes
use-ipv6=no
allow-interfaces=@INTERFACE@
enable-dbus=yes
ratelimit-interval-usec=0
[publish]
publish-workstation=no
publish-hinfo=no
)";

// Replaces the first occurrence of the mark alone. The mark must be in the text: otherwise find()
// gives npos and replace() throws std::out_of_range.
std::string with(std::string text, const std::string& mark, const std::string& value) {
  text.replace(text.find(mark), mark.size(), value);
  return text;
}

// Starts a program found through PATH without waiting for it, and returns its process id or -1.
// The caller has to stop the process.
pid_t spawn(std::vector<std::string> words, const std::string& output) {
  std::vector<char*> argv = argument_vector(words);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, output.c_str(),
                                   O_WRONLY | O_CREAT | O_TRUNC, 0644);
  // File actions run in the order they were added, so standard output is already the log file here
  // and standard error joins it. Error messages therefore reach the text that problem_ quotes.
  posix_spawn_file_actions_adddup2(&actions, STDOUT_FILENO, STDERR_FILENO);
  pid_t process = -1;
  const int spawned =
      posix_spawnp(&process, words[0].c_str(), &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  return spawned == 0 ? process : -1;
}

// Polls every 50 ms until the condition holds or the time is up. The condition is tested before
// the clock, so something that is ready at once costs no sleep.
bool wait_for(const std::function<bool()>& ready) {
  const auto deadline = std::chrono::steady_clock::now() + start_timeout;
  while (!ready()) {
    if (std::chrono::steady_clock::now() > deadline) {
      return false;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return true;
}

// What browsing has found so far, kept by the callbacks of avahi's client.
struct Browsing {
  // Set before the browser is created, because browsed() needs the client to make its resolvers.
  AvahiClient* client = nullptr;
  std::vector<FoundService> found;
  bool listed = false;  // the daemon has told of every service that it knows now
};

// Called by avahi for each answer about one service. Events other than a found record leave the
// list as it is, so a service that fails to resolve is simply missing from the result.
void resolved(AvahiServiceResolver* resolver, AvahiIfIndex, AvahiProtocol, AvahiResolverEvent event,
              const char* name, const char*, const char*, const char*, const AvahiAddress*,
              uint16_t, AvahiStringList* txt, AvahiLookupResultFlags, void* data) {
  auto& browsing = *static_cast<Browsing*>(data);
  if (event == AVAHI_RESOLVER_FOUND) {
    FoundService service{name, {}};
    for (AvahiStringList* entry = txt; entry != nullptr;
         entry = avahi_string_list_get_next(entry)) {
      // A TXT entry is counted bytes, so its size is passed along and a zero byte inside it does
      // not cut it short.
      const std::string pair(reinterpret_cast<const char*>(avahi_string_list_get_text(entry)),
                             avahi_string_list_get_size(entry));
      const std::size_t equals = pair.find('=');
      // Splits at the first '=' only: "a=b=c" gives key "a" and value "b=c". An entry without '='
      // becomes a key with an empty value.
      service.txt[pair.substr(0, equals)] =
          equals == std::string::npos ? std::string() : pair.substr(equals + 1);
    }
    // The same name can be resolved again, on another interface or after a change of its record.
    // Dropping the old entry first keeps one per name, with the latest TXT record.
    std::erase_if(browsing.found, [&](const FoundService& old) { return old.name == name; });
    browsing.found.push_back(service);
  }
  // The resolver follows changes of the record; it goes with the client.
  static_cast<void>(resolver);
}

void browsed(AvahiServiceBrowser*, AvahiIfIndex interface, AvahiProtocol protocol,
             AvahiBrowserEvent event, const char* name, const char* type, const char* domain,
             AvahiLookupResultFlags, void* data) {
  auto& browsing = *static_cast<Browsing*>(data);
  if (event == AVAHI_BROWSER_NEW) {
    // A new name has no TXT record yet, so it enters the found list only once resolved() is
    // called. The data pointer passes the same Browsing on.
    avahi_service_resolver_new(browsing.client, interface, protocol, name, type, domain,
                               AVAHI_PROTO_UNSPEC, static_cast<AvahiLookupFlags>(0), resolved,
                               data);
  } else if (event == AVAHI_BROWSER_ALL_FOR_NOW) {
    // Says that the names are listed, not that they are resolved; resolvers may still be running,
    // which is why browse() also asks its caller's condition.
    browsing.listed = true;
  } else if (event == AVAHI_BROWSER_REMOVE) {
    std::erase_if(browsing.found, [&](const FoundService& old) { return old.name == name; });
  }
}

}  // namespace

DnssdNetwork::DnssdNetwork() {
  char folder_template[] = "/tmp/ppm2pcl-dnssd-XXXXXX";
  if (mkdtemp(folder_template) == nullptr) {
    problem_ = "cannot make a folder for the bus";
    return;
  }
  folder_ = folder_template;
  // The process id keeps test processes that run side by side apart. The interface names made from
  // it must stay within Linux's 15 characters: "p2pd" and a seven-digit id take 11.
  namespace_ = "p2pdns" + std::to_string(getpid());
  const std::string end = "p2pd" + std::to_string(getpid());
  const std::string other_end = "p2pe" + std::to_string(getpid());
  // Order matters: the namespace has to exist before the pair is made inside it, and the pair
  // before its ends get an address or come up. Both ends must be up for the link to have a
  // carrier.
  for (const std::vector<std::string>& words : std::vector<std::vector<std::string>>{
           {"ip", "netns", "add", namespace_},
           {"ip", "-n", namespace_, "link", "add", end, "type", "veth", "peer", "name", other_end},
           {"ip", "-n", namespace_, "addr", "add", "10.232.0.1/24", "dev", end},
           {"ip", "-n", namespace_, "link", "set", end, "multicast", "on", "up"},
           {"ip", "-n", namespace_, "link", "set", other_end, "up"},
           {"ip", "-n", namespace_, "link", "set", "lo", "up"}}) {
    const RunResult result = run_executable(words);
    if (result.status != 0) {
      problem_ = "ip (iproute2, as root) is needed for this test: " + result.err;
      return;
    }
  }
  const std::string socket = folder_ + "/system_bus_socket";
  bus_address_ = "unix:path=" + socket;
  write_file(folder_ + "/bus.conf", with(bus_configuration, "@SOCKET@", socket));
  write_file(folder_ + "/avahi-daemon.conf", with(daemon_configuration, "@INTERFACE@", end));
  bus_ = spawn({"dbus-daemon", "--nofork", "--config-file=" + folder_ + "/bus.conf"},
               folder_ + "/bus.log");
  // The socket file appears when the bus starts to listen, so its presence is the sign that the
  // daemon can be started.
  if (bus_ < 0 || !wait_for([&] { return std::filesystem::exists(socket); })) {
    problem_ = "dbus-daemon does not start: " + read_file(folder_ + "/bus.log");
    return;
  }
  // The servers that the test starts, and its own browsing, use this bus.
  setenv("DBUS_SYSTEM_BUS_ADDRESS", bus_address_.c_str(), 1);
  // "ip netns exec" replaces itself with the daemon, which stays in the foreground without -D, so
  // daemon_ is the daemon's own process id and stopping it stops avahi.
  daemon_ = spawn(
      {"ip", "netns", "exec", namespace_, "avahi-daemon", "-f", folder_ + "/avahi-daemon.conf",
       "--no-drop-root", "--no-chroot", "--no-rlimits", "--no-proc-title"},
      folder_ + "/avahi.log");
  if (daemon_ < 0 || !wait_for([&] {
        return daemon_log().find("Server startup complete") != std::string::npos;
      })) {
    problem_ = "avahi-daemon (Debian's avahi-daemon) does not start: " + daemon_log();
  }
}

// Stops the daemon before the bus it is connected to, and removes the namespace and folder only
// after both processes have been dealt with. Each test skips what a constructor that ended early
// never made.
DnssdNetwork::~DnssdNetwork() {
  if (daemon_ > 0) {
    stop_process(daemon_, stop_grace);
  }
  if (bus_ > 0) {
    stop_process(bus_, stop_grace);
  }
  unsetenv("DBUS_SYSTEM_BUS_ADDRESS");
  if (!namespace_.empty()) {
    run_executable({"ip", "netns", "delete", namespace_});
  }
  if (!folder_.empty()) {
    std::filesystem::remove_all(folder_);
  }
}

std::string DnssdNetwork::daemon_log() const {
  return read_file(folder_ + "/avahi.log");
}

std::vector<FoundService> DnssdNetwork::browse(
    const std::string& type, std::chrono::seconds timeout,
    const std::function<bool(const std::vector<FoundService>&)>& done) const {
  Browsing browsing;
  AvahiSimplePoll* poll = avahi_simple_poll_new();
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  // The daemon takes its name on the bus a moment after it says it has started.
  AvahiServiceBrowser* browser = nullptr;
  // Tries again with a fresh client until a browser can be made. The first pass has no client and
  // so does not wait; later ones free the failed client and pause 100 ms.
  while (browser == nullptr && std::chrono::steady_clock::now() < deadline) {
    if (browsing.client != nullptr) {
      avahi_client_free(browsing.client);
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    int error = 0;
    browsing.client = avahi_client_new(avahi_simple_poll_get(poll),
                                       static_cast<AvahiClientFlags>(0), nullptr, nullptr, &error);
    if (browsing.client != nullptr) {
      browser = avahi_service_browser_new(browsing.client, AVAHI_IF_UNSPEC, AVAHI_PROTO_UNSPEC,
                                          type.c_str(), nullptr, static_cast<AvahiLookupFlags>(0),
                                          browsed, &browsing);
    }
  }
  // Both conditions are needed: `done` alone could accept a partial list, and `listed` alone could
  // come before the TXT records. The clock ends the loop either way.
  while (browser != nullptr && !(browsing.listed && done(browsing.found)) &&
         std::chrono::steady_clock::now() < deadline) {
    // Waits at most 100 ms for events, so the deadline is looked at regularly even when the
    // network is silent.
    avahi_simple_poll_iterate(poll, 100);
  }
  if (browsing.client != nullptr) {
    // Freeing the client also frees its browser and resolvers, which hold pointers to the local
    // Browsing. It must come before the poll object that the client runs on is freed.
    avahi_client_free(browsing.client);
  }
  avahi_simple_poll_free(poll);
  return browsing.found;
}

}  // namespace ppm2pcl::testing
