// A recording process killed the moment its file is made, before any
// audio or even a header is in it: the journal of recordings being
// written named the file before it existed, so the next start finds it,
// and removes it, as it holds no audio. Made before it was named (a kill
// in between), the empty file would be left where nobody knows of it.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "audio/AudioFormatTable.h"
#include "audio/OutputRecorder.h"
#include "base/CodePage.h"
#include "logic/InterruptedRecording.h"
#include "logic/OwnRecordings.h"
#include "logic/RecordingJournal.h"
#include "journaller_helper.h"
#include "recorder_events_helper.h"

namespace {

using namespace std::chrono_literals;

using audio_test::Journaller;

// The kill: as soon as a file exists in `folder`, before the writer puts
// anything in it.
void KillWhenAFileAppears(const std::string& folder) {
  std::thread([folder] {
    for (;;) {
      std::error_code error;
      if (!std::filesystem::is_empty(folder, error) && !error) ::kill(::getpid(), SIGKILL);
    }
  }).detach();
}

[[noreturn]] void RecordUntilKilled(int format, const std::string& folder, const std::string& journalPath) {
  KillWhenAFileAppears(folder);
  CRecordingJournal journal(Utf8ToWide(journalPath));
  Journaller listener(journal);
  COutputRecorder recorder;
  recorder.settings.output_dir = Utf8ToWide(folder);
  recorder.settings.output_format = format;
  // A quality of the format's own (the default, an mp3 bit rate, is no
  // flac level: that encoder would not open, and the file would go again).
  const CAudioFormat table = GetFormatById(format);
  if (!table.options.empty()) recorder.settings.output_quality = table.options.back().value;
  recorder.settings.output_device = 1;
  recorder.settings.output_speaker_name = L"speakers";
  recorder.settings.output_speaker_id = L"speakers";
  recorder.settings.output_call = &listener;
  recorder.Start();
  std::this_thread::sleep_for(10s);
  _exit(3);  // the kill never came
}

TEST(RecordingKillAtStart, AFileKilledAsItIsMadeIsNamedInTheJournalAndRemovedByTheNextStart) {
  // Where the kills were seen: flac, wav, ogg.
  for (const int format : {3, 1, 2}) {
    SCOPED_TRACE(format);
    audio_test::ScratchFolder folder;
    const std::string journalPath = folder.path() + "/open-recordings";
    const std::string recordings = folder.path() + "/out";
    ASSERT_EQ(::mkdir(recordings.c_str(), 0700), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) RecordUntilKilled(format, recordings, journalPath);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << "the recording was not killed: " << status;

    // The kill left the file the writer had just made, with nothing or
    // no more than a header in it.
    std::vector<std::string> left;
    for (const auto& entry : std::filesystem::directory_iterator(recordings)) left.push_back(entry.path().string());
    ASSERT_EQ(left.size(), 1u) << "no file was made";
    struct stat st {};
    ASSERT_EQ(::lstat(left[0].c_str(), &st), 0);
    std::printf("[ figures ] format %d: %lld bytes left by the kill\n", format, static_cast<long long>(st.st_size));

    // The next start: the journal names it, and it is the recorder's own.
    const std::vector<CRecordingJournal::Entry> named = CRecordingJournal(Utf8ToWide(journalPath)).Recorded();
    ASSERT_EQ(named.size(), 1u) << "the journal does not name the file the kill left";
    EXPECT_EQ(WideToUtf8(named[0].path), left[0]);
    EXPECT_EQ(WhyNotOwnRecording(named[0].path, {Utf8ToWide(recordings)}, named[0].file), L"");
    const CInterruptedRecording repaired = RecoverInterruptedRecording(named[0].path);
    EXPECT_TRUE(repaired.removed) << "an empty recording was kept";
    EXPECT_NE(::lstat(left[0].c_str(), &st), 0) << "the empty file is still there";
  }
}

}  // namespace
