// What a long list of recordings costs the program: its proportional set
// size (and its private pages, which other processes do not move) with the
// list window open over 10,000 recordings beside the same over an empty list, and the time from the exit's request
// (SIGTERM) to the process's end for both. Each figure is printed beside its reference (the empty list) from the same
// run, the runs interleaved so that a change of the machine's load moves both: the cost per row is the difference over
// the rows, and the exit's ratio should stay near 1 whatever the length.
//
//   list_memory_bench [recordings] [runs]   (default 10000 and 3; needs
//       DISPLAY and PULSE_SERVER; openbox is started when no window
//       manager runs)
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "app_bench.h"
#include "figure_line.h"
#include "support/Process.h"
#include "support/WindowTitles.h"
#include "support/windows/program_recordings.h"
#include "window_manager.h"

namespace {

using Clock = std::chrono::steady_clock;

const char kMainTitle[] = "Velmora电脑录音软件";
const char kListTitle[] = "文件列表";

void SleepMs(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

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

int IgnoreXErrors(Display*, XErrorEvent*) { return 0; }

// The distinct colours of a screen area, counted up to `enough`.
size_t ColoursIn(Display* d, int x, int y, int width, int height, size_t enough) {
  XImage* image = XGetImage(d, DefaultRootWindow(d), x, y, width, height, AllPlanes, ZPixmap);
  if (!image) return 0;
  std::set<unsigned long> colours;
  for (int j = 0; j < height && colours.size() < enough; ++j)
    for (int i = 0; i < width && colours.size() < enough; ++i) colours.insert(XGetPixel(image, i, j));
  XDestroyImage(image);
  return colours.size();
}

bool WaitUntil(const std::function<bool()>& done, int seconds) {
  const auto end = Clock::now() + std::chrono::seconds(seconds);
  while (Clock::now() < end) {
    if (done()) return true;
    SleepMs(50);
  }
  return false;
}

void Click(Display* d, int x, int y) {
  XTestFakeMotionEvent(d, DefaultScreen(d), x, y, CurrentTime);
  XSync(d, False);
  SleepMs(150);
  XTestFakeButtonEvent(d, 1, True, CurrentTime);
  XTestFakeButtonEvent(d, 1, False, CurrentTime);
  XSync(d, False);
}

// The process's proportional set size and its private pages (which no
// other process's start or end moves), in KiB.
struct Memory {
  long pssKiB = -1;
  long privateKiB = -1;
};

Memory MemoryOf(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/smaps_rollup");
  Memory m;
  long privateClean = -1, privateDirty = -1;
  std::string line;
  while (std::getline(in, line)) {
    if (line.rfind("Pss:", 0) == 0) m.pssKiB = std::atol(line.c_str() + 4);
    if (line.rfind("Private_Clean:", 0) == 0) privateClean = std::atol(line.c_str() + 14);
    if (line.rfind("Private_Dirty:", 0) == 0) privateDirty = std::atol(line.c_str() + 14);
  }
  if (privateClean >= 0 && privateDirty >= 0) m.privateKiB = privateClean + privateDirty;
  return m;
}

struct Run {
  double pssMiB = -1;
  double privateMiB = -1;
  double exitSeconds = -1;
};

// One start of the program in the current home: its list window opened
// with a real click and its rows shown, the memory once it has settled,
// then the exit.
Run MeasureOnce(Display* d, const std::string& program, int recordings) {
  Run run;
  test_support::Command command;
  command.args = {program};
  command.err = test_support::Stream::Null();
  test_support::Process quorvale(command);
  if (!quorvale.Started()) return run;
  XTestFakeMotionEvent(d, DefaultScreen(d), 300, 300, CurrentTime);
  test_support::TitledWindow main;
  const bool up = WaitUntil(
      [&] {
        main = test_support::FindTitled(d, kMainTitle);
        return main.viewable && ColoursIn(d, main.x, main.y, main.width, main.height, 16) >= 16;
      },
      60);
  if (!up) {
    std::fprintf(stderr, "no painted main window within a minute\n");
    return run;
  }
  SleepMs(500);
  Click(d, main.x + 698, main.y + 555);  // "录音列表"
  test_support::TitledWindow list;
  const bool shown = WaitUntil(
      [&] {
        list = test_support::FindTitled(d, kListTitle);
        // The first row's play button and name, or the empty page's text.
        if (!list.viewable) return false;
        return recordings ? ColoursIn(d, list.x + 20, list.y + 60, 400, 40, 9) > 8
                          : ColoursIn(d, list.x + 10, list.y + 52, 600, 278, 9) > 2;
      },
      60);
  if (!shown) {
    std::fprintf(stderr, "the list window did not show its %s\n", recordings ? "rows" : "empty page");
    return run;
  }
  SleepMs(3000);  // whatever the start left to finish
  const Memory memory = MemoryOf(quorvale.Pid());
  run.pssMiB = memory.pssKiB / 1024.0;
  run.privateMiB = memory.privateKiB / 1024.0;
  const auto asked = Clock::now();
  quorvale.Signal(SIGTERM);
  if (quorvale.Wait(std::chrono::seconds(60)) && quorvale.HowItEnded().Succeeded())
    run.exitSeconds = std::chrono::duration<double>(Clock::now() - asked).count();
  return run;
}

struct Spread {
  double min = -1, median = -1, max = -1;
};

Spread SpreadOf(std::vector<double> values) {
  values.erase(std::remove_if(values.begin(), values.end(), [](double v) { return v < 0; }), values.end());
  if (values.empty()) return {};
  std::sort(values.begin(), values.end());
  return {values.front(), values[values.size() / 2], values.back()};
}

std::string Describe(const Spread& s, const char* unit) {
  char text[96];
  std::snprintf(text, sizeof text, "%.2f %s (min %.2f, max %.2f)", s.median, unit, s.min, s.max);
  return text;
}

double LoadAverage() {
  double load = -1;
  std::ifstream("/proc/loadavg") >> load;
  return load;
}

}  // namespace

// The window manager's wait (app_bench.h); the rest of the main window's
// bench is not linked here.
void BenchSleep(double seconds) { std::this_thread::sleep_for(std::chrono::duration<double>(seconds)); }

int main(int argc, char** argv) {
  const int recordings = argc > 1 ? std::atoi(argv[1]) : 10000;
  const int runs = argc > 2 ? std::atoi(argv[2]) : 3;
  const std::string program = std::filesystem::canonical("/proc/self/exe").parent_path().string() + "/quorvale";
  Display* d = XOpenDisplay(nullptr);
  if (!d || !getenv("PULSE_SERVER")) {
    std::fprintf(stderr, "list_memory_bench needs DISPLAY and PULSE_SERVER (scripts/test-servers.sh)\n");
    return 2;
  }
  XSetErrorHandler(IgnoreXErrors);
  BenchWindowManager manager;
  if (!manager.Ready()) {
    std::fprintf(stderr, "no window manager could be started\n");
    return 2;
  }
  char scratchTemplate[] = "/tmp/list-memory-bench-XXXXXX";
  const char* scratch = mkdtemp(scratchTemplate);
  if (!scratch) return 2;
  const std::string emptyHome = std::string(scratch) + "/empty", listHome = std::string(scratch) + "/list";
  UseHome(listHome);
  program_recordings::SeedListedRecordings(listHome + "/recordings", recordings);

  std::printf("list_memory_bench: %d recordings, %d runs, load average %.1f at the start\n", recordings, runs,
              LoadAverage());
  std::vector<double> emptyPss, listPss, emptyPrivate, listPrivate, emptyExit, listExit;
  // The first run of each warms the caches and writes the settings files.
  for (int i = -1; i < runs; ++i) {
    UseHome(emptyHome);
    const Run e = MeasureOnce(d, program, 0);
    UseHome(listHome);
    const Run l = MeasureOnce(d, program, recordings);
    if (i < 0) continue;
    emptyPss.push_back(e.pssMiB);
    listPss.push_back(l.pssMiB);
    emptyPrivate.push_back(e.privateMiB);
    listPrivate.push_back(l.privateMiB);
    emptyExit.push_back(e.exitSeconds);
    listExit.push_back(l.exitSeconds);
  }
  const Spread ep = SpreadOf(emptyPss), lp = SpreadOf(listPss), ee = SpreadOf(emptyExit), le = SpreadOf(listExit);
  const Spread eu = SpreadOf(emptyPrivate), lu = SpreadOf(listPrivate);
  std::printf("| measure | value | reference (empty list) | ratio | goal |\n|---|---|---|---|---|\n");
  if (ep.median > 0 && lp.median > 0) {
    const double perRowKiB = (lp.median - ep.median) * 1024.0 / std::max(recordings, 1);
    std::printf("| PSS, list window open, %d rows | %s | %s | %.2f KiB a row | 1 KiB a row at most |\n", recordings,
                Describe(lp, "MiB").c_str(), Describe(ep, "MiB").c_str(), perRowKiB);
    PrintFigure(FigureText("list window's memory (PSS) per row, %d rows", recordings),
                FigureText("%.2f KiB a row", perRowKiB), "the same window over an empty list: " + Describe(ep, "MiB"),
                "1 KiB a row at most");
  } else {
    std::printf("| PSS, list window open, %d rows | no window came up | | | |\n", recordings);
  }
  if (eu.median > 0 && lu.median > 0)
    std::printf("| private pages, list window open, %d rows | %s | %s | %.2f KiB a row | 1 KiB a row at most |\n",
                recordings, Describe(lu, "MiB").c_str(), Describe(eu, "MiB").c_str(),
                (lu.median - eu.median) * 1024.0 / std::max(recordings, 1));
  if (ee.median > 0 && le.median > 0)
    std::printf("| exit after SIGTERM, %d rows | %s | %s | x%.2f | flat: x1.2 at most |\n", recordings,
                Describe(le, "s").c_str(), Describe(ee, "s").c_str(), le.median / ee.median);
  if (ee.median > 0 && le.median > 0)
    PrintFigure(FigureText("exit after SIGTERM, %d rows", recordings), FigureText("x%.2f", le.median / ee.median),
                "an empty list: " + Describe(ee, "s"), "x1.2 at most");
  else std::printf("| exit after SIGTERM, %d rows | did not end cleanly | | | |\n", recordings);
  std::printf("load average %.1f at the end\n", LoadAverage());
  std::filesystem::remove_all(scratch);
  XCloseDisplay(d);
  const bool measured = ep.median > 0 && lp.median > 0 && ee.median > 0 && le.median > 0;
  return measured ? 0 : 1;
}
