#!/usr/bin/env python3
"""Writes docs/performance.md and its runs' page from what bench/run-figures
collected, keeping the rows and runs of every bench this run did not measure
as the pages had them: each row says the revision and the load it was
measured at, so a page re-measured in part never passes one run's stamp off
as every row's.

    figures-pages.py --results DIR --titles FILE --page PAGE --runs-page PAGE
                     --notes FILE --made TEXT [--whole]

DIR holds, per bench run, <n>.info (tab-separated keys), <n>.figures (the
FIGURE lines of every run, each after its run's number and a tab),
<n>.output and <n>.noise (the last run's filtered output and its noise
notes). FILE lists every bench's title in the page's order. --whole: this
run measured every bench, and nothing of the old pages is kept.
"""
import argparse
import os
import re
import statistics
import sys

HEADER = "| Figure | Value | Reference | Goal | Share of a core | Load | Revision | Bench |"
NUMBER = re.compile(r"\d+(?:\.\d+)?")


def read_info(path):
    info = {}
    with open(path, encoding="utf-8") as f:
        for line in f:
            key, _, value = line.rstrip("\n").partition("\t")
            info[key] = value
    return info


def anchor_of(title):
    """The heading's anchor as Markdown viewers make it."""
    text = title.lower()
    text = "".join(c for c in text if c.isalnum() and c.isascii() or c in " _-")
    return text.replace(" ", "-")


def cell(text):
    text = text.replace("|", "\\|")
    return text or "-"


def combine(values):
    """One text for a field measured in several runs: where every run's text
    has the same words around its numbers, each number that moved is its
    median with the least and the most beside it; otherwise the distinct
    texts, in the order of the runs."""
    if len(values) == 1 or len(set(values)) == 1:
        return values[0]
    skeletons = [NUMBER.split(v) for v in values]
    if any(s != skeletons[0] for s in skeletons):
        distinct = list(dict.fromkeys(values))
        return " / ".join(distinct) + f" (the {len(values)} runs)"
    numbers = [NUMBER.findall(v) for v in values]
    out = [skeletons[0][0]]
    for i in range(len(numbers[0])):
        column = sorted((n[i] for n in numbers), key=float)
        if float(column[0]) == float(column[-1]):
            out.append(numbers[0][i])
        else:
            median = column[(len(column) - 1) // 2] if len(column) % 2 else f"{statistics.median(map(float, column)):g}"
            out.append(f"{median} [{column[0]}–{column[-1]}]")
        out.append(skeletons[0][i + 1])
    return "".join(out)


def rows_of_run(results, index, info):
    """This run's table rows for one bench."""
    by_figure = {}
    with open(os.path.join(results, f"{index}.figures"), encoding="utf-8") as f:
        for line in f:
            fields = line.rstrip("\n").split("\t")
            if len(fields) < 2 or fields[1] != "FIGURE":
                continue
            named = dict(field.partition("=")[::2] for field in fields[2:])
            by_figure.setdefault(named.get("figure", ""), []).append(named)
    title = info["title"]
    runs = int(info.get("runs", "1"))
    before, after = info["load"].split("\t")
    load = f"{before.split()[0]} → {after.split()[0]}"
    link = f"[{title}](%RUNS%#{anchor_of(title)})"
    rows = []
    for figure, measured in by_figure.items():
        value = combine([m.get("value", "") for m in measured])
        if runs > 1:
            value += f" ({len(measured)} runs)"
        reference = combine([m.get("reference", "") for m in measured])
        core = combine([m.get("core", "") for m in measured])
        goal = measured[0].get("goal", "") or "none set"
        rows.append(f"| {cell(figure)} | {cell(value)} | {cell(reference)} | {cell(goal)} | {cell(core)} | {load} | "
                    f"{cell(info['revision'])} | {link} |")
    if info["rc"] != "0" or not rows:
        status = "prints no figure line of its own: its output is on the runs' page"
        if info["rc"] != "0":
            status = f"**ended with exit code {info['rc']}**"
        rows.append(f"| {cell(title.split()[0])} | {status} | - | - | - | {load} | {cell(info['revision'])} | {link} |")
    return rows


def section_of_run(results, index, info):
    servers = {"x": "Needs `DISPLAY`.", "pulse": "Needs `PULSE_SERVER`.",
               "x+pulse": "Needs `DISPLAY` and `PULSE_SERVER`."}.get(info["servers"])
    before, after = info["load"].split("\t")
    runs = int(info.get("runs", "1"))
    lines = ["", f"## {info['title']}", "", info["what"], "", f"    {info['command']}", ""]
    if servers:
        lines.append(servers)
    ran = f"Ran {info['ran']} at revision {info['revision']}"
    if runs > 1:
        ran += f", {runs} times (the last run's output below; the table has every run's figures)"
    lines.append(f"{ran}; load average {before} before, {after} after.")
    if info["rc"] != "0":
        lines.append(f"**It ended with exit code {info['rc']}.**")
    with open(os.path.join(results, f"{index}.output"), encoding="utf-8", errors="replace") as f:
        output = f.read().rstrip("\n")
    lines += ["", "```", output, "```"]
    with open(os.path.join(results, f"{index}.noise"), encoding="utf-8") as f:
        noise = f.read().rstrip("\n")
    if noise:
        lines += ["", "Left out above, as the tools' noise:", "", noise]
    return "\n".join(lines) + "\n"


def old_rows(page):
    """The old page's rows by bench title. A row of a page from before rows
    named their revision gets the revision that page was made from."""
    if not os.path.isfile(page):
        return {}
    text = open(page, encoding="utf-8").read()
    made = re.search(r"from revision (\S+?)[ ,\n]", text)
    rows = {}
    in_table = False
    for line in text.splitlines():
        if line.startswith("| Figure |"):
            in_table = True
            continue
        if not in_table or line.startswith("|---"):
            continue
        if not line.startswith("|"):
            break
        cells = re.split(r"(?<!\\) \| ", line.strip("| "))
        title = re.match(r"\[(.*?)\]\(", cells[-1])
        if not title:
            continue
        if len(cells) == 7:
            cells.insert(6, made.group(1) if made else "unknown")
        rows.setdefault(title.group(1), []).append("| " + " | ".join(cells) + " |")
    return rows


def old_sections(runs_page):
    if not os.path.isfile(runs_page):
        return {}
    text = open(runs_page, encoding="utf-8").read()
    sections = {}
    for part in re.split(r"\n(?=## )", text)[1:]:
        title = part.splitlines()[0][3:].strip()
        sections[title] = "\n" + part.rstrip("\n") + "\n"
    return sections


def main():
    parser = argparse.ArgumentParser()
    for name in ("--results", "--titles", "--page", "--runs-page", "--notes", "--made"):
        parser.add_argument(name, required=True)
    parser.add_argument("--whole", action="store_true")
    opts = parser.parse_args()

    titles = [t for t in open(opts.titles, encoding="utf-8").read().splitlines() if t]
    new_rows, new_sections = {}, {}
    for name in os.listdir(opts.results):
        if not name.endswith(".info"):
            continue
        index = name[:-5]
        info = read_info(os.path.join(opts.results, name))
        new_rows[info["title"]] = rows_of_run(opts.results, index, info)
        new_sections[info["title"]] = section_of_run(opts.results, index, info)
    kept_rows = {} if opts.whole else old_rows(opts.page)
    kept_sections = {} if opts.whole else old_sections(opts.runs_page)

    runs_name = os.path.basename(opts.runs_page)
    page_name = os.path.basename(opts.page)
    table, runs = [], []
    for title in titles:
        table += new_rows.get(title) or kept_rows.get(title, [])
        section = new_sections.get(title) or kept_sections.get(title)
        if section:
            runs.append(section)
    table = [row.replace("%RUNS%", runs_name) for row in table]

    measured = ", ".join(t for t in titles if t in new_rows)
    if opts.whole:
        stamp = f"Made {opts.made}."
    else:
        stamp = (f"Last run {opts.made}, measuring {measured}. Every other row stands as the run that measured it "
                 "left it: each row names its revision and load.")
    notes = open(opts.notes, encoding="utf-8").read()
    page = f"""# Performance

Every figure on this page is the output of `bench/run-figures`, which builds
the benches under `bench/` (Release, in `build/release`), runs them and
collects the headline figures each prints; run it again to measure again
(`bench/run-figures <bench>` runs only that one and keeps every other
bench's rows as they were). What each bench printed in full, with the
command that reproduces it, is in [{runs_name}]({runs_name}).

{stamp}

Each figure is measured beside its reference in the same run. Neither is
free of the machine: the load average in the table is the one-minute
average before and after the bench, and what each figure depends on (load,
cores, the sound server) is said below the table. Where a ratio's
reference moves with the load, the share of one core the figure costs is
given beside it. A bench whose figures move from run to run by more than
their distance to a goal runs several times: each number that moved is its
median with the least and the most in brackets, `0.94 [0.65–3.23]`.

{HEADER}
|---|---|---|---|---|---|---|---|
""" + "\n".join(table) + "\n\n" + notes
    runs_page = f"""# Performance: the benches' runs

What each bench printed when `bench/run-figures` measured it for
[{page_name}]({page_name}), whose summary table collects their
headline figures. The benches that need a display or a sound server ran on
a private Xvfb and PulseAudio daemon the script starts
(`scripts/test-servers.sh`), the program's benches under openbox, which
they start themselves. Alone, start them the same way: `source
scripts/test-servers.sh; start_test_servers` exports `DISPLAY` and
`PULSE_SERVER`, then run the command given.

{stamp}
""" + "".join(runs)
    os.makedirs(os.path.dirname(os.path.abspath(opts.page)), exist_ok=True)
    with open(opts.page, "w", encoding="utf-8") as f:
        f.write(page)
    with open(opts.runs_page, "w", encoding="utf-8") as f:
        f.write(runs_page)
    return 0


if __name__ == "__main__":
    sys.exit(main())
