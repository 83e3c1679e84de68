#!/usr/bin/env bash
# Times the test phase of an existing debug build on two cores, as .ci/run runs it (CTest
# with one job more than cores, under eatmydata), and prints its wall and CPU time.
#
# Usage: scripts/test-phase-time.sh [--cores LIST] [--tests-of COMMIT] [BUILD_ROOT]
#   --cores LIST       the CPUs to pin the run to (taskset syntax; default 0,1)
#   --tests-of COMMIT  run only the GoogleTest cases that COMMIT's tests/ defined, so that
#                      the test phase of today can be compared with that commit's for the
#                      same tests (cases added since then are left out; programs that run
#                      each case as its own CTest entry still run all of theirs)
#   BUILD_ROOT         a source tree with a finished debug build in build/ (default: this one)
# The figures are only as quiet as the machine: on a machine shared with other work, say so
# with them.
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
cores=0,1
tests_of=
while [ $# -gt 0 ]; do
  case "$1" in
    --cores) cores=$2; shift ;;
    --tests-of) tests_of=$2; shift ;;
    -h|--help) sed -n '2,13p' "${BASH_SOURCE[0]}" | sed 's/^# \{0,1\}//'; exit 0 ;;
    -*) echo "test-phase-time: unknown option $1" >&2; exit 2 ;;
    *) root=$(cd "$1" && pwd) ;;
  esac
  shift
done
[ -f "$root/build/CTestTestfile.cmake" ] || { echo "test-phase-time: no debug build in $root/build" >&2; exit 2; }

filter=
if [ -n "$tests_of" ]; then
  sha=$(git -C "$root" rev-parse --verify "$tests_of^{commit}")
  # TEST and TEST_F cases are Suite.Name; a TEST_P case is Prefix/Suite.Name/Parameter.
  filter=$(git -C "$root" grep -hE '^\s*(TEST|TEST_F|TEST_P|TYPED_TEST)\(\s*\w+\s*,\s*\w+' "$sha" -- tests |
    sed -E 's/^\s*(TEST_P)\(\s*(\w+)\s*,\s*(\w+).*/*\/\2.\3\/*/; s/^\s*\w+\(\s*(\w+)\s*,\s*(\w+).*/\1.\2/' |
    sort -u | paste -sd:)
  echo "test-phase-time: only the $(tr ':' '\n' <<<"$filter" | wc -l) test definitions of $(git -C "$root" log -1 --format='%h' "$sha")"
fi

nosync=()
command -v eatmydata >/dev/null && nosync=(eatmydata)
out=$(mktemp)
trap 'rm -f "$out" "$out.log"' EXIT
status=0
if [ -z "$filter" ]; then
  (cd "$root" && /usr/bin/time -f '%e %U %S' -o "$out" \
    taskset -c "$cores" "${nosync[@]}" sh -c 'ctest --preset debug -j "$(( $(nproc) + 1 ))"' >"$out.log" 2>&1) || status=$?
  grep -E "tests passed|\*\*\*Failed|\*\*\*Timeout|Exception" "$out.log" || true
else
  # CTest cannot narrow what its entries run, and an entry's own --gtest_filter (the suites
  # that run in a process of their own) overrides GTEST_FILTER. So the entries CTest would
  # run are run here, one per core, the costliest first as CTest does, each with the given
  # cases cut down to those of its own filter.
  (cd "$root/build" && ctest --show-only=json-v1) >"$out.log"
  (cd "$root" && /usr/bin/time -f '%e %U %S' -o "$out" taskset -c "$cores" "${nosync[@]}" \
    python3 - "$out.log" "$filter" <<'EOF_PY'
import concurrent.futures, fnmatch, json, os, subprocess, sys
tests = json.load(open(sys.argv[1]))["tests"]
only = sys.argv[2].split(":")

def narrowed(filter_value):
    positive, _, negative = filter_value.partition("-")
    if not positive:
        keep = only
    else:
        patterns = positive.split(":")
        keep = [case for case in only
                if any(fnmatch.fnmatchcase(case, p) or fnmatch.fnmatchcase(case.strip("*/"), p)
                       for p in patterns)]
    return ":".join(keep or ["NoCaseOfThatCommit.Runs"]) + ("-" + negative if negative else "")

def run(test):
    props = {p["name"]: p["value"] for p in test.get("properties", [])}
    env = dict(os.environ)
    env.pop("GTEST_FILTER", None)
    for entry in props.get("ENVIRONMENT", []):
        key, _, value = entry.partition("=")
        env[key] = value
    command = list(test["command"])
    if any("--gtest_output" in arg for arg in command):
        filters = [i for i, arg in enumerate(command) if arg.startswith("--gtest_filter=")]
        if filters:
            command[filters[0]] = "--gtest_filter=" + narrowed(command[filters[0]].split("=", 1)[1])
        else:
            command.append("--gtest_filter=" + narrowed(""))
    result = subprocess.run(command, cwd=props.get("WORKING_DIRECTORY"), env=env,
                            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                            timeout=props.get("TIMEOUT", 1500))
    return test["name"], result.returncode

tests.sort(key=lambda t: -float({p["name"]: p["value"] for p in t.get("properties", [])}.get("COST", 0)))
failed = []
with concurrent.futures.ThreadPoolExecutor(max_workers=len(os.sched_getaffinity(0))) as pool:
    for name, code in pool.map(run, tests):
        if code != 0:
            failed.append(name)
print(f"{len(tests)} entries run, {len(failed)} failed{': ' + ' '.join(failed) if failed else ''}")
sys.exit(1 if failed else 0)
EOF_PY
  ) || status=$?
fi
read -r wall user system < <(tail -n 1 "$out")
echo "test-phase-time: CPUs $cores, wall ${wall} s, CPU ${user} s user + ${system} s system, status $status," \
  "load average $(cut -d' ' -f1-3 /proc/loadavg)"
exit $status
