// Recordings of this program's writer, finished or as a kill leaves them,
// for the tests of what the start does with files it finds, and their
// bytes, to compare a file with its source.
#pragma once

#include <string>

namespace audio_test {

struct RecordingFormat {
  const char* extension;
  int id;
  int quality;
};

// The whole content of the file at `path` (empty where it cannot be read).
std::string FileBytes(const std::string& path);

// A recording of `seconds` of a tone at `path` as the program's writer
// makes it: finished, or as a kill leaves it (a copy taken while it is
// written). Fails the calling test where the writer fails.
void MakeRecording(const std::string& path, const RecordingFormat& format, double seconds, bool finished);

}  // namespace audio_test
