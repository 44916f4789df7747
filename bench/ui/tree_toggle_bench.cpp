// The tree control's cost of expanding and collapsing one small branch in
// trees of 10,000, 100,000 and 1,000,000 nodes, all branches expanded: a
// toggle should cost what the branch holds, not what the tree holds, so
// the ratios against 10,000 nodes should stay near 1.
//
//   tree_toggle_bench          10k, 100k and 1M nodes
//   tree_toggle_bench N...     the given node counts (the first is the base)
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "framework_app.h"
#include "control/STreeCtrl.h"
#include "core/SApplication.h"
#include "core/SRenderPlugins.h"
#include "core/SwndContainer.h"
#include "res.mgr/IResProvider.h"
#include "support/oriel/SwndTestHost.h"
#include "win32/modules.h"

using namespace ORIEL;

namespace {

constexpr int kBranchSize = 100;  // children of each top-level branch
constexpr int kToggles = 200;     // expand + collapse pairs timed

class BenchHost : public PlainContainer {
 public:
  BenchHost() {
    const RECT rc{0, 0, 300, 400};
    RelayoutTo(&rc);
  }
  IRenderTarget* AcquireRenderTarget(const RECT&, DWORD) override { return nullptr; }
  void RefreshToolTip() override {}
};

struct Result {
  double buildSeconds = 0;
  double medianToggleMs = 0;
};

// `nodes` nodes in branches of kBranchSize children, every branch
// expanded; then the middle branch is collapsed and expanded again and
// again. Each toggle's time is taken alone: the median of them is kept.
Result Measure(int nodes) {
  auto* host = new BenchHost;
  host->CreateChildrenFromString(L"<treectrl pos='0,0,-0,-0'/>");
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
  const HSTREEITEM toggled = branches[branches.size() / 2];
  std::vector<double> times;
  for (int i = 0; i < 2 * kToggles; ++i) {
    const auto start = std::chrono::steady_clock::now();
    tree->Expand(toggled, STreeCtrl::TVE_TOGGLE);
    times.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
  }
  std::nth_element(times.begin(), times.begin() + times.size() / 2, times.end());
  result.medianToggleMs = times[times.size() / 2];
  host->SendSwndMessage(SWM_DESTROY);
  host->Release();
  return result;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<int> sizes;
  for (int i = 1; i < argc; ++i) sizes.push_back(atoi(argv[i]));
  if (sizes.empty()) sizes = {10000, 100000, 1000000};
  FrameworkApp bench("tree_toggle_bench");
  if (!bench.Start()) return 1;
  Measure(1000);  // warm the font caches
  std::vector<Result> results;
  for (int n : sizes) {
    results.push_back(Measure(n));
    printf("%9d nodes: toggle of a %d-child branch %.4f ms (median of %d), tree built in %.2f s\n", n, kBranchSize,
           results.back().medianToggleMs, 2 * kToggles, results.back().buildSeconds);
    fflush(stdout);
  }
  for (size_t i = 1; i < sizes.size(); ++i)
    printf("ratio %d / %d nodes = %.2f\n", sizes[i], sizes[0], results[i].medianToggleMs / results[0].medianToggleMs);
  return 0;
}
