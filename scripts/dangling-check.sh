#!/usr/bin/env bash
# Views, pointers and references left to objects that have ended, over all of src/.
# The builds make the compilers' own warnings of them errors (CMakeLists.txt): GCC's in the
# debug tree, clang's (-Wdangling: string views and spans made from temporaries, addresses
# of locals returned) in the sanitizer lane's tree. That tree compiles only the components
# the lane needs; this script has clang check the other units of src/ the same way, without
# compiling them (-fsyntax-only). CI runs it after the lane's tests (./test.sh).
#   --tidy  clang-tidy's bugprone-dangling-handle and bugprone-use-after-move (.clang-tidy)
#           over every unit of src/ instead (several times the cost; not in CI)
# Usage: [DANGLING_KEEP=1] scripts/dangling-check.sh [--tidy] [TREE]   (TREE: a configured clang tree,
#        default build-sanitize). Any finding fails it.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
tidy=no
if [ "${1:-}" = --tidy ]; then tidy=yes; shift; fi
tree=${1:-$root/build-sanitize}
work=$(mktemp -d "${TMPDIR:-/tmp}/velmora-dangling.XXXXXX")
trap '[ -n "${DANGLING_KEEP:-}" ] || rm -rf "$work"' EXIT
# The units of src/ (each component's unity batches under TREE/src and its files compiled
# alone); without --tidy only those the tree has not compiled, with their components'
# precompiled headers (built first, listed in "headers"); clang-tidy reads the headers
# those are made from instead.
python3 - "$root" "$tree" "$work" "$tidy" <<'PY'
import json, os, re, shlex, sys
root, tree, work, tidy = sys.argv[1:5]
units = []
headers = set()
for entry in json.load(open(os.path.join(tree, "compile_commands.json"))):
    path = entry["file"]
    if not (path.startswith(os.path.join(root, "src") + "/") or path.startswith(os.path.join(tree, "src") + "/")):
        continue
    # Sources Qt's resource compiler writes are data, not code of ours.
    if "/.rcc/" in path:
        continue
    command = entry["command"]
    words = shlex.split(command)
    output = words[words.index("-o") + 1]
    if tidy == "no" and os.path.exists(os.path.join(entry["directory"], output)):
        continue
    if tidy == "yes":
        command = re.sub(r"-Xclang -include-pch -Xclang \S+ ", "", command)
    else:
        headers.update(os.path.relpath(h, tree) for h in re.findall(r"-Xclang -include-pch -Xclang (\S+)", command))
    entry["command"] = command
    units.append(entry)
open(os.path.join(work, "headers"), "w").write("".join(h + "\n" for h in sorted(headers)))
json.dump(units, open(os.path.join(work, "compile_commands.json"), "w"))
with open(os.path.join(work, "units"), "w") as listing:
    listing.write("".join(e["file"] + "\n" for e in units))
with open(os.path.join(work, "commands"), "w") as commands:
    for e in units:
        words = [w for w in shlex.split(e["command"]) if not w.endswith("ccache")]
        at = words.index("-o")
        del words[at:at + 2]
        for flag in ("-MD", "-MMD"):
            while flag in words:
                words.remove(flag)
        while "-MF" in words:
            at = words.index("-MF")
            del words[at:at + 2]
        while "-MT" in words:
            at = words.index("-MT")
            del words[at:at + 2]
        commands.write("cd " + shlex.quote(e["directory"]) + " && " + shlex.join(words + ["-fsyntax-only"]) + "\n")
PY
start=$SECONDS
count=$(wc -l <"$work/units")
status=0
if [ "$tidy" = yes ]; then
  clang_tidy=$(command -v clang-tidy-14 || command -v clang-tidy || true)
  [ -n "$clang_tidy" ] || { echo "dangling-check: clang-tidy is missing (scripts/packages/sanitizer.txt)" >&2; exit 2; }
  xargs -a "$work/units" -P "$(nproc)" -n 4 "$clang_tidy" -p "$work" --quiet >"$work/out" 2>"$work/err" || status=$?
else
  if [ -s "$work/headers" ]; then
    xargs -a "$work/headers" cmake --build "$tree" --target >"$work/out" 2>&1 || { cat "$work/out"; exit 1; }
  fi
  tr '\n' '\0' <"$work/commands" | xargs -0 -P "$(nproc)" -n 1 bash -c >"$work/stdout" 2>"$work/out" || status=$?
fi
findings=$(grep -acE '(warning|error): ' "$work/out" || true)
if [ "$status" != 0 ] || { [ "$tidy" = yes ] && [ "$findings" != 0 ]; }; then
  grep -a -E -A3 '(warning|error): ' "$work/out" | head -n 200 || true
  echo "dangling-check: findings in $count units of src/ ($((SECONDS - start)) s)"
  exit 1
fi
echo "dangling-check: no findings in $count units of src/ ($((SECONDS - start)) s)"
