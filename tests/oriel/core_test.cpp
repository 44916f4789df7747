// The application's singletons and main loop, window handles and timers,
// and the small shared tables: scale steps, interpolators, calendar,
// HIMETRIC, alpha saving and the log line.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "support/oriel/OrielAppTest.h"
#include "core/CSimpleWndHelper.h"
#include "core/SCalendarCore.h"
#include "core/SGdiUtils.h"
#include "core/SInterpolator.h"
#include "core/SMessageLoop.h"
#include "core/SRicheditMenuDef.h"
#include "core/SScriptTimer.h"
#include "core/STextServiceHelper.h"
#include "core/STimer2.h"
#include "core/SWin32Utils.h"
#include "core/SWindowFinder.h"
#include "core/SWindowMgr.h"
#include "crt/utf8.h"
#include "gdi/GdiCairo.h"
#include "res.mgr/SFontPool.h"
#include "res.mgr/SSkinPool.h"
#include "res.mgr/SStylePool.h"
#include "res.mgr/STemplatePool.h"
#include "res.mgr/SUiDef.h"

namespace {

// Runs the application object, its message loop, window handles, timers and small helpers against
// a live SApplication. The lifetime tests build and delete the application by hand; the CoreTest
// ones use the one their fixture provides. Loop tests queue a message, set a timer or add an idle
// handler before calling Run, because Run returns only once something quits it. Callbacks
// installed as hooks capture nothing, so they leave their results in statics, such as this list of
// singleton index and created flag, which are cleared before use.
std::vector<std::pair<int, bool>> g_trace;

TEST(ApplicationLifetime, SingletonsAreMadeAndDeletedInTheirOrder) {
  SRenderPlugins plugins;
  IRenderFactory* factory = plugins.CreateRenderFactory();
  ASSERT_NE(factory, nullptr);
  g_trace.clear();
  // The hook goes in before the constructor and comes out after the delete; otherwise part of the
  // creation or deletion order would be lost.
  SApplication::SetSingletonTrace([](int index, bool created) { g_trace.emplace_back(index, created); });
  SObjectDefaultRegister reg;
  auto* app = new SApplication(factory, GetModuleHandleW(nullptr), L"MainClsPXReord", &reg, FALSE);
  EXPECT_EQ(SApplication::getSingletonPtr(), app);
  EXPECT_NE(dynamic_cast<SUiDef*>(static_cast<SSingletonBase*>(app->GetSingleton(0))), nullptr);
  EXPECT_NE(dynamic_cast<SSkinPoolMgr*>(static_cast<SSingletonBase*>(app->GetSingleton(7))), nullptr);
  EXPECT_NE(dynamic_cast<CSimpleWndHelper*>(static_cast<SSingletonBase*>(app->GetSingleton(11))), nullptr);
  // Valid indexes run from 0 to 11, so one past the end and a negative index both give null.
  EXPECT_EQ(app->GetSingleton(12), nullptr);
  EXPECT_EQ(app->GetSingleton(-1), nullptr);
  EXPECT_EQ(CSimpleWndHelper::getSingleton().GetClassStyle(), (UINT)CS_DBLCLKS);
  EXPECT_NE(CSimpleWndHelper::getSingleton().GetAtom(), 0);
  EXPECT_TRUE(STextServiceHelper::getSingleton().HasService());
  EXPECT_EQ(app->Translate(L"录音", L"ctx"), L"录音");
  EXPECT_EQ(app->GetAppDir(), XmlText(ProgramFolder().c_str()));
  delete app;
  SApplication::SetSingletonTrace(nullptr);
  EXPECT_EQ(SApplication::getSingletonPtr(), nullptr);
  // Creation does not follow the index: 7 is made before 5 and 6. Deletion is not an exact mirror
  // either, since 5 goes before 6 although 6 was made later.
  const std::vector<int> made = {0, 1, 2, 3, 4, 7, 5, 6, 8, 9, 10, 11};
  const std::vector<int> deleted = {11, 10, 9, 8, 5, 6, 7, 4, 3, 2, 1, 0};
  std::vector<int> gotMade, gotDeleted;
  for (auto& [index, created] : g_trace) (created ? gotMade : gotDeleted).push_back(index);
  EXPECT_EQ(gotMade, made);
  EXPECT_EQ(gotDeleted, deleted);
  // A count of 0 shows that the deleted application gave back every reference it took on the
  // factory.
  EXPECT_EQ(factory->Release(), 0);
}

TEST(ApplicationLifetime, ImeClassStyle) {
  SRenderPlugins plugins;
  IRenderFactory* factory = plugins.CreateRenderFactory();
  auto* app = new SApplication(factory, GetModuleHandleW(nullptr), L"ImeClassTest", nullptr, TRUE);
  // TRUE as the last constructor argument changes the window class style, which is plain
  // CS_DBLCLKS in the test above.
  EXPECT_EQ(CSimpleWndHelper::getSingleton().GetClassStyle(), 0x1000Bu);
  delete app;
  factory->Release();
}

// A filter that acts on thread messages posted to the loop.
struct ScriptedFilter : IMessageFilter {
  // Has to be set before a message reaches the filter, because calling an empty std::function
  // throws. A TRUE result consumes the message.
  std::function<BOOL(MSG*)> on;
  BOOL PreFilter(MSG* msg) override { return on(msg); }
};

class CoreTest : public OrielAppTest {};

TEST_F(CoreTest, RunEndsOnQuitAndDestroysTheMainWindow) {
  HWND main = CreateWindowExW(0, L"MainClsPXReord", L"main", 0, 0, 0, 100, 100, nullptr, nullptr,
                              GetModuleHandleW(nullptr), nullptr);
  ASSERT_NE(main, nullptr);
  struct Factory : TObjRefImpl<IMsgLoopFactory> {
    SMessageLoop* CreateMsgLoop() override { return new SMessageLoop; }
    void DestroyMsgLoop(SMessageLoop* loop) override { delete loop; }
  };
  auto* replacement = new Factory;
  ScriptedFilter filter;
  // Starts as true, so the later check for false passes only if the filter really ran and the
  // replacement was refused.
  bool replacedDuringRun = true;
  filter.on = [&](MSG* msg) {
    if (msg->message == WM_USER + 1) {
      replacedDuringRun = app->ReplaceMsgLoopFactory(replacement);
      PostQuitMessage(7);
      return TRUE;
    }
    return FALSE;
  };
  app->GetMsgLoop()->AddMessageFilter(&filter);
  // Posted before Run starts; the message waits in the thread's queue and is the first thing the
  // filter acts on.
  PostThreadMessageW(GetCurrentThreadId(), WM_USER + 1, 0, 0);
  testing::internal::CaptureStderr();
  // The 7 given to PostQuitMessage inside the filter comes back as the result of Run.
  EXPECT_EQ(app->Run(main), 7);
  const std::string log = testing::internal::GetCapturedStderr();
  EXPECT_EQ(log.rfind("SMessageLoop::Run - exiting,code = 7 ORIEL::SMessageLoop::Run ", 0), 0u) << log;
  EXPECT_FALSE(replacedDuringRun);
  EXPECT_FALSE(IsWindow(main));
  // The stored handle value is kept after the window is destroyed, so a non-null main window does
  // not mean a live one.
  EXPECT_EQ(app->GetMainWnd(), main);
  // Not running any more: the factory can be replaced.
  EXPECT_TRUE(app->ReplaceMsgLoopFactory(replacement));
  EXPECT_EQ(app->GetMsgLoopFactory(), replacement);
  // Gives up the test's own reference; the application still has the factory installed.
  replacement->Release();
}

TEST_F(CoreTest, QuitFromAHandlerEndsRightAfterThatMessageAndFiltersRunNewestFirst) {
  SMessageLoop* loop = app->GetMsgLoop();
  std::vector<int> asked;
  ScriptedFilter first, second;
  first.on = [&](MSG*) {
    asked.push_back(1);
    return FALSE;
  };
  second.on = [&](MSG* msg) {
    asked.push_back(2);
    // Quit is called while message WM_USER + 2 is being filtered, and Run then returns 42, the
    // wParam of that message.
    if (msg->message == WM_USER + 2) loop->Quit();
    return msg->message == WM_USER + 2;
  };
  loop->AddMessageFilter(&first);
  loop->AddMessageFilter(&second);
  PostThreadMessageW(GetCurrentThreadId(), WM_USER + 2, 42, 0);
  PostThreadMessageW(GetCurrentThreadId(), WM_USER + 3, 0, 0);
  EXPECT_EQ(loop->Run(), 42);
  EXPECT_EQ(asked, (std::vector<int>{2}));  // consumed by the newest filter; the next message waits
  EXPECT_TRUE(loop->RemoveMessageFilter(&second));
  EXPECT_FALSE(loop->RemoveMessageFilter(&second));
  MSG left{};
  // WM_USER + 3 was posted before Run began and is still queued, which shows that the loop stopped
  // without fetching another message. Removing it here also keeps it out of later loops on this
  // thread.
  EXPECT_TRUE(PeekMessageW(&left, nullptr, 0, 0, PM_REMOVE));
  EXPECT_EQ(left.message, (UINT)WM_USER + 3);
  loop->Quit();  // not running: ignored
  EXPECT_FALSE(loop->IsRunning());
}

TEST_F(CoreTest, WindowHandlesAreNeverReused) {
  SWindowMgr& mgr = SWindowMgr::getSingleton();
  int a = 0, b = 0, c = 0;
  // Only the addresses of these integers are used, as distinct non-null pointers. Any code on this
  // path that dereferenced one would read an int as a window.
  auto* wa = reinterpret_cast<SWindow*>(&a);
  auto* wb = reinterpret_cast<SWindow*>(&b);
  auto* wc = reinterpret_cast<SWindow*>(&c);
  EXPECT_EQ(mgr.NewWindow(wa), 1u);
  EXPECT_EQ(mgr.NewWindow(wb), 2u);
  EXPECT_TRUE(mgr.DestroyWindow(1));
  EXPECT_FALSE(mgr.DestroyWindow(1));
  // Handles count up from 1. With 1 and 2 given out and 1 destroyed, the next is 3, so a stale
  // handle 1 cannot come to mean another window.
  EXPECT_EQ(mgr.NewWindow(wc), 3u);
  EXPECT_EQ(mgr.LookupWindow(0), nullptr);
  EXPECT_EQ(mgr.LookupWindow(1), nullptr);
  EXPECT_EQ(mgr.LookupWindow(3), wc);
  // The finder forgets windows that are gone.
  SWindowFinder& finder = SWindowFinder::getSingleton();
  // The first three arguments are the key that the lookup repeats, and the last is the handle
  // found. Handle 2 belongs to wb, so that is what the lookups return.
  finder.CacheResultForID(3, 7, 1, 2);
  finder.CacheResultForName(3, L"ok", 2, 2);
  EXPECT_EQ(finder.FindChildById(3, 7, 1), wb);
  EXPECT_EQ(finder.FindChildByName(3, L"ok", 2), wb);
  EXPECT_EQ(finder.FindChildById(3, 0, 1), nullptr);
  // The cached entry still names handle 2, but that handle no longer resolves, so the same lookup
  // now gives null.
  mgr.DestroyWindow(2);
  EXPECT_EQ(finder.FindChildById(3, 7, 1), nullptr);
}

TEST_F(CoreTest, SetTimer2TwiceLeavesOneTimerAndTicksReachLiveWindows) {
  SWindowMgr& mgr = SWindowMgr::getSingleton();
  int dummy = 0;
  const SWND w = mgr.NewWindow(reinterpret_cast<SWindow*>(&dummy));
  STimer2& timers = STimer2::getSingleton();
  ASSERT_TRUE(timers.SetTimer(w, 5, 15));
  ASSERT_TRUE(timers.SetTimer(w, 5, 15));
  // A timer is identified by window and id together: setting id 5 again replaces the entry, while
  // id 6 adds a second one.
  EXPECT_EQ(timers.GetCount(), 1u);
  ASSERT_TRUE(timers.SetTimer(w, 6, 15));
  EXPECT_EQ(timers.GetCount(), 2u);
  static std::vector<std::pair<UINT, WPARAM>> ticks;
  ticks.clear();
  // Takes the ticks in place of the window, which here is the address of an int and could not
  // handle a message.
  STimer2::SetDeliver([](SWindow*, UINT message, WPARAM wParam, LPARAM) {
    ticks.emplace_back(message, wParam);
    if (ticks.size() >= 4) SApplication::getSingleton().GetMsgLoop()->Quit();
  });
  app->GetMsgLoop()->Run();
  STimer2::SetDeliver(nullptr);
  ASSERT_GE(ticks.size(), 4u);
  // Both timers have the same interval, so the checks accept either id in any order and do not
  // count ticks per timer.
  for (auto& [message, id] : ticks) {
    EXPECT_EQ(message, UM_STIMER);
    EXPECT_TRUE(id == 5 || id == 6);
  }
  mgr.DestroyWindow(w);
  // Destroying the window drops both of its timers without a separate call for each.
  EXPECT_EQ(timers.GetCount(), 0u);
}

// Receives the timer id in wParam and the callback name as a wide string in lParam. The number of
// firings is passed on as the quit code, so Run returning 1 means that the first firing ended the
// loop.
LRESULT CALLBACK ScriptHost(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  static int fired = 0;
  if (msg == UM_SCRIPTTIMER) {
    ++fired;
    EXPECT_STREQ(reinterpret_cast<const wchar_t*>(lParam), L"onTick");
    EXPECT_FALSE(SScriptTimer::getSingleton().HasTimer(wParam));  // a one-shot is gone before it is sent
    PostQuitMessage(fired);
    return 0;
  }
  return DefWindowProcW(hwnd, msg, wParam, lParam);
}

TEST_F(CoreTest, OneShotScriptTimerFiresOnce) {
  WNDCLASSEXW wc{};
  wc.cbSize = sizeof wc;
  wc.lpfnWndProc = ScriptHost;
  wc.lpszClassName = L"ScriptHostTest";
  RegisterClassExW(&wc);
  HWND host = CreateWindowExW(0, L"ScriptHostTest", L"", 0, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
  ASSERT_NE(host, nullptr);
  const UINT_PTR id = SScriptTimer::getSingleton().StartTimer(host, L"onTick", 10, false);
  ASSERT_NE(id, 0u);
  EXPECT_TRUE(SScriptTimer::getSingleton().HasTimer(id));
  EXPECT_EQ(app->GetMsgLoop()->Run(), 1);
  EXPECT_FALSE(SScriptTimer::getSingleton().HasTimer(id));
  DestroyWindow(host);
}

TEST(SharedTables, RoundScale) {
  // Scales are rounded down to a step of 25 and held between 100 and 300: 149 gives 125 and 299
  // gives 275, while -5 is raised to 100 and 500 lowered to 300.
  const std::pair<int, int> cases[] = {{96, 100},  {-5, 100},  {124, 100}, {125, 125},
                                       {149, 125}, {299, 275}, {300, 300}, {500, 300}};
  for (auto [in, out] : cases) EXPECT_EQ(RoundScale(in), out) << in;
}

TEST(SharedTables, ModuleFolderIsTheProgramsFolder) {
  EXPECT_EQ(ModuleFolder(GetModuleHandleW(nullptr)), XmlText(ProgramFolder().c_str()));
  // A handle that belongs to no loaded module gives an empty folder instead of a failure.
  EXPECT_EQ(ModuleFolder(reinterpret_cast<HINSTANCE>(0x1234)), L"");
  EXPECT_TRUE(LoadLayeredUpdateEntryPoints());
  EXPECT_NE(LayeredUpdateIndirect(), nullptr);
}

TEST_F(CoreTest, Interpolators) {
  // The expected values can be worked out by hand. Accelerate fits the input raised to twice the
  // factor: 0.5 squared is 0.25, and with factor 2 it is 0.5 to the fourth, 0.0625. Decelerate
  // mirrors it: 1 - 0.5 squared is 0.75. Cycle fits a sine, whose quarter turn at 0.25 gives 1;
  // with two cycles that peak is already reached at 0.125.
  struct Case {
    const wchar_t* cls;
    const char* attrs;
    float in, out;
  } cases[] = {
      {L"Linear", "", 0.3f, 0.3f},
      {L"Accelerate", "", 0.5f, 0.25f},
      {L"Accelerate", "factor=\"2\"", 0.5f, 0.0625f},
      {L"Decelerate", "", 0.5f, 0.75f},
      {L"Decelerate", "factor=\"0.5\"", 0.3f, 0.3f},
      {L"Decelerate", "factor=\"none\"", 0.5f, 0.75f},  // no number: the parameter stays
      {L"AccelerateDecelerate", "", 0.0f, 0.0f},
      {L"AccelerateDecelerate", "", 1.0f, 1.0f},
      {L"AccelerateDecelerate", "", 0.5f, 0.5f},
      {L"Anticipate", "", 0.5f, -0.125f},
      {L"Anticipate", "", 1.0f, 1.0f},
      {L"Overshoot", "", 0.5f, 1.125f},
      {L"Overshoot", "", 0.0f, 0.0f},
      {L"AnticipateOvershoot", "", 0.0f, 0.0f},
      {L"AnticipateOvershoot", "", 1.0f, 1.0f},
      {L"Bounce", "", 1.0f, 8 * (1.1226f - 1.0435f) * (1.1226f - 1.0435f) + 0.95f},
      {L"Bounce", "", 0.0f, 0.0f},
      {L"Cycle", "", 0.25f, 1.0f},
      {L"Cycle", "", 0.5f, 0.0f},
      {L"Cycle", "cycles=\"2\"", 0.125f, 1.0f},
  };
  for (const Case& c : cases) {
    IInterpolator* ip = app->NewInterpolatorByClass(c.cls);
    ASSERT_NE(ip, nullptr) << XmlUtf8(c.cls).c_str();
    EXPECT_EQ(ip->GetObjectType(), kObjInterpolator);
    EXPECT_TRUE(ip->IsClass(L"interpolator_base"));
    SXmlDoc doc;
    // The attribute text is wrapped in an element, so an empty string loads an element without
    // attributes and tests the defaults.
    ASSERT_TRUE(doc.load_string((std::string("<i ") + c.attrs + "/>").c_str()));
    ip->LoadXmlNode(doc.first_child());
    // Bounce at 1.0 comes to about 1.00005, not 1. The tolerance of 1e-6 would reject a rounded 1,
    // which is why the table spells out the formula.
    EXPECT_NEAR(ip->GetInterpolation(c.in), c.out, 1e-6) << XmlUtf8(c.cls).c_str() << " " << c.attrs << " at " << c.in;
    ip->Release();
  }
  // The lowercase name finds the same class as Linear does, so class lookup ignores case. Linear
  // has no factor, and setting one is reported as E_FAIL.
  IInterpolator* lin = app->NewInterpolatorByClass(L"linear");
  ASSERT_NE(lin, nullptr);
  EXPECT_EQ(lin->ApplyAttribute(SStringW(L"factor"), SStringW(L"2"), FALSE), E_FAIL);
  lin->Release();
}

TEST(SharedTables, Calendar) {
  // Days count from Monday as 1, as 2024-01-01 shows. The result is -1 for dates that do not exist
  // and for years outside the supported span: 1600 is accepted, 1599 and 7000 are not.
  struct Dow {
    int y, m, d, dow;
  } dows[] = {{2024, 1, 1, 1},    {2000, 2, 29, 2}, {1600, 1, 1, 6},   {2026, 12, 10, 4},
              {1599, 12, 31, -1}, {7000, 1, 1, -1}, {2023, 2, 29, -1}, {2024, 13, 1, -1}};
  for (const Dow& c : dows) EXPECT_EQ(CalendarDayOfWeek(c.y, c.m, c.d), c.dow) << c.y << "-" << c.m << "-" << c.d;
  // 1900 and 2000 pin the century rule: only the one divisible by 400 has 29 days in February.
  // Months 0 and 13 give 0, and so does January 1500, although December 1500 gives 31.
  struct Days {
    int y, m, days;
  } days[] = {{2024, 2, 29},  {2023, 2, 28},  {1900, 2, 28}, {2000, 2, 29}, {2024, 4, 30},
              {2024, 12, 31}, {1500, 12, 31}, {1500, 1, 0},  {2024, 0, 0},  {2024, 13, 0}};
  for (const Days& c : days) EXPECT_EQ(CalendarDaysOfMonth(c.y, c.m), c.days) << c.y << "-" << c.m;
  // Validity has its own limits: 1500-01-31 and 9999-12-31 pass here, although the weekday
  // function refuses years such as 1599 and 7000.
  struct Valid {
    unsigned short y, m, d;
    bool ok;
  } valid[] = {{2024, 2, 29, true},  {2023, 2, 29, false}, {1500, 2, 29, false}, {1500, 1, 31, true},
               {2024, 4, 31, false}, {2024, 0, 1, false},  {2024, 1, 0, false},  {9999, 12, 31, true}};
  for (const Valid& c : valid) EXPECT_EQ(CalendarIsDateValid(c.y, c.m, c.d), c.ok) << c.y << "-" << c.m << "-" << c.d;
}

TEST_F(CoreTest, HiMetricAndAlphaSaving) {
  SIZE px{}, hm{};
  // An inch is 2540 HIMETRIC units, so at 96 DPI it maps to 96 pixels. The other way, one pixel is
  // 2540 / 96 = 26.46 units, expected as 26.
  const SIZE inch{2540, 2540};
  HiMetricToPixel(&inch, &px);
  EXPECT_EQ(px.cx, 96);
  EXPECT_EQ(px.cy, 96);
  const SIZE one{1, 1};
  PixelToHiMetric(&one, &hm);
  EXPECT_EQ(hm.cx, 26);

  BITMAPINFO bi{};
  bi.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
  bi.bmiHeader.biWidth = 8;
  // A negative height makes the rows run from the top down, so the pixel at x, y is px32[y * 8 +
  // x] in the checks below.
  bi.bmiHeader.biHeight = -8;
  bi.bmiHeader.biPlanes = 1;
  bi.bmiHeader.biBitCount = 32;
  void* bits = nullptr;
  HDC dc = CreateCompatibleDC(nullptr);
  HBITMAP bmp = CreateDIBSection(dc, &bi, DIB_RGB_COLORS, &bits, nullptr, 0);
  HGDIOBJ old = SelectObject(dc, bmp);
  auto* px32 = static_cast<uint32_t*>(bits);
  // Each pixel's alpha is its own index, so a restored value also tells which pixel it was saved
  // from.
  for (int i = 0; i < 64; ++i) px32[i] = static_cast<uint32_t>(i) << 24;
  GdiAlphaRecord first, second, outside;
  const RECT a{-2, -2, 1, 1}, b{6, 6, 20, 20}, left{-9, 0, -5, 3};
  EXPECT_TRUE(GdiAlphaSave(dc, &a, &first));   // clipped to (0, 0)-(2, 2)
  EXPECT_TRUE(GdiAlphaSave(dc, &b, &second));  // both outstanding at once
  EXPECT_TRUE(GdiAlphaSave(dc, &left, &outside));
  // The rectangle lies wholly left of the bitmap. That counts as success with nothing saved, and
  // restoring such a record must be harmless.
  EXPECT_FALSE(outside.saved);
  for (int i = 0; i < 64; ++i) px32[i] &= 0x00FFFFFF;  // GDI drawing clobbers the alpha
  GdiAlphaRestore(&second);
  GdiAlphaRestore(&first);
  GdiAlphaRestore(&outside);
  EXPECT_EQ(px32[0] >> 24, 0u);
  // Pixel 1, 1 has index 9 and gets it back although the rectangle's right and bottom are both 1,
  // so those edges are included. Pixel 2, 2 is the first one outside.
  EXPECT_EQ(px32[1 * 8 + 1] >> 24, 9u);
  EXPECT_EQ(px32[2 * 8 + 2] >> 24, 0u);  // outside both rectangles
  EXPECT_EQ(px32[7 * 8 + 7] >> 24, 63u);
  EXPECT_EQ(px32[6 * 8 + 6] >> 24, 54u);
  // The old bitmap is selected back first, because GDI does not delete a bitmap that is still
  // selected into a DC.
  SelectObject(dc, old);
  DeleteObject(bmp);

  // A 24-bit bitmap has no alpha to save: false, and the restore changes
  // nothing in its pixels.
  bi.bmiHeader.biBitCount = 24;
  HBITMAP rgb = CreateDIBSection(dc, &bi, DIB_RGB_COLORS, &bits, nullptr, 0);
  ASSERT_NE(rgb, nullptr);
  auto* px24 = static_cast<unsigned char*>(bits);
  // Eight pixels of three bytes make 24 bytes, already a multiple of four, so the rows have no
  // padding and eight of them are 8 * 24 bytes.
  for (int i = 0; i < 8 * 24; ++i) px24[i] = static_cast<unsigned char>(i);
  old = SelectObject(dc, rgb);
  GdiAlphaRecord none;
  const RECT all{0, 0, 7, 7};
  EXPECT_FALSE(GdiAlphaSave(dc, &all, &none));
  // The bitmap description is filled in even when the save is refused, so callers have to go by
  // the result or the saved flag.
  EXPECT_EQ(none.bm.bmBitsPixel, 24);
  EXPECT_FALSE(none.saved);
  GdiAlphaRestore(&none);
  for (int i = 0; i < 8 * 24; ++i) ASSERT_EQ(px24[i], static_cast<unsigned char>(i)) << "byte " << i;
  SelectObject(dc, old);
  DeleteObject(rgb);
  DeleteDC(dc);
}

TEST_F(CoreTest, LogTextOfTenThousandBytesIsCutAtACharacterBoundary) {
  std::wstring text(6000, L'录');  // 12000 bytes in GBK
  testing::internal::CaptureStderr();
  SLOGW(SLOG_LEVEL_WARN, "ORIEL::Test", L"%s", text.c_str());
  const std::string err = testing::internal::GetCapturedStderr();
  std::wstring decoded;
  // Strict decoding fails on a partial sequence, so a cut in the middle of a character would show
  // up here.
  ASSERT_TRUE(crt::Utf8ToWideStrict(err, decoded)) << "not whole characters";
  ASSERT_FALSE(decoded.empty());
  // Whole characters of the message, then as much of the line's tail as fits
  // the 10240-byte buffer with its terminator.
  const size_t run = decoded.find_first_not_of(L'录');
  ASSERT_NE(run, std::wstring::npos);
  // Each character takes two bytes in the buffer, so 5119 of them fill 10238 bytes of the 10239
  // that are left beside the terminator.
  EXPECT_EQ(run, 10238u / 2);
  const std::wstring tail = decoded.substr(run);
  // The comparison is turned round because the tail is itself cut short: it must be a beginning of
  // the usual tail. With one byte left, that is just the space.
  EXPECT_EQ(std::wstring(L" ORIEL::Test").rfind(tail, 0), 0u);
  EXPECT_LE(run * 2 + tail.size(), 10239u);
  testing::internal::CaptureStderr();
  SLOGW(SLOG_LEVEL_WARN, "ORIEL::Test", L"short %d", 5);
  const std::string line = testing::internal::GetCapturedStderr();
  EXPECT_EQ(line.rfind("short 5 ORIEL::Test ", 0), 0u) << line;
  // The source file as it stands in the tree, not the folder the build ran in.
  EXPECT_NE(line.find(" ORIEL::Test tests/oriel/core_test.cpp:"), std::string::npos) << line;
}

}  // namespace

namespace {

TEST_F(CoreTest, StartUpWiringAndPlatformModuleCalls) {
  // Window DCs are the GDI layer's, over the window's surface.
  cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 4, 4);
  HDC dc = Win32CreateSurfaceDC(surface);
  ASSERT_NE(dc, nullptr);
  EXPECT_EQ(Win32SurfaceOfDC(dc), surface);
  EXPECT_EQ(GdiSurfaceOfDC(dc), surface);  // a DC GDI itself understands
  // The DC draws on the surface, so it is deleted before the surface is destroyed.
  Win32DeleteSurfaceDC(dc);
  cairo_surface_destroy(surface);
  // GDI answers the display's DPI, which start-up handed in.
  EXPECT_EQ(GetDeviceCaps(nullptr, LOGPIXELSX), static_cast<int>(Win32DisplayDpi()));
  // With the screen at 144 DPI the same inch becomes 144 pixels, so the conversion reads the
  // current setting on each call.
  GdiSetScreenDpi(144);
  SIZE px{};
  const SIZE inch{2540, 2540};
  HiMetricToPixel(&inch, &px);
  EXPECT_EQ(px.cx, 144);
  // Puts the display's value back, because the setting is global and other tests convert with it.
  GdiSetScreenDpi(static_cast<int>(Win32DisplayDpi()));

  wchar_t path[MAX_PATH];
  const DWORD n = GetModuleFileNameW(nullptr, path, MAX_PATH);
  ASSERT_GT(n, 0u);
  EXPECT_EQ(XmlUtf8(path).c_str(), ProgramFolder() + "/oriel_core_test");
  wchar_t small[5];
  // Clears the last error so that a value left by an earlier call cannot satisfy the check below.
  SetLastError(0);
  // When the path does not fit, the result is the buffer size, 5, and the buffer holds the first
  // four characters and a terminator.
  EXPECT_EQ(GetModuleFileNameW(GetModuleHandleW(nullptr), small, 5), 5u);
  EXPECT_EQ(GetLastError(), (DWORD)ERROR_INSUFFICIENT_BUFFER);
  EXPECT_EQ(wcslen(small), 4u);
  // Module names are matched without regard to case or the .DLL ending. A name that is not known
  // gives null, as kernel32 does here.
  EXPECT_EQ(GetModuleHandleW(L"USER32.DLL"), GetModuleHandleW(L"user32"));
  EXPECT_EQ(GetModuleHandleW(L"kernel32"), nullptr);
  EXPECT_EQ(GetProcAddress(GetModuleHandleW(L"user32"), "NoSuchCall"), nullptr);
  EXPECT_EQ(GetLastError(), (DWORD)ERROR_PROC_NOT_FOUND);

  // Bitmaps from files are 32-bit DIB sections.
  const std::wstring png = XmlText((ProgramFolder() + "/res/PNGSYSTEM/SYS_CHECKBOX.png").c_str()).c_str();
  HBITMAP bmp = app->LoadBitmap(png.c_str(), TRUE);
  ASSERT_NE(bmp, nullptr);
  BITMAP bm{};
  GetObjectW(bmp, sizeof bm, &bm);
  EXPECT_EQ(bm.bmWidth, 128);
  EXPECT_EQ(bm.bmBitsPixel, 32);
  DeleteObject(bmp);
  EXPECT_EQ(LoadImageW(nullptr, L"/nonexistent.png", IMAGE_BITMAP, 0, 0, LR_LOADFROMFILE), nullptr);
  EXPECT_EQ(GetLastError(), (DWORD)ERROR_FILE_NOT_FOUND);
}

}  // namespace

namespace {

TEST_F(CoreTest, ReplaceableServicesFollowTheAssignmentRule) {
  IObjRef* module = nullptr;
  // Without a script factory there is nothing to make a module with, so the call fails.
  EXPECT_EQ(app->CreateScriptModule(&module), E_FAIL);
  struct Module : TObjRefImpl<IObjRef> {};
  struct Scripts : TObjRefImpl<IScriptFactory> {
    HRESULT CreateScriptModule(IObjRef** slot) override {
      *slot = new Module;
      return S_OK;
    }
  };
  auto* scripts = new Scripts;
  app->SetScriptFactory(scripts);
  app->SetScriptFactory(scripts);   // the same object again changes nothing
  EXPECT_EQ(scripts->AddRef(), 3);  // ours, ours again, the application's one
  scripts->Release();
  EXPECT_EQ(app->CreateScriptModule(&module), S_OK);
  ASSERT_NE(module, nullptr);
  // The caller owns the only reference to the new module, so one Release ends it.
  EXPECT_EQ(module->Release(), 0);
  app->SetScriptFactory(nullptr);
  // Setting null gave back the application's reference, which leaves this one as the last.
  EXPECT_EQ(scripts->Release(), 0);
  // The default translator translates nothing; a replaced one is released.
  struct Upper : TObjRefImpl<ITranslatorMgr> {
    void SetLanguage(const SStringW&) override {}
    void GetLanguage(wchar_t* b) override { b[0] = 0; }
    int InstallTranslator(void*) override { return 0; }
    int UninstallTranslator(void*) override { return 0; }
    int CreateTranslator(void**) override { return 0; }
    // Returns the size needed, terminator included, and writes only if the buffer is large enough.
    // For "rec" that is 4, so a caller can ask with a null buffer first and then allocate.
    int TranslateInContext(const wchar_t* src, const wchar_t*, wchar_t* buf, int size) override {
      const int need = static_cast<int>(wcslen(src)) + 1;
      if (buf && size >= need)
        for (int i = 0; i < need; ++i) buf[i] = static_cast<wchar_t>(towupper(src[i]));
      return need;
    }
  };
  auto* upper = new Upper;
  app->SetTranslator(upper);
  // The application's own reference keeps the translator alive for the Translate call that
  // follows.
  upper->Release();
  EXPECT_EQ(app->Translate(L"rec", L""), L"REC");
}

}  // namespace

namespace {

struct CountingIdle : IIdleHandler {
  std::function<void(int)> on;
  int calls = 0;
  void OnIdle() override { on(++calls); }
};

TEST_F(CoreTest, MouseMovesDoNotRunTheIdleHandlersAgain) {
  SMessageLoop* loop = app->GetMsgLoop();
  CountingIdle idle;
  // The first idle pass posts a mouse move and starts a 20 ms timer that ends the loop. If the
  // mouse move set off another idle pass, the handler would count a second call before the timer
  // quits.
  idle.on = [&](int n) {
    if (n != 1) return;
    PostThreadMessageW(GetCurrentThreadId(), WM_MOUSEMOVE, 0, 0);
    SetTimer(nullptr, 0, 20, [](HWND, UINT, UINT_PTR id, DWORD) {
      // A thread timer repeats until it is killed, so it removes itself before ending the loop.
      KillTimer(nullptr, id);
      SApplication::getSingleton().GetMsgLoop()->Quit();
    });
  };
  loop->AddIdleHandler(&idle);
  loop->Run();
  EXPECT_EQ(idle.calls, 1);
  EXPECT_TRUE(loop->RemoveIdleHandler(&idle));
  EXPECT_FALSE(loop->RemoveIdleHandler(&idle));
}

// Still receives the ordinary messages of a window being created and destroyed; what must not
// arrive is a script timer message.
LRESULT CALLBACK NeverCalled(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  EXPECT_NE(msg, UM_SCRIPTTIMER);
  return DefWindowProcW(hwnd, msg, wParam, lParam);
}

TEST_F(CoreTest, ScriptTimerOfAClosedWindowKeepsARepeatingEntry) {
  WNDCLASSEXW wc{};
  wc.cbSize = sizeof wc;
  wc.lpfnWndProc = NeverCalled;
  wc.lpszClassName = L"ClosedHostTest";
  RegisterClassExW(&wc);
  HWND host = CreateWindowExW(0, L"ClosedHostTest", L"", 0, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
  ASSERT_NE(host, nullptr);
  SScriptTimer& timers = SScriptTimer::getSingleton();
  const UINT_PTR repeating = timers.StartTimer(host, L"tick", 10, true);
  const UINT_PTR once = timers.StartTimer(host, L"tock", 10, false);
  // The window goes before the loop has run, so both timers come due with no window left to
  // receive them.
  DestroyWindow(host);
  static int ticks = 0;
  ticks = 0;
  // Four ticks of 15 ms keep the loop running long enough for both script timers to come due
  // before the entries are checked.
  const UINT_PTR watch = SetTimer(nullptr, 0, 15, [](HWND, UINT, UINT_PTR id, DWORD) {
    if (++ticks == 4) {
      KillTimer(nullptr, id);
      SApplication::getSingleton().GetMsgLoop()->Quit();
    }
  });
  ASSERT_NE(watch, 0u);
  app->GetMsgLoop()->Run();
  // A one-shot entry is dropped when it comes due, even if its window is gone. A repeating one
  // stays until StopTimer removes it, and stopping it again reports false.
  EXPECT_TRUE(timers.HasTimer(repeating));
  EXPECT_FALSE(timers.HasTimer(once));
  EXPECT_TRUE(timers.StopTimer(repeating));
  EXPECT_FALSE(timers.StopTimer(repeating));
}

}  // namespace
