#include "logic/TaskId3.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "base/CodePage.h"
#include "base/ExclusiveFile.h"
#include "base/FileReplacement.h"
#include "mediaconvert/MCLog.h"
#include "mediaconvert/MCMediaConvert.h"

CTaskId3::CTaskId3(SStringW path, int formatId, const MCMediaTags& tags, HWND dialog)
    : path_(std::move(path)), dialog_(dialog), formatId_(formatId) {
  tags_.Assign(tags);
}

CTaskId3::~CTaskId3() = default;

bool CTaskId3::Run() {
  const int result = Rewrite();
  result_.store(result);
  if (dialog_ != nullptr) PostMessageW(dialog_, UM_ID3_RESULT, static_cast<WPARAM>(result), 0);
  return false;
}

namespace {

// Read-only by its mode, whoever runs the program: the owner of the
// process may be allowed to write anyway, but a file nobody may write was
// made so to be left alone.
bool IsReadOnly(const struct stat& st) { return (st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0; }

}  // namespace

int CTaskId3::Rewrite() {
  const std::wstring named(static_cast<const wchar_t*>(path_));
  if (!Id3FormatSupported(named)) return kId3ResultFailed;
  if (cancelled_.load()) return kId3ResultCancelled;

  // A link another user put in the recording's place (a shared folder)
  // leads wherever he chose: it is not followed.
  struct stat namedInfo {};
  if (::lstat(Utf8FromWString(named).c_str(), &namedInfo) == 0 && S_ISLNK(namedInfo.st_mode) &&
      namedInfo.st_uid != ::geteuid()) {
    MCLogPrintf("CTaskId3: the recording's name is a link of another user and is left as it is: %s\n",
                Utf8FromWString(named).c_str());
    return kId3ResultFailed;
  }
  // Through a link of the user's own the real file gets the tags and the
  // link stays a link; another user's link on the way is not followed.
  const std::string sourceUtf8 = FollowFileLinks(Utf8FromWString(named));
  struct stat original {};
  if (sourceUtf8.empty() || ::lstat(sourceUtf8.c_str(), &original) != 0 || !S_ISREG(original.st_mode)) {
    MCLogPrintf("CTaskId3: the recording cannot be found: %s\n", Utf8FromWString(named).c_str());
    return kId3ResultFailed;
  }
  if (IsReadOnly(original)) {
    MCLogPrintf("CTaskId3: the recording is read-only and is left as it is: %s\n", sourceUtf8.c_str());
    return kId3ResultFailed;
  }

  MCConvertParam param;
  param.tags.Assign(tags_);
  param.format = formatId_ == kFormatIdM4r ? "ipod" : "";

  // A file of its own beside the recording, made exclusively under a
  // hidden name with a random part (a kill leaves it to the start's
  // removal of rewrites), and written through the descriptor its creation
  // gave: in a shared folder its name may be another user's link by the
  // time the conversion opens its output.
  std::string target;
  int written = CreateExclusiveTemporary(sourceUtf8, ".rewrite-", &target);
  if (written < 0) {
    MCLogPrintf("CTaskId3: no file of its own beside the recording: %s\n", std::strerror(errno));
    return kId3ResultFailed;
  }
  param.outputDescriptor = written;
  // Only the file made here, should its name stand for something else by now.
  const auto removeOwn = [&] {
    if (base::NameHoldsFile(target, written)) std::remove(target.c_str());
    ::close(written);
  };

  int rc;
  {
    std::lock_guard<std::mutex> lock(jobMutex_);
    job_ = std::make_unique<MCMediaConvert>();
    // A cancel that came before the job existed still stops it.
    if (cancelled_.load()) job_->enabled.exchange(false);
  }
  rc = job_->Convert(sourceUtf8.c_str(), target.c_str(), param, nullptr);
  {
    std::lock_guard<std::mutex> lock(jobMutex_);
    job_.reset();
  }
  if (rc != 0 || cancelled_.load()) {
    removeOwn();
    return cancelled_.load() ? kId3ResultCancelled : kId3ResultFailed;
  }
  // The file written keeps a name of its own beside the source, whatever
  // the rewrite's name stands for by now (another user may have swapped it
  // for a link).
  std::string swapped = target;
  int error = NameForOpenFile(&written, sourceUtf8, ".rewrite-", &swapped);
  if (error == 0) target = swapped;
  // It takes the original's permissions and, where the process may set
  // them, its owner and group.
  struct stat made {};
  if (error == 0 && (::fstat(written, &made) != 0 || !TakeOverFileAccess(written, original))) error = errno;
  if (error != 0) {
    MCLogPrintf("CTaskId3: the rewritten file could not be kept beside the recording: %s\n", std::strerror(error));
    removeOwn();
    return kId3ResultFailed;
  }
  // One step puts the new file in the source's place, only while that is
  // still the file read and the rewrite's name still the file written: at
  // every moment one complete version exists under the source's name, and
  // nothing put in either place meanwhile is replaced.
  error = base::ReplaceStillSameFile(target, made, sourceUtf8, original);
  if (error != 0) {
    MCLogPrintf("CTaskId3: the rewritten file could not replace the source: %s\n",
                error == ESTALE ? "its name now stands for something else, left as it is" : std::strerror(error));
    removeOwn();
    return kId3ResultFailed;
  }
  ::close(written);
  return kId3ResultDone;
}

bool CTaskId3::Cancel() {
  std::lock_guard<std::mutex> lock(jobMutex_);
  cancelled_.store(true);
  if (job_ != nullptr) job_->enabled.exchange(false);
  return true;
}
