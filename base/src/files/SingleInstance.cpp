#include "base/SingleInstance.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <initializer_list>
#include <set>
#include <string>
#include <utility>

#include "base/AppFolders.h"
#include "base/CodePage.h"
#include "base/DebugStr.h"
#include "files/WindowRaise.h"
#include "win32/windows.h"

namespace {

const wchar_t kInstanceMutex[] = L"MUTEX_QuorvalePROJECT";
const wchar_t kMainWindowClass[] = L"MainClsPXReord";
const wchar_t kMainWindowTitle[] = L"Velmora电脑录音软件";

const char kDataFolderLock[] = "instance.lock";
const char kEndingLock[] = "instance.ending";
const char kRuntimeEndingLock[] = "quorvale-instance.ending";
// How long a raised window's process is given to show it.
constexpr DWORD kRaiseAnswerMs = 3000;

const wchar_t* NullIfEmpty(const std::wstring& text) { return text.empty() ? nullptr : text.c_str(); }

void LogLock(const std::string& path, const std::wstring& what) {
  base::OutputDebugText(L"the single-instance lock " + Utf8ToWStringRet(path) + L" " + what + L"\r\n");
}

// Another user's file at the lock's name (left by him while the data
// folder was open to others) must not keep this user's program from
// starting: the folder is this user's, so it is removed, and logged. True
// when what is left at the name, if anything, is the user's own.
bool RemoveOthersLock(const std::string& folder, const std::string& path) {
  struct stat st {};
  if (::lstat(path.c_str(), &st) != 0 || st.st_uid == ::geteuid()) return true;
  const unsigned owner = st.st_uid;
  struct stat dir {};
  if (::lstat(folder.c_str(), &dir) != 0 || dir.st_uid != ::geteuid()) {
    LogLock(path,
            L"is another user's (uid " + std::to_wstring(owner) + L"), in a data folder not this user's: not used");
    return false;
  }
  if (::unlink(path.c_str()) != 0) {
    const std::wstring why = Utf8ToWStringRet(std::strerror(errno));
    LogLock(path, L"is another user's (uid " + std::to_wstring(owner) + L") and cannot be removed: " + why);
    return false;
  }
  LogLock(path, L"was another user's (uid " + std::to_wstring(owner) + L"): removed (the data folder is this user's)");
  return true;
}

// Opens (making it when missing) the lock file `path` in `folder`: never
// through a link, nor anything that could hold the open. A file that
// cannot be opened for writing (a read-only data folder) is locked through
// a reading descriptor, as flock takes either. -1 when it cannot be had
// (logged).
int OpenLockFile(const std::string& folder, const std::string& path) {
  if (!RemoveOthersLock(folder, path)) return -1;
  int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK, 0600);
  if (fd < 0 && (errno == EROFS || errno == EACCES))
    fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
  struct stat st {};
  const char* unusable = nullptr;
  if (fd < 0 || ::fstat(fd, &st) != 0) unusable = std::strerror(errno);
  else if (!S_ISREG(st.st_mode)) unusable = "it is no regular file";
  else if (st.st_uid != ::geteuid()) unusable = "it is another user's";
  if (unusable == nullptr) return fd;
  // Once for each lock and reason: a start looks at the lock again and again.
  static std::set<std::string> told;
  if (told.insert(path + '\n' + unusable).second) LogLock(path, L"cannot be used: " + Utf8ToWStringRet(unusable));
  if (fd >= 0) ::close(fd);
  return -1;
}

// One of the instance's lock files in the data folder (-1, logged, when
// the folder or the file cannot be had).
int OpenDataFolderLock(const char* name) {
  SStringW folder;
  std::wstring problem;
  if (!PrepareDataDir(folder, problem)) {
    base::OutputDebugText(L"the single-instance lock of the data folder is not taken: " + problem + L"\r\n");
    return -1;
  }
  std::string native = WStringToUtf8Ret(std::wstring(folder.c_str()));
  const std::string path = native + name;
  while (native.size() > 1 && native.back() == '/') native.pop_back();
  return OpenLockFile(native, path);
}

// The ending mark in the runtime folder, beside the single-instance
// mutex: -1 without a runtime folder of this user's alone.
int OpenRuntimeEndingLock() {
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  if (runtime == nullptr || *runtime != '/') return -1;
  struct stat dir {};
  if (::lstat(runtime, &dir) != 0 || !S_ISDIR(dir.st_mode) || dir.st_uid != ::geteuid() ||
      (dir.st_mode & (S_IWGRP | S_IWOTH)) != 0)
    return -1;
  return OpenLockFile(runtime, std::string(runtime) + "/" + kRuntimeEndingLock);
}

// flock, again when a signal cut the wait short.
int Flock(int fd, int operation) {
  int result;
  do result = ::flock(fd, operation);
  while (result != 0 && errno == EINTR);
  return result;
}

// This process's hold of the data folder, kept while it is the instance.
int g_folderLock = -1;
// The single-instance mutex as this process last made it.
HANDLE g_instanceMutex = nullptr;
// The mark of an instance's end: held (exclusively) from the moment the
// instance begins to end until its process is gone, so that a later start
// waits for that instead of raising a window that is on its way out. It is
// kept in the data folder, which one instance has to itself, and in the
// runtime folder too, for a data folder where no lock can be made (a
// read-only one): a start reads whichever it can.
struct EndingMarks {
  int data = -1, runtime = -1;
  bool Any() const { return data >= 0 || runtime >= 0; }
  void Close() {
    if (data >= 0) ::close(data);
    if (runtime >= 0) ::close(runtime);
    data = runtime = -1;
  }
};
EndingMarks OpenEndingMarks() { return {OpenDataFolderLock(kEndingLock), OpenRuntimeEndingLock()}; }
EndingMarks g_ending;

// The named mutex lives in the runtime folder, which the environment names:
// a start with another XDG_RUNTIME_DIR, or none, would not see it. The data
// folder is what one instance must have to itself, so a lock file there
// holds for the life of the instance whatever the environment says. True
// when another process holds it; a data folder that cannot be had leaves
// the answer to the mutex (logged).
bool DataFolderHeldElsewhere() {
  if (g_folderLock >= 0) return false;
  const int fd = OpenDataFolderLock(kDataFolderLock);
  if (fd < 0) return false;
  if (Flock(fd, LOCK_EX | LOCK_NB) == 0) {
    g_folderLock = fd;
    return false;
  }
  const int code = errno;
  ::close(fd);
  if (code == EWOULDBLOCK) return true;
  LogLock(kDataFolderLock, L"cannot be taken: " + Utf8ToWStringRet(std::strerror(code)));
  return false;
}

// This start is not the instance: it holds neither the mutex nor the
// data folder, so that it keeps no later start from being the first.
void LeaveInstance() {
  if (g_instanceMutex != nullptr) CloseHandle(g_instanceMutex);
  g_instanceMutex = nullptr;
  if (g_folderLock >= 0) ::close(g_folderLock);
  g_folderLock = -1;
}

// Whether a mark is held by another process (the instance's end).
bool MarkHeld(int fd) {
  if (fd < 0) return false;
  if (Flock(fd, LOCK_SH | LOCK_NB) != 0) return errno == EWOULDBLOCK;
  Flock(fd, LOCK_UN);
  return false;
}

// Whether the instance is ending (its process is on its way out and shows
// no window again), by either of its marks. A mark that cannot be had says
// no.
bool OtherInstanceEnding() {
  if (g_ending.Any()) return false;  // ours
  EndingMarks marks = OpenEndingMarks();
  const bool ending = MarkHeld(marks.data) || MarkHeld(marks.runtime);
  marks.Close();
  return ending;
}

// The wait for an ending instance: looks whether the mark it holds is free.
class EndingWait {
 public:
  EndingWait() : marks_(OpenEndingMarks()) {
    // The mark the ending instance holds is the one waited for.
    if (marks_.data < 0 || (!MarkHeld(marks_.data) && MarkHeld(marks_.runtime))) std::swap(marks_.data, marks_.runtime);
    if (marks_.runtime >= 0) ::close(marks_.runtime);
    marks_.runtime = -1;
  }
  ~EndingWait() { marks_.Close(); }
  bool Possible() const { return marks_.data >= 0; }
  // True once the mark was taken (the instance has ended), or it cannot be
  // waited for.
  bool Look() {
    if (Flock(marks_.data, LOCK_EX | LOCK_NB) == 0) return true;
    if (errno == EWOULDBLOCK) return false;
    LogLock(kEndingLock, L"cannot be waited for: " + Utf8ToWStringRet(std::strerror(errno)));
    failed_ = true;
    return true;
  }
  bool Failed() const { return failed_; }
  // The mark, held, for the caller to keep while it decides: other starts
  // that waited as well do not decide at the same time.
  int Release() {
    const int fd = marks_.data;
    marks_.data = -1;
    return fd;
  }

 private:
  EndingMarks marks_;
  bool failed_ = false;
};

// The raise is carried out by the other process: the window shows, or
// that process turns out to be ending (it refuses to show the window, and
// this start is to wait), or its window goes. True for an ending
// process. A process that does not answer within a few seconds counts as
// shown, as before the question was asked.
bool RaisedWindowIsEnding(HWND window) {
  const DWORD start = GetTickCount();
  for (;;) {
    if (OtherInstanceEnding()) return true;
    if (!IsWindow(window) || (IsWindowVisible(window) && !IsIconic(window))) return false;
    if (GetTickCount() - start >= kRaiseAnswerMs) return false;
    Sleep(20);
  }
}

// Looks every 50 ms until `done` answers true; true then.
bool SleepUntil(const std::function<bool()>& done) {
  while (!done()) Sleep(50);
  return true;
}

// The mutex and the data folder, each for the instance; true when this
// start is the first.
bool TakeInstance() {
  // The handle stays open for the life of the instance: holding it is
  // what tells later starts that this instance runs.
  g_instanceMutex = CreateMutexW(nullptr, FALSE, kInstanceMutex);
  const bool mutexExisted = GetLastError() == ERROR_ALREADY_EXISTS;
  return !DataFolderHeldElsewhere() && !mutexExisted;
}

}  // namespace

InstanceCheck CheckRunningInstance(const EndingInstanceWait& wait) {
  using Clock = std::chrono::steady_clock;
  int waited = -1;
  Clock::time_point deadline{};
  for (;;) {
    const bool first = TakeInstance();
    if (waited >= 0) ::close(waited);
    waited = -1;
    if (first) return InstanceCheck::kFirst;
    if (!OtherInstanceEnding()) {
      HWND window = FindWindowW(kMainWindowClass, kMainWindowTitle);
      if (!IsWindow(window)) return InstanceCheck::kOtherRunning;
      RaiseInstanceWindow(window, RaiseOrder::kActivateFirst);
      if (!RaisedWindowIsEnding(window)) return InstanceCheck::kOtherRunning;
    }
    // Raised, the window of an ending instance would come back with
    // nothing behind it: this start becomes the instance once that one
    // has ended.
    LeaveInstance();
    EndingWait ending;
    if (!ending.Possible()) return InstanceCheck::kOtherRunning;
    // One limit for the whole start, however often it has to wait.
    if (deadline == Clock::time_point{}) deadline = Clock::now() + std::chrono::milliseconds(wait.longestMs);
    base::OutputDebugText(L"another instance of the program is ending: this start waits until it has ended\r\n");
    bool outlasted = false;
    const std::function<bool()> ended = [&] {
      if (ending.Look()) return true;
      outlasted = Clock::now() >= deadline;
      return outlasted;
    };
    const bool waitedToTheEnd = wait.run ? wait.run(ended) : SleepUntil(ended);
    if (!waitedToTheEnd) {
      base::OutputDebugText(L"the wait for the ending instance was given up\r\n");
      return InstanceCheck::kWaitGivenUp;
    }
    if (outlasted) {
      base::OutputDebugText(L"the ending instance has not ended within " + std::to_wstring(wait.longestMs / 1000) +
                            L" s: this start gives up waiting\r\n");
      return InstanceCheck::kEndingOutlasted;
    }
    if (ending.Failed()) return InstanceCheck::kOtherRunning;
    waited = ending.Release();
  }
}

void DeclareInstanceEnding() {
  if (g_ending.Any()) return;
  EndingMarks marks = OpenEndingMarks();
  // Another start may hold one for the moment it decides, after a wait.
  for (int* fd : {&marks.data, &marks.runtime}) {
    if (*fd < 0 || Flock(*fd, LOCK_EX) == 0) continue;
    LogLock(fd == &marks.data ? kEndingLock : kRuntimeEndingLock,
            L"cannot be taken: " + Utf8ToWStringRet(std::strerror(errno)));
    ::close(*fd);
    *fd = -1;
  }
  g_ending = marks;
}

void WithdrawInstanceEnding() { g_ending.Close(); }

void ReleaseInstance() {
  // The instance first, the mark of its end last: a start that waited for
  // that mark finds the instance free.
  LeaveInstance();
  WithdrawInstanceEnding();
}

int BringWindowToFront(HWND window) {
  if (!IsWindow(window)) return 0;
  return RaiseInstanceWindow(window, RaiseOrder::kShowFirst) ? 1 : 0;
}

HWND FindWindowByNames(const std::wstring& className, const std::wstring& title) {
  return FindWindowW(NullIfEmpty(className), NullIfEmpty(title));
}

HWND WaitForWindow(const std::wstring& title, const std::wstring& className, DWORD timeoutMs) {
  const DWORD start = GetTickCount();
  for (;;) {
    if (HWND window = FindWindowByNames(className, title)) return window;
    if (GetTickCount() - start >= timeoutMs) return nullptr;
    Sleep(100);
  }
}

std::wstring WindowTextW(HWND window) {
  if (window == nullptr) return std::wstring();
  wchar_t buffer[MAX_PATH] = {};
  const int n = GetWindowTextW(window, buffer, MAX_PATH);
  return std::wstring(buffer, n > 0 ? static_cast<size_t>(n) : 0);
}

std::string WindowTextOem(HWND window) { return WStringToOemRet(WindowTextW(window)); }

std::wstring WindowClassW(HWND window) {
  if (window == nullptr) return std::wstring();
  wchar_t buffer[MAX_PATH] = {};
  const int n = GetClassNameW(window, buffer, MAX_PATH);
  return std::wstring(buffer, n > 0 ? static_cast<size_t>(n) : 0);
}

std::string WindowClassOem(HWND window) { return WStringToOemRet(WindowClassW(window)); }
