/*
 * Keeps one descriptor and two file offsets: the end of the last whole write and the end of the
 * room kept. Lengths are asked of fstat at each call, since the file grows through another
 * descriptor. Adopt starts the offsets afresh, NoteWholeEnd moves the first forward, and
 * CutToWholeEnd falls back to it.
 */
#include "RecordingFileGuard.h"

#include "OutputFileParts.h"
#include "base/ExclusiveFile.h"
#include "base/TestGate.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

// Closes the descriptor held before; what the new file already contains counts as whole.
void CRecordingFileGuard::Adopt(int fd) {
  Close();
  fd_ = fd;
  struct stat info {};
  regular_ = fd_ >= 0 && fstat(fd_, &info) == 0 && S_ISREG(info.st_mode);
  wholeEnd_ = regular_ ? info.st_size : 0;
  reserved_ = 0;
}

CRecordingFileGuard::Reserve CRecordingFileGuard::KeepBeyondEnd(uint64_t bytes) {
  struct stat info {};
  if (!IsOpen() || fstat(fd_, &info) != 0) return Reserve::kUnsupported;
  if (fallocate(fd_, FALLOC_FL_KEEP_SIZE, info.st_size, static_cast<off_t>(bytes)) == 0) {
    // An offset, not a count: 500 bytes kept past a length of 1000 give 1500, and once the file
    // reaches 1200, UnusedBeyondEnd tells 300.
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
  return IsOpen() && fstat(fd_, &info) == 0 && info.st_nlink == 0;
}

void CRecordingFileGuard::NoteWholeEnd() {
  struct stat info {};
  if (fd_ >= 0 && fstat(fd_, &info) == 0) wholeEnd_ = info.st_size;
}

off_t CRecordingFileGuard::CutToWholeEnd() {
  struct stat info {};
  if (!IsOpen() || fstat(fd_, &info) != 0) return -1;
  if (info.st_size > wholeEnd_ && ftruncate(fd_, wholeEnd_) != 0) return -1;
  return wholeEnd_;
}

void CRecordingFileGuard::ReleaseBeyondEnd() {
  struct stat info {};
  if (fd_ < 0 || reserved_ == 0 || fstat(fd_, &info) != 0) return;
  // Only the part not grown into is punched out, so no audio is touched.
  if (reserved_ > static_cast<uint64_t>(info.st_size))
    fallocate(fd_, FALLOC_FL_PUNCH_HOLE | FALLOC_FL_KEEP_SIZE, info.st_size,
              static_cast<off_t>(reserved_ - static_cast<uint64_t>(info.st_size)));
  reserved_ = 0;
}

bool CRecordingFileGuard::NameHoldsFile(const std::string& path) const {
  // True for a device or nothing held, so that callers don't try to rescue a name.
  return !IsOpen() || base::NameHoldsFile(path, fd_);
}

bool CRecordingFileGuard::MoveInto(int out, std::string* error) {
  std::vector<char> buffer(1 << 16);
  off_t at = 0;
  bool ok = true;
  for (;;) {
    // Reading by offset leaves the descriptor's own position alone.
    const ssize_t got = pread(fd_, buffer.data(), buffer.size(), at);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) {
      ok = got == 0;
      break;
    }
    // A write may take only part of the block; the rest follows from `done`.
    for (ssize_t done = 0; ok && done < got;) {
      const ssize_t put = write(out, buffer.data() + done, static_cast<size_t>(got - done));
      if (put < 0 && errno == EINTR) continue;
      if (put <= 0) ok = false;
      else done += put;
    }
    if (!ok) break;
    // A test kills the program here, with a copy begun and not whole.
    if (at == 0) WaitAtTestGate("QUORVALE_KEPT_COPY_GATE");
    at += got;
  }
  // On disk before Adopt closes the old file, which may have no name left.
  if (ok) ok = fsync(out) == 0;
  if (!ok) {
    if (error) *error = std::strerror(errno);
    return false;
  }
  Adopt(out);
  wholeEnd_ = at;
  return true;
}

void CRecordingFileGuard::Close() {
  if (fd_ >= 0) close(fd_);
  fd_ = -1;
  regular_ = false;
  reserved_ = 0;
}
