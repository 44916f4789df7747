// A recording that cannot go on: no source, a file that cannot be opened,
// a write that fails, the output folder removed; each ends with the error
// the user is shown, and what follows is prompt.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include <unistd.h>

#include "audio/OutputFile.h"
#include "audio/OutputRecorder.h"
#include "base/CodePage.h"
#include "support/audio/decoded_file_helper.h"
#include "support/audio/pulse_tools_helper.h"
#include "recorder_fixture_helper.h"

namespace {

using namespace std::chrono_literals;
using audio_test::DecodeFile;
using audio_test::RecorderTest;

// Starts an mp3 recording into a file that is /dev/full, where every
// write fails with "no space left"; its path in `path`.
void StartIntoAFullDevice(COutputRecorder& recorder, const audio_test::ScratchFolder& folder, std::string* path) {
  *path = folder.path() + "/full.mp3";
  ASSERT_EQ(symlink("/dev/full", path->c_str()), 0);
  recorder.settings.output_format = 0;
  recorder.settings.output_file = Utf8ToWide(*path);
  recorder.Start();
}

TEST_F(RecorderTest, NoSourceAtAllEndsAtOnceWithAnError) {
  recorder.settings.output_device = 0;
  recorder.settings.output_mic_name = L"";
  recorder.Start();
  ASSERT_TRUE(events.WaitFor(2, 5s));
  const auto all = events.Events();
  ASSERT_EQ(all.size(), 1u);
  EXPECT_EQ(all[0].code, kOutputNoStream);
  EXPECT_EQ(all[0].text, kTextNoSource);
  EXPECT_TRUE(all[0].path.empty());
  EXPECT_TRUE(folder.Files().empty());
  EXPECT_EQ(recorder.GetState(), 0u);
}

// Both sources asked for, one of them not there: the recording goes on
// with the other and says so with its end, where its user is told how it
// went. With both there it has nothing to say of its sources (a gap a
// loaded server left is told after, in its own words).
TEST_F(RecorderTest, ARecordingWithoutASourceItWasAskedForSaysSoWithItsEnd) {
  struct Case {
    const char* name;
    const wchar_t* speaker;
    const wchar_t* mic;
    const wchar_t* said;
  };
  for (const Case& c : {Case{"no microphone", L"speakers", L"no_such_source", kTextWithoutMicrophone},
                        Case{"no system sound", L"no_such_sink", L"microphone", kTextWithoutSystemSound},
                        Case{"both there", L"speakers", L"microphone", L""}}) {
    SCOPED_TRACE(c.name);
    events.Clear();
    recorder.settings.output_device = 2;
    recorder.settings.output_speaker_name = recorder.settings.output_speaker_id = c.speaker;
    recorder.settings.output_mic_name = recorder.settings.output_mic_id = c.mic;
    recorder.Start();
    ASSERT_TRUE(events.WaitFor(COutputCallInfo::kFileOpened, 5s)) << "the recording did not go on";
    // Stopped before any audio came, the take leaves no file and says so
    // instead (a loaded server can take that long to send a new capture's
    // first audio).
    ASSERT_TRUE(audio_test::WaitUntil([&] { return recorder.GetWrittenMs() > 0; }, 10s)) << "no audio was written";
    recorder.Stop();
    ASSERT_TRUE(events.WaitFor(COutputCallInfo::kRecordingEnded, 5s));
    for (const COutputCallInfo& e : events.Events()) {
      if (e.type != COutputCallInfo::kRecordingEnded) continue;
      EXPECT_EQ(e.code, 0);
      EXPECT_EQ(audio_test::WithoutToldGaps(e.note), c.said) << "the whole note: " << WideToUtf8(e.note);
    }
  }
}

TEST_F(RecorderTest, AFirstFileThatCannotBeOpenedEndsTheRecording) {
  recorder.settings.output_file = Utf8ToWide(folder.path() + "/take.xyz");
  recorder.Start();
  ASSERT_TRUE(events.WaitFor(2, 5s));
  const auto all = events.Events();
  ASSERT_EQ(events.Types(), (std::vector<int>{16, 2}));
  EXPECT_EQ(all[0].code, kOutputNoContainer);
  EXPECT_EQ(all[1].code, kOutputNoContainer);
  EXPECT_EQ(all[1].text, L"无法创建文件格式。");
  EXPECT_TRUE(all[1].path.empty());
  EXPECT_TRUE(folder.Files().empty());
}

TEST_F(RecorderTest, AFailedWriteEndsTheRecordingWithAnErrorNotSuccess) {
  audio_test::TonePlayer tone("speakers", 1000, 0.4);
  std::string full;
  ASSERT_NO_FATAL_FAILURE(StartIntoAFullDevice(recorder, folder, &full));
  ASSERT_TRUE(events.WaitFor(2, 10s)) << "the recording did not end by itself";
  const auto all = events.Events();
  ASSERT_EQ(events.Types(), (std::vector<int>{16, 8, 2}));
  EXPECT_EQ(all[0].code, 0);
  EXPECT_EQ(all[2].code, kOutputDiskFull);  // the device answers "no space left"
  EXPECT_EQ(all[2].text, L"磁盘空间不足。");
  EXPECT_EQ(all[2].path, Utf8ToWide(full));
}

// A recording that ended by itself has closed its sources: what follows
// (the stop that joins its worker, the next start) does not wait for audio
// from devices that are gone, which took the catch-up time, over 3 s.
TEST_F(RecorderTest, AfterAFailedRecordingTheNextStopAndStartArePrompt) {
  audio_test::TonePlayer tone("speakers", 1000, 0.4);
  std::string full;
  ASSERT_NO_FATAL_FAILURE(StartIntoAFullDevice(recorder, folder, &full));
  ASSERT_TRUE(events.WaitFor(2, 10s)) << "the recording did not end by itself";
  ASSERT_NE(events.Events().back().code, 0);

  // Joining a finished worker takes no time; a loaded machine may still
  // hold the thread back a little.
  auto began = std::chrono::steady_clock::now();
  recorder.Stop();
  EXPECT_LT(std::chrono::steady_clock::now() - began, 1500ms);

  recorder.settings.output_format = 1;
  recorder.settings.output_file = Utf8ToWide(folder.path() + "/next.wav");
  began = std::chrono::steady_clock::now();
  recorder.Start();
  // Opening the device on a loaded machine takes up to a second or so.
  EXPECT_LT(std::chrono::steady_clock::now() - began, 2500ms);
  std::this_thread::sleep_for(1000ms);
  recorder.Stop();
  const auto d = DecodeFile(WideToUtf8(recorder.settings.output_file));
  ASSERT_TRUE(d.ok) << d.error;
  EXPECT_GT(d.duration, 0.7);
}

// The output folder removed while it records: the recording ends with the
// error the user is shown, and the file it was writing, which had lost its
// name with the folder, is put back where it was, whole.
TEST_F(RecorderTest, AnOutputFolderRemovedWhileRecordingEndsItAndTheFileIsPutBack) {
  audio_test::TonePlayer tone("speakers", 1000, 0.4);
  for (const int format : {1, 5}) {  // wav, m4a
    SCOPED_TRACE(format);
    audio_test::EventLog log;
    const std::string output = folder.path() + "/removed" + std::to_string(format);
    recorder.settings.output_format = format;
    recorder.settings.output_dir = Utf8ToWide(output);
    recorder.settings.output_call = &log;
    recorder.Start();
    ASSERT_TRUE(log.WaitFor(16, 5s));
    ASSERT_TRUE(audio_test::WaitUntil([&] { return recorder.GetElapsedMs() >= 1500; }, 10s));
    std::filesystem::remove_all(output);
    ASSERT_TRUE(log.WaitFor(2, 10s)) << "the recording went on into a file without a name";
    recorder.Stop();

    const auto all = log.Events();
    ASSERT_EQ(log.Types(), (std::vector<int>{16, 8, 2}));
    EXPECT_EQ(all[1].code, 0);
    EXPECT_EQ(all[2].code, kOutputFolderRemoved);
    EXPECT_EQ(all[2].text, L"输出目录已被删除，录制已停止。");
    const auto d = DecodeFile(WideToUtf8(all[1].path));
    ASSERT_TRUE(d.ok) << d.error;
    EXPECT_GT(d.duration, 1.3);
  }
}

}  // namespace
