// The application's controller: owns the recorder, the timer-task manager
// and every settings file; starts, pauses and stops recordings on command
// or when a timer task falls due; forwards the recorder's events to the
// main window as UM_OUTPUT_EVENT; writes the start-at-logon value.
//
// Everything but OnOutput runs on the UI thread; OnOutput runs on the
// recorder's worker thread and only posts.
#pragma once

#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "audio/OutputRecorder.h"
#include "logic/MainWindowLinks.h"
#include "recorder-api/OutputCall.h"
#include "logic/SettingBlock.h"
#include "logic/TimerClock.h"
#include "logic/TimertaskManager.h"

class CBllMain : public IOutputCall {
 public:
  // The one controller, made on the first call (on the UI thread).
  static CBllMain& Instance();
  // The same, made with `clock` for its timer tasks when this call makes
  // it (a clock given to a controller that exists already is not used).
  static CBllMain& Instance(std::shared_ptr<ITimerClock> clock);
  // Saves everything and ends the controller (after the message loop).
  static void DeleteInstance();

  // Loads every file; the timer tasks take their time from clock (the
  // system's when none is given).
  explicit CBllMain(std::shared_ptr<ITimerClock> clock = nullptr);
  ~CBllMain() override;
  CBllMain(const CBllMain&) = delete;
  CBllMain& operator=(const CBllMain&) = delete;

  // Only from then on can recordings be reported and timer tasks reach a
  // window; null takes the window away again.
  void SetMainWindow(IMainWindow* window);
  void AttachAdapters(IFileListAdapter* fileList, ITimerListAdapter* timerList);
  ITimerListAdapter* GetTimerListAdapter() const { return m_timerList; }

  // Starts a recording with the live settings (restarting one that runs,
  // and waiting for a stop under way), or begins to stop the recording:
  // its files are finished off the UI thread and its events follow. 0.
  int StartRecord(bool start);
  // A due task: -1 when another recording runs (logged -101 and removed),
  // else its recording starts with the live settings and the task's
  // sources, format, rate, channels and quality. With start false: begins
  // to stop the recording this task started, if it still runs, and
  // removes the task. 0.
  int StartTimerTask(bool start, const CTimertaskInfo& task);
  int SetRecordFlag(bool pause);
  int OnOutput(COutputCallInfo* info) override;
  // On the recorder's worker, as OnOutput.
  void OnFileNaming(const std::wstring& path, bool notMade) override;
  void OnFileReplacing(const std::wstring& path, uint64_t device, uint64_t inode, bool done) override;
  // kind 0: a start (code 0 marks the task running, another code is
  // logged and removes it); kind 1: a finish (removes it).
  int OnTimerTaskStatus(int kind, int code, const CTimertaskInfo& task);
  int ShowFloatingWindow(bool show);
  // The one place that decides whether the system sound's device is kept
  // open: while the main or the floating window shows (`windowShown`) and
  // the live settings record system sound, that of their speaker is, so
  // that a recording started then has the audio its sink rendered ahead of
  // the key; and from a few seconds before a timer task that records it
  // is due until its run ends, whatever shows; otherwise none. The windows
  // call it as they show or hide and as the sources change (and once as
  // they are made); a repeat costs nothing.
  void KeepSystemSoundReadyFor(bool windowShown);
  // False without a main window or without a floating window.
  bool IsFloatingWindowVisible();
  void ApplyMoreSettings();
  int ReRegisterHotKeys();
  // Starts the sibling editor "Tarnwell/Tarnwell" of the program's folder
  // with the recording. 0 when started; 2 when the editor is not there,
  // 5 when it cannot be started (the reason in GetLastErrorText).
  int RunAudioMontage(const std::wstring& recordingPath);

  CArgOutput& GetOutput() { return m_settings.m_output.m_arg; }
  CFileMoreSetting& GetMoreSetting() { return m_settings.m_more; }
  CFileOtptionTimertask& GetTimerOption() { return m_settings.m_timerOption; }
  CRecordFileStore& GetStore() { return m_settings.m_store; }
  COutputRecorder& GetRecorder() { return m_recorder; }
  CTimertaskManager& GetTimerManager() { return m_timers; }
  // The clock the timer tasks run on: what "now" is for the windows that
  // schedule them.
  ITimerClock& GetClock() { return *m_clock; }
  const std::wstring& GetLastErrorText() const { return m_error; }
  // Writes the three settings files now (the user changed something), so
  // that a kill or a crash loses nothing; false when one was not saved.
  bool SaveSettings();
  // Every folder a recording of the program may have been written to: the
  // live one, the timer tasks' and the default.
  std::vector<std::wstring> OutputFolders();

 private:
  void RefreshView();
  void ShowFlowForRecording();
  void NotifyTaskList();
  // Notes the recording at path in the journal of recordings being
  // written; false where it could not, which the log says once a file.
  bool JournalRecording(const std::wstring& path);
  // A task's recording lasts its length counted from when it really
  // began: the schedule counts it from when the task fell due, and the
  // start comes later (the schedule's next look, a dialog's loop).
  void TimeTaskRecording(const CTimertaskInfo& task);
  // The schedule's word that a task recording the system sound is near
  // (scheduler's thread).
  void KeepSystemSoundForTasks(bool ahead);
  // Tells the recorder what to keep; with m_keepMutex held.
  void ApplyKeptSystemSound();
  void EndTaskTimer();
  static void CALLBACK OnTaskLengthReached(HWND, UINT, UINT_PTR, DWORD);

  std::shared_ptr<ITimerClock> m_clock;
  IMainWindow* m_main = nullptr;
  std::atomic<HWND> m_mainHwnd{nullptr};
  IFileListAdapter* m_fileList = nullptr;
  ITimerListAdapter* m_timerList = nullptr;
  COutputRecorder m_recorder;
  // Why the system sound is kept, from the windows' thread and the
  // schedule's, and the live speaker as the windows last told it.
  std::mutex m_keepMutex;
  bool m_keepForWindow = false, m_keepForTasks = false;
  std::wstring m_keepName, m_keepId;
  CTimertaskManager m_timers;
  CSettingBlock m_settings;
  // The semaphore of the timer task whose recording runs; null for a
  // recording started by hand.
  std::atomic<HANDLE> m_taskDone{nullptr};
  // The timer that ends the task's recording at its length, and when.
  UINT_PTR m_taskTimer = 0;
  std::chrono::steady_clock::time_point m_taskEnd;
  std::wstring m_error;
  // The last recording the journal could not take (on the recorder's
  // worker thread).
  std::wstring m_unjournaled;
  // Whether the user was told that the recording going on could not be
  // journaled: once a recording, however many parts it is split into.
  std::atomic<bool> m_unjournaledTold{false};
};

// Writes (quoted, terminated) or deletes the value "Quorvale" under the
// current user's Run key, which also starts the program at logon. 0, or
// the registry's error code.
int SetAutoStart(bool on);
