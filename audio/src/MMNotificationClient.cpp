/*
 * Passes endpoint notifications on to registered listeners. Each notification works on a copy of
 * the listener list and looks up the device's friendly name through the name source, which is set
 * separately and may be absent. The mutex guards the list alone and is not held while listeners
 * run.
 */
#include "audio/MMNotificationClient.h"

#include <algorithm>

using namespace capture_host;

unsigned long CMMNotificationClient::AddRef() { return ++refs_; }

unsigned long CMMNotificationClient::Release() {
  // Never `delete this`: the object is a member of the notifier.
  unsigned long now = refs_.load();
  // A failed exchange reloads the count, so the loop tries again with the current value and stops
  // at zero: a surplus release returns 0 instead of wrapping round to a huge count.
  while (now > 0 && !refs_.compare_exchange_weak(now, now - 1)) {
  }
  return now > 0 ? now - 1 : 0;
}

std::deque<HotSwappingInterface*> CMMNotificationClient::CopyListeners() {
  // Listeners are called on the copy, without the mutex, so that they may
  // add or remove listeners while a notification is being handed out.
  std::lock_guard<std::mutex> guard(mutex_);
  return listeners_;
}

long CMMNotificationClient::OnDeviceStateChanged(const wchar_t* deviceId, uint32_t newState) {
  auto listeners = CopyListeners();
  // A null id becomes an empty string, because a wstring cannot be built from a null pointer.
  CEndpointInfo info{GetDeviceName(deviceId), deviceId ? deviceId : L""};
  for (HotSwappingInterface* l : listeners) {
    switch (newState) {
      case DEVICE_STATE_ACTIVE: l->OnDeviceActive(info); break;
      case DEVICE_STATE_DISABLED: l->OnDeviceDisabled(info); break;
      case DEVICE_STATE_NOTPRESENT: l->OnDeviceNotPresent(info); break;
      case DEVICE_STATE_UNPLUGGED: l->OnDeviceUnplugged(info); break;
      // Only this call carries the raw state, as no method of its own exists for it.
      default: l->OnDeviceStateChanged(info, newState); break;
    }
  }
  return S_OK_RESULT;
}

long CMMNotificationClient::OnDeviceAdded(const wchar_t*) { return S_OK_RESULT; }

long CMMNotificationClient::OnDeviceRemoved(const wchar_t*) { return S_OK_RESULT; }

long CMMNotificationClient::OnDefaultDeviceChanged(EDataFlow flow, ERole, const wchar_t* defaultDeviceId) {
  auto listeners = CopyListeners();
  // Without an id there is no new default to name, so listeners are not told.
  if (!defaultDeviceId) return S_OK_RESULT;
  // Every flow other than eRender is reported as eCapture.
  const std::wstring flowName = flow == eRender ? L"eRender" : L"eCapture";
  CEndpointInfo info{GetDeviceName(defaultDeviceId), defaultDeviceId};
  for (HotSwappingInterface* l : listeners) l->OnDefaultDeviceChanged(info, flowName);
  return S_OK_RESULT;
}

void CMMNotificationClient::AddListener(HotSwappingInterface* listener) {
  std::lock_guard<std::mutex> guard(mutex_);
  // Once each: a listener told twice would act twice.
  if (std::find(listeners_.begin(), listeners_.end(), listener) != listeners_.end()) return;
  listeners_.push_back(listener);
}

void CMMNotificationClient::RemoveListener(HotSwappingInterface* listener) {
  std::lock_guard<std::mutex> guard(mutex_);
  // Removing a listener that was never added changes nothing.
  listeners_.erase(std::remove(listeners_.begin(), listeners_.end(), listener), listeners_.end());
}

void CMMNotificationClient::SetNameSource(const EndpointEnumerator* names) { names_ = names; }

std::wstring CMMNotificationClient::GetDeviceName(const wchar_t* deviceId) {
  // Read once, so that the check and the call use the same pointer.
  const EndpointEnumerator* names = names_;
  // An empty name tells listeners that it could not be looked up; the notification still goes out.
  if (!names || !deviceId) return std::wstring();
  return names->GetFriendlyName(deviceId);
}
