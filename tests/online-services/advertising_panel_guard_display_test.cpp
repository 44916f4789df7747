// What the advertising page may make the program do, in the panel over the
// real engine and advertising modules: it saves no file, keeps the top
// frame on the service's site unless the user clicks away, opens no window
// of its own and no engine menu; only its own top frame reaches the
// bridge, within bounds of length and rate, and the log gets its text
// escaped and cut. Pages tell the test when their attempts have run.
#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <set>
#include <sstream>

#include "advertising_panel_fixture.h"
#include "crt/utf8.h"

namespace {

using namespace adpanel;

// Standard error sent to a file for the test's length, readable as it
// grows: the log lines are the program's own report of what it refused.
class StderrFile {
 public:
  explicit StderrFile(const fs::path& path) : path_(path) {
    std::fflush(stderr);
    fd_ = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW, 0600);
    saved_ = dup(2);
    dup2(fd_, 2);
  }
  ~StderrFile() {
    std::fflush(stderr);
    dup2(saved_, 2);
    close(saved_);
    close(fd_);
  }
  std::string Read() const {
    std::fflush(stderr);
    return online_test::ReadFileBytes(path_);
  }
  size_t Size() const {
    std::fflush(stderr);
    struct stat st {};
    return fstat(fd_, &st) == 0 ? static_cast<size_t>(st.st_size) : 0;
  }

 private:
  fs::path path_;
  int fd_ = -1, saved_ = -1;
};

// Every regular file under `root` with its size, except the program's own
// storage (its "Quorvale" folders, where the engine keeps its data and
// cache) and the toolkit's caches and run-time files; for these, only the
// names and sizes a download would leave.
std::map<std::string, uintmax_t> FilesUnder(const fs::path& root) {
  const std::string cache = getenv("XDG_CACHE_HOME") ? getenv("XDG_CACHE_HOME") : "";
  const std::string runtime = getenv("XDG_RUNTIME_DIR") ? getenv("XDG_RUNTIME_DIR") : "";
  std::map<std::string, uintmax_t> files;
  std::error_code error;
  for (auto it = fs::recursive_directory_iterator(root, fs::directory_options::skip_permission_denied, error);
       it != fs::recursive_directory_iterator(); it.increment(error)) {
    if (error) break;
    if (!it->is_regular_file(error) && !it->is_symlink(error)) continue;
    const std::string path = it->path().string();
    const std::string name = it->path().filename().string();
    const bool own = path.find("/Quorvale/") != std::string::npos ||
                     (!cache.empty() && path.rfind(cache + "/", 0) == 0) ||
                     (!runtime.empty() && path.rfind(runtime + "/", 0) == 0);
    const bool downloadLike = name.find("aliases") != std::string::npos || name.find("run") == 0 ||
                              name.find("big") == 0 || name.find("download") != std::string::npos;
    if (own && !downloadLike) continue;
    files[path] = it->file_size(error);
  }
  return files;
}

// The top-level windows the server shows.
std::set<::Window> ViewableTopLevels() {
  Display* display = userDisplay();
  XSync(display, False);
  ::Window root = 0, parent = 0, *children = nullptr;
  unsigned count = 0;
  std::set<::Window> shown;
  if (!XQueryTree(display, DefaultRootWindow(display), &root, &parent, &children, &count)) return shown;
  for (unsigned i = 0; i < count; ++i) {
    XWindowAttributes attributes{};
    if (XGetWindowAttributes(display, children[i], &attributes) && attributes.map_state == IsViewable)
      shown.insert(children[i]);
  }
  if (children) XFree(children);
  return shown;
}

// Peak resident memory since the last reset, and the reset (Linux's
// clear_refs 5 starts the peak again from the present size).
long PeakRssKiB() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line))
    if (line.rfind("VmHWM:", 0) == 0) return std::atol(line.c_str() + 6);
  return -1;
}
long ResetPeakRss() {
  std::ofstream("/proc/self/clear_refs") << "5";
  return PeakRssKiB();
}

// What pages hand the test through its own bound function, in order.
std::vector<std::wstring> g_told;
jsValue TellTest(jsExecState es, void*) {
  g_told.push_back(WKE_API(jsArgCount)(es) > 0 ? WKE_API(jsToStringW)(es, WKE_API(jsArg)(es, 0)) : L"");
  return WKE_API(jsUndefined)();
}

class AdvertisingPanelGuardTest : public AdvertisingPanelTest {
 protected:
  static void SetUpTestSuite() {
    // The downloads folder named, as a desktop names it, before the toolkit
    // reads it at the first page.
    const fs::path config = getenv("XDG_CONFIG_HOME");
    fs::create_directories(config);
    std::ofstream(config / "user-dirs.dirs") << "XDG_DOWNLOAD_DIR=\"$HOME/Downloads\"\n";
    fs::create_directories(fs::path(getenv("HOME")) / "Downloads");
    AdvertisingPanelTest::SetUpTestSuite();
    if (engineStarted) WKE_API(wkeJsBindFunction)("tellTest", &TellTest, nullptr, 1);
  }
  void SetUp() override {
    AdvertisingPanelTest::SetUp();
    ASSERT_TRUE(other.running());
    g_told.clear();
    log.emplace(folder / "stderr.txt");
  }
  void TearDown() override {
    log.reset();
    AdvertisingPanelTest::TearDown();
  }

  // The other site's origin, and an address there whose page reports its
  // load to that server as `marker`.
  std::string OtherOrigin() { return other.url(""); }
  std::string OtherPage(const std::string& marker) {
    return other.url("/html/" + UrlEncode("<script>fetch('/echo?ad=" + marker + "')</script>", false) + "/" + marker);
  }
  bool OtherReported(const std::string& marker) {
    for (const online_test::RecordedRequest& r : other.requests())
      if (r.path == "/echo?ad=" + marker) return true;
    return false;
  }
  bool CopySeen(const std::wstring& script) {
    return std::any_of(copies.begin(), copies.end(), [&](const CopyDataSeen& c) { return c.script == script; });
  }
  bool LogHas(const std::string& text) { return log->Read().find(text) != std::string::npos; }

  // Shows `page` as the service's and waits for its load.
  void ShowPanel(CBLLAdvertiseUI& bridge, const std::string& page) {
    Configure("ad_enabled=1\nservice_url=" + ServiceUrl(page) + "\n");
    ASSERT_TRUE(InitAdPanel(bridge, web, host->Hwnd(), &panelUi));
    ASSERT_TRUE(PageLoaded());
  }

  void ClickLinkAndSeeItLoad(const std::string& target, const std::string& marker, bool redirected = false) {
    const std::string address =
        redirected ? server.url("/redirect?to=" + UrlEncode(OtherPage(marker), false)) : OtherPage(marker);
    const std::string page =
        "<html><body style='margin:0'><a target='" + target + "' href='" + address +
        "' style='display:block;position:absolute;left:0;top:0;width:300px;height:150px;background:#00ff00'>"
        "go</a></body></html>";
    CBLLAdvertiseUI bridge;
    ShowPanel(bridge, page);
    ASSERT_TRUE(Pump([&] { return At(150, 70) == 0x00FF00; })) << std::hex << At(150, 70);
    moveMouse(kX + 150, kY + 1 + 70);
    pumpFor(100);
    clickButton(1);
    EXPECT_TRUE(Pump([&] { return OtherReported(marker); })) << log->Read();
  }

  online_test::LocalServer other;
  std::optional<StderrFile> log;
};

TEST_F(AdvertisingPanelGuardTest, ThePageSavesNoFileLeavesForNoOtherSiteAndOpensNoWindowOnItsOwn) {
  const fs::path home = getenv("HOME");
  const auto filesBefore = FilesUnder(home);
  const std::string page =
      "<html><body><script>"
      // The status the manager sends runs as the host's script: the page
      // tries to leave from it, during it and just after.
      "function adStatus(s) {"
      " var m = /^(open|go) (.*)$/.exec(s); if (!m) return;"
      " var act = function() { if (m[1] == 'open') window.open(m[2]); else location.href = m[2]; };"
      " act(); setTimeout(act, 0); }"
      "function frame(src) { var f = document.createElement('iframe'); f.src = src; document.body.appendChild(f); }"
      "window.onload = function() {"
      " frame('/named/' + encodeURIComponent('attachment; filename=.bash_aliases') + '/aliases');"
      " frame('/file?size=8000000&nolength=1&disposition=' + encodeURIComponent('attachment; filename=big.bin'));"
      " var a = document.createElement('a'); a.href = '/files/run.sh'; a.download = 'run.sh';"
      " document.body.appendChild(a); a.click();"
      " tellTest('downloads-tried');"
      "};</script></body></html>";
  CBLLAdvertiseUI bridge;
  ShowPanel(bridge, page);
  ASSERT_TRUE(Pump([&] { return !g_told.empty(); })) << log->Read();
  // Each attempt is refused, and said so.
  const std::string service = server.url("");
  for (const std::string& refused :
       {"refused a download: " + service + "/named/", "refused a download: " + service + "/file?size=8000000",
        "refused a download: " + service + "/files/run.sh"}) {
    EXPECT_TRUE(Pump([&] { return LogHas(refused); })) << "not said: " << refused << "\n" << log->Read();
  }
  // One at a time once the downloads have met their answer: leaving the
  // page stops the frames' loads, and a later address replaces one not yet
  // weighed.
  const std::string nobodyAsked = "refused a page of another site no user asked for: ";
  const struct {
    std::string status, said;
  } leaving[] = {
      {"open " + OtherPage("popup"), "refused a window no user asked for: " + OtherOrigin() + "/html/"},
      {"go about:blank", nobodyAsked + "about:blank"},
      {"go data:text/html,gone", nobodyAsked + "data:text/html,gone"},
      {"go " + OtherPage("top"), nobodyAsked + OtherOrigin() + "/html/"},
  };
  for (const auto& attempt : leaving) {
    bridge.adStatus(crt::Utf8ToWide(attempt.status).c_str());
    EXPECT_TRUE(Pump([&] { return LogHas(attempt.said); })) << "not said: " << attempt.said << "\n" << log->Read();
  }
  // The panel is still on the service's page, which still answers; what
  // the attempts asked for loaded nowhere.
  g_told.clear();
  WKE_API(wkeRunJSW)(web->GetWebView(), L"tellTest(location.href)");
  ASSERT_TRUE(Pump([&] { return !g_told.empty(); }));
  EXPECT_NE(g_told[0].find(L"/Index/advertising"), std::wstring::npos) << g_told[0];
  EXPECT_FALSE(OtherReported("popup"));
  EXPECT_FALSE(OtherReported("top"));
  // No file appeared anywhere under the home (downloads folder included).
  std::string appeared;
  for (const auto& [path, size] : FilesUnder(home))
    if (!filesBefore.count(path) && path != (folder / "stderr.txt").string())
      appeared += path + " (" + std::to_string(size) + " bytes)\n";
  EXPECT_EQ(appeared, "");
}

// A link the user clicks still loads, in the panel itself, whether it
// names the same window or a new one.
TEST_F(AdvertisingPanelGuardTest, ALinkTheUserClicksStillLoadsInThePanel) { ClickLinkAndSeeItLoad("", "clicked"); }

TEST_F(AdvertisingPanelGuardTest, ALinkToANewWindowTheUserClicksLoadsInThePanel) {
  ClickLinkAndSeeItLoad("_blank", "clicked-blank");
}

// An advertisement's link commonly goes through the service's redirect.
TEST_F(AdvertisingPanelGuardTest, ALinkTheUserClicksLoadsThroughARedirect) {
  ClickLinkAndSeeItLoad("", "clicked-redirected", true);
}

TEST_F(AdvertisingPanelGuardTest, ARightClickOpensNoEngineMenu) {
  const std::string page =
      "<html><body style='margin:0;background:#ff00ff'>"
      "<a href='/files/x' style='position:absolute;left:0;top:0;width:300px;height:150px'>link</a><script>"
      "function adStatus(s) {}"
      "document.addEventListener('contextmenu', function() { tellTest('context-menu'); });"
      "</script></body></html>";
  CBLLAdvertiseUI bridge;
  ShowPanel(bridge, page);
  ASSERT_TRUE(Pump([&] { return At(150, 70) == 0xFF00FF; })) << std::hex << At(150, 70);
  const auto before = ViewableTopLevels();
  moveMouse(kX + 150, kY + 1 + 70);
  pumpFor(100);
  clickButton(3);
  ASSERT_TRUE(Pump([&] { return !g_told.empty(); })) << "the right click did not reach the page";
  // The engine asks for its menu after the page's handler has run, on the
  // same channel as script: once a later script's word is back, the menu
  // would have been asked for and mapped.
  WKE_API(wkeRunJSW)(web->GetWebView(), L"tellTest('after')");
  ASSERT_TRUE(Pump([&] { return g_told.size() >= 2; }));
  pumpFor(200);
  std::set<::Window> added;
  for (::Window w : ViewableTopLevels())
    if (!before.count(w)) added.insert(w);
  EXPECT_TRUE(added.empty()) << added.size() << " new top-level windows";
}

// The engine's storage and cache (the pages seen, their cookies) lie in the
// program's own folders, which only the user may enter.
TEST_F(AdvertisingPanelGuardTest, TheEnginesFoldersArePrivate) {
  CBLLAdvertiseUI bridge;
  ShowPanel(bridge, "<html><body><script>function adStatus(s) {}</script>shown</body></html>");
  for (const char* base : {"XDG_DATA_HOME", "XDG_CACHE_HOME"}) {
    const std::string folder = std::string(getenv(base)) + "/Quorvale";
    struct stat st {};
    ASSERT_EQ(::lstat(folder.c_str(), &st), 0) << folder;
    EXPECT_TRUE(S_ISDIR(st.st_mode)) << folder;
    EXPECT_EQ(st.st_mode & 0777, 0700u) << folder;
    EXPECT_TRUE(fs::is_directory(folder + "/webengine")) << folder;
  }
}

TEST_F(AdvertisingPanelGuardTest, AFrameOfAnotherSiteDoesNotReachTheBridge) {
  const std::string service = server.url("");
  const std::string framePage =
      "<script>window.onload = function() {"
      " try { adClick('from-frame', '', ''); } catch (e) {}"
      " try { window.webkit.messageHandlers.wkeBoundCall.postMessage({name: 'adClick', args: ['from-frame-direct',"
      " '', ''], href: '" +
      service +
      "/'}); } catch (e) {}"
      " try { top.adClick('from-frame-top', '', ''); } catch (e) {}"
      " parent.postMessage('frame-done', '*'); };</script>";
  const std::string page =
      "<html><body><script>function adStatus(s) {}"
      "window.addEventListener('message', function(e) { if (e.data === 'frame-done') adClick('frame-done', '', ''); });"
      "</script><iframe src='" +
      other.url("/html/" + UrlEncode(framePage, false) + "/frame") + "'></iframe></body></html>";
  CBLLAdvertiseUI bridge;
  ShowPanel(bridge, page);
  // The frame's attempts ran before it told the top frame, whose call
  // came after theirs.
  ASSERT_TRUE(Pump([&] { return CopySeen(L"adStatus('frame-done')"); })) << log->Read();
  EXPECT_EQ(copies.size(), 1u);
  EXPECT_EQ(panelUi.bridges.size(), 1u);
  EXPECT_EQ(log->Read().find("from-frame"), std::string::npos) << log->Read();
}

TEST_F(AdvertisingPanelGuardTest, AFloodFromTheTopFrameIsBoundedInMemoryAndLog) {
  const std::string page =
      "<html><body><script>"
      "var pong = 0;"
      "function adStatus(s) { if (s.indexOf('pong') == 0) adClick('pong' + (++pong), '', ''); }"
      "function flood() {"
      " adClick('evil\\nPalvane: released', 'b\\r\\u202e', 'c');"
      " adClick('x'.repeat(48 * 1024 * 1024), '', '');"
      " adClick('pong0', '', '');"
      " for (var i = 0; i < 3000; ++i) adClick('flood' + i, '', '');"
      // Told once the module takes calls again: every call before it has
      // been handled by then.
      " var timer = setInterval(function() { tellTest('flood-over'); }, 100);"
      " window.stopTelling = function() { clearInterval(timer); };"
      "};</script></body></html>";
  CBLLAdvertiseUI bridge;
  ShowPanel(bridge, page);
  // Measured from the page's load on: the engine's own start is not the
  // flood's.
  const long rssBefore = ResetPeakRss();
  const size_t logBefore = log->Size();
  WKE_API(wkeRunJSW)(web->GetWebView(), L"flood()");
  ASSERT_TRUE(Pump([&] { return !g_told.empty(); })) << log->Read().substr(0, 4000);
  WKE_API(wkeRunJSW)(web->GetWebView(), L"stopTelling()");
  const long rssGrowthKiB = PeakRssKiB() - rssBefore;
  const std::string said = log->Read().substr(logBefore);
  EXPECT_LT(rssGrowthKiB, 32 * 1024) << "peak resident memory grew by " << rssGrowthKiB << " KiB";
  EXPECT_LT(said.size(), 8u * 1024) << said.substr(0, 4000);
  // The page's text cannot start a line of its own, and is escaped.
  std::istringstream lines(said);
  std::string line;
  int clicks = 0;
  while (std::getline(lines, line)) {
    EXPECT_NE(line.rfind("Palvane: released", 0), 0u) << "a forged line: " << line;
    if (line.rfind("Palvane: click", 0) == 0) ++clicks;
  }
  EXPECT_NE(said.find("Palvane: click [evil\\u000aPalvane: released] [b\\u000d\\u202e] [c]"), std::string::npos)
      << said.substr(0, 4000);
  // A few clicks pass; the rest are dropped and that is said once.
  EXPECT_GE(clicks, 2);
  EXPECT_LE(clicks, 8);
  for (const char* once : {"dropped adClick calls from more clicks than the bridge takes in a row",
                           "past the length bound", "past the rate bound"}) {
    size_t count = 0;
    for (size_t at = said.find(once); at != std::string::npos; at = said.find(once, at + 1)) ++count;
    EXPECT_EQ(count, 1u) << once << "\n" << said.substr(0, 4000);
  }
}

}  // namespace
