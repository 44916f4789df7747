#include "startup_row.h"

#include "app_bench.h"
#include "support/Process.h"
#include "support/WindowTitles.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>
#include <sys/wait.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <set>
#include <thread>
#include <vector>

#include "support/windows/program_recordings.h"

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;

const char kMainTitle[] = "Velmora电脑录音软件";
// A window that drew its layout shows its texts' and pictures' shades; one
// not painted yet shows one colour, or what lay under it.
constexpr size_t kPaintedColours = 16;

int IgnoreXErrors(Display*, XErrorEvent*) { return 0; }

// The viewable window titled `title` within a few levels of frames; 0
// when there is none.
Window FindViewable(Display* d, Window parent, const char* title, int depth) {
  Window root = 0, up = 0, *children = nullptr, found = 0;
  unsigned count = 0;
  if (!XQueryTree(d, parent, &root, &up, &children, &count)) return 0;
  for (unsigned i = count; i-- > 0 && !found;) {
    XWindowAttributes a{};
    if (!XGetWindowAttributes(d, children[i], &a) || a.map_state != IsViewable) continue;
    if (test_support::WindowTitle(d, children[i]) == title) found = children[i];
    if (!found && depth > 0) found = FindViewable(d, children[i], title, depth - 1);
  }
  if (children) XFree(children);
  return found;
}

bool Painted(Display* d, Window w) {
  XWindowAttributes a{};
  if (!XGetWindowAttributes(d, w, &a) || a.width < 64 || a.height < 64) return false;
  XImage* image = XGetImage(d, w, 0, 0, a.width, a.height, AllPlanes, ZPixmap);
  if (!image) return false;
  std::set<unsigned long> colours;
  for (int y = 0; y < a.height && colours.size() < kPaintedColours; y += 3)
    for (int x = 0; x < a.width && colours.size() < kPaintedColours; x += 3) colours.insert(XGetPixel(image, x, y));
  XDestroyImage(image);
  return colours.size() >= kPaintedColours;
}

// Sets the home folders of the programs started next, and of this one's
// own look-ups of the data folder.
void UseHome(const std::string& home) {
  for (const char* dir : {"", "/data", "/config", "/run"}) std::filesystem::create_directories(home + dir);
  std::filesystem::permissions(home + "/run", std::filesystem::perms::owner_all);
  setenv("HOME", home.c_str(), 1);
  setenv("XDG_DATA_HOME", (home + "/data").c_str(), 1);
  setenv("XDG_CONFIG_HOME", (home + "/config").c_str(), 1);
  setenv("XDG_RUNTIME_DIR", (home + "/run").c_str(), 1);
}

// Seconds from the start of `program` to its first painted main window;
// negative when none came within a minute. The program is killed then:
// nothing it keeps has changed.
double SecondsToPaintedWindow(Display* d, const std::string& program) {
  // The last run's window is gone first.
  for (int i = 0; i < 200 && FindViewable(d, DefaultRootWindow(d), kMainTitle, 3); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    XSync(d, False);
  }
  test_support::Command command;
  command.args = {program};
  command.err = test_support::Stream::Null();  // its log would mix with the figures
  const auto start = Clock::now();
  test_support::Process run(command);
  if (!run.Started()) return -1;
  double seconds = -1;
  while (Clock::now() - start < std::chrono::seconds(60)) {
    XSync(d, False);
    const Window w = FindViewable(d, DefaultRootWindow(d), kMainTitle, 3);
    if (w && Painted(d, w)) {
      seconds = std::chrono::duration<double>(Clock::now() - start).count();
      break;
    }
    if (!run.Alive()) return -1;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  run.Kill();
  return seconds;
}

double Median(std::vector<double> values) {
  if (values.empty()) return -1;
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

}  // namespace

StartupRow MeasureStartupRow(const std::string& program, const std::string& scratch, int recordings, int runs) {
  StartupRow row;
  row.recordings = recordings;
  Display* d = XOpenDisplay(nullptr);
  if (!d) return row;
  XErrorHandler previous = XSetErrorHandler(IgnoreXErrors);
  const char* const kept[] = {"HOME", "XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_RUNTIME_DIR"};
  std::vector<std::pair<const char*, std::string>> saved;
  for (const char* name : kept)
    if (const char* value = getenv(name)) saved.emplace_back(name, value);

  const std::string emptyHome = scratch + "/startup-empty", listHome = scratch + "/startup-list";
  UseHome(listHome);
  program_recordings::SeedListedRecordings(listHome + "/recordings", recordings);
  std::vector<double> empty, listed;
  // The first run of each warms the caches and writes the settings files.
  for (int run = -1; run < runs; ++run) {
    UseHome(emptyHome);
    const double e = SecondsToPaintedWindow(d, program);
    UseHome(listHome);
    const double l = SecondsToPaintedWindow(d, program);
    if (run < 0) continue;
    if (e >= 0) empty.push_back(e);
    if (l >= 0) listed.push_back(l);
  }
  row.emptySeconds = Median(empty);
  row.listSeconds = Median(listed);

  for (const char* name : kept) unsetenv(name);
  for (const auto& [name, value] : saved) setenv(name, value.c_str(), 1);
  std::filesystem::remove_all(emptyHome);
  std::filesystem::remove_all(listHome);
  XSetErrorHandler(previous);
  XCloseDisplay(d);
  return row;
}

BenchRow DescribeStartupRow(const StartupRow& row) {
  BenchRow out{
      "first painted main window, " + std::to_string(row.recordings) + " recordings", "", "", -1, "x1.2 at most", ""};
  if (row.emptySeconds <= 0 || row.listSeconds <= 0) {
    out.value = "no window came up";
    return out;
  }
  char text[64];
  std::snprintf(text, sizeof text, "%.2f s", row.listSeconds);
  out.value = text;
  std::snprintf(text, sizeof text, "empty list: %.2f s", row.emptySeconds);
  out.reference = text;
  out.ratio = row.listSeconds / row.emptySeconds;
  return out;
}
