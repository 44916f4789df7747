// The ID3 edit of a recording in a folder shared with another local user,
// who watches the folder with inotify and, in the very moment between the
// edit's exclusive creation of its hidden rewrite and the conversion's
// writing into it, takes that file away and puts a link to one of the
// user's own files in its place (the program's seam for new outputs waits
// for his turn). The user's file keeps its bytes, and the recording gets
// its new tags and stays the user's own regular file.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <thread>

#include "base/CodePage.h"
#include "base/ExclusiveFile.h"
#include "base/TaskThreadPool.h"
#include "logic/TaskId3.h"
#include "support/OtherUser.h"
#include "support/media/media_files_helper.h"

namespace fs = std::filesystem;

namespace {

constexpr char kThesis[] = "three years of work";

LRESULT CALLBACK SinkProc(HWND wnd, UINT message, WPARAM wParam, LPARAM lParam) {
  return DefWindowProcW(wnd, message, wParam, lParam);
}

std::string Tag(const std::map<std::string, std::string>& facts, const std::string& name) {
  for (const auto& [key, value] : facts) {
    const size_t dot = key.rfind('.');
    if (dot != std::string::npos && key.substr(dot + 1) == name) return value;
  }
  return "";
}

class SharedFolderId3 : public ::testing::TestWithParam<test_support::SharedFolderKind> {
 protected:
  void SetUp() override {
    if (geteuid() != 0) GTEST_SKIP() << "needs root to act as two users";
    WNDCLASSW wc{};
    wc.lpfnWndProc = SinkProc;
    wc.lpszClassName = L"SharedId3Sink";
    RegisterClassW(&wc);
    window_ = CreateWindowExW(0, L"SharedId3Sink", L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, nullptr, nullptr);
    ASSERT_NE(window_, nullptr);
    // Under /tmp itself: the other user must reach the shared folder.
    char pattern[] = "/tmp/shared-id3-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    home = pattern;
    ASSERT_EQ(chmod(home.c_str(), 0711), 0);
    shared = home + "/shared";
    ASSERT_TRUE(test_support::MakeSharedFolder(shared, GetParam()));
    thesis = home + "/thesis.txt";
    std::ofstream(thesis) << kThesis;
    ASSERT_EQ(chmod(thesis.c_str(), 0600), 0);
    base::SetOutputCreatedHook(&test_support::RacingUser::AwaitTurn);
  }
  void TearDown() override {
    base::SetOutputCreatedHook(nullptr);
    if (window_) DestroyWindow(window_);
    if (!home.empty()) fs::remove_all(home);
  }

  int RunTask(const std::string& path, const MCMediaTags& tags) {
    CTaskThreadPool pool;
    pool.AddTask(WStringFromUtf8(path),
                 std::make_shared<CTaskId3>(SStringW(WStringFromUtf8(path).c_str()), 0, tags, window_));
    MSG msg;
    for (int i = 0; i < 6000; ++i) {
      if (PeekMessageW(&msg, window_, UM_ID3_RESULT, UM_ID3_RESULT, PM_REMOVE))
        return static_cast<int>(static_cast<intptr_t>(msg.wParam));
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return 99;
  }

  HWND window_ = nullptr;
  std::string home, shared, thesis;
};

TEST_P(SharedFolderId3, TheRewriteWritesNothingThroughHisLink) {
  const std::string path = mctest::MakeTaggedAudio(shared, mctest::TenFormats()[0], 1.0);
  ASSERT_FALSE(path.empty());
  ASSERT_EQ(path, shared + "/tone.mp3");
  CId3Fields fields = ReadId3Fields(WStringFromUtf8(path));
  ASSERT_TRUE(fields.probed);
  MCMediaTags tags;
  tags.Assign(fields.tags);
  tags.SetTitle(L"新标题");

  test_support::RacingUser other(test_support::kOtherUser, shared, {".tone.rewrite-", ".mp3", 0, 1, thesis});
  ASSERT_TRUE(other.Start());
  const int result = RunTask(path, tags);
  const int swapped = other.Stop();
  EXPECT_EQ(swapped, (GetParam().mode & S_ISVTX) ? 0 : 1);

  EXPECT_EQ(mctest::ReadFile(thesis), kThesis) << "the rewrite went through his link";
  EXPECT_EQ(result, kId3ResultDone);
  struct stat st {};
  ASSERT_EQ(lstat(path.c_str(), &st), 0);
  EXPECT_TRUE(S_ISREG(st.st_mode));
  EXPECT_EQ(st.st_uid, 0u);
  EXPECT_EQ(Tag(mctest::Probe(path), "title"), "新标题");
  EXPECT_TRUE(mctest::DecodesCleanly(path));
  // Nothing of the edit's is left beside the recording; his link, where
  // he made one, is his.
  for (const auto& entry : fs::directory_iterator(shared)) {
    if (entry.path() == path) continue;
    EXPECT_TRUE(entry.is_symlink()) << entry.path();
  }
}

INSTANTIATE_TEST_SUITE_P(Folders, SharedFolderId3, ::testing::ValuesIn(test_support::kSharedFolderKinds),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
