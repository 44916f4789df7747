// The writable formats as a test records them: the program's row for each
// (its id, extension and quality choices), with what a file of it must hold
// when FFmpeg reads it back. Those expectations are written here, apart from
// the program's table, so that a wrong row fails the tests that use them.
#pragma once

#include <set>
#include <string>
#include <vector>

#include "audio/AudioFormatTable.h"

namespace audio_test {

struct WrittenFormat {
  CAudioFormat row;   // the program's
  double quality;     // one of the row's choices
  const char* codec;  // the codec FFmpeg's decoder reports for the file
  int rate;           // the file's sample rate, from a 44100 Hz source
  int channels;       // the file's channels, from a stereo source
  double blur;        // seconds of a tone the codec may blur at its ends
};

// Every writable format of the program's table, each with its expectations.
// Where the program's writable formats and the expectations are not the
// same set, a row's label does not name its extension, or a quality is not
// among the row's choices, the calling test fails (and gets what did match).
std::vector<WrittenFormat> WrittenFormats();

// The extensions of every writable format of the program's table: a test's
// own table of formats is held against it, so that a format added to the
// program and not to the table fails that test.
std::set<std::string> WritableExtensions();

}  // namespace audio_test
