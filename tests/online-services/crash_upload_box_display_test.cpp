// Under a display the crash helper shows the service's reply in one ownerless
// "提示" window, which a real Enter closes; the helper then ends.
#include <signal.h>

#include <X11/Xatom.h>
#include <X11/keysym.h>

#include <dirent.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <thread>
#include <vector>

#include "support/online/local_server.h"
#include "support/Wait.h"
#include "support/display/display_helper.h"
#include "crash_upload_helper.h"
// After gtest: Xlib's macros (None, Bool) would rename its names.
#include <X11/Xutil.h>

namespace {

class CrashUploadBox : public online_test::ScratchTest {};

// The upload helper started with this configuration (its environment names
// the file), or 0 while there is none.
pid_t HelperWith(const std::string& productIni) {
  const std::string wanted = std::string("QUORVALE_PRODUCT_INI=") + productIni;
  pid_t found = 0;
  DIR* proc = opendir("/proc");
  if (!proc) return 0;
  while (dirent* entry = readdir(proc)) {
    const pid_t pid = static_cast<pid_t>(std::atoi(entry->d_name));
    if (pid <= 0) continue;
    const std::string dir = std::string("/proc/") + entry->d_name;
    char exe[4096];
    const ssize_t length = readlink((dir + "/exe").c_str(), exe, sizeof exe - 1);
    if (length <= 0) continue;
    const std::string path(exe, static_cast<size_t>(length));
    if (path.size() < 21 || path.compare(path.size() - 21, 21, "quorvale-crash-upload") != 0) continue;
    std::ifstream environment(dir + "/environ");
    for (std::string variable; std::getline(environment, variable, '\0');)
      if (variable == wanted) found = pid;
  }
  closedir(proc);
  return found;
}

// The most memory the process has held (VmHWM), in MiB; -1 when unknown.
long PeakMiB(pid_t pid) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  for (std::string line; std::getline(status, line);)
    if (line.rfind("VmHWM:", 0) == 0) return std::atol(line.c_str() + 6) / 1024;
  return -1;
}

// Dark pixels (text) in the window's upper half, where a box's text begins:
// the box is not only mapped but painted with its text.
bool ShowsText(::Window xid) {
  Display* d = userDisplay();
  XWindowAttributes attributes{};
  if (!XGetWindowAttributes(d, xid, &attributes) || attributes.map_state != IsViewable) return false;
  XImage* image = XGetImage(d, xid, 0, 0, attributes.width, attributes.height / 2, AllPlanes, ZPixmap);
  if (!image) return false;
  int dark = 0;
  for (int y = 4; y < image->height; ++y)
    for (int x = 4; x < image->width - 4; ++x)
      if ((XGetPixel(image, x, y) & 0xff) < 80) ++dark;
  XDestroyImage(image);
  return dark > 20;
}

// Enter on the box until every writer of the run's standard error is gone:
// the box closed and the helper ended.
bool AnswerAndEnd(crashtest::CrashRun& run, const std::string& title, ::Window box) {
  for (int attempt = 0; attempt < 6; ++attempt) {
    if (attempt > 0 && viewableWindowsTitled(title).empty()) return crashtest::ReadStderr(run, nullptr, 30000);
    XSetInputFocus(userDisplay(), box, RevertToParent, CurrentTime);
    XSync(userDisplay(), False);
    tapKey(XK_Return);
    if (crashtest::ReadStderr(run, nullptr, 5000)) return true;
  }
  return false;
}

// A service that answers pages: the box comes at once with what it can
// show (the start of the reply) or, past the cap on replies, with the
// failure, and the helper neither swells nor lingers.
TEST_F(CrashUploadBox, AReplyOfMegabytesShowsItsBoxAtOnceAndTheHelperEnds) {
  struct Case {
    size_t bytes;
    const char* title;
  };
  for (const Case& c : {Case{1u << 20, "提示"}, Case{64u << 20, "错误"}}) {
    SCOPED_TRACE(c.bytes);
    online_test::LocalServer server;
    ASSERT_TRUE(server.running());
    const std::string ini =
        crashtest::WriteProductIni(root_, "upload_host=127.0.0.1:" + std::to_string(server.port()) +
                                              "\nuid=reply-bytes-" + std::to_string(c.bytes) + "\nmcode=m\n");
    crashtest::CrashRun run;
    ASSERT_TRUE(crashtest::StartCrash(run, "one", ini));

    // A box of a short reply shows in well under a second; these took a
    // minute or more, or never came (the limit leaves room for a loaded
    // machine; the helper's size below tells the two apart on any).
    std::vector<::Window> boxes;
    ASSERT_TRUE(crashtest::ReadStderr(
        run, [&] { return !(boxes = viewableWindowsTitled(c.title)).empty() && ShowsText(boxes[0]); }, 40000))
        << run.stderrText;
    const pid_t helper = HelperWith(ini);
    ASSERT_NE(helper, 0);
    // The reply and the box's share of it; laying out all of a megabyte
    // took a gigabyte.
    EXPECT_LT(PeakMiB(helper), 160);
    EXPECT_EQ(crashtest::WaitForSignal(run), SIGSEGV);
    EXPECT_TRUE(AnswerAndEnd(run, c.title, boxes[0])) << "the box did not close";
    EXPECT_TRUE(test_support::WaitUntil([&] { return HelperWith(ini) == 0; }, std::chrono::seconds(10)))
        << "the helper still runs";
  }
}

// Left unanswered, the box goes with the helper when its lifetime is up.
TEST_F(CrashUploadBox, AnUnansweredBoxEndsWithTheHelpersLifetime) {
  online_test::LocalServer server;
  ASSERT_TRUE(server.running());
  test_support::Command command;
  command.args = {QUORVALE_CRASH_UPLOAD_HELPER, "127.0.0.1:" + std::to_string(server.port()), "10"};
  command.in = test_support::Stream::Pipe();
  test_support::Process helper(command);
  ASSERT_TRUE(helper.Started());
  helper.Write("Crash: SIGSEGV in a test");
  helper.CloseInput();
  ASSERT_TRUE(test_support::WaitUntil([] { return !viewableWindowsTitled("提示").empty(); }, std::chrono::seconds(10),
                                      std::chrono::milliseconds(50)))
      << "no box within the helper's lifetime";
  ASSERT_TRUE(helper.Wait(std::chrono::seconds(40))) << "the helper outlived its lifetime";
  // 3: ended by its lifetime (an answered box ends it with 0, a failed post with 1).
  EXPECT_EQ(helper.HowItEnded().ExitCode(), 3) << helper.HowItEnded().Describe();
  EXPECT_TRUE(viewableWindowsTitled("提示").empty());
}

TEST_F(CrashUploadBox, TheReplyShowsInOneTipWindowThatEnterCloses) {
  online_test::LocalServer server;
  ASSERT_TRUE(server.running());
  const std::string ini = crashtest::WriteProductIni(
      root_, "upload_host=127.0.0.1:" + std::to_string(server.port()) + "\nuid=u\nmcode=m\n");
  crashtest::CrashRun run;
  ASSERT_TRUE(crashtest::StartCrash(run, "two", ini));

  std::vector<::Window> tips;
  ASSERT_TRUE(crashtest::ReadStderr(
      run, [&] { return !(tips = viewableWindowsTitled("提示")).empty(); }, 60000))
      << run.stderrText;
  ASSERT_EQ(tips.size(), 1u) << run.stderrText;
  EXPECT_EQ(crashtest::WaitForSignal(run), SIGSEGV);  // the crashing process did not wait for the box
  EXPECT_EQ(server.requests().size(), 1u);
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  EXPECT_EQ(viewableWindowsTitled("提示").size(), 1u) << "a second box";
  EXPECT_TRUE(viewableWindowsTitled("错误").empty());

  // The helper ends at the Enter, and with it the last writer of the pipe;
  // a key lost on a slow server is pressed again.
  bool closed = false;
  for (int attempt = 0; attempt < 6 && !closed; ++attempt) {
    if (attempt > 0 && viewableWindowsTitled("提示").empty()) {  // closed; the helper is still ending
      closed = crashtest::ReadStderr(run, nullptr, 30000);
      break;
    }
    XSetInputFocus(userDisplay(), tips[0], RevertToParent, CurrentTime);
    XSync(userDisplay(), False);
    tapKey(XK_Return);
    closed = crashtest::ReadStderr(run, nullptr, 5000);
  }
  ASSERT_TRUE(closed) << "the box did not close";
  EXPECT_TRUE(viewableWindowsTitled("提示").empty());
}

}  // namespace
