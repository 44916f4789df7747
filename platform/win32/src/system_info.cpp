// The version and processor records, filled from uname and sysconf.

#include <sys/utsname.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "win32/windows.h"

namespace {

// "6.1.0-18-amd64": the leading numbers, up to three, in order.
void ParseRelease(const char* release, DWORD parts[3]) {
  const char* p = release;
  for (int i = 0; i < 3; ++i) {
    parts[i] = 0;
    // A part that does not start with a digit stays 0 and p does not move, so later parts are 0
    // too. "6.8-rc1" gives 6, 8, 0: the dash after 8 sends p to the end of the string.
    if (*p < '0' || *p > '9') continue;
    char* end = nullptr;
    parts[i] = static_cast<DWORD>(std::strtoul(p, &end, 10));
    p = end;
    if (*p == '.') ++p;
    else {
      // Nothing numeric follows: the remaining parts stay 0.
      while (*p != '\0') ++p;
    }
  }
}

WORD ArchitectureOf(const char* machine) {
  const std::string m = machine;
  if (m == "x86_64" || m == "amd64") return PROCESSOR_ARCHITECTURE_AMD64;
  if (m == "aarch64" || m == "arm64") return PROCESSOR_ARCHITECTURE_ARM64;
  if (m == "ia64") return PROCESSOR_ARCHITECTURE_IA64;
  // Must come after the 64-bit test, since "arm64" also starts with "arm"; this one takes names
  // such as "armv7l".
  if (m.rfind("arm", 0) == 0) return PROCESSOR_ARCHITECTURE_ARM;
  // Matches i386 to i686: any third-generation-style name of the form i?86.
  if (m.size() == 4 && m[0] == 'i' && m.compare(2, 2, "86") == 0) return PROCESSOR_ARCHITECTURE_INTEL;
  return PROCESSOR_ARCHITECTURE_UNKNOWN;
}

}  // namespace

// Returns 0 on success and -1 on failure, leaving the record untouched then. The caller must set
// dwOSVersionInfoSize to the full extended size beforehand; a shorter record is refused, as the
// clearing below would write past its end.
LONG RtlGetVersion(OSVERSIONINFOEXW* info) {
  if (info == nullptr || info->dwOSVersionInfoSize != sizeof(OSVERSIONINFOEXW)) return -1;
  struct utsname u {};
  if (uname(&u) != 0) return -1;
  DWORD parts[3];
  ParseRelease(u.release, parts);
  const DWORD size = info->dwOSVersionInfoSize;
  std::memset(info, 0, sizeof *info);
  info->dwOSVersionInfoSize = size;
  info->dwMajorVersion = parts[0];
  info->dwMinorVersion = parts[1];
  info->dwBuildNumber = parts[2];
  const std::string text = std::string(u.sysname) + " " + u.release + " " + u.version;
  // One element is held back so that the zero left by memset ends the text even when it is cut.
  const size_t n = std::min(text.size(), sizeof info->szCSDVersion / sizeof(WCHAR) - 1);
  // The kernel's texts are ASCII.
  for (size_t i = 0; i < n; ++i) info->szCSDVersion[i] = static_cast<unsigned char>(text[i]);
  return 0;
}

void GetNativeSystemInfo(LPSYSTEM_INFO info) {
  if (info == nullptr) return;
  std::memset(info, 0, sizeof *info);
  struct utsname u {};
  info->wProcessorArchitecture = uname(&u) == 0 ? ArchitectureOf(u.machine) : PROCESSOR_ARCHITECTURE_UNKNOWN;
  const long page = sysconf(_SC_PAGESIZE);
  // Zero or a negative answer from sysconf would spoil the granularity and lowest address derived
  // from this, hence the fallback.
  info->dwPageSize = page > 0 ? static_cast<DWORD>(page) : 4096;
  info->dwAllocationGranularity = info->dwPageSize;
  info->lpMinimumApplicationAddress = reinterpret_cast<LPVOID>(static_cast<uintptr_t>(info->dwPageSize));
  // The top of the lower half of a 48-bit address space, where user space ends.
  info->lpMaximumApplicationAddress =
      reinterpret_cast<LPVOID>(sizeof(void*) == 8 ? uintptr_t{0x00007FFFFFFEFFFF} : uintptr_t{0x7FFEFFFF});
  const long online = sysconf(_SC_NPROCESSORS_ONLN);
  info->dwNumberOfProcessors = online > 0 ? static_cast<DWORD>(online) : 1;
  const DWORD bits = static_cast<DWORD>(sizeof(DWORD_PTR) * 8);
  // One low bit per processor: 4 give (1 << 4) - 1 = 0xF. Shifting by the full width of the mask
  // is undefined in C++, so that many processors or more take the all-ones branch.
  info->dwActiveProcessorMask =
      info->dwNumberOfProcessors >= bits ? ~DWORD_PTR{0} : (DWORD_PTR{1} << info->dwNumberOfProcessors) - 1;
}

void GetSystemInfo(LPSYSTEM_INFO info) { GetNativeSystemInfo(info); }
