// A host window's cost: an 800 x 600 host with 100 controls (coloured
// boxes with a text each), repainted whole and presented to its X window,
// beside the same picture drawn straight through the render plug-in and
// copied to the same window in the same run; then the process CPU of the
// idle, painted host over a span, without and with a blinking caret.
// Needs an X display. Usage: host_bench [idle seconds, default 10]
#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>

#include "core/SApplication.h"
#include "figure_line.h"
#include "core/SHostWnd.h"
#include "core/SObjectFactory.h"
#include "core/SRenderPlugins.h"
#include "core/SXml.h"

using namespace ORIEL;

namespace {

// Two costs are set against each other: drawing and presenting a grid of boxes through a host
// window, and doing the same by hand into a render target. Layout and DrawReference compute
// positions, colours and texts from the same formulas, so a change to one must be made in the
// other or the ratio compares different pictures. MsPerFrame times both; Pump then runs the
// message loop for the idle measurements, with CpuSeconds read before and after. In main the
// timings come first, since the idle phases need the host's own picture back on screen.
constexpr int kW = 800, kH = 600, kCols = 10, kRows = 10, kFrames = 200;

std::string Layout() {
  std::string xml = "<ORIEL width='800' height='600'><root colorBkgnd='#f0f0f0'>";
  char buf[256];
  for (int i = 0; i < kCols * kRows; ++i) {
    const int x = (i % kCols) * 80 + 4, y = (i / kCols) * 60 + 4;
    // Item 37 sits in column 7, row 3, so x = 564 and y = 184, and its colour is #b37973. The
    // ranges keep each channel between 80 and 239, which always fits two hex digits.
    std::snprintf(buf, sizeof buf,
                  "<window pos='%d,%d,@72,@52' colorBkgnd='#%02x%02x%02x' colorText='#000000'>item %d</window>", x, y,
                  80 + (i * 7) % 160, 120 + (i * 13) % 120, 200 - (i * 5) % 100, i);
    xml += buf;
  }
  return xml + "</root></ORIEL>";
}

// The reference: the same boxes and texts straight into a render target.
void DrawReference(IRenderTarget* rt) {
  const RECT all{0, 0, kW, kH};
  rt->FillSolidRect(&all, 0xFFF0F0F0);
  rt->SetTextColor(0xFF000000);
  wchar_t text[32];
  for (int i = 0; i < kCols * kRows; ++i) {
    const int x = (i % kCols) * 80 + 4, y = (i / kCols) * 60 + 4;
    RECT rc{x, y, x + 72, y + 52};
    // RGB puts red in the low byte, so item 37 becomes 0xFF7379B3 here while the XML spells it
    // #b37973. The top byte makes the fill opaque.
    const COLORREF c = 0xFF000000u | RGB(80 + (i * 7) % 160, 120 + (i * 13) % 120, 200 - (i * 5) % 100);
    rt->FillSolidRect(&rc, c);
    std::swprintf(text, 32, L"item %d", i);
    rt->DrawText(text, -1, &rc, DT_SINGLELINE | DT_LEFT | DT_TOP);
  }
}

double MsPerFrame(const std::function<void()>& frame) {
  // One untimed call absorbs first-use costs; the result is the mean of the kFrames calls after
  // it.
  frame();
  const auto t0 = std::chrono::steady_clock::now();
  for (int i = 0; i < kFrames; ++i) frame();
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count() / kFrames;
}

void Pump(int ms) {
  const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  MSG msg;
  for (;;) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now());
    // The deadline is checked again after every message, so a steady stream of them cannot hold
    // the loop past it. Less than a whole millisecond left counts as done.
    if (left.count() <= 0) return;
    if (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
      DispatchMessageW(&msg);
      continue;
    }
    // Blocks until input or the deadline; polling here instead would burn the very CPU that
    // IdleCpuPercent measures.
    MsgWaitForMultipleObjects(0, nullptr, FALSE, static_cast<DWORD>(left.count()), QS_ALLINPUT);
  }
}

double CpuSeconds() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  // User plus system time, summed over all threads of the process.
  return u.ru_utime.tv_sec + u.ru_stime.tv_sec + (u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

// Process CPU in percent of one core while the loop idles for `seconds`.
double IdleCpuPercent(int seconds) {
  const double c0 = CpuSeconds();
  Pump(seconds * 1000);
  // 0.05 s of CPU over 10 s gives 0.5. The divisor must not be zero, which main ensures.
  return (CpuSeconds() - c0) * 100.0 / seconds;
}

}  // namespace

int main(int argc, char** argv) {
  // atoi gives 0 for text that is no number; the lower bound turns that into one second.
  const int idleSeconds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 10;
  if (!getenv("DISPLAY")) {
    std::fprintf(stderr, "host_bench: needs an X display (DISPLAY is not set)\n");
    return 1;
  }
  SRenderPlugins plugins;
  IRenderFactory* factory = plugins.CreateRenderFactory();
  if (!factory) {
    std::fprintf(stderr, "host_bench: the render plug-in could not be loaded\n");
    return 1;
  }
  int result = 0;
  {
    // Declared in this inner block so that it outlives the application using it, yet is gone
    // before the factory is released.
    SObjectDefaultRegister reg;
    auto* app = new SApplication(factory, GetModuleHandleW(nullptr), L"HostBench", &reg, FALSE);
    auto* host = new SHostWnd;
    host->Create(nullptr, WS_POPUP, 0, 0, 0, 1, 1);
    const std::string xml = Layout();
    SXmlDoc doc;
    doc.LoadBuffer(xml.data(), xml.size());
    // A partly loaded layout would make the host look cheap, so the child count must match too.
    if (!host->LoadHostXml(XmlChild(doc, L"ORIEL"), 0, 0) || host->GetChildrenCount() != kCols * kRows) {
      std::fprintf(stderr, "host_bench: the layout did not load\n");
      result = 1;
    } else {
      HWND hwnd = host->GetHwnd();
      ShowWindow(hwnd, SW_SHOWNA);
      Pump(300);
      const double hostMs = MsPerFrame([&] {
        host->RedrawAll();
        // Paints at once; no messages are pumped between frames, so a merely invalidated window
        // would stay unpainted while timed.
        UpdateWindow(hwnd);
      });
      IRenderTarget* rt = nullptr;
      factory->CreateRenderTarget(&rt, kW, kH);
      const double refMs = MsPerFrame([&] {
        DrawReference(rt);
        HDC dc = GetDC(hwnd);
        HDC src = rt->GetDC(0);
        // The copy belongs to the timed frame because the host's figure includes presenting as
        // well.
        BitBlt(dc, 0, 0, kW, kH, src, 0, 0, SRCCOPY);
        rt->ReleaseDC(src);
        ReleaseDC(hwnd, dc);
      });
      rt->Release();
      std::printf(
          "full repaint and present, %dx%d, %d controls: host %.3f ms/frame, plug-in alone %.3f ms/frame, "
          "ratio %.2f\n",
          kW, kH, kCols * kRows, hostMs, refMs, hostMs / refMs);
      PrintFigure(
          FigureText("host window: full repaint and present, %d controls", kCols * kRows),
          FigureText("%.2f", hostMs / refMs),
          FigureText("the same picture through the render plug-in alone: %.3f ms, the host %.3f ms", refMs, hostMs));
      // The reference loop left its own picture in the window. The host repaints, and the pump
      // lets that work finish before idle CPU is counted.
      host->RedrawAll();
      Pump(300);
      const double idle = IdleCpuPercent(idleSeconds);
      SWindow* first = host->GetRelative(GSW_FIRSTCHILD);
      host->CreateCaret(first->GetHandle(), nullptr, 1, 16);
      host->SetCaretPos(10, 10);
      host->ShowCaret(TRUE);
      const double caret = IdleCpuPercent(idleSeconds);
      host->ShowCaret(FALSE);
      std::printf("idle host over %d s: %.3f %% of a core; with a blinking caret: %.3f %%\n", idleSeconds, idle, caret);
      PrintFigure("host window: idle, with a blinking caret", FigureText("%.3f %% of a core", caret),
                  FigureText("the idle host without a caret: %.3f %%", idle));
    }
    // Also reached when the layout failed, so both outcomes share one teardown: window, host, then
    // application.
    host->DestroyHostWindow();
    delete host;
    delete app;
  }
  factory->Release();
  return result;
}
