// A recording whose name no longer holds its file (taken away by another
// user, or its folder removed) gets a name that does: back in its folder,
// or where only the user may take names away.
#include "audio/OutputFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "../AudioLog.h"
#include "KeptRecordings.h"
#include "OutputFileParts.h"
#include "RecordingFileGuard.h"
#include "base/CodePage.h"
#include "base/FileNaming.h"
#include "base/FolderOps.h"
#include "recorder-api/OutputCall.h"
#include "base/TestGate.h"

using output_file::FileNameOf;
using output_file::FolderOf;
using output_file::RemoveClaimedFile;

bool COutputFile::FolderWasRemoved() const {
  if (!guard_->IsUnlinked()) return false;
  // The folder held since the file was made: a folder removed has no
  // links left, whatever has been made at its path since.
  struct stat info {};
  if (folderFd_ >= 0 && fstat(folderFd_, &info) == 0) return info.st_nlink == 0;
  return access(FolderOf(systemPath_).c_str(), F_OK) != 0;
}

bool COutputFile::SaveAs(const std::wstring& path, std::string* error) {
  // The journal learns of the new name before its file exists, and of the
  // very file made there before a byte is copied into it: a kill during
  // the copy or after it leaves a file the next start takes for the
  // recording's. It forgets the old name once the recording has left it.
  ClaimAnnouncer announce;
  if (IOutputCall* call = settings_.output_call)
    announce = [call](const std::wstring& name, bool notMade) { call->OnFileNaming(name, notMade); };
  const ClaimedFileName claimed = ClaimFileNameForWriting(path, announce);
  struct stat info {};
  if (claimed.fd < 0 || fstat(claimed.fd, &info) != 0 || !S_ISREG(info.st_mode)) {
    if (claimed.fd >= 0) close(claimed.fd);
    *error = claimed.fd < 0 ? std::strerror(errno) : "no free name for the recording";
    return false;
  }
  if (announce) announce(claimed.name, false);
  if (!guard_->MoveInto(claimed.fd, error)) {
    RemoveClaimedFile(claimed.systemPath, claimed.fd);
    close(claimed.fd);
    if (announce) announce(claimed.name, true);
    return false;
  }
  WaitAtTestGate("QUORVALE_KEPT_COPIED_GATE");
  // The copy is held now, whatever happened to the name meanwhile: only a
  // name that still holds it is the recording's.
  if (!guard_->NameHoldsFile(claimed.systemPath)) {
    *error = claimed.systemPath + " was taken away while the recording was copied there";
    if (announce) announce(claimed.name, true);
    return false;
  }
  if (announce && claimed.name != path_) announce(path_, true);
  path_ = claimed.name;
  systemPath_ = claimed.systemPath;
  if (folderFd_ >= 0) close(folderFd_);
  folderFd_ = open(FolderOf(systemPath_).c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
  return true;
}

bool COutputFile::SaveUnderOwnName(std::string* error) {
  // Its folder made again when it was removed; the name it had when that
  // is free, else the next free one, as at the start. Not where others
  // may take names away: a new name there is as easily taken as the last.
  CreateFolderChain(GetPathDir(path_));
  const int folder = open(FolderOf(systemPath_).c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
  if (folder < 0) {
    *error = FolderOf(systemPath_) + ": " + std::strerror(errno);
    return false;
  }
  const bool exposed = OthersMayTakeNames(folder);
  close(folder);
  if (exposed) {
    *error = "other users may take names away in " + FolderOf(systemPath_);
    return false;
  }
  return SaveAs(path_, error);
}

bool COutputFile::SaveInKeptFolder(KeptPlace place, std::string* error) {
  const std::string folder = KeptRecordingsFolder(place, FolderOf(systemPath_), error);
  return !folder.empty() && SaveAs(Utf8ToWide(folder) + FileNameOf(path_), error);
}

bool COutputFile::KeepUnderItsOwnName() {
  const bool folderRemoved = FolderWasRemoved();
  std::string error;
  if (SaveUnderOwnName(&error)) {
    WriteLine((folderRemoved ? L"输出目录已被删除，录音已保存回原处：" : L"输出文件的名称已被替换，录音已另存为：") +
              path_);
    return true;
  }
  AudioLog("%s: the recording cannot be kept in its folder (%s): it goes to a folder of kept recordings",
           systemPath_.c_str(), error.c_str());
  // Each place in turn while the file is still held: its only other name
  // may be someone else's now, and its audio goes with the descriptor.
  for (const KeptPlace place : kKeptPlaces) {
    std::string why;
    if (SaveInKeptFolder(place, &why)) {
      WriteLine(kTextKeptElsewhere + path_);
      return true;
    }
    AudioLog("%s: no copy of the recording could be kept there: %s", systemPath_.c_str(), why.c_str());
  }
  WriteLine(folderRemoved ? L"输出目录已被删除，且录音无法另存到任何位置，录音已丢失。" : kTextNotKept);
  return false;
}
