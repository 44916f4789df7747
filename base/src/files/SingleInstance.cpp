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

// The named mutex lives in the runtime folder, which the environment names:
// a start with another XDG_RUNTIME_DIR, or none, would not see it. The data
// folder is what one instance must have to itself, so a lock file there
// holds for the life of the instance whatever the environment says. True
// when another process holds it; a data folder that cannot be had leaves
// the answer to the mutex (logged).
bool DataFolderHeldElsewhere() {
  static int held = -1;  // this process's lock, kept for its life
  if (held >= 0) return false;
  SStringW folder;
  std::wstring problem;
  if (!PrepareDataDir(folder, problem)) {
    base::OutputDebugText(L"the single-instance lock of the data folder is not taken: " + problem + L"\r\n");
    return false;
  }
  std::string native = WStringToUtf8Ret(std::wstring(folder.c_str()));
  const std::string path = native + kDataFolderLock;
  while (native.size() > 1 && native.back() == '/') native.pop_back();
  if (!RemoveOthersLock(native, path)) return false;
  // Never through a link, nor anything that could hold the open.
  const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK, 0600);
  struct stat st {};
  const char* unusable = nullptr;
  if (fd < 0 || ::fstat(fd, &st) != 0) unusable = std::strerror(errno);
  else if (!S_ISREG(st.st_mode)) unusable = "it is no regular file";
  else if (st.st_uid != ::geteuid()) unusable = "it is another user's";
  if (unusable != nullptr) {
    LogLock(path, L"cannot be used: " + Utf8ToWStringRet(unusable));
    if (fd >= 0) ::close(fd);
    return false;
  }
  if (::flock(fd, LOCK_EX | LOCK_NB) == 0) {
    held = fd;
    return false;
  }
  const int code = errno;
  ::close(fd);
  if (code == EWOULDBLOCK) return true;
  LogLock(path, L"cannot be taken: " + Utf8ToWStringRet(std::strerror(code)));
  return false;
}

}  // namespace

bool CheckRunningInstance() {
  // The handle stays open for the life of the process: holding it is what
  // tells later starts that this instance runs.
  CreateMutexW(nullptr, FALSE, kInstanceMutex);
  const bool mutexExisted = GetLastError() == ERROR_ALREADY_EXISTS;
  if (!DataFolderHeldElsewhere() && !mutexExisted) return false;
  HWND window = FindWindowW(kMainWindowClass, kMainWindowTitle);
  if (!IsWindow(window)) return true;
  RaiseInstanceWindow(window, RaiseOrder::kActivateFirst);
  return true;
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
