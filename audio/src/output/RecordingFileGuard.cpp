#include "RecordingFileGuard.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <vector>

bool CRecordingFileGuard::Open(const std::string& path) {
  Close();
  fd_ = open(path.c_str(), O_RDWR | O_CLOEXEC);
  struct stat info {};
  // Only a regular file has an end to keep room past (the path may name
  // a device).
  if (fd_ >= 0 && (fstat(fd_, &info) != 0 || !S_ISREG(info.st_mode))) Close();
  wholeEnd_ = fd_ >= 0 ? info.st_size : 0;
  reserved_ = 0;
  return fd_ >= 0;
}

CRecordingFileGuard::Reserve CRecordingFileGuard::KeepBeyondEnd(uint64_t bytes) {
  struct stat info {};
  if (fd_ < 0 || fstat(fd_, &info) != 0) return Reserve::kUnsupported;
  if (fallocate(fd_, FALLOC_FL_KEEP_SIZE, info.st_size, static_cast<off_t>(bytes)) == 0) {
    reserved_ = static_cast<uint64_t>(info.st_size) + bytes;
    return Reserve::kKept;
  }
  if (errno == ENOSPC || errno == EDQUOT) return Reserve::kNoRoom;
  return Reserve::kUnsupported;
}

uint64_t CRecordingFileGuard::UnusedBeyondEnd() const {
  struct stat info {};
  if (fd_ < 0 || fstat(fd_, &info) != 0 || reserved_ <= static_cast<uint64_t>(info.st_size)) return 0;
  return reserved_ - static_cast<uint64_t>(info.st_size);
}

bool CRecordingFileGuard::IsUnlinked() const {
  struct stat info {};
  return fd_ >= 0 && fstat(fd_, &info) == 0 && info.st_nlink == 0;
}

void CRecordingFileGuard::NoteWholeEnd() {
  struct stat info {};
  if (fd_ >= 0 && fstat(fd_, &info) == 0) wholeEnd_ = info.st_size;
}

off_t CRecordingFileGuard::CutToWholeEnd() {
  struct stat info {};
  if (fd_ < 0 || fstat(fd_, &info) != 0) return -1;
  if (info.st_size > wholeEnd_ && ftruncate(fd_, wholeEnd_) != 0) return -1;
  return wholeEnd_;
}

void CRecordingFileGuard::ReleaseBeyondEnd() {
  struct stat info {};
  if (fd_ < 0 || reserved_ == 0 || fstat(fd_, &info) != 0) return;
  if (reserved_ > static_cast<uint64_t>(info.st_size))
    fallocate(fd_, FALLOC_FL_PUNCH_HOLE | FALLOC_FL_KEEP_SIZE, info.st_size,
              static_cast<off_t>(reserved_ - static_cast<uint64_t>(info.st_size)));
  reserved_ = 0;
}

bool CRecordingFileGuard::RestoreAt(const std::string& path, std::string* error) {
  if (!IsUnlinked()) return true;
  std::error_code ec;
  std::filesystem::create_directories(std::filesystem::path(path).parent_path(), ec);
  const int out = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
  if (out < 0) {
    if (error) *error = std::strerror(errno);
    return false;
  }
  std::vector<char> buffer(1 << 16);
  off_t at = 0;
  bool ok = true;
  for (;;) {
    const ssize_t got = pread(fd_, buffer.data(), buffer.size(), at);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) {
      ok = got == 0;
      break;
    }
    for (ssize_t done = 0; ok && done < got;) {
      const ssize_t put = write(out, buffer.data() + done, static_cast<size_t>(got - done));
      if (put < 0 && errno == EINTR) continue;
      if (put <= 0) ok = false;
      else done += put;
    }
    if (!ok) break;
    at += got;
  }
  if (ok) ok = fsync(out) == 0;
  if (!ok && error) *error = std::strerror(errno);
  close(out);
  if (!ok) unlink(path.c_str());
  return ok;
}

void CRecordingFileGuard::Close() {
  if (fd_ >= 0) close(fd_);
  fd_ = -1;
  reserved_ = 0;
}
