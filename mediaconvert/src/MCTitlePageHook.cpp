/*
 * Puts one picture, taken from a source file near titleTime, in front of a conversion.
 * StatePrepare steers the state machine by rewriting m->previous and m->current: in phase 1 the
 * title source runs through the pipeline until its picture is in the encoder, then StateInit opens
 * the input for phase 2. The encoders, converters and muxer are kept between the phases, and what
 * follows the title is moved later by titleLength_.
 */
#include "MCHookSteps.h"
#include "base/CodePage.h"
#include "mediaconvert/MCJobHooks.h"

using mchook::kMicroseconds;

TitlePageHook::TitlePageHook(MCMediaConvert* job, const MCTitlePageParam& title)
    : sourcePath_(title.sourcePath),
      titleTime_(title.titleTime),
      titleLength_(title.titleLength),
      keepAspect_(title.keepAspect),
      rotation_(static_cast<int32_t>(title.rotation)),
      job_(job) {}

TitlePageHook::~TitlePageHook() { av_frame_free(&picture_); }

int TitlePageHook::StatePrepare(MCStateMachine* m) {
  // A copied stream goes round the encoder, which the title picture has to pass through.
  if (m->current == kStateInit) m->param.copyWhenSame = false;
  if (phase_ == 1) {
    if (m->previous == kStateEnCode && m->current == kStateConvert) {
      // The encoder has the title picture: on to the input.
      m->previous = kStateInit;
      m->current = kStateDeMux;
    } else if (m->current == kStateFlush) {
      OnTitleFlush(m);
    }
  }
  // This pair comes up after the real init state and again when phase 1 ends, as the code above
  // and OnTitleFlush set it on purpose. Each arrival moves on to the next phase.
  if (m->previous == kStateInit && m->current == kStateDeMux) return StateInit(m);
  if (m->previous == kStateDeMux && m->current == kStateDeCode && phase_ == 1 && m->slot != 0) {
    // Only the title source's picture counts.
    m->current = kStateDeMux;
  } else if (m->previous == kStateDeCode && m->current == kStateConvert) {
    OnDecoded(m);
  } else if (m->previous == kStateConvert && m->current == kStateEnCode) {
    OnItemToEncoder(m);
  }
  mchook::CheckCancel(job_, m);
  return 0;
}

// Handles the end of the title source. The first call drains the decoder, a second takes the last
// picture kept, and if neither applies the input is opened.
void TitlePageHook::OnTitleFlush(MCStateMachine* m) {
  const bool video = m->outStreams[0] != nullptr && m->decoders[0] != nullptr;
  if (video && !drainStarted_) {
    // The source ended before titleTime: what its decoder still holds may
    // be the picture.
    drainStarted_ = true;
    m->slot = 0;
    av_packet_unref(m->packet);
    m->packet->stream_index = m->inStreams[0]->index;
    // StateDeCode sends the packet only when it comes from StateDeMux or StateFlush; the emptied
    // packet ends the decoder's input.
    m->previous = kStateDeMux;
    m->current = kStateDeCode;
  } else if (video && !pictureDone_ && picture_ != nullptr && picture_->buf[0] != nullptr) {
    // The last picture before the source's end is the title.
    pictureDone_ = true;
    av_frame_unref(m->frame);
    av_frame_ref(m->frame, picture_);
    m->slot = 0;
    // Makes StateConvert take the frame as if it had just been decoded.
    m->previous = kStateDeCode;
    m->current = kStateConvert;
  } else {
    m->previous = kStateInit;
    m->current = kStateDeMux;
  }
}

void TitlePageHook::OnDecoded(MCStateMachine* m) {
  if (phase_ != 1 || pictureDone_ || m->slot != 0) return;
  // titleTime is a position in the source; frames count from its start.
  const int64_t pts = m->frame->pts == AV_NOPTS_VALUE ? 0 : m->frame->pts;
  const int64_t t = av_rescale_q(pts, m->inStreams[0]->time_base, kMicroseconds) + sourceStart_;
  // The first frame at or after titleTime_ goes on as the title. With a sourceStart_ of 1400000
  // and a titleTime_ of 5000000, that is the frame at 3.6 seconds.
  if (t >= titleTime_) {
    pictureDone_ = true;
    return;
  }
  // An earlier frame is kept in case the source ends first. The old picture is released before the
  // move, which would otherwise leak it.
  av_frame_unref(picture_);
  av_frame_move_ref(picture_, m->frame);
  // With this as the previous state StateDeCode asks for the next frame and does not send the
  // packet again.
  m->previous = kStateConvert;
  m->current = kStateDeCode;
}

void TitlePageHook::OnItemToEncoder(MCStateMachine* m) {
  const int s = m->slot;
  if (s < 0 || m->encoders[s] == nullptr) return;
  const AVRational tb = m->encoders[s]->Context()->time_base;
  if (phase_ == 1) {
    m->frame->pts = 0;
  } else if (s == 3) {
    m->subtitle.pts += titleLength_;
  } else if (s == 0) {
    // Sound stays: its converter was told the input starts after the title.
    m->frame->pts += av_rescale_q(titleLength_, kMicroseconds, tb);
  }
  // Reports once in progressInterval frames; the total is put in the encoder's time base to match
  // the pts.
  if (job_ != nullptr && s != 3 && --writeCountdown_ < 1) {
    writeCountdown_ = m->param.progressInterval;
    job_->ReportWriteProgress(m->frame->pts, av_rescale_q(total_, kMicroseconds, tb), label_);
  }
}

int TitlePageHook::StateInit(MCStateMachine* m) {
  ++phase_;
  // Asked while the machine still holds its first demuxer, which is deleted next. The sum is kept
  // for phase 2.
  if (total_ == 0) total_ = mchook::InputDuration(m) + titleLength_;
  delete m->demuxer;
  m->demuxer = nullptr;
  label_ = WStringFromUtf8(m->inputPath);
  for (int s = 0; s < 5; ++s) {
    delete m->decoders[s];
    m->decoders[s] = nullptr;
    // These streams belong to the demuxer just deleted.
    m->inStreams[s] = nullptr;
  }
  const bool sourceIsInput = sourcePath_ == m->inputPath;
  if (sourceIsInput && m->imageConverter != nullptr) savedSubtitleSource_ = m->imageConverter->Setup().subtitleSource;

  m->demuxer = new MCDeMuxerBase();
  int rc = m->demuxer->InitDeMuxer(phase_ == 1 ? sourcePath_.c_str() : m->inputPath.c_str(), nullptr);
  // Only a source that is also the input is sought; another one is read from its start, and
  // OnDecoded passes over the frames before titleTime_.
  if (rc >= 0 && phase_ == 1 && sourceIsInput) rc = m->demuxer->SeekStream(-1, titleTime_);
  if (rc < 0) {
    m->current = kStateError;
    return rc;
  }
  if (picture_ == nullptr && (picture_ = av_frame_alloc()) == nullptr) {
    m->error.SetError(AVERROR(ENOMEM), "TitlePageHook::StateInit");
    m->current = kStateError;
    return AVERROR(ENOMEM);
  }
  m->startTime = mchook::TakeBestStreams(m);
  for (const int s : {0, 1, 3}) {
    if (m->inStreams[s] == nullptr || m->outStreams[s] == nullptr) continue;
    if (!mchook::OpenDecoder(m, s)) return m->decoders[s]->Error().code;
    AVCodecContext* dec = m->decoders[s]->Context();
    if (s == 0 && m->imageConverter != nullptr) {
      MCStreamSetup& setup = m->imageConverter->Setup();
      const AVDictionaryEntry* rotate = av_dict_get(m->inStreams[0]->metadata, "rotate", nullptr, 0);
      setup.tagRotation = rotate ? std::atoi(rotate->value) : 0;
      // With a separate source the swap takes the subtitle source out of the setup for the title
      // and puts it back in phase 2. When the source is the input, both sides hold the same value
      // and nothing changes.
      std::swap(setup.subtitleSource, savedSubtitleSource_);
      setup.keepAspect = phase_ == 1 ? keepAspect_ : m->param.stream.keepAspect;
      setup.rotation = phase_ == 1 ? rotation_ : m->param.stream.rotation;
      // The title picture held by the converter stands before the input's
      // start, so it fills the title's length.
      const int64_t start = phase_ == 1 ? -1 : av_rescale_q(-titleLength_, kMicroseconds, m->inStreams[0]->time_base);
      rc = m->imageConverter->Init(dec, m->encoders[0]->Context(), start);
    } else if (s == 1 && m->audioConverter != nullptr) {
      // In phase 2 the start is counted in samples: a title of 3000000 at 48 kHz gives -144000.
      const int64_t start =
          phase_ == 1 ? 0 : av_rescale_q(-titleLength_, kMicroseconds, AVRational{1, dec->sample_rate});
      rc = m->audioConverter->Init(dec, m->encoders[1]->Context(), start);
    }
    if (rc != 0) {
      m->current = kStateError;
      return rc;
    }
  }
  // The earliest start of the source and its streams places titleTime.
  if (phase_ == 1) sourceStart_ = m->startTime;
  return 0;
}
