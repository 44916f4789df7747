#include "KeptRecordings.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "base/AppFolders.h"
#include "base/CodePage.h"

namespace {

constexpr char kFolderName[] = "kept-recordings";

}  // namespace

std::string KeptRecordingsFolder(std::string* error) {
  SStringW data;
  std::wstring why;
  if (!PrepareDataDir(data, why)) {
    *error = WideToUtf8(why);
    return {};
  }
  std::string folder = WideToUtf8(std::wstring(data.c_str()));
  if (folder.empty() || folder.back() != '/') folder += '/';
  folder += kFolderName;
  if (mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) {
    *error = folder + ": " + std::strerror(errno);
    return {};
  }
  const int fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  struct stat info {};
  if (fd < 0 || fstat(fd, &info) != 0) {
    *error = folder + ": " + std::strerror(errno);
    if (fd >= 0) close(fd);
    return {};
  }
  bool ok = info.st_uid == geteuid();
  if (ok && (info.st_mode & 077) != 0) ok = fchmod(fd, 0700) == 0;
  close(fd);
  if (!ok) {
    *error = folder + ": not a private folder of this user";
    return {};
  }
  return folder + '/';
}

bool OthersMayTakeNames(int folderFd) {
  struct stat info {};
  if (folderFd < 0 || fstat(folderFd, &info) != 0) return true;
  const uid_t me = geteuid();
  if (info.st_uid != me && info.st_uid != 0) return true;
  if (info.st_mode & S_ISVTX) return false;
  return (info.st_mode & (S_IWGRP | S_IWOTH)) != 0;
}
