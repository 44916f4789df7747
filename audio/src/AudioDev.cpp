#include "audio/AudioDev.h"

#include "AudioLog.h"
#include "audio/CaptureDeviceMatch.h"
#include "audio/ServerAudioDev.h"
#include "base/CodePage.h"

#include <algorithm>

using namespace capture_host;

CAudioDev::CAudioDev() { GetServerAudioDev()->RegisterDevice(this); }

CAudioDev::~CAudioDev() {
  GetServerAudioDev()->UnregisterDevice(this);
  bool streaming = false;
  {
    std::lock_guard<std::mutex> guard(m_mutex);
    streaming = m_stream != nullptr;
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

int CAudioDev::Open() {
  m_wanted = true;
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
  const std::string wanted = WStringToUtf8Ret(name) + "\" (" + WStringToUtf8Ret(id) + ")";

  // Held while the stream is open; given back by Close, or below on failure.
  int result = Initialize();
  if (result != NoError) {
    AudioLog("cannot open \"%s: %s", wanted.c_str(), GetErrorText(result));
    return result;
  }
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
  const DeviceInfo& info = list.devices[index];
  auto* context = new CCaptureContext();
  Stream* stream = OpenCaptureStream(info, target, tag, context, &result);
  if (!stream) {
    AudioLog("cannot open \"%s: %s", wanted.c_str(), GetErrorText(result));
    delete context;
    Terminate();
    return result;
  }
  {
    std::lock_guard<std::mutex> guard(m_mutex);
    m_stream = stream;
    m_streamFragmentMs = kFragmentMs;
    m_streamRunMs = kFragmentMs;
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
  if (!m_stream) return;
  const int result = HandOnStreamAtOnce(m_stream);
  if (result != NoError) AudioLog("cannot hurry \"%s\": %s", WStringToUtf8Ret(m_name).c_str(), GetErrorText(result));
}

void CAudioDev::HandOnInRuns() {
  std::lock_guard<std::mutex> guard(m_mutex);
  if (m_stream) HandOnStreamInRuns(m_stream);
}

void CAudioDev::ApplyFragment() {
  // Under the lock, so a stream that Close takes away meanwhile is never
  // reached.
  std::lock_guard<std::mutex> guard(m_mutex);
  if (!m_stream) return;
  if (m_fragmentMs != m_streamFragmentMs) {
    const int result = SetStreamFragment(m_stream, m_fragmentMs);
    if (result != NoError) {
      AudioLog("cannot set a %d ms fragment on \"%s\": %s", m_fragmentMs, WStringToUtf8Ret(m_name).c_str(),
               GetErrorText(result));
      return;
    }
    m_streamFragmentMs = m_streamRunMs = m_fragmentMs;
  }
  const int run = std::max(m_fragmentMs, m_batchMs);
  if (run == m_streamRunMs) return;
  const int result = SetStreamBatch(m_stream, run);
  if (result == NoError) m_streamRunMs = run;
  else
    AudioLog("cannot hand on \"%s\" %d ms at a time: %s", WStringToUtf8Ret(m_name).c_str(), run, GetErrorText(result));
}

int CAudioDev::Close() {
  m_opened = false;
  m_wanted = false;
  Stream* stream = nullptr;
  CCaptureContext* context = nullptr;
  {
    std::lock_guard<std::mutex> guard(m_mutex);
    stream = m_stream;
    context = m_context;
    m_stream = nullptr;
    m_context = nullptr;
    ResetFormatLocked();
  }
  CloseCaptureStream(stream);
  delete context;
  return 0;
}

bool CAudioDev::IsLost() {
  if (!m_opened) return false;
  std::lock_guard<std::mutex> guard(m_mutex);
  // 0 is an ended stream; a negative result is a stream closed meanwhile.
  return m_stream && IsStreamActive(m_stream) == 0;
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
