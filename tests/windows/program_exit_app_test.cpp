// The program as its own process under a window manager and a tray
// manager: an exit from the floating window's menu, the tray icon's menu or
// a desktop logout's SIGTERM while one of its dialogs is open ends the
// dialog, then the program, with exit code 0, its settings written and its
// list of recordings kept.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <vector>

#include "base/FileIni.h"
#include "logic/DataFiles.h"
#include "logic/RecordFileStore.h"
#include "desktop_session.h"
#include "program_process.h"
// Last: Xlib's macros (Status, None, Bool) would rename the program's names.
#include "support/display/popup_levels.h"
#include <X11/keysym.h>

namespace {

using namespace program_process;

enum class Dialog { kSettings, kTimerTasks, kAbout, kClosePrompt, kRename, kRemove, kId3 };
enum class ExitBy { kFlowMenu, kTrayMenu, kSigterm };

class ProgramExit : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_NE(userDisplay(), nullptr) << "these tests need an X display";
    // The program's windows come and go while the tree is read.
    vanishingWindowsAllowed_.emplace();
    screen_ = DisplayWidth(userDisplay(), DefaultScreen(userDisplay()));
  }
  void TearDown() override { vanishingWindowsAllowed_.reset(); }

  // The list of recordings holds one short mp3, read by the program at start.
  static std::string SeedRecording() {
    const std::string path = std::string(getenv("HOME")) + "/exit/seed.mp3";
    if (!std::filesystem::exists(path)) {
      std::filesystem::create_directories(std::filesystem::path(path).parent_path());
      const test_support::Result made =
          test_support::Run({"ffmpeg", "-nostdin", "-loglevel", "error", "-y", "-f", "lavfi", "-i", "sine=f=440:r=8000",
                             "-t", "1", "-ac", "1", path});
      EXPECT_TRUE(made.Succeeded()) << made.Explain();
    }
    std::filesystem::remove(WideToUtf8(GetFileListDbPath()));
    CRecordFileStore store;
    CRecordFileInfo info;
    info.FilePath = Utf8ToWide(path).c_str();
    info.FileName = L"seed.mp3";
    info.Duration = L"00:00:01";
    store.m_records.push_back(info);
    return path;
  }

  // The paths the saved list of recordings holds.
  static std::vector<std::string> ListedPaths() {
    std::vector<std::string> paths;
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(WideToUtf8(GetFileListDbPath()).c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK)
      sqlite3_exec(
          db, "select FilePath from RecordInfo",
          [](void* out, int, char** v, char**) {
            static_cast<std::vector<std::string>*>(out)->emplace_back(v[0] ? v[0] : "");
            return 0;
          },
          &paths, nullptr);
    sqlite3_close(db);
    return paths;
  }

  // Shows the list of recordings with a real click on "录音列表" and clicks
  // the first row's button `x` pixels from the list window's left edge (its
  // 10-pixel shadow included), in the middle of the row.
  static void ClickFirstRowButton(int x) {
    const Geometry main = Find(kMainTitle);
    ClickAt(main.x + 698, main.y + 555);
    ASSERT_TRUE(WaitFor([] { return Find(kListTitle).viewable; }, 8000)) << "the list of recordings shows";
    Sleep(500);
    const Geometry list = Find(kListTitle);
    ClickAt(list.x + x, list.y + 78);
  }

  // Opens the dialog by real clicks at its button's place in the 760 x 640
  // main layout at 100 %; the dialog's title.
  static const char* Open(Dialog dialog) {
    const Geometry main = Find(kMainTitle);
    switch (dialog) {
      case Dialog::kSettings:
        ClickAt(main.x + 604, main.y + 555);  // "更多设置"
        return kSettingsTitle;
      case Dialog::kTimerTasks:
        ClickAt(main.x + 510, main.y + 555);  // "创建任务"
        return kTimerTasksTitle;
      case Dialog::kAbout: {
        const size_t before = viewablePopups().size();
        ClickAt(main.x + main.width - 111, main.y + 22);  // the caption's menu button
        WaitFor([&] { return viewablePopups().size() > before; }, 5000);
        Sleep(300);
        for (int i = 0; i < 4; ++i) tapKey(XK_Down);  // "关于我们", the fourth item
        tapKey(XK_Return);
        return kAboutTitle;
      }
      case Dialog::kClosePrompt:
        ClickAt(main.x + main.width - 21, main.y + 22);  // the caption's close button
        return kPromptTitle;
      // The row's buttons at their places in the 620-pixel list layout.
      case Dialog::kRename: ClickFirstRowButton(552); return kRenameTitle;
      case Dialog::kRemove: ClickFirstRowButton(582); return kRemoveTitle;
      case Dialog::kId3: ClickFirstRowButton(450); return kId3Title;
    }
    return "";
  }

  // A right click on `x`, `y` opens a menu whose third item is "退出主程序";
  // it is chosen with the keys.
  static void ChooseExitFromMenuAt(int x, int y) {
    const size_t before = viewablePopups().size();
    ClickAt(x, y, 3);
    ASSERT_TRUE(WaitFor([&] { return viewablePopups().size() > before; }, 5000)) << "no menu";
    Sleep(300);
    for (int i = 0; i < 3; ++i) tapKey(XK_Down);
    tapKey(XK_Return);
  }

  void Exit(ExitBy by, Program& program) {
    switch (by) {
      case ExitBy::kFlowMenu: {
        Geometry flow = Find(kFlowTitle);
        ASSERT_TRUE(flow.viewable) << "the floating window is shown";
        // Wherever the window manager put it: the pointer over its visible
        // part brings it out of a dock at the edge.
        const auto visibleMiddle = [&](const Geometry& g) {
          return (std::max(g.x, 0) + std::min(g.x + g.width, screen_)) / 2;
        };
        moveMouse(visibleMiddle(flow), flow.y + 12);
        Sleep(1200);
        flow = Find(kFlowTitle);
        ChooseExitFromMenuAt(visibleMiddle(flow), flow.y + 12);
        break;
      }
      case ExitBy::kTrayMenu: {
        const Geometry icon = FindTrayIcon();
        ASSERT_TRUE(icon.viewable) << "the tray icon is docked";
        ChooseExitFromMenuAt(icon.x + icon.width / 2, icon.y + icon.height / 2);
        break;
      }
      case ExitBy::kSigterm: program.Signal(SIGTERM); break;
    }
  }

  static int ReadInt(const std::wstring& path, const wchar_t* section, const wchar_t* key) {
    CFileIni ini;
    ini.SetFile(path.c_str());
    ini.SetSection(section);
    return ini.ReadInt(key, -1);
  }

  static inline const char* const kListTitle = "文件列表";
  static inline const char* const kRenameTitle = "重命名文件";
  static inline const char* const kRemoveTitle = "删除提醒";
  static inline const char* const kId3Title = "ID3";

  int screen_ = 0;
  std::optional<VanishingWindowsAllowed> vanishingWindowsAllowed_;
};

struct OpenDialog {
  const char* name;
  Dialog dialog;
};

// One dialog a case, each left by every exit.
class ProgramExitWithADialog : public ProgramExit, public ::testing::WithParamInterface<OpenDialog> {};

TEST_P(ProgramExitWithADialog, EveryExitPathEndsCleanlyAndSavesTheSettings) {
  ScopedDesktop desktop;
  ASSERT_TRUE(desktop.running()) << "openbox and trayer run";
  const auto [dialogName, dialog] = GetParam();
  const std::pair<const char*, ExitBy> exits[] = {
      {"floating window's menu", ExitBy::kFlowMenu},
      {"tray menu", ExitBy::kTrayMenu},
      {"SIGTERM", ExitBy::kSigterm},
  };
  for (const auto& [exitName, exitBy] : exits) {
    SCOPED_TRACE(std::string(dialogName) + " open, exit from the " + exitName);
    // Nothing stored: a clean exit writes both files with every value.
    std::filesystem::remove(WideToUtf8(GetMoreIniPath()));
    std::filesystem::remove(WideToUtf8(GetOutputIniPath()));
    std::filesystem::remove(WideToUtf8(GetTimerXmlPath()));
    const std::string recording = SeedRecording();
    Program program;
    ASSERT_TRUE(program.Started());
    ASSERT_TRUE(MainWindowUp(program));
    const char* title = Open(dialog);
    ASSERT_TRUE(WaitFor([&] { return Find(title).viewable; }, 10000)) << "the dialog opens: " << title;
    Sleep(1500);  // the elapsed-time timer ticks inside the dialog's loop
    Exit(exitBy, program);
    EXPECT_TRUE(program.EndsCleanly()) << program.HowItEnded();
    EXPECT_NE(ReadInt(GetMoreIniPath(), L"Common", L"common_show_closetip"), -1) << "config-more.ini written";
    EXPECT_NE(ReadInt(GetOutputIniPath(), L"OUTPUT", L"output_format"), -1) << "config-output.ini written";
    EXPECT_TRUE(std::filesystem::exists(WideToUtf8(GetTimerXmlPath()))) << "the timer tasks written";
    // An ended dialog did nothing: the recording is listed and on disk.
    EXPECT_EQ(ListedPaths(), std::vector<std::string>{recording}) << "the list of recordings kept";
    EXPECT_TRUE(std::filesystem::exists(recording));
    if (HasFailure()) return;
  }
}

INSTANTIATE_TEST_SUITE_P(Dialogs, ProgramExitWithADialog,
                         ::testing::Values(OpenDialog{"Settings", Dialog::kSettings},
                                           OpenDialog{"TimerTasks", Dialog::kTimerTasks},
                                           OpenDialog{"About", Dialog::kAbout},
                                           OpenDialog{"ClosePrompt", Dialog::kClosePrompt},
                                           OpenDialog{"Rename", Dialog::kRename}, OpenDialog{"Remove", Dialog::kRemove},
                                           OpenDialog{"Id3", Dialog::kId3}),
                         [](const ::testing::TestParamInfo<OpenDialog>& info) { return std::string(info.param.name); });

}  // namespace
