// A real input method for the tests, serving X clients over XIM on a
// private D-Bus session bus of the test's own: ibus with its pinyin engine
// (Debian's ibus, ibus-libpinyin) or fcitx5 with its pinyin (fcitx5,
// fcitx5-chinese-addons). Started before the process opens its display (an
// X client finds its input method when it opens one) and stopped at the
// end, bus included. The process's environment then carries XMODIFIERS and
// the bus's address.
#pragma once

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include "support/Process.h"
#include "support/Wait.h"

namespace input_method {

using namespace std::chrono_literals;
using test_support::WaitUntil;
// Input-method daemons take seconds to come up: asked ten times a second.
constexpr std::chrono::milliseconds kStep(100);

// Runs a command; its exit status, or -1. With `output`, its standard
// output lands there.
inline int Run(const std::vector<std::string>& args, std::string* output = nullptr) {
  const test_support::Result result = test_support::Run(args);
  if (output) *output += result.out;
  return result.ExitCode();
}

// Whether the root window names a live XIM server called `name`
// (XIM_SERVERS lists the atoms "@server=<name>", each owned as a selection).
inline bool XimServerRuns(const std::string& name) {
  Display* d = XOpenDisplay(nullptr);
  if (!d) return false;
  const Atom wanted = XInternAtom(d, ("@server=" + name).c_str(), False);
  Atom type = 0;
  int format = 0;
  unsigned long count = 0, after = 0;
  unsigned char* data = nullptr;
  bool found = false;
  if (XGetWindowProperty(d, DefaultRootWindow(d), XInternAtom(d, "XIM_SERVERS", False), 0, 64, False, XA_ATOM, &type,
                         &format, &count, &after, &data) == Success &&
      data) {
    const auto* atoms = reinterpret_cast<const Atom*>(data);
    for (unsigned long i = 0; i < count; ++i) found = found || (atoms[i] == wanted && XGetSelectionOwner(d, wanted));
  }
  if (data) XFree(data);
  XCloseDisplay(d);
  return found;
}

// Whether the input method `name` answers a client's open within `limit`,
// tried from a child process that is ended when it waits longer. A server
// that just listed itself may not serve yet, and Xlib waits for the answer
// to an open without end: fcitx5 left its first client hung for good once
// in about a dozen starts on a loaded machine.
inline bool AnswersAnOpen(const std::string& name, std::chrono::milliseconds limit) {
  const pid_t pid = fork();
  if (pid < 0) return false;
  if (pid == 0) {
    std::setlocale(LC_CTYPE, "");
    XSetLocaleModifiers(("@im=" + name).c_str());
    Display* d = XOpenDisplay(nullptr);
    XIM im = d ? XOpenIM(d, nullptr, nullptr, nullptr) : nullptr;
    _exit(im ? 0 : 1);
  }
  int status = 0;
  const bool ended = WaitUntil([&] { return waitpid(pid, &status, WNOHANG) == pid; }, limit, kStep);
  if (!ended) {
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
  }
  return ended && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

inline test_support::Process SpawnQuiet(const std::vector<std::string>& args) {
  test_support::Command command;
  command.args = args;
  command.out = test_support::Stream::Null();
  command.err = test_support::Stream::Null();
  return test_support::Process(command);
}

enum class Kind { kIbus, kFcitx };
// How the input method shows a composition: handed to the client to draw
// (on-the-spot), or in a window of its own. ibus always offers the first.
enum class Preedit { kClientDraws, kOwnWindow };

class Session {
 public:
  explicit Session(Kind kind, Preedit preedit = Preedit::kClientDraws) : kind_(kind), preedit_(preedit) {
    const std::string home = std::getenv("HOME") ? std::getenv("HOME") : "/tmp";
    if (!StartBus(home)) return;
    if (kind_ == Kind::kIbus) StartIbus();
    else StartFcitx(home);
  }

  ~Session() {
    if (daemon_.Started()) {
      if (kind_ == Kind::kIbus) Run({"ibus", "exit"});
      else daemon_.Signal(SIGTERM);
      if (!daemon_.Wait(5s)) daemon_.Kill();
    }
    // What else the input method started ends with the bus.
    if (busPid_ > 0) kill(busPid_, SIGTERM);
    unsetenv("XMODIFIERS");
    unsetenv("IBUS_ENABLE_SYNC_MODE");
  }
  Session(const Session&) = delete;
  Session& operator=(const Session&) = delete;

  bool ready() const { return ready_; }
  // Why it is not ready.
  const std::string& problem() const { return problem_; }

  // Pinyin on (true) or plain keys (false) for every input context.
  bool Pinyin(bool on) const {
    if (kind_ == Kind::kFcitx) return Run({"fcitx5-remote", "-s", on ? "pinyin" : "keyboard-us"}) == 0;
    // `ibus engine <name>` answers 1 for a non-keyboard engine even when it
    // took it: what counts is what it says afterwards.
    const std::string engine = on ? "libpinyin" : "xkb:us::eng";
    return WaitUntil(
        [&] {
          Run({"ibus", "engine", engine});
          std::string now;
          Run({"ibus", "engine"}, &now);
          return now.substr(0, now.find_last_not_of("\n") + 1) == engine;
        },
        20s, kStep);
  }

 private:
  bool StartBus(const std::string& home) {
    const std::string addressFile = home + "/.im-test-bus-address", pidFile = home + "/.im-test-bus-pid";
    const int addressFd = open(addressFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    const int pidFd = open(pidFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    test_support::Command command;
    command.args = {"dbus-daemon", "--session", "--fork", "--print-address=3", "--print-pid=4"};
    command.passFds = {{addressFd, 3}, {pidFd, 4}};
    const bool started = addressFd >= 0 && pidFd >= 0 && test_support::Run(command).Succeeded();
    if (addressFd >= 0) close(addressFd);
    if (pidFd >= 0) close(pidFd);
    if (!started) {
      problem_ = "dbus-daemon did not start";
      return false;
    }
    std::string address;
    std::ifstream(addressFile) >> address;
    std::ifstream(pidFile) >> busPid_;
    if (address.empty() || busPid_ <= 0) {
      problem_ = "dbus-daemon gave no address";
      return false;
    }
    setenv("DBUS_SESSION_BUS_ADDRESS", address.c_str(), 1);
    return true;
  }

  void StartIbus() {
    // No panel; XIM for X clients. Its XIM bridge hands each key to the
    // engine asynchronously: in its default synchronous handling, on a
    // loaded machine (two cores beside busy loops) the engine's
    // composition updates for a burst of keys stayed inside the bridge
    // until the next key reached it, 30 s and more in 5 of 6 runs, while
    // the client's queue and socket were empty and its own requests to the
    // bridge were answered. Asynchronous, 0 of 6. The tests are about what
    // the client does with the compositions it is handed.
    setenv("IBUS_ENABLE_SYNC_MODE", "0", 1);
    daemon_ = SpawnQuiet({"ibus-daemon", "--xim", "--panel=disable", "--replace"});
    if (!daemon_.Started()) {
      problem_ = "ibus-daemon is not installed (Debian: ibus)";
      return;
    }
    if (!WaitUntil([] { return XimServerRuns("ibus"); }, 20s, kStep)) {
      problem_ = "ibus offered no XIM server";
      return;
    }
    if (!WaitUntil([] { return AnswersAnOpen("ibus", 10s); }, 40s, kStep)) {
      problem_ = "ibus's XIM server does not answer a client's open";
      return;
    }
    if (!Pinyin(true)) {
      problem_ = "ibus did not take the libpinyin engine (Debian: ibus-libpinyin)";
      return;
    }
    setenv("XMODIFIERS", "@im=ibus", 1);
    ready_ = true;
  }

  void StartFcitx(const std::string& home) {
    // A profile with pinyin beside the keyboard, on for every context, and
    // the state shared, so that the remote's switch reaches the test's.
    const std::string config = home + "/.config/fcitx5";
    Run({"mkdir", "-p", config});
    std::ofstream(config + "/profile") << "[Groups/0]\nName=Default\nDefault Layout=us\nDefaultIM=pinyin\n\n"
                                          "[Groups/0/Items/0]\nName=keyboard-us\nLayout=\n\n"
                                          "[Groups/0/Items/1]\nName=pinyin\nLayout=\n\n[GroupOrder]\n0=Default\n";
    std::ofstream(config + "/config") << "[Behavior]\nActiveByDefault=True\nShareInputState=All\n";
    // Its XIM offers the on-the-spot style (the client draws the
    // composition) only when asked to.
    Run({"mkdir", "-p", config + "/conf"});
    std::ofstream(config + "/conf/xim.conf")
        << "UseOnTheSpot=" << (preedit_ == Preedit::kClientDraws ? "True" : "False") << "\n";
    setenv("XDG_CONFIG_HOME", (home + "/.config").c_str(), 0);
    // Nothing that needs a desktop or the network.
    daemon_ = SpawnQuiet({"fcitx5", "--disable=wayland,waylandim,kimpanel,notificationitem,classicui,cloudpinyin"});
    if (!daemon_.Started()) {
      problem_ = "fcitx5 is not installed (Debian: fcitx5)";
      return;
    }
    if (!WaitUntil([] { return XimServerRuns("fcitx"); }, 20s, kStep)) {
      problem_ = "fcitx5 offered no XIM server";
      return;
    }
    if (!WaitUntil([] { return AnswersAnOpen("fcitx", 10s); }, 40s, kStep)) {
      problem_ = "fcitx5's XIM server does not answer a client's open";
      return;
    }
    if (!WaitUntil([&] { return Pinyin(true); }, 20s, kStep)) {
      problem_ = "fcitx5 has no pinyin (Debian: fcitx5-chinese-addons)";
      return;
    }
    setenv("XMODIFIERS", "@im=fcitx", 1);
    ready_ = true;
  }

  Kind kind_;
  Preedit preedit_;
  test_support::Process daemon_;
  pid_t busPid_ = 0;
  bool ready_ = false;
  std::string problem_;
};

}  // namespace input_method
