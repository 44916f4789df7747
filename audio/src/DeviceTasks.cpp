/*
 * Bodies of the device server's tasks: opening, closing and listing devices run here and signal a
 * semaphore, while restarts, switches and standbys are passed on to the server without one.
 */
#include "DeviceTasks.h"

#include "AudioLog.h"
#include "audio/ServerAudioDev.h"
#include "base/CodePage.h"

using namespace capture_host;

bool CtaskOpenDev::Run() {
  if (device) result = device->Open();
  // Released even without a device, or the waiter would hang; the result then keeps its initial
  // -1.
  ReleaseSemaphore(done, 1, nullptr);
  return false;
}

bool CtaskCloseDev::Run() {
  if (device) result = device->Close();
  ReleaseSemaphore(done, 1, nullptr);
  return false;
}

bool CTaskGetdevs::Run() {
  int result = Initialize();
  DeviceList list;
  if (result == NoError) {
    result = ListDevices(list);
    Terminate();
  }
  if (result != NoError) AudioLog("cannot list the capture devices: %s", GetErrorText(result));
  for (const DeviceInfo& info : list.devices) {
    // Devices without inputs or a name are left out.
    if (info.maxInputChannels <= 0 || info.name.empty()) continue;
    auto device = std::make_shared<CAudioDev>();
    device->SetName(Utf8ToWStringRet(info.name));
    device->SetId(Utf8ToWStringRet(info.id));
    device->SetLoopback(info.loopback ? 1 : 0);
    output->push_back(std::move(device));
  }
  // Comes after the output is filled, since the waiter may read it from here on, and also after a
  // failed listing.
  ReleaseSemaphore(done, 1, nullptr);
  return false;
}

bool CtaskRestartAll::Run() {
  GetServerAudioDev()->RestartDefaultDevices();
  return false;
}

bool CtaskFinishSwitch::Run() {
  GetServerAudioDev()->FinishSwitch(device, serial);
  return false;
}

bool CtaskRefreshStandbys::Run() {
  GetServerAudioDev()->RefreshStandbys(device);
  return false;
}
