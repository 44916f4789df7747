// What the main window makes of the recorder's events: a closed file joins
// the list of recordings, and what a recording has to say (its error, where
// its files went, a note at its start) goes into the one tip, under the
// recording's name, with the list brought up after it.
#include "windows/SDlgMain.h"

#include "windows/CAdpaterFilelist.h"

#include "base/DebugStr.h"
#include "controls/CDlgStack.h"
#include "controls/SDlgTip.h"
#include "controls/SharedTip.h"
#include "logic/BllMain.h"
#include "logic/RecordFileStore.h"
#include "online/UsageEvents.h"
#include "windows/MainViewText.h"
#include "windows/PaintWaiting.h"

using namespace ORIEL;

void SDlgMain::AddClosedRecording(const COutputCallInfo& closed, bool now) {
  const std::wstring& path = closed.path;
  const bool closedWell = closed.code == 0;
  if (path.empty()) return;
  // Listed only while the name stands for the file the recorder wrote.
  const RecordingFileId file{closed.fileDevice, closed.fileInode};
  CAdpaterFilelist& list = CAdpaterFilelist::Instance();
  if (!now) {
    list.AddRecordLater(GetHwnd(), UM_RECORDING_PROBED, path, closedWell, file);
    return;
  }
  // A file closed with an error (the disk full) holds what was recorded up
  // to it: it is listed as well, with the length it has.
  const bool listed = list.AddRecord(path, file);
  // Listed, or closed well and not media at all: no longer a recording
  // being written. One closed with an error that cannot be read now stays
  // in the journal, for the next start to put right.
  if (!listed && !closedWell) return;
  CRecordFileStore* store = list.GetStore();
  if (!store) return;
  // A listed one stays in the journal too while the list cannot be kept.
  if (listed) store->ForgetListed({path});
  else store->Journal().Remove(path);
  UpdateElapsedTimer();  // a save that failed is retried
}

void SDlgMain::OnOutputEvent(COutputCallInfo* info) {
  std::unique_ptr<COutputCallInfo> owned(info);
  if (!info) return;
  if (exited_) {
    // The exit waits for this stop: its files are listed; nobody is left
    // to be told anything, so what the end says goes to the log.
    if (info->type == COutputCallInfo::kFileClosed) AddClosedRecording(*info);
    if (info->type == COutputCallInfo::kRecordingEnded && !(info->text + info->note).empty())
      base::OutputDebugText(L"the recording stopped by the exit ended saying: " + info->text + L" " + info->note +
                            L"\r\n");
    return;
  }
  if (info->type == COutputCallInfo::kRecordingEnded) {
    // The window shows the recording stopped before a tip says why: the
    // tip's loop holds this handler until it is answered.
    RefreshState();
    // The recorder keeps the settings of the recording that ended until
    // the next one starts (or a tip's loop lets one start).
    ReportStopRecordEvent(CBllMain::Instance().GetRecorder().settings, info->code);
    const bool endedWell = info->code == 0 || info->code == -1;
    std::vector<SStringW> lines;
    if (!endedWell) lines = MakeRecordingErrorTip(SStringW(info->text.c_str())).lines;
    // It went on without a source it was asked for.
    if (!info->note.empty()) lines.emplace_back(info->note.c_str());
    // A row shows the file's name alone: where a file went, or what became
    // of it, is said once, with the recording's end.
    for (const std::wstring& note : fileNotes_) lines.emplace_back(note.c_str());
    fileNotes_.clear();
    // Its news is told under its name. The next recording may start and
    // end while the tip is up: it is news of its own from here on.
    const uint64_t group = TakeRecordingGroup();
    const SStringW heading = RecordingHeading(recordingName_.empty() ? info->path : recordingName_);
    recordingGroup_ = 0;
    recordingName_.clear();
    TellAboutRecording(group, heading, lines, endedWell);
    return;
  }
  if (info->type == COutputCallInfo::kFileClosed) {
    // The writer's text on a file it closed well is a note for the user
    // (the file was kept under another name or in another folder); on
    // one closed with an error it is that error, which the recording's
    // end carries.
    if (info->code == 0 && !info->text.empty()) fileNotes_.push_back(info->text);
    AddClosedRecording(*info);
  }
  if (info->type == COutputCallInfo::kFileOpened && info->code == 0 && !info->path.empty() && recordingName_.empty())
    recordingName_ = info->path;  // its first file names the recording, its later parts too
  if (info->type == COutputCallInfo::kFileOpened && info->code == 0 && !info->text.empty()) {
    // Said at the start, while the recording goes on (the controller's
    // note that it could not be journaled); its end's lines join the tip
    // if it is still up then.
    RefreshState();
    TellAboutRecording(TakeRecordingGroup(), RecordingHeading(recordingName_), {SStringW(info->text.c_str())}, false);
    return;
  }
  RefreshState();
}

uint64_t SDlgMain::TakeRecordingGroup() {
  if (!recordingGroup_) recordingGroup_ = CSharedTip::Instance().NewGroup();
  return recordingGroup_;
}

SStringW SDlgMain::RecordingHeading(const std::wstring& path) {
  if (path.empty()) return SStringW(L"录音（未生成文件）：");
  // Cut by hand: a wide path through std::filesystem is converted in the
  // locale's character set, which may not hold the name.
  const std::wstring name = path.substr(path.find_last_of(L'/') + 1);
  return SStringW((L"录音“" + name + L"”：").c_str());
}

namespace {

// What the user is told is in the log as well, whole: a tip's lines may
// scroll, and the tip is gone once answered.
void LogRecordingTip(const ORIEL::SDlgTip& tip) {
  std::wstring text = L"the tip about a recording says:";
  for (const SStringW& line : tip.GetLines()) text += L"\r\n  " + std::wstring(line.c_str());
  base::OutputDebugText(text + L"\r\n");
}

}  // namespace

void SDlgMain::TellAboutRecording(uint64_t group, const SStringW& heading, const std::vector<SStringW>& lines,
                                  bool showList) {
  CSharedTip& shared = CSharedTip::Instance();
  if (shared.Up()) {
    // One tip at a time: a recording that ends while one is up (a
    // recording's or a failed play's) adds its lines to it, and the list
    // comes up once it is answered, not over it.
    if (shared.Join(group, heading, lines)) LogRecordingTip(*shared.Up());
    if (showList && !showListAfterTip_) {
      showListAfterTip_ = true;
      shared.AfterAnswer([this] { ShowRecordingsSoon(); });
    }
    RefreshState();
    return;
  }
  if (lines.empty()) {
    // Shown in later turns of the loop: the window answers and paints in
    // between, and the recording's row joins the list whenever its file
    // has been read.
    if (showList) ShowRecordingsSoon();
    return;
  }
  ORIEL::SDlgTip tip;
  tip.SetTitle(L"提示").SetOkText(L"确认").SetNoText(L"取消");
  tip.AddText(heading);
  for (const SStringW& line : lines) tip.AddText(line);
  HWND owner = CDlgStack::Instance().Top();
  SDlgFilelist* list = GetFileListWindow();
  if (showList && list && IsWindow(list->GetHwnd())) {
    // The list first, and the tip over it, owned by it: the tip is what
    // waits for an answer.
    PaintWaitingWindows();
    list->ShowAndActivate();
    owner = list->GetHwnd();
  }
  LogRecordingTip(tip);
  showListAfterTip_ = false;
  // Recordings that ended well while it was up bring the list up after
  // it; not when an exit ended it.
  shared.Run(tip, owner, group);
  showListAfterTip_ = false;
  // What happened while the tip was up (a start from the hot key).
  RefreshState();
}
