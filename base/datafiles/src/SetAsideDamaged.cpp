/*
 * Moves a damaged file out of the way under a free ".damaged" name beside it, never choosing a
 * name already seen to be taken. SetAsideDamagedFile tries numbered names through
 * MoveWithoutReplacing, which reports a taken name as EEXIST. SetAsideDamagedDataFile first
 * decides whether a link or the file behind it is to move, then words the result as one line.
 */
#include "base/SetAsideDamaged.h"

#include <fcntl.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

#include "base/DataFileRead.h"
#include "crt/utf8.h"

namespace base::damaged {
namespace {

std::string Native(const std::wstring& path) { return crt::WideToUtf8(path); }

// link + unlink refuses an existing target, where rename would replace it.
// Returns 0 or the errno of the failure.
int MoveWithoutReplacing(const std::string& from, const std::string& to) {
  if (::link(from.c_str(), to.c_str()) == 0) {
    ::unlink(from.c_str());
    return 0;
  }
  int error = errno;
  if (error == EEXIST) return error;
  // Folders, and file systems without hard links: renameat2 refuses an
  // existing target as link does.
  if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return 0;
  error = errno;
  // EINVAL and ENOSYS mean the flag is not supported; any other error, EEXIST included, is the
  // final answer.
  if (error != EINVAL && error != ENOSYS) return error;
  // No RENAME_NOREPLACE here: rename, after checking the name is free.
  struct stat st {};
  if (::lstat(to.c_str(), &st) == 0) return EEXIST;
  if (::rename(from.c_str(), to.c_str()) == 0) return 0;
  return errno;
}

}  // namespace

bool SetAsideDamagedFile(const std::wstring& path, std::wstring& newPath, std::wstring& problem) {
  const std::string source = Native(path);
  // The names run from "x.damaged" through "x.damaged-2" up to "x.damaged-999". Only a taken name
  // leads to the next; any other error ends the search.
  for (int n = 1; n < 1000; ++n) {
    std::wstring candidate = path + L".damaged";
    if (n > 1) candidate += L"-" + std::to_wstring(n);
    int error = MoveWithoutReplacing(source, Native(candidate));
    if (error == EEXIST) continue;
    if (error != 0) {
      problem = L"cannot set " + path + L" aside: " + crt::Utf8ToWide(std::strerror(error));
      return false;
    }
    newPath = candidate;
    return true;
  }
  problem = L"cannot set " + path + L" aside: too many damaged copies";
  return false;
}

SetAsideOutcome SetAsideDamagedDataFile(const std::wstring& path, const std::wstring& whatIsWrong) {
  SetAsideOutcome outcome;
  std::wstring victim = path;
  struct stat own {};
  struct stat led {};
  const std::string native = Native(path);
  // A link to a regular file stays in place and the path FollowLinks gives is moved. A dangling
  // link, or one to a folder, is moved itself.
  if (::lstat(native.c_str(), &own) == 0 && S_ISLNK(own.st_mode) && ::stat(native.c_str(), &led) == 0 &&
      S_ISREG(led.st_mode))
    victim = datafile::FollowLinks(path);
  std::wstring problem;
  outcome.moved = SetAsideDamagedFile(victim, outcome.newPath, problem);
  if (!outcome.moved) outcome.newPath.clear();
  // The line names the path the caller gave, even when the file moved lies elsewhere behind a
  // link.
  outcome.line = L"damaged data file " + path + L": " + whatIsWrong +
                 (outcome.moved ? L"; set aside as " + outcome.newPath : L"; left where it is (" + problem + L")");
  return outcome;
}

}  // namespace base::damaged
