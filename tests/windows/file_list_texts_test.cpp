// The list's texts and rules that need no window: size texts, durations,
// the rename checks and renames on disk, the update button's channel rule
// and the version text.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "base/CodePage.h"
#include "base/ProductInfo.h"
#include "base/RenameNoReplace.h"
#include "windows/FileListTexts.h"

namespace {

// Each row sits on or near a change of unit. 1023 bytes is still shown in bytes and 1024 is
// already "1.00KB"; 1024 * 1024 * 5 / 2 is 2621440 bytes, two and a half times 1048576, hence
// "2.50MB". Gigabytes are the last unit, so larger sizes grow in digits instead: 2^50 / 2^30 =
// 1048576.
TEST(RecordSize, ScalesBy1024AndStaysInGigabytes) {
  const struct {
    uint64_t bytes;
    const wchar_t* text;
  } rows[] = {{0, L"0.00B"},
              {500, L"500.00B"},
              {1023, L"1023.00B"},
              {1024, L"1.00KB"},
              {1536, L"1.50KB"},
              {1024ull * 1024 * 5 / 2, L"2.50MB"},
              {1024ull * 1024 * 1024, L"1.00GB"},
              {1ull << 50, L"1048576.00GB"},
              {1ull << 40, L"1024.00GB"}};
  for (const auto& r : rows) EXPECT_EQ(FormatRecordSize(r.bytes), r.text) << r.bytes;
}

// Truncated to whole seconds, but a recording with any audio under a
// second reads "00:00:01": only a file with none shows "00:00:00".
TEST(RecordDuration, TruncatesKeepsShortRecordingsApartFromEmptyOnesAndShowsUnknown) {
  // Cutting to whole seconds takes 3725.99 to 3725 = 3600 + 2 * 60 + 5, "01:02:05". Hours are not
  // wrapped or limited to two digits: 360000 / 3600 = 100. The sign has to be looked at before
  // truncation, because -0.2 cut to a whole number would be 0 and pass for an empty recording.
  const struct {
    double seconds;
    const wchar_t* text;
  } rows[] = {{0.0, L"00:00:00"},     {0.001, L"00:00:01"},   {0.4, L"00:00:01"},  {0.6, L"00:00:01"},
              {0.999, L"00:00:01"},   {1.0, L"00:00:01"},     {1.99, L"00:00:01"}, {59.9, L"00:00:59"},
              {3725.99, L"01:02:05"}, {360000, L"100:00:00"}, {-1.0, L"未知"},     {-0.2, L"未知"}};
  for (const auto& r : rows) EXPECT_EQ(FormatRecordDuration(r.seconds), r.text) << r.seconds;
}

// Only a dot after the last slash starts an extension: in "/a.b/noext" the dot belongs to the
// folder, and in "c.d.wav" the last dot counts. The target takes its folder and extension from the
// old path, and whatever the user typed stays whole, so "talk.wav" for an mp3 gives
// "talk.wav.mp3".
TEST(RenameNames, CueIsTheNameWithoutFolderAndExtension) {
  EXPECT_EQ(RenameCueText(L"/home/u/rec/2024-05-01__13-45-07-0123.mp3"), L"2024-05-01__13-45-07-0123");
  EXPECT_EQ(RenameCueText(L"/a.b/c.d.wav"), L"c.d");
  EXPECT_EQ(RenameCueText(L"/a.b/noext"), L"noext");
  EXPECT_EQ(RenameTargetPath(L"/r/x.mp3", L"talk.wav"), L"/r/talk.wav.mp3");
  EXPECT_EQ(RenameTargetPath(L"/r/周一.amr", L"周一's 会议"), L"/r/周一's 会议.amr");
}

// Gives each test a folder of its own holding one recording, x.mp3 with the bytes "audio". The
// process id in the folder's name keeps test processes running side by side apart; tests within
// one process use the same path in turn.
class RenameOnDisk : public ::testing::Test {
 protected:
  void SetUp() override {
    const char* home = getenv("HOME");
    dir = std::wstring(Utf8ToWStringRet(home ? home : "/tmp")) + L"/rename-" + std::to_wstring(getpid()) + L"/";
    // A folder left by an earlier run has to go first: create_directories returns false when the
    // folder already exists, which would fail the assertion below.
    std::filesystem::remove_all(WStringToUtf8Ret(dir));
    ASSERT_TRUE(std::filesystem::create_directories(WStringToUtf8Ret(dir)));
    source = dir + L"x.mp3";
    Write(source, "audio");
  }
  void TearDown() override {
    // With an error code passed, remove_all reports a failure there instead of throwing, so
    // trouble while cleaning up does not fail a test that passed.
    std::error_code ignored;
    std::filesystem::remove_all(WStringToUtf8Ret(dir), ignored);
  }
  static void Write(const std::wstring& path, const std::string& bytes) {
    // The temporary stream is closed at the end of this statement, so the bytes are there for the
    // next line to read.
    std::ofstream(WStringToUtf8Ret(path)) << bytes;
  }
  // A file that cannot be opened reads as an empty string, so comparing the result with "audio"
  // also shows that the file is still there.
  static std::string Read(const std::wstring& path) {
    std::ifstream in(WStringToUtf8Ret(path));
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  static bool Exists(const std::wstring& path) { return access(WStringToUtf8Ret(path).c_str(), F_OK) == 0; }
  std::wstring dir, source;
};

TEST_F(RenameOnDisk, EachRefusedNameLeavesTheFileAndSaysWhy) {
  // The typed name "taken" gets the source's extension, so this is the file it collides with. The
  // row "x" collides with the source itself: keeping the old name is refused too.
  Write(dir + L"taken.mp3", "other");
  const struct {
    std::wstring name;
    RenameFault fault;
  } rows[] = {{L"", RenameFault::kEmpty},
              {L"   ", RenameFault::kEmpty},
              {L"a/b", RenameFault::kIllegalCharacter},
              {L"a:b", RenameFault::kIllegalCharacter},
              {L"a*b", RenameFault::kIllegalCharacter},
              {L"a?b", RenameFault::kIllegalCharacter},
              {L"a\"b", RenameFault::kIllegalCharacter},
              {L"a<b", RenameFault::kIllegalCharacter},
              {L"a>b", RenameFault::kIllegalCharacter},
              {L"a|b", RenameFault::kIllegalCharacter},
              {L"a\\b", RenameFault::kIllegalCharacter},
              {L"taken", RenameFault::kExists},
              {L"x", RenameFault::kExists},
              // Control characters: a line break, a tab, BEL, DEL, a C1 one.
              {L"a\nb", RenameFault::kIllegalCharacter},
              {L"a\tb", RenameFault::kIllegalCharacter},
              {L"a\ab", RenameFault::kIllegalCharacter},
              {L"a\x7F"
               L"b",
               RenameFault::kIllegalCharacter},
              {L"a\x85"
               L"b",
               RenameFault::kIllegalCharacter},
              // Hidden names: "." would become "..mp3", ".." "...mp3".
              {L".", RenameFault::kHidden},
              {L"..", RenameFault::kHidden},
              {L".talk", RenameFault::kHidden},
              // Marks that turn the text's direction: "talk" U+202E "exe.3pm"
              // would be listed as "talk3pm.mp3.exe".
              {L"talk\u202Eexe.3pm", RenameFault::kDirectionControl},
              {L"a\u202Ab", RenameFault::kDirectionControl},
              {L"a\u2066b", RenameFault::kDirectionControl},
              {L"a\u2069b", RenameFault::kDirectionControl},
              {L"a\u200Eb", RenameFault::kDirectionControl},
              {L"a\u200Fb", RenameFault::kDirectionControl},
              {L"a\u061Cb", RenameFault::kDirectionControl},
              // Longer than a file name may be: 252 bytes and ".mp3" is one
              // too many; 100 Chinese characters are 300 bytes.
              {std::wstring(252, L'a'), RenameFault::kTooLong},
              {std::wstring(100, L'长'), RenameFault::kTooLong}};
  for (const auto& r : rows) {
    std::wstring target;
    EXPECT_EQ(RenameRecordingFile(source, r.name, target), r.fault) << WStringToUtf8Ret(r.name);
    // Checked after each row, since the next one starts from the same two files.
    EXPECT_EQ(Read(source), "audio");
    EXPECT_EQ(Read(dir + L"taken.mp3"), "other");
  }
  EXPECT_STREQ(RenameFaultText(RenameFault::kEmpty), L"重命名失败，文件名不能为空");
  EXPECT_STREQ(RenameFaultText(RenameFault::kIllegalCharacter), L"重命名失败，文件名含有非法字符");
  EXPECT_STREQ(RenameFaultText(RenameFault::kExists), L"重命名失败，已存在该文件");
  EXPECT_STREQ(RenameFaultText(RenameFault::kHidden), L"重命名失败，文件名不能以点开头");
  EXPECT_STREQ(RenameFaultText(RenameFault::kDirectionControl), L"重命名失败，文件名含有方向控制符");
  EXPECT_STREQ(RenameFaultText(RenameFault::kTooLong), L"重命名失败，文件名过长");
  EXPECT_STREQ(RenameFaultText(RenameFault::kNoPermission), L"重命名失败，没有权限");
  EXPECT_STREQ(RenameFaultText(RenameFault::kSourceGone), L"重命名失败，文件已不存在");
  EXPECT_STREQ(RenameFaultText(RenameFault::kMoveFailed), L"重命名失败");
  // The names that an empty text and "." would have produced with the extension added.
  EXPECT_FALSE(Exists(dir + L".mp3"));
  EXPECT_FALSE(Exists(dir + L"..mp3"));
}

TEST_F(RenameOnDisk, TheLongestNameThatFitsIsTaken) {
  std::wstring target;
  // 251 letters and the four bytes of ".mp3" make 255, the longest that fits; the table above
  // refuses 252.
  ASSERT_EQ(RenameRecordingFile(source, std::wstring(251, L'a'), target), RenameFault::kNone);
  EXPECT_EQ(Read(dir + std::wstring(251, L'a') + L".mp3"), "audio");
}

// A move the system refuses says why: the recording gone meanwhile.
TEST_F(RenameOnDisk, AMoveThatFailsSaysWhy) {
  std::filesystem::remove(WStringToUtf8Ret(source));
  std::wstring target;
  EXPECT_EQ(RenameRecordingFile(source, L"gone", target), RenameFault::kSourceGone);
}

TEST_F(RenameOnDisk, ARenameKeepsTheExtensionAndMovesTheFile) {
  std::wstring target;
  ASSERT_EQ(RenameRecordingFile(source, L"talk.wav", target), RenameFault::kNone);
  EXPECT_EQ(target, dir + L"talk.wav.mp3");
  EXPECT_EQ(Read(target), "audio");
  EXPECT_FALSE(Exists(source));
  // The last result is the source here and the same string receives the new path, so a rename must
  // also work when both are one variable.
  ASSERT_EQ(RenameRecordingFile(target, L"周一's 会议", target), RenameFault::kNone);
  EXPECT_EQ(Read(dir + L"周一's 会议.mp3"), "audio");
}

TEST_F(RenameOnDisk, ATargetMadeAfterTheCheckIsNeverReplaced) {
  // The checks passed; another program then takes the name: the move fails
  // as "exists" instead of replacing that file.
  Write(dir + L"late.mp3", "late");
  std::wstring target = RenameTargetPath(source, L"late");
  // Called directly because RenameRecordingFile would already refuse the taken name with kExists.
  // The error number itself comes back, so EEXIST can be told from other failures.
  EXPECT_EQ(RenameNoReplace(source, target), EEXIST);
  EXPECT_EQ(Read(dir + L"late.mp3"), "late");
  EXPECT_EQ(Read(source), "audio");
}

// Channels are compared as text, not as numbers: "9" comes after "360" because '9' is greater than
// '3', while "1000" comes before it because of its '1'. "36" is a prefix of "360" and so sorts
// before it, as the empty text does.
TEST(UpdateChannel, ShownFrom360InCodePointOrder) {
  const struct {
    const wchar_t* channel;
    bool shown;
  } rows[] = {{L"360", true}, {L"9", true},     {L"361", true}, {L"4", true},
              {L"", false},   {L"1000", false}, {L"36", false}, {L"359", false}};
  for (const auto& r : rows) EXPECT_EQ(UpdateButtonShown(r.channel), r.shown) << WStringToUtf8Ret(r.channel);
}

TEST(Version, ComesFromTheProjectVersion) {
  EXPECT_STREQ(kProductVersion, Utf8ToWStringRet(QUORVALE_VERSION_TEXT).c_str());
  const std::wstring v = kProductVersion;
  ASSERT_EQ(std::count(v.begin(), v.end(), L'.'), 2) << "major.minor.patch";
}

}  // namespace
