#include "app_bench.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>
#include <dirent.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <thread>

namespace {

const char* const kMainTitle = "Velmora电脑录音软件";

std::string NameOf(Display* d, Window w) {
  Atom type = 0;
  int format = 0;
  unsigned long items = 0, after = 0;
  unsigned char* data = nullptr;
  std::string name;
  if (XGetWindowProperty(d, w, XInternAtom(d, "_NET_WM_NAME", False), 0, 1024, False,
                         XInternAtom(d, "UTF8_STRING", False), &type, &format, &items, &after, &data) == Success &&
      data)
    name = reinterpret_cast<char*>(data);
  if (data) XFree(data);
  return name;
}

// The main window below `parent` (within the window manager's frames): the
// program's tray icon carries the same title but is small.
Window FindMain(Display* d, Window parent, int depth) {
  Window root = 0, up = 0, *children = nullptr;
  unsigned count = 0;
  if (!XQueryTree(d, parent, &root, &up, &children, &count)) return 0;
  Window found = 0;
  for (unsigned i = 0; i < count && !found; ++i) {
    XWindowAttributes a{};
    if (NameOf(d, children[i]) == kMainTitle && XGetWindowAttributes(d, children[i], &a) && a.width >= 64)
      found = children[i];
    else if (depth > 0)
      found = FindMain(d, children[i], depth - 1);
  }
  if (children) XFree(children);
  return found;
}

}  // namespace

void BenchSleep(double seconds) { std::this_thread::sleep_for(std::chrono::duration<double>(seconds)); }

double ProcessCpuSeconds(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
  std::string line;
  std::getline(in, line);
  const size_t close = line.rfind(')');
  if (close == std::string::npos) return -1;
  std::istringstream fields(line.substr(close + 2));
  std::string skip;
  // Fields 3..13, then utime (14) and stime (15).
  for (int i = 3; i <= 13; ++i) fields >> skip;
  double utime = 0, stime = 0;
  fields >> utime >> stime;
  return (utime + stime) / static_cast<double>(sysconf(_SC_CLK_TCK));
}

std::map<std::string, long> ProcessWaits(pid_t pid) {
  const std::string tasks = "/proc/" + std::to_string(pid) + "/task";
  std::map<std::string, long> waits;
  DIR* dir = opendir(tasks.c_str());
  if (!dir) return waits;
  while (dirent* entry = readdir(dir)) {
    if (entry->d_name[0] == '.') continue;
    std::ifstream status(tasks + "/" + entry->d_name + "/status");
    std::string line;
    while (std::getline(status, line))
      if (line.rfind("voluntary_ctxt_switches:", 0) == 0) waits[entry->d_name] = std::atol(line.c_str() + 24);
  }
  closedir(dir);
  return waits;
}

Cost MeasureProcess(pid_t pid, double seconds) {
  const double cpu = ProcessCpuSeconds(pid);
  const std::map<std::string, long> before = ProcessWaits(pid);
  const auto start = std::chrono::steady_clock::now();
  BenchSleep(seconds);
  const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  // Per thread: one that started meanwhile counts from 0; one that ended
  // meanwhile is not seen (its few waits are lost, its count not
  // subtracted).
  long waits = 0;
  for (const auto& [tid, count] : ProcessWaits(pid)) {
    auto then = before.find(tid);
    waits += count - (then == before.end() ? 0 : then->second);
  }
  return {(ProcessCpuSeconds(pid) - cpu) / wall * 100.0, static_cast<double>(waits) / wall};
}

Cost Reference(AppSession& session, const std::string& name, const std::string& arguments) {
  auto known = session.references.find(name);
  if (known != session.references.end()) return known->second;
  const std::string command = "'" + session.self + "' " + arguments;
  Cost cost;
  if (FILE* out = popen(command.c_str(), "r")) {
    if (std::fscanf(out, "%lf %lf", &cost.share, &cost.wakes) != 2) cost = Cost{};
    pclose(out);
  }
  session.references[name] = cost;
  return cost;
}

void PressCtrlF2() {
  Display* d = XOpenDisplay(nullptr);
  if (!d) return;
  XTestFakeKeyEvent(d, XKeysymToKeycode(d, XK_Control_L), True, 0);
  XTestFakeKeyEvent(d, XKeysymToKeycode(d, XK_F2), True, 0);
  XTestFakeKeyEvent(d, XKeysymToKeycode(d, XK_F2), False, 0);
  XTestFakeKeyEvent(d, XKeysymToKeycode(d, XK_Control_L), False, 0);
  XFlush(d);
  XCloseDisplay(d);
}

bool MinimiseMainWindow(bool minimise) {
  Display* d = XOpenDisplay(nullptr);
  if (!d) return false;
  const Window main = FindMain(d, DefaultRootWindow(d), 4);
  if (main) {
    // Iconifying asks the window manager; mapping an iconic window asks it
    // to bring the window back.
    if (minimise)
      XIconifyWindow(d, main, DefaultScreen(d));
    else
      XMapWindow(d, main);
    XSync(d, False);
  }
  XCloseDisplay(d);
  return main != 0;
}

bool WaitForMainWindow(double seconds) {
  Display* d = XOpenDisplay(nullptr);
  if (!d) return false;
  bool up = false;
  for (double waited = 0; !up && waited < seconds; waited += 0.1) {
    const Window main = FindMain(d, DefaultRootWindow(d), 4);
    XWindowAttributes a{};
    up = main && XGetWindowAttributes(d, main, &a) && a.map_state == IsViewable;
    if (!up) BenchSleep(0.1);
  }
  XCloseDisplay(d);
  return up;
}

std::string Describe(const Cost& cost) {
  if (cost.share < 0) return "not measured";
  char text[64];
  std::snprintf(text, sizeof text, "%.2f %%, %.0f wake-ups/s", cost.share, cost.wakes);
  return text;
}
