/*
 * Answers questions about the machine: kernel name and version, screen size, processor signature
 * and disks. The disk part turns a path into a block device through the mount table, follows that
 * device through sysfs to a physical disk, and gives the disk's place in the sorted list from
 * PhysicalDisks. That index is what the record lookup takes, so both sides must use the same list.
 * Version and screen state are shared between threads, each under its own lock.
 */
#include <cpuid.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/utsname.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <optional>
#include <sstream>

#include "base/CodePage.h"
#include "base/StringHelpers.h"
#include "base/SysInfo.h"

namespace fs = std::filesystem;

// ---- operating system and screen ----

std::wstring CSysInfo::GetOSName() {
  struct utsname info {};
  if (uname(&info) != 0) return L"";
  return Utf8ToWStringRet(std::string(info.sysname) + " " + info.release);
}

int CSysInfo::GetOSBits() {
  struct utsname info {};
  // Without an answer from the kernel the result falls back to 32. The machine name is the
  // kernel's, so it does not tell how this program was built.
  if (uname(&info) != 0) return 32;
  std::string machine = info.machine;
  // x86_64, aarch64, ppc64le, riscv64, ... and s390x.
  return machine.find("64") != std::string::npos || machine == "s390x" ? 64 : 32;
}

namespace {
// The version record is read once; a failed reading is tried again at
// the next call.
std::mutex g_versionLock;
OSVERSIONINFOEXW g_version{};
bool g_versionRead = false;

// The caller must hold g_versionLock, since the cached record and its flag are read and written
// here without locking.
bool ReadVersion() {
  if (g_versionRead) return true;
  OSVERSIONINFOEXW record{};
  // RtlGetVersion expects the size to be filled in before the call.
  record.dwOSVersionInfoSize = sizeof record;
  if (RtlGetVersion(&record) != 0) return false;
  // The cache is written only after success, so a failed call leaves nothing half-filled behind.
  g_version = record;
  g_versionRead = true;
  return true;
}
}  // namespace

bool CSysInfo::GetVersionInfo(OSVERSIONINFOEXW& out) {
  out = OSVERSIONINFOEXW{};
  std::lock_guard<std::mutex> lock(g_versionLock);
  if (!ReadVersion()) return false;
  out = g_version;
  return true;
}

void CSysInfo::GetNativeInfo(SYSTEM_INFO& out) { GetNativeSystemInfo(&out); }

// GetOSName gives the kernel name and release, such as "Linux 6.1.0", so on Linux these
// comparisons are false.
bool CSysInfo::IsWin10() { return GetOSName() == L"Microsoft Windows 10"; }
bool CSysInfo::IsWin8() { return GetOSName() == L"Microsoft Windows 8"; }
bool CSysInfo::IsWin81() { return GetOSName() == L"Microsoft Windows 8.1"; }
bool CSysInfo::IsWin7() { return GetOSName() == L"Microsoft Windows 7"; }
bool CSysInfo::IsWinXP() { return GetOSName() == L"Microsoft Windows XP"; }
bool CSysInfo::IsWinXPx64() { return GetOSName() == L"Microsoft Windows XP Professional x64 Edition"; }
bool CSysInfo::IsServer2003() { return GetOSName() == L"Microsoft Windows Server 2003"; }
bool CSysInfo::IsServer2003R2() { return GetOSName() == L"Microsoft Windows Server 2003 R2"; }
bool CSysInfo::IsServer2008() { return GetOSName() == L"Microsoft Windows Server 2008"; }
bool CSysInfo::IsServer2008R2() { return GetOSName() == L"Microsoft Windows Server 2008 R2"; }

namespace {
std::mutex g_screenLock;
base::ScreenSizeProvider g_screenProvider;
}  // namespace

void base::SetScreenSizeProvider(ScreenSizeProvider provider) {
  std::lock_guard<std::mutex> lock(g_screenLock);
  g_screenProvider = std::move(provider);
}

bool CSysInfo::GetScreenSize(int& width, int& height) {
  width = height = 0;
  // The provider runs with the lock held; it must not call GetScreenSize or SetScreenSizeProvider,
  // or the thread would wait for itself.
  std::lock_guard<std::mutex> lock(g_screenLock);
  if (!g_screenProvider) return false;
  if (g_screenProvider(width, height)) return true;
  // The provider may have written one of the values before failing, so both are cleared again.
  width = height = 0;
  return false;
}

// ---- processor ----

void CCPUID::cpuidEx(uint32_t leaf, uint32_t subleaf, uint32_t* out) {
  // The caller's array needs room for four values, stored in the order EAX, EBX, ECX, EDX.
  if (!out) return;
  unsigned a = 0, b = 0, c = 0, d = 0;
  __cpuid_count(leaf, subleaf, a, b, c, d);
  out[0] = a;
  out[1] = b;
  out[2] = c;
  out[3] = d;
}

void CCPUID::cpuid1(uint32_t out[4]) { cpuidEx(1, 0, out); }

std::wstring CCPUID::getCpuId() {
  uint32_t regs[4];
  cpuid1(regs);
  wchar_t text[32];
  // The feature flags (EDX) come before the signature (EAX): EDX BFEBFBFF and EAX 000906EA give
  // "BFEBFBFF000906EA". Processors of the same model and stepping can share this text, so it does
  // not identify one machine.
  swprintf(text, 32, L"%08X%08X", regs[3], regs[0]);
  return text;
}

// ---- disks ----

namespace {

std::wstring ReadSysfsText(const fs::path& file) {
  std::ifstream in(file);
  if (!in) return L"";
  // Only the first line counts, and padding is trimmed. A missing attribute reads as empty, which
  // lets getHDInfo try another one.
  std::string line;
  std::getline(in, line);
  return TrimString(AnsiToWStringRet(line));
}

// Mount points in mountinfo escape space, tab, newline and backslash as
// three octal digits.
std::string UnescapeMountField(const std::string& field) {
  std::string out;
  for (size_t i = 0; i < field.size(); ++i) {
    if (field[i] == '\\' && i + 3 < field.size() && std::isdigit(static_cast<unsigned char>(field[i + 1]))) {
      // In "my\040disk" the digits 040 are octal for 32, a space. Skipping three more characters,
      // plus the loop's own step, passes the whole escape.
      out += static_cast<char>(std::stoi(field.substr(i + 1, 3), nullptr, 8));
      i += 3;
    } else {
      out += field[i];
    }
  }
  return out;
}

bool PathIsUnder(const std::string& path, const std::string& mountPoint) {
  // The root needs its own case: for "/home" the character after "/" is "h", which the separator
  // test below would reject. That test in turn keeps "/homework" from counting as under "/home".
  if (mountPoint == "/") return true;
  return path.compare(0, mountPoint.size(), mountPoint) == 0 &&
         (path.size() == mountPoint.size() || path[mountPoint.size()] == '/');
}

// The block device the file system holding `path` is mounted from. The
// mount table is asked rather than the file's own device number: btrfs,
// overlay and other file systems give their files an anonymous device
// (major 0) and name the real device only as the mount's source.
std::optional<dev_t> BlockDeviceOf(const fs::path& path) {
  std::ifstream table("/proc/self/mountinfo");
  std::string line, bestPoint, bestDevice, bestSource;
  bool found = false;
  while (std::getline(table, line)) {
    // id parent major:minor root mount-point options... - type source super
    std::istringstream fields(line);
    std::string id, parent, device, root, point;
    if (!(fields >> id >> parent >> device >> root >> point)) continue;
    point = UnescapeMountField(point);
    // The number of optional fields before the dash varies, so type and source are found from the
    // separator and not by position.
    const size_t dash = line.find(" - ");
    std::string source;
    if (dash != std::string::npos) {
      std::istringstream rest(line.substr(dash + 3));
      std::string type;
      rest >> type >> source;
    }
    // The last of equal mount points is the one on top.
    if (PathIsUnder(path.string(), point) && (!found || point.size() >= bestPoint.size())) {
      // The longest matching mount point wins: for /home/u/file, "/home" replaces "/".
      bestPoint = point;
      bestDevice = device;
      bestSource = UnescapeMountField(source);
      found = true;
    }
  }
  struct stat st {};
  if (!found) {
    // With no matching mount entry the file's own device number is the last resort, unless it is
    // anonymous.
    if (stat(path.c_str(), &st) != 0 || major(st.st_dev) == 0) return std::nullopt;
    return st.st_dev;
  }
  unsigned maj = 0, min = 0;
  if (std::sscanf(bestDevice.c_str(), "%u:%u", &maj, &min) == 2 && maj != 0) return makedev(maj, min);
  if (bestSource.rfind("/dev/", 0) == 0 && stat(bestSource.c_str(), &st) == 0 && S_ISBLK(st.st_mode)) {
    // st_rdev is the device the node stands for; st_dev would be the file system that holds the
    // node itself.
    return st.st_rdev;
  }
  return std::nullopt;
}

// The physical disk under a block device: a partition's disk, and through
// a device-mapper or RAID device with one member, that member's disk.
std::optional<std::string> PhysicalDiskOf(dev_t device) {
  char link[64];
  std::snprintf(link, sizeof link, "/sys/dev/block/%u:%u", major(device), minor(device));
  std::error_code ec;
  fs::path node = fs::canonical(link, ec);
  // For 8:1 the link may lead to .../sda/sda1; its "partition" entry moves the walk up to sda,
  // whose "device" entry ends it. A mapped device has no such entry, so its single member is
  // followed instead. The depth limit bounds the walk.
  for (int depth = 0; !ec && depth < 8; ++depth) {
    if (fs::exists(node / "partition", ec)) node = node.parent_path();
    const std::string name = node.filename().string();
    if (fs::exists(fs::path("/sys/block") / name / "device", ec)) return name;
    std::vector<fs::path> members;
    for (const auto& entry : fs::directory_iterator(node / "slaves", ec)) members.push_back(entry.path());
    // With no member, or with several, there is no single disk to name.
    if (ec || members.size() != 1) return std::nullopt;
    node = fs::canonical(members.front(), ec);
  }
  return std::nullopt;
}

}  // namespace

std::vector<std::string> CHardDiskInfo::PhysicalDisks() {
  std::vector<std::string> disks;
  std::error_code ec;
  for (const auto& entry : fs::directory_iterator("/sys/block", ec)) {
    // Loop, RAM and device-mapper disks have no hardware behind them.
    if (fs::exists(entry.path() / "device", ec)) disks.push_back(entry.path().filename().string());
  }
  // Directory order is not fixed, so sorting gives each disk a repeatable index, such as 0 for sda
  // and 1 for sdb. Adding or removing a disk can still shift the indexes.
  std::sort(disks.begin(), disks.end());
  return disks;
}

bool CHardDiskInfo::getHDInfo(const std::wstring& device, CHardDiskRecord& out) {
  out = CHardDiskRecord();
  std::string name = WStringToUtf8Ret(device);
  if (name.rfind("/dev/", 0) == 0) name = name.substr(5);
  fs::path dir = fs::path("/sys/block") / name / "device";
  std::error_code ec;
  // A slash would lead outside the disk's own folder. A partition such as sda1 fails too, because
  // /sys/block lists whole disks.
  if (name.empty() || name.find('/') != std::string::npos || !fs::exists(dir, ec)) {
    SetLastErrorText(L"Err:CreateFile,CHardDiskInfo::getHDInfo,125," + std::to_wstring(ENOENT) + L"," + device);
    return false;
  }
  out.vendor = ReadSysfsText(dir / "vendor");
  out.product = ReadSysfsText(dir / "model");
  out.revision = ReadSysfsText(dir / "rev");
  if (out.revision.empty()) out.revision = ReadSysfsText(dir / "firmware_rev");  // NVMe
  out.serial = ReadSysfsText(dir / "serial");
  // Where no serial is exposed, the wwid stands in. Attributes that are missing stay empty and the
  // call still succeeds.
  if (out.serial.empty()) out.serial = ReadSysfsText(dir / "wwid");
  return true;
}

bool CHardDiskInfo::getHDInfoByIndex(int index, CHardDiskRecord& out) {
  std::vector<std::string> disks = PhysicalDisks();
  if (index < 0 || static_cast<size_t>(index) >= disks.size()) {
    SetLastErrorText(L"Err:CreateFile,CHardDiskInfo::getHDInfoByIndex,125," + std::to_wstring(ENOENT) + L"," +
                     std::to_wstring(index));
    return false;
  }
  return getHDInfo(Utf8ToWStringRet(disks[index]), out);
}

bool CHardDiskInfo::getAllHDInfo() {
  clear();
  // The first index without a disk ends the loop, so the last error text can be set even when true
  // is returned. At most 16 disks are recorded.
  for (int i = 0; i < 16; ++i) {
    CHardDiskRecord record;
    if (!getHDInfoByIndex(i, record)) break;
    m_disks.push_back(record);
  }
  return !m_disks.empty();
}

bool CHardDiskInfo::getSystemHDInfo(CHardDiskRecord& out) {
  out = CHardDiskRecord();
  // The system disk is the one under the root file system. A root spread over several disks has no
  // index, and the call returns false.
  const int index = getPhysicalDriveFromPartitionLetter(std::wstring(L"/"));
  if (index < 0) return false;
  return getHDInfoByIndex(index, out);
}

int CHardDiskInfo::getPhysicalDriveFromPartitionLetter(const std::string& path) {
  const std::wstring fn = L"CHardDiskInfo::getPhysicalDriveFromPartitionLetter";
  // In the error text 199 marks a path that cannot be resolved and 216 a path with no physical
  // disk found; both return -1.
  auto fail = [&](int line, int error) {
    SetLastErrorText(L"Err:CreateFile," + fn + L"," + std::to_wstring(line) + L"," + std::to_wstring(error));
    return -1;
  };
  if (path.empty()) return fail(199, EINVAL);
  std::error_code ec;
  // Links must be resolved first, because mount points are compared with the path as text. The
  // path therefore has to exist.
  const fs::path resolved = fs::canonical(path, ec);
  if (ec) return fail(199, ec.value());
  const std::optional<dev_t> device = BlockDeviceOf(resolved);
  if (!device) return fail(216, ENODEV);
  const std::optional<std::string> disk = PhysicalDiskOf(*device);
  if (!disk) return fail(216, ENODEV);
  const std::vector<std::string> disks = PhysicalDisks();
  const auto at = std::find(disks.begin(), disks.end(), *disk);
  if (at == disks.end()) return fail(216, ENODEV);
  return static_cast<int>(at - disks.begin());
}

int CHardDiskInfo::getPhysicalDriveFromPartitionLetter(const std::wstring& path) {
  return getPhysicalDriveFromPartitionLetter(WStringToUtf8Ret(path));
}
