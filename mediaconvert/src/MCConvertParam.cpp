/*
 * Fills an error record from an FFmpeg error code and copies one set of conversion settings onto
 * another, field by field.
 */
#include "mediaconvert/MCConvertParam.h"

#include <algorithm>

void MCErrorInfo::SetError(int errorCode, const char* functionName) {
  // One byte more than av_strerror is told of, so the text ends in a zero whatever it writes.
  char text[65] = {0};
  av_strerror(errorCode, text, 64);
  code = errorCode;
  message = text;
  function = functionName ? functionName : "";
}

// The copy is written out by hand, so a field added to the class must be added here too, or the
// target keeps its old value. Assigning an object to itself changes nothing.
void MCConvertParam::Assign(const MCConvertParam& o) {
  if (this == &o) return;
  format = o.format;
  outputDescriptor = o.outputDescriptor;
  hwEncode = o.hwEncode;
  keepVideo = o.keepVideo;
  keepAudio = o.keepAudio;
  keepSubtitle = o.keepSubtitle;
  copyWhenSame = o.copyWhenSame;
  videoBitRate = o.videoBitRate;
  videoQuality = o.videoQuality;
  width = o.width;
  height = o.height;
  legacyKeepAspect = o.legacyKeepAspect;
  overlayPath = o.overlayPath;
  flacLevel = o.flacLevel;
  vorbisQuality = o.vorbisQuality;
  audioBitRate = o.audioBitRate;
  sampleRate = o.sampleRate;
  channels = o.channels;
  legacyWatermark = o.legacyWatermark;
  legacyWatermarkPath = o.legacyWatermarkPath;
  videoBitRateFactor = o.videoBitRateFactor;
  frameRateFactor = o.frameRateFactor;
  ranges = o.ranges;
  legacyRanges = o.legacyRanges;
  tags.Assign(o.tags);
  legacyContext = o.legacyContext;
  secondInputPath = o.secondInputPath;
  stream = o.stream;
  progressInterval = o.progressInterval;
  title = o.title;
  stopOnCopyError = o.stopOnCopyError;
  fixTimestamps = o.fixTimestamps;
  std::copy(std::begin(o.codecIds), std::end(o.codecIds), std::begin(codecIds));
  videoOptions = o.videoOptions;
  audioOptions = o.audioOptions;
}
