// A recording process maps only what recording needs: FFmpeg's codec
// library for its encoders, never its filter library (the recorder mixes on
// its own; with the filter library come some thirty more libraries, a
// quarter more start-up and a third more memory). Read from the maps of a
// real recording process while it records, as a recording pays for them.
#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "recorder_events_helper.h"
#include "support/Process.h"

namespace {

using namespace std::chrono_literals;

// The shared libraries process `pid` has mapped, by file name.
std::set<std::string> MappedLibraryNames(pid_t pid) {
  std::ifstream maps("/proc/" + std::to_string(pid) + "/maps");
  std::set<std::string> names;
  std::string line;
  while (std::getline(maps, line)) {
    const size_t slash = line.rfind('/');
    if (slash == std::string::npos) continue;
    const std::string name = line.substr(slash + 1);
    if (name.find(".so") != std::string::npos) names.insert(name);
  }
  return names;
}

bool HasLibrary(const std::set<std::string>& names, const std::string& stem) {
  for (const std::string& name : names)
    if (name.compare(0, stem.size(), stem) == 0) return true;
  return false;
}

TEST(RecorderLibraries, ARecordingProcessNeverMapsTheFilterLibrary) {
  struct Case {
    int format;
    const char* name;
  };
  for (const Case c : {Case{0, "mp3"}, Case{1, "wav"}}) {
    SCOPED_TRACE(c.name);
    audio_test::ScratchFolder folder;
    test_support::Command command;
    // "first": it says "written <ms>" once audio has reached the file, so
    // the writer and its encoder are loaded and running when the maps are
    // read.
    command.args = {RECORDING_PROCESS, std::to_string(c.format), folder.path(), "first"};
    command.out = test_support::Stream::Pipe();
    test_support::Process process(command);
    ASSERT_TRUE(process.Started());
    std::string line;
    bool written = false;
    while (!written && process.ReadLine(line, 20s)) written = line.rfind("written ", 0) == 0;
    ASSERT_TRUE(written) << "the recording did not begin; last line: " << line;

    const std::set<std::string> libraries = MappedLibraryNames(process.Pid());
    process.Kill();
    // What the encoder needs is there: the maps read are a recorder's.
    ASSERT_TRUE(HasLibrary(libraries, "libavcodec.so")) << libraries.size() << " libraries mapped";
    EXPECT_FALSE(HasLibrary(libraries, "libavfilter.so")) << "the recorder loaded FFmpeg's filter library";
    std::printf("[ figures ] %s: %zu shared libraries mapped while recording\n", c.name, libraries.size());
  }
}

}  // namespace
