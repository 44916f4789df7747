// Where each source's audio goes in the file: placed where the sound
// server says it was captured (or right after the source's last audio
// where nothing says), held until it has been played so that a pause or the
// stop that falls in it cuts it there, and fed to the mix in order, with
// silence where the server handed on nothing, so that the file's time is
// the keys' time.
#include <algorithm>
#include <cstdint>
#include <cwchar>
#include <mutex>
#include <utility>
#include <vector>

#include "audio/AudioMixer.h"
#include "audio/OutputFile.h"
#include "audio/OutputRecorder.h"
#include "../AudioLog.h"
#include "HeardSilence.h"
#include "StopCatchUp.h"

using stop_catch_up::SteadyNs;

int64_t COutputRecorder::PlacePacket(const CAudioPacket& packet, int64_t length) {
  std::atomic<int64_t>& reach = capturedNs_[packet.tag];
  // Silence made up here, a block the server had not timed yet, or a
  // stream opened at the start (whose first answers the server gives
  // before its source's audio runs steadily): right after the source's
  // last audio.
  if (packet.capturedAtNs == 0 || !opened_[packet.tag] || !placedByServer_[packet.tag]) return reach.fetch_add(length);
  // Where the server says its audio was captured, whenever it arrives.
  const int64_t at = packet.capturedAtNs - SteadyNs(openedAt_[packet.tag]);
  int64_t was = reach.load();
  while (was < at + length && !reach.compare_exchange_weak(was, at + length)) {
  }
  return at;
}

int COutputRecorder::FeedRipe(CAudioMixer& mixer, COutputFile& writer, const CArgOutput& s, bool all) {
  // Nothing goes to the file before it is known where the file begins.
  if (!SettleBegin(all)) return 0;
  const int64_t now = SteadyNs(std::chrono::steady_clock::now());
  for (int key = 0; key < kSourceKeys; ++key) {
    std::deque<std::unique_ptr<CAudioPacket>>& waiting = ripening_[key];
    while (!waiting.empty()) {
      CAudioPacket& p = *waiting.front();
      const bool timed = p.capturedAtNs != 0 && p.rate > 0 && opened_[key];
      const bool byServer = timed && placedByServer_[key];
      if (byServer && begun_[key]) {
        FollowOn(p, key);
        const Step step = WeighStep(key, all);
        if (step == Step::kUndecided) break;  // until more of its audio has come
        if (step == Step::kJitter) PullBack(p, key);
        else pulledBackSaid_[key] = false;
      }
      const int64_t endNs = timed ? p.capturedAtNs + static_cast<int64_t>(p.frames) * 1000000000 / p.rate : 0;
      // Its audio is yet to be played: a pause or the stop may still fall
      // in it.
      if (byServer && !all && endNs > now) break;
      std::unique_ptr<CAudioPacket> packet = std::move(waiting.front());
      waiting.pop_front();
      if (timed) {
        const int64_t opened = SteadyNs(openedAt_[key]);
        const int64_t beginAt = beginAtNs_.load() - opened;
        int64_t at = packet->capturedAtNs - opened;
        const int64_t length = static_cast<int64_t>(packet->frames) * 1000000000 / packet->rate;
        const bool first = !begun_[key] && packet->channels > 0;
        if (first) {
          begun_[key] = true;
          const int64_t lead = await_[key] != Await::kNone ? AwaitedLead(key, at, beginAt) : at - beginAt;
          // A stream opened once its server answered again, placed by the
          // server's first answers before where the silence fed for it
          // reaches (before the stream even opened): it goes on from there,
          // its audio after it following on.
          if (await_[key] != Await::kNone && lead < 0) {
            packet->capturedAtNs -= lead;
            at -= lead;
          }
          if (byServer && lead > 0)
            if (const int rc = FeedLeadSilence(mixer, writer, s, *packet, lead)) return rc;
        } else if (byServer && at - fedUntilNs_[key] >= kServerSkipNs) {
          if (const int rc = FeedSkipSilence(mixer, writer, s, *packet, fedUntilNs_[key], at, beginAt)) return rc;
        }
        // The first audio sets where the source's audio ends, also when the
        // server placed it before the open (what the source captured just
        // before its stream began): what follows goes on from there and is
        // cut at the file's beginning like it, not moved up to it.
        if (byServer) fedUntilNs_[key] = first ? at + length : std::max(fedUntilNs_[key], at + length);
        // Audio placed by its arrival had its pauses and stop cut as it
        // came: only what came before the file's beginning goes here.
        if (byServer) CutPausedAndStopped(*packet, at, beginAt);
        else CutPausedAndStopped(*packet, at, beginAt, /*beginOnly=*/true);
      }
      if (packet->frames <= 0) continue;
      TakeVolumeAt(mixer, key, timed ? packet->capturedAtNs : 0);
      if (const int rc = FeedSource(mixer, writer, s, key, *packet)) return rc;
    }
  }
  return 0;
}

COutputRecorder::Step COutputRecorder::WeighStep(int key, bool all) const {
  const std::deque<std::unique_ptr<CAudioPacket>>& waiting = ripening_[key];
  const CAudioPacket& p = *waiting.front();
  const int64_t opened = SteadyNs(openedAt_[key]);
  const int64_t step = p.capturedAtNs - opened - fedUntilNs_[key];
  if (step < kServerSkipNs) return Step::kNone;
  // A stream's first answers come before its source runs steadily: a step
  // then is the answers settling, not a gap (filled, a microphone's take on
  // a loaded PulseAudio daemon came out 165 ms longer than its keys).
  if (p.capturedAtNs - opened < kSettlingNs) return Step::kJitter;
  // The audio after it, placed where the step says it belongs (within half
  // the step), confirms it: the server's answers for the next blocks agree.
  // Placed back near where the audio before it ended, the step was one
  // answer's error.
  int64_t after = static_cast<int64_t>(p.frames) * 1000000000 / p.rate;
  for (size_t i = 1; i < waiting.size() && after < kStepConfirmNs; ++i) {
    const CAudioPacket& q = *waiting[i];
    if (q.capturedAtNs == 0 || q.rate <= 0) continue;
    if (q.capturedAtNs < p.capturedAtNs + after - step / 2) return Step::kJitter;
    after += static_cast<int64_t>(q.frames) * 1000000000 / q.rate;
  }
  if (after >= kStepConfirmNs) return Step::kGap;
  // At the end, too little came after it to tell: the audio follows on. A
  // PipeWire session's kept stream stepped 21 ms forward and back again
  // within the last 60 ms of a take, and silence filled there put zeros
  // where the sink played; a real gap that late leaves the file that much
  // shorter instead, with nothing played lost.
  return all ? Step::kJitter : Step::kUndecided;
}

void COutputRecorder::PullBack(CAudioPacket& packet, int key) {
  const int64_t follows = SteadyNs(openedAt_[key]) + fedUntilNs_[key];
  // Said once a step: where the server's placement stays stepped, every
  // block after it is pulled back the same way.
  if (!std::exchange(pulledBackSaid_[key], true))
    AudioLog(
        "source %d: the server placed one block of its audio %lld ms after the end of what came before it, and "
        "the next ones back: it follows on from there",
        key, static_cast<long long>((packet.capturedAtNs - follows) / 1000000));
  packet.capturedAtNs = follows;
}

void COutputRecorder::FollowOn(CAudioPacket& packet, int key) {
  // A stream's frames follow one another: audio the server's answers now
  // place before the end of what was fed already (its estimate of the
  // stream's start stepped back) goes on from that end. Fed where placed,
  // that stretch of time would be in the file twice, and every key after
  // it would cut the audio that much later.
  const int64_t follows = SteadyNs(openedAt_[key]) + fedUntilNs_[key];
  if (packet.capturedAtNs >= follows) {
    followsOnSaid_[key] = false;
    return;
  }
  const int64_t back = follows - packet.capturedAtNs;
  // Said once a step, not for each packet after it.
  if (back >= static_cast<int64_t>(packet.frames) * 1000000000 / packet.rate &&
      !std::exchange(followsOnSaid_[key], true))
    AudioLog(
        "source %d: the server placed its audio %lld ms before the end of what came before it: it follows on "
        "from there",
        key, static_cast<long long>(back / 1000000));
  packet.capturedAtNs = follows;
}

int COutputRecorder::FeedLeadSilence(CAudioMixer& mixer, COutputFile& writer, const CArgOutput& s,
                                     const CAudioPacket& first, int64_t lead) {
  // A stream has no audio for what was captured before the server ran it
  // (a sink's monitor: what the sink rendered before it connected): the
  // source keeps its time beside the others, and nothing from later takes
  // the place of what it never had. A source that began before the file
  // did has no lead.
  if (lead <= 0) return 0;
  AudioLog("source %d: none of its stream's audio was captured in the recording's first %lld ms: silence there",
           first.tag, static_cast<long long>(lead / 1000000));
  {
    std::lock_guard<std::mutex> lock(gapsMutex_);
    // After any silence fed for a source that awaited its server.
    gaps_.push_back(
        {first.tag, static_cast<double>(awaitSilenceNs_[first.tag]) / 1e9, static_cast<double>(lead) / 1e9, true});
  }
  for (int64_t left = stop_catch_up::FramesIn(lead, first.rate); left > 0;) {
    const int count = static_cast<int>(std::min<int64_t>(left, first.rate));
    left -= count;
    CAudioPacket silence(count, first.channels, first.rate, PacketMilliseconds(count, first.rate), first.tag);
    silence.speakers = first.speakers;
    silence.madeUp = true;
    if (const int rc = FeedSource(mixer, writer, s, first.tag, silence)) return rc;
  }
  return 0;
}

int COutputRecorder::FeedSkipSilence(CAudioMixer& mixer, COutputFile& writer, const CArgOutput& s,
                                     const CAudioPacket& next, int64_t fromNs, int64_t toNs, int64_t beginAt) {
  // Silence keeps the source's time where the server handed nothing on,
  // cut by the pauses and the stop as its audio would be: nothing after
  // moves earlier in the file, and the file is as long as its keys.
  const int64_t intoNs = std::max<int64_t>(0, fromNs - beginAt);
  AudioLog(
      "source %d: the server handed on nothing for %lld ms of its audio, %lld ms into the recording: silence "
      "stands in, and what follows keeps its time",
      next.tag, static_cast<long long>((toNs - fromNs) / 1000000), static_cast<long long>(intoNs / 1000000));
  {
    std::lock_guard<std::mutex> lock(gapsMutex_);
    gaps_.push_back({next.tag, static_cast<double>(intoNs) / 1e9, static_cast<double>(toNs - fromNs) / 1e9, false});
  }
  for (int64_t at = fromNs; at < toNs;) {
    const int count = static_cast<int>(std::min<int64_t>(stop_catch_up::FramesIn(toNs - at, next.rate), next.rate));
    if (count <= 0) break;
    CAudioPacket silence(count, next.channels, next.rate, PacketMilliseconds(count, next.rate), next.tag);
    silence.speakers = next.speakers;
    silence.madeUp = true;
    const int64_t length = static_cast<int64_t>(count) * 1000000000 / next.rate;
    CutPausedAndStopped(silence, at, beginAt);
    at += length;
    if (silence.frames <= 0) continue;
    if (const int rc = FeedSource(mixer, writer, s, next.tag, silence)) return rc;
  }
  return 0;
}

int COutputRecorder::FeedSource(CAudioMixer& mixer, COutputFile& writer, const CArgOutput& s, int key,
                                const CAudioPacket& p) {
  CAudioFifo* fifo = mixer.GetInput(key);
  if (!fifo) return 0;
  // Silence standing in for a source names no speakers: it fits any.
  const bool otherSpeakers = p.speakers != 0 && p.speakers != fifo->SourceSpeakers();
  if (p.channels != fifo->SourceChannels() || p.rate != fifo->SourceRate() || otherSpeakers) {
    // The device changed its format: encode what the old FIFO still
    // makes whole, then start over in the new format.
    int rc = EncodeMixed(mixer, writer, s);
    if (rc != 0) return rc;
    rc = AddSourceFifo(mixer, writer, key, p.rate, p.channels, fifo->GetVolume(), p.speakers);
    fifo = mixer.GetInput(key);
    if (rc < 0) return 0;
  }
  // Only what the source's stream delivered: a take that holds nothing
  // but silence made up for its sources holds none of their audio.
  if (p.frames > 0 && !p.standIn && !p.madeUp) fedAny_[key] = true;
  const int written = fifo->Write(p.samples.data(), p.frames);
  if (written < 0) {
    WriteLine(L"resampling failed for source " + std::to_wstring(key));
    return 0;
  }
  return mixer.HasEnoughAll(writer.FrameSize()) ? EncodeMixed(mixer, writer, s) : 0;
}

int COutputRecorder::AddSourceFifo(CAudioMixer& mixer, COutputFile& writer, int key, int rate, int channels, int volume,
                                   uint64_t speakers) {
  AVCodecContext* e = writer.Encoder();
  auto* fifo = new CAudioFifo;
  const int rc = fifo->Init(rate, channels, e->sample_fmt, e->sample_rate, e->ch_layout.nb_channels, speakers);
  fifo->SetVolume(volume);
  std::lock_guard<std::mutex> lock(sourcesMutex_);
  mixer.AddInput(key, fifo);
  return rc;
}

std::vector<COutputRecorder::FilledGap> COutputRecorder::FilledGaps() const {
  std::lock_guard<std::mutex> lock(gapsMutex_);
  return gaps_;
}

std::wstring COutputRecorder::GapsNote() const {
  // Worker only (the end's report), as fedAny_ is. A source that brought
  // none of its own audio is silent all through: beside it, the other's
  // silence is what the user hears.
  bool heard[kSourceKeys] = {};
  for (int key = 0; key < kSourceKeys; ++key) heard[key] = fedAny_[key];
  std::vector<heard_silence::Stretch> stretches;
  {
    std::lock_guard<std::mutex> lock(gapsMutex_);
    std::vector<FilledGap> filled = gaps_;
    if (paddedTail_.seconds > 0) filled.push_back(paddedTail_);
    for (const FilledGap& gap : filled) {
      const auto from = static_cast<int64_t>(gap.atSeconds * 1e9);
      stretches.push_back({gap.key, from, from + static_cast<int64_t>(gap.seconds * 1e9)});
    }
  }
  const int64_t end = endAtNs_.load();
  const int64_t silent = heard_silence::SilentTogetherNs(stretches, heard, kSourceKeys,
                                                         end != 0 ? end - beginAtNs_.load() : INT64_MAX, kGapToldNs);
  if (silent <= 0) return L"";
  wchar_t text[128];
  std::swprintf(text, sizeof text / sizeof text[0], kTextGapsFilled, static_cast<double>(silent) / 1e9);
  return text;
}

int COutputRecorder::FeedSilentSources(CAudioMixer& mixer, COutputFile& writer, const CArgOutput& s) {
  // A source placed by the server that had captured nothing by the stop
  // (a stream the server ran only after it), or whose audio all fell after
  // it (a take of a few milliseconds, and a server that hands a cycle's
  // audio on at once): silence beside the other source's audio, as long as
  // the recording, rather than an empty file.
  // One that handed on nothing at all (opened after the stop's key) takes
  // the format its device opened with.
  int rc = 0;
  // A stop before the file's beginning (a source that opened only after
  // the stop's key) leaves nothing to fill: the file is empty.
  if (const int64_t end = endAtNs_.load(); end > beginAtNs_.load())
    for (int key = 0; key < kSourceKeys && rc == 0; ++key) {
      CAudioFifo* fifo = mixer.GetInput(key);
      // Anything fed for it, its own audio or silence standing in (which
      // begins it), already keeps its time.
      if (!opened_[key] || !placedByServer_[key] || fedAny_[key] || begun_[key] || !fifo || await_[key] != Await::kNone)
        continue;
      const int rate = lastRate_[key] > 0 ? lastRate_[key].load() : fifo->SourceRate();
      const int channels = lastChannels_[key] > 0 ? lastChannels_[key].load() : fifo->SourceChannels();
      if (rate <= 0 || channels <= 0) continue;
      const CAudioPacket format(0, channels, rate, 0, key);
      rc = FeedLeadSilence(mixer, writer, s, format, end - beginAtNs_.load());
    }
  return rc;
}

void COutputRecorder::TakeVolumeAt(CAudioMixer& mixer, int key, int64_t atNs) {
  std::vector<VolumeChange>& changes = volumes_[key];
  size_t reached = 0;
  while (reached < changes.size() && (atNs == 0 || changes[reached].atNs <= atNs)) ++reached;
  if (reached == 0) return;
  mixer.SetVolume(key, changes[reached - 1].volume);
  changes.erase(changes.begin(), changes.begin() + static_cast<std::ptrdiff_t>(reached));
}
