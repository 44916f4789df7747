#!/usr/bin/env bash
# bench/figures-pages.py, which bench/run-figures writes the performance
# pages with: a run of one bench replaces that bench's rows and runs and
# keeps every other bench's as the pages had them, each row with the
# revision it was measured at (a page from before rows named one gets the
# revision its stamp gave); a bench run several times gives each number
# that moved as its median with the least and the most; a whole run keeps
# nothing of the old pages. bench/run-figures refuses a name no bench
# has, with exit 2, before it builds or writes anything.
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# An old page as run-figures made it before rows named their revision, of
# two benches, and its runs' page.
cat >"$work/page.md" <<'PAGE'
# Performance

Made 2026-12-01 10:00 UTC from revision 1111111 on a machine,
2 cores allowed (0-1) of 2, load average 1.00 1.00 1.00 at the start and
1.00 1.00 1.00 at the end.

| Figure | Value | Reference | Goal | Share of a core | Load | Bench |
|---|---|---|---|---|---|---|
| alpha: the first figure | 1.50 | a reference | at most 2 | - | 1.00 → 1.10 | [alpha_bench](runs.md#alpha_bench) |
| beta: the old figure | 9.99 | an old reference | none set | - | 1.20 → 1.30 | [beta_bench 5](runs.md#beta_bench-5) |

## What each figure depends on
PAGE
cat >"$work/runs.md" <<'PAGE'
# Performance: the benches' runs

## alpha_bench

What alpha measures.

```
alpha's output
```

## beta_bench 5

What beta measured once.

```
beta's old output
```
PAGE
printf 'alpha_bench\nbeta_bench 5\n' >"$work/titles"
printf '## What each figure depends on\n\nProse.\n' >"$work/notes.md"

# This run: beta alone, three times, its figure moving between runs.
mkdir "$work/results"
printf 'title\tbeta_bench 5\ncommand\tbuild/release/bin/beta_bench 5\nservers\tnone\nwhat\tWhat beta measures now.\nruns\t3\nrc\t0\nrevision\t2222222\nran\t2026-12-14 10:00:00-10:00:09 UTC\nload\t3.00 3.00 3.00\t4.00 4.00 4.00\n' \
  >"$work/results/2.info"
printf '1\tFIGURE\tfigure=beta: the new figure\tvalue=3.23 ms, 12 kB\treference=plain: 1.00 ms\tgoal=at most 2\tcore=\n' >"$work/results/2.figures"
printf '2\tFIGURE\tfigure=beta: the new figure\tvalue=0.65 ms, 12 kB\treference=plain: 1.10 ms\tgoal=at most 2\tcore=\n' >>"$work/results/2.figures"
printf '3\tFIGURE\tfigure=beta: the new figure\tvalue=0.92 ms, 12 kB\treference=plain: 0.90 ms\tgoal=at most 2\tcore=\n' >>"$work/results/2.figures"
echo "beta's new output" >"$work/results/2.output"
: >"$work/results/2.noise"

pages() {  # pages <page> <runs page> [--whole]
  python3 "$root/bench/figures-pages.py" --results "$work/results" --titles "$work/titles" --page "$1" \
    --runs-page "$2" --notes "$work/notes.md" --made "2026-12-14 10:00 UTC from revision 2222222" "${@:3}"
}
pages "$work/page.md" "$work/runs.md"

python3 - "$work/page.md" "$work/runs.md" <<'CHECK'
import sys
page, runs = open(sys.argv[1]).read(), open(sys.argv[2]).read()
rows = [l for l in page.splitlines() if l.startswith("| ") and not l.startswith("| Figure")]
wrong = []
if len(rows) != 2:
    wrong.append(f"{len(rows)} rows where alpha's kept and beta's new one make 2: {rows}")
alpha = [r for r in rows if "alpha_bench" in r]
if not alpha or "| 1.50 |" not in alpha[0] or "| 1111111 |" not in alpha[0] or "1.00 → 1.10" not in alpha[0]:
    wrong.append(f"alpha's row is not kept with its value, load and the old page's revision: {alpha}")
beta = [r for r in rows if "beta_bench" in r]
if not beta or "0.92 [0.65–3.23] ms, 12 kB (3 runs)" not in beta[0] or "| 2222222 |" not in beta[0]:
    wrong.append(f"beta's row is not the new run's median, least and most at the new revision: {beta}")
if "9.99" in page:
    wrong.append("beta's old row is still on the page")
if rows and rows[0] != (alpha or [None])[0]:
    wrong.append("the rows are not in the benches' order")
if "alpha's output" not in runs or "beta's new output" not in runs or "beta's old output" in runs:
    wrong.append("the runs' page does not keep alpha's run and replace beta's")
if runs.find("## alpha_bench") > runs.find("## beta_bench 5"):
    wrong.append("the runs' page is not in the benches' order")
if "Prose." not in page:
    wrong.append("the notes are not on the page")
if wrong:
    print("\n".join(wrong))
sys.exit(1 if wrong else 0)
CHECK
echo "a run of one bench keeps the other's row and run, with its revision, and gives the moving figure's spread"

pages "$work/page.md" "$work/runs.md" --whole
if grep -q alpha "$work/page.md" "$work/runs.md"; then
  echo "a whole run kept a bench it did not measure"
  exit 1
fi
echo "a whole run keeps nothing of the old pages"

# bench/run-figures with a name no bench has: refused before anything is
# built (cmake here only says it was called) or written, the pages as they
# were.
mkdir "$work/bin"
printf '#!/bin/sh\necho "cmake was called" >&2\nexit 1\n' >"$work/bin/cmake"
chmod +x "$work/bin/cmake"
cp "$work/page.md" "$work/page-before.md"
rc=0
PATH="$work/bin:$PATH" QUORVALE_FIGURES_OUT="$work/page.md" timeout 120 "$root/bench/run-figures" task_pool_bench no_such_bench \
  >"$work/unknown.out" 2>&1 || rc=$?
if [ "$rc" != 2 ] || ! grep -q 'no bench is named "no_such_bench"' "$work/unknown.out" || grep -q "cmake was called" "$work/unknown.out"; then
  echo "bench/run-figures exited $rc for a bench name it does not know, where 2 and a word on the name were due:"
  cat "$work/unknown.out"
  exit 1
fi
if ! cmp -s "$work/page.md" "$work/page-before.md"; then
  echo "bench/run-figures changed the page for a bench name it does not know"
  exit 1
fi
echo "an unknown bench's name is refused with exit 2, the page untouched"
