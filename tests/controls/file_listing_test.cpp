// The chooser's folder logic without a window: which entries it lists and
// in what order, the type filters, the paths it forms from clicks and typed
// text, and the recursive file gathering over a tree with a link loop. Also
// the picker's settings, and that a picker with no chooser to show answers
// 100 without touching the modal-dialog stack.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <filesystem>
#include <string>
#include <vector>

#include "base/CodePageFramework.h"
#include "controls/CDlgFileSel.h"
#include "controls/FilePickers.h"
#include "controls/FolderListing.h"

namespace {

// Removes a folder with all it holds; links are removed, not followed.
void RemoveTree(const std::string& path) {
  // The error_code overload reports failure through its argument instead of throwing, so SetUp can
  // call this when no old tree exists, and TearDown cannot fail a test through it.
  std::error_code ignored;
  std::filesystem::remove_all(path, ignored);
}

using namespace ORIEL;

// The std::string is built from c_str() before the temporary holding the UTF-8 text is destroyed,
// so the result owns its bytes.
std::string Narrow(const SStringW& w) { return WideCStringToUtf8(w).c_str(); }
SStringW Wide(const std::string& s) { return Utf8ToWideCString(s); }

// A scratch tree under the test's home folder, removed afterwards:
//   录音 文件/ a.MP3 b.mp3 notes.txt .secret.mp3 sub/ deep.mp3
//   .hidden/ inside.mp3
//   Zeta/  alpha.wav  beta.mp3
//   loop -> .          (a link back up: a loop)
//   to-beta -> beta.mp3
//   dangling -> missing
class Tree : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id in the name keeps test processes that run at the same time out of each
    // other's trees.
    root = std::string(getenv("HOME") ? getenv("HOME") : "/tmp") + "/listing-" + std::to_string(getpid());
    RemoveTree(root);
    // Order matters because mkdir makes one level only: the empty string makes the root itself
    // first, and each parent comes before its child.
    for (const char* dir : {"", "/录音 文件", "/录音 文件/sub", "/.hidden", "/Zeta"})
      ASSERT_EQ(mkdir((root + dir).c_str(), 0755), 0) << dir;
    // The second value is the file's size in bytes. The 10 bytes of beta.mp3 are what the listing
    // test expects to read through the to-beta link.
    for (const auto& [file, bytes] : std::vector<std::pair<std::string, int>>{{"/录音 文件/a.MP3", 1},
                                                                              {"/录音 文件/b.mp3", 2048},
                                                                              {"/录音 文件/notes.txt", 0},
                                                                              {"/录音 文件/.secret.mp3", 3},
                                                                              {"/录音 文件/sub/deep.mp3", 5},
                                                                              {"/.hidden/inside.mp3", 5},
                                                                              {"/alpha.wav", 1025},
                                                                              {"/beta.mp3", 10}}) {
      // The stream is a temporary, so the file is flushed and closed at the end of this statement,
      // before any test reads it.
      std::ofstream(root + file, std::ios::binary) << std::string(static_cast<size_t>(bytes), 'x');
    }
    // The link targets are relative, so the system resolves them from the folder that holds the
    // link: "." is the scratch root itself.
    ASSERT_EQ(symlink(".", (root + "/loop").c_str()), 0);
    ASSERT_EQ(symlink("beta.mp3", (root + "/to-beta").c_str()), 0);
    ASSERT_EQ(symlink("missing", (root + "/dangling").c_str()), 0);
  }
  void TearDown() override { RemoveTree(root); }
  SStringW W(const std::string& rel = "") const { return Wide(root + rel); }
  std::string root;
};

std::vector<std::string> Names(const std::vector<FolderEntry>& entries) {
  std::vector<std::string> out;
  // The trailing slash marks folders, so one comparison of string lists checks names, kinds and
  // order together.
  for (const FolderEntry& e : entries) out.push_back(Narrow(e.name) + (e.isFolder ? "/" : ""));
  return out;
}

TEST_F(Tree, ListingHidesDotEntriesFollowsLinksAndSkipsDeadOnes) {
  std::vector<FolderEntry> all;
  ASSERT_TRUE(ReadFolderEntries(W(), all));
  SortFolderEntries(all);
  // Folders come before files, and each group ignores letter case: a plain character comparison
  // would put "Zeta" ahead of "loop". The loop link counts as a folder because its target is one.
  EXPECT_EQ(Names(all), (std::vector<std::string>{"loop/", "Zeta/", "录音 文件/", "alpha.wav", "beta.mp3", "to-beta"}));
  const auto link = std::find_if(all.begin(), all.end(), [](const FolderEntry& e) { return e.name == L"to-beta"; });
  ASSERT_NE(link, all.end());
  EXPECT_EQ(link->size, 10) << "a link to a file lists as the file";
  // The vector starts with an entry so that the test can tell a cleared result from one left
  // untouched when the folder can't be read.
  std::vector<FolderEntry> none{{L"stale", false, 0, 0}};
  EXPECT_FALSE(ReadFolderEntries(W("/no-such-folder"), none));
  EXPECT_TRUE(none.empty());
}

TEST_F(Tree, WhatTheChooserListsInEachMode) {
  std::vector<FolderEntry> all;
  ASSERT_TRUE(ReadFolderEntries(W("/录音 文件"), all));
  // Each row filters the same unsorted entries, so the expected order has to come from
  // VisibleEntries itself. With folders set, no file is shown even if it matches the pattern;
  // without it, sub/ stays whatever the pattern, as the *.wav row shows.
  const struct {
    bool folders;
    const wchar_t* pattern;
    std::vector<std::string> shown;
  } rows[] = {
      {true, L"*.mp3", {"sub/"}},
      {false, L"*.mp3", {"sub/", "a.MP3", "b.mp3"}},
      {false, L"*.txt;*.MP3", {"sub/", "a.MP3", "b.mp3", "notes.txt"}},
      {false, L"*.*", {"sub/", "a.MP3", "b.mp3", "notes.txt"}},
      {false, L"", {"sub/", "a.MP3", "b.mp3", "notes.txt"}},
      {false, L"*.wav", {"sub/"}},
  };
  for (const auto& r : rows) EXPECT_EQ(Names(VisibleEntries(all, r.folders, r.pattern)), r.shown) << Narrow(r.pattern);
}

TEST(FolderListing, FilterPatterns) {
  // Rows worth noting: "*.*" also takes a name without a dot, blanks after a semicolon are
  // ignored, and "?" stands for exactly one character, so a12.mp3 fails a?.mp3. An empty pattern
  // matches every name, but a lone ";" matches none.
  const struct {
    const wchar_t* name;
    const wchar_t* pattern;
    bool match;
  } rows[] = {
      {L"take.mp3", L"*.mp3", true},        {L"TAKE.Mp3", L"*.mp3", true},  {L"take.mp3.part", L"*.mp3", false},
      {L"take.wav", L"*.mp3; *.wav", true}, {L"take", L"*.*", true},        {L"take", L"*", true},
      {L"a1.mp3", L"a?.mp3", true},         {L"a12.mp3", L"a?.mp3", false}, {L"录音 一.mp3", L"录音*.mp3", true},
      {L"take.mp3", L";", false},           {L"mp3", L"*.mp3", false},      {L"x.mp3", L"", true},
  };
  for (const auto& r : rows)
    EXPECT_EQ(MatchesFilterPattern(r.name, r.pattern), r.match) << Narrow(r.name) << " ~ " << Narrow(r.pattern);
}

TEST(FolderListing, PathsFormedFromClicksAndTypedText) {
  // HOME is given a trailing slash on purpose: the "~" rows and HomeFolder must return the path
  // without it, and "~/x" must not gain a double slash.
  setenv("HOME", "/home/tester/", 1);
  // A relative path is joined to the current folder before dots are resolved: "../c" in /a/b gives
  // /a/b/../c, then /a/c. Going up from the root stays at the root, and empty text means the
  // current folder.
  const struct {
    const wchar_t* typed;
    const wchar_t* current;
    const wchar_t* resolved;
  } typed[] = {
      {L"/a/b/", L"/x", L"/a/b"},
      {L"b", L"/a", L"/a/b"},
      {L"../c", L"/a/b", L"/a/c"},
      {L"~", L"/x", L"/home/tester"},
      {L"~/录音 文件", L"/x", L"/home/tester/录音 文件"},
      {L"//a//./b", L"/x", L"/a/b"},
      {L"/..", L"/x", L"/"},
      {L"  /a  ", L"/x", L"/a"},
      {L"", L"/a/b", L"/a/b"},
      {L"\\a\\b", L"/x", L"/a/b"},
  };
  for (const auto& t : typed)
    EXPECT_EQ(Narrow(ResolveTypedPath(t.typed, t.current)), Narrow(t.resolved)) << Narrow(t.typed);
  EXPECT_EQ(Narrow(JoinPath(L"/", L"a")), "/a");
  EXPECT_EQ(Narrow(JoinPath(L"/a", L"录音 文件")), "/a/录音 文件");
  EXPECT_EQ(Narrow(ParentFolder(L"/a/b")), "/a");
  EXPECT_EQ(Narrow(ParentFolder(L"/a")), "/");
  EXPECT_EQ(Narrow(ParentFolder(L"/")), "/");
  EXPECT_EQ(Narrow(HomeFolder()), "/home/tester");
}

TEST(FolderListing, SizeAndTimeColumns) {
  // Sizes round up to whole kilobytes, so 1 byte shows as 1 KB and 1025 bytes as 2 KB, while an
  // empty file stays at 0.
  EXPECT_EQ(Narrow(FormatEntrySize(0)), "0 KB");
  EXPECT_EQ(Narrow(FormatEntrySize(1)), "1 KB");
  EXPECT_EQ(Narrow(FormatEntrySize(1024)), "1 KB");
  EXPECT_EQ(Narrow(FormatEntrySize(1025)), "2 KB");
  EXPECT_EQ(Narrow(FormatEntrySize(1234LL * 1024)), "1,234 KB");
  // Five times 1024 cubed does not fit in 32 bits, so this row fails if the size is narrowed on
  // the way.
  EXPECT_EQ(Narrow(FormatEntrySize(5LL * 1024 * 1024 * 1024)), "5,242,880 KB");
  // The time zone is pinned, and tzset makes the C library take it up, so the expected text does
  // not depend on the machine's local time.
  setenv("TZ", "UTC", 1);
  tzset();
  EXPECT_EQ(Narrow(FormatEntryTime(1709647620)), "2024/03/05 14:07");
}

TEST_F(Tree, CollectingFilesNeverEntersAFolderLink) {
  SStringWArray files;
  CollectFilesRecursive(W("/"), files);  // a trailing separator is dropped
  std::vector<std::string> got;
  // Cutting off the root leaves paths that read like the tree above and don't change with the
  // process id.
  for (int i = 0; i < files.GetCount(); ++i) got.push_back(Narrow(files[i]).substr(root.size()));
  // Hidden files are files too; the loop link is neither entered nor
  // listed; the dangling link is no file; the link to a file is one.
  EXPECT_EQ(got, (std::vector<std::string>{"/.hidden/inside.mp3", "/alpha.wav", "/beta.mp3", "/to-beta",
                                           "/录音 文件/.secret.mp3", "/录音 文件/a.MP3", "/录音 文件/b.mp3",
                                           "/录音 文件/notes.txt", "/录音 文件/sub/deep.mp3"}));
  // Both calls fill the same array, which shows that results are added to what is already there.
  SStringWArray one;
  CollectFilesRecursive(W("/beta.mp3"), one);
  CollectFilesRecursive(L"/no/such/file", one);
  ASSERT_EQ(one.GetCount(), 2);
  EXPECT_EQ(Narrow(one[0]), root + "/beta.mp3");
  EXPECT_EQ(Narrow(one[1]), "/no/such/file") << "a path that is no folder is kept as given";
  // A folder link the caller names is taken; the loop inside it is not.
  SStringWArray viaLink;
  // The named link leads to the root, so the same nine files come back, each under /loop. The link
  // met again at /loop/loop is skipped, which is what ends the walk.
  CollectFilesRecursive(W("/loop"), viaLink);
  ASSERT_EQ(viaLink.GetCount(), static_cast<int>(got.size()));
  EXPECT_EQ(Narrow(viaLink[0]), root + "/loop/.hidden/inside.mp3");
}

TEST(FilePicker, SettingsAndFilters) {
  CDlgFileSel picker;
  EXPECT_EQ(picker.options, 0x1208u);
  picker.AddFilter(L"Nothing", L"").AddFilter(L"A rather long display name", L"*.a");
  ASSERT_EQ(picker.filters.size(), 1u) << "an empty pattern adds no filter";
  EXPECT_EQ(Narrow(picker.filters[0].name), "A rather long display name");
  EXPECT_EQ(Narrow(picker.filters[0].pattern), "*.a");
  // Starting values with other bits set show that a setter changes its own bit only: 0x1228 with
  // multi-select turned off loses 0x200 and becomes 0x1028.
  const struct {
    DWORD start;
    CDlgFileSel& (*apply)(CDlgFileSel&);
    DWORD end;
  } rows[] = {
      {0, [](CDlgFileSel& p) -> CDlgFileSel& { return p.SetPickFolders(); }, 0x20},
      {0, [](CDlgFileSel& p) -> CDlgFileSel& { return p.SetMultiSelect(true); }, 0x200},
      {0x1228, [](CDlgFileSel& p) -> CDlgFileSel& { return p.SetMultiSelect(false); }, 0x1028},
      {0x8, [](CDlgFileSel& p) -> CDlgFileSel& { return p.SetFileMustExist(); }, 0x1008},
  };
  for (const auto& r : rows) {
    CDlgFileSel p;
    p.options = r.start;
    // Comparing addresses proves that the setter returns the picker it was called on, not a copy,
    // which chained calls depend on.
    EXPECT_EQ(&r.apply(p), &p);
    EXPECT_EQ(p.options, r.end);
  }
}

// Without an application there is no chooser: 100 at once, and the stack
// never held the picker (a registered window would have been disabled).
LRESULT CALLBACK CountEnables(HWND hwnd, UINT msg, WPARAM w, LPARAM l) {
  // WM_USER hands over the address to count into. Until then the pointer is null, so messages sent
  // while the window is being created are not counted.
  static int* counter = nullptr;
  if (msg == WM_USER) counter = reinterpret_cast<int*>(l);
  if (msg == WM_ENABLE && counter) ++*counter;
  return DefWindowProcW(hwnd, msg, w, l);
}

TEST(FilePicker, NoChooserMeansCancelledAndNothingPushed) {
  WNDCLASSEXW wc{};
  wc.cbSize = sizeof wc;
  wc.lpfnWndProc = CountEnables;
  wc.lpszClassName = L"file_picker_main";
  RegisterClassExW(&wc);
  HWND main = CreateWindowExW(0, L"file_picker_main", L"", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
  ASSERT_NE(main, nullptr);
  int enables = 0;
  SendMessageW(main, WM_USER, 0, reinterpret_cast<LPARAM>(&enables));
  CDlgStack::Instance().RegisterWindow(main);
  CDlgFileSel picker;
  // A path left from an earlier use must be gone after Show, even though nothing was picked.
  picker.paths.push_back(L"stale");
  EXPECT_EQ(picker.Show(main), 100);
  EXPECT_TRUE(picker.paths.empty());
  EXPECT_EQ(picker.GetChooser(), nullptr);
  // A failed pick must leave the caller's folder text as it was.
  SStringW folder = L"kept";
  EXPECT_EQ(PickFolderDialog(folder, main), E_FAIL);
  EXPECT_EQ(Narrow(folder), "kept");
  SStringWArray files;
  EXPECT_EQ(PickFoldersAndCollectFiles(files, main), E_FAIL);
  EXPECT_FALSE(PickFilesDialog(main, files));
  EXPECT_EQ(files.GetCount(), 0);
  EXPECT_EQ(enables, 0) << "the picker was pushed";
  EXPECT_TRUE(CDlgStack::Instance().IsEmpty());
  // The stack is one shared instance, so the window is taken off it before being destroyed;
  // otherwise later tests would find a dead handle there.
  CDlgStack::Instance().UnregisterWindow(main);
  // The static pointer in CountEnables outlives this test, so it is set to null before the local
  // counter goes out of scope.
  SendMessageW(main, WM_USER, 0, 0);
  DestroyWindow(main);
}

}  // namespace
