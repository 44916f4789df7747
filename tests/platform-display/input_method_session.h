// A real input method for the tests: ibus with its pinyin engine (from
// Debian's ibus and ibus-libpinyin), serving X clients over XIM, on a
// private D-Bus session bus of the test's own. Started before the process
// opens its display (an X client finds its input method when it opens
// one) and stopped at the end, bus included. The process's environment
// then carries XMODIFIERS=@im=ibus and the bus's address.
#pragma once

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include <X11/Xatom.h>
#include <X11/Xlib.h>

namespace input_method {

// Runs a command with its output thrown away; its exit status, or -1.
inline int Run(const std::vector<std::string>& args, std::string* output = nullptr) {
  std::string command;
  for (const std::string& arg : args) command += "'" + arg + "' ";
  command += output ? "2>/dev/null" : ">/dev/null 2>&1";
  FILE* pipe = popen(command.c_str(), "r");
  if (!pipe) return -1;
  char buffer[256];
  while (fgets(buffer, sizeof buffer, pipe))
    if (output) *output += buffer;
  const int status = pclose(pipe);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Whether the root window names an XIM server called `name` (XIM_SERVERS
// lists the atoms "@server=<name>").
inline bool XimServerRuns(const char* name) {
  Display* d = XOpenDisplay(nullptr);
  if (!d) return false;
  const Atom wanted = XInternAtom(d, (std::string("@server=") + name).c_str(), False);
  Atom type = 0;
  int format = 0;
  unsigned long count = 0, after = 0;
  unsigned char* data = nullptr;
  bool found = false;
  if (XGetWindowProperty(d, DefaultRootWindow(d), XInternAtom(d, "XIM_SERVERS", False), 0, 64, False, XA_ATOM,
                         &type, &format, &count, &after, &data) == Success &&
      data) {
    const auto* atoms = reinterpret_cast<const Atom*>(data);
    for (unsigned long i = 0; i < count; ++i) found = found || (atoms[i] == wanted && XGetSelectionOwner(d, wanted));
  }
  if (data) XFree(data);
  XCloseDisplay(d);
  return found;
}

class IbusSession {
 public:
  IbusSession() {
    // The bus first: ibus lives on it.
    const std::string dir = std::string(std::getenv("HOME") ? std::getenv("HOME") : "/tmp");
    const std::string addressFile = dir + "/.ibus-test-bus-address";
    const std::string pidFile = dir + "/.ibus-test-bus-pid";
    const std::string command = "dbus-daemon --session --fork --print-address=3 --print-pid=4 3>'" +
                                addressFile + "' 4>'" + pidFile + "'";
    if (std::system(command.c_str()) != 0) {
      problem_ = "dbus-daemon did not start";
      return;
    }
    std::string address;
    std::ifstream(addressFile) >> address;
    std::ifstream(pidFile) >> busPid_;
    if (address.empty() || busPid_ <= 0) {
      problem_ = "dbus-daemon gave no address";
      return;
    }
    setenv("DBUS_SESSION_BUS_ADDRESS", address.c_str(), 1);
    // Its own folders under the test's home, no panel, XIM for X clients.
    const char* argv[] = {"ibus-daemon", "--xim", "--panel=disable", "--replace", nullptr};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    const int spawned = posix_spawnp(&daemonPid_, "ibus-daemon", &actions, nullptr, const_cast<char**>(argv), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) {
      daemonPid_ = 0;
      problem_ = "ibus-daemon is not installed (Debian: ibus)";
      return;
    }
    if (!WaitFor([] { return XimServerRuns("ibus"); }, 20000)) {
      problem_ = "ibus offered no XIM server";
      return;
    }
    // The pinyin engine for every input context, new ones included.
    if (!SetEngine("libpinyin")) {
      problem_ = "ibus did not take the libpinyin engine (Debian: ibus-libpinyin)";
      return;
    }
    setenv("XMODIFIERS", "@im=ibus", 1);
    ready_ = true;
  }

  ~IbusSession() {
    if (daemonPid_ > 0) {
      Run({"ibus", "exit"});
      if (!WaitFor([&] { return waitpid(daemonPid_, nullptr, WNOHANG) == daemonPid_; }, 5000)) {
        kill(daemonPid_, SIGKILL);
        waitpid(daemonPid_, nullptr, 0);
      }
    }
    // The engine and the XIM bridge end with the bus.
    if (busPid_ > 0) kill(busPid_, SIGTERM);
    unsetenv("XMODIFIERS");
  }
  IbusSession(const IbusSession&) = delete;
  IbusSession& operator=(const IbusSession&) = delete;

  bool ready() const { return ready_; }

  // Makes `engine` the engine of every input context; whether it took.
  // (`ibus engine <name>` answers 1 for a non-keyboard engine even when it
  // took it: what counts is what it says afterwards.)
  static bool SetEngine(const std::string& engine) {
    return WaitFor([&] {
      Run({"ibus", "engine", engine});
      std::string now;
      Run({"ibus", "engine"}, &now);
      return now.substr(0, now.find_last_not_of("\n") + 1) == engine;
    }, 20000);
  }
  // Why it is not ready.
  const std::string& problem() const { return problem_; }

  template <class F>
  static bool WaitFor(F done, int ms) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (std::chrono::steady_clock::now() < until) {
      if (done()) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return done();
  }

 private:
  pid_t daemonPid_ = 0;
  pid_t busPid_ = 0;
  bool ready_ = false;
  std::string problem_;
};

}  // namespace input_method
