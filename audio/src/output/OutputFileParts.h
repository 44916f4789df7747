// What the writer's files share: the folder and name of a path, and the
// removal of a file claimed for a recording that got nothing written.
#pragma once

#include <string>

extern "C" {
#include <libavcodec/avcodec.h>
}

namespace output_file {

// The folder part of a system path ("." for a bare name).
std::string FolderOf(const std::string& systemPath);
std::wstring FileNameOf(const std::wstring& path);

// Nothing was written into the file claimed for a recording: an empty file
// would only look like one. Only while the name still holds that file: in
// a shared folder it may stand for someone else's by now.
void RemoveClaimedFile(const std::string& systemPath, int fd);

// The last frame of a recording is usually short. An encoder of fixed
// frames that takes no short last frame (mp2, ac3, wma) gets it filled up
// with silence here rather than by FFmpeg, which would then refuse the
// frames of silence that push out what such an encoder still holds (see
// COutputFile::PushOutHeldBack). Null when the frame goes as it is, or on
// no memory, where sending it as it is lets FFmpeg fill it up.
AVFrame* PaddedToFrameSize(const AVCodecContext* encoder, const AVFrame* frame);

}  // namespace output_file
