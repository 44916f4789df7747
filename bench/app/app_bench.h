// What the main-window bench's rows share: the program under test as a
// process of this run, what it costs as /proc tells it, the reference
// programs each row is held against (this bench started again as a child),
// and the user's moves made through the X server.
//
// A row is one function in a file of its own: it plays the program into
// the state it measures, measures it and its reference in the same run, and
// returns a BenchRow. main_window_bench.cpp lists the rows in the order
// they run; a new row is a new file and one line there.
#pragma once

#include <sys/types.h>

#include <map>
#include <string>
#include <vector>

class ProgramLog;

struct Cost {
  double share = -1;  // per cent of one core
  double wakes = -1;  // wake-ups a second (voluntary context switches)
};

struct BenchRow {
  std::string measure;
  std::string value;      // what the program did
  std::string reference;  // what the reference did, in the same run
  double ratio = -1;      // value / reference, when both are numbers
  std::string goal;
  std::string spread;  // the ratio's spread over the row's runs, if any
  // What the program adds to its reference as a share of one core, where
  // the ratio alone hides it (a small reference makes a small cost a large
  // ratio, and the reference's own cost moves with the machine's load).
  std::string core{};
};

struct AppSession {
  pid_t pid = 0;                           // the program
  double seconds = 30;                     // each measurement's length
  std::string self;                        // this bench, to run the references
  std::string home;                        // the program's fresh home folder
  std::map<std::string, Cost> references;  // measured once, shared by rows
  ProgramLog* log = nullptr;               // the program's standard error, line by line
};

void BenchSleep(double seconds);

// The process's cost over `seconds` of wall time from now.
Cost MeasureProcess(pid_t pid, double seconds);

// The reference named `name` ("bare loop", "recorder alone"), measured once
// per run by this bench started again with `arguments`; it prints its share
// and wake-ups a second.
Cost Reference(AppSession& session, const std::string& name, const std::vector<std::string>& arguments);

// Ctrl+F2, the program's start and stop hot key.
void PressCtrlF2();
// Minimises (true) or restores the program's main window through the
// window manager, as its button and the task bar do; false when the window
// is not found.
bool MinimiseMainWindow(bool minimise);

// An override-redirect window of this bench's own laid over the whole
// screen, as another program's window would cover the main window; gone
// with the object.
class ScreenCover {
 public:
  ScreenCover();
  ~ScreenCover();
  ScreenCover(const ScreenCover&) = delete;
  ScreenCover& operator=(const ScreenCover&) = delete;
  bool Placed() const { return window_ != 0; }

 private:
  struct _XDisplay* display_ = nullptr;
  unsigned long window_ = 0;
};

// Whether the program's main window is shown within `seconds` (a loaded
// machine can take far longer than usual to start it).
bool WaitForMainWindow(double seconds);

// "1.23 %, 45 wake-ups/s"
std::string Describe(const Cost& cost);

// The rows of this bench.
BenchRow MemoryRow(AppSession& session);
BenchRow IdleRow(AppSession& session);
BenchRow RecordingRow(AppSession& session);
BenchRow MinimisedRow(AppSession& session);
BenchRow CoveredRow(AppSession& session);
// Two rows: the window's thread away from its loop at a stop, and the time
// from the stop's key to the recording's row (beside the file's end).
std::vector<BenchRow> StopRows(AppSession& session);
BenchRow IdleAfterRecordingRow(AppSession& session);

// The child modes behind the references.
int RunBareLoop(double seconds);
// Records until its standard input ends, saying "recording" once started.
int RunRecorderAloneLive(const std::string& folder);
