// A recording whose writing was cut short (the program killed or crashed):
// what can be put right in its header, and how much audio it really holds.
#pragma once

#include <cstdint>
#include <string>

#include "logic/RecordingJournal.h"

struct CInterruptedRecording {
  bool readable = false;  // opens as media with an audio stream
  double seconds = 0.0;   // the audio its packets hold
  uint64_t bytes = 0;     // the file's size after the repair
  // It held no audio (killed before any reached it) and was removed: a
  // file that no player opens is no recording to list.
  bool removed = false;
  // The start may not change it (MayStartChange, FileWriters.h): another
  // process writes it (holds it open for writing, or it still grows), or
  // it is no longer the file the journal names. Nothing was changed or
  // measured, and it is not to be listed now; `removed` is set as well,
  // for callers that only ask that.
  bool leftAlone = false;
  // What a repair could not write (a read-only mount, a file made
  // read-only, a failing disk); empty when every write was made. Such a
  // recording is neither removed nor to be listed: its header is still
  // unfinished, and a later start that can write it repairs it.
  std::wstring unrepaired;
};

// Repairs the header where the format has one its writer fills in at the
// end (a WAV's sizes, a FLAC's total of samples, an mp3's Info frame, a
// wma's ASF header, an ogg's end-of-stream page), measuring the audio by
// reading every packet: the header of a file that was never closed cannot
// be trusted for its length. A last frame (a FLAC, AC-3, AMR or MPEG audio
// frame, an mp4 fragment, an ogg page, an ASF packet) the kill left
// half written is cut off first, at whatever byte the kill came, so that
// every decoder reads the file to its end. Only fields still holding the
// writer's placeholder are changed: a finished file is left as it is. A file with
// no audio packet in it (killed in the first moments of a recording or of
// a split part: only a header, or not even that) is removed, and the log
// says so; so is one no larger than a header that does not open as media.
// A larger one that does not open is left for the user to look at.
// Nothing is changed where the start may not change the file
// (MayStartChange, FileWriters.h: the journal must name it, and nobody
// write it): it comes back leftAlone. A repair whose writes failed comes
// back `unrepaired`, with why, and the log says so.
CInterruptedRecording RecoverInterruptedRecording(const CRecordingJournal::Entry& named);
// The same for the file now at `path`, which the caller knows for such a
// recording (its journal named the path, and the file there is the one
// it found).
CInterruptedRecording RecoverInterruptedRecording(const std::wstring& path);

// A RIFF WAVE file whose RIFF and data sizes do not match the bytes it
// holds gets sizes that do (the data cut to whole sample frames). One past
// 4 GiB becomes RF64 (64-bit sizes in a ds64 chunk) where its writer kept
// room for them in front, and says so in the log; without that room its
// sizes count the first 4 GiB. True when the file is a WAVE file with sound
// sizes now; false for another format or when it cannot be written.
bool RepairWavSizes(const std::string& path);

// A FLAC file whose STREAMINFO gives no total of samples (0: the writer
// never came to its end) gets the total that `seconds` of its rate make.
// True when the file is FLAC with a total now; false for another format.
bool RepairFlacLength(const std::string& path, double seconds);

// The length of the first audio stream from its packets' time stamps; -1
// when the file does not open as media with audio.
double MeasureAudioSeconds(const std::string& path);
