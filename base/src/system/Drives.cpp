/*
 * Presents mounted file systems as Windows-style drives, each named by its mount point, and
 * reports their types and free space. GetLogicalDrivesUnelevated and GetDriveTypeOf read the mount
 * table anew on each call. CDriveList sorts the mounts by type once, in its constructor; its later
 * queries use those lists but measure free space afresh. MoveRectInside stands apart and only does
 * rectangle arithmetic.
 */
#include <sys/statvfs.h>

#include <cstring>

#include "MountTable.h"
#include "Utf8Paths.h"
#include "base/SystemHelpers.h"
#include "win32/errors.h"

namespace {

// The mount whose point is the longest prefix of the path.
const MountEntry* mountOf(const std::vector<MountEntry>& mounts, const std::string& path) {
  // The added slash makes the match end on a whole path part: "/home2" becomes "/home2/", which
  // does not start with the mount point "/home/", while "/home" does match it.
  std::string withSlash = path;
  if (withSlash.empty() || withSlash.back() != '/') withSlash.push_back('/');
  const MountEntry* best = nullptr;
  for (const MountEntry& m : mounts) {
    if (withSlash.rfind(m.mountPoint, 0) == 0 && (!best || m.mountPoint.size() > best->mountPoint.size())) best = &m;
  }
  return best;
}

}  // namespace

DWORD GetLogicalDrivesUnelevated(DWORD count, wchar_t* buffer) {
  if (!buffer) return ERROR_INVALID_PARAMETER;
  std::memset(buffer, 0, count * sizeof(wchar_t));
  std::vector<MountEntry> mounts;
  int error = 0;
  if (!ReadDriveMounts(mounts, error)) return ERROR_PATH_NOT_FOUND;
  std::wstring list;
  // Each root ends in a null and one more closes the list, left over from the memset: "/" and
  // "/home/" take 2 + 7 characters, so count must be at least 10.
  for (const MountEntry& m : mounts) {
    list += FromUtf8Path(m.mountPoint);
    list.push_back(L'\0');
  }
  // An empty list would read as "no drives": a list that does not fit is
  // reported, not cut.
  if (list.size() + 1 > count) return ERROR_INSUFFICIENT_BUFFER;
  std::wmemcpy(buffer, list.data(), list.size());
  return 0;
}

DWORD GetLogicalDrivesUnelevated(wchar_t* buffer) { return GetLogicalDrivesUnelevated(MAX_PATH, buffer); }

int GetDriveTypeOf(const std::wstring& root) {
  if (root.empty() || root[0] != L'/') return DRIVE_NO_ROOT_DIR;
  std::vector<MountEntry> mounts;
  int error = 0;
  if (!ReadDriveMounts(mounts, error)) return DRIVE_UNKNOWN;
  const MountEntry* mount = mountOf(mounts, ToUtf8Path(root));
  return mount ? DriveTypeOfMount(*mount) : DRIVE_NO_ROOT_DIR;
}

uint64_t GetFreeSpaceOfPath(const std::wstring& path) {
  struct statvfs info {};
  // A failed query gives 0, which callers cannot tell from a full drive.
  if (path.empty() || statvfs(ToUtf8Path(path).c_str(), &info) != 0) return 0;
  return static_cast<uint64_t>(info.f_bfree) * info.f_frsize;
}

CDriveList::CDriveList(bool) {
  // Without elevation there is no other view of the drives to take: both
  // forms list what every process of the user sees. The whole list is
  // taken, however long its texts.
  std::vector<MountEntry> mounts;
  int error = 0;
  ReadDriveMounts(mounts, error);
  for (const MountEntry& m : mounts) {
    const std::wstring root = FromUtf8Path(m.mountPoint);
    drives_[DriveTypeOfMount(m)].push_back(root);
    // Key -1 holds the drives of all types, so callers can pass -1 as the type.
    drives_[-1].push_back(root);
  }
}

// Indexing creates an empty list for a type with no drives, so the reference is valid for any
// type.
std::vector<std::wstring>& CDriveList::GetDrives(int type) { return drives_[type]; }

std::wstring CDriveList::GetDriveWithMostFreeSpace(int type) {
  uint64_t best = 0;
  std::wstring result;
  for (const std::wstring& drive : GetDrives(type)) {
    const uint64_t free = GetFreeSpaceOfPath(drive);
    // With >= a drive that reports 0 can still be chosen, and on a tie the later one wins; the
    // result is empty only when the type has no drives.
    if (free >= best) {
      best = free;
      result = drive;
    }
  }
  return result;
}

bool CDriveList::HasMostFreeSpace(const std::wstring& path, int type) {
  const uint64_t own = GetFreeSpaceOfPath(path);
  for (const std::wstring& drive : GetDrives(type)) {
    // Only a strictly larger drive counts against the path, so a tie or an empty list gives true.
    if (GetFreeSpaceOfPath(drive) > own) return false;
  }
  return true;
}

bool MoveRectInside(RECT* rect, const RECT* bounds) {
  if (!rect || !bounds) return false;
  const LONG width = rect->right - rect->left, height = rect->bottom - rect->top;
  // A rectangle that fits can be shifted without the second correction undoing the first. With
  // bounds 0 to 100, 90 to 130 moves to 60 to 100; the size stays the same.
  if (width > bounds->right - bounds->left || height > bounds->bottom - bounds->top) return false;
  auto shift = [](LONG& low, LONG& high, LONG boundLow, LONG boundHigh) {
    if (low < boundLow) {
      high += boundLow - low;
      low = boundLow;
    }
    if (high > boundHigh) {
      low -= high - boundHigh;
      high = boundHigh;
    }
  };
  shift(rect->left, rect->right, bounds->left, bounds->right);
  shift(rect->top, rect->bottom, bounds->top, bounds->bottom);
  return true;
}
