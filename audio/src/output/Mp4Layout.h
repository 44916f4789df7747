// The layout of the mp4 family's files (m4a, m4r). While recording they are
// written in fragments, each with its own index, so a file cut off at any
// moment (the process killed, the power gone) plays up to its last
// fragment; an index written only at the end would leave nothing playable.
// A file closed normally is then rewritten in the usual layout, one index
// at the front, which every player reads.
#pragma once

#include <functional>
#include <string>

extern "C" {
#include <libavformat/avformat.h>
}

// Audio held in memory before it reaches the file as a fragment: what a
// kill loses at most, besides the encoder's own delay. Half a second keeps
// that near the other formats' loss for a few hundred bytes of index a
// second (the finished file is rewritten without fragments).
constexpr int64_t kMp4FragmentMicroseconds = 500000;

// True for the muxers written in fragments while recording.
bool IsFragmentedWhileRecording(const AVOutputFormat* format);

// The length of an ogg page while recording.
constexpr int64_t kOggPageMicroseconds = 100000;

// The muxer options of a recording's header in `format`: fragments for the
// mp4 family, short pages for ogg, room for RF64 sizes in a WAV, nothing
// for the others. The caller frees the dictionary.
AVDictionary* RecordingMuxerOptions(const AVOutputFormat* format);

// Rewrites the finished fragmented file open at `recordingFd` (named
// `path`) in the usual layout with the same muxer: into a hidden file made
// anew beside it (".<stem>.rewrite-<random>.<ext>"), which then takes its
// place. Only while `path` still names that very file: what someone else
// put in its place is neither read nor replaced. 0, or the FFmpeg error,
// with its step (or why the recording was left) in `error`; on failure the
// recording stays as it was and nothing else is left behind. The rewrite's
// descriptor, when `rewrittenFd` is given, is handed over there on success
// (the caller's to close): the file that now has the name. `beforeRename`,
// when given, learns the rewrite's device and inode just before it takes
// the name (the journal of recordings being written notes them: a kill
// after the rename must not leave a file it does not know).
int RewriteInPlainLayout(const std::string& path, int recordingFd, const AVOutputFormat* format, std::string* error,
                         int* rewrittenFd = nullptr,
                         const std::function<void(uint64_t device, uint64_t inode)>& beforeRename = nullptr);
