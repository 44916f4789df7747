#include "audio/AudioDev.h"

#include "AudioLog.h"
#include "audio/CaptureDeviceMatch.h"
#include "audio/ServerAudioDev.h"
#include "base/CodePage.h"

#include <algorithm>

using namespace capture_host;

namespace {
// Names each switch, so that the closing of one that was given up does not
// close the next.
std::atomic<uint64_t> g_switchSerial{0};
// How long a stream whose output went waits for the switch the server's new
// default brings before the device is opened again.
constexpr std::chrono::milliseconds kSwitchAfterEnded{1500};
}  // namespace

CAudioDev::CAudioDev() { GetServerAudioDev()->RegisterDevice(this); }

CAudioDev::~CAudioDev() {
  GetServerAudioDev()->UnregisterDevice(this);
  bool streaming = false;
  {
    std::lock_guard<std::mutex> guard(m_mutex);
    streaming = m_stream != nullptr || m_nextStream != nullptr;
  }
  // A device dropped while its stream runs is closed on the task thread
  // like any other: the capture host takes one caller at a time.
  if (streaming) GetServerAudioDev()->CloseDevice(this);
  else Close();
}

void CAudioDev::SetName(const std::wstring& name) {
  std::lock_guard<std::mutex> guard(m_mutex);
  m_name = name;
}

void CAudioDev::SetId(const std::wstring& id) {
  std::lock_guard<std::mutex> guard(m_mutex);
  m_id = id;
}

void CAudioDev::SetLoopback(int loopback) {
  std::lock_guard<std::mutex> guard(m_mutex);
  m_loopback = loopback;
}

std::wstring CAudioDev::GetName() {
  std::lock_guard<std::mutex> guard(m_mutex);
  return m_name;
}

std::wstring CAudioDev::GetId() {
  std::lock_guard<std::mutex> guard(m_mutex);
  return m_id;
}

int CAudioDev::GetLoopback() {
  std::lock_guard<std::mutex> guard(m_mutex);
  return m_loopback;
}

void CAudioDev::SetTarget(IPacall* target, int32_t tag) {
  std::lock_guard<std::mutex> guard(m_mutex);
  SetTargetLocked(target, tag);
}

int CAudioDev::GetFramesPerBuffer() {
  std::lock_guard<std::mutex> guard(m_mutex);
  return m_framesPerBuffer;
}

int CAudioDev::GetMsPerBuffer() {
  std::lock_guard<std::mutex> guard(m_mutex);
  return m_msPerBuffer;
}

int CAudioDev::GetChannels() {
  std::lock_guard<std::mutex> guard(m_mutex);
  return m_channels;
}

int CAudioDev::GetSampleRate() {
  std::lock_guard<std::mutex> guard(m_mutex);
  return m_rate;
}

uint64_t CAudioDev::GetSpeakers() {
  std::lock_guard<std::mutex> guard(m_mutex);
  return m_speakers;
}

void CAudioDev::GetFormat(int& frames, int& channels, int& ms, int& rate) {
  std::lock_guard<std::mutex> guard(m_mutex);
  frames = m_framesPerBuffer;
  channels = m_channels;
  ms = m_msPerBuffer;
  rate = m_rate;
}

std::wstring CAudioDev::GetOpenedId() {
  std::lock_guard<std::mutex> guard(m_mutex);
  return m_openedId;
}

int CAudioDev::GetOpenedLoopback() {
  std::lock_guard<std::mutex> guard(m_mutex);
  return m_openedLoopback;
}

DeviceInfo CAudioDev::GetDeviceInfo() {
  std::lock_guard<std::mutex> guard(m_mutex);
  return m_info;
}

bool CAudioDev::IsAvailable() {
  std::wstring name, id;
  {
    std::lock_guard<std::mutex> guard(m_mutex);
    name = m_name;
    id = m_id;
  }
  return GetServerAudioDev()->IsDeviceAvailable(name, id);
}

void CAudioDev::ResetFormatLocked() {
  m_info = DeviceInfo();
  m_framesPerBuffer = 0;
  m_msPerBuffer = 0;
  m_channels = 0;
  m_rate = 0;
  m_speakers = 0;
  m_openedId.clear();
  m_openedLoopback = 0;
}

int CAudioDev::OpenStream(Stream*& stream, CCaptureContext*& context, DeviceInfo& info, std::string& wanted,
                          const DeviceInfo* resolved) {
  std::wstring name, id;
  int loopback = 0;
  IPacall* target = nullptr;
  int32_t tag = 0;
  {
    std::lock_guard<std::mutex> guard(m_mutex);
    name = m_name;
    id = m_id;
    loopback = m_loopback;
    target = m_target;
    tag = m_tag;
  }
  wanted = WStringToUtf8Ret(name) + "\" (" + WStringToUtf8Ret(id) + ")";
  stream = nullptr;
  context = nullptr;

  // Held while the stream is open; given back by its close, or below on
  // failure.
  int result = Initialize();
  if (result != NoError) {
    AudioLog("cannot open \"%s: %s", wanted.c_str(), GetErrorText(result));
    return result;
  }
  if (resolved) {
    // Listed a moment ago: a switch opens its stream the sooner, and loses
    // the less of what the server moved to the new endpoint meanwhile.
    info = *resolved;
  } else {
    DeviceList list;
    result = ListDevices(list);
    int index = result == NoError ? FindCaptureDevice(list, name, id, loopback) : -1;
    if (index < 0) {
      if (result == NoError) result = InvalidDevice;
      AudioLog("cannot open \"%s: %s", wanted.c_str(),
               result == InvalidDevice ? "no such capture device" : GetErrorText(result));
      Terminate();
      return result;
    }
    info = list.devices[index];
  }
  context = new CCaptureContext();
  context->input.device = this;
  context->input.context = context;
  context->handOnTo = target;
  stream = OpenCaptureStream(info, &context->input, tag, context, &result);
  if (!stream) {
    AudioLog("cannot open \"%s: %s", wanted.c_str(), GetErrorText(result));
    delete context;
    context = nullptr;
    Terminate();
    return result;
  }
  return NoError;
}

void CAudioDev::TakeStreamLocked(Stream* stream, CCaptureContext* context, const DeviceInfo& info) {
  m_stream = stream;
  m_context = context;
  m_info = info;
  // The format the stream really has, so that silence made while it
  // delivers nothing matches the blocks it delivers.
  m_channels = context->channels;
  m_rate = context->rate;
  m_speakers = context->order.speakers;
  m_framesPerBuffer = context->rate / 100;
  m_msPerBuffer = context->msPerBuffer;
  m_openedId = Utf8ToWStringRet(info.id);
  m_openedLoopback = info.loopback ? 1 : 0;
  std::lock_guard<std::mutex> join(m_joinMutex);
  m_liveContext = context;
}

int CAudioDev::Open() {
  m_wanted = true;
  Stream* stream = nullptr;
  CCaptureContext* context = nullptr;
  DeviceInfo info;
  std::string wanted;
  int result = OpenStream(stream, context, info, wanted);
  if (result != NoError) return result;
  {
    std::lock_guard<std::mutex> guard(m_mutex);
    TakeStreamLocked(stream, context, info);
  }
  m_opened = true;
  ApplyFragment();
  result = StartStream(stream);
  if (result != NoError) {
    AudioLog("cannot start \"%s: %s", wanted.c_str(), GetErrorText(result));
    Close();
    m_wanted = true;
    return result;
  }
  // Opened again (a server that came back): its standbys with it.
  if (StandbysWanted()) GetServerAudioDev()->QueueRefreshStandbys(this);
  return 0;
}

void CAudioDev::SetFragmentMs(int ms) {
  {
    std::lock_guard<std::mutex> guard(m_mutex);
    if (ms == m_fragmentMs) return;
    m_fragmentMs = ms;
  }
  ApplyFragment();
}

void CAudioDev::SetBatchMs(int ms) {
  {
    std::lock_guard<std::mutex> guard(m_mutex);
    if (ms == m_batchMs) return;
    m_batchMs = ms;
  }
  ApplyFragment();
}

int CAudioDev::GetFragmentMs() {
  std::lock_guard<std::mutex> guard(m_mutex);
  return m_fragmentMs;
}

void CAudioDev::HandOnAtOnce() {
  std::lock_guard<std::mutex> guard(m_mutex);
  // A stream replacing the open one hurries as well: its audio may be the
  // one that goes on past the joint.
  for (Stream* stream : {m_stream, m_nextStream}) {
    if (!stream) continue;
    const int result = HandOnStreamAtOnce(stream);
    if (result != NoError) AudioLog("cannot hurry \"%s\": %s", WStringToUtf8Ret(m_name).c_str(), GetErrorText(result));
  }
}

void CAudioDev::HandOnInRuns() {
  std::lock_guard<std::mutex> guard(m_mutex);
  for (Stream* stream : {m_stream, m_nextStream})
    if (stream) HandOnStreamInRuns(stream);
}

bool CAudioDev::FollowsDefaultOutputLocked() const {
  return m_standbysWanted && m_loopback && m_name == kDeviceOutDefault;
}

void CAudioDev::ApplyFragment() {
  // Under the lock, so a stream that Close takes away meanwhile is never
  // reached.
  std::lock_guard<std::mutex> guard(m_mutex);
  if (!m_stream) return;
  // A shorter fragment while following leaves the run as it was: the
  // threads downstream wake no more often.
  const int fragment = FollowsDefaultOutputLocked() ? std::min(m_fragmentMs, kFollowFragmentMs) : m_fragmentMs;
  if (fragment != m_context->fragmentMs) {
    const int result = SetStreamFragment(m_stream, fragment);
    if (result != NoError) {
      AudioLog("cannot set a %d ms fragment on \"%s\": %s", fragment, WStringToUtf8Ret(m_name).c_str(),
               GetErrorText(result));
      return;
    }
    m_context->fragmentMs = m_context->runMs = fragment;
  }
  const int run = std::max(m_fragmentMs, m_batchMs);
  if (run == m_context->runMs) return;
  const int result = SetStreamBatch(m_stream, run);
  if (result == NoError) m_context->runMs = run;
  else
    AudioLog("cannot hand on \"%s\" %d ms at a time: %s", WStringToUtf8Ret(m_name).c_str(), run, GetErrorText(result));
}

int CAudioDev::Close() {
  m_opened = false;
  m_wanted = false;
  Stream* stream = nullptr;
  CCaptureContext* context = nullptr;
  Stream* next = nullptr;
  CCaptureContext* nextContext = nullptr;
  std::vector<Standby> standbys;
  {
    std::lock_guard<std::mutex> guard(m_mutex);
    standbys.swap(m_standbys);
    stream = m_stream;
    context = m_context;
    next = m_nextStream;
    nextContext = m_nextContext;
    m_stream = nullptr;
    m_context = nullptr;
    m_nextStream = nullptr;
    m_nextContext = nullptr;
    {
      // Blocks still coming until the streams are closed go nowhere.
      std::lock_guard<std::mutex> join(m_joinMutex);
      m_join = Join();
      m_liveContext = nullptr;
      for (Standby& s : standbys) s.context->standby = false;
      m_standbyAudio.clear();
    }
    ResetFormatLocked();
  }
  CloseStandbys(standbys);
  // Both closed before either context goes: a callback of one may run
  // while the other closes.
  CloseCaptureStream(next);
  CloseCaptureStream(stream);
  delete nextContext;
  delete context;
  return 0;
}

bool CAudioDev::IsLost() {
  if (!m_opened) return false;
  std::lock_guard<std::mutex> guard(m_mutex);
  // 0 is an ended stream; a negative result is a stream closed meanwhile.
  if (!m_stream || IsStreamActive(m_stream) != 0) {
    m_endedSeenAt = {};
    return false;
  }
  // Its output went while the server runs on (a standby still captures,
  // or a switch is under way): the server makes another output the
  // default, and the switch to it joins a standby's audio from the moment
  // this stream's ended, where opening the device again would lose what
  // played meanwhile. For a while: a stream ended for another reason is
  // opened again all the same.
  const bool serverRuns = m_nextStream || std::any_of(m_standbys.begin(), m_standbys.end(),
                                                      [](const Standby& s) { return IsStreamActive(s.stream) == 1; });
  if (!serverRuns) return true;
  const auto now = std::chrono::steady_clock::now();
  if (m_endedSeenAt == std::chrono::steady_clock::time_point()) m_endedSeenAt = now;
  return now - m_endedSeenAt >= kSwitchAfterEnded;
}

bool CAudioDev::ServerAnswers() {
  if (!m_opened) return false;
  std::lock_guard<std::mutex> guard(m_mutex);
  return m_stream && StreamServerAnswers(m_stream);
}

StreamDelivery CAudioDev::Delivery(bool ask) {
  StreamDelivery delivery;
  if (!m_opened) return delivery;
  std::lock_guard<std::mutex> guard(m_mutex);
  if (m_stream && QueryStreamDelivery(m_stream, &delivery, ask) != NoError) delivery = StreamDelivery();
  return delivery;
}

int CAudioDev::Reopen(const DeviceInfo* resolved) {
  SettleSwitch();
  Stream* running = nullptr;
  {
    std::lock_guard<std::mutex> guard(m_mutex);
    running = m_stream;
  }
  if (!running) {
    Close();
    return Open();
  }
  // A stream a switch under way was bringing in goes; a hold since the
  // notice stays, with the old stream's audio it keeps.
  AbandonSwitch(true);
  Stream* stream = nullptr;
  CCaptureContext* context = nullptr;
  DeviceInfo info;
  std::string wanted;
  Standby standby;
  if (resolved) {
    std::lock_guard<std::mutex> guard(m_mutex);
    standby = TakeStandbyLocked(resolved->id, resolved->loopback);
  }
  if (standby.stream) {
    stream = standby.stream;
    context = standby.context;
    info = standby.info;
  } else {
    // The running stream goes on while the new one cannot open: it records
    // what it recorded, rather than nothing.
    const int result = OpenStream(stream, context, info, wanted, resolved);
    if (result != NoError) {
      ReleaseHold();
      return result;
    }
  }
  bool superseded = false;
  {
    std::lock_guard<std::mutex> guard(m_mutex);
    std::lock_guard<std::mutex> join(m_joinMutex);
    // A later notice brought its output's standby in while this stream
    // opened (the hold had let its audio go on meanwhile): that switch is
    // the newer one, and its own restart follows.
    superseded = m_nextStream != nullptr;
    if (!superseded) {
      if (!m_join.active) BeginHoldLocked();
      BringInLocked({stream, context, info}, standby.stream != nullptr);
      if (standby.stream) return 0;
    }
  }
  if (superseded) {
    CloseCaptureStream(stream);
    {
      std::lock_guard<std::mutex> join(m_joinMutex);
      m_standbyAudio.erase(context);
    }
    delete context;
    if (standby.stream && StandbysWanted()) GetServerAudioDev()->QueueRefreshStandbys(this);
    return 0;
  }
  const int result = StartStream(stream);
  if (result == NoError) return 0;
  AudioLog("cannot start \"%s: %s", wanted.c_str(), GetErrorText(result));
  AbandonSwitch();
  return result;
}

void CAudioDev::BringInLocked(const Standby& next, bool running) {
  m_nextStream = next.stream;
  m_nextContext = next.context;
  m_nextInfo = next.info;
  m_join.serial = ++g_switchSerial;
  m_join.fresh = next.context;
  m_join.oldRunMs = m_context ? m_context->runMs : kFragmentMs;
  if (!running) return;
  // A standby, running since before the notice: its audio from there on is
  // what the new default output played, a moved player's first moments
  // included.
  next.context->standby = false;
  std::deque<Join::Block> kept;
  kept.swap(m_standbyAudio[next.context]);
  m_standbyAudio.erase(next.context);
  for (Join::Block& b : kept) {
    if (b.at == 0 || b.End() <= m_join.noticeEndNs) continue;
    if (m_join.joined)
      HandOnFrom(m_join.jointNs, b.samples.data(), b.frames, b.channels, b.rate, b.ms, b.speakers, b.at);
    else JoinBlock(false, std::move(b));
  }
  AudioLog("the switch takes over the standby on \"%s\"", next.info.name.c_str());
}

void CAudioDev::SettleSwitch() {
  uint64_t serial = 0;
  {
    std::lock_guard<std::mutex> join(m_joinMutex);
    if (!m_join.active || !m_join.joined) return;
    serial = m_join.serial;
  }
  FinishSwitch(serial);
}

void CAudioDev::AbandonSwitch(bool keepHold) {
  Stream* next = nullptr;
  CCaptureContext* nextContext = nullptr;
  uint64_t joinedSerial = 0;
  {
    std::lock_guard<std::mutex> guard(m_mutex);
    std::lock_guard<std::mutex> join(m_joinMutex);
    if (!m_join.active) return;
    if (m_join.joined) {
      // Too late to give it up: the old stream's audio has ended.
      joinedSerial = m_join.serial;
    } else {
      next = m_nextStream;
      nextContext = m_nextContext;
      m_nextStream = nullptr;
      m_nextContext = nullptr;
      if (nextContext) m_standbyAudio.erase(nextContext);
      if (keepHold) {
        // The old stream's audio waits on for the stream that replaces
        // this one.
        m_join.fresh = nullptr;
        m_join.freshWaiting.clear();
        m_join.audioAtNs = m_join.freshFromNs = m_join.freshEndNs = 0;
      } else {
        // What the old stream captured meanwhile is the recording's: it
        // goes on as the live stream.
        ReleaseOldLocked();
      }
    }
  }
  if (joinedSerial != 0) {
    FinishSwitch(joinedSerial);
    return;
  }
  CloseCaptureStream(next);
  delete nextContext;
  // The stream given up may have been a standby: its output gets another.
  if (next && StandbysWanted()) GetServerAudioDev()->QueueRefreshStandbys(this);
}

void CAudioDev::FinishSwitch(uint64_t serial) {
  Stream* old = nullptr;
  CCaptureContext* oldContext = nullptr;
  DeviceInfo oldInfo;
  {
    std::lock_guard<std::mutex> guard(m_mutex);
    {
      std::lock_guard<std::mutex> join(m_joinMutex);
      if (!m_join.active || !m_join.joined || m_join.serial != serial) return;
      m_join = Join();
      // In the same hold: no block of the new stream finds neither the
      // switch nor itself the live stream.
      m_liveContext = m_nextContext;
    }
    old = m_stream;
    oldContext = m_context;
    oldInfo = m_info;
    TakeStreamLocked(m_nextStream, m_nextContext, m_nextInfo);
    m_nextStream = nullptr;
    m_nextContext = nullptr;
    m_nextInfo = DeviceInfo();
  }
  // The output it left may become the default again: its capture runs on
  // as that output's standby.
  if (!KeepAsStandby(old, oldContext, oldInfo)) {
    CloseCaptureStream(old);
    delete oldContext;
  }
  ApplyFragment();
}

std::wstring CAudioDev::GetNextId() {
  std::lock_guard<std::mutex> guard(m_mutex);
  return m_nextStream ? Utf8ToWStringRet(m_nextInfo.id) : std::wstring();
}
