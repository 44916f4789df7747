// The virtual list's cost: Page Down through a list of 100,000 computed
// rows against the same list of 1,000 rows and against a plain repaint of
// the same window (ratios in the same run), then resident memory of the
// window with 100,000 rows, 1,000 rows and none, each measured in a fresh
// process, and the flexible locator's bytes per item.
//
//   list_bench            all of it
//   list_bench rss N      (internal) one window with N rows, prints kB
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "figure_line.h"
#include "framework_app.h"
#include "control/SListView.h"
#include "core/SApplication.h"
#include "core/SRenderPlugins.h"
#include "core/SwndContainer.h"
#include "support/oriel/SwndTestHost.h"
#include "res.mgr/IResProvider.h"
#include "support/Process.h"
#include "win32/modules.h"

using namespace ORIEL;

namespace {

constexpr int kWidth = 400, kHeight = 600, kFrames = 400;

// A headless host: one render target the size of the window.
class BenchHost : public PlainContainer {
 public:
  BenchHost() {
    SApplication::getSingleton().GetRenderFactory()->CreateRenderTarget(&rt_, kWidth, kHeight);
    const RECT rc{0, 0, kWidth, kHeight};
    RelayoutTo(&rc);
  }
  ~BenchHost() override { rt_->Release(); }
  void Paint() {
    ApplyLayout();
    BuildZOrder();
    const RECT rc{0, 0, kWidth, kHeight};
    rt_->ClearRect(&rc, 0xFFFFFFFF);
    PaintInRegion(rt_, &rc);
  }
  IRenderTarget* AcquireRenderTarget(const RECT&, DWORD) override { return rt_; }
  void RefreshToolTip() override {}

 private:
  IRenderTarget* rt_ = nullptr;
};

class RowAdapter : public SAdapterBase {
 public:
  explicit RowAdapter(int n) : n_(n) {}
  int GetCount() override { return n_; }
  void BindItemView(int position, SWindow* item, pugi::xml_node tpl) override {
    if (item->GetChildrenCount() == 0) item->CreateChildren(tpl);
    item->FindDescendantByName(SStringW(L"text"))->SetText(SStringW().Format(L"row %d", position));
  }

 private:
  int n_;
};

BenchHost* MakeWindow(int rows, SListView** viewOut) {
  auto* host = new BenchHost;
  host->CreateChildrenFromString(
      L"<listview pos='0,0,-0,-0'><template itemHeight='24'><window name='text' pos='8,0,-0,-0'/>"
      L"</template></listview>");
  auto* view = static_cast<SListView*>(host->GetRelative(GSW_FIRSTCHILD));
  if (rows >= 0) {
    auto* adapter = new RowAdapter(rows);
    view->SetAdapter(adapter);
    adapter->Release();
  }
  host->Paint();
  *viewOut = view;
  return host;
}

// Milliseconds per frame: Page Down (Home at the end) and a full repaint.
double PageDownFrames(int rows, bool scroll) {
  SListView* view = nullptr;
  BenchHost* host = MakeWindow(rows, &view);
  const auto start = std::chrono::steady_clock::now();
  for (int i = 0; i < kFrames; ++i) {
    if (scroll) {
      const int before = view->GetScrollPos(true);
      view->SendSwndMessage(WM_KEYDOWN, VK_NEXT, 0);
      if (view->GetScrollPos(true) == before) view->SendSwndMessage(WM_KEYDOWN, VK_HOME, 0);
    }
    host->Paint();
  }
  const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
  host->SendSwndMessage(SWM_DESTROY);
  host->Release();
  return ms / kFrames;
}

long ResidentKb() {
  FILE* f = fopen("/proc/self/status", "r");
  if (!f) return -1;
  char line[256];
  long kb = -1;
  while (fgets(line, sizeof line, f))
    if (strncmp(line, "VmRSS:", 6) == 0) kb = strtol(line + 6, nullptr, 10);
  fclose(f);
  return kb;
}

// One window in this process, scrolled through a few pages.
int RssChild(int rows) {
  FrameworkApp bench("list_bench");
  if (!bench.Start()) return 1;
  SListView* view = nullptr;
  BenchHost* host = MakeWindow(rows, &view);
  for (int i = 0; i < 50; ++i) {
    view->SendSwndMessage(WM_KEYDOWN, VK_NEXT, 0);
    host->Paint();
  }
  view->SendSwndMessage(WM_KEYDOWN, VK_END, 0);
  host->Paint();
  printf("%ld\n", ResidentKb());
  host->SendSwndMessage(SWM_DESTROY);
  host->Release();
  return 0;
}

long RssInFreshProcess(int rows) {
  const test_support::Result run = test_support::Run({"/proc/self/exe", "rss", std::to_string(rows)});
  long kb = -1;
  if (std::sscanf(run.out.c_str(), "%ld", &kb) != 1) kb = -1;
  return kb;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 3 && strcmp(argv[1], "rss") == 0) return RssChild(atoi(argv[2]));

  {
    FrameworkApp bench("list_bench");
    if (!bench.Start()) return 1;
    PageDownFrames(1000, true);  // warm the font and glyph caches
    const double plain = PageDownFrames(100000, false);
    const double small = PageDownFrames(1000, true);
    const double large = PageDownFrames(100000, true);
    printf(
        "page down, %dx%d, %d frames: 100,000 rows %.3f ms/frame, 1,000 rows %.3f ms/frame, "
        "plain repaint %.3f ms/frame\n",
        kWidth, kHeight, kFrames, large, small, plain);
    printf("ratios: 100,000 / 1,000 = %.2f, 100,000 / plain repaint = %.2f\n", large / small, large / plain);
    PrintFigure("virtual list: Page Down at 100,000 rows against 1,000", FigureText("%.2f", large / small),
                FigureText("1,000 rows: %.3f ms a frame; a plain repaint of the window %.3f ms (x%.2f)", small, plain,
                           large / plain));

    auto* adapter = new RowAdapter(100000);
    auto* flex = new SListViewItemLocatorFlex(SLayoutSize(24, SLayoutSize::px), SLayoutSize(0, SLayoutSize::px));
    flex->SetAdapter(adapter);
    printf("flexible locator: %.2f bytes per item at 100,000 items (%d segments)\n",
           static_cast<double>(flex->MemoryUse()) / 100000, flex->SegmentCount());
    flex->SetAdapter(nullptr);
    flex->Release();
    adapter->Release();
  }

  const long none = RssInFreshProcess(-1), thousand = RssInFreshProcess(1000), large = RssInFreshProcess(100000);
  printf(
      "resident memory, fresh process each: no adapter %ld kB, 1,000 rows %ld kB, 100,000 rows %ld kB "
      "(100,000 - 1,000 = %+ld kB)\n",
      none, thousand, large, large - thousand);
  PrintFigure("virtual list: resident memory, 100,000 rows against 1,000", FigureText("%+ld kB", large - thousand),
              FigureText("1,000 rows: %ld kB (no adapter %ld kB)", thousand, none));
  return none > 0 && thousand > 0 && large > 0 ? 0 : 1;
}
