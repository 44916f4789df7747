// Recordings copied into an output folder by a writer that opens the file,
// appends a chunk, closes it and pauses (2 s or 5 s) before the next, as a
// copy from another machine into a shared folder or a download resumed per
// chunk looks from here: no descriptor open between writes, nothing that
// grows for seconds. The program's own finished recordings and recordings
// another home left unfinished (killed there; no journal here names them)
// come in that way while the store's start-up scan runs, as the window has
// it run (the scan, the removal of rewrites left, the repair, the listing),
// during each pause and twice after the copy. Every copied file ends byte
// for byte as its source and is never listed; a recording this home's
// journal names, left unfinished in the same folder, is repaired and
// listed once.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "audio/OutputFile.h"
#include "base/CodePage.h"
#include "logic/DataFiles.h"
#include "logic/InterruptedRecording.h"
#include "logic/OwnRecordings.h"
#include "logic/RecordFileStore.h"
#include "logic/UnfinishedRecordings.h"
#include "recorder_events_helper.h"
#include "support/audio/decoded_file_helper.h"
#include "recording_copies_helper.h"
#include "tone_writer_helper.h"

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

using Format = audio_test::RecordingFormat;
using audio_test::MakeRecording;
const Format kFormats[] = {{"ogg", 2, 6}, {"m4a", 5, 128}, {"flac", 3, 5}, {"mp3", 0, 128}, {"wav", 1, 0}};

std::string Bytes(const std::string& path) { return audio_test::FileBytes(path); }

struct Copied {
  std::string from, to;
};

// The copier: `chunks` rounds; in each, every file is opened (made
// exclusively the first time), gets its next part appended, and is closed.
// After each round it tells `report`, then pauses. Ends with 0 once every
// file is whole.
[[noreturn]] void CopyInPausedChunks(const std::vector<Copied>& copies, int chunks, std::chrono::milliseconds pause,
                                     int report) {
  std::vector<std::string> bytes;
  for (const Copied& copy : copies) bytes.push_back(Bytes(copy.from));
  for (int round = 0; round < chunks; ++round) {
    for (size_t i = 0; i < copies.size(); ++i) {
      const size_t part = (bytes[i].size() + static_cast<size_t>(chunks) - 1) / static_cast<size_t>(chunks);
      const size_t at = std::min(bytes[i].size(), part * static_cast<size_t>(round));
      const size_t count = std::min(part, bytes[i].size() - at);
      const int flags = O_WRONLY | O_CLOEXEC | (round == 0 ? O_CREAT | O_EXCL : O_APPEND);
      const int fd = open(copies[i].to.c_str(), flags, 0600);
      if (fd < 0 || write(fd, bytes[i].data() + at, count) != static_cast<ssize_t>(count)) _exit(2);
      if (close(fd) != 0) _exit(3);
    }
    if (write(report, "r", 1) != 1) _exit(4);
    if (round + 1 < chunks) std::this_thread::sleep_for(pause);
  }
  _exit(0);
}

class PausedCopy : public ::testing::TestWithParam<int> {
 protected:
  void SetUp() override {
    data = scratch.path() + "/data";
    out = scratch.path() + "/out";
    backup = scratch.path() + "/backup";
    otherHome = scratch.path() + "/other-home";
    for (const std::string& folder : {data, out, backup, otherHome}) ASSERT_EQ(mkdir(folder.c_str(), 0700), 0);
    ASSERT_EQ(mkdir((data + "/Quorvale").c_str(), 0700), 0);
    const char* before = std::getenv("XDG_DATA_HOME");
    if (before) previous = before;
    setenv("XDG_DATA_HOME", data.c_str(), 1);
  }
  void TearDown() override {
    if (previous.empty()) unsetenv("XDG_DATA_HOME");
    else setenv("XDG_DATA_HOME", previous.c_str(), 1);
  }

  // A start as the window makes it: the scan, the rewrites left removed,
  // each recording found repaired and listed, the list saved and the
  // listed ones out of the journal. The paths it listed.
  std::vector<std::string> Start() {
    CRecordFileStore store(CRecordFileStore::Load::kNow);
    store.SetOutputFolders({Utf8ToWide(out)});
    const std::vector<CRecordingJournal::Entry> found = store.InterruptedEntries(store.Journal().Recorded());
    RemoveLeftRewrites(found);
    std::vector<std::string> listed;
    std::vector<std::wstring> done;
    for (const CRecordingJournal::Entry& entry : found) {
      const CInterruptedRecording repaired = RecoverInterruptedRecording(entry);
      if (!repaired.leftAlone) done.push_back(entry.path);
      if (repaired.removed || store.Lists(entry.path)) continue;
      CRecordFileInfo info;
      info.FilePath = entry.path.c_str();
      store.m_records.insert(store.m_records.begin(), info);
      listed.push_back(WideToUtf8(entry.path));
    }
    EXPECT_TRUE(store.SaveToDb());
    store.ForgetListed(done);
    ++starts;
    return listed;
  }

  audio_test::ScratchFolder scratch;
  std::string data, out, backup, otherHome, previous;
  int starts = 0;
};

TEST_P(PausedCopy, FilesNoJournalNamesAreLeftByteForByteAndNeverListed) {
  const std::chrono::milliseconds pause = std::chrono::seconds(GetParam());
  // About ten seconds of copying either way.
  const int chunks = GetParam() <= 2 ? 6 : 3;
  std::vector<Copied> copies;
  int n = 0;
  for (const Format& format : kFormats) {
    const std::string name = "2026-12-16__09-00-0" + std::to_string(n++) + "-0001." + format.extension;
    copies.push_back({backup + "/" + name, out + "/" + name});
    MakeRecording(copies.back().from, format, 4.0, true);
  }
  for (const Format& format : kFormats) {
    const std::string name = "2026-12-16__09-00-0" + std::to_string(n++) + "-0002." + format.extension;
    copies.push_back({otherHome + "/" + name, out + "/" + name});
    MakeRecording(copies.back().from, format, 4.0, false);
    // What a scan that judged by bytes and quiet would take for one of
    // this program's recordings cut short.
    EXPECT_TRUE(LooksUnfinished(copies.back().from) && WrittenByThisProgram(copies.back().from)) << name;
  }
  // This home's own recording a kill cut short, named in its journal.
  const std::string journalled = out + "/2026-12-16__08-59-59-0001.ogg";
  MakeRecording(journalled, kFormats[0], 2.0, false);
  if (HasFailure()) return;
  {
    CRecordFileStore store(CRecordFileStore::Load::kNow);
    ASSERT_TRUE(store.Journal().Add(Utf8ToWide(journalled)));
  }

  int report[2];
  ASSERT_EQ(pipe2(report, O_CLOEXEC), 0);
  const pid_t copier = fork();
  ASSERT_GE(copier, 0);
  if (copier == 0) {
    close(report[0]);
    CopyInPausedChunks(copies, chunks, pause, report[1]);
  }
  close(report[1]);
  std::vector<std::string> listedWhileCopied;
  // A start in each pause, right after the copier's round.
  char byte = 0;
  while (read(report[0], &byte, 1) == 1) {
    for (const std::string& path : Start()) listedWhileCopied.push_back(path);
  }
  close(report[0]);
  int status = 0;
  ASSERT_EQ(waitpid(copier, &status, 0), copier);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the copier: " << status;
  const int whileCopied = starts;
  // Twice more once every copy is whole.
  std::vector<std::string> listedAfter = Start();
  for (const std::string& path : Start()) listedAfter.push_back(path);
  std::printf("[ figures ] %d starts while %zu files came in %d chunks %d s apart, %d after\n", whileCopied,
              copies.size(), chunks, GetParam(), starts - whileCopied);

  EXPECT_EQ(listedWhileCopied, std::vector<std::string>{journalled}) << "listed once, at the first start";
  EXPECT_EQ(listedAfter, std::vector<std::string>{});
  for (const Copied& copy : copies) {
    SCOPED_TRACE(copy.to);
    EXPECT_TRUE(Bytes(copy.to) == Bytes(copy.from))
        << "changed: " << fs::file_size(copy.to) << " bytes, " << fs::file_size(copy.from) << " copied";
  }
  EXPECT_FALSE(LooksUnfinished(journalled)) << "the journalled recording was not repaired";
  const audio_test::DecodedFile d = audio_test::DecodeFile(journalled);
  ASSERT_TRUE(d.ok) << d.error;
  EXPECT_GT(d.duration, 1.5);
  EXPECT_TRUE(CRecordingJournal(GetOpenRecordingsPath()).Entries().empty());
}

INSTANTIATE_TEST_SUITE_P(Pauses, PausedCopy, ::testing::Values(2, 5),
                         [](const auto& info) { return "Every" + std::to_string(info.param) + "s"; });

}  // namespace
