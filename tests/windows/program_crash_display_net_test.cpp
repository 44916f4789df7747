// A crash of the running program reaches the service: `quorvale` is
// started with its window up, killed by SIGSEGV, and the crash module's
// observer starts the upload helper beside it, which posts the report to
// the upload host named in product.ini (a server of the test's own on
// 127.0.0.1) and shows the service's reply in a "提示" box.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "support/online/local_server.h"
#include "base/AppFolders.h"
#include "base/CodePage.h"
#include "support/display/display_helper.h"
#include "support/Process.h"
#include "support/Wait.h"
#include <X11/keysym.h>

extern char** environ;

namespace {

using namespace std::chrono_literals;
using test_support::WaitUntil;
namespace fs = std::filesystem;

class ProgramCrash : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(Win32HasDisplay()) << "this test needs an X display";
    work = std::string(getenv("HOME")) + "/crash/";
    fs::create_directories(work);
  }
  void TearDown() override {
    running.Kill();
    // A box left by a failed run goes with its client.
    for (::Window box : viewableWindowsTitled("提示")) XKillClient(userDisplay(), box);
    XSync(userDisplay(), False);
  }
  // Starts the program beside this test with that product file.
  bool Start(const std::string& productIni) {
    const std::string program = WideToUtf8(std::wstring(GetExeDir().c_str())) + "/quorvale";
    test_support::Command command;
    command.args = {program};
    command.environment = {{"QUORVALE_PRODUCT_INI", productIni}};
    running = test_support::Process(command);
    return running.Started();
  }
  // The signal the program died of; 0 when it did not end in time.
  int WaitForEnd() {
    if (!running.Wait(30s)) return 0;
    const test_support::Ending& ending = running.HowItEnded();
    return ending.Signal() ? ending.Signal() : -1000 - ending.ExitCode();
  }

  std::string work;
  test_support::Process running;
};

TEST_F(ProgramCrash, ASegfaultOfTheRunningProgramPostsTheReportToTheUploadHost) {
  online_test::LocalServer server;
  ASSERT_TRUE(server.running());
  const std::string ini = work + "product.ini";
  std::ofstream(ini) << "[product]\nupload_host=127.0.0.1:" << server.port()
                     << "\nuid=用户 7&x=1\nmcode=AB-12\nvform=3.6.0-crash\n";
  ASSERT_TRUE(Start(ini));
  ASSERT_TRUE(WaitUntil([] { return !viewableWindowsTitled("Velmora电脑录音软件").empty(); }, 60s, 50ms))
      << "the main window did not show";
  std::this_thread::sleep_for(std::chrono::milliseconds(300));

  ASSERT_EQ(kill(running.Pid(), SIGSEGV), 0);
  EXPECT_EQ(WaitForEnd(), SIGSEGV) << "the program dies of its signal";

  std::vector<online_test::RecordedRequest> uploads;
  ASSERT_TRUE(WaitUntil(
      [&] {
        uploads.clear();
        for (const auto& r : server.requests())
          if (r.path == "/DoLoadLog.php") uploads.push_back(r);
        return !uploads.empty();
      },
      60s, 50ms))
      << "nothing reached the upload host";
  // The helper shows the reply; Enter closes its box.
  ASSERT_TRUE(WaitUntil([] { return !viewableWindowsTitled("提示").empty(); }, 30s, 50ms)) << "no reply box";
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  ASSERT_EQ(uploads.size(), 1u);
  EXPECT_EQ(server.requests().size(), 1u) << "one request, once";
  EXPECT_EQ(viewableWindowsTitled("提示").size(), 1u);
  EXPECT_EQ(uploads[0].method, "POST");
  EXPECT_EQ(uploads[0].header("Content-Type"), "application/x-www-form-urlencoded");
  const auto form = online_test::DecodeForm(uploads[0].body);
  EXPECT_EQ(form.size(), 4u) << uploads[0].body;
  ASSERT_TRUE(form.count("exception")) << uploads[0].body;
  EXPECT_NE(form.at("exception").find("Crash: SIGSEGV"), std::string::npos) << form.at("exception");
  EXPECT_EQ(form.count("uid") ? form.at("uid") : "", "用户 7&x=1");
  EXPECT_EQ(form.count("mcode") ? form.at("mcode") : "", "AB-12");
  EXPECT_EQ(form.count("vform") ? form.at("vform") : "", "3.6.0-crash");

  bool closed = false;
  for (int attempt = 0; attempt < 6 && !closed; ++attempt) {
    const std::vector<::Window> boxes = viewableWindowsTitled("提示");
    if (boxes.empty()) {
      closed = true;
      break;
    }
    XSetInputFocus(userDisplay(), boxes[0], RevertToParent, CurrentTime);
    XSync(userDisplay(), False);
    tapKey(XK_Return);
    closed = WaitUntil([] { return viewableWindowsTitled("提示").empty(); }, 5s, 50ms);
  }
  EXPECT_TRUE(closed) << "the reply box did not close";
}

}  // namespace
