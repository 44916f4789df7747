/*
 * Cuts a conversion down to chosen time ranges by rewriting the state machine's previous and
 * current states in StatePrepare. CutHook joins its ranges into one output: NextRange seeks and
 * resets decoders and converters, OnDecoded drops what lies outside the range, and OnItemToEncoder
 * moves the rest onto the output's time line. SegMentHook writes one output per range, giving each
 * run a fresh CutHook with a single range. Times are in microseconds; rangeStart_ and rangeEnd_
 * count from the input's start time, while ranges_ does not.
 */
#include <chrono>
#include <cstdio>
#include <limits>
#include <thread>

#include "MCHookSteps.h"
#include "base/CodePage.h"
#include "base/FileNaming.h"
#include "mediaconvert/MCJobHooks.h"
#include "mediaconvert/MCLog.h"

using mchook::kMicroseconds;

namespace {

constexpr int kSeekTries = 10;
constexpr auto kSeekPause = std::chrono::milliseconds(100);

// Keeps the samples [from, to) of a sound frame whose pts counts samples.
int TrimSound(AVFrame* frame, int64_t from, int64_t to) {
  // A frame at sample 47616 with 1024 samples, in a range from sample 48000 on, arrives with from
  // 48000 and to 48640: 384 samples are skipped and 640 kept.
  const int skip = static_cast<int>(from - frame->pts);
  const int keep = static_cast<int>(to - from);
  if (skip == 0) {
    frame->nb_samples = keep;
    return 0;
  }
  AVFrame* part = av_frame_alloc();
  if (part == nullptr) return AVERROR(ENOMEM);
  part->nb_samples = keep;
  part->format = frame->format;
  part->sample_rate = frame->sample_rate;
  int rc = av_channel_layout_copy(&part->ch_layout, &frame->ch_layout);
  if (rc >= 0) rc = av_frame_get_buffer(part, 0);
  if (rc >= 0) {
    av_samples_copy(part->extended_data, frame->extended_data, 0, skip, keep, frame->ch_layout.nb_channels,
                    static_cast<AVSampleFormat>(frame->format));
    part->pts = from;
    // av_frame_move_ref overwrites its target without freeing it, so the old samples are released
    // first.
    av_frame_unref(frame);
    av_frame_move_ref(frame, part);
  }
  av_frame_free(&part);
  return rc;
}

}  // namespace

CutHook::CutHook(MCMediaConvert* job, std::vector<MCTimeRange> ranges) : ranges_(std::move(ranges)), job_(job) {}

int CutHook::StatePrepare(MCStateMachine* m) {
  if (m->current == kStateInit) {
    m->param.copyWhenSame = false;
    m->param.fixTimestamps = false;
  } else if (m->previous == kStateDeCode && m->current == kStateConvert) {
    OnDecoded(m);
  } else if (m->previous == kStateConvert && m->current == kStateEnCode) {
    OnItemToEncoder(m);
  } else if (m->current == kStateFlush && index_ < ranges_.size()) {
    // The input ended inside a range that is not the last: drain every
    // decoder, then go on with the next range. The encoders are not drained.
    const int previous = m->previous;
    if (previous == kStateDeMux || previous == kStateEnCode) {
      mchook::DrainNextDecoder(m, cursor_);
      if (m->slot == -1) {
        m->previous = kStateInit;
        m->current = kStateDeMux;
      }
    } else if (previous == kStateDeCode) {
      m->previous = kStateFlush;
      m->current = kStateDeMux;
    }
  }
  // OnDecoded and the flush branch ask for the next range by setting these two states, so this
  // test must come after them.
  if (m->previous == kStateInit && m->current == kStateDeMux) return NextRange(m);
  mchook::CheckCancel(job_, m);
  return 0;
}

// Sound is cut to the sample, so that ranges join without a gap or an
// overlap whatever the input's packet size; pictures and subtitles are kept
// when they start inside the range.
bool CutHook::KeepSound(MCStateMachine* m) {
  const int rate = m->decoders[1] ? m->decoders[1]->Context()->sample_rate : 0;
  AVFrame* f = m->frame;
  if (rate <= 0 || f->pts == AV_NOPTS_VALUE) return false;
  const AVRational tb{1, rate};
  const int64_t from = std::max(f->pts, av_rescale_q(rangeStart_, kMicroseconds, tb));
  const int64_t to = std::min(f->pts + f->nb_samples, av_rescale_q(rangeEnd_, kMicroseconds, tb));
  if (to <= from) return false;
  return TrimSound(f, from, to) >= 0;
}

void CutHook::OnDecoded(MCStateMachine* m) {
  const int s = m->slot;
  const int64_t t = mchook::ItemTime(m);
  if (s == 1 ? KeepSound(m) : (rangeStart_ <= t && t <= rangeEnd_)) return;
  mchook::DropItem(m);
  m->previous = kStateConvert;
  m->current = kStateDeCode;
  // A sound range leaves its end out and the others include it: a sound frame at exactly rangeEnd_
  // is past the range, while a picture there is still kept.
  const bool past = s == 1 ? t >= rangeEnd_ : t > rangeEnd_;
  if (!past || slotDone_[s]) return;
  slotDone_[s] = true;
  // All five slots must be past the end before the range is left, since one stream may run ahead
  // of another. NextRange has already counted the slots without a stream: with video and sound
  // alone it starts at 3, and the second of the two to finish makes 5.
  if (++doneCount_ < 5) return;
  if (index_ == ranges_.size()) {
    m->previous = kStateDeMux;
    m->current = kStateFlush;
  } else {
    m->previous = kStateInit;
    m->current = kStateDeMux;
  }
}

std::string MCRangeProblem(const MCTimeRange& r, int64_t first, int64_t duration) {
  const int64_t last = first + duration;
  // A duration of 0 means it is unknown, and then only the empty test applies. For media from 0 to
  // 10 s, a range of 12 to 13 s is outside, and so is one that starts at exactly 10 s.
  const bool outside = duration > 0 && (r.start >= last || r.end <= first);
  const bool empty = r.end <= r.start;
  if (!empty && !outside) return std::string();
  char text[160];
  if (!outside) {
    std::snprintf(text, sizeof text, "the range %.3f-%.3f s is empty", r.start / 1e6, r.end / 1e6);
  } else {
    std::snprintf(text, sizeof text, "the range %.3f-%.3f s lies outside the media (%.3f-%.3f s)", r.start / 1e6,
                  r.end / 1e6, first / 1e6, last / 1e6);
  }
  return text;
}

// A range that selects nothing of the input would give an empty output
// that looks like a success: the job fails instead, naming the range.
int CutHook::CheckRanges(MCStateMachine* m, int64_t duration) {
  for (const MCTimeRange& r : ranges_) {
    const std::string problem = MCRangeProblem(r, m->startTime, duration);
    if (problem.empty()) continue;
    // SetError also writes FFmpeg's general text, so the message that names the range has to be
    // set after it.
    m->error.SetError(AVERROR(EINVAL), "CutHook::NextRange");
    m->error.message = problem;
    MCLogPrintf("%s\n", problem.c_str());
    m->previous = kStateInit;
    m->current = kStateError;
    return AVERROR(EINVAL);
  }
  return 0;
}

void CutHook::OnItemToEncoder(MCStateMachine* m) {
  const int s = m->slot;
  if (s < 0 || s > 3 || m->encoders[s] == nullptr) return;
  // With ranges of 10-20 s and 30-40 s, the second has outBase_ at 10 s and rangeStart_ at 30 s:
  // the shift is -20 s, and a picture at 35 s is written at 15 s.
  const int64_t shift = outBase_ - rangeStart_;
  const AVRational tb = m->encoders[s]->Context()->time_base;
  int64_t t;
  if (s == 3) {
    m->subtitle.pts += shift;
    lastPts_[3] = std::max(lastPts_[3], m->subtitle.pts);
    t = m->subtitle.pts;
  } else if (s == 0) {
    t = av_rescale_q(m->frame->pts, tb, kMicroseconds) + shift;
    m->frame->pts = av_rescale_q(t, kMicroseconds, tb);
    lastPts_[0] = std::max(lastPts_[0], m->frame->pts);
  } else {
    lastPts_[s] = std::max(lastPts_[s], m->frame->pts);
    t = av_rescale_q(lastPts_[s], tb, kMicroseconds);
  }
  if (job_ != nullptr) job_->ReportWriteProgress(t, total_, label_);
}

int CutHook::NextRange(MCStateMachine* m) {
  doneCount_ = 0;
  const AVFormatContext* in = m->demuxer ? m->demuxer->Context() : nullptr;
  const int64_t duration = in && in->duration > 0 ? in->duration : 0;
  if (total_ == 0) {
    // An open end is the input's end.
    for (MCTimeRange& r : ranges_) {
      if (r.end == std::numeric_limits<int64_t>::max()) r.end = m->startTime + duration;
    }
    for (const MCTimeRange& r : ranges_) total_ += std::max<int64_t>(0, r.end - r.start);
    // Ranges that overlap or run past the end can add up to more than the input holds.
    if (duration > 0) total_ = std::min(total_, duration);
    label_ = WStringFromUtf8(m->inputPath);
    if (const int rc = CheckRanges(m, duration); rc < 0) return rc;
  }
  if (index_ >= ranges_.size()) {
    m->error.SetError(AVERROR(EINVAL), "CutHook::NextRange");
    m->previous = kStateInit;
    m->current = kStateError;
    return AVERROR(EINVAL);
  }
  cursor_ = -1;
  for (int s = 0; s < 5; ++s) {
    // Draining leaves a decoder ended, and a seek makes its buffered data stale; Flush clears
    // both, so it takes the packets of the new range.
    if (m->decoders[s] != nullptr) m->decoders[s]->Flush();
    slotDone_[s] = m->outStreams[s] == nullptr || m->inStreams[s] == nullptr;
    if (slotDone_[s]) ++doneCount_;
  }
  // Adds the length of the range just finished, so it must run before rangeStart_ and rangeEnd_
  // are overwritten.
  outBase_ += rangeEnd_ - rangeStart_;
  // A start time of 1.4 s and a range from 11.4 s give 10 s here; the seek below adds the start
  // time back.
  rangeStart_ = std::max<int64_t>(0, ranges_[index_].start - m->startTime);
  rangeEnd_ = std::max<int64_t>(0, ranges_[index_].end - m->startTime);
  ++index_;

  int rc = -1;
  // Each failed try is followed by a pause of 100 ms, so a seek that fails all ten times holds the
  // thread for at least a second.
  for (int attempt = 0; attempt < kSeekTries; ++attempt) {
    rc = m->demuxer->SeekStream(-1, rangeStart_ + m->startTime);
    if (rc >= 0) break;
    std::this_thread::sleep_for(kSeekPause);
  }
  // Sound is counted on by its converter, so it starts where the range
  // starts; the picture held from the last range stands where it was shown.
  const int64_t shift = outBase_ - rangeStart_;
  if (rc >= 0 && m->imageConverter != nullptr && m->decoders[0] != nullptr && m->encoders[0] != nullptr) {
    AVCodecContext* enc = m->encoders[0]->Context();
    // Takes the last written picture's time back to the input's time line: with a shift of -20 s,
    // an output time of 9.96 s becomes 29.96 s, just before a range that starts at 30 s.
    const int64_t held = lastPts_[0] - av_rescale_q(shift, kMicroseconds, enc->time_base);
    rc = m->imageConverter->Init(m->decoders[0]->Context(), enc,
                                 av_rescale_q(held, enc->time_base, m->inStreams[0]->time_base));
  }
  if (rc >= 0 && m->audioConverter != nullptr && m->decoders[1] != nullptr && m->encoders[1] != nullptr) {
    AVCodecContext* dec = m->decoders[1]->Context();
    rc = m->audioConverter->Init(dec, m->encoders[1]->Context(),
                                 av_rescale_q(rangeStart_, kMicroseconds, AVRational{1, dec->sample_rate}));
  }
  if (rc < 0) {
    m->previous = kStateInit;
    m->current = kStateError;
    return rc;
  }
  return 0;
}

SegMentHook::SegMentHook(MCMediaConvert* job, std::vector<MCTimeRange> ranges, std::string folder,
                         std::string extension, void* context, MCSegmentNameFunction nameFunction)
    : ranges_(std::move(ranges)),
      context_(context),
      nameFunction_(nameFunction ? nameFunction : MCDefaultSegmentName),
      extension_(std::move(extension)),
      folder_(std::move(folder)),
      job_(job) {}

SegMentHook::~SegMentHook() { delete cut_; }

std::string SegMentHook::NameOf(const std::string& input, size_t index) const {
  const MCTimeRange& r = ranges_.at(index);
  return nameFunction_(context_, input, folder_, r.start, r.end, extension_);
}

int SegMentHook::StatePrepare(MCStateMachine* m) {
  // The new segment is set up before the inner hook runs, so the fresh CutHook sees the init state
  // as well.
  if (m->current == kStateInit || (m->current == kStateDone && index_ < ranges_.size())) NextSegment(m);
  const int rc = cut_ != nullptr ? cut_->StatePrepare(m) : 0;
  // Tested after the inner cut, which changes the states for items it drops, so only kept items
  // count down. An interval of 25 gives one report per 25 kept items.
  if (m->current == kStateConvert && m->previous == kStateDeCode && --writeCountdown_ < 1 && job_ != nullptr) {
    writeCountdown_ = m->param.progressInterval;
    job_->ReportWriteProgress(mchook::ItemTime(m), total_, label_);
  }
  mchook::CheckCancel(job_, m);
  return rc;
}

void SegMentHook::NextSegment(MCStateMachine* m) {
  if (total_ == 0) {
    for (const MCTimeRange& r : ranges_) total_ += std::max<int64_t>(0, r.end - r.start);
  }
  if (label_.empty()) label_ = WStringFromUtf8(m->inputPath);
  m->Reset();
  m->previous = kStateError;
  m->current = kStateInit;
  delete cut_;
  // The inner cut neither reports nor cancels: this hook does both.
  cut_ = new CutHook(nullptr, {ranges_.at(index_)});
  m->outputPath = NameOf(m->inputPath, index_);
  m->SetHook(this);
  ++index_;
}

// The folder is put in front as it stands, so it must bring its own closing separator. With the
// folder "out/", the title "clip", the extension "mp4" and a range of 1 to 2.5 s, the name is
// "out/clip_1000000-2500000.mp4".
std::string MCDefaultSegmentName(void*, const std::string& input, const std::string& folder, int64_t start, int64_t end,
                                 const std::string& extension) {
  // The separators keep every range's name distinct ("12_345" against
  // "1_2345"), whatever the lengths.
  std::string name = folder;
  name += GetFileTitleNarrow(input);
  name += "_" + std::to_string(start) + "-" + std::to_string(end) + "." + extension;
  return name;
}
