#include "logic/BllMain.h"

#include "logic/LogicMessages.h"

#include <algorithm>

#include "base/DebugStr.h"
#include "win32/windows.h"

namespace {
CBllMain* g_instance = nullptr;
// The controller whose task's recording the length timer ends.
CBllMain* g_timedTask = nullptr;

// A run started up to this late by the schedule's clock started on time:
// its recording gets the task's whole length. One started later (the
// program came up during the task's time) records what is left of it.
constexpr int64_t kOnTimeWithinMs = 3000;
// The schedule ends a run this much before its recording has had its
// length at most: by how late the window took its start (a start up to
// kOnTimeWithinMs late gets the whole length), and a second as its next
// look at the schedule may come before or after the start's. The recording
// then ends on its own timer.
constexpr auto kOwedAtMost = std::chrono::milliseconds(kOnTimeWithinMs + 1000);
// What the window says when a recording starts that the list of recordings
// being written cannot take (its data folder full or not writable). The
// next start repairs only what that list names: a file it does not name
// may be a copy still coming in, and is never changed.
constexpr const wchar_t* kTextUnjournaled =
    L"数据目录无法写入，本次录音未能登记为正在录制：若程序在录音结束前意外退出，录下的声音留在输出目录的文件中，"
    L"下次启动时不会修复它，也不会列入录音列表。";
}  // namespace

CBllMain& CBllMain::Instance() { return Instance(nullptr); }

CBllMain& CBllMain::Instance(std::shared_ptr<ITimerClock> clock) {
  if (!g_instance) g_instance = new CBllMain(std::move(clock));
  return *g_instance;
}

void CBllMain::DeleteInstance() {
  delete g_instance;
  g_instance = nullptr;
}

CBllMain::CBllMain(std::shared_ptr<ITimerClock> clock)
    : m_clock(clock ? std::move(clock) : SystemTimerClock()), m_timers(m_clock) {
  // Rows read before there is a window are taken when the file list's
  // adapter is attached.
  GetStore().SetLoadedHook([this] {
    if (HWND hwnd = m_mainHwnd.load()) PostMessageW(hwnd, UM_RECORD_LIST_READ, 0, 0);
  });
  m_timers.Engine().SetAheadHook([this](bool ahead) { KeepSystemSoundForTasks(ahead); });
}

CBllMain::~CBllMain() {
  // The window first: a task run ending below must not reach it while
  // the members its handlers use go one by one. Then a recording still
  // running ends, while every member its last events touch is whole.
  SetMainWindow(nullptr);
  GetStore().SetLoadedHook(nullptr);
  m_timers.Engine().SetAheadHook(nullptr);
  EndTaskTimer();
  // No window shows any more: a recording still running keeps its stream
  // to its end, and none is handed back to be kept.
  m_recorder.KeepSystemSoundReady(L"", L"");
  m_recorder.Stop();
}

void CBllMain::SetMainWindow(IMainWindow* window) {
  m_main = window;
  HWND hwnd = window ? window->GetHwnd() : nullptr;
  m_mainHwnd.store(hwnd);
  m_timers.SetTargetWindow(hwnd);
}

void CBllMain::AttachAdapters(IFileListAdapter* fileList, ITimerListAdapter* timerList) {
  m_fileList = fileList;
  m_timerList = timerList;
  GetStore().SetOutputFolders(OutputFolders());
  if (m_fileList) m_fileList->SetStore(&GetStore());
  if (m_timerList) m_timerList->SetManager(&m_timers);
}

bool CBllMain::SaveSettings() {
  // A file whose text did not change is not written again.
  bool saved = m_settings.m_more.Write();
  saved = m_settings.m_output.Write() && saved;
  saved = m_settings.m_timerOption.Write() && saved;
  return saved;
}

std::vector<std::wstring> CBllMain::OutputFolders() {
  std::vector<std::wstring> folders{GetOutput().output_dir, GetTimerOption().m_arg.output_dir,
                                    CArgOutput::DefaultOutputDir()};
  for (size_t i = 0, n = m_timers.GetCount(); i < n; ++i) folders.push_back(m_timers.GetTaskAt(i).output.output_dir);
  return folders;
}

void CBllMain::RefreshView() {
  if (m_main) m_main->RefreshRecordState(m_recorder, m_settings.m_more);
}

void CBllMain::NotifyTaskList() {
  if (m_timerList) m_timerList->NotifyDataChanged();
}

void CBllMain::ShowFlowForRecording() {
  IFloatingWindow* flow = m_main ? m_main->GetFloatingWindow() : nullptr;
  if (flow) flow->Show(m_settings.m_more.common_showflow_recording != 0);
}

int CBllMain::StartRecord(bool start) {
  // A recording whose stop is under way counts as ended: a start now
  // begins the next one once the stop's work is done.
  // A start waiting for that stop counts as a recording under way.
  bool recording = (m_recorder.GetState() & kRecorderRecording) != 0 && !m_recorder.StopUnderWay();
  if (recording == start) RefreshView();
  if (!start) {
    // The files are closed and listed off the window's thread; the events
    // tell the window when that is done.
    m_recorder.StopInBackground();
    return 0;
  }
  CArgOutput& live = GetOutput();
  live.output_done = nullptr;
  live.output_call = this;
  m_taskDone.store(nullptr);
  EndTaskTimer();
  m_recorder.settings = live;
  m_recorder.Start(true);
  ShowFlowForRecording();
  RefreshView();
  return 0;
}

int CBllMain::StartTimerTask(bool start, const CTimertaskInfo& task) {
  if (start && (m_recorder.GetState() & kRecorderRecording) && !m_recorder.StopUnderWay()) {
    m_timers.LogException(kTaskBusy, task.date, task);
    m_timers.RemoveTask(task.date);
    NotifyTaskList();
    return -1;
  }
  if (start) {
    // The task's own format; everything else, and the live settings
    // themselves, stay as they are.
    CArgOutput settings = GetOutput();
    settings.output_device = task.output.output_device;
    settings.output_format = task.output.output_format;
    settings.output_samplerate = task.output.output_samplerate;
    settings.output_channel = task.output.output_channel;
    settings.output_quality = task.output.output_quality;
    settings.output_call = this;
    settings.output_done = task.semaphore;
    m_taskDone.store(task.semaphore);
    m_recorder.settings = settings;
    // A task's length runs from its start: the recording begins with it.
    m_recorder.Start();
    TimeTaskRecording(task);
    ShowFlowForRecording();
    RefreshView();
    OnTimerTaskStatus(0, 0, task);
    return 0;
  }
  // A task's time is up: only its own recording stops, never one the
  // user started meanwhile; one that has a moment of its length left
  // ends on its own timer.
  if (task.semaphore && m_taskDone.load() == task.semaphore) {
    const auto owed = m_taskEnd - std::chrono::steady_clock::now();
    if (!m_taskTimer || owed <= std::chrono::steady_clock::duration::zero() || owed > kOwedAtMost) {
      EndTaskTimer();
      m_recorder.StopInBackground();
    }
  }
  m_timers.RemoveTask(task.date);
  NotifyTaskList();
  return 0;
}

void CBllMain::TimeTaskRecording(const CTimertaskInfo& task) {
  EndTaskTimer();
  const int64_t late =
      (static_cast<int64_t>(TimerUnits(m_clock->LocalNow())) - static_cast<int64_t>(task.date.StartUnits())) /
      static_cast<int64_t>(kTimerMsUnits);
  // Its whole length counted from the recording's start, which came while
  // Start opened the sources, not from Start's return: on a loaded machine
  // what lies between is a noticeable part of a short task. Started later
  // than that, what is left of its time.
  int64_t length = task.date.duration - m_recorder.GetElapsedMs();
  if (late > kOnTimeWithinMs) length = task.date.duration - late;
  length = std::max<int64_t>(0, length);
  m_taskEnd = std::chrono::steady_clock::now() + std::chrono::milliseconds(length);
  m_taskTimer = SetTimer(nullptr, 0, static_cast<UINT>(std::min<int64_t>(length, 0x7FFFFFFF)), &OnTaskLengthReached);
  if (m_taskTimer) g_timedTask = this;
}

void CBllMain::EndTaskTimer() {
  if (m_taskTimer) KillTimer(nullptr, m_taskTimer);
  m_taskTimer = 0;
  if (g_timedTask == this) g_timedTask = nullptr;
}

void CALLBACK CBllMain::OnTaskLengthReached(HWND, UINT, UINT_PTR, DWORD) {
  if (!g_timedTask) return;
  CBllMain& self = *g_timedTask;
  self.EndTaskTimer();
  // Only the task's own recording, still running.
  if (self.m_taskDone.load()) self.m_recorder.StopInBackground();
}

int CBllMain::SetRecordFlag(bool pause) {
  if (pause) m_recorder.Pause();
  else m_recorder.Resume();
  RefreshView();
  return 0;
}

void CBllMain::OnFileNaming(const std::wstring& path, bool notMade) {
  // Journalled before the file exists: a kill as it is made leaves a file
  // the next start knows of (and removes when it holds no audio).
  if (notMade) GetStore().Journal().Remove(path);
  else JournalRecording(path);
}

void CBllMain::OnFileReplacing(const std::wstring& path, uint64_t device, uint64_t inode, bool done) {
  // The journal follows the recording to the file renamed over it.
  GetStore().Journal().Replacing(path, std::to_string(device) + ":" + std::to_string(inode), done);
}

bool CBllMain::JournalRecording(const std::wstring& path) {
  CRecordingJournal& journal = GetStore().Journal();
  if (journal.Add(path)) return true;
  if (m_unjournaled == path) return false;
  // Said once a file (it is added again when it opens).
  m_unjournaled = path;
  base::OutputDebugText(L"the recording " + path + L" could not be entered in the list of recordings being written, " +
                        journal.Path() +
                        L": should the program end before the recording does, the next start finds it in its output "
                        L"folder only by the header its end leaves unwritten\r\n");
  return false;
}

int CBllMain::OnOutput(COutputCallInfo* info) {
  if (!info) return 0;
  auto* copy = new COutputCallInfo(*info);
  // Which file the name (journalled before the file was made) is. One the
  // journal cannot take is unprotected against a kill: the window says so
  // at the recording's start, once.
  if (info->type == COutputCallInfo::kFileOpened && info->code == 0 && !info->path.empty() &&
      !JournalRecording(info->path) && !m_unjournaledTold.exchange(true))
    copy->text = copy->text.empty() ? std::wstring(kTextUnjournaled) : copy->text + L" " + kTextUnjournaled;
  if (info->type == COutputCallInfo::kRecordingEnded) m_unjournaledTold = false;
  if (info->type == COutputCallInfo::kRecordingEnded && info->semaphore) {
    HANDLE done = info->semaphore;
    m_taskDone.compare_exchange_strong(done, nullptr);
    ReleaseSemaphore(info->semaphore, 1, nullptr);
  }
  HWND target = m_mainHwnd.load();
  // A record nobody receives is freed here rather than lost.
  if (!target || !PostMessageW(target, UM_OUTPUT_EVENT, 0, reinterpret_cast<LPARAM>(copy))) delete copy;
  return 0;
}

int CBllMain::OnTimerTaskStatus(int kind, int code, const CTimertaskInfo& task) {
  if (kind == 0 && code != 0) {
    m_timers.LogException(code, task.date, task);
    m_timers.RemoveTask(task.date);
  } else if (kind == 0) {
    m_timers.SetTaskStatus(task.date, kTaskStatusRunning);
  } else if (kind == 1) {
    m_timers.RemoveTask(task.date);
  }
  NotifyTaskList();
  return 0;
}

int CBllMain::ShowFloatingWindow(bool show) {
  IFloatingWindow* flow = m_main ? m_main->GetFloatingWindow() : nullptr;
  if (flow) flow->Show(show);
  return 0;
}

void CBllMain::KeepSystemSoundReadyFor(bool windowShown) {
  const CArgOutput& live = GetOutput();
  const bool systemSound = live.output_device == 1 || live.output_device == 2;
  std::lock_guard<std::mutex> lock(m_keepMutex);
  m_keepForWindow = windowShown && systemSound;
  // A task records the live speaker too, whatever the live sources.
  m_keepName = live.output_speaker_name;
  m_keepId = live.output_speaker_id;
  ApplyKeptSystemSound();
}

void CBllMain::KeepSystemSoundForTasks(bool ahead) {
  std::lock_guard<std::mutex> lock(m_keepMutex);
  m_keepForTasks = ahead;
  ApplyKeptSystemSound();
}

void CBllMain::ApplyKeptSystemSound() {
  if ((m_keepForWindow || m_keepForTasks) && !m_keepName.empty()) m_recorder.KeepSystemSoundReady(m_keepName, m_keepId);
  else m_recorder.KeepSystemSoundReady(L"", L"");
}

bool CBllMain::IsFloatingWindowVisible() {
  IFloatingWindow* flow = m_main ? m_main->GetFloatingWindow() : nullptr;
  return flow && flow->IsVisible();
}

void CBllMain::ApplyMoreSettings() {
  CFileMoreSetting& more = m_settings.m_more;
  SetAutoStart(more.common_auto_open != 0);
  if (m_main) m_main->RegisterHotKeys(more.hotkeys, true);
  ShowFloatingWindow(more.common_showflow_desktop != 0);
}

int CBllMain::ReRegisterHotKeys() {
  if (!m_main) return 0;
  m_main->RegisterHotKeys(m_settings.m_more.hotkeys, false);
  m_main->RegisterHotKeys(m_settings.m_more.hotkeys, true);
  return 0;
}
