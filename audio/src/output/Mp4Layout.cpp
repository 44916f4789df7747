#include "Mp4Layout.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

extern "C" {
#include <libavutil/error.h>
}

#include "base/ExclusiveFile.h"
#include "base/FileReplacement.h"
#include "base/TestGate.h"

namespace {

std::string ErrorText(const char* step, int error) {
  char text[AV_ERROR_MAX_STRING_SIZE] = {0};
  av_strerror(error, text, sizeof text);
  return std::string(step) + ": " + text;
}

// The recording held open at `fd` when it is still the kind of file the
// rewrite takes: a regular file of this user. A descriptor of its own on
// it, or -1 with the reason in `why`.
int OwnRecording(int fd, struct stat* info, std::string* why) {
  if (fd < 0 || fstat(fd, info) != 0 || !S_ISREG(info->st_mode) || info->st_uid != geteuid()) {
    *why = "it is no regular file of this user";
    return -1;
  }
  const int own = fcntl(fd, F_DUPFD_CLOEXEC, 0);
  if (own < 0) *why = std::strerror(errno);
  return own;
}

struct Descriptors {
  int source = -1;
  int rewrite = -1;
  ~Descriptors() {
    if (source >= 0) close(source);
    if (rewrite >= 0) close(rewrite);
  }
};

struct Rewrite {
  AVFormatContext* in = nullptr;
  AVFormatContext* out = nullptr;
  ~Rewrite() {
    avformat_close_input(&in);
    if (out) {
      avio_closep(&out->pb);
      avformat_free_context(out);
    }
  }
};

}  // namespace

bool IsFragmentedWhileRecording(const AVOutputFormat* format) {
  return format && (std::strcmp(format->name, "mp4") == 0 || std::strcmp(format->name, "ipod") == 0);
}

AVDictionary* RecordingMuxerOptions(const AVOutputFormat* format) {
  AVDictionary* options = nullptr;
  if (format && std::strcmp(format->name, "wav") == 0) {
    // A RIFF file counts its sizes in 32 bits: past 4 GiB of audio the
    // end would be cut for every reader. Room for the 64-bit sizes of
    // RF64 is kept in front (a JUNK chunk, which RIFF readers skip), and
    // only a file that outgrows 4 GiB turns into RF64 at its end, or at
    // the start after a kill; a shorter one stays a plain RIFF file.
    av_dict_set(&options, "rf64", "auto", 0);
    return options;
  }
  if (format && std::strcmp(format->name, "ogg") == 0) {
    // A page a tenth of a second long rather than a whole second: a page
    // reaches the file only once the next one is closed, so a kill loses
    // what those hold, as little as the other formats lose.
    av_dict_set_int(&options, "page_duration", kOggPageMicroseconds, 0);
    return options;
  }
  if (!IsFragmentedWhileRecording(format)) return options;
  // An empty index and one fragment a second, each complete with its own
  // index and its offsets from its own start. The index waits for the
  // first fragment: only then is the encoder's delay (AAC's priming) known,
  // and its edit list tells players to skip the priming, in a file cut off
  // as much as in the rewrite, which reads the delay back from it.
  av_dict_set(&options, "movflags", "empty_moov+delay_moov+default_base_moof", 0);
  av_dict_set_int(&options, "frag_duration", kMp4FragmentMicroseconds, 0);
  return options;
}

int RewriteInPlainLayout(const std::string& path, int recordingFd, const AVOutputFormat* format, std::string* error,
                         int* rewrittenFd, const std::function<void(uint64_t device, uint64_t inode)>& beforeRename) {
  // The folder may be shared: someone else may have put a link or a file
  // of his in the recording's place, or under any name beside it. Neither
  // is read, written or replaced: the recording is read through the
  // descriptor it was written with, the rewrite goes to a file made anew,
  // and takes the name only while that still holds the recording.
  Descriptors fds;
  struct stat recording {};
  std::string why;
  fds.source = OwnRecording(recordingFd, &recording, &why);
  if (fds.source < 0) {
    *error = "the recording is left as it is, " + why;
    return AVERROR(EPERM);
  }
  std::string target;
  fds.rewrite = CreateExclusiveTemporary(path, ".rewrite-", &target);
  if (fds.rewrite < 0) {
    const int rc = AVERROR(errno);
    *error = ErrorText("making the rewrite's file", rc);
    return rc;
  }
  const std::string sourceName = base::DescriptorPath(fds.source);
  const std::string rewriteName = base::DescriptorPath(fds.rewrite);
  int rc = 0;
  {
    Rewrite r;
    rc = avformat_open_input(&r.in, sourceName.c_str(), nullptr, nullptr);
    if (rc < 0) {
      *error = ErrorText("reading the recording back", rc);
    } else {
      rc = avformat_find_stream_info(r.in, nullptr);
      if (rc >= 0) rc = avformat_alloc_output_context2(&r.out, format, nullptr, rewriteName.c_str());
      if (rc < 0 || !r.out) {
        rc = rc < 0 ? rc : AVERROR(ENOMEM);
        *error = ErrorText("preparing the rewrite", rc);
      }
    }
    if (rc >= 0) {
      av_dict_copy(&r.out->metadata, r.in->metadata, 0);
      for (unsigned i = 0; i < r.in->nb_streams && rc >= 0; ++i) {
        AVStream* stream = avformat_new_stream(r.out, nullptr);
        rc = stream ? avcodec_parameters_copy(stream->codecpar, r.in->streams[i]->codecpar) : AVERROR(ENOMEM);
        if (rc >= 0) {
          stream->codecpar->codec_tag = 0;
          stream->time_base = r.in->streams[i]->time_base;
          av_dict_copy(&stream->metadata, r.in->streams[i]->metadata, 0);
        }
      }
      if (rc >= 0) rc = avio_open(&r.out->pb, rewriteName.c_str(), AVIO_FLAG_WRITE);
      if (rc >= 0) {
        // The index at the front, as players that read from the start
        // (and streams) want it. The priming keeps its negative times,
        // from which the muxer writes the edit list that skips it.
        r.out->avoid_negative_ts = AVFMT_AVOID_NEG_TS_DISABLED;
        AVDictionary* options = nullptr;
        av_dict_set(&options, "movflags", "faststart", 0);
        rc = avformat_write_header(r.out, &options);
        av_dict_free(&options);
      }
      AVPacket* packet = av_packet_alloc();
      if (!packet && rc >= 0) rc = AVERROR(ENOMEM);
      while (rc >= 0) {
        const int read = av_read_frame(r.in, packet);
        if (read == AVERROR_EOF) break;
        if (read < 0) {
          rc = read;
          break;
        }
        AVStream* from = r.in->streams[packet->stream_index];
        AVStream* to = r.out->streams[packet->stream_index];
        av_packet_rescale_ts(packet, from->time_base, to->time_base);
        packet->pos = -1;
        rc = av_interleaved_write_frame(r.out, packet);
        av_packet_unref(packet);
      }
      av_packet_free(&packet);
      if (rc >= 0) rc = av_write_trailer(r.out);
      if (rc >= 0 && r.out->pb) rc = avio_closep(&r.out->pb);
      if (rc < 0) *error = ErrorText("rewriting the recording", rc);
    }
  }
  // Made private; the recording keeps the mode it was written with.
  if (rc >= 0 && fchmod(fds.rewrite, recording.st_mode & 07777) != 0) {
    rc = AVERROR(errno);
    *error = ErrorText("giving the rewrite the recording's mode", rc);
  }
  struct stat made {};
  if (rc >= 0 && fstat(fds.rewrite, &made) != 0) {
    rc = AVERROR(errno);
    *error = ErrorText("reading back the rewrite's file", rc);
  }
  if (rc >= 0) {
    if (beforeRename) beforeRename(static_cast<uint64_t>(made.st_dev), static_cast<uint64_t>(made.st_ino));
    WaitAtTestGate("QUORVALE_REWRITE_GATE");
    const int failure = base::ReplaceStillSameFile(target, made, path, recording);
    if (failure == ESTALE) {
      rc = AVERROR(EPERM);
      *error = "the recording is left as it is, its name now stands for something else";
    } else if (failure != 0) {
      rc = AVERROR(failure);
      *error = ErrorText("replacing the recording with its rewrite", rc);
    }
  }
  // Only the file made here, should its name meanwhile stand for
  // something else.
  struct stat named {};
  if (rc < 0 && fstat(fds.rewrite, &made) == 0 && lstat(target.c_str(), &named) == 0 && made.st_dev == named.st_dev &&
      made.st_ino == named.st_ino)
    unlink(target.c_str());
  if (rc < 0) return rc;
  if (rewrittenFd) {
    *rewrittenFd = fds.rewrite;
    fds.rewrite = -1;
  }
  return 0;
}
