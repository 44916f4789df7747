// The view half of the main window: finds the window's elements once,
// owns the format panel and the caption handler, and turns the recorder's
// state and the settings into what the window shows (record and stop
// buttons with their hot-key hints, elapsed time, format description,
// volume sliders and mute buttons, waveform rows and their error masks).
// Every refresh derives the whole display again; a missing element is
// skipped.
#pragma once

#include <cstdint>
#include <map>
#include <memory>

#include "audio/OutputRecorder.h"
#include "audio/SCtrlAudio.h"
#include "control/SButton.h"
// The scroll codes first: the edit control's text services define them
// as macros only where they are not declared yet.
#include "control/SScrollInfo.h"
#include "control/SEdit.h"
#include "control/SSliderBar.h"
#include "control/SStatic.h"
#include "control/STabCtrl.h"
#include "controls/SDlgBase.h"
#include "recorder-api/ArgOutput.h"
#include "logic/FileMoreSetting.h"
#include "windows/SDlgFilelist.h"
#include "windows/SDlgFlow.h"
#include "windows/SPartBottom.h"
#include "windows/SPartCaption.h"
#include "windows/SPartOutputArg.h"

// Posted to the main window when a look at the recorded devices is done:
// wParam's bits 0 and 1 say the speaker and the microphone are missing,
// bits 2 and 3 which of them were looked at; lParam is the look's number.
inline constexpr UINT UM_DEVICES_LOOKED_UP = WM_APP + 4;

class SViewMain : public ORIEL::SDlgBaseWnd {
 public:
  // The layout of the main window.
  static constexpr const wchar_t* kLayout = L"LAYOUT:dlg_main";
  // The microphone waveform's colour.
  static constexpr uint32_t kMicBrush = 0xFF22F2B4;

  explicit SViewMain(LPCWSTR layout = kLayout);
  ~SViewMain() override;

  // One-time set-up when the window initialises: the format panel on the
  // live settings, the elements, the caption handler, the microphone's
  // colour, then the panel's lists.
  void CreateChildWindows(CArgOutput& settings);
  void RefreshRecordState(COutputRecorder& recorder, CFileMoreSetting& more);
  void ApplyOutputArg(COutputRecorder& recorder);
  // Sets the missing-device marks from a look ApplyOutputArg asked for.
  void OnDevicesLookedUp(WPARAM missing, LPARAM look);
  // Writes the elapsed time into each of the main and the floating window
  // that can be seen (shown, not minimised, not covered).
  void RefreshElapsedTime(COutputRecorder& recorder);
  // The same, the main window's label when `mainSeen` (a window being
  // shown is not visible yet while it is told so).
  void RefreshElapsedTime(COutputRecorder& recorder, bool mainSeen);
  // Each window's label alone: the main window's when `mainSeen`, the
  // floating window's when `flowSeen`.
  void RefreshMainTime(COutputRecorder& recorder, bool mainSeen);
  void RefreshFlowTime(COutputRecorder& recorder, bool flowSeen);
  // The window was minimised or hidden (false) or shown again (true): the
  // waveforms draw and repaint only while they can be seen.
  void SetWaveformsOnScreen(bool onScreen);
  // The waveforms stop and let go of the recorder's audio: before the
  // recorder they are fed by goes away.
  void StopWaveforms();
  // The waveforms' common repaint tick (kWavePaceTimer), at the pace their
  // captures bring levels: runs only while a waveform repaints (monitoring
  // and on screen); each tick invalidates those with a new picture.
  static constexpr UINT_PTR kWavePaceTimer = 11;
  void OnWavePaceTick();
  bool IsWavePaceRunning() const { return wavePaceRunning_; }
  void RefreshVolumeState(CArgOutput& settings);
  // Registers, or with reg false unregisters, every hot key of the map on
  // the main window under its id; one another program holds is logged and
  // marked taken (IsHotKeyTaken).
  void RegisterHotKeys(std::map<int32_t, CHotKeyItem>& hotkeys, bool reg);
  // Brings the list of recordings up, when there is one.
  void ShowAndActivate();
  // The same in later turns of the message loop.
  void ShowRecordingsSoon();
  // The floating window: made, initialised and bound to this view, its
  // clock showing the elapsed time of `recorder`; none when it cannot be
  // made.
  void CreateFloatingWindow(COutputRecorder& recorder);
  // The list of recordings: made once, hidden, over the controller's
  // file-list adapter.
  void CreateFileListWindow();
  // The bottom bar's handler; null before the window initialised.
  SPartBottom* GetBottomBar() const { return bottom_.get(); }
  // Shows or hides the floating window, when there is one.
  void ShowFloatingWindow(bool show);
  // Destroys the host windows of the list of recordings and the floating
  // window. Their objects live on with the view (the exit may come from the
  // floating window's own menu, its handler still running), but the
  // floating window is no longer handed out.
  void DestroyChildWindows();
  void ReloadOutputLists() { outputPart_.ReloadLists(); }

  SPartOutputArg& GetOutputPart() { return outputPart_; }
  SPartCaption* GetCaptionHandler() const { return caption_.get(); }
  // The floating window and the list of recordings, null while the
  // program has none (the floating window once destroyed too).
  SDlgFlow* GetFlowWindow() const { return flowDestroyed_ ? nullptr : flow_.get(); }
  SDlgFilelist* GetFileListWindow() const { return fileList_.get(); }
  // The elements' names that were missing or of another class at set-up.
  const std::vector<std::wstring>& MissingElements() const { return missing_; }

 protected:
  // Shows the output folder in "edit_path".
  void ShowOutputFolder(const SStringW& folder);

  SPartOutputArg outputPart_;

  ORIEL::SWindow* partCaption_ = nullptr;
  ORIEL::SWindow* partBottom_ = nullptr;
  std::unique_ptr<SPartCaption> caption_;
  std::unique_ptr<SPartBottom> bottom_;
  std::unique_ptr<SDlgFilelist> fileList_;
  SCtrlAudio* waveSpeaker_ = nullptr;
  SCtrlAudio* waveMic_ = nullptr;
  ORIEL::SWindow* rowSpeaker_ = nullptr;
  ORIEL::SWindow* rowMic_ = nullptr;
  ORIEL::SWindow* rowLine_ = nullptr;
  ORIEL::SWindow* errorSpeaker_ = nullptr;
  ORIEL::SWindow* errorMic_ = nullptr;
  ORIEL::SWindow* describe_ = nullptr;
  ORIEL::SEdit* editPath_ = nullptr;
  ORIEL::SWindow* txtState_ = nullptr;
  ORIEL::SWindow* txtEnd_ = nullptr;
  ORIEL::SStatic* txtTime_ = nullptr;
  ORIEL::SButton* btnStart_ = nullptr;
  ORIEL::SButton* btnStop_ = nullptr;
  ORIEL::SSliderBar* barMic_ = nullptr;
  ORIEL::SSliderBar* barSpeak_ = nullptr;
  ORIEL::SButton* btnMic_ = nullptr;
  ORIEL::SButton* btnSpeak_ = nullptr;
  ORIEL::STabCtrl* tabDevInfo_ = nullptr;

 private:
  template <class T>
  T* FindElement(const wchar_t* name, bool required = true);
  // The recorder's source keys: the microphone and the system sound.
  static constexpr int kMicKey = 0, kSpeakerKey = 1;
  // Shows the recorder's source `key` (the device named) in `wave`.
  // Looks whether the recorded devices are there, off the window's thread
  // (UM_DEVICES_LOOKED_UP brings the answer).
  void LookUpDevicesSoon();
  unsigned devicesLook_ = 0;
  bool devicesMarked_ = false;  // a recording runs that shows the marks
  void MonitorDevice(SCtrlAudio* wave, COutputRecorder& recorder, int key, bool loopback, const std::wstring& name,
                     const std::wstring& id);
  // Starts or stops the waveforms' repaint tick as they need it.
  void UpdateWavePace();
  bool wavePaceRunning_ = false;

  std::vector<std::wstring> missing_;
  std::unique_ptr<SDlgFlow> flow_;
  // Its host window was destroyed: GetFlowWindow hands it out no more.
  bool flowDestroyed_ = false;
};
