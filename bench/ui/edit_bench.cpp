// Typing into a multi-line edit: 10,000 characters, Return after every 80,
// each posted to a real window, handed to the edit and painted (the dirty
// box only, then blitted to the window) before the next. Prints the mean
// milliseconds per character over the first 500 and the last 500 and their
// ratio, without and with word wrap. Needs an X display (DISPLAY).
#include <chrono>
#include <cstdio>
#include <vector>

#include "control/SEdit.h"
#include "core/SApplication.h"
#include "core/SObjectFactory.h"
#include "core/SRenderPlugins.h"
#include "core/SwndContainer.h"
#include "figure_line.h"
#include "support/oriel/SwndTestHost.h"
#include "win32/modules.h"
#include "win32/windows.h"

using namespace ORIEL;

namespace {

// The render target and the window share this size, so a dirty box has the same coordinates in
// both when it is copied across.
constexpr int kW = 640, kH = 480;
constexpr int kChars = 10000, kLine = 80, kSample = 500;

// A window tree drawn into one off-screen target. InvalidateHostRect only gathers areas; nothing
// is drawn until Paint, which the window procedure calls after each key message.
class BenchHost : public PlainContainer {
 public:
  explicit BenchHost(IRenderFactory* factory) {
    factory->CreateRenderTarget(&rt, kW, kH);
    rt->Clear(0xFFFFFFFF);
    const RECT all{0, 0, kW, kH};
    RelayoutTo(&all);
  }
  ~BenchHost() override { rt->Release(); }
  HWND GetHostHwnd() override { return hwnd; }
  IRenderTarget* AcquireRenderTarget(const RECT&, DWORD) override { return rt; }
  // UnionRect ignores an empty rectangle, so the first area after a paint becomes the box itself
  // and isn't stretched to the origin. Two distant areas grow it to cover everything between them.
  void InvalidateHostRect(const RECT& rc) override { UnionRect(&dirty, &dirty, &rc); }

  // The dirty box repainted and copied to the window.
  void Paint() {
    // Layout runs before the empty check, so any area it invalidates is painted in this pass.
    ApplyLayout();
    if (IsRectEmpty(&dirty)) return;
    BuildZOrder();
    rt->PushClipRect(&dirty, 5);
    rt->ClearRect(&dirty, 0xFFFFFFFF);
    PaintInRegion(rt, &dirty);
    rt->PopClip();
    HDC src = rt->GetDC(0);
    HDC dc = ::GetDC(hwnd);
    BitBlt(dc, dirty.left, dirty.top, dirty.right - dirty.left, dirty.bottom - dirty.top, src, dirty.left, dirty.top,
           SRCCOPY);
    ::ReleaseDC(hwnd, dc);
    rt->ReleaseDC(src);
    // Counts the bounding box, not the separate areas that were invalidated within it.
    paintedArea += static_cast<double>(dirty.right - dirty.left) * (dirty.bottom - dirty.top);
    SetRectEmpty(&dirty);
  }

  IRenderTarget* rt = nullptr;
  HWND hwnd = nullptr;
  RECT dirty{0, 0, 0, 0};
  double paintedArea = 0;
};

// The host is null until Run stores it after CreateWindowExW returns, so creation messages take
// the default path. Painting happens before the return, which puts it inside the time Run measures
// around dispatch.
LRESULT CALLBACK Proc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  auto* host = reinterpret_cast<BenchHost*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
  if (host && (msg == WM_CHAR || msg == WM_KEYDOWN)) {
    host->DispatchFrameMessage(msg, wParam, lParam);
    host->Paint();
    return 0;
  }
  return DefWindowProcW(hwnd, msg, wParam, lParam);
}

struct Result {
  double first, last, areaPerChar;
};

Result Run(IRenderFactory* factory, bool wrap) {
  auto* host = new BenchHost(factory);
  WNDCLASSW wc{};
  wc.lpfnWndProc = &Proc;
  wc.lpszClassName = L"EditBenchWindow";
  RegisterClassW(&wc);
  host->hwnd =
      CreateWindowExW(0, wc.lpszClassName, L"edit bench", WS_POPUP, 0, 0, kW, kH, nullptr, nullptr, nullptr, nullptr);
  SetWindowLongPtrW(host->hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(host));
  ShowWindow(host->hwnd, SW_SHOW);
  // Only the unwrapped edit scrolls sideways. The maxBuf of 100000 lies well above the 10,000
  // characters typed.
  host->CreateChildrenFromString(wrap ? L"<edit name='e' pos='0,0,-0,-0' multiLines='1' wantReturn='1' "
                                        L"autoVscroll='1' wordWrap='1' maxBuf='100000'/>"
                                      : L"<edit name='e' pos='0,0,-0,-0' multiLines='1' wantReturn='1' "
                                        L"autoVscroll='1' autoHscroll='1' maxBuf='100000'/>");
  host->ApplyLayout();
  auto* edit = static_cast<SEdit*>(host->FindDescendantByName(L"e"));
  edit->SetFocus();
  // Paints the initial full window now, so that neither the first key's time nor the painted area
  // counted from here includes it.
  host->Paint();
  if (host->GetFocusWindow() != edit->GetHandle()) std::fprintf(stderr, "edit_bench: the edit has no focus\n");
  std::vector<double> ms;
  ms.reserve(kChars);
  const double areaBefore = host->paintedArea;
  for (int i = 0; i < kChars; ++i) {
    // Indexes 0 to 79 are letters and 80 is the first Return, since 81 % 81 is 0; the next falls
    // at 161.
    const bool ret = (i + 1) % (kLine + 1) == 0;
    const auto start = std::chrono::steady_clock::now();
    if (ret) {
      // The loop below never calls TranslateMessage, so the character message has to be posted
      // along with the key press. A Return is therefore dispatched as two messages, each followed
      // by a Paint.
      PostMessageW(host->hwnd, WM_KEYDOWN, VK_RETURN, 0);
      PostMessageW(host->hwnd, WM_CHAR, L'\r', 0);
    } else {
      PostMessageW(host->hwnd, WM_CHAR, L'a' + (i % 26), 0);
    }
    // Emptying the queue charges this key for whatever its handling posted as well.
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&msg);
    ms.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
  }
  double first = 0, last = 0;
  // Averages indexes 0 to 499 and 9,500 to 9,999; kSample must not exceed kChars.
  for (int i = 0; i < kSample; ++i) {
    first += ms[i];
    last += ms[kChars - kSample + i];
  }
  const Result r{first / kSample, last / kSample, (host->paintedArea - areaBefore) / kChars};
  if (edit->GetText().GetLength() < kChars)
    std::fprintf(stderr, "edit_bench: only %d characters arrived\n", edit->GetText().GetLength());
  // The window goes before the host is released, because its procedure still reads the host
  // pointer from the window's user data.
  host->SendSwndMessage(SWM_DESTROY);
  DestroyWindow(host->hwnd);
  host->Release();
  return r;
}

}  // namespace

int main() {
  SRenderPlugins plugins;
  IRenderFactory* factory = plugins.CreateRenderFactory();
  if (!factory) {
    std::fprintf(stderr, "edit_bench: no render plug-in\n");
    return 1;
  }
  SObjectDefaultRegister reg;
  auto* app = new SApplication(factory, GetModuleHandleW(nullptr), L"EditBench", &reg, FALSE);
  // Indexed by the wrap flag: 0 is unwrapped, 1 is wrapped.
  Result results[2];
  for (bool wrap : {false, true}) {
    const Result r = results[wrap] = Run(factory, wrap);
    std::printf("%-9s first 500: %.3f ms/char  last 500: %.3f ms/char  ratio %.2f  painted %.0f px/char\n",
                wrap ? "wrap" : "no wrap", r.first, r.last, r.last / r.first, r.areaPerChar);
  }
  PrintFigure(
      "typing into a window's edit field: the last 500 of 10,000 characters against the first 500",
      FigureText("x%.2f unwrapped, x%.2f wrapped", results[0].last / results[0].first,
                 results[1].last / results[1].first),
      FigureText("the first 500: %.3f ms a character unwrapped, %.3f wrapped", results[0].first, results[1].first),
      "at most 2 (a key costs its line, not the text)");
  // The application was built on the factory, so it is deleted before the factory is released.
  delete app;
  factory->Release();
  return 0;
}
