#include "base/SingleInstance.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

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

// Opens (making it when missing) one of the instance's lock files in the
// data folder: never through a link, nor anything that could hold the
// open. -1 when the folder or the file cannot be had (logged).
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
  if (!RemoveOthersLock(native, path)) return -1;
  const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK, 0600);
  struct stat st {};
  const char* unusable = nullptr;
  if (fd < 0 || ::fstat(fd, &st) != 0) unusable = std::strerror(errno);
  else if (!S_ISREG(st.st_mode)) unusable = "it is no regular file";
  else if (st.st_uid != ::geteuid()) unusable = "it is another user's";
  if (unusable == nullptr) return fd;
  LogLock(path, L"cannot be used: " + Utf8ToWStringRet(unusable));
  if (fd >= 0) ::close(fd);
  return -1;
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
// Held (exclusively) from the moment this instance begins to end until
// the process is gone: a later start waits for that instead of raising a
// window that is on its way out.
int g_endingLock = -1;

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

// Whether the instance of this data folder is ending (its process is on
// its way out and shows no window again). A folder that cannot be had
// says no.
bool OtherInstanceEnding() {
  if (g_endingLock >= 0) return false;  // ours
  const int fd = OpenDataFolderLock(kEndingLock);
  if (fd < 0) return false;
  const bool ending = Flock(fd, LOCK_SH | LOCK_NB) != 0 && errno == EWOULDBLOCK;
  ::close(fd);
  return ending;
}

// Waits until the ending instance's process is gone; the lock it then
// holds (or -1), which keeps other starts that waited as well from
// deciding at the same time as this one.
int WaitForEndingInstance() {
  const int fd = OpenDataFolderLock(kEndingLock);
  if (fd < 0) return -1;
  base::OutputDebugText(L"another instance of the program is ending: this start waits until it has ended\r\n");
  if (Flock(fd, LOCK_EX) == 0) return fd;
  LogLock(kEndingLock, L"cannot be waited for: " + Utf8ToWStringRet(std::strerror(errno)));
  ::close(fd);
  return -1;
}

// The raise is carried out by the other process: the window shows, or
// that process turns out to be ending (it hides the window again at once,
// and this start is to wait), or its window goes. True for an ending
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

bool CheckRunningInstance() {
  int waited = -1;
  for (;;) {
    const bool first = TakeInstance();
    if (waited >= 0) ::close(waited);
    waited = -1;
    if (first) return false;
    if (!OtherInstanceEnding()) {
      HWND window = FindWindowW(kMainWindowClass, kMainWindowTitle);
      if (!IsWindow(window)) return true;
      RaiseInstanceWindow(window, RaiseOrder::kActivateFirst);
      if (!RaisedWindowIsEnding(window)) return true;
    }
    // Raised, the window of an ending instance would come back with
    // nothing behind it: this start becomes the instance once that one
    // has ended.
    LeaveInstance();
    waited = WaitForEndingInstance();
    if (waited < 0) return true;
  }
}

void DeclareInstanceEnding() {
  if (g_endingLock >= 0) return;
  const int fd = OpenDataFolderLock(kEndingLock);
  if (fd < 0) return;
  // Another start may hold it for the moment it decides, after a wait.
  if (Flock(fd, LOCK_EX) != 0) {
    LogLock(kEndingLock, L"cannot be taken: " + Utf8ToWStringRet(std::strerror(errno)));
    ::close(fd);
    return;
  }
  g_endingLock = fd;
}

void WithdrawInstanceEnding() {
  if (g_endingLock >= 0) ::close(g_endingLock);
  g_endingLock = -1;
}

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
