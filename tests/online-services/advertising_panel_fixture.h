// The advertising panel in a test host laid out as the bottom bar's "ui_ad",
// over the real web engine and advertising modules, its pages from a local
// server; the host's WM_COPYDATA runs the status record as the bar does and
// keeps what it saw.
#pragma once

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <optional>

#include "support/controls/web_fixture.h"
#include "support/online/local_server.h"
#include "base/UrlCoding.h"
#include "online/AdvertiseBridge.h"

namespace adpanel {

namespace fs = std::filesystem;

constexpr int kX = 160, kY = 140, kW = 320, kH = 180;

// What the bar does with the bridge before a click is reported.
struct PanelUi : IBLLAdvertiseUI {
  void BeforeAdClick(CBLLAdvertiseUI* bridge) override { bridges.push_back(bridge); }
  std::vector<CBLLAdvertiseUI*> bridges;
};

struct CopyDataSeen {
  WPARAM wParam;
  ULONG_PTR dwData;
  DWORD cbData;
  std::wstring script;  // empty when the record was not one
};

class AdvertisingPanelTest : public OrielAppTest {
 protected:
  static void SetUpTestSuite() {
    InstallModuleFileMap();
    engineStarted = StartWebEngine();
  }

  void SetUp() override {
    ASSERT_TRUE(Win32HasDisplay());
    ASSERT_TRUE(engineStarted) << "the web engine module did not start";
    OrielAppTest::SetUp();
    app->RegisterClass<SWkeWebkit>();
    ASSERT_TRUE(server.running());
    folder = fs::temp_directory_path() / ("ad-panel-" + std::to_string(getpid()));
    fs::create_directories(folder);
    char cwd[4096];
    ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
    previousDir = cwd;
    // Start-up makes the program's folder, where the module lies, current.
    ASSERT_EQ(chdir(fs::path(QUORVALE_PALVANE_MODULE).parent_path().c_str()), 0);
    setenv("QUORVALE_PRODUCT_INI", (folder / "product.ini").c_str(), 1);

    host = new SwndWindowHost(kX, kY, kW, kH);
    host->CreateChildrenFromString(
        SStringW(L"<window pos='0,0,-0,-0' colorBkgnd='#ffffff'>"
                 L"<wkeWebkit name='ui_ad' pos='0,1,-0,-0'/></window>"));
    web = host->FindChildByName2<SWkeWebkit>(L"ui_ad");
    ASSERT_NE(web, nullptr);
    active = this;
    previousProc =
        reinterpret_cast<WNDPROC>(SetWindowLongPtrW(host->Hwnd(), GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&HostProc)));
    ShowWindow(host->Hwnd(), SW_SHOWNA);
    ASSERT_TRUE(waitViewable(host->Hwnd()));
  }

  void TearDown() override {
    if (host) {
      SetWindowLongPtrW(host->Hwnd(), GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(previousProc));
      host->SendSwndMessage(2);
      host->Release();
    }
    active = nullptr;
    unsetenv("QUORVALE_PRODUCT_INI");
    if (!previousDir.empty()) {
      EXPECT_EQ(chdir(previousDir.c_str()), 0);
    }
    std::error_code ignored;
    fs::remove_all(folder, ignored);
    OrielAppTest::TearDown();
  }

  // The host's WM_COPYDATA: what the bottom bar's OnCopyData does.
  static LRESULT CALLBACK HostProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    if (msg == WM_COPYDATA && active) {
      const auto* data = reinterpret_cast<const COPYDATASTRUCT*>(lParam);
      const wchar_t* script = ReadAdStatusScript(data);
      active->copies.push_back({wParam, data->dwData, data->cbData, script ? script : L""});
      return RunAdStatusCopyData(active->web, data);
    }
    return CallWindowProcW(active ? active->previousProc : DefWindowProcW, hwnd, msg, wParam, lParam);
  }

  void Configure(const std::string& lines) { std::ofstream(folder / "product.ini") << "[product]\n" << lines; }
  // The address of `page` on the server: the service's address, under which
  // the panel asks for "Index/advertising?".
  std::string ServiceUrl(const std::string& page) { return server.url("/html/" + UrlEncode(page, false) + "/"); }

  // The engine's work (a page's load, its script, its paint) runs in
  // processes of its own, which a loaded machine may keep waiting for
  // tens of seconds: what a page does is waited for that long; a page that
  // does what it should is seen at once, and one that does not still fails.
  static constexpr int kPageWaitMs = 90000;
  bool Pump(const std::function<bool()>& done, int timeoutMs = kPageWaitMs) {
    return webtest::PumpRecording(notices, done, timeoutMs);
  }
  unsigned long At(int x, int y) { return screenPixel(kX + x, kY + 1 + y); }
  bool BlockShows(unsigned long rgb) {
    return Pump([&] { return At(70, 50) == rgb; });
  }
  bool PageLoaded() {
    return Pump([&] {
      for (const webtest::Notice& n : notices)
        if (n.code == kWkeNoticeLoaded) return true;
      return false;
    });
  }

  static inline bool engineStarted = false;
  static inline AdvertisingPanelTest* active = nullptr;
  online_test::LocalServer server;
  fs::path folder;
  std::string previousDir;
  SwndWindowHost* host = nullptr;
  SWkeWebkit* web = nullptr;
  WNDPROC previousProc = nullptr;
  std::vector<webtest::Notice> notices;
  std::vector<CopyDataSeen> copies;
  PanelUi panelUi;
};

}  // namespace adpanel
