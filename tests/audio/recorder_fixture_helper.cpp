/*
 * Points the recorder at the scratch folder and event log before each test, and afterwards stops
 * it before releasing any microphone modules the test loaded.
 */
#include "recorder_fixture_helper.h"

#include "base/CodePage.h"

namespace audio_test {

void RecorderTest::SetUp() {
  ASSERT_FALSE(folder.path().empty());
  recorder.settings.output_dir = Utf8ToWide(folder.path());
  recorder.settings.output_format = 1;  // wav: exact samples to measure
  recorder.settings.output_device = 1;
  recorder.settings.output_call = &events;
}

void RecorderTest::TearDown() {
  recorder.Stop();
  // Released in reverse order of loading, since this source has the sink's monitor as its master.
  mic.reset();
  feed.reset();
}

void RecorderTest::AddTestMicrophone() {
  feed =
      std::make_unique<ScopedModule>("module-null-sink sink_name=micfeed sink_properties=device.description=micfeed");
  mic = std::make_unique<ScopedModule>(
      "module-remap-source master=micfeed.monitor source_name=testmic "
      "source_properties=device.description=testmic");
  ASSERT_TRUE(feed->Loaded() && mic->Loaded());
  recorder.settings.output_mic_name = L"testmic";
  recorder.settings.output_mic_id = L"testmic";
}

std::chrono::steady_clock::time_point RecordingBegan(const COutputRecorder& recorder) {
  // Counts back from now: with 1500 ms elapsed, the beginning lies 1.5 s ago.
  return std::chrono::steady_clock::now() - std::chrono::milliseconds(recorder.GetElapsedMs());
}

}  // namespace audio_test
