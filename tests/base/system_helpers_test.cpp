// Drives as mount points, the Run value, folder trees, desktop-entry
// shortcuts, shutdown requests and keeping rectangles inside bounds.
#include <unistd.h>

#include <cstdlib>
#include <cwchar>

#include "base/SystemHelpers.h"
#include "scratch_folder.h"
#include "support/Process.h"

namespace {

// The buffer holds strings that each end in a zero, with one more zero after the last. For "/" and
// "/home/" the pointer moves on by 2 and then by 7, and stops at the final zero.
std::vector<std::wstring> splitList(const wchar_t* buffer) {
  std::vector<std::wstring> out;
  for (const wchar_t* p = buffer; *p; p += std::wcslen(p) + 1) out.emplace_back(p);
  return out;
}

TEST(Drives, RootsAreMountPointsWithTheRootFirst) {
  wchar_t buffer[4096];
  // The result is an error code, 0 for success, and not the number of characters written.
  ASSERT_EQ(GetLogicalDrivesUnelevated(4096, buffer), 0u);
  const auto roots = splitList(buffer);
  ASSERT_FALSE(roots.empty());
  EXPECT_EQ(roots.front(), L"/");
  for (const std::wstring& root : roots) EXPECT_EQ(root.back(), L'/') << root;
  EXPECT_EQ(GetDriveTypeOf(L"/"), DRIVE_FIXED);
  EXPECT_EQ(GetDriveTypeOf(L"relative"), DRIVE_NO_ROOT_DIR);
  // The fixed-size form gives the same list when it fits in MAX_PATH.
  size_t length = 1;
  // Each root needs its own zero, and the starting 1 is the zero that closes the list: "/" and
  // "/home/" take 1 + 2 + 7 = 10 characters.
  for (const std::wstring& root : roots) length += root.size() + 1;
  wchar_t fixed[MAX_PATH];
  // A machine with many mounts can pass MAX_PATH, so both outcomes are accepted, each under its
  // own condition.
  if (length <= MAX_PATH) {
    ASSERT_EQ(GetLogicalDrivesUnelevated(fixed), 0u);
    EXPECT_EQ(splitList(fixed), roots);
  } else {
    EXPECT_EQ(GetLogicalDrivesUnelevated(fixed), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));
  }
}

TEST(Drives, ListThatDoesNotFitIsReportedNotCut) {
  // Even the shortest list, a lone "/", needs three characters, so two are one too few. The filler
  // shows that both are cleared.
  wchar_t tiny[2] = {L'x', L'x'};
  EXPECT_EQ(GetLogicalDrivesUnelevated(2, tiny), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));
  EXPECT_EQ(tiny[0], L'\0');
  EXPECT_EQ(tiny[1], L'\0');
}

TEST(Drives, ListGroupsByTypeAndFindsFreeSpace) {
  CDriveList list(true);
  const auto& all = list.GetDrives(-1);
  ASSERT_FALSE(all.empty());
  EXPECT_EQ(all.front(), L"/");
  size_t grouped = 0;
  // The sizes of all the type groups must add up to the full list, so a drive that is missing from
  // the groups or counted twice changes the sum.
  for (int type = DRIVE_UNKNOWN; type <= DRIVE_RAMDISK; ++type) grouped += list.GetDrives(type).size();
  EXPECT_EQ(grouped, all.size());
  // An unknown type gives an empty group, and the search for free space then has no drive to name.
  EXPECT_TRUE(list.GetDrives(99).empty());
  EXPECT_EQ(list.GetDriveWithMostFreeSpace(99), L"");
  const std::wstring best = list.GetDriveWithMostFreeSpace(DRIVE_FIXED);
  ASSERT_FALSE(best.empty());
  EXPECT_TRUE(list.HasMostFreeSpace(best, DRIVE_FIXED));
  EXPECT_GT(GetFreeSpaceOfPath(L"/"), 0u);
  EXPECT_EQ(GetFreeSpaceOfPath(L"/no/such/folder/anywhere"), 0u);
}

TEST(Rectangles, MoveInsideKeepsSizeAndRefusesTooLarge) {
  const RECT bounds{0, 0, 100, 80};
  struct Case {
    RECT in;
    bool ok;
    RECT out;
  };
  const Case cases[] = {
      {{-10, 5, 30, 25}, true, {0, 5, 40, 25}},     // out on the left by 10
      {{80, 5, 110, 25}, true, {70, 5, 100, 25}},   // out on the right
      {{5, -7, 25, 13}, true, {5, 0, 25, 20}},      // out at the top
      {{5, 70, 25, 90}, true, {5, 60, 25, 80}},     // out at the bottom
      {{10, 10, 20, 20}, true, {10, 10, 20, 20}},   // inside: unchanged
      {{-5, 0, 101, 10}, false, {-5, 0, 101, 10}},  // wider than the bounds
      {{0, -1, 10, 80}, false, {0, -1, 10, 80}},    // taller than the bounds
  };
  for (const Case& c : cases) {
    // The rectangle is moved in place, so each case works on a copy. The one at 80 to 110 is 30
    // wide and moves left by 10, to 70 to 100. The one from -5 to 101 is 106 wide against 100, so
    // it is refused and must come back unchanged.
    RECT r = c.in;
    EXPECT_EQ(MoveRectInside(&r, &bounds), c.ok);
    EXPECT_TRUE(r.left == c.out.left && r.top == c.out.top && r.right == c.out.right && r.bottom == c.out.bottom)
        << c.in.left << "," << c.in.top;
  }
  RECT r{0, 0, 1, 1};
  EXPECT_FALSE(MoveRectInside(&r, nullptr));
  EXPECT_FALSE(MoveRectInside(nullptr, &bounds));
}

TEST(Shutdown, UnknownKindsDoNothing) {
  // Only kinds that are not known belong here, as a valid one could really shut down the machine
  // that runs the tests.
  EXPECT_EQ(ShutdownSystem(3, false), 0);
  EXPECT_EQ(ShutdownSystem(-1, true), 0);
  // The answer is expected to be true for root and false for other users.
  EXPECT_EQ(EnableShutdownPrivilege(), geteuid() == 0);
}

TEST(RunValue, SetQueryAndDelete) {
  // An empty name is refused even though the command is good.
  EXPECT_FALSE(SetRunValue(true, L"", L"/usr/bin/true"));
  EXPECT_FALSE(IsRunValuePresent(L"QuorvaleTest"));
  ASSERT_TRUE(SetRunValue(true, L"QuorvaleTest", L"/opt/录音/recorder --tray"));
  EXPECT_TRUE(IsRunValuePresent(L"QuorvaleTest"));
  // Deleting needs only the name, so the command may be null.
  ASSERT_TRUE(SetRunValue(false, L"QuorvaleTest", nullptr));
  EXPECT_FALSE(IsRunValuePresent(L"QuorvaleTest"));
  // Long values are present too, whatever their length (300 characters are
  // 600 bytes stored but 1200 in memory; 600 characters pass 1024 bytes).
  for (size_t length : {300u, 600u}) {
    const std::wstring longValue(length, L'x');
    ASSERT_TRUE(SetRunValue(true, L"QuorvaleLong", longValue.c_str()));
    EXPECT_TRUE(IsRunValuePresent(L"QuorvaleLong")) << length;
    // The value is removed in each round, so the next length cannot be found present because of
    // the previous one.
    SetRunValue(false, L"QuorvaleLong", nullptr);
    EXPECT_FALSE(IsRunValuePresent(L"QuorvaleLong")) << length;
  }
}

TEST(ParentPath, CutsTheLastPart) {
  const std::pair<std::wstring, std::wstring> cases[] = {
      {L"/a", L"/a"},  // 3 characters or fewer: as is
      {L"/ab", L"/ab"},
      {L"/abc", L"/"},
      {L"/home/user/file.mp3", L"/home/user"},
      {L"/home/user/", L"/home/user"},
      {L"C:\\dir\\x.lnk", L"C:\\dir"},
  };
  // Both kinds of slash separate parts. The slash after the root stays, so "/abc" gives "/", while
  // a path that ends in a slash loses only that slash.
  for (const auto& [in, out] : cases) EXPECT_EQ(GetParentPath(in), out) << in;
}

class FolderTree : public scratch::ScratchFolder {};

TEST_F(FolderTree, CreatesTheMissingFolders) {
  std::filesystem::create_directories(Path("a"));
  EXPECT_TRUE(CreateDirectoryTree(WPath("a/b/c")));
  EXPECT_TRUE(std::filesystem::is_directory(Path("a/b/c")));
  // Folders that already exist count as success, so callers may repeat the call.
  EXPECT_TRUE(CreateDirectoryTree(WPath("a/b/c")));  // already there
  Write("file", "x");
  // A plain file stands where a folder is needed, so the tree cannot be made.
  EXPECT_FALSE(CreateDirectoryTree(WPath("file/sub")));
}

TEST_F(FolderTree, ShortcutIsADesktopEntryInANewFolder) {
  // The menu folder does not exist yet, so the call has to create it first.
  ASSERT_TRUE(CreateShortcutFile(WPath("menu/录音.desktop"), L"/opt/my app/recorder", L"--tray",
                                 L"电脑录音\nsecond line", L"/opt/my app/icon.png", 0));
  const std::string text = Read("menu/录音.desktop");
  EXPECT_NE(text.find("[Desktop Entry]\n"), std::string::npos);
  EXPECT_NE(text.find("Exec=\"/opt/my app/recorder\" --tray\n"), std::string::npos);
  // The line break in the description becomes a blank, as a raw one would end the entry's line and
  // start a stray one.
  EXPECT_NE(text.find("Comment=电脑录音 second line\n"), std::string::npos);
  EXPECT_NE(text.find("Icon=/opt/my app/icon.png\n"), std::string::npos);
  // Path names the folder of the shortcut itself, not that of the program it starts.
  EXPECT_NE(text.find("Path=" + Path("menu").string() + "\n"), std::string::npos);
  Write("blocker", "x");
  EXPECT_FALSE(CreateShortcutFile(WPath("blocker/x.desktop"), L"/bin/true", L"", L"", L"", 0));
}

// The Exec line must give a launcher back exactly the program and arguments:
// reserved characters quoted, '"', '`', '$' and '\' escaped in quotes, '%'
// doubled, and then every '\' doubled again as the string value asks.
TEST_F(FolderTree, ShortcutExecLinesAreEscapedForTheLauncher) {
  // In the first target the backslash becomes two for the quoting and four for the string value,
  // while the dollar sign becomes \$ and then \\$. In the last case \" in the arguments stands for
  // a plain quote inside a word, and the blank splits the rest off as a second argument. The
  // program path there has no reserved character and stays unquoted.
  const struct {
    const wchar_t* target;
    const wchar_t* arguments;
    const char* exec;
  } cases[] = {
      {L"/opt/a\\b$c%d\"e", L"", R"(Exec="/opt/a\\\\b\\$c%%d\\"e")"},
      {L"/opt/my app/recorder", L"--tray \"C:\\My Files\\x.mp3\" 50%",
       R"(Exec="/opt/my app/recorder" --tray "C:\\\\My Files\\\\x.mp3" 50%%)"},
      {L"/usr/bin/rec", L"say\\\"hi `x`", R"(Exec=/usr/bin/rec "say\\"hi" "\\`x\\`")"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.exec);
    ASSERT_TRUE(CreateShortcutFile(WPath("menu/q.desktop"), c.target, c.arguments, L"", L"", 0));
    const std::string text = Read("menu/q.desktop");
    // The line breaks on both sides make this match the whole line, so extra text after the
    // arguments would fail.
    EXPECT_NE(text.find(std::string("\n") + c.exec + "\n"), std::string::npos) << text;
    // The validator gives a second opinion that does not depend on the expected strings above; it
    // has to be installed where the tests run.
    const test_support::Result validate = test_support::Run({"desktop-file-validate", Path("menu/q.desktop").string()});
    EXPECT_TRUE(validate.Succeeded()) << validate.Explain() << "\n" << text;
  }
}

}  // namespace
