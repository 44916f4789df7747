// The web engine costs nothing until a page is shown: the real program,
// started with its default settings (every online service off), runs with
// the engine's module loaded but neither its toolkit (no X connection
// beside the program's own) nor its processes; with the advertisement on,
// the page of the service (a local server on 127.0.0.1) loads and runs, and
// only then are they there. Either way the program ends cleanly.
#include <signal.h>

#include <algorithm>
#include <filesystem>
#include <fstream>

#include "support/online/local_server.h"
#include "base/UrlCoding.h"
#include "engine_footprint.h"
// Last: Xlib's macros (Status, None, Bool) would rename the program's names.
#include "program_process.h"

namespace {

namespace fs = std::filesystem;
using namespace program_process;
using engine_footprint::EngineProcesses;
using engine_footprint::XConnectionsOf;

bool MapsHold(pid_t pid, const std::string& name) {
  return engine_footprint::ReadFile("/proc/" + std::to_string(pid) + "/maps").find(name) != std::string::npos;
}

std::string Joined(const std::vector<std::string>& names) {
  std::string out;
  for (const std::string& name : names) out += name + " ";
  return out;
}

// Up and drawn, with time for anything start-up would set going.
void WaitForTheMainWindow(Program& program) {
  ASSERT_TRUE(WaitFor([] { return Find(kMainTitle).viewable; }, 30000)) << "no main window\n" << program.Log();
  Sleep(3000);
}

TEST(WebEngineOnDemand, DefaultSettingsStartNeitherTheToolkitNorTheEngineProcesses) {
  userDisplay();  // the counter must see this process's own connection
  ASSERT_EQ(XConnectionsOf(getpid()), 1) << "cannot count X connections (ss)";
  const fs::path log = fs::path(getenv("HOME")) / "on-demand-default.log";
  Program program(log.string());
  ASSERT_TRUE(program.Started());
  WaitForTheMainWindow(program);
  ASSERT_TRUE(program.Alive()) << program.HowItEnded() << "\n" << program.Log();

  EXPECT_TRUE(MapsHold(program.Pid(), "webengine-webkitgtk")) << "the web engine's module is not loaded";
  EXPECT_EQ(EngineProcesses(program.Pid()), std::vector<std::string>{})
      << "the web engine's processes run with no page shown";
  EXPECT_EQ(XConnectionsOf(program.Pid()), 1) << "the toolkit opened the display with no page shown";

  program.Signal(SIGTERM);
  EXPECT_TRUE(program.EndsCleanly(30000)) << program.HowItEnded() << "\n" << program.Log();
}

TEST(WebEngineOnDemand, TheFirstPageShownStartsThemAndTheProgramStillEndsCleanly) {
  online_test::LocalServer server;
  ASSERT_TRUE(server.running());
  const fs::path home = getenv("HOME");
  // A page that tells the server it loaded, once its script runs.
  const std::string page =
      "<html><body onload=\"fetch('/echo?ad=loaded')\" style='margin:0;background:#20c040'></body></html>";
  std::ofstream(home / "on-demand-product.ini")
      << "[product]\nad_enabled=1\nservice_url=" << server.url("/html/" + UrlEncode(page, false) + "/") << "\n";
  const fs::path log = home / "on-demand-page.log";
  Program program(WideToUtf8(std::wstring(GetExeDir().c_str())) + "/quorvale", {},
                  {{"QUORVALE_PRODUCT_INI", (home / "on-demand-product.ini").string()}}, log.string());
  ASSERT_TRUE(program.Started());
  // The page's own report is the sign it was shown (no look for the main
  // window here: the last test's windows may still be going away).
  const auto loaded = [&] {
    for (const online_test::RecordedRequest& r : server.requests())
      if (r.path.find("/echo?ad=loaded") != std::string::npos) return true;
    return false;
  };
  ASSERT_TRUE(WaitFor(loaded, 30000)) << "the page did not load\n" << program.Log();
  const std::vector<std::string> processes = EngineProcesses(program.Pid());
  EXPECT_NE(std::find(processes.begin(), processes.end(), "WebKitWebProces"), processes.end())
      << "the page was shown without the engine's web process: " << Joined(processes);
  EXPECT_EQ(XConnectionsOf(program.Pid()), 2) << "the toolkit's own connection is not there";

  program.Signal(SIGTERM);
  EXPECT_TRUE(program.EndsCleanly(30000)) << program.HowItEnded() << "\n" << program.Log();
}

}  // namespace
