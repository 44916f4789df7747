// The standbys of a device that records the default output: a capture of
// every other output's monitor, running while the recording does. When the
// default output changes, the server moves the players into the new one at
// once, before anyone hears of it; only a capture already running there
// holds what they play until a new stream could open.
#include "audio/AudioDev.h"

#include "AudioLog.h"
#include "audio/CaptureDeviceMatch.h"
#include "audio/ServerAudioDev.h"
#include "base/CodePage.h"

#include <algorithm>

using namespace capture_host;

void CAudioDev::SetStandbys(bool on) {
  {
    std::lock_guard<std::mutex> guard(m_mutex);
    if (m_standbysWanted == on) return;
    m_standbysWanted = on;
  }
  ApplyFragment();
  GetServerAudioDev()->WatchStandbys(this, on);
}

bool CAudioDev::StandbysWanted() {
  std::lock_guard<std::mutex> guard(m_mutex);
  return m_standbysWanted;
}

void CAudioDev::RefreshStandbys() {
  std::wstring name;
  std::string openedId, nextId;
  bool wanted = false;
  {
    std::lock_guard<std::mutex> guard(m_mutex);
    name = m_name;
    wanted = m_standbysWanted && m_stream && m_loopback && name == kDeviceOutDefault;
    openedId = m_info.id;
    if (m_nextStream) nextId = m_nextInfo.id;
  }
  DeviceList list;
  if (wanted) {
    if (Initialize() != NoError) return;  // logged by the capture host
    const int listed = ListDevices(list);
    Terminate();
    if (listed != NoError) return;
  }
  // Standbys no longer wanted: not at all, on the device's own output, or
  // on an output that went.
  std::vector<Standby> closing;
  {
    std::lock_guard<std::mutex> guard(m_mutex);
    std::lock_guard<std::mutex> join(m_joinMutex);
    for (auto it = m_standbys.begin(); it != m_standbys.end();) {
      const bool listed = std::any_of(list.devices.begin(), list.devices.end(),
                                      [&](const DeviceInfo& d) { return d.loopback && d.id == it->info.id; });
      if (wanted && listed && it->info.id != openedId && it->info.id != nextId) {
        ++it;
        continue;
      }
      it->context->standby = false;
      m_standbyAudio.erase(it->context);
      closing.push_back(*it);
      it = m_standbys.erase(it);
    }
  }
  CloseStandbys(closing);
  if (!wanted) return;
  for (const DeviceInfo& output : list.devices) {
    if (!output.loopback || output.id == openedId || output.id == nextId) continue;
    {
      std::lock_guard<std::mutex> guard(m_mutex);
      const bool running =
          std::any_of(m_standbys.begin(), m_standbys.end(), [&](const Standby& s) { return s.info.id == output.id; });
      if (running) continue;
    }
    // It keeps its output awake, at its rate: an output left to sleep and
    // woken by a player at another rate hands a capture opened before its
    // audio unconverted (the PulseAudio daemon, 1000 Hz recorded as 918).
    Standby standby;
    std::string label;
    if (OpenStream(standby.stream, standby.context, standby.info, label, &output) != NoError) continue;
    // Before it starts: its first block already waits for a switch.
    standby.context->standby = true;
    {
      std::lock_guard<std::mutex> guard(m_mutex);
      m_standbys.push_back(standby);
    }
    const int result = StartStream(standby.stream);
    if (result == NoError) continue;
    AudioLog("cannot start a standby on \"%s\": %s", output.name.c_str(), GetErrorText(result));
    std::vector<Standby> failed;
    {
      std::lock_guard<std::mutex> guard(m_mutex);
      std::lock_guard<std::mutex> join(m_joinMutex);
      auto it = std::find_if(m_standbys.begin(), m_standbys.end(),
                             [&](const Standby& s) { return s.context == standby.context; });
      if (it == m_standbys.end()) continue;
      it->context->standby = false;
      m_standbyAudio.erase(it->context);
      failed.push_back(*it);
      m_standbys.erase(it);
    }
    CloseStandbys(failed);
  }
}

CAudioDev::Standby CAudioDev::TakeStandbyLocked(const std::string& id, bool loopback) {
  Standby taken;
  if (!loopback) return taken;
  auto it = std::find_if(m_standbys.begin(), m_standbys.end(), [&](const Standby& s) { return s.info.id == id; });
  if (it == m_standbys.end()) return taken;
  taken = *it;
  m_standbys.erase(it);
  return taken;
}

void CAudioDev::CloseStandbys(std::vector<Standby>& standbys) {
  for (Standby& s : standbys) {
    CloseCaptureStream(s.stream);
    delete s.context;
  }
  standbys.clear();
}

bool CAudioDev::KeepAsStandby(Stream* stream, CCaptureContext* context, const DeviceInfo& info) {
  if (!stream || !context || !info.loopback || IsStreamActive(stream) != 1) return false;
  std::lock_guard<std::mutex> guard(m_mutex);
  if (!m_standbysWanted || !m_stream) return false;
  // A fragment at a time, as a standby opened as one, before a switch can
  // take it.
  if (context->fragmentMs != kFragmentMs || context->runMs != kFragmentMs) {
    const int result = SetStreamFragment(stream, kFragmentMs);
    if (result == NoError) context->fragmentMs = context->runMs = kFragmentMs;
    else AudioLog("cannot set a %d ms fragment on a standby: %s", kFragmentMs, GetErrorText(result));
  }
  std::lock_guard<std::mutex> join(m_joinMutex);
  context->standby = true;
  m_standbyAudio.erase(context);
  m_standbys.push_back({stream, context, info});
  return true;
}
