// The fixture the recorder's tests share: a recorder writing wav files into
// a scratch folder, its events kept, and a second sound card to mix in.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <memory>

#include "audio/OutputRecorder.h"
#include "support/audio/pulse_tools_helper.h"
#include "recorder_events_helper.h"

namespace audio_test {

class RecorderTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // A second null sink whose monitor, remapped, is a microphone "testmic".
  void AddTestMicrophone();

  ScratchFolder folder;
  EventLog events;
  COutputRecorder recorder;
  std::unique_ptr<ScopedModule> feed, mic;
};

// The moment a recording's time began: when its (last) source opened,
// inside Start. The audio a test hands on is counted from there, so a test
// that times its packets from after Start returned would put them later
// than the recorder does by as long as the rest of Start took, which on a
// loaded machine is more than a pause's slack.
std::chrono::steady_clock::time_point RecordingBegan(const COutputRecorder& recorder);

}  // namespace audio_test
