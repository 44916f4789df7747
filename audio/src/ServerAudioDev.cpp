#include "audio/ServerAudioDev.h"

#include "AudioLog.h"
#include "DeviceTasks.h"
#include "audio/CaptureDeviceMatch.h"
#include "audio/DeviceNotifier.h"
#include "base/CodePage.h"
#include "capture-host/EndpointNotifications.h"

#include <sstream>

using namespace capture_host;

CServerAudioDev* GetServerAudioDev() {
  // Never destroyed: devices and the endpoint watcher may reach it until
  // the process ends.
  static CServerAudioDev* server = new CServerAudioDev();
  return server;
}

CServerAudioDev::CServerAudioDev() : m_pool(1) { AddDeviceListener(this); }

CServerAudioDev::~CServerAudioDev() { RemoveDeviceListener(this); }

std::wstring CServerAudioDev::TaskName(const wchar_t* kind, std::atomic<unsigned>& counter) {
  // The pool drops a task whose key it already holds, and the caller would
  // then wait for ever: every name is new.
  std::wostringstream name;
  name << kind << ++counter;
  return name.str();
}

void CServerAudioDev::RunAndWait(const wchar_t* kind, std::atomic<unsigned>& counter,
                                 const std::shared_ptr<ITask>& task, HANDLE done) {
  m_pool.AddTask(TaskName(kind, counter), task);
  WaitForSingleObject(done, INFINITE);
  CloseHandle(done);
}

int CServerAudioDev::OpenDevice(CAudioDev* device) {
  auto task = std::make_shared<CtaskOpenDev>();
  task->device = device;
  task->done = CreateSemaphoreW(nullptr, 0, 1, nullptr);
  RunAndWait(L"启动设备", m_openCount, task, task->done);
  return task->result;
}

int CServerAudioDev::CloseDevice(CAudioDev* device) {
  auto task = std::make_shared<CtaskCloseDev>();
  task->device = device;
  task->done = CreateSemaphoreW(nullptr, 0, 1, nullptr);
  RunAndWait(L"关闭设备", m_closeCount, task, task->done);
  return task->result;
}

std::vector<std::shared_ptr<CAudioDev>> CServerAudioDev::GetDevices() {
  std::vector<std::shared_ptr<CAudioDev>> devices;
  auto task = std::make_shared<CTaskGetdevs>();
  task->output = &devices;
  task->done = CreateSemaphoreW(nullptr, 0, 1, nullptr);
  RunAndWait(L"获取设备", m_listCount, task, task->done);
  return devices;
}

bool CServerAudioDev::IsDeviceAvailable(const std::wstring& name, const std::wstring& id) {
  // The default stands for whatever endpoint is the default now: it is
  // missing when there is none (no microphone at all, the last one gone).
  if (IsDefaultPlaceholder(name)) {
    DeviceList list;
    if (Initialize() != NoError) return false;  // logged by the capture host
    const int listed = ListDevices(list);
    Terminate();
    if (listed != NoError) return false;
    const int index = name == kDeviceInDefault ? list.defaultInputDevice : list.defaultOutputDevice;
    return index >= 0 && index < static_cast<int>(list.devices.size());
  }
  for (const auto& device : GetDevices())
    if (device->GetName() == name && device->GetId() == id) return true;
  return false;
}

bool CServerAudioDev::IsDeviceAvailable(CAudioDev* device) {
  return IsDeviceAvailable(device->GetName(), device->GetId());
}

void CServerAudioDev::AddListener(HWND window) {
  std::lock_guard<std::mutex> guard(m_listenerMutex);
  m_listeners[window] = window;
}

void CServerAudioDev::RemoveListener(HWND window) {
  std::lock_guard<std::mutex> guard(m_listenerMutex);
  m_listeners.erase(window);
}

void CServerAudioDev::RegisterDevice(CAudioDev* device) {
  std::lock_guard<std::mutex> guard(m_registryMutex);
  m_registry[device] = device;
}

void CServerAudioDev::UnregisterDevice(CAudioDev* device) {
  {
    std::lock_guard<std::mutex> guard(m_standbyMutex);
    m_standbyDevices.erase(device);
  }
  std::lock_guard<std::mutex> guard(m_registryMutex);
  m_registry.erase(device);
}

void CServerAudioDev::WatchStandbys(CAudioDev* device, bool on) {
  {
    std::lock_guard<std::mutex> guard(m_standbyMutex);
    if (on) m_standbyDevices.insert(device);
    else m_standbyDevices.erase(device);
  }
  QueueRefreshStandbys(device);
}

void CServerAudioDev::QueueRefreshStandbys(CAudioDev* device) {
  auto task = std::make_shared<CtaskRefreshStandbys>();
  task->device = device;
  m_pool.AddTask(TaskName(L"备用设备", m_standbyCount), task);
}

void CServerAudioDev::RefreshStandbys(CAudioDev* device) {
  std::lock_guard<std::mutex> guard(m_registryMutex);
  if (m_registry.count(device)) device->RefreshStandbys();
}

void CServerAudioDev::OnDeviceActive(const CEndpointInfo&) {
  std::lock_guard<std::mutex> guard(m_standbyMutex);
  for (CAudioDev* device : m_standbyDevices) QueueRefreshStandbys(device);
}

void CServerAudioDev::OnDeviceUnplugged(const CEndpointInfo& info) { OnDeviceActive(info); }

void CServerAudioDev::OnDeviceNotPresent(const CEndpointInfo& info) { OnDeviceActive(info); }

void CServerAudioDev::OnDefaultDeviceChanged(const CEndpointInfo& info, const std::wstring& flow) {
  if (flow == L"eRender") {
    // At once, on the watcher's thread: the players are in the new output
    // already, and the audio each stream hands on from here may be the
    // old output's silence after them.
    const std::string id = WStringToUtf8Ret(info.id);
    std::lock_guard<std::mutex> guard(m_standbyMutex);
    for (CAudioDev* device : m_standbyDevices) device->HoldForSwitch(id);
  }
  m_pool.AddTask(TaskName(L"重启设备", m_restartCount), std::make_shared<CtaskRestartAll>());
  std::lock_guard<std::mutex> guard(m_listenerMutex);
  for (const auto& [window, same] : m_listeners) PostMessageW(window, UM_DEVICES_CHANGED, 0, 0);
}

void CServerAudioDev::RestartDefaultDevices() {
  // The listing here and the opens below resolve the defaults the notice
  // named, whether or not this connection has learnt of them yet.
  capture_host::FollowingDefaultNotice following;
  std::lock_guard<std::mutex> guard(m_registryMutex);
  // A hold that no switch took up, whatever ends the restart, lets its
  // stream's audio go on.
  struct ReleaseHolds {
    std::map<CAudioDev*, CAudioDev*>& devices;
    ~ReleaseHolds() {
      for (const auto& [device, same] : devices) device->ReleaseHold();
    }
  } releaseHolds{m_registry};
  // One fresh listing tells where every placeholder points now.
  DeviceList list;
  if (Initialize() != NoError) return;  // logged by the capture host
  int listed = ListDevices(list);
  Terminate();
  if (listed != NoError) return;
  for (const auto& [device, same] : m_registry) {
    if (!device->IsWanted()) continue;
    std::wstring name = device->GetName();
    if (!IsDefaultPlaceholder(name)) continue;  // keeps recording without a gap
    std::wstring id = device->GetId();
    int index = FindCaptureDevice(list, name, id, device->GetLoopback());
    std::wstring resolved = index >= 0 ? Utf8ToWStringRet(list.devices[index].id) : L"";
    int resolvedLoopback = index >= 0 && list.devices[index].loopback ? 1 : 0;
    // A switch whose joint is made is finished first: the device is then
    // on the endpoint it switched to.
    device->SettleSwitch();
    const std::wstring next = device->GetNextId();
    if (!next.empty() && next == resolved) continue;  // on its way there
    if (device->IsOpened() && resolved == device->GetOpenedId() && resolvedLoopback == device->GetOpenedLoopback()) {
      // Set back before the switch was joined: the stream it would
      // bring in goes, the running one stays.
      device->AbandonSwitch();
      continue;
    }
    // Opened beside the running stream, which hands its audio on until
    // the new one's begins: the switch loses nothing either endpoint
    // played.
    device->Reopen(index >= 0 ? &list.devices[index] : nullptr);
  }
}

void CServerAudioDev::QueueFinishSwitch(CAudioDev* device, uint64_t serial) {
  auto task = std::make_shared<CtaskFinishSwitch>();
  task->device = device;
  task->serial = serial;
  m_pool.AddTask(TaskName(L"接续设备", m_finishCount), task);
}

void CServerAudioDev::FinishSwitch(CAudioDev* device, uint64_t serial) {
  // Under the registry lock a device cannot be destroyed meanwhile; one
  // that was has left the registry.
  std::lock_guard<std::mutex> guard(m_registryMutex);
  if (m_registry.count(device)) device->FinishSwitch(serial);
}

int PostOpenDevice(CAudioDev* device) { return GetServerAudioDev()->OpenDevice(device); }

int PostCloseDevice(CAudioDev* device) { return GetServerAudioDev()->CloseDevice(device); }
