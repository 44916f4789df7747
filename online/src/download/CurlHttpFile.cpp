/*
 * Downloads a URL into a part file and moves it to the target path once it is whole. perform()
 * keeps the order: a probe learns the size, an earlier part is looked up, the part is opened,
 * onWrite appends to it, onPerformEnd closes it, downloadChkFinish compares the sizes and
 * commitLocalFile puts it in place. A remoteSize_ of -1 means no size was announced, and a byte
 * limit then replaces the size checks. startOffset_ is where the request begins, fileBytes_ what
 * the part holds, and downloadedSize_ the atomic figure for progress.
 */
#include "online/CurlHttpFile.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <thread>

#include "base/CodePage.h"
#include "base/DiskSpace.h"
#include "base/ExclusiveFile.h"
#include "base/FileReplacement.h"
#include "base/RenameNoReplace.h"
#include "base/PathHelpers.h"
#include "base/UrlCoding.h"
#include "http/CurlFailure.h"
#include "online/RemoteFileName.h"

namespace {

// -1 when the file does not exist or cannot be asked.
int64_t FileSizeAt(const std::wstring& path) {
  struct stat64 info {};
  if (stat64(WStringToUtf8Ret(path).c_str(), &info) != 0) return -1;
  return static_cast<int64_t>(info.st_size);
}

std::wstring SystemErrorText(int error) { return AnsiToWStringRet(std::strerror(error)); }

// The volume (or the user's share of it) has no room left.
bool IsDiskFull(int error) { return error == ENOSPC || error == EDQUOT; }

// The tag of a part file's name, ".<stem>.part-<random>.<ext>".
constexpr char kPartTag[] = ".part-";
constexpr size_t kRandomPart = 6;  // the X's of a mkstemps pattern

// Matches the letters and digits mkstemps puts in place of the X's, by plain ranges so that the
// locale has no say.
bool IsRandomPart(const std::string& text) {
  for (char c : text)
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'))) return false;
  return true;
}

// Why what lies at path may not be replaced by a download: empty when it
// is missing or a regular file of this user.
std::wstring WhyNotReplaceable(const std::string& path, struct stat* info) {
  // lstat looks at a link itself, not at what it points to. An error other than "does not exist"
  // also refuses, since nothing is then known about the target.
  if (::lstat(path.c_str(), info) != 0) return errno == ENOENT ? L"" : SystemErrorText(errno);
  if (S_ISLNK(info->st_mode)) return L"it is a symbolic link, left as it is";
  if (!S_ISREG(info->st_mode)) return L"it is no regular file, left as it is";
  if (info->st_uid != ::geteuid()) return L"it is a file of another user, left as it is";
  return L"";
}

// libcurl ends the transfer when this returns anything but 0.
int ProgressTrampoline(void* object, curl_off_t, curl_off_t downloadedNow, curl_off_t, curl_off_t) {
  if (!object) return 0;
  return static_cast<CCurlHttpFile*>(object)->onProgress(static_cast<int64_t>(downloadedNow));
}

// Keeps the headers of the last response only: a redirect's headers are
// dropped when the next status line arrives.
size_t HeaderCollector(char* data, size_t size, size_t count, void* out) {
  std::string& headers = *static_cast<std::string*>(out);
  // libcurl passes the line without a terminating NUL, so the length has to come from size *
  // count.
  const std::string line(data, size * count);
  if (line.rfind("HTTP/", 0) == 0) headers.clear();
  headers += line;
  // A count other than the one received would make libcurl fail the transfer.
  return size * count;
}

}  // namespace

struct CCurlHttpFile::Probe {
  bool ok = false;
  int64_t size = 0;  // -1: no size announced
  std::string headers;
  std::wstring error;
};

CCurlHttpFile::CCurlHttpFile() = default;

CCurlHttpFile::CCurlHttpFile(const std::wstring& localPath, const std::string& url, const std::string& caFile,
                             int connectTimeoutMs, int timeoutMs, bool verbose)
    : CCurlHttpBase(url, caFile, connectTimeoutMs, timeoutMs, verbose), localPath_(localPath) {}

CCurlHttpFile::~CCurlHttpFile() {
  // A running transfer still calls back into this object, so the destructor asks it to stop and
  // waits until it has. onProgress sees the request through aborted_.
  abort();
  while (isBusy()) std::this_thread::sleep_for(std::chrono::milliseconds(200));
}

// Brings settings such as resume_, the limits and the listener back to their defaults, whereas
// clearState drops only the results of a run.
void CCurlHttpFile::reset() {
  CCurlHttpBase::reset();
  downloadedSize_.store(0);
  remoteSize_ = 0;
  aborted_.store(false);
  startOffset_ = 0;
  fileBytes_ = 0;
  localFile_.reset();
  complete_ = false;
  completeInPlace_ = false;
  resume_ = false;
  partPath_.clear();
  unknownSizeLimit_ = kDefaultUnknownSizeLimit;
  listener_ = nullptr;
  userData_ = 0;
  lowSpeedBytes_ = kDefaultLowSpeedBytes;
  lowSpeedSeconds_ = kDefaultLowSpeedSeconds;
}

// Keeps resume_, the limits and the listener, so the same object can run again with the same
// settings.
void CCurlHttpFile::clearState() {
  CCurlHttpBase::clearState();
  downloadedSize_.store(0);
  remoteSize_ = 0;
  startOffset_ = 0;
  fileBytes_ = 0;
  aborted_.store(false);
  localFile_.reset();
  complete_ = false;
  completeInPlace_ = false;
  diskFull_ = false;
  tooLarge_ = false;
}

bool CCurlHttpFile::performSafe() { return CCurlHttpBase::performSafe(); }

bool CCurlHttpFile::perform() {
  // Refused before anything is prepared, because the state belongs to the transfer still running.
  if (performing_.load()) return refuseNested(L"CCurlHttpFile::perform");
  if (!prepare() || !curSetOptPre()) {
    closeLocalFile();
    return false;
  }
  // Set by curSetOptPre when all bytes are already on disk, so no request is made.
  if (complete_) return finishComplete();
  if (!curSetOpt() || !curSetOptPost()) {
    closeLocalFile();
    return false;
  }
  if (!runTransfer()) return false;  // onPerformEnd has closed the part file
  // The size is checked before the move, so a short download does not replace the target. Its part
  // stays for a later resume.
  if (!downloadChkFinish() || !commitLocalFile()) return false;
  succeeded_ = true;
  return true;
}

bool CCurlHttpFile::curSetOptPre() {
  if (localPath_.empty()) {
    setLastError(L"file can't open,%s,%s", L"", L"CCurlHttpFile::localFileInit");
    return false;
  }
  const Probe probe = probeRemote(url_, false);
  if (!probe.ok) {
    const std::wstring refusal =
        L"remote file size can't get," + Utf8ToWStringRet(url_) + L",CCurlHttpFile::curSetOptPre";
    SetLastErrorText(probe.error.empty() ? refusal : probe.error + L"\r\n" + refusal);
    return false;
  }
  remoteSize_ = probe.size;
  downloadedSize_.store(0);

  // A finished file is never downloaded again when resuming.
  if (resume_ && remoteSize_ >= 0 && FileSizeAt(localPath_) == remoteSize_) {
    complete_ = true;
    // Tells finishComplete that the target itself is whole and there is no part to move. The match
    // is by size alone.
    completeInPlace_ = true;
    fileBytes_ = remoteSize_;
    downloadedSize_.store(remoteSize_);
    return true;
  }
  if (!localFileSize()) return false;
  if (remoteSize_ >= 0 && startOffset_ > remoteSize_) {
    // A part longer than the remote file is not a beginning of it.
    startOffset_ = 0;
    // With 1200 bytes in the part and 1000 announced, the offset falls to 0, and localFileInit
    // then removes the part and makes a new one.
    downloadedSize_.store(0);
  }
  // A request from byte 1000 of a 1000-byte file has nothing to fetch and would be refused, so a
  // full part goes straight to the commit.
  if (resume_ && remoteSize_ >= 0 && startOffset_ == remoteSize_ && FileSizeAt(getPartPath()) == remoteSize_) {
    complete_ = true;  // the last request ended before the part was put in place
    fileBytes_ = remoteSize_;
    return true;
  }
  // localFileInit may refuse the part that was found, and setFileOptions sends startOffset_, so
  // the part is opened before the options are set.
  if (!checkDiskSpace() || !localFileInit()) return false;
  if (!CCurlHttpBase::curSetOptPre()) return false;
  return setFileOptions();
}

// Finds parts by cutting the name pattern into prefix, random letters and suffix. For a.zip the
// pattern is .a.part-XXXXXX.zip with a suffix of 4: 18 characters less 4 and 6 leave the 8 of
// ".a.part-".
std::vector<std::string> CCurlHttpFile::findOwnParts() const {
  std::vector<std::string> parts;
  int suffixLength = 0;
  const std::string pattern = TemporaryNamePattern(WStringToUtf8Ret(localPath_), kPartTag, &suffixLength);
  const size_t slash = pattern.find_last_of('/');
  const std::string folder = slash == std::string::npos ? "./" : pattern.substr(0, slash + 1);
  const std::string name = slash == std::string::npos ? pattern : pattern.substr(slash + 1);
  const std::string prefix = name.substr(0, name.size() - suffixLength - kRandomPart);
  const std::string suffix = name.substr(name.size() - suffixLength);
  DIR* dir = ::opendir(folder.c_str());
  if (!dir) return parts;
  while (const dirent* entry = ::readdir(dir)) {
    const std::string candidate = entry->d_name;
    // The equal length is tested first; it keeps the offsets of the following comparisons inside
    // the candidate.
    if (candidate.size() != name.size() || candidate.compare(0, prefix.size(), prefix) != 0 ||
        candidate.compare(candidate.size() - suffix.size(), suffix.size(), suffix) != 0 ||
        !IsRandomPart(candidate.substr(prefix.size(), kRandomPart)))
      continue;
    struct stat info {};
    const std::string path = folder + candidate;
    // Links and files of other users are passed over, so they are neither resumed nor deleted.
    if (::lstat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode) && info.st_uid == ::geteuid()) parts.push_back(path);
  }
  ::closedir(dir);
  return parts;
}

// Chooses the part to resume and sets the offset to its size: 400 bytes on disk make the request
// start at 400. Finding none is no failure; the offset stays 0 and the download starts afresh.
bool CCurlHttpFile::localFileSize() {
  startOffset_ = 0;
  downloadedSize_.store(0);
  partPath_.clear();
  if (!resume_ || localPath_.empty()) return true;
  // The newest part of an earlier try goes on.
  struct timespec newest {};
  for (const std::string& part : findOwnParts()) {
    struct stat info {};
    if (::lstat(part.c_str(), &info) != 0) continue;
    // Nanoseconds decide within the same second, and on a full tie the part found first stays.
    if (!partPath_.empty() && (info.st_mtim.tv_sec < newest.tv_sec ||
                               (info.st_mtim.tv_sec == newest.tv_sec && info.st_mtim.tv_nsec <= newest.tv_nsec)))
      continue;
    newest = info.st_mtim;
    partPath_ = Utf8ToWStringRet(part);
    startOffset_ = static_cast<int64_t>(info.st_size);
  }
  downloadedSize_.store(startOffset_);
  return true;
}

// Opens the part in one of two ways: the found one for appending when there is an offset,
// otherwise a new one under a random name. On success localFile_ owns the stream and partPath_
// names it.
bool CCurlHttpFile::localFileInit() {
  int fd = -1;
  int error = 0;
  if (!localPath_.empty() && resume_ && startOffset_ > 0) {
    // Still the part that was found: a regular file of this user, no link.
    fd = ::open(WStringToUtf8Ret(partPath_).c_str(), O_WRONLY | O_APPEND | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    struct stat info {};
    // Saved at once, because the calls below can change errno.
    error = errno;
    // One name only: a second link to it (another user's, in a shared
    // folder) would make the resumed writes land in whatever that is.
    if (fd >= 0 && (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) || info.st_uid != ::geteuid() ||
                    info.st_nlink != 1 || info.st_size != startOffset_)) {
      ::close(fd);
      fd = -1;
      // Stands for "no longer the file that was found". A size other than startOffset_ counts as
      // well, since the bytes asked for would then be appended at the wrong place.
      error = ESTALE;
    }
  } else if (!localPath_.empty()) {
    // A fresh start removes the parts of earlier tries, which would otherwise pile up and could be
    // picked by a later resume.
    for (const std::string& part : findOwnParts()) ::unlink(part.c_str());
    std::string made;
    fd = CreateExclusiveTemporary(WStringToUtf8Ret(localPath_), kPartTag, &made);
    error = errno;
    if (fd >= 0) partPath_ = Utf8ToWStringRet(made);
  }
  // fdopen takes over the descriptor, so it is closed by hand only when fdopen fails.
  FILE* file = fd >= 0 ? fdopen(fd, "ab") : nullptr;
  if (fd >= 0 && !file) {
    error = errno;
    ::close(fd);
  }
  if (!file) {
    const std::wstring part = partPath_.empty() ? localPath_ : partPath_;
    setLastError(L"file can't open,%s,%s", part.c_str(), L"CCurlHttpFile::localFileInit");
    if (!localPath_.empty()) SetLastErrorText(std::wstring(getLastError()) + L"\r\n" + SystemErrorText(error));
    return false;
  }
  // The deleter closes the stream, so letting go of localFile_ is what closes the part.
  localFile_.reset(file, &fclose);
  // Starts at the offset so that onWrite can compare the total with the full remote size.
  fileBytes_ = startOffset_;
  return true;
}

bool CCurlHttpFile::checkDiskSpace() {
  if (remoteSize_ < 0) return true;  // no size announced: nothing to compare
  std::wstring folder = localPath_;
  const size_t separator = folder.find_last_of(L"/\\");
  // The separator is kept, so a file directly under the root gives "/" and not an empty folder.
  folder = separator == std::wstring::npos ? L"." : folder.substr(0, separator + 1);
  uint64_t freeBytes = 0;
  uint64_t totalBytes = 0;
  std::wstring error;
  const bool asked = GetDiskSpace(folder, freeBytes, totalBytes, error);
  // The whole remote size is compared, also on a resume: with 400 of 1000 bytes on disk, 1000 must
  // still be free. A failed query counts as no room, with its reason added below.
  if (asked && static_cast<uint64_t>(remoteSize_) <= freeBytes) return true;
  setLastError(L"disk not enough space,%s,%s", localPath_.c_str(), L"CCurlHttpFile::curSetOptPre");
  if (!asked && !error.empty()) SetLastErrorText(std::wstring(getLastError()) + L"\r\n" + error);
  return false;
}

bool CCurlHttpFile::setFileOptions() {
  try {
    SetCurlOption(curl_, CURLOPT_RESUME_FROM_LARGE, static_cast<curl_off_t>(startOffset_));
    SetCurlOption(curl_, CURLOPT_XFERINFOFUNCTION, &ProgressTrampoline);
    SetCurlOption(curl_, CURLOPT_XFERINFODATA, static_cast<void*>(this));
    // libcurl leaves the progress function uncalled unless this is 0, and abort() takes effect
    // through that function.
    SetCurlOption(curl_, CURLOPT_NOPROGRESS, 0L);
    // An error page or a redirect's body is never saved as the file.
    SetCurlOption(curl_, CURLOPT_FAILONERROR, 1L);
    if (const CURLcode code = FollowRedirects(curl_, getUrl(), kMaxRedirects); code != CURLE_OK)
      throw CurlFailure(code);
    SetCurlOption(curl_, CURLOPT_CONNECTTIMEOUT_MS,
                  static_cast<long>(connectTimeoutMs_ != 0 ? connectTimeoutMs_ : kDefaultConnectTimeoutMs));
    // Ends a transfer that stays below lowSpeedBytes_ per second for lowSpeedSeconds_, so a
    // stalled server cannot hold it open.
    SetCurlOption(curl_, CURLOPT_LOW_SPEED_LIMIT, lowSpeedBytes_);
    SetCurlOption(curl_, CURLOPT_LOW_SPEED_TIME, lowSpeedSeconds_);
  } catch (const CurlFailure& failure) {
    SetLastErrorText(CurlErrorText(failure.code(), nullptr));
    return false;
  }
  return true;
}

// Uses a curl handle of its own, so the options and state of curl_ stay untouched. A failure comes
// back in the probe's error and is not stored as the last error here.
CCurlHttpFile::Probe CCurlHttpFile::probeRemote(const std::string& url, bool collectHeaders) {
  Probe probe;
  if (url.empty()) {
    probe.error = L"URL is empty,CCurlHttpFile::probeRemote";
    return probe;
  }
  CURL* curl = curl_easy_init();
  if (!curl) {
    probe.error = L"Error:无法初始化curl,CCurlHttpFile::probeRemote";
    return probe;
  }
  // Declared outside the try block because libcurl writes to it during the transfer and the
  // handler reads it afterwards.
  char errorBuffer[CURL_ERROR_SIZE] = {};
  try {
    SetCurlOption(curl, CURLOPT_ERRORBUFFER, errorBuffer);
    SetCurlOption(curl, CURLOPT_URL, NormalizeUrlEncoding(url).c_str());
    // NOBODY alone would send HEAD. With this the server sees a GET, while libcurl still does not
    // read the body.
    SetCurlOption(curl, CURLOPT_CUSTOMREQUEST, "GET");
    SetCurlOption(curl, CURLOPT_NOBODY, 1L);
    // A body the server sends anyway (a redirect's page) is never read: the
    // connection must not carry it into the next hop's reply.
    SetCurlOption(curl, CURLOPT_FORBID_REUSE, 1L);
    setTransportOptions(curl);
    SetCurlOption(curl, CURLOPT_NOSIGNAL, 1L);
    SetCurlOption(curl, CURLOPT_FAILONERROR, 1L);
    if (const CURLcode code = FollowRedirects(curl, url, kMaxRedirects); code != CURLE_OK) throw CurlFailure(code);
    SetCurlOption(curl, CURLOPT_CONNECTTIMEOUT_MS,
                  static_cast<long>(connectTimeoutMs_ != 0 ? connectTimeoutMs_ : kDefaultConnectTimeoutMs));
    SetCurlOption(curl, CURLOPT_LOW_SPEED_LIMIT, lowSpeedBytes_);
    SetCurlOption(curl, CURLOPT_LOW_SPEED_TIME, lowSpeedSeconds_);
    if (collectHeaders) {
      SetCurlOption(curl, CURLOPT_HEADERFUNCTION, &HeaderCollector);
      SetCurlOption(curl, CURLOPT_HEADERDATA, static_cast<void*>(&probe.headers));
    }
    const CURLcode code = curl_easy_perform(curl);
    if (code != CURLE_OK) throw CurlFailure(code);
    // libcurl reports -1 when the server announced no length, and that value is passed on as it
    // is.
    curl_off_t length = -1;
    if (curl_easy_getinfo(curl, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length) != CURLE_OK) length = -1;
    probe.size = static_cast<int64_t>(length);
    probe.ok = true;
  } catch (const CurlFailure& failure) {
    probe.error = CurlErrorText(failure.code(), errorBuffer);
  }
  // Reached after success and failure alike, since the handler above catches without rethrowing.
  curl_easy_cleanup(curl);
  return probe;
}

// Returns 0 on failure and -1 when no size was announced. An empty remote file also gives 0, so
// only the last error tells it from a failure.
int64_t CCurlHttpFile::getRemoteFileSize(const std::string& url) {
  const Probe probe = probeRemote(url, false);
  if (!probe.ok) {
    SetLastErrorText(probe.error);
    return 0;
  }
  return probe.size;
}

bool CCurlHttpFile::getRemoteFileName(const std::string& url, std::wstring& name) {
  name.clear();
  if (url.empty()) return false;
  const Probe probe = probeRemote(url, true);
  if (probe.ok) name = FileNameFromHeaders(probe.headers);
  // Also the way out when the probe failed: the name can still come from the address itself.
  if (name.empty()) name = FileNameFromUrl(url);
  return !name.empty();
}

bool CCurlHttpFile::setLocalPathFromUrl(const std::string& url, const std::wstring& directory) {
  std::wstring name;
  if (!getRemoteFileName(url, name)) {
    // An empty path makes a later perform() stop at its first check instead of writing to the path
    // set before.
    localPath_.clear();
    return false;
  }
  std::wstring folder;
  if (!GetFullPath(directory.empty() ? L"./" : directory.c_str(), folder)) return false;
  NormalizePathSeparators(folder);
  AppendSlash(folder);
  localPath_ = folder + name;
  return true;
}

void CCurlHttpFile::setLowSpeedLimit(long bytesPerSecond, long seconds) {
  lowSpeedBytes_ = bytesPerSecond;
  lowSpeedSeconds_ = seconds;
}

double CCurlHttpFile::getDownloadSpeed() {
  if (!curl_) return 0.0;
  curl_off_t speed = 0;
  if (curl_easy_getinfo(curl_, CURLINFO_SPEED_DOWNLOAD_T, &speed) != CURLE_OK) return 0.0;
  return static_cast<double>(speed);
}

// Returning anything but the byte count makes libcurl end the transfer, which is how the refusals
// below stop it.
size_t CCurlHttpFile::onWrite(const char* data, size_t size, size_t count) {
  if (!data) return static_cast<size_t>(-1);
  const size_t bytes = size * count;
  if (!localFile_) {
    setLastError(L"file can't open,%s,%s", getPartPath().c_str(), L"CCurlHttpFile::onWrite");
    return 0;
  }
  // Only the announced size is taken: a server that sends more is not
  // sending the file it described.
  const int64_t after = fileBytes_ + static_cast<int64_t>(bytes);
  // Tested before writing, so the part does not grow past the announced size: 400 bytes on disk
  // plus a block of 700 make 1100, which is refused for a file of 1000.
  if (remoteSize_ >= 0 && after > remoteSize_) {
    setLastError(L"file down size is not match,%s", L"CCurlHttpFile::onWrite");
    return 0;
  }
  if (remoteSize_ < 0 && after > unknownSizeLimit_) {
    // Makes onPerformEnd delete the part, which a resume would otherwise continue.
    tooLarge_ = true;
    setLastError(L"file too large,%s", L"CCurlHttpFile::onWrite");
    SetLastErrorText(std::wstring(getLastError()) + L"\r\nno length announced and more than " +
                     std::to_wstring(unknownSizeLimit_) + L" bytes sent");
    return 0;
  }
  if (fwrite(data, 1, bytes, localFile_.get()) != bytes) {
    // Taken before the error texts are built, as that work can change errno.
    const int error = errno;
    diskFull_ = IsDiskFull(error);
    setLastError(L"file down size is not match,%s", L"CCurlHttpFile::onWrite");
    SetLastErrorText(std::wstring(getLastError()) + L"\r\n" + SystemErrorText(error));
    return 0;
  }
  fileBytes_ = after;
  downloadedSize_.store(after);
  return bytes;
}

int CCurlHttpFile::onProgress(int64_t downloadedNow) {
  if (aborted_.load()) return 1;
  // libcurl counts only this request, so the resumed start is added: 400 on disk and 100 received
  // show as 500.
  if (downloadedNow > 0) downloadedSize_.store(startOffset_ + downloadedNow);
  // The listener's answer goes back to libcurl, so it can cancel with a value other than 0.
  if (listener_) return listener_->onProgress(this, downloadedSize_.load(), remoteSize_);
  return 0;
}

bool CCurlHttpFile::onPerformEnd(CURLcode code) {
  // Closed first, because the final flush can be what discovers the full disk and sets diskFull_
  // for the next line.
  const bool written = closeLocalFile();
  if (diskFull_) discardPart(L"the disk is full: ");
  if (tooLarge_) discardPart(L"the reply is too large: ");
  long status = 0;
  // Status 416 says the requested range cannot be served. It matters only for a resumed request,
  // hence the test of the offset.
  const bool rangeRefused = code == CURLE_HTTP_RETURNED_ERROR && startOffset_ > 0 &&
                            curl_easy_getinfo(curl_, CURLINFO_RESPONSE_CODE, &status) == CURLE_OK && status == 416;
  if (code == CURLE_RANGE_ERROR || rangeRefused) {
    // The server sent the whole file to a resumed request, or has nothing
    // past the part's end: the part is not a beginning of this file. Kept,
    // the next try would append a second copy or be refused again.
    if (!partPath_.empty()) std::remove(WStringToUtf8Ret(partPath_).c_str());
  }
  return written;
}

bool CCurlHttpFile::closeLocalFile() {
  // With no open file this succeeds, so the failure paths can call it freely.
  if (!localFile_) return true;
  // Flushed explicitly because the deleter's fclose result is lost; a write error in the last
  // buffered bytes would go unnoticed.
  const bool flushed = fflush(localFile_.get()) == 0;
  const int error = errno;
  localFile_.reset();
  if (flushed) return true;
  diskFull_ = diskFull_ || IsDiskFull(error);
  setLastError(L"file can't write,%s,%s", getPartPath().c_str(), L"CCurlHttpFile::closeLocalFile");
  SetLastErrorText(std::wstring(getLastError()) + L"\r\n" + SystemErrorText(error));
  return false;
}

void CCurlHttpFile::discardPart(const std::wstring& why) {
  // Neither a full disk nor an endless reply is better on the next try.
  const std::wstring part = getPartPath();
  std::wstring note = why + part;
  // A part that is already gone counts as removed.
  if (part.empty() || std::remove(WStringToUtf8Ret(part).c_str()) == 0 || errno == ENOENT) note += L" removed";
  else note += L" could not be removed: " + SystemErrorText(errno);
  // The earlier message stays on top, since it names the cause and the note only what became of
  // the part.
  const std::wstring earlier = getLastError();
  SetLastErrorText(earlier.empty() ? note : earlier + L"\r\n" + note);
}

bool CCurlHttpFile::downloadChkFinish() {
  // Includes the resumed beginning: 400 found and 600 received match a remote size of 1000.
  const int64_t downloaded = fileBytes_;
  if (remoteSize_ < 0 || downloaded == remoteSize_) return true;
  setLastError(L"file download not finish,%s", L"CCurlHttpFile::downloadChkFinish");
  SetLastErrorText(std::wstring(getLastError()) + L"\r\n" + std::to_wstring(downloaded) + L" of " +
                   std::to_wstring(remoteSize_) + L" bytes");
  return false;
}

// Checks the target, gives the part its final mode and then moves it. When a step fails the part
// is not deleted, so a later resume can find it full and try just the commit again.
bool CCurlHttpFile::commitLocalFile() {
  const std::string part = WStringToUtf8Ret(partPath_);
  const std::string target = WStringToUtf8Ret(localPath_);
  struct stat existing {};
  std::wstring refusal = WhyNotReplaceable(target, &existing);
  int error = 0;
  if (refusal.empty()) {
    const bool replacing = ::lstat(target.c_str(), &existing) == 0;
    // Private while it was written; it gets the mode of the file it
    // replaces, else the mode a plain create would have given it.
    struct stat made {};
    const int fd = ::open(part.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    // Checks and mode change go through one descriptor, so they concern the same file even if the
    // name changes hands. A new target with a umask of 022 gets 0666 & ~022 = 0644.
    if (fd < 0 || ::fstat(fd, &made) != 0 || !S_ISREG(made.st_mode) || made.st_uid != ::geteuid() ||
        ::fchmod(fd, replacing ? (existing.st_mode & 07777) : (0666 & ~CurrentUmask())) != 0)
      error = fd < 0 ? errno : (errno ? errno : ESTALE);
    if (fd >= 0) ::close(fd);
    if (error == 0 && replacing) {
      // Takes the records of both files, so the replacement can be tied to the files examined
      // above and not just to their names.
      error = base::ReplaceStillSameFile(part, made, target, existing);
    } else if (error == 0) {
      // Nothing was there: the part goes there only while that stays so,
      // and goes back should what arrived not be the part.
      error = RenameNoReplace(partPath_, localPath_);
      struct stat placed {};
      // Device and inode together identify a file, so this tells whether the part is what arrived
      // under the target's name.
      if (error == 0 &&
          (::lstat(target.c_str(), &placed) != 0 || placed.st_dev != made.st_dev || placed.st_ino != made.st_ino)) {
        RenameNoReplace(localPath_, partPath_);
        error = ESTALE;
      }
    }
    if (error == ESTALE || error == EEXIST) refusal = L"it was put there by someone else meanwhile, left as it is";
  }
  if (refusal.empty() && error == 0) return true;
  setLastError(L"file can't rename,%s,%s", localPath_.c_str(), L"CCurlHttpFile::commitLocalFile");
  SetLastErrorText(std::wstring(getLastError()) + L"\r\n" + (refusal.empty() ? SystemErrorText(error) : refusal));
  return false;
}

bool CCurlHttpFile::finishComplete() {
  // Nothing was opened on this path, so this merely keeps the rule that no stream is open when the
  // part is moved.
  closeLocalFile();
  if (!completeInPlace_ && !commitLocalFile()) return false;
  succeeded_ = true;
  return true;
}
