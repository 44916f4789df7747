#include "logic/MissingRecordings.h"

#include <dirent.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "base/CodePage.h"

// Named, not anonymous: the unity build puts this file beside others that
// have helpers of the same names.
namespace missing_recordings {

std::wstring FolderOf(const std::wstring& path) {
  const size_t slash = path.find_last_of(L'/');
  return slash == std::wstring::npos ? L"" : (slash == 0 ? L"/" : path.substr(0, slash));
}

// The device an identity noted (RecordingFileIdentity); false when it has
// none.
bool DeviceOf(const std::string& identity, unsigned long long& device) {
  const size_t colon = identity.find(':');
  if (colon == std::string::npos || colon == 0) return false;
  char* end = nullptr;
  device = std::strtoull(identity.c_str(), &end, 10);
  return end == identity.c_str() + colon;
}

// A regular file of `folder`, on the folder's own file system, that the
// entry names by its inode; empty when there is none.
std::wstring FindByIdentity(const std::string& folder, dev_t device, const CRecordingJournal::Entry& entry) {
  DIR* dir = ::opendir(folder.c_str());
  if (!dir) return {};
  std::wstring found;
  while (const dirent* item = ::readdir(dir)) {
    const std::string path = (folder == "/" ? "/" : folder + "/") + item->d_name;
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_dev != device) continue;
    if (!entry.Names(RecordingFileIdentity(Utf8ToWStringRet(path)))) continue;
    found = Utf8ToWStringRet(path);
    break;
  }
  ::closedir(dir);
  return found;
}

}  // namespace missing_recordings

CMissingRecording LookForMissingRecording(const CRecordingJournal::Entry& entry) {
  using namespace missing_recordings;
  CMissingRecording result;
  result.folder = FolderOf(entry.path);
  const std::string folder = WStringToUtf8Ret(result.folder);
  struct stat st {};
  if (folder.empty() || ::stat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
    const int error = errno;
    result.fate = CMissingRecording::Fate::kWaits;
    result.why = L"its folder " + result.folder + L" is not there (" +
                 Utf8ToWStringRet(folder.empty() ? "no folder" : std::strerror(error)) + L")";
    return result;
  }
  if (!entry.file.empty() || !entry.replacement.empty()) {
    result.foundAt = FindByIdentity(folder, st.st_dev, entry);
    if (!result.foundAt.empty()) {
      result.fate = CMissingRecording::Fate::kMoved;
      result.why = L"another program renamed it " + result.foundAt + L" in its folder";
      return result;
    }
  }
  // The folder there now lies on another file system than the one the
  // recording was written to: a mount point standing empty while its drive
  // is away, or the drive back under a new device number with the
  // recording gone. Only the first can be told from the folder; the entry
  // waits either way, and nothing is changed while it does.
  unsigned long long recordedDevice = 0;
  const std::string& identity = entry.file.empty() ? entry.replacement : entry.file;
  if (DeviceOf(identity, recordedDevice) && recordedDevice != static_cast<unsigned long long>(st.st_dev)) {
    result.fate = CMissingRecording::Fate::kWaits;
    result.why = L"its folder " + result.folder +
                 L" is there, but not on the drive the recording was written to (not mounted there now?)";
    return result;
  }
  result.fate = CMissingRecording::Fate::kGone;
  result.why = L"it is not in its folder " + result.folder + L" (removed, or moved elsewhere)";
  return result;
}
