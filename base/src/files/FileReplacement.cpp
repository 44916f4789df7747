#include "base/FileReplacement.h"

#include <unistd.h>

#include <cerrno>
#include <climits>
#include <fstream>
#include <vector>

#include "base/ExclusiveFile.h"

namespace {

// Bytes that continue a UTF-8 character (10xxxxxx).
bool IsContinuation(unsigned char c) { return (c & 0xC0) == 0x80; }

// The first `budget` bytes of `text`, fewer when the cut would split a
// character.
std::string CutAtCharacter(const std::string& text, size_t budget) {
  if (text.size() <= budget) return text;
  size_t end = budget;
  while (end > 0 && IsContinuation(static_cast<unsigned char>(text[end]))) --end;
  return text.substr(0, end);
}

}  // namespace

std::string FollowFileLinks(const std::string& path) {
  std::string current = path;
  // As many steps as the kernel follows before it gives up with ELOOP.
  for (int step = 0; step < 40; ++step) {
    struct stat st {};
    if (::lstat(current.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return current;
    // Another user's link leads wherever he chose: not followed.
    if (st.st_uid != ::geteuid() && st.st_uid != 0) return current;
    std::vector<char> target(PATH_MAX + 1);
    const ssize_t length = ::readlink(current.c_str(), target.data(), PATH_MAX);
    if (length <= 0) return current;
    std::string next(target.data(), static_cast<size_t>(length));
    if (next[0] != '/') {
      const size_t slash = current.find_last_of('/');
      if (slash != std::string::npos) next = current.substr(0, slash + 1) + next;
    }
    current = next;
  }
  return current;
}

std::string TemporaryNamePattern(const std::string& finalPath, const std::string& tag, int* suffixLength) {
  const size_t slash = finalPath.find_last_of('/');
  const std::string folder = slash == std::string::npos ? "" : finalPath.substr(0, slash + 1);
  const std::string name = slash == std::string::npos ? finalPath : finalPath.substr(slash + 1);
  const size_t dot = name.find_last_of('.');
  const bool hasExtension = dot != std::string::npos && dot != 0;
  const std::string stem = hasExtension ? name.substr(0, dot) : name;
  std::string ext = hasExtension ? name.substr(dot) : "";
  const std::string fixed = "." + tag + "XXXXXX";
  // An extension so long that nothing else fits is dropped: the file is
  // only ever seen under its final name.
  if (fixed.size() + ext.size() > NAME_MAX) ext.clear();
  const size_t budget = NAME_MAX - fixed.size() - ext.size();
  if (suffixLength != nullptr) *suffixLength = static_cast<int>(ext.size());
  return folder + "." + CutAtCharacter(stem, budget) + tag + "XXXXXX" + ext;
}

mode_t CurrentUmask() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind("Umask:", 0) == 0) return static_cast<mode_t>(std::stoul(line.substr(6), nullptr, 8));
  }
  return 022;
}

int CreateExclusiveTemporary(const std::string& finalPath, const std::string& tag, std::string* path) {
  int suffixLength = 0;
  std::string name = TemporaryNamePattern(finalPath, tag, &suffixLength);
  const int fd = base::CreateExclusiveFile(name, suffixLength);
  if (fd >= 0 && path != nullptr) *path = name;
  return fd;
}

namespace {

// The whole of the file at `from` into `to`; 0 or an errno value.
int CopyWholeFile(int from, int to) {
  std::vector<char> buffer(1 << 16);
  for (off_t at = 0;;) {
    const ssize_t got = ::pread(from, buffer.data(), buffer.size(), at);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return errno;
    if (got == 0) return ::fsync(to) == 0 ? 0 : errno;
    for (ssize_t done = 0; done < got;) {
      const ssize_t put = ::write(to, buffer.data() + done, static_cast<size_t>(got - done));
      if (put < 0 && errno == EINTR) continue;
      if (put <= 0) return put < 0 ? errno : EIO;
      done += put;
    }
    at += got;
  }
}

}  // namespace

int NameForOpenFile(int* fd, const std::string& finalPath, const std::string& tag, std::string* name) {
  if (base::NameHoldsFile(*name, *fd)) return 0;
  struct stat held {};
  if (::fstat(*fd, &held) != 0) return errno;
  int suffixLength = 0;
  std::string fresh = TemporaryNamePattern(finalPath, tag, &suffixLength);
  if (held.st_nlink > 0) {
    const int error = base::LinkOpenFileAtFreeName(*fd, fresh, suffixLength);
    if (error == 0) *name = fresh;
    return error;
  }
  const int copy = base::CreateExclusiveFile(fresh, suffixLength);
  if (copy < 0) return errno;
  const int error = CopyWholeFile(*fd, copy);
  if (error != 0) {
    if (base::NameHoldsFile(fresh, copy)) ::unlink(fresh.c_str());
    ::close(copy);
    return error;
  }
  ::fchmod(copy, held.st_mode & 07777);
  ::close(*fd);
  *fd = copy;
  *name = fresh;
  return 0;
}

bool TakeOverFileAccess(const std::string& fresh, const struct stat& original) {
  if (::chmod(fresh.c_str(), original.st_mode & 07777) != 0) return false;
  // An ordinary user cannot give a file away; the group may still be his.
  if (::chown(fresh.c_str(), original.st_uid, original.st_gid) != 0 &&
      ::chown(fresh.c_str(), static_cast<uid_t>(-1), original.st_gid) != 0) {
    errno = 0;
  }
  // chown may clear set-id bits: put the mode back as it was.
  ::chmod(fresh.c_str(), original.st_mode & 07777);
  return true;
}

bool TakeOverFileAccess(int fd, const struct stat& original) {
  if (::fchmod(fd, original.st_mode & 07777) != 0) return false;
  if (::fchown(fd, original.st_uid, original.st_gid) != 0 &&
      ::fchown(fd, static_cast<uid_t>(-1), original.st_gid) != 0) {
    errno = 0;
  }
  ::fchmod(fd, original.st_mode & 07777);
  return true;
}
