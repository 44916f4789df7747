// What the start may change in place is decided in one place: only a file
// the journal names as this program's recording (the very file, or a
// rewrite of it beside it), that nobody writes. Everything else is left
// byte for byte, and the repair itself asks the same question.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "base/CodePage.h"
#include "logic/FileWriters.h"
#include "logic/InterruptedRecording.h"
#include "logic/RecordingJournal.h"

namespace {

namespace fs = std::filesystem;

std::string Bytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void Write(const std::string& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

// A WAV its writer never finished: sizes still the placeholders, 0.1 s of
// 16-bit mono silence after them.
std::string UnfinishedWav() {
  std::string bytes(
      "RIFF\xff\xff\xff\xffWAVEfmt \x10\0\0\0\x01\0\x01\0\x44\xac\0\0\x88\x58\x01\0\x02\0\x10\0data\xff\xff\xff\xff",
      44);
  return bytes + std::string(8820, '\0');
}

class StartChanges : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/start-changes-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir = pattern;
  }
  void TearDown() override { fs::remove_all(dir); }
  std::string dir;
};

TEST_F(StartChanges, OnlyWhatTheJournalNamesAndNobodyWritesMayBeChanged) {
  const std::string recording = dir + "/2026-12-16__10-00-00-0001.m4a";
  Write(recording, "fragments");
  const std::string identity = RecordingFileIdentity(Utf8ToWide(recording));
  // Another file at a path the journal names (the recorder's was moved
  // away, and a copy came in under its name).
  const std::string replaced = dir + "/2026-12-16__10-00-00-0002.m4a";
  Write(replaced, "the recorder's");
  const std::string replacedIdentity = RecordingFileIdentity(Utf8ToWide(replaced));
  fs::rename(replaced, dir + "/moved-away.m4a");
  Write(replaced, "a copy from elsewhere");
  const std::string held = dir + "/2026-12-16__10-00-00-0003.wav";
  Write(held, "being written");
  const int writer = open(held.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
  ASSERT_GE(writer, 0);
  const std::string rewrite = dir + "/.2026-12-16__10-00-00-0001.rewrite-a1B2c3.m4a";
  const std::string othersRewrite = dir + "/.2026-12-16__10-00-00-0009.rewrite-a1B2c3.m4a";
  for (const std::string& path : {rewrite, othersRewrite}) Write(path, "half");
  const std::string link = dir + "/2026-12-16__10-00-00-0004.m4a";
  ASSERT_EQ(symlink(recording.c_str(), link.c_str()), 0);

  const auto entry = [](const std::string& path, const std::string& file, const std::string& replacement = {}) {
    return CRecordingJournal::Entry{Utf8ToWide(path), file, replacement};
  };
  const struct {
    const char* what;
    CStartFile file;
    bool may, written;
  } cases[] = {
      {"no journal names it", {Utf8ToWide(recording), {}}, false, false},
      {"the very file the journal names", {Utf8ToWide(recording), entry(recording, identity)}, true, false},
      {"named before its file was made", {Utf8ToWide(recording), entry(recording, "")}, true, false},
      {"the rewrite renamed over it", {Utf8ToWide(recording), entry(recording, "1:1", identity)}, true, false},
      {"another file at the path", {Utf8ToWide(replaced), entry(replaced, replacedIdentity)}, false, false},
      {"held open for writing", {Utf8ToWide(held), entry(held, RecordingFileIdentity(Utf8ToWide(held)))}, false, true},
      {"a rewrite of the named recording", {Utf8ToWide(rewrite), entry(recording, identity)}, true, false},
      {"a rewrite of another recording", {Utf8ToWide(othersRewrite), entry(recording, identity)}, false, false},
      {"a link at the path", {Utf8ToWide(link), entry(link, "")}, false, false},
  };
  std::vector<CStartFile> files;
  for (const auto& c : cases) files.push_back(c.file);
  const std::vector<CStartVerdict> verdicts = MayStartChange(files, L"repair");
  close(writer);
  ASSERT_EQ(verdicts.size(), files.size());
  for (size_t i = 0; i < verdicts.size(); ++i) {
    SCOPED_TRACE(cases[i].what);
    EXPECT_EQ(verdicts[i].mayChange, cases[i].may) << WideToUtf8(verdicts[i].why);
    EXPECT_EQ(verdicts[i].stillWritten, cases[i].written) << WideToUtf8(verdicts[i].why);
    EXPECT_FALSE(verdicts[i].why.empty());
  }
  // Asking changes nothing.
  EXPECT_EQ(Bytes(recording), "fragments");
  EXPECT_EQ(Bytes(replaced), "a copy from elsewhere");
  EXPECT_EQ(Bytes(held), "being written");
}

// The repair asks the same question just before its first change: a file
// put at the journalled path since is left as it is.
TEST_F(StartChanges, TheRepairLeavesAFileTheJournalDoesNotNameAsItIs) {
  const std::string path = dir + "/2026-12-16__10-00-00-0005.wav";
  Write(path, UnfinishedWav());
  const std::string recorded = RecordingFileIdentity(Utf8ToWide(path));
  fs::rename(path, dir + "/moved-away.wav");
  Write(path, UnfinishedWav());
  const CInterruptedRecording left =
      RecoverInterruptedRecording(CRecordingJournal::Entry{Utf8ToWide(path), recorded, {}});
  EXPECT_TRUE(left.leftAlone);
  EXPECT_EQ(Bytes(path), UnfinishedWav());
  // The file the journal names is repaired where it is named.
  fs::rename(dir + "/moved-away.wav", path);
  const CInterruptedRecording repaired =
      RecoverInterruptedRecording(CRecordingJournal::Entry{Utf8ToWide(path), recorded, {}});
  EXPECT_FALSE(repaired.leftAlone);
  EXPECT_TRUE(repaired.readable);
  EXPECT_EQ(Bytes(path).substr(4, 4), std::string("\x98\x22\x00\x00", 4));  // 36 + 8820
}

}  // namespace
