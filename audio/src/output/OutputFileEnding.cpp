// The end of a recording's file: what a failed write left half-written cut
// off, the encoder drained and the trailer written; then the file given a
// name that holds it when its own was taken away, and a file written in
// fragments rewritten in the layout every player reads.
#include "audio/OutputFile.h"

#include <sys/stat.h>
#include <sys/types.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "../AudioLog.h"
#include "Mp4Layout.h"
#include "RecordingFileGuard.h"
#include "base/CodePage.h"
#include "base/TestGate.h"
#include "recorder-api/OutputCall.h"

namespace {

// Past this length a WAV's 32-bit RIFF size cannot count its bytes, and the
// muxer writes the file as RF64 (see RecordingMuxerOptions).
bool IsRf64Length(const AVOutputFormat* format, int64_t length) {
  return std::strcmp(format->name, "wav") == 0 && length - 8 > int64_t{UINT32_MAX};
}

// Why a recording stayed in fragments, in the program's language (the
// step and the system's words go to the log).
std::wstring WhyKeptInFragments(int error) {
  if (error == AVERROR(ENOSPC) || error == AVERROR(EDQUOT)) return L"磁盘空间不足，未能改写为常规格式。";
  if (error == AVERROR(EACCES) || error == AVERROR(EPERM) || error == AVERROR(EROFS))
    return L"没有在该目录中写入的权限，未能改写为常规格式。";
  return L"未能改写为常规格式。";
}

}  // namespace

void COutputFile::CutPartialWrite() {
  if (!container_->pb || container_->pb->error >= 0 || !guard_->IsOpen()) return;
  // A write failed (the volume filled up): the part of it that reached the
  // file is cut off, so that the file ends after its last whole packet,
  // and the ending is tried from there.
  const off_t end = guard_->CutToWholeEnd();
  if (end >= 0) {
    container_->pb->error = 0;
    avio_seek(container_->pb, end, SEEK_SET);
  }
}

int COutputFile::WriteEnding() {
  CutPartialWrite();
  // A failure of the push has its message already.
  int result = audioSamples_ > 0 ? FillUpShortPart() : 0;
  if (result >= 0 && audioSamples_ > 0) result = PushOutHeldBack();
  if (result >= 0) {
    result = avcodec_send_frame(encoder_, nullptr);
    if (result >= 0) {
      AVPacket* packet = av_packet_alloc();
      result = packet ? DrainPackets(packet) : AVERROR(ENOMEM);
      av_packet_free(&packet);
    } else {
      LogError(L"编码失败：", result);
    }
  }
  const int64_t length = container_->pb ? avio_tell(container_->pb) : 0;
  const int rc = av_write_trailer(container_);
  if (rc < 0 && result >= 0) result = LogError(L"写入文件失败：", rc);
  if (rc >= 0 && IsRf64Length(container_->oformat, length))
    AudioLog("%s holds more than 4 GiB: written as RF64, with 64-bit sizes", systemPath_.c_str());
  return result;
}

int COutputFile::RewriteUnfragmented(const AVOutputFormat* format, std::wstring moved) {
  // Fragments were for a recording cut off; a finished one gets the layout
  // every player reads. Should that fail (a disk too full for a second
  // copy), the fragmented file stays: complete and playable, it is still a
  // good recording, and the message says why it kept that layout. The
  // rewrite takes the name by a rename, a new name in a folder that may be
  // shared: one taken away then sends the recording on as at the close,
  // rewritten there when it was not.
  int result = 0;
  for (int tries = 0; tries < 2 && result >= 0; ++tries) {
    std::string error;
    int rewritten = -1;
    // The journal follows the recording to its rewrite: told of the new
    // file before the rename, and again once it holds the name.
    IOutputCall* call = settings_.output_call;
    const std::wstring named = path_;
    const auto beforeRename = [call, named](uint64_t device, uint64_t inode) {
      if (call) call->OnFileReplacing(named, device, inode, false);
    };
    const int rc = RewriteInPlainLayout(systemPath_, guard_->Descriptor(), format, &error, &rewritten, beforeRename);
    const bool rewrote = rc >= 0;
    if (rewrote) {
      guard_->Adopt(rewritten);
      WaitAtTestGate("QUORVALE_REWRITTEN_GATE");
      struct stat made {};
      if (call && fstat(rewritten, &made) == 0)
        call->OnFileReplacing(named, static_cast<uint64_t>(made.st_dev), static_cast<uint64_t>(made.st_ino), true);
    }
    if (guard_->NameHoldsFile(systemPath_)) {
      if (rewrote) break;
      AudioLog("%s is kept in fragments: %s", systemPath_.c_str(), error.c_str());
      if (moved.empty()) WriteLine(L"文件以分段格式保存：" + WhyKeptInFragments(rc));
      break;
    }
    if (!KeepUnderItsOwnName()) result = FolderWasRemoved() ? kOutputFolderRemoved : kOutputNotKept;
    else moved = GetLastText();
    if (rewrote) break;
  }
  return result;
}

int COutputFile::Close() {
  const bool finished = encoder_ && container_ && headerWritten_;
  int result = finished ? WriteEnding() : 0;
  if (encoder_) avcodec_free_context(&encoder_);
  if (container_) {
    const int rc = avio_closep(&container_->pb);
    if (rc < 0 && result >= 0) result = LogError(L"写入文件失败：", rc);
    // An ending that could not be written whole is cut off too: the
    // file then ends after the last audio it holds whole.
    if (result < 0) guard_->CutToWholeEnd();
    guard_->ReleaseBeyondEnd();
    // Where the recording went when its name was taken away, as told.
    std::wstring moved;
    if (finished && !guard_->NameHoldsFile(systemPath_)) {
      if (KeepUnderItsOwnName()) moved = GetLastText();
      else if (result >= 0) result = FolderWasRemoved() ? kOutputFolderRemoved : kOutputNotKept;
    }
    const AVOutputFormat* format = container_->oformat;
    avformat_free_context(container_);
    if (finished && result >= 0 && IsFragmentedWhileRecording(format) && guard_->IsOpen())
      result = RewriteUnfragmented(format, moved);
    NoteWrittenFile();
    ReleaseFile();
  }
  container_ = nullptr;
  stream_ = nullptr;
  encoder_ = nullptr;
  headerWritten_ = false;
  unhanded_ = false;
  return result;
}
