// The engine accepted at start-up starts its toolkit only at a view's first
// page: a view is made without it, and when the toolkit cannot start then
// (here: its display cannot be opened) the page's load fails as a load
// does, telling the host, and the program runs on.
#include <cstdlib>

#include "support/controls/web_fixture.h"

namespace {

constexpr int kX = 240, kY = 160, kW = 200, kH = 120;

class WebViewNoToolkitDisplayTest : public OrielAppTest {};

TEST_F(WebViewNoToolkitDisplayTest, AFirstPageThatCannotStartTheToolkitFailsItsLoad) {
  ASSERT_TRUE(Win32HasDisplay()) << "these tests need an X display";
  InstallModuleFileMap();
  ASSERT_TRUE(StartWebEngine()) << "the web engine module did not start";
  app->RegisterClass<SWkeWebkit>();
  auto* host = new SwndWindowHost(kX, kY, kW, kH);
  host->CreateChildrenFromString(L"<wkeWebkit id='1' pos='0,0,-0,-0'/>");
  auto* web = host->FindChildByID2<SWkeWebkit>(1);
  ASSERT_NE(web, nullptr);
  EXPECT_NE(web->GetWebView(), nullptr) << "a view is made before the toolkit runs";
  ShowWindow(host->Hwnd(), SW_SHOWNA);
  ASSERT_TRUE(waitViewable(host->Hwnd()));

  // The program keeps its own connection; the toolkit would open a display
  // that is not there.
  const std::wstring page = webtest::WritePage("no-toolkit", "<html><body>a page that loads</body></html>");
  const std::string display = getenv("DISPLAY");
  setenv("DISPLAY", ":9731", 1);
  EXPECT_EQ(web->ApplyAttribute(SStringW(L"url"), SStringW(page.c_str()), FALSE), S_OK);
  setenv("DISPLAY", display.c_str(), 1);
  std::vector<webtest::Notice> notices;
  EXPECT_TRUE(webtest::PumpRecording(
      notices, [&] { return notices.size() >= 2; }, 5000));
  ASSERT_EQ(notices.size(), 2u);
  EXPECT_EQ(notices[0].code, -9999);
  EXPECT_EQ(notices[1].code, 0);
  EXPECT_EQ(notices[0].control, reinterpret_cast<LPARAM>(web));

  // The window still paints and closes; the engine ends without its toolkit.
  host->SendSwndMessage(2);
  host->Release();
  StopWebEngine();
}

}  // namespace
