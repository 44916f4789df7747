// The advertising panel in a test host laid out as the bottom bar's "ui_ad":
// the configured page comes from a local server, a real click on its button
// goes adClick → the module → the status record → adStatus in the page,
// which recolours its block. Unconfigured or without the module there is no
// panel and no request.
#include "advertising_panel_fixture.h"

namespace {

using namespace adpanel;

// A red block, and a button that reports a click; adStatus colours the
// block by the status it is given (and shows it as the page's title).
const char* kAdPage =
    "<html><head><meta charset='utf-8'><script>"
    "function adStatus(s) { document.title = s;"
    " document.getElementById('block').style.background ="
    "  s == 'a' ? '#0000ff' : s == \"it's\" ? '#00ff00' : '#ffff00'; }"
    "</script></head><body style='margin:0;background:#ffffff'>"
    "<div id='block' style='position:absolute;left:20px;top:20px;width:100px;height:60px;background:#ff0000'></div>"
    "<button id='ad' style='position:absolute;left:160px;top:20px;width:100px;height:60px'"
    " onclick=\"adClick('a','b','c')\">ad</button></body></html>";

TEST_F(AdvertisingPanelTest, AClickInThePageComesBackAsItsStatus) {
  Configure("ad_enabled=1\nservice_url=" + ServiceUrl(kAdPage) + "\n");
  CBLLAdvertiseUI bridge;
  ASSERT_NE(bridge.GetManager(), nullptr);
  ASSERT_TRUE(InitAdPanel(bridge, web, host->Hwnd(), &panelUi));
  EXPECT_TRUE(web->IsVisible());
  ASSERT_TRUE(PageLoaded());
  const auto requests = server.requests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_NE(requests[0].path.find("/Index/advertising"), std::string::npos) << requests[0].path;
  ASSERT_TRUE(BlockShows(0xFF0000)) << std::hex << At(70, 50) << " " << requests[0].path;

  testing::internal::CaptureStderr();
  moveMouse(kX + 210, kY + 1 + 50);
  pumpFor(100);
  clickButton(1);
  const bool recoloured = BlockShows(0x0000FF);
  const std::string said = testing::internal::GetCapturedStderr();
  ASSERT_TRUE(recoloured) << std::hex << At(70, 50) << "\n" << said;
  EXPECT_NE(said.find("Palvane: click [a] [b] [c]"), std::string::npos) << said;
  EXPECT_EQ(panelUi.bridges, std::vector<CBLLAdvertiseUI*>{&bridge});
  ASSERT_EQ(copies.size(), 1u);
  EXPECT_EQ(copies[0].wParam, 0u);
  EXPECT_EQ(copies[0].dwData, 0u);
  EXPECT_EQ(copies[0].cbData, 528u);
  EXPECT_EQ(copies[0].script, L"adStatus('a')");
}

TEST_F(AdvertisingPanelTest, QuotesArriveIntactAndInjectNothing) {
  Configure("ad_enabled=1\nservice_url=" + ServiceUrl(kAdPage) + "\n");
  std::optional<CBLLAdvertiseUI> bridge(std::in_place);
  ASSERT_TRUE(InitAdPanel(*bridge, web, host->Hwnd(), &panelUi));
  ASSERT_TRUE(PageLoaded());
  ASSERT_TRUE(BlockShows(0xFF0000));
  // The page reports a status with a quote; the manager answers with it.
  WKE_API(wkeRunJSW)(web->GetWebView(), L"adClick(\"it's\", '', '')");
  ASSERT_TRUE(BlockShows(0x00FF00)) << std::hex << At(70, 50);
  ASSERT_EQ(copies.size(), 1u);
  EXPECT_EQ(copies[0].script, L"adStatus('it\\'s')");
  // A status written to break out of the string only reaches adStatus.
  WKE_API(wkeRunJSW)(web->GetWebView(), L"adClick(\"x'); document.body.style.background = '#000000'; ('\", '', '')");
  ASSERT_TRUE(BlockShows(0xFFFF00)) << std::hex << At(70, 50);
  pumpFor(200);
  EXPECT_EQ(At(200, 120), 0xFFFFFFu) << "the injected script ran";
  // An empty first text reports nothing; the bar is still told.
  WKE_API(wkeRunJSW)(web->GetWebView(), L"adClick('', 'b', 'c')");
  ASSERT_TRUE(Pump([&] { return panelUi.bridges.size() == 3; }, 5000));
  pumpFor(200);
  EXPECT_EQ(copies.size(), 2u);
  // Once the bridge and its module are gone, a click reaches nobody.
  bridge.reset();
  WKE_API(wkeRunJSW)(web->GetWebView(), L"adClick('a', 'b', 'c')");
  pumpFor(500);
  EXPECT_EQ(panelUi.bridges.size(), 3u);
  EXPECT_EQ(copies.size(), 2u);
  EXPECT_EQ(At(70, 50), 0xFFFF00u);
}

TEST_F(AdvertisingPanelTest, OnlyTheRecordRunsAndOnlyWithAHostWindow) {
  Configure("ad_enabled=1\nservice_url=" + ServiceUrl(kAdPage) + "\n");
  CBLLAdvertiseUI bridge;
  ASSERT_TRUE(InitAdPanel(bridge, web, host->Hwnd(), &panelUi));
  ASSERT_TRUE(PageLoaded());
  ASSERT_TRUE(BlockShows(0xFF0000));
  const wchar_t* script = L"adStatus('a')";
  AdStatusRecord record = MakeAdStatusRecord(script);
  COPYDATASTRUCT shortData{0, 527, &record};
  SendMessageW(host->Hwnd(), WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&shortData));
  AdStatusRecord otherCommand = record;
  otherCommand.bytes[0] = 1;
  COPYDATASTRUCT wrongData{0, 528, &otherCommand};
  SendMessageW(host->Hwnd(), WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&wrongData));
  bridge.SetHostWindow(nullptr);
  bridge.adStatus(L"a");  // no host window: nothing is sent
  pumpFor(500);
  EXPECT_EQ(At(70, 50), 0xFF0000u);
  EXPECT_EQ(copies.size(), 2u);
  bridge.SetHostWindow(host->Hwnd());
  bridge.adStatus(L"a");
  EXPECT_TRUE(BlockShows(0x0000FF));
}

TEST_F(AdvertisingPanelTest, UnconfiguredOrWithoutTheModuleThereIsNoPanelAndNoRequest) {
  struct Case {
    std::string lines;
    bool module;
  } cases[] = {
      {"", true},
      {"ad_enabled=0\nservice_url=" + ServiceUrl(kAdPage) + "\n", true},
      {"ad_enabled=1\n", true},
      {"ad_enabled=1\nservice_url=" + ServiceUrl(kAdPage) + "\n", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.lines + (c.module ? "" : "(no module)"));
    Configure(c.lines);
    // The module is looked for beside the program only: a missing one is
    // named by a path where it is not.
    const std::wstring module = c.module ? std::wstring(PALVANE_MODULE_PATH) : (folder / "libPalvane.so").wstring();
    testing::internal::CaptureStderr();
    {
      CBLLAdvertiseUI bridge(module, nullptr);
      EXPECT_EQ(bridge.GetManager() != nullptr, c.module);
      web->SetVisible(TRUE);
      EXPECT_FALSE(InitAdPanel(bridge, web, host->Hwnd(), &panelUi));
      EXPECT_FALSE(web->IsVisible());
      pumpFor(300);
    }
    const std::string said = testing::internal::GetCapturedStderr();
    if (!c.module) {
      EXPECT_NE(said.find("错误:无法加载Palvane模块,请重新安装程序"), std::string::npos) << said;
    }
  }
  EXPECT_TRUE(server.requests().empty());
}

}  // namespace
