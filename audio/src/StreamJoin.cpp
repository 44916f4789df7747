// How a device joins the stream that replaces its open one: the old
// stream's audio goes on up to where the new one's sound begins, by the
// server's timing of both, and the new one's goes on from there.
#include "audio/AudioDev.h"

#include "audio/ServerAudioDev.h"

#include "AudioLog.h"

#include <algorithm>

using namespace capture_host;

namespace {
// A new stream that has handed on this much audio without a sound in it
// joins the old one where that one's audio ends: nothing plays into the new
// endpoint, and what goes on playing into the old one (a player kept there)
// is no longer what the device follows.
constexpr int64_t kSilentJoinNs = 3'000'000'000;
// A new stream that hands on nothing at all (its server has not timed it
// yet) holds the old one's audio back no longer than this: the capture
// worker behind the device would stand silence in for it after a while.
constexpr int64_t kNewStreamWaitNs = 2'000'000'000;
// An old stream that has handed on nothing for this much longer than it
// hands on at once, by the new one's audio, has ended (its endpoint went).
constexpr int64_t kOldEndedSlackNs = 300'000'000;
// How much of a standby's latest audio is kept: a switch is handled this
// long after the notice at most, on a loaded machine.
constexpr int64_t kStandbyKeepNs = 3'000'000'000;
int64_t BlockNs(int frames, int rate) { return rate > 0 ? static_cast<int64_t>(frames) * 1'000'000'000 / rate : 0; }
}  // namespace

int CStreamInput::OnAudioData(const int16_t* samples, int frames, int channels, int rate, int ms, int32_t,
                              uint64_t speakers, int64_t capturedAtNs) {
  return device->OnStreamBlock(context, samples, frames, channels, rate, ms, speakers, capturedAtNs);
}

int64_t CAudioDev::Join::Block::End() const { return at + BlockNs(frames, rate); }

int CAudioDev::OnStreamBlock(CCaptureContext* from, const int16_t* samples, int frames, int channels, int rate, int ms,
                             uint64_t speakers, int64_t capturedAtNs) {
  std::lock_guard<std::mutex> join(m_joinMutex);
  if (from->standby) {
    KeepStandbyBlock(from, samples, frames, channels, rate, ms, speakers, capturedAtNs);
    return 0;
  }
  if (!m_join.active) {
    if (from != m_liveContext || !from->handOnTo) return 2;
    if (capturedAtNs != 0) from->handedEndNs = capturedAtNs + BlockNs(frames, rate);
    return from->handOnTo->OnAudioData(samples, frames, channels, rate, ms, from->tag, speakers, capturedAtNs);
  }
  const bool fromOld = from == m_join.old;
  if (!fromOld && from != m_join.fresh) return 2;
  if (m_join.joined) {
    // The old stream's audio ended at the joint; the new one's goes on
    // from there.
    if (!fromOld) HandOnFrom(m_join.jointNs, samples, frames, channels, rate, ms, speakers, capturedAtNs);
    return 0;
  }
  const size_t count = static_cast<size_t>(frames) * static_cast<size_t>(channels);
  JoinBlock(fromOld,
            {std::vector<int16_t>(samples, samples + count), frames, channels, rate, ms, speakers, capturedAtNs});
  return 0;
}

void CAudioDev::JoinBlock(bool fromOld, Join::Block&& b) {
  if (b.at == 0) {
    // Not timed by the server (a stream handing on at a stop before its
    // first answer): nothing tells where it meets the other.
    if (fromOld) {
      HandOnOld(b, b.frames);
      return;
    }
    MakeJoint(0);
    HandOnFrom(0, b.samples.data(), b.frames, b.channels, b.rate, b.ms, b.speakers, 0);
    return;
  }
  if (fromOld) {
    m_join.oldCameToNs = b.End();
    m_join.oldWaiting.push_back(std::move(b));
  } else {
    // A standby's audio from before the notice is the other output's: the
    // held stream's covers that time.
    if (b.End() <= m_join.noticeEndNs) return;
    if (m_join.freshFromNs == 0) m_join.freshFromNs = b.at;
    m_join.freshEndNs = b.End();
    if (m_join.audioAtNs == 0) {
      const size_t count = b.samples.size();
      for (size_t i = 0; i < count; ++i) {
        if (b.samples[i] == 0) continue;
        m_join.audioAtNs = b.at + BlockNs(static_cast<int>(i / static_cast<size_t>(b.channels)), b.rate);
        break;
      }
    }
    m_join.freshWaiting.push_back(std::move(b));
  }
  PumpJoin();
}

void CAudioDev::PumpJoin() {
  Join& j = m_join;
  if (!j.fresh) {
    // Held for a switch that has not come: the old stream goes on as it
    // was once waiting longer would have the recorder fill silence in.
    if (!j.oldWaiting.empty() && j.oldWaiting.back().End() - j.oldWaiting.front().at >= kNewStreamWaitNs)
      ReleaseOldLocked();
    return;
  }
  // Each old block goes on once the new stream shows that its sound does
  // not begin before the block ends; the one it begins in goes on up to
  // there, and the joint is made.
  while (!j.oldWaiting.empty()) {
    const Join::Block& b = j.oldWaiting.front();
    if (j.audioAtNs != 0) {
      if (b.at >= j.audioAtNs) return MakeJoint(j.audioAtNs);
      if (b.End() > j.audioAtNs) {
        HandOnOld(b, static_cast<int>((j.audioAtNs - b.at) * b.rate / 1'000'000'000));
        return MakeJoint(j.audioAtNs);
      }
    } else {
      const bool heard = j.freshEndNs >= b.End();
      const bool waitedTooLong = j.freshEndNs == 0 && j.oldWaiting.back().End() - b.at >= kNewStreamWaitNs;
      if (!heard && !waitedTooLong) break;
    }
    HandOnOld(b, b.frames);
    j.oldWaiting.pop_front();
  }
  const int64_t handedEnd = j.old ? j.old->handedEndNs : 0;
  if (j.audioAtNs != 0 && handedEnd >= j.audioAtNs) return MakeJoint(handedEnd);
  // Nothing plays into the new endpoint: the old stream's audio ends where
  // the new one has shown nothing for a while.
  if (j.audioAtNs == 0 && j.freshFromNs != 0 && j.freshEndNs - j.freshFromNs >= kSilentJoinNs)
    return MakeJoint(handedEnd);
  // The old stream has ended (its endpoint went): what it handed on is all
  // there is of it.
  const int64_t oldRunNs = static_cast<int64_t>(j.oldRunMs) * 1'000'000;
  const int64_t cameTo = std::max(j.oldCameToNs, handedEnd);
  if (j.freshEndNs != 0 && j.freshEndNs - cameTo > 2 * oldRunNs + kOldEndedSlackNs) {
    for (const Join::Block& b : j.oldWaiting) HandOnOld(b, b.frames);
    j.oldWaiting.clear();
    MakeJoint(j.old ? j.old->handedEndNs : 0);
  }
}

void CAudioDev::HandOnOld(const Join::Block& b, int frames) {
  CCaptureContext* old = m_join.old;
  if (!old || !old->handOnTo || frames <= 0) return;
  if (b.at != 0) old->handedEndNs = b.at + BlockNs(frames, b.rate);
  old->handOnTo->OnAudioData(b.samples.data(), frames, b.channels, b.rate,
                             frames == b.frames ? b.ms : PacketMilliseconds(frames, b.rate), old->tag, b.speakers,
                             b.at);
}

void CAudioDev::MakeJoint(int64_t jointNs) {
  // A new stream that began later than that goes on from its own
  // beginning: the time between, the server delivered to neither.
  m_join.jointNs = std::max(jointNs, m_join.freshFromNs);
  // Where each stream's audio stands at the joint, by the server's timing
  // of both: what a file loses or repeats at a switch is read from here.
  const int64_t oldEnd = m_join.old ? m_join.old->handedEndNs : 0;
  if (m_join.jointNs != 0 && oldEnd != 0)
    AudioLog(
        "a switch's streams joined: the new one goes on %lld ms after the old one's last audio (its first "
        "sound %s, its first block %lld ms before the joint)",
        static_cast<long long>((m_join.jointNs - oldEnd) / 1'000'000), m_join.audioAtNs != 0 ? "found" : "not found",
        static_cast<long long>((m_join.jointNs - m_join.freshFromNs) / 1'000'000));
  m_join.joined = true;
  m_join.oldWaiting.clear();
  std::deque<Join::Block> waiting;
  waiting.swap(m_join.freshWaiting);
  for (const Join::Block& b : waiting)
    HandOnFrom(m_join.jointNs, b.samples.data(), b.frames, b.channels, b.rate, b.ms, b.speakers, b.at);
  GetServerAudioDev()->QueueFinishSwitch(this, m_join.serial);
}

void CAudioDev::HandOnFrom(int64_t fromNs, const int16_t* samples, int frames, int channels, int rate, int ms,
                           uint64_t speakers, int64_t at) {
  CCaptureContext* fresh = m_join.fresh;
  if (!fresh || !fresh->handOnTo) return;
  int skip = 0;
  if (at != 0 && fromNs != 0 && at < fromNs && rate > 0)
    skip = static_cast<int>(((fromNs - at) * rate + 999'999'999) / 1'000'000'000);
  if (skip >= frames) return;
  if (skip > 0) {
    // What the old stream handed on already covers the block's beginning.
    at += BlockNs(skip, rate);
    samples += static_cast<size_t>(skip) * static_cast<size_t>(channels);
    frames -= skip;
    ms = PacketMilliseconds(frames, rate);
  }
  if (at != 0) fresh->handedEndNs = at + BlockNs(frames, rate);
  fresh->handOnTo->OnAudioData(samples, frames, channels, rate, ms, fresh->tag, speakers, at);
}

void CAudioDev::ReleaseOldLocked() {
  for (const Join::Block& b : m_join.oldWaiting) HandOnOld(b, b.frames);
  m_join = Join();
}

void CAudioDev::KeepStandbyBlock(CCaptureContext* from, const int16_t* samples, int frames, int channels, int rate,
                                 int ms, uint64_t speakers, int64_t capturedAtNs) {
  std::deque<Join::Block>& kept = m_standbyAudio[from];
  // As far back as a switch's handling can lag behind its notice; the
  // oldest block's room is used again, so a standby allocates nothing once
  // it holds that much.
  Join::Block b;
  if (kept.size() > 1 && kept.back().End() - kept.front().at >= kStandbyKeepNs) {
    b = std::move(kept.front());
    kept.pop_front();
  }
  b.samples.assign(samples, samples + static_cast<size_t>(frames) * static_cast<size_t>(channels));
  b.frames = frames;
  b.channels = channels;
  b.rate = rate;
  b.ms = ms;
  b.speakers = speakers;
  b.at = capturedAtNs;
  kept.push_back(std::move(b));
  while (kept.size() > 1 && kept.back().End() - kept.front().at > kStandbyKeepNs) kept.pop_front();
}

void CAudioDev::HoldForSwitch(const std::string& defaultId) {
  std::lock_guard<std::mutex> guard(m_mutex);
  if (m_standbys.empty()) return;
  std::lock_guard<std::mutex> join(m_joinMutex);
  if (m_join.active || !m_liveContext) return;
  BeginHoldLocked();
  // The new default's standby is brought in here and now, not by the task
  // thread's restart: that one lists the devices first, which a loaded
  // machine holds up for seconds, while the players already play into the
  // new output and the held audio is let go on after two.
  if (m_nextStream) return;
  const Standby standby = TakeStandbyLocked(defaultId, true);
  if (standby.stream) BringInLocked(standby, true);
}

void CAudioDev::BeginHoldLocked() {
  m_join = Join();
  m_join.active = true;
  m_join.old = m_liveContext;
  m_join.noticeEndNs = m_liveContext ? m_liveContext->handedEndNs : 0;
}

void CAudioDev::ReleaseHold() {
  std::lock_guard<std::mutex> join(m_joinMutex);
  if (m_join.active && !m_join.joined && !m_join.fresh) ReleaseOldLocked();
}
