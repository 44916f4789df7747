#!/usr/bin/env bash
# docs/architecture.md against the tree: its layer table names exactly the
# floors scripts/check-layers places (each folder in the table is one of
# them, each of them is in the table), and every `file:function` of its
# "where things happen" table names a file that defines that function.
# The page itself is checked first; then the checker is shown to catch each
# kind of drift on doctored copies of the page.
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

"$root/scripts/check-layers" --list | cut -d' ' -f1 | sort >"$work/floors"
[ -s "$work/floors" ] || { echo "scripts/check-layers --list printed no floor"; exit 1; }

# check <page>: prints what does not match and fails when anything does not.
check() {
  python3 - "$1" "$work/floors" "$root" <<'EOF'
import os, re, sys

page, floors_file, root = sys.argv[1:4]
text = open(page, encoding="utf-8").read()
floors = set(open(floors_file).read().split())


def table(heading):
    """The rows of the first table under a "## <heading>" line, as lists of cells."""
    match = re.search(r"^## " + re.escape(heading) + r"\n(.*?)(?=^## |\Z)", text, re.M | re.S)
    if not match:
        return None
    rows = [line for line in match.group(1).splitlines() if line.startswith("|")]
    return [[cell.strip() for cell in row.strip("|").split(" | ")] for row in rows[2:]]


wrong = []
layers = table("Layers, lowest first")
if not layers:
    wrong.append('no table under "## Layers, lowest first"')
else:
    folders = {name for row in layers for name in re.findall(r"`([^`]+)`", row[1])}
    for folder in sorted(floors - folders):
        wrong.append(f"floor {folder} of scripts/check-layers is not in the layer table")
    for folder in sorted(folders - floors):
        wrong.append(f"folder {folder} of the layer table is no floor of scripts/check-layers")

places = table("Where things happen")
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

for line in wrong:
    print(line)
sys.exit(1 if wrong else 0)
EOF
}

page="$root/docs/architecture.md"
check "$page"
echo "docs/architecture.md matches scripts/check-layers and the code"

# doctor <name> <python expression over s, the page's text>: a changed copy.
doctor() {
  python3 -c "import sys; s = open(sys.argv[1], encoding='utf-8').read(); open(sys.argv[2], 'w', encoding='utf-8').write($2)" \
    "$page" "$work/$1.md"
}
doctor missing-floor 's.replace("`platform/gdi`", "gdi", 1)'
doctor unknown-folder 's.replace("| `logic` |", "| `logic`, `logic/elsewhere` |", 1)'
doctor missing-file 's.replace("OutputFile.cpp:COutputFile::WritePacket", "OutputFiles.cpp:COutputFile::WritePacket", 1)'
doctor missing-function 's.replace("COutputFile::WritePacket`", "COutputFile::WritePackets`", 1)'
doctor no-places 's.replace("## Where things happen", "## Where things went", 1)'
for name in missing-floor unknown-folder missing-file missing-function no-places; do
  if cmp -s "$page" "$work/$name.md"; then
    echo "the page no longer holds what the $name case changes: update the case"
    exit 1
  fi
  if check "$work/$name.md" >"$work/$name.out"; then
    echo "the check passed a page with a $name"
    exit 1
  fi
  echo "a page with a $name fails: $(head -n1 "$work/$name.out")"
done
