// Files in the output folders that look like recordings left unfinished
// and that no journal names: a copy of a recording coming in from
// elsewhere (between two of its writes), another program's file, a
// recording of another home, or one a run whose data folder could not be
// written could not note. Nothing tells these apart by their bytes or
// their quiet, so the start only names them in its log and changes none of
// them (MayStartChange, FileWriters.h); these are the questions it asks.
#pragma once

#include <string>
#include <vector>

// Whether the file at `path` still holds its writer's placeholders: a WAV
// whose RIFF size was never written, a FLAC whose total of samples is 0,
// an mp3 whose Info frame counts no frames, an ogg without its
// end-of-stream page, an m4a still in the fragments it is recorded in.
// False for a finished file and for any other format.
bool LooksUnfinished(const std::string& path);

// Whether the file's own bytes show that the recorder wrote it: the header
// its writer leaves (FFmpeg's muxer named in it, and the form the recorder's
// options give: a WAV's room for RF64 sizes, an ogg's pages of a tenth of a
// second, an m4a's index in front announcing fragments). Another program's
// file of the recordings' name form (a WAV writer's first header, an m4a
// whose index comes at its end, a copy of one) is not the recorder's.
bool WrittenByThisProgram(const std::string& path);

// Recordings of this program (OwnRecordings.h) in `folders` that look
// unfinished, whose bytes show the recorder wrote them, not among `known`
// and not held open by this process (this run's own, perhaps still being
// written), and that no other process writes now
// (LeaveAloneThoseStillWritten), judged by their bytes once more
// (StillUnfinished). Only found: reading them changes nothing.
std::vector<std::wstring> UnfinishedRecordingsIn(const std::vector<std::wstring>& folders,
                                                 const std::vector<std::wstring>& known);
// The same, before the question of who writes them.
std::vector<std::wstring> UnfinishedCandidatesIn(const std::vector<std::wstring>& folders,
                                                 const std::vector<std::wstring>& known);
// The paths nobody writes (FileWriters.h), in their order; each of the
// others is named in the log, with why it is left as it is.
std::vector<std::wstring> LeaveAloneThoseStillWritten(const std::vector<std::wstring>& paths);
// Of candidates that nobody writes now, those whose bytes, read again,
// still look unfinished and the recorder's, in their order. The scan read
// them before it asked who writes them: a writer that ended in between
// (its end page, its sizes, its rewrite put in place) left a whole file,
// which is no recording cut short, neither listed nor changed. The others
// are named in the log.
std::vector<std::wstring> StillUnfinished(const std::vector<std::wstring>& quiet);
