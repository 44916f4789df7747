// Recordings a run left unfinished that no journal names: a run whose data
// folder could not be written (its volume full) could not note the files
// it was writing, and a kill then left them with the placeholders their
// writer fills in only at the end. The next start finds them in the output
// folders it knows by those placeholders.
#pragma once

#include <string>
#include <vector>

// Whether the file at `path` still holds its writer's placeholders: a WAV
// whose RIFF size was never written, a FLAC whose total of samples is 0,
// an mp3 whose Info frame counts no frames, an ogg without its
// end-of-stream page, an m4a still in the fragments it is recorded in.
// False for a finished file and for any other format.
bool LooksUnfinished(const std::string& path);

// Recordings of this program (OwnRecordings.h) in `folders` that look
// unfinished, not among `known` and not held open by this process (this
// run's own, perhaps still being written).
std::vector<std::wstring> UnfinishedRecordingsIn(const std::vector<std::wstring>& folders,
                                                 const std::vector<std::wstring>& known);
