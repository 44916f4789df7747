// The tree control's costs in trees of 1,000 to 1,000,000 nodes, as
// ratios against the smallest tree of the run:
//   - expanding and collapsing one small branch in the middle, all branches
//     expanded (Expand alone): it should cost what the branch holds;
//   - with the view scrolled to the bottom, a click on the last branch's
//     toggle (press and release through the window tree, then the paint
//     it asked for), a pointer move from one row to another (the same), and
//     a paint of the whole view: each should cost what is on screen.
// Every ratio should stay near 1.
//
//   tree_toggle_bench          1k, 10k, 100k and 1M nodes
//   tree_toggle_bench N...     the given node counts (the first is the base)
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "figure_line.h"
#include "framework_app.h"
#include "control/STreeCtrl.h"
#include "support/oriel/SwndTestHost.h"

using namespace ORIEL;

namespace {

constexpr int kBranchSize = 100;  // children of each top-level branch
constexpr int kToggles = 200;     // expand + collapse pairs timed
constexpr int kClicks = 200;      // toggle clicks timed (each toggles)
constexpr int kMoves = 400;       // pointer moves timed
constexpr int kPaints = 100;      // whole-view paints timed

struct Result {
  double buildSeconds = 0;
  double toggleMs = 0;
  double clickMs = 0;
  double moveMs = 0;
  double paintMs = 0;
};

double Median(std::vector<double> times) {
  std::nth_element(times.begin(), times.begin() + times.size() / 2, times.end());
  return times[times.size() / 2];
}

template <class F>
double MedianMs(int runs, F&& f) {
  std::vector<double> times;
  for (int i = 0; i < runs; ++i) {
    const auto start = std::chrono::steady_clock::now();
    f(i);
    times.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
  }
  return Median(std::move(times));
}

LPARAM PointIn(const RECT& row, const RECT& part) {
  return MAKELPARAM(row.left + (part.left + part.right) / 2, row.top + (part.top + part.bottom) / 2);
}

// `nodes` nodes in branches of kBranchSize children, every branch
// expanded, in a 300 x 400 host that paints into a render target.
Result Measure(int nodes) {
  auto* host = new SwndTestHost(300, 400);
  host->CreateChildrenFromString(L"<treectrl pos='0,0,-0,-0'/>");
  host->ApplyLayout();
  auto* tree = static_cast<STreeCtrl*>(host->GetRelative(GSW_FIRSTCHILD));
  Result result;
  const auto built = std::chrono::steady_clock::now();
  std::vector<HSTREEITEM> branches;
  for (int made = 0; made < nodes;) {
    const HSTREEITEM branch = tree->InsertItem(SStringW().Format(L"branch %d", made));
    ++made;
    for (int c = 0; c < kBranchSize && made < nodes; ++c, ++made)
      tree->InsertItem(SStringW().Format(L"node %d", made), branch);
    branches.push_back(branch);
  }
  result.buildSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - built).count();
  host->Paint();

  const HSTREEITEM middle = branches[branches.size() / 2];
  result.toggleMs = MedianMs(2 * kToggles, [&](int) { tree->Expand(middle, STreeCtrl::TVE_TOGGLE); });

  // The last full branch in view at the bottom, collapsed and expanded by
  // clicks on its toggle; the view follows as its rows come and go.
  const HSTREEITEM last = tree->GetChildrenCount(branches.back()) == kBranchSize ? branches.back() : branches.end()[-2];
  tree->EnsureVisible(tree->GetChildItem(last, false));
  host->Paint();
  const RECT toggle = tree->GetPartRect(STreeCtrl::kPartToggle);
  std::vector<double> clicks;
  for (int i = 0; i < kClicks; ++i) {
    RECT row;
    if (!tree->GetItemRect(last, &row)) {
      tree->EnsureVisible(last);
      tree->GetItemRect(last, &row);
    }
    host->Paint();
    const LPARAM at = PointIn(row, toggle);
    const auto start = std::chrono::steady_clock::now();
    host->DispatchFrameMessage(WM_MOUSEMOVE, 0, at);
    host->DispatchFrameMessage(WM_LBUTTONDOWN, MK_LBUTTON, at);
    host->DispatchFrameMessage(WM_LBUTTONUP, 0, at);
    host->Paint();
    clicks.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
  }
  result.clickMs = Median(std::move(clicks));

  // Back at the bottom of the expanded tree: the pointer goes back and
  // forth between a row near the top of the view and one near the bottom.
  tree->Expand(last, STreeCtrl::TVE_EXPAND);
  tree->EnsureVisible(tree->GetChildItem(last, false));
  host->Paint();
  const LPARAM rows[2] = {MAKELPARAM(60, 3 * tree->GetItemHeight() + 5),
                          MAKELPARAM(60, 17 * tree->GetItemHeight() + 5)};
  result.moveMs = MedianMs(kMoves, [&](int i) {
    host->DispatchFrameMessage(WM_MOUSEMOVE, 0, rows[i % 2]);
    host->Paint();
  });

  result.paintMs = MedianMs(kPaints, [&](int) {
    tree->Invalidate();
    host->Paint();
  });

  host->SendSwndMessage(SWM_DESTROY);
  host->Release();
  return result;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<int> sizes;
  for (int i = 1; i < argc; ++i) sizes.push_back(atoi(argv[i]));
  if (sizes.empty()) sizes = {1000, 10000, 100000, 1000000};
  FrameworkApp bench("tree_toggle_bench");
  if (!bench.Start()) return 1;
  Measure(1000);  // warm the font caches
  std::vector<Result> results;
  for (int n : sizes) {
    results.push_back(Measure(n));
    const Result& r = results.back();
    printf(
        "%9d nodes: Expand of a %d-child branch %.4f ms, toggle click %.4f ms, pointer move %.4f ms, "
        "paint %.4f ms (medians), tree built in %.2f s\n",
        n, kBranchSize, r.toggleMs, r.clickMs, r.moveMs, r.paintMs, r.buildSeconds);
    fflush(stdout);
  }
  for (size_t i = 1; i < sizes.size(); ++i) {
    const Result& r = results[i];
    const Result& base = results[0];
    printf("ratio %d / %d nodes: Expand %.2f, click %.2f, move %.2f, paint %.2f\n", sizes[i], sizes[0],
           r.toggleMs / base.toggleMs, r.clickMs / base.clickMs, r.moveMs / base.moveMs, r.paintMs / base.paintMs);
  }
  if (sizes.size() > 1) {
    const Result& r = results.back();
    const Result& base = results.front();
    PrintFigure(FigureText("tree control: %d nodes against %d", sizes.back(), sizes.front()),
                FigureText("Expand x%.2f, click x%.2f, move x%.2f, paint x%.2f", r.toggleMs / base.toggleMs,
                           r.clickMs / base.clickMs, r.moveMs / base.moveMs, r.paintMs / base.paintMs),
                FigureText("the same at %d nodes: Expand %.4f ms, click %.4f ms, move %.4f ms, paint %.4f ms",
                           sizes.front(), base.toggleMs, base.clickMs, base.moveMs, base.paintMs));
  }
  return 0;
}
