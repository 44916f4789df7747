/*
 * Checks how paths are split, joined and normalised, how files are read, written, copied, moved
 * and deleted, and what CFileInfo reports about a file. The path checks mostly work on text alone
 * and accept both kinds of separator, while the file checks run in a scratch folder made for each
 * test. Failure matters as much as success here: a refused or interrupted operation must leave the
 * old target intact and no partial file beside it. Some tests change state of the whole process,
 * such as the time zone or the file size limit, and have to put it back before other code runs.
 */
#include "base/PathHelpers.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "base/CodePage.h"
#include "base/FileInfo.h"
#include "base/FileNaming.h"
#include "scratch_folder.h"

namespace fs = std::filesystem;

namespace {

// A fresh folder per test; Touch makes a file (and its folders) in it.
class TempFolder : public scratch::ScratchFolder {
 protected:
  void Touch(const fs::path& relative, const std::string& content = "") { Write(relative, content); }
};

// Turns the string class of the helpers into a standard string that EXPECT_EQ can compare and
// print.
std::wstring Text(const SStringW& s) { return std::wstring(s.c_str(), s.GetLength()); }

// Each path's separators made forward slashes, and its folder, title and
// extension split at the last separator of either kind. A null answer is a
// question the row does not ask.
TEST(PathText, SeparatorsAndPartsOfEachPath) {
  const struct {
    const wchar_t* path;
    const wchar_t* normalised;
    const wchar_t* appended;
    // The key form is for comparing paths: forward slashes, lower case and no trailing separator.
    const wchar_t* key;
    const wchar_t* dir;
    const wchar_t* title;
    const wchar_t* ext;
  } cases[] = {
      // Folders.
      {L"C:/a/b/", L"C:/a/b/", L"C:/a/b/", L"c:/a/b", nullptr, nullptr, nullptr},
      {L"\\\\server/share", L"//server/share", L"//server/share/", L"//server/share", nullptr, nullptr, nullptr},
      {L"C:\\a", L"C:/a", L"C:/a/", L"c:/a", nullptr, nullptr, nullptr},
      {L"/Music\\Rec\\", L"/Music/Rec/", L"/Music/Rec/", L"/music/rec", nullptr, nullptr, nullptr},
      {L"", L"", L"", L"", nullptr, nullptr, nullptr},
      // Files.
      {L"/music/rec/song.mp3", nullptr, nullptr, nullptr, L"/music/rec/", L"song", L"mp3"},
      {L"C:\\a\\b.mp3", nullptr, nullptr, nullptr, L"C:/a/", L"b", L"mp3"},
      {L"/a\\b/c.tar.gz", nullptr, nullptr, nullptr, L"/a/b/", L"c.tar", L"gz"},
      // A dot in a folder name is no extension.
      {L"/a.b/file", nullptr, nullptr, nullptr, L"/a.b/", L"file", L""},
      {L"C:\\dir.old\\file", nullptr, nullptr, nullptr, L"C:/dir.old/", L"file", L""},
      {L"name.wav", nullptr, nullptr, nullptr, L"", L"name", L"wav"},
  };
  for (const auto& c : cases) {
    std::wstring path = c.path;
    if (c.normalised) {
      NormalizePathSeparators(path);
      EXPECT_EQ(path, c.normalised) << c.path;
    }
    if (c.appended) {
      // The helpers change their argument in place, so path is set from the row again before each
      // of them.
      path = c.path;
      AppendPathSeparator(path);
      EXPECT_EQ(path, c.appended) << c.path;
    }
    if (c.key) {
      path = c.path;
      NormalizePathKey(path);
      EXPECT_EQ(path, c.key) << c.path;
    }
    // The same question goes to the std::wstring function and to its SStringW counterpart, which
    // have to agree. The folder keeps its trailing separator and comes back with forward slashes.
    if (c.dir) {
      EXPECT_EQ(GetPathDir(c.path), c.dir) << c.path;
      EXPECT_EQ(Text(GetFileDir(SStringW(c.path))), c.dir) << c.path;
    }
    if (c.title) {
      EXPECT_EQ(GetPathTitle(c.path), c.title) << c.path;
      EXPECT_EQ(GetFileTitleStd(c.path), c.title) << c.path;
      EXPECT_EQ(Text(GetFileTitle(SStringW(c.path))), c.title) << c.path;
    }
    // These extensions come without the dot, unlike those of GetFileExtension and SplitPath below.
    if (c.ext) {
      EXPECT_EQ(GetFileExtW(c.path), c.ext) << c.path;
      EXPECT_EQ(GetPathExtension(c.path), c.ext) << c.path;
      EXPECT_EQ(Text(GetFileExt(SStringW(c.path))), c.ext) << c.path;
    }
  }
}

TEST(PathSeparators, AppendAndRemoveTheTrailingOne) {
  std::wstring slash = L"a\\";
  // AppendSlash accepts either separator at the end and leaves it as it is, whereas
  // AppendPathSeparator also turns backslashes into slashes.
  AppendSlash(slash);
  EXPECT_EQ(slash, L"a\\");  // already ends with a separator
  std::wstring trailing = L"/a/b\\";
  // The function changes its argument and returns the result as well, so both are checked.
  EXPECT_EQ(RemoveTrailingSeparator(trailing), L"/a/b");
  EXPECT_EQ(trailing, L"/a/b");
}

TEST(GetFullPath, IsLexicalAndAbsolute) {
  std::wstring out = L"kept";
  EXPECT_FALSE(GetFullPath(nullptr, out));
  EXPECT_EQ(out, L"kept");

  // The work is done on the text, without asking the disk: "." is dropped, "b/.." cancels out and
  // the backslash becomes a slash.
  ASSERT_TRUE(GetFullPath(L"/a/./b/../c\\d.txt", out));
  EXPECT_EQ(out, L"/a/c/d.txt");
  ASSERT_TRUE(GetFullPath(L"/a/b/..", out));
  // A path that ends in ".." names a folder and so keeps a trailing slash.
  EXPECT_EQ(out, L"/a/");

  std::wstring cwd;
  ASSERT_TRUE(GetCurrentDir(cwd));
  ASSERT_EQ(cwd.back(), L'/');
  ASSERT_TRUE(GetFullPath(L"missing/x.mp3", out));
  // The current folder already ends with a slash, so a relative path is simply put after it.
  EXPECT_EQ(out, cwd + L"missing/x.mp3");
}

TEST(ModulePaths, NameTheRunningTest) {
  std::wstring path;
  ASSERT_TRUE(GetModuleFilePath(path));
  // The expected name is that of the test program, so renaming its build target means changing it
  // here and below.
  EXPECT_TRUE(path.ends_with(L"/base_path_helpers_test")) << path;
  std::wstring dir;
  ASSERT_TRUE(GetModuleDir(dir));
  EXPECT_EQ(dir + L"base_path_helpers_test", path);
}

TEST_F(TempFolder, SplitPathTakesBothSeparators) {
  Touch("music/rec/song.mp3");
  std::wstring drive, folder, name, ext, last, driveFolder;
  // The extension keeps its dot here, and last is the name of the innermost folder. The drive is
  // empty for a path without a drive letter, so driveFolder equals folder.
  ASSERT_TRUE(SplitPath(W(L"music\\rec/song.mp3").c_str(), drive, folder, name, ext, last, driveFolder));
  EXPECT_EQ(drive, L"");
  EXPECT_EQ(folder, W(L"music/rec/"));
  EXPECT_EQ(name, L"song");
  EXPECT_EQ(ext, L".mp3");
  EXPECT_EQ(last, L"rec");
  EXPECT_EQ(driveFolder, folder);

  // An existing folder is wholly folder, even without a trailing separator.
  ASSERT_TRUE(SplitPath(W(L"music\\rec").c_str(), drive, folder, name, ext, last, driveFolder));
  EXPECT_EQ(folder, W(L"music/rec/"));
  EXPECT_EQ(name, L"");
  EXPECT_EQ(last, L"rec");

  // The outputs still hold the previous answer, and a null path has to clear them and not leave it
  // behind.
  EXPECT_FALSE(SplitPath(nullptr, drive, folder, name, ext, last, driveFolder));
  EXPECT_TRUE(folder.empty());
  // A name of 300 characters is refused, not cut short.
  const std::wstring longName(300, L'n');
  EXPECT_FALSE(SplitPath((L"/tmp/" + longName + L".mp3").c_str(), drive, folder, name, ext, last, driveFolder));

  // The new extension is passed with its dot, and the result has forward slashes throughout.
  EXPECT_EQ(ChangeFileExtension(W(L"music\\rec/song.mp3"), L".wav"), W(L"music/rec/song.wav"));
}

TEST_F(TempFolder, GetParentDirOfFilesAndFolders) {
  Touch("a/b.txt");
  // The disk decides: an existing folder is its own answer, while anything else is cut after its
  // last separator, so a missing path is treated like a file. Text without a separator gives an
  // empty folder, except for the bare drive "C:", which is kept.
  EXPECT_EQ(GetParentDir(W(L"a\\b.txt")), W(L"a/"));
  EXPECT_EQ(GetParentDir(W(L"a")), W(L"a"));  // an existing folder stays
  EXPECT_EQ(GetParentDir(L"C:"), L"C:");
  EXPECT_EQ(GetParentDir(L"/missing/file.txt"), L"/missing/");
  EXPECT_EQ(GetParentDir(L"/file.txt"), L"/");
  EXPECT_EQ(GetParentDir(L"nofolder.txt"), L"");
}

TEST(PathNames, FileNameAndExtensionOfTheLastElement) {
  EXPECT_EQ(GetFileNameOfPath(L"/a\\b/c.mp3"), L"c.mp3");
  // A trailing separator belongs to the last element, so the answer is "b/" and not an empty name.
  EXPECT_EQ(GetFileNameOfPath(L"/a/b/"), L"b/");
  EXPECT_EQ(GetFileNameOfPath(L"c.mp3"), L"c.mp3");
  EXPECT_EQ(GetFileExtension(L"/a/c.tar.gz"), L".gz");
  EXPECT_EQ(GetFileExtension(L"/a.b/file"), L"");
  EXPECT_EQ(GetFileExtension(L""), L"");
  // Case and the kind of separator do not count in this comparison. Two empty paths are still not
  // the same.
  EXPECT_TRUE(IsSamePath(L"/Music\\A.mp3", L"/music/a.MP3"));
  EXPECT_FALSE(IsSamePath(L"", L""));
}

TEST(PathAppendName, BuildsSiblingNames) {
  const struct {
    int type;
    // Type 0 puts the text before the title, 1 after it and 2 on both sides. Folder and extension
    // stay, and backslashes become slashes.
    const wchar_t* expected;
  } cases[] = {{0, L"/a/new_song.mp3"}, {1, L"/a/songnew_.mp3"}, {2, L"/a/new_songnew_.mp3"}};
  for (const auto& c : cases) {
    std::wstring out;
    EXPECT_TRUE(PathAppendName(L"new_", c.type, L"\\a\\song.mp3", out));
    EXPECT_EQ(out, c.expected);
  }
  std::wstring out;
  // On failure the output holds a message and not a path, so the result has to be checked before
  // the output is used.
  EXPECT_FALSE(PathAppendName(L"new_", 5, L"/a/song.mp3", out));
  EXPECT_EQ(out, L"PathAppendName->未知路径操作类型,5");
}

TEST_F(TempFolder, FileKindsAndSizes) {
  Touch("f.bin", std::string(1234, 'x'));
  fs::create_directory(root_ / "d");
  EXPECT_TRUE(FileExists(W(L"f.bin")));
  // FileExists is also true for a folder; IsNormalFile is the one that tells them apart.
  EXPECT_TRUE(FileExists(W(L"d")));
  EXPECT_FALSE(FileExists(W(L"none")));
  EXPECT_TRUE(IsNormalFile(W(L"f.bin")));
  EXPECT_FALSE(IsNormalFile(W(L"d")));
  EXPECT_TRUE(IsDirectory(W(L"d\\")));
  EXPECT_FALSE(IsDirectory(W(L"f.bin")));
  EXPECT_EQ(GetFileSizeOfPath(W(L"f.bin").c_str()), 1234);
  // A missing file gives -1, which keeps it distinct from an empty file of size 0.
  EXPECT_EQ(GetFileSizeOfPath(W(L"none").c_str()), -1);
  EXPECT_EQ(GetFileSizeOfPath(nullptr), -1);

  EXPECT_FALSE(IsReadOnlyFile(W(L"f.bin")));
  EXPECT_TRUE(IsFileWritable(W(L"f.bin")));
  chmod((root_ / "f.bin").c_str(), 0444);
  // This looks at the permission bits and so holds for root too, while IsFileWritable asks whether
  // the current user may write.
  EXPECT_TRUE(IsReadOnlyFile(W(L"f.bin")));
  if (geteuid() != 0) {
    EXPECT_FALSE(IsFileWritable(W(L"f.bin")));  // root may write anything
  }
  EXPECT_FALSE(IsFileWritable(W(L"none")));
}

TEST_F(TempFolder, WholeFilesRoundTripUtf16) {
  // "录音" then U+1F3B5 as a surrogate pair split across the 518-byte
  // pieces the reader takes (bytes 516..519), then a zero that ends the text.
  std::string bytes;
  // 258 letters take 516 bytes, so the pair fills bytes 516 to 519 and a piece of 518 ends between
  // its halves. The reader has to keep the first half until the second arrives; converting each
  // piece on its own would spoil the character.
  for (int i = 0; i < 258; ++i) bytes += std::string("a\0", 2);
  bytes += std::string("\x3c\xd8\xb5\xdf", 4);
  bytes += std::string("\x55\x5f\xf3\x97", 4);
  ASSERT_TRUE(WriteWholeFile(bytes.data(), bytes.size(), W(L"u16.txt")));
  EXPECT_EQ(Read("u16.txt"), bytes);
  std::wstring text;
  ASSERT_TRUE(ReadWholeFile(text, W(L"u16.txt")));
  EXPECT_EQ(text, std::wstring(258, L'a') + L"\U0001F3B5录音");

  // The length is given because the text contains zeros. Reading stops at the zero unit after
  // "hi", and the x behind it is ignored.
  const std::string zeroEnded("h\0i\0\0\0x\0", 8);
  ASSERT_TRUE(WriteWholeFile(zeroEnded.data(), zeroEnded.size(), W(L"u16.txt")));
  ASSERT_TRUE(ReadWholeFile(text, W(L"u16.txt")));
  EXPECT_EQ(text, L"hi");

  // Old content is put in first, to show that a failed read clears the output.
  text = L"stale";
  EXPECT_FALSE(ReadWholeFile(text, W(L"none.txt")));
  EXPECT_EQ(text, L"");
}

TEST_F(TempFolder, TextFilesAreReadAsGbkInTextMode) {
  Touch("gbk.txt", "\xc2\xbc\xd2\xf4\r\nok\r\n");  // "录音", CR LF, "ok", CR LF
  std::wstring text;
  ASSERT_TRUE(ReadTextFile(text, W(L"gbk.txt")));
  EXPECT_EQ(text, L"录音\nok\n");
  EXPECT_FALSE(ReadTextFile(text, W(L"none.txt")));
  EXPECT_FALSE(ReadTextFile(text, L""));

  wchar_t buffer[16];
  // The size is in bytes, not characters: sixteen wide characters of four bytes make 64.
  ASSERT_TRUE(ReadTextFileToBuffer(buffer, W(L"gbk.txt"), sizeof(buffer)));
  EXPECT_EQ(std::wstring(buffer), L"录音\nok\n");
  // Ten bytes of file are not shorter than a ten-byte buffer.
  EXPECT_FALSE(ReadTextFileToBuffer(buffer, W(L"gbk.txt"), 10));
  // Eleven bytes hold the file but not its six wide characters and the
  // terminator: the buffer is zeroed rather than overrun.
  wchar_t small[8];
  // The fill makes it visible how far the function wrote.
  std::fill(std::begin(small), std::end(small), L'x');
  EXPECT_FALSE(ReadTextFileToBuffer(small, W(L"gbk.txt"), 11));
  EXPECT_EQ(small[0], L'\0');
  // Eleven zeroed bytes cover the first two characters and three bytes of the third. That clears
  // this x, whose only non-zero byte is its lowest, while the fourth character starts at byte 12.
  EXPECT_EQ(small[2], L'\0');
  EXPECT_EQ(small[3], L'x');  // nothing past the eleven bytes was touched
}

TEST_F(TempFolder, FailedWholeFileWriteLeavesTheOldFile) {
  Touch("keep.txt", "old");
  // Empty data is refused, so this function cannot be used to empty a file.
  EXPECT_FALSE(WriteWholeFile("x", 0, W(L"keep.txt")));
  EXPECT_FALSE(WriteWholeFile(nullptr, 3, W(L"keep.txt")));
  EXPECT_FALSE(WriteWholeFile("new", 3, W(L"missing/keep.txt")));
  // The missing folder is not created on the way to the failure.
  EXPECT_FALSE(FileExists(W(L"missing")));
  EXPECT_EQ(Read("keep.txt"), "old");
  ASSERT_TRUE(WriteWholeFile("new", 3, W(L"keep.txt")));
  EXPECT_EQ(Read("keep.txt"), "new");
  // No temporary file is left beside it.
  EXPECT_EQ(std::distance(fs::directory_iterator(root_), fs::directory_iterator()), 1);
}

TEST_F(TempFolder, MoveAndCopyKeepOrReplaceTargets) {
  Touch("src.txt", "source");
  Touch("dst.txt", "target");
  // With true an existing target is kept and the new file takes the first free number before the
  // extension, starting at 2. The move below finds 2 taken and uses 3.
  ASSERT_TRUE(CopyFileOp(true, W(L"src.txt"), W(L"dst.txt")));
  EXPECT_EQ(Read("dst.txt"), "target");
  EXPECT_EQ(Read("dst (2).txt"), "source");

  ASSERT_TRUE(MoveFileOp(true, W(L"src.txt"), W(L"dst.txt")));
  EXPECT_EQ(Read("dst.txt"), "target");
  EXPECT_EQ(Read("dst (3).txt"), "source");
  EXPECT_FALSE(FileExists(W(L"src.txt")));

  // With false the target is replaced.
  ASSERT_TRUE(MoveFileOp(false, W(L"dst (3).txt"), W(L"dst.txt")));
  EXPECT_EQ(Read("dst.txt"), "source");

  fs::create_directory(root_ / "into");
  // A target that is a folder is not replaced; the file goes into it under its own name.
  ASSERT_TRUE(CopyFileOp(false, W(L"dst.txt"), W(L"into")));
  EXPECT_EQ(Read("into/dst.txt"), "source");

  EXPECT_FALSE(MoveFileOp(false, W(L"none"), W(L"x")));
  // The folder still holds a file, so deletion has to take the content along. The second delete
  // fails because nothing is left.
  ASSERT_TRUE(DeleteFileOp(W(L"into")));
  EXPECT_FALSE(FileExists(W(L"into")));
  EXPECT_FALSE(DeleteFileOp(W(L"into")));
}

TEST_F(TempFolder, ACopyThatFailsKeepsTheFileItWasToReplace) {
  Touch("big.bin", std::string(1 << 20, 'x'));
  Touch("target.txt", "precious");
  // Writes past 64 KiB fail (EFBIG), as a full disk would fail them.
  struct rlimit saved {};
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
  // Passing the limit also raises SIGXFSZ, which ends the process by default. Ignored, it lets the
  // write return an error, which is the case under test.
  auto* previousHandler = signal(SIGXFSZ, SIG_IGN);
  struct rlimit small = saved;
  // Only the soft limit is lowered; the hard limit stays, so the old value can be set again
  // without special rights.
  small.rlim_cur = 64 * 1024;
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
  // The result is stored and checked only after the limit and the handler are restored, since both
  // apply to the whole process and would disturb later writes.
  const bool copied = CopyFileOp(false, W(L"big.bin"), W(L"target.txt"));
  setrlimit(RLIMIT_FSIZE, &saved);
  signal(SIGXFSZ, previousHandler);
  EXPECT_FALSE(copied);
  const std::string kept = Read("target.txt");
  EXPECT_TRUE(kept == "precious") << "the target now holds " << kept.size() << " other bytes";
  EXPECT_EQ(std::distance(fs::directory_iterator(root_), fs::directory_iterator()), 2)
      << "a partial copy was left beside the target";
}

TEST_F(TempFolder, ACopyThatFailsUnderAFreeNameLeavesNothingBehind) {
  // A folder holding something that cannot be copied (a named pipe): the
  // copy fails half-way, after its first files were made.
  Touch("album/a.txt", "a");
  ASSERT_EQ(mkfifo((root_ / "album" / "pipe").c_str(), 0600), 0);
  Touch("copy/kept.txt", "kept");
  Touch("copy/album/old.txt", "old");  // the first name is taken
  // "copy" already has an "album", so the copy goes under a new name beside it. When the pipe
  // stops it, the clean-up has to remove what this copy made and nothing else: the older album and
  // its file stay.
  EXPECT_FALSE(CopyFileOp(true, W(L"album"), W(L"copy")));
  auto names = [](const fs::path& folder) {
    std::vector<std::string> found;
    for (const auto& entry : fs::directory_iterator(folder)) found.push_back(entry.path().filename());
    // The order in which a folder is listed is not defined, so the names are sorted before they
    // are compared.
    std::sort(found.begin(), found.end());
    return found;
  };
  EXPECT_EQ(names(root_), (std::vector<std::string>{"album", "copy"}));
  EXPECT_EQ(names(root_ / "copy"), (std::vector<std::string>{"album", "kept.txt"}));
  EXPECT_EQ(names(root_ / "copy" / "album"), (std::vector<std::string>{"old.txt"}));
  EXPECT_EQ(Read("album/a.txt"), "a");
}

TEST(UserFolders, FollowTheEnvironment) {
  std::wstring data;
  GetSpecialFolderPath(data);
  // The run has to provide XDG_DATA_HOME, without a trailing slash, since one is added here.
  const std::wstring expected = Utf8ToWStringRet(getenv("XDG_DATA_HOME")) + L"/";
  EXPECT_EQ(data, expected);
  std::wstring temp;
  GetTempDir(temp);
  ASSERT_FALSE(temp.empty());
  EXPECT_EQ(temp.back(), L'/');
  EXPECT_TRUE(IsDirectory(temp));
}

// --- CFileInfo ---------------------------------------------------------

class FileInfoTest : public TempFolder {
 protected:
  void SetUp() override {
    TempFolder::SetUp();
    // The sign in a POSIX zone is reversed: -8 means local time is UTC plus eight. The library
    // takes up the change when tzset is called.
    setenv("TZ", "CST-8", 1);  // eight hours east of UTC, no daylight saving
    tzset();
  }
  void TearDown() override {
    unsetenv("TZ");
    tzset();
    TempFolder::TearDown();
  }
};

TEST_F(FileInfoTest, MissingFileHasZeroTimes) {
  CFileInfo info(W(L"none.mp3"));
  EXPECT_EQ(info.GetSize(), 0u);
  EXPECT_EQ(info.FormatTime(0, true, true, true, true, true, true, L"-"), L"0000-00-00-00-00-00");
  EXPECT_EQ(info.GetPath(), W(L"none.mp3"));
  // A failed Load still takes over the new path, so the path does not show whether the file was
  // found.
  EXPECT_FALSE(info.Load(W(L"none.wav")));
  EXPECT_EQ(info.GetPath(), W(L"none.wav"));
}

TEST_F(FileInfoTest, FormatsTheFileTimesInLocalTime) {
  Touch("rec.mp3", std::string(1536, 'x'));
  // Written 2023-05-07 01:04:01 UTC, read 2023-01-02 03:04:05 UTC.
  const struct timespec times[2] = {{1672628645, 0}, {1683421441, 250000000}};
  // The first entry is the access time and the second the write time. Eight hours are added, so
  // 01:04:01 UTC reads 09:04:01, and the 250000000 nanoseconds become 250 milliseconds.
  ASSERT_EQ(utimensat(AT_FDCWD, (root_ / "rec.mp3").c_str(), times, 0), 0);

  CFileInfo info(W(L"rec.mp3"));
  EXPECT_EQ(info.GetSize(), 1536u);
  EXPECT_EQ(info.GetSizeText(), L"1.5KB");
  EXPECT_EQ(info.FormatTime(CFileInfo::kLastWriteTime, true, true, true, true, true, true, L"-"),
            L"2023-05-07-09-04-01");
  EXPECT_EQ(info.FormatTime(CFileInfo::kLastAccessTime, true, true, true, true, true, true, L"-"),
            L"2023-01-02-11-04-05");
  EXPECT_EQ(info.FormatTime(2, true, false, false, false, false, false, L"/"), L"2023");
  // Parts that are switched off disappear together with their separators.
  EXPECT_EQ(info.FormatTime(2, false, false, false, true, true, false, L" : "), L"09 : 04");
  EXPECT_EQ(info.FormatTime(2, true, true, true, false, false, false, L""), L"20230507");
  EXPECT_EQ(info.GetTime(2).wMilliseconds, 250);
  // An unknown kind of time gives a zeroed structure.
  EXPECT_EQ(info.GetTime(3).wYear, 0);

  // The creation time is the birth time where the file system keeps one,
  // which is now-ish, else the last-write time.
  const SYSTEMTIME created = info.GetTime(CFileInfo::kCreationTime);
  EXPECT_TRUE(created.wYear >= 2024 ||
              info.FormatTime(0, true, true, true, true, true, true, L"-") == L"2023-05-07-09-04-01");
}

TEST(FileInfoNames, LookOnlyAfterTheLastSeparator) {
  const struct {
    const wchar_t* path;
    const wchar_t* dir;
    const wchar_t* title;
    const wchar_t* ext;
  } cases[] = {
      {L"/a/b.txt", L"/a", L"b", L"txt"},
      {L"C:\\a/b.txt", L"C:\\a", L"b", L"txt"},
      {L"/x\\a.b\\file", L"/x\\a.b", L"file", L""},
      {L"/a.b/file", L"/a.b", L"file", L""},
      {L"b.txt", L"", L"b", L"txt"},
      {L"/a/song.tar.gz", L"/a", L"song.tar", L"gz"},
      {L"", L"", L"", L""},
  };
  for (const auto& c : cases) {
    CFileInfo info(c.path);
    // Unlike GetPathDir, this folder has no trailing separator and keeps its separators as they
    // were given. The names come from the text, so the files need not exist.
    EXPECT_EQ(info.GetDir(), c.dir) << c.path;
    EXPECT_EQ(info.GetTitle(), c.title) << c.path;
    EXPECT_EQ(info.GetExt(), c.ext) << c.path;
  }
}

TEST_F(FileInfoTest, SizeTextsScaleUpToTerabytes) {
  const struct {
    uint64_t size;
    const wchar_t* text;
  } cases[] = {{0, L"0B"}, {1024, L"1KB"}, {1536, L"1.5KB"}, {1ull << 41, L"2TB"}};
  for (const auto& c : cases) {
    const int fd = open((root_ / "sparse").c_str(), O_CREAT | O_WRONLY | O_TRUNC, 0644);
    ASSERT_GE(fd, 0);
    // Setting the length writes no data, so even the two-terabyte file takes almost no space. 2^41
    // bytes divided by 2^40 give the 2 in "2TB".
    const bool sized = ftruncate(fd, static_cast<off_t>(c.size)) == 0;
    close(fd);
    if (!sized) {
      ADD_FAILURE() << "cannot make a sparse file of " << c.size << " bytes";
      // A file system may refuse the largest size; the row is then reported and the loop goes on
      // with the next.
      continue;
    }
    EXPECT_EQ(CFileInfo(W(L"sparse")).GetSizeText(), c.text) << c.size;
  }
}

}  // namespace
