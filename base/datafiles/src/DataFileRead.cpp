#include "base/DataFileRead.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstring>

#include "base/ExclusiveFile.h"
#include "base/SaveTemporaries.h"
#include "crt/utf8.h"

namespace base::datafile {
namespace {

constexpr int kMostLinks = 40;  // as the system follows

std::string Native(const std::wstring& path) { return crt::WideToUtf8(path); }
std::wstring SystemError(int error) { return crt::Utf8ToWide(std::strerror(error)); }

std::wstring KindOf(mode_t mode) {
  if (S_ISDIR(mode)) return L"a folder";
  if (S_ISFIFO(mode)) return L"a named pipe";
  if (S_ISSOCK(mode)) return L"a socket";
  if (S_ISCHR(mode) || S_ISBLK(mode)) return L"a device";
  return L"no regular file";
}

std::wstring FolderOf(const std::wstring& path) {
  const size_t slash = path.find_last_of(L'/');
  if (slash == std::wstring::npos) return L".";
  return slash == 0 ? L"/" : path.substr(0, slash);
}

bool WriteAll(int fd, const std::string& bytes) {
  size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<size_t>(n);
  }
  return true;
}

}  // namespace

ReadResult ReadDataFile(const std::wstring& path, size_t limit) {
  ReadResult result;
  // Non-blocking: a named pipe in the file's place would hold the open
  // until another program writes into it. Reads of a regular file are not
  // affected.
  const int fd = ::open(Native(path).c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  if (fd < 0) {
    const int error = errno;
    if (error == ENOENT) return result;
    result.status = ReadStatus::kUnreadable;
    if (error == ELOOP) {
      result.status = ReadStatus::kNotRegular;
      result.problem = path + L" is a loop of symbolic links";
    } else {
      result.problem = L"cannot open " + path + L": " + SystemError(error);
    }
    return result;
  }
  struct stat st {};
  if (::fstat(fd, &st) != 0) {
    result.status = ReadStatus::kUnreadable;
    result.problem = L"cannot read " + path + L": " + SystemError(errno);
  } else if (!S_ISREG(st.st_mode)) {
    result.status = ReadStatus::kNotRegular;
    result.problem = path + L" is " + KindOf(st.st_mode) + L", not a data file";
  } else if (static_cast<unsigned long long>(st.st_size) > limit) {
    result.status = ReadStatus::kTooLarge;
    result.problem = path + L" is too large for a data file (" + std::to_wstring(st.st_size) + L" bytes)";
  }
  if (result.status != ReadStatus::kMissing) {
    ::close(fd);
    return result;
  }
  std::string bytes;
  char chunk[16384];
  for (;;) {
    const ssize_t n = ::read(fd, chunk, sizeof chunk);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      result.status = ReadStatus::kUnreadable;
      result.problem = L"cannot read " + path + L": " + SystemError(errno);
      ::close(fd);
      return result;
    }
    if (n == 0) break;
    bytes.append(chunk, static_cast<size_t>(n));
    // A file that grows while it is read is no file of ours either.
    if (bytes.size() > limit) {
      result.status = ReadStatus::kTooLarge;
      result.problem = path + L" is too large for a data file";
      ::close(fd);
      return result;
    }
  }
  ::close(fd);
  result.status = ReadStatus::kOk;
  result.bytes = std::move(bytes);
  return result;
}

std::wstring FollowLinks(const std::wstring& path) {
  std::wstring current = path;
  for (int hop = 0; hop < kMostLinks; ++hop) {
    const std::string native = Native(current);
    struct stat st {};
    if (::lstat(native.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return current;
    char target[PATH_MAX];
    const ssize_t n = ::readlink(native.c_str(), target, sizeof target - 1);
    if (n <= 0) return current;
    const std::wstring next = crt::Utf8ToWide(std::string(target, static_cast<size_t>(n)));
    current = next.front() == L'/' ? next : FolderOf(current) + L"/" + next;
  }
  return path;
}

bool ReplaceDataFile(const std::wstring& path, const std::string& bytes, std::wstring& problem) {
  const std::wstring file = FollowLinks(path);
  const std::string target = Native(file);
  // A data file is the user's own business: a new one is private, an
  // existing one keeps its mode.
  mode_t mode = 0600;
  struct stat st {};
  if (::stat(target.c_str(), &st) == 0 && S_ISREG(st.st_mode)) mode = st.st_mode & 07777;
  // Made anew under a name with a random part, never through a link; its
  // pid lets a later start tell a save cut short (SaveTemporaries.h).
  std::string temp = SaveTemporaryPattern(target);
  const int fd = base::CreateExclusiveFile(temp, 0);
  if (fd < 0) {
    problem = L"cannot write " + file + L": " + SystemError(errno);
    return false;
  }
  int error = 0;
  if (::fchmod(fd, mode) != 0) error = errno;
  if (error == 0 && (!WriteAll(fd, bytes) || ::fsync(fd) != 0)) error = errno ? errno : EIO;
  if (::close(fd) != 0 && error == 0) error = errno;
  if (error == 0 && ::rename(temp.c_str(), target.c_str()) != 0) error = errno;
  if (error != 0) {
    ::unlink(temp.c_str());
    problem = L"cannot write " + file + L": " + SystemError(error);
    return false;
  }
  // The rename itself reaches the disk with the folder.
  const int folder = ::open(Native(FolderOf(file)).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (folder >= 0) {
    ::fsync(folder);
    ::close(folder);
  }
  return true;
}

}  // namespace base::datafile
