#pragma once
// One running instance: a second start finds the first and hands over.

#include <functional>
#include <string>

#include "win32/types.h"

// What a start is.
enum class InstanceCheck {
  kFirst,            // the instance: it keeps the single-instance mutex for
                     // the life of the process
  kOtherRunning,     // another instance runs (its main window, when it has
                     // one, was restored and raised)
  kEndingOutlasted,  // another instance was ending and has not ended within
                     // the longest wait
  kWaitGivenUp,      // ... and the wait for it was given up
};
// How a start waits for an instance that is ending.
struct EndingInstanceWait {
  // The longest the start waits for it, over all its waits.
  DWORD longestMs = 0;
  // Runs the wait: calls `ended` every so often (about every 100 ms) until
  // it answers true (the instance has ended, or the longest wait is over),
  // and then returns true; false when the wait was given up (its user
  // closed what told him of it). Null: the start waits saying nothing.
  std::function<bool(const std::function<bool()>& ended)> run;
};
// Whether another instance already runs. While it is ending (see
// DeclareInstanceEnding) its window is left alone: the call waits, as
// `wait` says, until that process is gone and then decides again, so that
// a start made meanwhile becomes the instance once it can.
InstanceCheck CheckRunningInstance(const EndingInstanceWait& wait);
// The instance has begun to end: no window of it is to be shown again.
// Held until the process is gone (or withdrawn), it makes later starts
// wait for the end rather than raise the window, whether they can use the
// data folder's lock files or only the runtime folder's.
void DeclareInstanceEnding();
// The instance runs on after all (a start-up run again in the process).
void WithdrawInstanceEnding();
// The process's last step as the instance: the instance is free for the
// next start, and only then its end's mark.
void ReleaseInstance();
// 1 after the window was restored and raised, 0 when the handle is not a
// window or the display cannot raise it.
int BringWindowToFront(HWND window);

// The first top-level window of that class and title (an empty text
// matches any), or null.
HWND FindWindowByNames(const std::wstring& className, const std::wstring& title);
// Looks for the window every 100 ms until it appears or timeoutMs passes
// (a timeout of 0 looks once).
HWND WaitForWindow(const std::wstring& title, const std::wstring& className, DWORD timeoutMs);
// A window's title and class name, wide or in the OEM code page; empty for
// a null handle.
std::wstring WindowTextW(HWND window);
std::string WindowTextOem(HWND window);
std::wstring WindowClassW(HWND window);
std::string WindowClassOem(HWND window);
