// The one place that decides what the start may change in place.
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <string>
#include <vector>

#include "base/CodePage.h"
#include "base/DebugStr.h"
#include "logic/FileWriters.h"
#include "logic/OwnRecordings.h"
#include "logic/RecordingJournal.h"

namespace start_changes {

// The folder of `path` with every link resolved; empty when it cannot be.
std::string RealFolder(const std::wstring& path) {
  const size_t slash = path.find_last_of(L'/');
  if (slash == std::wstring::npos) return {};
  char resolved[PATH_MAX];
  const std::string folder = WStringToUtf8Ret(slash == 0 ? L"/" : path.substr(0, slash));
  return ::realpath(folder.c_str(), resolved) ? resolved : std::string();
}

std::wstring NameOf(const std::wstring& path) {
  const size_t slash = path.find_last_of(L'/');
  return slash == std::wstring::npos ? path : path.substr(slash + 1);
}

// Why what the journal says does not make the file at `file.path` one the
// start may change, before anyone's writing is asked about; empty when it
// does.
std::wstring WhyNotNamed(const CStartFile& file) {
  const CRecordingJournal::Entry& named = file.named;
  if (named.path.empty())
    return L"no list of recordings being written names it (another program's file, a copy, or a recording of "
           L"another home): it is left byte for byte";
  struct stat st {};
  const std::string path = WStringToUtf8Ret(file.path);
  if (::lstat(path.c_str(), &st) != 0) return L"it is gone";
  if (!S_ISREG(st.st_mode)) return L"it is no regular file";
  if (st.st_uid != ::geteuid()) return L"it is a file of another user";
  if (file.path == named.path) {
    // The very file the recorder opened, or the rewrite it renamed over
    // it; where the journal named the path before its file was made (a
    // kill in that moment), the file the recorder made there.
    const std::string identity = RecordingFileIdentity(file.path);
    if ((!named.file.empty() || !named.replacement.empty()) && !named.Names(identity))
      return L"the list of recordings being written names another file at that path (this one was put there "
             L"since): it is left byte for byte";
    return {};
  }
  if (RealFolder(file.path) != RealFolder(named.path) || RecordingOfRewrite(NameOf(file.path)) != NameOf(named.path))
    return L"it is neither the recording the list of recordings being written names nor a rewrite of it";
  return {};
}

}  // namespace start_changes

std::vector<CStartVerdict> MayStartChange(const std::vector<CStartFile>& files, const std::wstring& change) {
  std::vector<CStartVerdict> verdicts(files.size());
  std::vector<size_t> asked;
  std::vector<std::string> paths;
  for (size_t i = 0; i < files.size(); ++i) {
    verdicts[i].why = start_changes::WhyNotNamed(files[i]);
    if (!verdicts[i].why.empty()) continue;
    asked.push_back(i);
    paths.push_back(WStringToUtf8Ret(files[i].path));
  }
  // A second copy of the program shares the journal: a recording it
  // names may be one that copy is writing now.
  const std::vector<std::string> written = WhyStillWritten(paths);
  for (size_t k = 0; k < asked.size(); ++k) {
    CStartVerdict& verdict = verdicts[asked[k]];
    if (written[k].empty()) {
      verdict.mayChange = true;
      verdict.why = L"the list of recordings being written names it as this program's, and nobody writes it";
    } else {
      verdict.stillWritten = true;
      verdict.why = Utf8ToWStringRet(written[k]) + L"; it is looked at again at the next start";
    }
  }
  for (size_t i = 0; i < files.size(); ++i)
    base::OutputDebugText((verdicts[i].mayChange ? L"the start may " + change + L" " + files[i].path + L": "
                                                 : L"left " + files[i].path + L" as it is (no " + change + L"): ") +
                          verdicts[i].why + L"\r\n");
  return verdicts;
}

CStartVerdict MayStartChange(const CStartFile& file, const std::wstring& change) {
  return MayStartChange(std::vector<CStartFile>{file}, change)[0];
}
