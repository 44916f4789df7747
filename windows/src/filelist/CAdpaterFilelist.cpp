#include "windows/CAdpaterFilelist.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <memory>
#include <utility>
#include <vector>

#include "base/CodePage.h"
#include "base/DebugStr.h"
#include "base/FileInfo.h"
#include "control/SButton.h"
#include "control/SStatic.h"
#include "controls/CDlgStack.h"
#include "controls/SDlgTip.h"
#include "event/SEventSlot.h"
#include "logic/BllMain.h"
#include "logic/InterruptedRecording.h"
#include "logic/OwnRecordings.h"
#include "shell/shellapi.h"
#include "win32/windows.h"
#include "windows/FileListTexts.h"
#include "windows/SDlgFilelist.h"
#include "windows/SDlgOptionID3.h"
#include "windows/SDlgOptionRename.h"
#include "windows/SDlgTipFilelistRemove.h"
#include "windows/SharedTip.h"
#include "z_tolvane/FFmpegFile.h"

using namespace ORIEL;

CAdpaterFilelist& CAdpaterFilelist::Instance() {
  static CAdpaterFilelist adapter;
  return adapter;
}

void CAdpaterFilelist::SetStore(CRecordFileStore* store) {
  // A repair still running for the store being left ends first, and so do
  // the probes and saves asked for.
  if (store != store_) TakeRepairedRecordings(true);
  lister_.Flush();
  store_ = store;
  // Read now, before a recording of this run is journalled.
  journalAtStart_ = store_ ? store_->Journal().Recorded() : std::vector<CRecordingJournal::Entry>();
  awaitingRows_ = store_ != nullptr;
  if (!TakeReadList(false)) NotifyChanged();
}

bool CAdpaterFilelist::TakeReadList(bool wait) {
  if (!awaitingRows_ || !store_->FinishLoading(wait)) return false;
  awaitingRows_ = false;
  ListInterruptedRecordings(std::exchange(journalAtStart_, {}));
  NotifyChanged();
  return true;
}

int CAdpaterFilelist::ListInterruptedRecordings(const std::vector<CRecordingJournal::Entry>& journal) {
  if (!store_ || repair_.valid()) return 0;
  const std::vector<CRecordingJournal::Entry> found = store_->InterruptedEntries(journal);
  // Off the window's thread: measuring a long recording reads all of it,
  // and the window does not wait for that.
  repair_ = std::async(std::launch::async, [found] {
    RemoveLeftRewrites(found);
    std::vector<std::pair<std::wstring, CInterruptedRecording>> repaired;
    for (const CRecordingJournal::Entry& entry : found)
      repaired.emplace_back(entry.path, RecoverInterruptedRecording(entry));
    return repaired;
  });
  return static_cast<int>(found.size());
}

int CAdpaterFilelist::TakeRepairedRecordings(bool wait) {
  if (!repair_.valid()) return 0;
  if (!wait && repair_.wait_for(std::chrono::seconds(0)) != std::future_status::ready) return 0;
  const auto repaired = repair_.get();
  if (!store_) return 0;
  int listed = 0;
  for (const auto& [path, recording] : repaired) {
    // One whose repair could not write stays unlisted in the journal: a
    // start that can write it finishes the repair.
    if (recording.removed || !recording.unrepaired.empty() || store_->Lists(path)) continue;
    // One that does not open as media (and is more than a header) is
    // listed all the same: the user finds the file and decides what
    // becomes of it.
    InsertRecord(path, FormatRecordDuration(recording.seconds), recording.bytes);
    base::OutputDebugText(L"a recording cut short was listed: " + path + L"\r\n");
    ++listed;
  }
  if (repaired.empty()) return 0;
  // Out of the journal only once saved (to the database or its side file).
  Save();
  // One another program still writes was left as it is, and one whose
  // repair could not write is still unfinished: each stays in the
  // journal, for the next start to look at.
  std::vector<std::wstring> done;
  for (const auto& [path, recording] : repaired)
    if (!recording.leftAlone && recording.unrepaired.empty()) done.push_back(path);
  store_->ForgetListed(done);
  NotifyChanged();
  return listed;
}

void CAdpaterFilelist::RepairRecordingsBackInTheirFolders() {
  if (!store_ || awaitingRows_ || repair_.valid() || store_->WaitingForFolders().empty()) return;
  std::vector<std::wstring> back;
  for (const CRecordFileStore::Waiting& waiting : store_->WaitingForFolders()) {
    struct stat st {};
    if (::lstat(WStringToUtf8Ret(waiting.path).c_str(), &st) == 0) back.push_back(waiting.path);
  }
  if (back.empty()) return;
  std::vector<CRecordingJournal::Entry> entries;
  for (CRecordingJournal::Entry& entry : store_->Journal().Recorded())
    if (std::find(back.begin(), back.end(), entry.path) != back.end()) entries.push_back(std::move(entry));
  ListInterruptedRecordings(entries);
}

void CAdpaterFilelist::RetryPendingStore() {
  // The store is the lister's while it saves.
  if (!lister_.Idle()) return;
  TakeReadList(false);
  TakeRepairedRecordings(false);
  // A drive plugged in while the program runs brings its recordings back.
  RepairRecordingsBackInTheirFolders();
  if (store_ && store_->HasPendingWork() && store_->RetryPending()) NotifyChanged();
}

void CAdpaterFilelist::InsertRecord(const std::wstring& path, const std::wstring& duration, uint64_t bytes) {
  CFileInfo facts(path);
  CRecordFileInfo record;
  const size_t slash = path.find_last_of(L"/\\");
  record.FileName = (slash == std::wstring::npos ? path : path.substr(slash + 1)).c_str();
  record.FilePath = path.c_str();
  record.Date = facts.FormatTime(CFileInfo::kCreationTime, true, true, true, true, true, true, L"-").c_str();
  record.Size = FormatRecordSize(bytes).c_str();
  record.Duration = duration.c_str();
  store_->m_records.insert(store_->m_records.begin(), record);
}

int CAdpaterFilelist::GetCount() { return store_ ? static_cast<int>(store_->m_records.size()) : 0; }

void CAdpaterFilelist::BindItemView(int position, SWindow* item, pugi::xml_node xmlTemplate) {
  if (!item || !store_ || position < 0 || position >= GetCount()) return;
  // A fresh row takes the template whole: its own attributes (the box
  // layout, padding, centring, hover colour) as well as its children.
  if (item->GetChildrenCount() == 0) item->LoadXmlNode(xmlTemplate);
  const CRecordFileInfo& record = store_->m_records[static_cast<size_t>(position)];
  const struct {
    const wchar_t* name;
    const SStringW& text;
  } texts[] = {{L"filename", record.FileName},
               {L"filesize", record.Size},
               {L"filetime", record.Duration},
               {L"filedata", record.Date}};
  for (const auto& t : texts) {
    if (SStatic* w = item->FindChildByName2<SStatic>(t.name)) {
      w->SetText(t.text);
      w->SetTipText(t.text);
      if (wcscmp(t.name, L"filename") == 0) w->SetUserData(static_cast<ULONG_PTR>(position));
    }
  }
  using Handler = bool (CAdpaterFilelist::*)(EventCmd*);
  const struct {
    const wchar_t* name;
    Handler handler;
  } buttons[] = {{L"btn_play", &CAdpaterFilelist::OnPlay},     {L"btn_remove", &CAdpaterFilelist::OnRemove},
                 {L"btn_rename", &CAdpaterFilelist::OnRename}, {L"btn_folder", &CAdpaterFilelist::OnOpenFolder},
                 {L"btn_id3", &CAdpaterFilelist::OnEditId3},   {L"btn_edit", &CAdpaterFilelist::OnOpenEditor}};
  for (const auto& b : buttons) {
    SImageButton* button = item->FindChildByName2<SImageButton>(b.name);
    if (!button) continue;
    button->SetUserData(static_cast<ULONG_PTR>(position));
    // The event set ignores a subscription it already has, so a reused
    // row keeps one handler per button.
    button->GetEventSet()->SubscribeEvent(EventCmd::EventID, Subscriber(b.handler, this));
  }
}

bool CAdpaterFilelist::AddRecord(const std::wstring& path, RecordingFileId file) {
  double seconds = 0;
  uint64_t bytes = 0;
  if (!ProbeRecording(path, seconds, bytes, file) || !store_) return false;
  // On top of the whole list, saved with it.
  TakeReadList(true);
  InsertRecord(path, FormatRecordDuration(seconds), bytes);
  Save();
  NotifyChanged();
  if (owner_) owner_->NewRowOnTop();
  base::OutputDebugText(L"a recording was listed: " + path + L"\r\n");
  return true;
}

void CAdpaterFilelist::AddRecordLater(HWND window, UINT message, const std::wstring& path, bool closedWell,
                                      RecordingFileId file) {
  lister_.Probe(window, message, path, closedWell, file);
}

bool CAdpaterFilelist::TakeProbedRecord(const CProbedRecording& found) {
  if (!store_) return false;
  if (found.media) {
    // On top of the whole list: a save without the rows still being read
    // would drop them from the database.
    TakeReadList(true);
    InsertRecord(found.path, FormatRecordDuration(found.seconds), found.bytes);
    NotifyChanged();
    if (owner_) owner_->NewRowOnTop();
    // When it was listed, for anyone timing a stop from outside.
    base::OutputDebugText(L"a recording was listed: " + found.path + L"\r\n");
    SaveInBackground({found.path});
    return true;
  }
  // Closed well and no media at all: no longer a recording being written.
  // One closed with an error that cannot be read stays in the journal,
  // for the next start to put right.
  if (found.closedWell) lister_.ForgetInJournal(store_, {found.path});
  return false;
}

void CAdpaterFilelist::SaveInBackground(std::vector<std::wstring> done) {
  if (!store_) return;
  // Asked while an earlier save may still run on the lister's thread: the
  // question reads nothing that save writes.
  if (store_->CanSaveRecords()) {
    // A copy: the rows may change while it is being written. The strings
    // are shared, not copied.
    lister_.Save(store_, store_->m_records, std::move(done));
    return;
  }
  // The store has rows to read first, or no database: as it always saves.
  Save();
  store_->ForgetListed(done);
}

void CAdpaterFilelist::NotifyChanged() {
  if (!owner_) return;
  owner_->RefreshPage();
  notifyDataSetChanged();
}

bool CAdpaterFilelist::RemoveRecord(int index, bool deleteFile) {
  if (!store_ || index < 0 || index >= GetCount()) return false;
  // The rows read join after the row shown, which keeps its index.
  TakeReadList(true);
  auto at = store_->m_records.begin() + index;
  // A file that could not be deleted keeps its row: the user would take a
  // vanished row for a deleted file. One already gone leaves its row now.
  if (deleteFile && unlink(WStringToUtf8Ret(at->FilePath.c_str()).c_str()) != 0 && errno != ENOENT) {
    base::OutputDebugText(L"the recording could not be deleted: " + std::wstring(at->FilePath.c_str()) + L"\r\n");
    return false;
  }
  store_->m_records.erase(at);
  NotifyChanged();
  if (owner_) owner_->KeepRowChosen(index);
  SaveInBackground({});
  return true;
}

int CAdpaterFilelist::FindRecord(const std::wstring& path) const {
  if (!store_ || path.empty()) return -1;
  for (size_t i = 0; i < store_->m_records.size(); ++i)
    if (path == store_->m_records[i].FilePath.c_str()) return static_cast<int>(i);
  return -1;
}

bool CAdpaterFilelist::RemoveRecordByPath(const std::wstring& path, bool deleteFile) {
  return RemoveRecord(FindRecord(path), deleteFile);
}

bool CAdpaterFilelist::ApplyRename(const std::wstring& oldPath, const std::wstring& newPath) {
  TakeReadList(true);
  const int index = FindRecord(oldPath);
  if (index < 0) return false;
  CRecordFileInfo& record = store_->m_records[static_cast<size_t>(index)];
  record.FilePath = newPath.c_str();
  const size_t slash = newPath.find_last_of(L"/\\");
  record.FileName = (slash == std::wstring::npos ? newPath : newPath.substr(slash + 1)).c_str();
  NotifyChanged();
  SaveInBackground({});
  return true;
}

void CAdpaterFilelist::Save() {
  // After the saves asked for before, which hold older lists.
  lister_.Flush();
  if (store_ && !store_->SaveToDb())
    base::OutputDebugText(L"the list of recordings was not saved: " + store_->GetLastErrorText() + L"\r\n");
}

std::wstring CAdpaterFilelist::PathOfSender(EventCmd* e) const {
  auto* sender = e ? dynamic_cast<SWindow*>(e->sender) : nullptr;
  if (!sender || !store_) return std::wstring();
  const size_t index = static_cast<size_t>(sender->GetUserData());
  if (index >= store_->m_records.size()) return std::wstring();
  return store_->m_records[index].FilePath.c_str();
}

HWND CAdpaterFilelist::OwnerHwnd() const { return owner_ ? owner_->GetHwnd() : nullptr; }

bool CAdpaterFilelist::OnPlay(EventCmd* e) {
  const std::wstring path = PathOfSender(e);
  if (path.empty()) return false;
  // A file taken away behind the program's back: no player gets a missing
  // path; the user hears of it and may take the row out.
  struct stat st;
  if (stat(WideToUtf8(path).c_str(), &st) != 0 && errno == ENOENT) {
    SDlgTip tip(L"提示", L"该录音文件已不存在。", L"是否从列表移除该记录？", L"", L"移除", L"取消");
    tip.heading = SStringW(L"播放录音：");
    if (tip.DoModal(OwnerHwnd()) == SDlgTip::kOk) RemoveRecordByPath(path, false);
    return true;
  }
  // The launcher answers late (it may first run the player it found), so
  // its failure comes back to the list window as a message; one that
  // cannot be started at all is told here.
  const HWND owner = OwnerHwnd();
  const HINSTANCE started = owner ? Win32OpenDocumentW(path.c_str(), owner, SDlgFilelist::kPlayFailed)
                                  : ShellExecuteW(nullptr, L"open", path.c_str(), nullptr, nullptr, SW_SHOWNORMAL);
  const auto code = reinterpret_cast<INT_PTR>(started);
  if (code <= 32) OnPlayNotStarted(static_cast<int>(code));
  return true;
}

void CAdpaterFilelist::OnPlayNotStarted(int code) {
  if (code == SE_ERR_FNF)
    TellPlayFailed(L"没有可以打开该录音文件的程序。", L"系统中没有打开文件的工具 xdg-open，请安装 xdg-utils 后再试。",
                   L"there is no xdg-open to start");
  else if (code == SE_ERR_ACCESSDENIED)
    TellPlayFailed(L"未能打开该录音文件。", L"打开文件的工具 xdg-open 没有运行的权限。", L"xdg-open may not be run");
  else
    TellPlayFailed(L"未能打开该录音文件。", L"系统未能启动打开文件的工具 xdg-open。",
                   L"xdg-open could not be started (" + std::to_wstring(code) + L")");
}

void CAdpaterFilelist::OnPlayFailed(int status) {
  if (status == XDG_OPEN_NO_HANDLER)
    TellPlayFailed(L"没有可以打开该录音文件的程序。", L"请安装一个音频播放器，或为这类文件选定打开它的程序。",
                   L"no program opens it");
  else
    TellPlayFailed(L"未能打开该录音文件。", L"打开它的程序报告了错误。",
                   L"xdg-open ended with status " + std::to_wstring(status));
}

void CAdpaterFilelist::TellPlayFailed(const wchar_t* line1, const wchar_t* line2, const std::wstring& why) {
  base::OutputDebugText(L"a recording was not played: " + why + L"\r\n");
  // One tip at a time: with one up (a recording's end), this joins it.
  CSharedTip& shared = CSharedTip::Instance();
  const uint64_t group = shared.NewGroup();
  if (shared.Join(group, L"播放录音：", {line1, line2})) return;
  SDlgTip tip(L"提示", line1, line2, L"", L"确定", L"");
  shared.Run(tip, OwnerHwnd(), group);
}

bool CAdpaterFilelist::OnRemove(EventCmd* e) {
  const std::wstring path = PathOfSender(e);
  if (path.empty()) return false;
  SDlgTipFilelistRemove dialog;
  if (dialog.DoModal(OwnerHwnd()) == 1) RemoveRecordByPath(path, dialog.GetDeleteFile());
  return true;
}

bool CAdpaterFilelist::OnRename(EventCmd* e) {
  const std::wstring path = PathOfSender(e);
  if (path.empty()) return false;
  SDlgOptionRename dialog(path);
  if (dialog.DoModal(OwnerHwnd()) == 1) ApplyRename(path, dialog.GetNewPath());
  return true;
}

bool CAdpaterFilelist::OnOpenFolder(EventCmd* e) {
  const std::wstring path = PathOfSender(e);
  if (path.empty()) return false;
  const std::wstring parameters = L"/select," + path;
  ShellExecuteW(CDlgStack::Instance().Top(), L"open", L"explorer.exe", parameters.c_str(), nullptr, SW_SHOW);
  return true;
}

bool CAdpaterFilelist::OnEditId3(EventCmd* e) {
  const std::wstring path = PathOfSender(e);
  if (path.empty()) return false;
  SDlgOptionID3 dialog(path);
  dialog.DoModal(OwnerHwnd());
  return true;
}

bool CAdpaterFilelist::OnOpenEditor(EventCmd* e) {
  const std::wstring path = PathOfSender(e);
  if (path.empty()) return false;
  CBllMain& controller = CBllMain::Instance();
  const int code = controller.RunAudioMontage(path);
  if (code != 0) {
    base::OutputDebugText(L"the audio editor did not start: " + controller.GetLastErrorText() + L"\r\n");
    const wchar_t* line = code == 2 ? L"未安装音频剪辑工具，无法剪辑。" : L"音频剪辑工具启动失败。";
    SDlgTip tip(L"提示", line, L"", L"", L"确定", L"");
    tip.heading = SStringW(L"剪辑录音：");
    tip.DoModal(OwnerHwnd());
  }
  return true;
}
