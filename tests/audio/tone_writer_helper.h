// Writes a sine straight into an open output file, for the tests of the
// file writer and its encoder choices.
#pragma once

#include "audio/OutputFile.h"

namespace audio_test {

// Feeds `seconds` of a `frequency` sine at `level` (the same in both
// channels, 48000 Hz as the mixer delivers it) through a FIFO in the
// encoder's format. Fails the calling test where a frame is refused. With
// `toTheLastSample`, what is left of a whole frame at the end goes too, as
// the short last frame a stop hands the writer. With `framesPerHandOn`
// above 1 the frames go to the file that many at a time (HandToFile), the
// rest at the end.
void WriteTone(COutputFile& file, double seconds, double frequency = 1000, double level = 16000,
               bool toTheLastSample = false, int framesPerHandOn = 1);

}  // namespace audio_test
