#include "KeptRecordings.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "../AudioLog.h"
#include "base/AppFolders.h"
#include "base/CodePage.h"
#include "base/UrlCoding.h"

namespace {

constexpr char kFolderName[] = "kept-recordings";

std::string Describe(const struct stat& info) {
  const std::string kind = S_ISLNK(info.st_mode) ? "a symbolic link" : S_ISDIR(info.st_mode) ? "a folder" : "a file";
  if (info.st_uid == geteuid()) return kind + " of this user's";
  return kind + " of another user (uid " + std::to_string(info.st_uid) + ")";
}

// What stands at `folder` in `parent` is not a folder of this user's: it
// goes aside under "<folder>.set-aside-<random>", so that nothing of his is
// lost and his folder no longer keeps the user's recordings from being
// kept. Only in a folder of the user's own.
bool SetAside(const std::string& parent, const std::string& folder, std::string* error) {
  struct stat above {
  }, info{};
  if (lstat(folder.c_str(), &info) != 0) return errno == ENOENT;
  const std::string what = Describe(info);
  if (lstat(parent.c_str(), &above) != 0 || above.st_uid != geteuid()) {
    *error = folder + ": " + what + ", in a folder not this user's";
    return false;
  }
  for (int tries = 0; tries < 8; ++tries) {
    const std::string aside = folder + ".set-aside-" + GetRandomStringA(6);
    if (renameat2(AT_FDCWD, folder.c_str(), AT_FDCWD, aside.c_str(), RENAME_NOREPLACE) == 0) {
      AudioLog("%s was %s: set aside as %s, and a private folder of this user's made in its place", folder.c_str(),
               what.c_str(), aside.c_str());
      return true;
    }
    if (errno != EEXIST) break;
  }
  *error = folder + ": " + what + " that cannot be set aside: " + std::strerror(errno);
  return false;
}

// "<parent>/kept-recordings/", a private folder of this user's.
std::string PrivateFolderIn(const std::string& parent, std::string* error) {
  const std::string folder = (parent.size() > 1 && parent.back() == '/' ? parent : parent + '/') + kFolderName;
  for (int attempt = 0;; ++attempt) {
    if (mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) {
      *error = folder + ": " + std::strerror(errno);
      return {};
    }
    const int fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    struct stat info {};
    const bool opened = fd >= 0 && fstat(fd, &info) == 0;
    const int openError = errno;
    if (opened && info.st_uid == geteuid()) {
      const bool ok = (info.st_mode & 077) == 0 || fchmod(fd, 0700) == 0;
      if (!ok) *error = folder + ": " + std::strerror(errno);
      close(fd);
      return ok ? folder + '/' : std::string();
    }
    if (fd >= 0) close(fd);
    // A link or a file at the name; another user's folder.
    if (!opened && openError != ELOOP && openError != ENOTDIR) {
      *error = folder + ": " + std::strerror(openError);
      return {};
    }
    if (attempt > 0) {
      *error = folder + ": not a private folder of this user";
      return {};
    }
    if (!SetAside(parent, folder, error)) return {};
  }
}

// The nearest folder at or above `folder`, below the root, that is the
// user's own and in which no one else may take names away; empty when
// none is.
std::string OwnFolderAbove(std::string folder) {
  while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
  // Never the root folder itself: nothing of a user's belongs there.
  while (!folder.empty() && folder != "/") {
    struct stat info {};
    if (lstat(folder.c_str(), &info) == 0 && S_ISDIR(info.st_mode) && info.st_uid == geteuid() &&
        ((info.st_mode & S_ISVTX) || (info.st_mode & (S_IWGRP | S_IWOTH)) == 0))
      return folder;
    const size_t slash = folder.find_last_of('/');
    if (slash == std::string::npos) break;
    folder = slash == 0 ? "/" : folder.substr(0, slash);
  }
  return {};
}

}  // namespace

std::string KeptRecordingsFolder(KeptPlace place, const std::string& outputFolder, std::string* error) {
  switch (place) {
    case KeptPlace::kDataFolder: {
      SStringW data;
      std::wstring why;
      if (!PrepareDataDir(data, why)) {
        *error = WideToUtf8(why);
        return {};
      }
      return PrivateFolderIn(WideToUtf8(std::wstring(data.c_str())), error);
    }
    case KeptPlace::kOutputVolume: {
      char resolved[PATH_MAX];
      const std::string own = OwnFolderAbove(realpath(outputFolder.c_str(), resolved) ? resolved : outputFolder);
      if (own.empty()) {
        *error = "no folder of this user's alone above " + outputFolder;
        return {};
      }
      return PrivateFolderIn(own, error);
    }
    case KeptPlace::kHome: {
      const char* home = std::getenv("HOME");
      if (!home || home[0] != '/') {
        *error = "no home folder";
        return {};
      }
      return PrivateFolderIn(home, error);
    }
  }
  return {};
}

bool OthersMayTakeNames(int folderFd) {
  struct stat info {};
  if (folderFd < 0 || fstat(folderFd, &info) != 0) return true;
  const uid_t me = geteuid();
  if (info.st_uid != me && info.st_uid != 0) return true;
  if (info.st_mode & S_ISVTX) return false;
  return (info.st_mode & (S_IWGRP | S_IWOTH)) != 0;
}
