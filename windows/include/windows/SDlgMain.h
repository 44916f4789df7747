// The main window: the view plus everything that reaches it. The event map
// handles its buttons and sliders by element name; the message map handles
// initialisation, closing, sizing, the elapsed-time timer, the global hot
// keys, the tray menu's commands, the floating window's commands, the
// recorder's events, device changes and timer-task events.
#pragma once

#include "logic/MainWindowLinks.h"
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "windows/CAdpaterTimerList.h"
#include "windows/SDlgFlow.h"
#include "windows/SViewMain.h"

// The floating window's command (UM_FLOW_COMMAND) is always answered
// E_NOTIMPL.
inline constexpr LRESULT kFlowCommandResult = static_cast<LRESULT>(0x80004001);
// The elapsed-time timer of the main window.
inline constexpr UINT_PTR kElapsedTimer = 10;
// While the exit waits for the recording's stop: a look, besides the
// recorder's events, whether that stop is done.
inline constexpr UINT_PTR kExitWaitTimer = 12;
inline constexpr UINT kExitWaitCheckMs = 500;
// Tray-menu commands.
// Posted to the main window to end the program (wParam and lParam 0): the
// exit once the open dialogs have ended, or a session's end signal. The
// main loop's result is the last message's wParam, hence 0.
inline constexpr UINT UM_EXIT_REQUEST = WM_APP + 1;
// Posted by the file list's lister when a closed recording has been probed;
// lParam is a CProbedRecording the main window frees.
inline constexpr UINT UM_RECORDING_PROBED = WM_APP + 2;
// Posted by the start once the window shows, when another program holds
// some of the hot keys: the main window tells the user (wParam and lParam 0).
inline constexpr UINT UM_TELL_TAKEN_HOTKEYS = WM_APP + 3;
// The tray icon's element in the main layout.
inline constexpr int kTrayIconElementId = 110;
enum : int { kMenuShowMain = 42, kMenuExit = 43, kMenuShowFlow = 44, kMenuHideFlow = 45, kMenuNothing = 100 };

class SDlgMain : public SViewMain, public IMainWindow {
 public:
  explicit SDlgMain(LPCWSTR layout = kLayout);
  ~SDlgMain() override;

  // IMainWindow
  HWND GetHwnd() override { return SViewMain::GetHwnd(); }
  IFloatingWindow* GetFloatingWindow() override { return GetFlowWindow(); }
  void RefreshRecordState(COutputRecorder& recorder, CFileMoreSetting& more) override {
    SViewMain::RefreshRecordState(recorder, more);
  }
  // The texts under the buttons follow which keys work; a notice of held
  // keys goes once none is held any more.
  void RegisterHotKeys(std::map<int32_t, CHotKeyItem>& hotkeys, bool reg) override;

  BOOL OnHostEvent(ORIEL::EventArgs* e) override;
  BOOL HandleWindowMessage(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam, LRESULT& result, DWORD mapId) override;

  void OnInitDialog();
  void OnCloseRequest();
  void OnStartPause();
  void OnStop();
  void OnHotKey(int id);
  void OnMenuCommand(int id);
  void OnFlowCommand(WPARAM command);
  void OnOutputEvent(COutputCallInfo* info);
  LRESULT OnTimerTaskEvent(WPARAM kind, LPARAM task);
  void OpenOutputFolder();
  void ChooseOutputFolder();
  // Once a run, when the data folder cannot keep the list of recordings.
  void TellIfListCannotBeKept();
  // When another program holds some of the hot keys: a line in the window
  // names them, once for each set of held keys (the settings remember the
  // set told), and the window stays usable meanwhile.
  void TellTakenHotKeys();
  void ShowHotKeyNotice(const SStringW& text);
  void OnVolumeSlider(bool mic, int position);
  void OnMuteToggle(bool mic);
  // Ends the program from any entry point: open dialogs end first, then
  // the windows go and the main loop is told to quit once the recording
  // being stopped has its files closed and listed. Once only.
  void ExitApp();
  // The settings and timer-task dialogs, modal over the main window.
  void OpenSettings();
  void OpenTimerTasks();
  bool IsInitialised() const { return initialised_; }
  // Timer messages the window has received, of every timer of its own.
  int TimerTicks() const { return timerTicks_; }
  // Whether the elapsed-time timer runs: while the window can be seen, and
  // otherwise only while the list of recordings waits to be saved.
  bool ElapsedTimerRunning() const { return elapsedTimerOn_; }

  // What the close prompt answered: its result and its two flags.
  struct ClosePromptAnswer {
    int result = 1;
    bool exitChosen = true;
    bool remember = false;
  };
  virtual ClosePromptAnswer RunClosePrompt(bool exitPreset);

 private:
  void RefreshState();
  // The window can be seen again (true) or no longer: the waveforms, and
  // the elapsed time brought up to date when it shows.
  void SetOnScreen(bool onScreen);
  // Notes whether one window (mainShown_ or flowShown_) shows now; the
  // controller is told when that makes either window show, or neither.
  void NoteShown(bool& window, bool shown);
  // Tells the controller whether either window shows (neither once the
  // exit began): the system sound is kept ready for a start then.
  void KeepSystemSoundAsShown();
  // Starts or stops the elapsed-time timer as it is needed.
  void UpdateElapsedTimer();
  // The list of recordings has work a tick of the timer retries.
  static bool ListStoreWaits();
  void OnSize(UINT type);
  // The monitor the window stood on is gone: back to the middle of the
  // primary monitor's work area.
  void BringOntoAMonitor();
  // "Minimise" of the close prompt: to the tray, or to the taskbar when no
  // tray holds the icon.
  void HideMainWindow();
  // A closed recording joins the list of recordings, newest first, also
  // one whose file was closed with an error (`closedWell` false): probed
  // off this thread, listed when UM_RECORDING_PROBED comes back, or at
  // once with `now`.
  void AddClosedRecording(const COutputCallInfo& closed, bool now = false);
  // The events the recorder posted before it stopped, and the probes'
  // results, handled before the loop ends: their files reach the store,
  // their records are freed.
  void DrainOutputEvents();
  // The exit's windows go while the recording's stop is finished; the
  // tray's icon says so.
  void HideWindowsForExit();
  // The exit's last part, once the stop it waited for is done.
  void FinishExitOnceStopped();
  // Waits for any stop, lists its files and tells the loop to quit.
  void FinishExit();
  // The recording runs and no stop of it is under way.
  static bool RecordingGoesOn(const COutputRecorder& recorder);
  // With a modal dialog open: ends every open dialog and posts the exit
  // again, true. False when nothing is open (or the dialogs would not end).
  bool EndOpenDialogsFirst();
  static constexpr int kMaxExitDeferrals = 20;
  int exitDeferrals_ = 0;
  bool exited_ = false;
  bool exitWaitsForStop_ = false;
  // The log has said that a raise from another process was refused.
  bool toldRaiseRefused_ = false;
  // The user has been told that the list of recordings cannot be saved.
  bool toldListCannotBeKept_ = false;
  // The writer's notes on files of the recording under way that it closed
  // well (kept under another name or in another folder): told when the
  // recording ends.
  std::vector<std::wstring> fileNotes_;
  // Says what a recording has to say (`lines`: at its end, none when all
  // went well) and shows the list of recordings (`showList`). A tip says
  // it under `heading`, over the list; while one is up, the lines of the
  // next recordings (and other news) join it, each recording's under its
  // own heading, rather than opening another. `group` tells one
  // recording's news from another's (CSharedTip).
  void TellAboutRecording(uint64_t group, const SStringW& heading, const std::vector<SStringW>& lines, bool showList);
  // The news group of the recording under way, made at its first news.
  uint64_t TakeRecordingGroup();
  // The heading a recording's lines stand under: the name of its first
  // file, or that it made none.
  static SStringW RecordingHeading(const std::wstring& path);
  uint64_t recordingGroup_ = 0;
  // The first file of the recording under way.
  std::wstring recordingName_;
  // A recording ended well while the tip was up: the list comes up after.
  bool showListAfterTip_ = false;

  bool initialised_ = false;
  bool onScreen_ = true;
  // The main window is shown and not minimised; the floating window is
  // shown. As the windows' show, hide and size messages said: a window is
  // told it shows before it is visible.
  bool mainShown_ = false;
  bool flowShown_ = false;
  bool elapsedTimerOn_ = false;
  int timerTicks_ = 0;
  ORIEL::CAdpaterTimerList timerList_;
};
