/*
 * Times how long the program's window stops answering when a recording is stopped, and how soon
 * the finished recording is listed. Each round starts a recording with the hot key, waits for the
 * log to confirm it, watches a patch of the main window through a quiet second and then through
 * the stop, and reads the later steps' moments from the log. The rounds are reduced to medians and
 * worst cases, which become two table rows. The same key starts and stops, so each round has to
 * begin with no recording running. Log times and key times share one clock, which lets them be
 * subtracted.
 */
#include "stop_stall_row.h"

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <string>
#include <thread>

#include "app_bench.h"
#include "program_log.h"
#include "support/display/repaint_probe.h"
#include "support/WindowTitles.h"

namespace {

using Clock = ProgramLog::Clock;

const char* const kMainTitle = "Velmora电脑录音软件";
const char* const kListTitle = "文件列表";
// What the program logs at each step.
const char* const kStarted = "audio: recording started";
const char* const kCaughtUp = "audio: the end waited ";
const char* const kListed = "a recording was listed: ";
constexpr int kStops = 10;
// Bounds each log wait separately, so a stop that logs neither of its two lines holds a round for
// up to a minute.
constexpr auto kLongestStep = std::chrono::seconds(30);

double MsBetween(Clock::time_point from, Clock::time_point to) {
  return std::chrono::duration<double, std::milli>(to - from).count();
}

// Ctrl+F2, and the moment the server had the key (its events are handled
// in order before the sync's answer).
Clock::time_point PressStartStop() {
  // With no display, no key is sent and the current time is returned; a caller notices only when
  // its log wait runs out.
  Display* d = XOpenDisplay(nullptr);
  if (!d) return Clock::now();
  XTestFakeKeyEvent(d, XKeysymToKeycode(d, XK_Control_L), True, 0);
  XTestFakeKeyEvent(d, XKeysymToKeycode(d, XK_F2), True, 0);
  // Releases go in reverse order, and both are needed: a key left down on the server would alter
  // the next press.
  XTestFakeKeyEvent(d, XKeysymToKeycode(d, XK_F2), False, 0);
  XTestFakeKeyEvent(d, XKeysymToKeycode(d, XK_Control_L), False, 0);
  XSync(d, False);
  const Clock::time_point pressed = Clock::now();
  XCloseDisplay(d);
  return pressed;
}

// The list window closed as its close box does (it only hides), so that
// the next stop shows it again; true once it is not viewable.
bool CloseListWindow() {
  Display* d = XOpenDisplay(nullptr);
  if (!d) return false;
  bool closed = false;
  // At most 100 tries 50 ms apart, about five seconds of pauses. The request is sent on tries 0,
  // 20, 40, 60 and 80, roughly once a second, which leaves the program time to act before it is
  // asked again.
  for (int tries = 0; tries < 100 && !closed; ++tries) {
    const test_support::TitledWindow list = test_support::FindTitled(d, kListTitle);
    closed = !list.viewable;
    if (closed) break;
    if (tries % 20 == 0) {
      XEvent e{};
      e.xclient.type = ClientMessage;
      e.xclient.window = list.xid;
      e.xclient.message_type = XInternAtom(d, "WM_PROTOCOLS", False);
      e.xclient.format = 32;
      e.xclient.data.l[0] = static_cast<long>(XInternAtom(d, "WM_DELETE_WINDOW", False));
      e.xclient.data.l[1] = CurrentTime;
      // An empty event mask delivers the message to the client that created the window, so no
      // window manager is needed.
      XSendEvent(d, list.xid, False, NoEventMask, &e);
      XSync(d, False);
    }
    BenchSleep(0.05);
  }
  XCloseDisplay(d);
  return closed;
}

// The longest wait of the probe while `during` runs.
template <typename During>
double WatchWhile(RepaintProbe& probe, During during) {
  std::atomic<bool> stop{false};
  double longest = -1;
  // The probe runs on its own thread while the caller's thread performs the steps. The result is a
  // plain variable, so it may be read only after the join.
  std::thread watching([&] { longest = probe.Longest(stop); });
  during();
  stop = true;
  watching.join();
  return longest;
}

// Fields not reached before an early return keep their defaults, and SpreadOf leaves out negative
// ones, so a partly failed round still counts for what it did measure.
OneStop MeasureOne(AppSession& session, double recordSeconds) {
  OneStop one;
  CloseListWindow();
  const Clock::time_point started = PressStartStop();
  Clock::time_point at;
  if (!session.log->WaitFor(kStarted, started, kLongestStep, at)) return one;
  BenchSleep(recordSeconds);
  Display* d = XOpenDisplay(nullptr);
  if (!d) return one;
  const test_support::TitledWindow main = test_support::FindTitled(d, kMainTitle);
  XCloseDisplay(d);
  if (!main.viewable) {
    // The recording is already running here, so it has to be stopped before giving up; otherwise
    // the next round's first press would stop it instead of starting one.
    PressStartStop();
    return one;
  }
  // A patch of the status line, clear of the waveforms and the buttons.
  RepaintProbe probe(main.x + main.width / 2, main.y + main.height - 30);
  if (!probe.ok()) {
    PressStartStop();
    return one;
  }
  // The baseline: the same probe on the same patch while only the recording runs.
  one.recordingMs = WatchWhile(probe, [] { BenchSleep(1.0); });
  one.awayMs = WatchWhile(probe, [&] {
    // From a little before the stop, so that a stall that begins at once
    // is seen whole.
    BenchSleep(0.3);
    const Clock::time_point stopped = PressStartStop();
    Clock::time_point listed, caughtUp;
    // Both waits count from the key press, not from each other.
    if (session.log->WaitFor(kListed, stopped, kLongestStep, listed)) one.listedMs = MsBetween(stopped, listed);
    if (session.log->WaitFor(kCaughtUp, stopped, kLongestStep, caughtUp)) one.caughtUpMs = MsBetween(stopped, caughtUp);
    // The list window's showing and the row's first paint.
    BenchSleep(0.5);
  });
  return one;
}

struct Spread {
  double median = -1, worst = -1;
  int of = 0;
};

// For 10, 20, 30 and 40 the median is 25, the mean of the middle two, and the worst is 40; a -1
// among them would be dropped and not counted in the number of stops.
Spread SpreadOf(const std::vector<OneStop>& stops, double OneStop::*field) {
  std::vector<double> values;
  for (const OneStop& s : stops)
    if (s.*field >= 0) values.push_back(s.*field);
  Spread spread;
  spread.of = static_cast<int>(values.size());
  if (values.empty()) return spread;
  std::sort(values.begin(), values.end());
  const size_t n = values.size();
  spread.median = n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
  spread.worst = values.back();
  return spread;
}

std::string Describe(const Spread& s) {
  char text[96];
  std::snprintf(text, sizeof text, "median %.0f ms, worst %.0f ms of %d", s.median, s.worst, s.of);
  return text;
}

// A window of the program's that goes while it is looked at (a tip, a
// menu) is no fault of the bench's: Xlib's own handler would end it.
int IgnoreXError(Display*, XErrorEvent*) { return 0; }

}  // namespace

std::vector<OneStop> MeasureStops(AppSession& session, int stops, double recordSeconds) {
  // The handler is process-wide, so it also covers the connections the helpers open for
  // themselves.
  XSetErrorHandler(IgnoreXError);
  std::vector<OneStop> measured;
  for (int i = 0; i < stops; ++i) {
    measured.push_back(MeasureOne(session, recordSeconds));
    const OneStop& one = measured.back();
    std::printf(
        "stop %d: UI thread away %.0f ms (the recording before it %.0f ms); after the key, the sources caught "
        "up at %.0f ms, the row listed at %.0f ms\n",
        i + 1, one.awayMs, one.recordingMs, one.caughtUpMs, one.listedMs);
    std::fflush(stdout);
  }
  return measured;
}

std::vector<BenchRow> StopRows(AppSession& session) {
  const std::vector<OneStop> stops = MeasureStops(session, kStops);
  std::vector<BenchRow> rows;
  const Spread away = SpreadOf(stops, &OneStop::awayMs), recording = SpreadOf(stops, &OneStop::recordingMs);
  BenchRow stall{"UI thread away from its loop at a stop", "", "", -1, "< 50 ms", ""};
  if (away.of == 0) {
    stall.value = "the main window could not be watched";
  } else {
    stall.value = Describe(away);
    stall.reference = "the recording before each: " + Describe(recording);
    // Median against median: 30 ms at the stop over 20 ms before it gives 1.5. Without a positive
    // baseline the ratio stays -1.
    if (recording.median > 0) stall.ratio = away.median / recording.median;
  }
  rows.push_back(stall);
  const Spread listed = SpreadOf(stops, &OneStop::listedMs), caughtUp = SpreadOf(stops, &OneStop::caughtUpMs);
  BenchRow row{"from the stop's key to its recording's row",
               "",
               "",
               -1,
               "< 300 ms on a quiet machine; under load, soon after the sources catch up",
               ""};
  if (listed.of == 0) {
    row.value = "no row was listed";
  } else {
    row.value = Describe(listed);
    row.reference = "the sources caught up with the key: " + Describe(caughtUp);
  }
  rows.push_back(row);
  return rows;
}

// The loop count only goes into the labels; the caller has to have the load running already.
// Unlike StopRows, the ratio here sets worst against worst.
std::vector<BenchRow> LoadedStopRows(AppSession& session, unsigned loops, int stops) {
  const std::vector<OneStop> measured = MeasureStops(session, stops);
  const Spread away = SpreadOf(measured, &OneStop::awayMs), recording = SpreadOf(measured, &OneStop::recordingMs);
  const std::string load = std::to_string(loops) + " busy loops on its two cores";
  BenchRow stall{"UI thread away from its loop at a stop, " + load, "", "", -1, "< 50 ms", ""};
  if (away.of == 0) {
    stall.value = "the main window could not be watched";
  } else {
    stall.value = Describe(away);
    stall.reference = "the recording before each: " + Describe(recording);
    if (recording.worst > 0) stall.ratio = away.worst / recording.worst;
  }
  const Spread listed = SpreadOf(measured, &OneStop::listedMs), caughtUp = SpreadOf(measured, &OneStop::caughtUpMs);
  BenchRow row{
      "from the stop's key to its recording's row, " + load, "", "", -1, "soon after the sources catch up", ""};
  row.value = listed.of == 0 ? "no row was listed" : Describe(listed);
  row.reference = "the sources caught up with the key: " + Describe(caughtUp);
  return {stall, row};
}
