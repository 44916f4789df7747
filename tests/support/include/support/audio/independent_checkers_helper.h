// What players other than FFmpeg make of a recording: the checkers Debian
// packages (mp3val, ogginfo, flac -t, mediainfo) and a strict decode by the
// ffmpeg command, each picked by the file's extension.
#pragma once

#include <string>

namespace audio_test {

// Every independent checker's verdict on one recorded file at once.
struct ToolsVerdict {
  bool accepted = false;
  std::string report;           // what the checkers said, for a failure message
  double mediainfoSeconds = 0;  // the length mediainfo reads from the file
};

ToolsVerdict CheckWithIndependentTools(const std::string& path);

}  // namespace audio_test
