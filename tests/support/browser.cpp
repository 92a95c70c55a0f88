/*
 * Runs headless Chromium for tests in two ways: browse starts it with switches and a URL and waits
 * for its end, while click_in_browser keeps it running and steers it over two pipes. For the
 * second, DevTools sends one command at a time and waits for its answer, and drive strings the
 * commands together: find the page, attach, set the header, navigate, look for the element, click.
 * Problems travel back as text, with "" for success. click_in_browser owns the pipes and the
 * process and clears both up after drive returns.
 */
#include "support/browser.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <thread>

extern char** environ;

namespace ppm2pcl::testing {

namespace {

// The program's name comes first, as the argument list needs it. Callers append their own switches
// and then the URL.
std::vector<std::string> chromium_words(const std::string& profile) {
  return {"chromium",
          "--headless",
          "--no-sandbox",
          "--disable-gpu",
          "--disable-quic",
          "--no-first-run",
          "--disable-background-networking",
          "--disable-component-update",
          "--disable-sync",
          "--user-data-dir=" + profile};
}

// Escapes quotes and backslashes alone, so the text must hold no line breaks or other control
// characters, which JSON does not allow in a string.
std::string json_string(const std::string& text) {
  std::string out = "\"";
  for (const char letter : text) {
    if (letter == '"' || letter == '\\') {
      out += '\\';
    }
    out += letter;
  }
  return out + "\"";
}

// The value of the first "key":"value" pair of `message`, or "".
std::string string_field(const std::string& message, const std::string& key) {
  // Matches the text without parsing it: there must be no space around the colon, and the value
  // ends at the next quote, even an escaped one. That is enough for the ids read here.
  const std::string start = "\"" + key + "\":\"";
  const std::size_t at = message.find(start);
  if (at == std::string::npos) {
    return "";
  }
  const std::size_t from = at + start.size();
  return message.substr(from, message.find('"', from) - from);
}

// Chromium's DevTools protocol on a pair of pipes: JSON messages that end in a NUL byte.
class DevTools {
 public:
  // Borrows the descriptors: the caller closes them, after the last call.
  DevTools(int to_browser, int from_browser) : to_(to_browser), from_(from_browser) {}

  // Sends a command and returns its answer ("" after 30 s without one).
  std::string call(const std::string& method, const std::string& params = "{}",
                   const std::string& session = "") {
    const int id = ++last_id_;
    std::string message = "{\"id\":" + std::to_string(id) + ",\"method\":" + json_string(method) +
                          ",\"params\":" + params;
    if (!session.empty()) {
      message += ",\"sessionId\":" + json_string(session);
    }
    message += "}";
    message.push_back('\0');
    if (write(to_, message.data(), message.size()) != static_cast<ssize_t>(message.size())) {
      return "";
    }
    // The comma after the number keeps id 1 from matching the answer to id 12. The comparison
    // relies on Chromium putting the id first in an answer.
    const std::string answer_start = "{\"id\":" + std::to_string(id) + ",";
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (std::chrono::steady_clock::now() < end) {
      // Uses up the whole messages already in the buffer before it waits for more. Events and late
      // answers to earlier commands are dropped here, and a message that is still incomplete stays
      // for the next round or the next call.
      for (std::size_t nul; (nul = buffer_.find('\0')) != std::string::npos;) {
        std::string answer = buffer_.substr(0, nul);
        buffer_.erase(0, nul + 1);
        if (answer.starts_with(answer_start)) {
          return answer;
        }
      }
      // Waits at most a second at a time, so that the 30 s limit is checked even when Chromium
      // sends nothing.
      pollfd ready{from_, POLLIN, 0};
      if (poll(&ready, 1, 1000) <= 0) {
        continue;
      }
      char bytes[1 << 16];
      const ssize_t got = read(from_, bytes, sizeof bytes);
      // Zero bytes mean that Chromium has closed its end, so no answer can come any more.
      if (got <= 0) {
        return "";
      }
      buffer_.append(bytes, static_cast<std::size_t>(got));
    }
    return "";
  }

 private:
  int to_;
  int from_;
  int last_id_ = 0;
  std::string buffer_;
};

std::string drive(DevTools& tools, const std::string& url, const std::string& authorization,
                  const std::string& selector) {
  const std::string targets = tools.call("Target.getTargets");
  // Takes the first target listed; click_in_browser starts Chromium with about:blank so that there
  // is a page to find.
  const std::string target = string_field(targets, "targetId");
  if (target.empty()) {
    return "Chromium has no page: " + targets;
  }
  // With "flatten", commands for the page go over the same pipe and carry the session's id beside
  // the method, as call writes it.
  const std::string attached = tools.call(
      "Target.attachToTarget", "{\"targetId\":" + json_string(target) + ",\"flatten\":true}");
  const std::string session = string_field(attached, "sessionId");
  if (session.empty()) {
    return "cannot attach to Chromium's page: " + attached;
  }
  // Must come before the navigation, or the first request would go out without the header.
  if (!authorization.empty()) {
    tools.call("Network.enable", "{}", session);
    tools.call("Network.setExtraHTTPHeaders",
               "{\"headers\":{\"Authorization\":" + json_string(authorization) + "}}", session);
  }
  tools.call("Page.navigate", "{\"url\":" + json_string(url) + "}", session);
  const auto evaluate = [&](const std::string& expression) {
    return tools.call("Runtime.evaluate",
                      "{\"expression\":" + json_string(expression) + ",\"returnByValue\":true}",
                      session);
  };
  // The selector is quoted twice, here as a JavaScript string and in evaluate as part of a JSON
  // string. So a[name="x"] reaches the page with its quotes intact.
  const std::string find = "document.querySelector(" + json_string(selector) + ")";
  for (int attempt = 0;; ++attempt) {
    if (evaluate(find + " !== null").find("\"value\":true") != std::string::npos) {
      break;
    }
    // Gives up at the 101st look, after 100 pauses of 300 ms, and adds the page's HTML to the
    // report.
    if (attempt == 100) {
      return "no element " + selector + " on " + url + ": " +
             evaluate("document.documentElement.outerHTML");
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
  }
  // Marks the page, clicks, and waits for a page without the mark: the answer to the click.
  evaluate("window.beforeClick = true; " + find + ".click(); 1");
  // The mark lives on the old page's window, so the expression is false until a new page has
  // replaced it. It then gives the loading state, and "complete" ends the wait. An evaluation that
  // fails during the change of pages just leads to another try.
  for (int attempt = 0; attempt < 100; ++attempt) {
    const std::string state = evaluate("window.beforeClick === undefined && document.readyState");
    if (state.find("\"value\":\"complete\"") != std::string::npos) {
      return "";
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
  }
  return "no page came after the click on " + selector;
}

}  // namespace

RunResult browse(const std::string& profile, const std::vector<std::string>& what,
                 const std::string& url) {
  std::vector<std::string> words = chromium_words(profile);
  words.insert(words.end(), what.begin(), what.end());
  words.push_back(url);
  return run_executable(words);
}

std::string click_in_browser(const std::string& profile, const std::string& url,
                             const std::string& authorization, const std::string& selector) {
  int commands[2];
  int answers[2];
  // Close-on-exec keeps the test's own pipe ends out of Chromium. The copies made on 3 and 4 below
  // do not carry the flag and stay open there.
  if (pipe2(commands, O_CLOEXEC) != 0 || pipe2(answers, O_CLOEXEC) != 0) {
    return "cannot make pipes for Chromium";
  }
  std::vector<std::string> words = chromium_words(profile);
  words.insert(words.end(), {"--remote-debugging-pipe", "about:blank"});
  // Chromium reads its commands on descriptor 3 and answers on 4.
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, commands[0], 3);
  posix_spawn_file_actions_adddup2(&actions, answers[1], 4);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  // Stays -1 where nothing was started, which skips the wait at the end: waitpid with -1 would
  // take any child of the test.
  pid_t browser = -1;
  const int spawned =
      posix_spawnp(&browser, "chromium", &actions, nullptr, argument_vector(words).data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  // Chromium's ends must be closed here too, or a read of the answers would not see the end of the
  // pipe when Chromium exits.
  close(commands[0]);
  close(answers[1]);
  std::string problem;
  if (spawned != 0) {
    problem = "chromium is needed for this test";
  } else {
    DevTools tools(commands[1], answers[0]);
    problem = drive(tools, url, authorization, selector);
    tools.call("Browser.close");
  }
  close(commands[1]);
  close(answers[0]);
  if (browser > 0) {
    int status = 0;
    // waitpid returns 0 while Chromium still runs. After 50 tries of 100 ms, about 5 s, it is
    // killed and then reaped, so that no process outlives the call.
    for (int attempt = 0; attempt < 50 && waitpid(browser, &status, WNOHANG) == 0; ++attempt) {
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
      if (attempt == 49) {
        kill(browser, SIGKILL);
        waitpid(browser, &status, 0);
      }
    }
  }
  return problem;
}

}  // namespace ppm2pcl::testing
