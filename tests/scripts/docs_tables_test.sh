#!/usr/bin/env bash
# The docs' tables against the tree. docs/architecture.md: its layer table
# names exactly the floors scripts/check-layers finds in the build whose
# program-targets.json is the first argument (each folder in the table is
# one of them, each of them is in the table), and every
# `file:function` of its "where things happen" table names a file that
# defines that function; every sentence it has on a recording's write
# reserve gives the size and the top-up rule the recorder's code uses, and
# every sentence on CI's warning gate and header check tells what .ci/run
# does (a wrong statement fails as a missing one does, and so does the
# right one turned round by a "not" or "never"; a sentence ends with its
# paragraph, item or heading, so it is judged on its own section's topic).
# README.md: its
# layout table names exactly the tree's top folders. The pages themselves
# are checked first; then the checker is shown to catch each kind of drift
# on doctored copies of the pages and of .ci/run.
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
targets=${1:?usage: docs_tables_test.sh PROGRAM-TARGETS.JSON}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# floors <program-targets.json> <output>: the floors of that build, one a line.
floors() {
  "$root/scripts/check-layers" --list --targets "$1" | cut -d' ' -f1 | sort >"$2"
  [ -s "$2" ] || { echo "scripts/check-layers --list printed no floor"; exit 1; }
}
floors "$targets" "$work/floors"
# The top folders of what the repository holds (build folders aside).
git -C "$root" ls-files | grep / | cut -d/ -f1 | sort -u >"$work/top"
[ -s "$work/top" ] || { echo "git ls-files listed no folder"; exit 1; }

# check <architecture page> <readme> [floors]: prints what does not match
# and fails when anything does not. The checker is written out once; the
# doctored pages are checked in one Python run (check_batch), as a start
# of Python costs seconds on a loaded machine.
check() {
  python3 "$work/check.py" "$1" "$2" "${3:-$work/floors}" "$work/top" "$root"
}
# check_batch <jobs>: each line "<output> <variable>=<file> <page> <readme>
# <floors>" (tab-separated; the variable may be "-"), the check's output
# in <output> and its exit status in <output>.rc.
check_batch() {
  python3 - "$1" "$work/check.py" "$work/top" "$root" <<'EOF'
import contextlib, os, runpy, sys
jobs, checker, top, root = sys.argv[1:5]
for line in open(jobs, encoding="utf-8").read().splitlines():
    output, variable, page, readme, floors = line.split("\t")
    saved = dict(os.environ)
    if variable != "-":
        name, value = variable.split("=", 1)
        os.environ[name] = value
    sys.argv = [checker, page, readme, floors, top, root]
    code = 0
    with open(output, "w", encoding="utf-8") as out, contextlib.redirect_stdout(out):
        try:
            runpy.run_path(checker, run_name="__main__")
        except SystemExit as end:
            code = end.code or 0
    os.environ.clear()
    os.environ.update(saved)
    open(output + ".rc", "w").write(str(code))
EOF
}
cat >"$work/check.py" <<'EOF'
import os, re, sys

page, readme, floors_file, top_file, root = sys.argv[1:6]
floors = set(open(floors_file).read().split())
top = set(open(top_file).read().split())


def table(heading, text):
    """The rows of the first table under a "## <heading>" line, as lists of cells."""
    match = re.search(r"^## " + re.escape(heading) + r"\n(.*?)(?=^## |\Z)", text, re.M | re.S)
    if not match:
        return None
    rows = [line for line in match.group(1).splitlines() if line.startswith("|")]
    return [[cell.strip() for cell in row.strip("|").split(" | ")] for row in rows[2:]]


wrong = []
text = open(page, encoding="utf-8").read()
layers = table("Layers, lowest first", text)
if not layers:
    wrong.append('no table under "## Layers, lowest first"')
else:
    folders = {name for row in layers for name in re.findall(r"`([^`]+)`", row[1])}
    for folder in sorted(floors - folders):
        wrong.append(f"floor {folder} of the build is not in the layer table")
    for folder in sorted(folders - floors):
        wrong.append(f"folder {folder} of the layer table is no floor of the build")

places = table("Where things happen", text)
if not places:
    wrong.append('no table under "## Where things happen"')
else:
    for row in places:
        entries = re.findall(r"`([^`:]+):([A-Za-z_][\w:~]*)`", row[-1])
        if not entries:
            wrong.append(f'"{row[0]}" names no file:function')
        for path, function in entries:
            full = os.path.join(root, path)
            if not os.path.isfile(full):
                wrong.append(f"{path} (for {function}) does not exist")
            elif not re.search(r"(^|[^\w:])" + re.escape(function) + r"\s*\(", open(full, encoding="utf-8").read()):
                wrong.append(f"{path} defines no {function}")

layout = table("Layout", open(readme, encoding="utf-8").read())
if not layout:
    wrong.append('no table under "## Layout" in the README')
else:
    named = {name.rstrip("/") for row in layout for name in re.findall(r"`([^`]+)`", row[0])}
    for folder in sorted(top - named):
        wrong.append(f"top folder {folder}/ is not in the README's layout table")
    for folder in sorted(named - top):
        wrong.append(f"folder {folder}/ of the README's layout table is no top folder")

# Sentences that state what the code does: each statement on a topic must
# be the right one, so a page fails on a wrong statement as well as on the
# right one missing. A sentence ends with its paragraph, list item, table
# row or heading too: one without a full stop must not run into the next
# section and take on its topic.
blocks, block = [], []
for line in text.splitlines():
    starts = re.match(r"\s*(#|\||[-*] |\d+\. |```)", line)
    if not line.strip() or starts:
        if block:
            blocks.append(" ".join(block))
        block = []
        if starts and line.strip():
            if starts.group(1) in ("#", "|", "```"):
                blocks.append(line.strip())
            else:
                block = [line.strip()]
        continue
    block.append(line.strip())
if block:
    blocks.append(" ".join(block))
sentences = [sentence for paragraph in blocks
             for sentence in re.split(r"(?<=[.!?])\s+(?=[A-Z`(])", " ".join(paragraph.split()))]
# Words that turn a statement round: "not", "never", "no longer", "nor",
# "isn't", "instead of", "rather than", "except", "unless", "without".
negation = r"\b(not|never|no|none|nor|neither|cannot|instead|rather|except|unless|without|\w+n't)\b"


def hold(topic, right, claims, what):
    """Every sentence on `topic` (a regex) holds the right statement, and none
    says anything else of it: what is left of a sentence once `right` is
    taken out names no `claims` (a regex)."""
    on_topic = [sentence for sentence in sentences if re.search(topic, sentence)]
    if not any(right in sentence for sentence in on_topic):
        wrong.append(f'the page does not say {what} "{right}"')
    for sentence in on_topic:
        # The right words said the other way round: a word that negates
        # them in their own clause (asides in brackets left out).
        plain = re.sub(r"\([^()]*\)", " ", sentence.replace(right, "\0"))
        for at in [m.start() for m in re.finditer("\0", plain)]:
            before = re.split(r"[,;:]", plain[:at])[-1]
            after = re.split(r"[,;:.]", plain[at + 1:])[0]
            turned = re.search(negation, before + " " + after, re.I)
            if turned:
                wrong.append(f'the page says "{turned.group(0)}" of {what} "{right}": {sentence[:160]}')
        left = sentence.replace(right, " ")
        said = re.search(claims, left)
        if said:
            wrong.append(f'the page says "{said.group(0)}" of {what}, where the code has "{right}": {sentence[:160]}')


# The recording's write reserve, against the constants the recorder uses:
# its size, and the share used before it is topped up.
header = open(os.path.join(root, "audio/include/audio/OutputFile.h"), encoding="utf-8").read()
recorder = open(os.path.join(root, "audio/src/recorder/RecordingFiles.cpp"), encoding="utf-8").read()
size = re.search(r"kWriteReserveBytes = (\d+)u << 20;", header)
share = re.search(r"unused < kWriteReserveBytes / (\d+)", recorder)
if not size or not share:
    wrong.append("the write reserve's size or top-up rule is no longer where the check reads it")
else:
    reserve = r"allocated past|\breserve\b|room kept"
    hold(reserve, f"keeps {size.group(1)} MiB allocated past its end", r"\d+ MiB (allocated|reserved?)|reserve of \d+",
         "the recording's write reserve")
    used = "half" if share.group(1) == "2" else f"all but 1/{share.group(1)}"
    hold(reserve, f"topped up once {used} of it is used",
         r"\b(top(s|ped)? up|renew\w*|refill\w*|replenish\w*|re-?allocat\w*|extend\w*)\b", "the reserve")

# What CI does, against .ci/run and scripts/test: the warning gate on every
# build it makes (the program's Release build among them) and the header
# check before any build.
ci = open(os.environ.get("CI_RUN") or os.path.join(root, ".ci/run"), encoding="utf-8").read()
tests = open(os.environ.get("TEST_SCRIPT") or os.path.join(root, "scripts/test"), encoding="utf-8").read()


def steps_of(script):
    return [line.strip() for line in script.splitlines() if line.strip() and not line.lstrip().startswith("#")]


steps = steps_of(ci)
builds = [i for i, line in enumerate(steps)
          if re.match(r"(exec )?(scripts/check-program-packages|scripts/build-checked|cmake --build|scripts/test)\b", line)]
first_build = builds[0] if builds else len(steps)
headers = next((i for i, line in enumerate(steps) if line.startswith("scripts/check-headers")), None)
release = next((re.search(r"-B (\S+)", line).group(1) for line in steps
                if line.startswith("cmake -S") and "-DCMAKE_BUILD_TYPE=Release" in line and "-B " in line), None)
gated = (any(line.startswith("scripts/check-program-packages") for line in steps)
         and release is not None
         and any(re.match(r"scripts/build-checked " + re.escape(release) + r"\b.*\bquorvale\b", line) for line in steps)
         and not any(line.startswith("cmake --build") for line in steps)
         and any(re.match(r"(exec )?scripts/test\b", line) for line in steps)
         and any(line.startswith("scripts/build-checked") for line in steps_of(tests))
         and not any(line.startswith("cmake --build") for line in steps_of(tests)))
gate = r"QUORVALE_WERROR|-Werror|compiler warning"
if gated:
    hold(gate, "CI fails on a compiler warning in every build it makes: the program's package check, the program's "
         "and the benches' Release build (`scripts/build-checked`) and the tests' build (`scripts/test` builds "
         "through `scripts/build-checked`)", r"\b(Debug|only|alone|fails? nothing|passes)\b|QUORVALE_WERROR=1",
         "CI's warning gate")
else:
    for sentence in sentences:
        if re.search(gate, sentence) and re.search(r"\bCI\b", sentence):
            wrong.append(f"the page tells of a warning gate on CI's builds that .ci/run does not hold: {sentence[:160]}")
if headers is not None and headers < first_build:
    hold(r"scripts/check-headers", "before anything is built", r"\b(after|once)\b[^.]*\bbuil[dt]", "the header check")
else:
    wrong.append("the header check in .ci/run no longer runs before its first build")

for line in wrong:
    print(line)
sys.exit(1 if wrong else 0)
EOF

page="$root/docs/architecture.md"
readme="$root/README.md"
check "$page" "$readme"
echo "docs/architecture.md matches the build's floors and the code, README.md the top folders"

# doctor <name> <page> <python expression over s, the page's text>: a
# changed copy of the page, in <name>.md.
doctor() {
  printf '%s\n' "open('$work/$1.md', 'w', encoding='utf-8').write((lambda s: $3)(open('$2', encoding='utf-8').read()))" \
    >>"$work/doctor.py"
}
doctor missing-floor "$page" 's.replace("`platform/gdi`", "gdi", 1)'
doctor unknown-folder "$page" 's.replace("| `logic` |", "| `logic`, `logic/elsewhere` |", 1)'
doctor missing-file "$page" 's.replace("OutputFile.cpp:COutputFile::WritePacket", "OutputFiles.cpp:COutputFile::WritePacket", 1)'
doctor missing-function "$page" 's.replace("COutputFile::WritePacket`", "COutputFile::WritePackets`", 1)'
doctor no-places "$page" 's.replace("## Where things happen", "## Where things went", 1)'
doctor missing-top-folder "$readme" 's.replace("| `strings/` |", "| strings |", 1)'
doctor unknown-top-folder "$readme" 's.replace("| `docs/` |", "| `docs/`, `manual/` |", 1)'
doctor reserve-renewed "$page" 's.replace("topped up once half of it\n  is used", "renewed at every\n  look", 1)'
doctor reserve-size "$page" 's.replace("keeps 4 MiB allocated", "keeps 8 MiB allocated", 1)'
doctor reserve-also-renewed "$page" 's.replace("The room left over is", "The reserve is renewed at every look. The room left over is", 1)'
doctor reserve-also-bigger "$page" 's.replace("The room left over is", "Its reserve of 16 MiB is allocated once. The room left over is", 1)'
doctor gate-missing "$page" 's.replace("fails on a compiler warning in every build", "fails on a compiler warning in the build", 1)'
doctor gate-also-debug "$page" 's.replace("The room left over is", "CI fails on a compiler warning in the Debug build alone. The room left over is", 1)'
doctor headers-after "$page" 's.replace("before anything is built.", "after the builds.", 1)'
# The right words, turned round.
doctor reserve-negated "$page" 's.replace("keeps 4 MiB allocated past its", "no longer keeps 4 MiB allocated past its", 1)'
doctor top-up-negated "$page" 's.replace("topped up once half of it", "not topped up once half of it", 1)'
doctor gate-negated "$page" 's.replace("CI fails on a compiler warning in every build", "It is not so that CI fails on a compiler warning in every build", 1)'
doctor headers-negated "$page" 's.replace("before anything is built.", "never before anything is built.", 1)'
# Edits in the section before the reserve's, whose last sentence then
# ends without a full stop: a right one passes, a wrong one is blamed on
# its own topic.
doctor unrelated-edit "$page" 's.replace("ends the program in order.", "ends the program in order, its buffers renewed", 1)'
doctor gate-elsewhere "$page" 's.replace("ends the program in order.", "ends the program in order; renewed at every start, CI fails on a compiler warning in the Debug build alone", 1)'
# name, then what every line of its failure names (or "passes").
cases=(
  "missing-floor|floor" "unknown-folder|folder" "missing-file|does not exist" "missing-function|defines no"
  "no-places|Where things happen" "missing-top-folder|top folder" "unknown-top-folder|layout table"
  "reserve-renewed|reserve" "reserve-size|reserve" "reserve-also-renewed|reserve" "reserve-also-bigger|reserve"
  "gate-missing|warning gate" "gate-also-debug|warning gate" "headers-after|header check"
  "reserve-negated|reserve" "top-up-negated|reserve" "gate-negated|warning gate" "headers-negated|header check"
  "unrelated-edit|passes" "gate-elsewhere|warning gate"
)
python3 "$work/doctor.py"
for entry in "${cases[@]}"; do
  name=${entry%%|*}
  case $name in
    *top-folder) printf '%s\t-\t%s\t%s\t%s\n' "$work/$name.out" "$page" "$work/$name.md" "$work/floors" ;;
    *) printf '%s\t-\t%s\t%s\t%s\n' "$work/$name.out" "$work/$name.md" "$readme" "$work/floors" ;;
  esac
done >"$work/jobs"
check_batch "$work/jobs"
for entry in "${cases[@]}"; do
  name=${entry%%|*} names=${entry#*|}
  case $name in
    *top-folder) original=$readme ;;
    *) original=$page ;;
  esac
  if cmp -s "$original" "$work/$name.md"; then
    echo "the page no longer holds what the $name case changes: update the case"
    exit 1
  fi
  if [ "$(cat "$work/$name.out.rc")" = 0 ]; then
    if [ "$names" = passes ]; then
      echo "a page with an $name passes"
      continue
    fi
    echo "the check passed a page with a $name"
    exit 1
  fi
  if [ "$names" = passes ]; then
    echo "the check failed a page with an $name, which says nothing wrong:"
    cat "$work/$name.out"
    exit 1
  fi
  if grep -vqF "$names" "$work/$name.out"; then
    echo "a page with a $name fails, but not only on what it changed ($names):"
    cat "$work/$name.out"
    exit 1
  fi
  echo "a page with a $name fails: $(head -n1 "$work/$name.out")"
done

# CI's script, or the test command's, changed under a page that still tells
# the old ones.
python3 - "$root/.ci/run" "$root/scripts/test" "$work" <<'EOF'
import sys
ci, tests, work = open(sys.argv[1], encoding="utf-8").read(), open(sys.argv[2], encoding="utf-8").read(), sys.argv[3]
open(work + "/ci-bare-build", "w").write(ci.replace("scripts/build-checked build/benches", "cmake --build build/benches"))
open(work + "/ci-debug-benches", "w").write(ci.replace("-B build/benches -G Ninja -DCMAKE_BUILD_TYPE=Release",
                                                       "-B build/benches -G Ninja -DCMAKE_BUILD_TYPE=Debug"))
lines = ci.splitlines(keepends=True)
moved = [l for l in lines if l.startswith("scripts/check-headers")]
rest = [l for l in lines if not l.startswith("scripts/check-headers")]
at = next(i for i, l in enumerate(rest) if l.startswith("exec scripts/test"))
open(work + "/ci-headers-late", "w").write("".join(rest[:at] + moved + rest[at:]))
open(work + "/test-bare-build", "w").write(tests.replace('scripts/build-checked "$build"', 'cmake --build "$build"'))
EOF
for name in ci-bare-build ci-debug-benches ci-headers-late test-bare-build; do
  case $name in
    test-*) variable=TEST_SCRIPT ;;
    *) variable=CI_RUN ;;
  esac
  printf '%s\t%s\t%s\t%s\t%s\n' "$work/$name.out" "$variable=$work/$name" "$page" "$readme" "$work/floors"
done >"$work/jobs"
check_batch "$work/jobs"
for name in ci-bare-build ci-debug-benches ci-headers-late test-bare-build; do
  case $name in
    test-*) original="$root/scripts/test" ;;
    *) original="$root/.ci/run" ;;
  esac
  if cmp -s "$original" "$work/$name"; then
    echo "$original no longer holds what the $name case changes: update the case"
    exit 1
  fi
  if [ "$(cat "$work/$name.out.rc")" = 0 ]; then
    echo "the check passed the page against a $name"
    exit 1
  fi
  echo "the page against a $name fails: $(head -n1 "$work/$name.out")"
done

# A library the build gains without a row in the table: the same build's
# targets with one more, whose include root is a folder of its own.
python3 - "$targets" "$work/planted-targets.json" "$root" <<'EOF'
import json, sys
targets = json.load(open(sys.argv[1], encoding="utf-8"))
folder = sys.argv[3] + "/base/planted"
targets.append({"name": "base_planted", "type": "STATIC_LIBRARY", "sources": [folder + "/src/Planted.cpp"],
                "includes": [folder + "/include"], "passed_includes": [folder + "/include"], "links": []})
json.dump(targets, open(sys.argv[2], "w", encoding="utf-8"))
EOF
floors "$work/planted-targets.json" "$work/planted-floors"
if check "$page" "$readme" "$work/planted-floors" >"$work/planted.out"; then
  echo "the check passed a page without a row for a library added to the build"
  exit 1
fi
echo "a library added without a row fails: $(head -n1 "$work/planted.out")"
