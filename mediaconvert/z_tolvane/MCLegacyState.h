#pragma once
// What the file-by-file transcoder keeps from one input to the next: the
// output file and the sound and picture translators whose running times
// carry the timeline on.

#include <cstdint>

#include "z_tolvane/FFmpegFile.h"
#include "z_tolvane/TranslateAudio.h"
#include "z_tolvane/TranslateSubtitle.h"
#include "z_tolvane/TranslateVideo.h"

// A picture range of one input: [start, end) in the picture stream's own
// time (its start time subtracted), placed `offset` encoder ticks into the
// output.
struct MCLegacyRange {
  int64_t start = 0;
  int64_t end = 0;
  int64_t offset = 0;
};

struct MCLegacyState {
  FFmpegFile output;
  TranslateAudio audio;
  TranslateVideo video;
  TranslateSubtitle subtitle;
};
