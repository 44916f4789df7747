// The checkers other programs bring, run on a recorded file: what a player
// or an editor that is not FFmpeg-based would make of it.
#pragma once

#include <string>

namespace audio_test {

struct CheckerVerdict {
  bool ok = false;
  std::string said;  // the checker's complaint, or its report when ok
};

// FFmpeg decoding the whole file: nothing on its error level.
CheckerVerdict FfmpegDecodesCleanly(const std::string& path);
// The checker of the file's own format where Debian has one: mp3val for
// mp3 (no warning), ogginfo for ogg, flac -t for flac; ok for the others.
CheckerVerdict FormatCheckerAccepts(const std::string& path);
// The length mediainfo reads from the file's headers, in seconds; -1 when
// it gives none.
double MediaInfoSeconds(const std::string& path);

}  // namespace audio_test
