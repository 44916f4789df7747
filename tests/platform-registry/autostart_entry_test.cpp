// The Run value of the current user and the autostart entry that stands for
// it: written with the value, valid for desktop-file-validate, removed with it.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

#include "registry/registry.h"
#include "support/Process.h"

namespace {

// Writes values under the Run key and checks the file that registry::AutostartEntryPath names for
// each: its text, its presence and its removal. The tests open a key, store through SetSz and then
// look at the disk with ReadText or Exists, so a return code alone never counts as proof of an
// entry. They share the current user's Run key and reuse value names, so each must cope with or
// clear what it stores there. Narrow cuts each character to one byte for the file functions, which
// keeps ASCII paths intact and no others.
std::string Narrow(const std::wstring& w) {
  std::string out;
  for (wchar_t c : w) out += static_cast<char>(c);
  return out;
}

// A file that cannot be opened gives an empty string, so a missing entry shows up as a failed
// search in the caller.
std::string ReadText(const std::wstring& path) {
  std::ifstream in(Narrow(path), std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

bool Exists(const std::wstring& path) {
  struct stat st;
  return stat(Narrow(path).c_str(), &st) == 0;
}

// The size is in UTF-16 bytes with the ending zero, although wchar_t is wider here: "/bin/true"
// has 9 characters and passes (9 + 1) * 2 = 20. This holds only for characters that fit one UTF-16
// unit.
LONG SetSz(HKEY key, const wchar_t* name, const std::wstring& text) {
  return RegSetValueExW(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(text.c_str()),
                        static_cast<DWORD>((text.size() + 1) * 2));
}

HKEY OpenRun(HKEY root) {
  HKEY run = nullptr;
  EXPECT_EQ(RegOpenKeyExW(root, L"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Run", 0, KEY_ALL_ACCESS, &run),
            ERROR_SUCCESS);
  return run;
}

TEST(AutostartEntry, FollowsTheRunValueAndValidates) {
  struct Case {
    std::wstring command;
    std::string exec;
    std::string icon;  // the theme icon named after the program's file
  };
  // Quotes stay only where the path needs them, and arguments are kept in Exec but not in Icon. In
  // the last row `$` becomes `\\$`, `%` becomes `%%` and one backslash becomes four, because
  // quoting escapes it once and the file's string rules once more. That backslash also ends the
  // folder part, and ".exe" is dropped, which leaves "x".
  const Case cases[] = {
      {L"\"/opt/q v/Quorvale\"", "Exec=\"/opt/q v/Quorvale\"", "Icon=Quorvale"},
      {L"/opt/q/Quorvale --min", "Exec=/opt/q/Quorvale --min", "Icon=Quorvale"},
      {L"\"/usr/local/lib/quorvale/quorvale\"", "Exec=/usr/local/lib/quorvale/quorvale", "Icon=quorvale"},
      {L"\"/opt/$a`b/100%\\x.exe\"", "Exec=\"/opt/\\\\$a\\\\`b/100%%\\\\\\\\x.exe\"", "Icon=x"},
  };
  HKEY run = OpenRun(HKEY_CURRENT_USER);
  std::wstring entry = registry::AutostartEntryPath(L"Quorvale");
  ASSERT_FALSE(entry.empty());
  for (const Case& c : cases) {
    SCOPED_TRACE(Narrow(c.command));
    ASSERT_EQ(SetSz(run, L"Quorvale", c.command), ERROR_SUCCESS);
    std::string text = ReadText(entry);
    EXPECT_NE(text.find("[Desktop Entry]\n"), std::string::npos);
    EXPECT_NE(text.find("\nName=Quorvale\n"), std::string::npos);
    // The newlines on both sides make this a whole-line match, so extra arguments after the
    // expected text would fail.
    EXPECT_NE(text.find("\n" + c.exec + "\n"), std::string::npos) << text;
    EXPECT_NE(text.find("\n" + c.icon + "\n"), std::string::npos) << text;
    const test_support::Result validate = test_support::Run({"desktop-file-validate", Narrow(entry)});
    EXPECT_TRUE(validate.Succeeded()) << validate.Explain() << "\n" << text;
  }
  // The name differs in case from the one stored, yet the same entry must go. The second delete
  // then finds nothing, which shows that one value was held and not two.
  ASSERT_EQ(RegDeleteValueW(run, L"quorvale"), ERROR_SUCCESS);
  EXPECT_FALSE(Exists(entry));
  EXPECT_EQ(RegDeleteValueW(run, L"Quorvale"), ERROR_FILE_NOT_FOUND);
  RegCloseKey(run);
}

TEST(AutostartEntry, OnlyTheCurrentUsersRunKeyWritesEntries) {
  HKEY machine = OpenRun(HKEY_LOCAL_MACHINE);
  // This and the next check must run before "Other" is stored under the current user's Run key,
  // since an entry from there would hide the result.
  ASSERT_EQ(SetSz(machine, L"Other", L"/bin/true"), ERROR_SUCCESS);
  EXPECT_FALSE(Exists(registry::AutostartEntryPath(L"Other")));
  RegCloseKey(machine);

  HKEY key = nullptr;
  // This key also ends in "Run" under the current user, so matching on the last part of the path
  // alone would fail here.
  ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, L"Software\\Run", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr),
            ERROR_SUCCESS);
  ASSERT_EQ(SetSz(key, L"Other", L"/bin/true"), ERROR_SUCCESS);
  EXPECT_FALSE(Exists(registry::AutostartEntryPath(L"Other")));
  RegCloseKey(key);

  // A value that is no command any more takes its entry with it.
  HKEY run = OpenRun(HKEY_CURRENT_USER);
  ASSERT_EQ(SetSz(run, L"Other", L"/bin/true"), ERROR_SUCCESS);
  EXPECT_TRUE(Exists(registry::AutostartEntryPath(L"Other")));
  DWORD one = 1;
  ASSERT_EQ(RegSetValueExW(run, L"Other", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&one), 4), ERROR_SUCCESS);
  EXPECT_FALSE(Exists(registry::AutostartEntryPath(L"Other")));
  // Nor does a text that names no program: the value is kept, as Windows
  // keeps it, and starts nothing.
  for (const wchar_t* nothing : {L"", L"  ", L"\"\""}) {
    // Puts the entry back on each pass, so that every empty text has one to remove.
    ASSERT_EQ(SetSz(run, L"Other", L"/bin/true"), ERROR_SUCCESS);
    EXPECT_EQ(SetSz(run, L"Other", nothing), ERROR_SUCCESS);
    EXPECT_FALSE(Exists(registry::AutostartEntryPath(L"Other")));
  }
  ASSERT_EQ(SetSz(run, L"Other", L""), ERROR_SUCCESS);
  DWORD size = 0;
  EXPECT_EQ(RegQueryValueExW(run, L"Other", nullptr, nullptr, nullptr, &size), ERROR_SUCCESS);
  // Only the ending zero is counted: (0 + 1) * 2.
  EXPECT_EQ(size, 2u);
  RegCloseKey(run);
}

TEST(AutostartEntry, AnEntryThatCannotBeWrittenLeavesTheValueOut) {
  std::wstring entry = registry::AutostartEntryPath(L"Quorvale");
  std::string folder = Narrow(entry.substr(0, entry.rfind(L'/')));
  // A file where the folder should be: the entry cannot be written.
  std::string parent = folder.substr(0, folder.rfind('/'));
  // The parent may not exist yet; if it does, the call fails harmlessly. rmdir then clears the way
  // only when the folder is empty, so no other entry may be left in it.
  mkdir(parent.c_str(), 0700);
  rmdir(folder.c_str());
  std::ofstream(folder) << "x";
  HKEY run = OpenRun(HKEY_CURRENT_USER);
  EXPECT_EQ(SetSz(run, L"Quorvale", L"/bin/true"), ERROR_WRITE_FAULT);
  DWORD size = 0;
  // The failed write must leave neither half behind. This relies on no "Quorvale" value being
  // present beforehand.
  EXPECT_EQ(RegQueryValueExW(run, L"Quorvale", nullptr, nullptr, nullptr, &size), ERROR_FILE_NOT_FOUND);
  RegCloseKey(run);
  // Frees the name so that the folder can be made again later.
  std::remove(folder.c_str());
}

}  // namespace
