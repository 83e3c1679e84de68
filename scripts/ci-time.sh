#!/usr/bin/env bash
# Measures what CI costs on two cores. Clones a commit (main unless another is named) into a
# temporary folder and runs .ci/run there pinned to two cores, twice:
# - cold: a fresh clone with the compiler cache off;
# - warm: a developer's build of the same commit in another clone first (not pinned), then
#   .ci/run in a third clone with the cache that build left.
# Prints wall and CPU time of each run with its build and test phases, how many of the warm
# run's compilations came from the cache, the slowest compile units of the cold build and
# the slowest test cases and test processes. For each case it takes the CPU time of the test
# process and of the children it reaped during the case (peers, programs it ran) from the XML
# results; the rest of the case's wall time is time spent waiting.
#
# Usage: scripts/ci-time.sh [--cold-only | --warm-only] [--cores LIST] [--keep] [COMMIT]
#   --cores LIST  the CPUs to pin .ci/run to (taskset syntax; default 0,1)
#   --keep        leave the temporary folder (clones, logs) in place
# Environment:
#   CI_TIME_CCACHE_DIR  the cache the developer's build fills and the warm run reads; default
#                       a new, empty one in the temporary folder. Point it at your own
#                       cache (ccache -k cache_dir) to measure against what you built.
#   CI_TIME_DEV_JOBS    parallel jobs of the developer's build (default: ninja's choice)
#   TMPDIR              where the temporary folder goes (default /tmp)
# The figures are only as quiet as the machine: on a machine shared with other work, say so
# with them.
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
cores=0,1
run_cold=1
run_warm=1
keep=0
commit=main
while [ $# -gt 0 ]; do
  case "$1" in
    --cold-only) run_warm=0 ;;
    --warm-only) run_cold=0 ;;
    --cores) cores=$2; shift ;;
    --keep) keep=1 ;;
    -h|--help) sed -n '2,23p' "${BASH_SOURCE[0]}" | sed 's/^# \{0,1\}//'; exit 0 ;;
    -*) echo "ci-time: unknown option $1" >&2; exit 2 ;;
    *) commit=$1 ;;
  esac
  shift
done

for tool in git taskset /usr/bin/time python3; do
  command -v "$tool" >/dev/null || { echo "ci-time: $tool is missing" >&2; exit 2; }
done
sha=$(git -C "$root" rev-parse --verify "$commit^{commit}")
work=$(mktemp -d "${TMPDIR:-/tmp}/velmora-ci-time.XXXXXX")
if [ "$keep" = 0 ]; then
  trap 'rm -rf "$work"' EXIT
fi
echo "ci-time: commit $(git -C "$root" log -1 --format='%h %s' "$sha")"
echo "ci-time: folder $work, .ci/run pinned to CPUs $cores"

clone() {
  git clone --quiet --no-checkout "$root" "$1"
  git -C "$1" checkout --quiet --detach "$sha"
}

# run_ci NAME FOLDER [VAR=value...]: .ci/run in FOLDER pinned to the cores, with the
# variables set; leaves NAME.log and NAME.time (wall, user, system seconds) in $work.
run_ci() {
  local name=$1 folder=$2
  shift 2
  local status=0
  echo "ci-time: $name run started $(date -u +%H:%M:%S) UTC"
  (cd "$folder" && env "$@" /usr/bin/time -f '%e %U %S' -o "$work/$name.time" \
    taskset -c "$cores" ./.ci/run) >"$work/$name.log" 2>&1 || status=$?
  echo "ci-time: $name run ended $(date -u +%H:%M:%S) UTC with status $status"
  if [ "$status" != 0 ]; then
    tail -n 40 "$work/$name.log" | sed "s/^/  $name | /"
  fi
  return 0
}

report() {
  local name=$1 folder=$2
  python3 - "$name" "$folder" "$work" <<'EOF'
import glob, os, re, sys
import xml.etree.ElementTree as ET

name, folder, work = sys.argv[1:4]
log = open(os.path.join(work, name + ".log"), errors="replace").read()
wall, user, system = (float(x) for x in open(os.path.join(work, name + ".time")).read().split()[-3:])
phases = re.findall(r"^build: (\d+) s, tests: (\d+) s$", log, re.M)
phase = f", build {phases[-1][0]} s, tests {phases[-1][1]} s" if phases else ""
print(f"\n== {name}: wall {wall:.0f} s ({wall / 60:.1f} min){phase}; CPU {user:.0f} s user + {system:.0f} s system")

summary = re.findall(r"^(\d+)% tests passed, (\d+) tests failed out of (\d+)$", log, re.M)
if summary:
    print(f"   CTest: {summary[0][2]} test processes, {summary[0][1]} failed")
# The sanitizer lane after the debug tests (./test.sh): its build's end, its tests, the
# dangling pass.
for line in re.findall(r"^(?:sanitizer lane|dangling-check): .*$", log, re.M):
    print(f"   {line}")
if len(summary) > 1:
    print(f"   CTest of the lane: {summary[-1][2]} test processes, {summary[-1][1]} failed")
cases = failures = skipped = 0
slow_cases = []
for path in glob.glob(os.path.join(folder, "build", "test-results", "*.xml")):
    try:
        tree = ET.parse(path)
    except ET.ParseError:
        continue
    for case in tree.iter("testcase"):
        cases += 1
        if case.find("failure") is not None:
            failures += 1
        if case.get("result") == "skipped" or case.find("skipped") is not None:
            skipped += 1
        # CPU seconds of the case's own process and of the children it reaped
        # (tests/include/CaseCpuTime.cpp); the rest of its wall time it waited.
        cpu = {p.get("name"): float(p.get("value")) for p in case.iter("property")
               if p.get("name") in ("cpu", "children_cpu")}
        slow_cases.append((float(case.get("time", "0")), cpu.get("cpu", 0.0), cpu.get("children_cpu", 0.0),
                           f"{case.get('classname')}.{case.get('name')}"))
if cases:
    print(f"   GoogleTest: {cases} cases, {failures} failed, {skipped} skipped")
    wall_sum = sum(c[0] for c in slow_cases)
    own_sum = sum(c[1] for c in slow_cases)
    child_sum = sum(c[2] for c in slow_cases)
    print(f"   cases' time: {wall_sum:.0f} s wall, {own_sum:.0f} s CPU of the test processes, "
          f"{child_sum:.0f} s CPU of their children, {wall_sum - own_sum - child_sum:.0f} s waiting")

ninja_log = os.path.join(folder, "build", ".ninja_log")
if os.path.exists(ninja_log):
    units = {}
    links = {}
    for line in open(ninja_log):
        parts = line.rstrip("\n").split("\t")
        if len(parts) != 5:
            continue
        seconds = (int(parts[1]) - int(parts[0])) / 1000
        if parts[3].endswith(".o"):
            units[parts[3]] = seconds
        elif parts[3].startswith("bin/"):
            links[parts[3]] = seconds
    tests = sum(t for o, t in units.items() if o.startswith("tests/"))
    print(f"   compile units: {len(units)}, {sum(units.values()):.0f} s in all ({tests:.0f} s test units)")
    if name == "cold":
        print("   slowest compile units:")
        for output, seconds in sorted(units.items(), key=lambda u: -u[1])[:12]:
            print(f"     {seconds:7.1f} s  {output}")
        print("   slowest links:")
        for output, seconds in sorted(links.items(), key=lambda u: -u[1])[:5]:
            print(f"     {seconds:7.1f} s  {output}")

if slow_cases:
    print("   slowest test cases (wall, own CPU, children's CPU, waiting):")
    for seconds, own, children, case in sorted(slow_cases, reverse=True)[:10]:
        print(f"     {seconds:7.1f} s  {own:5.1f} {children:5.1f} {seconds - own - children:5.1f}  {case}")
    print("   cases that waited longest:")
    for seconds, own, children, case in sorted(slow_cases, key=lambda c: c[1] + c[2] - c[0])[:10]:
        print(f"     {seconds:7.1f} s  {own:5.1f} {children:5.1f} {seconds - own - children:5.1f}  {case}")
costs = os.path.join(folder, "build", "Testing", "Temporary", "CTestCostData.txt")
if os.path.exists(costs):
    processes = []
    for line in open(costs):
        if line.startswith("---"):
            break
        parts = line.split()
        if len(parts) == 3:
            processes.append((float(parts[2]), parts[0]))
    print("   slowest test processes:")
    for seconds, test in sorted(processes, reverse=True)[:8]:
        print(f"     {seconds:7.1f} s  {test}")
EOF
}

if [ "$run_cold" = 1 ]; then
  clone "$work/cold"
  run_ci cold "$work/cold" CCACHE_DISABLE=1
fi

if [ "$run_warm" = 1 ]; then
  cache=${CI_TIME_CCACHE_DIR:-$work/ccache}
  mkdir -p "$cache"
  clone "$work/developer"
  echo "ci-time: developer's build started $(date -u +%H:%M:%S) UTC (cache $cache)"
  dev_start=$SECONDS
  (cd "$work/developer" && env CCACHE_DIR="$cache" ${CI_TIME_DEV_JOBS:+CMAKE_BUILD_PARALLEL_LEVEL=$CI_TIME_DEV_JOBS} \
    ./scripts/build.sh debug) >"$work/developer.log" 2>&1 || {
    echo "ci-time: the developer's build failed:" >&2; tail -n 30 "$work/developer.log" >&2; exit 1; }
  echo "ci-time: developer's build took $((SECONDS - dev_start)) s"
  clone "$work/warm"
  run_ci warm "$work/warm" CCACHE_DIR="$cache" CCACHE_STATSLOG="$work/warm-ccache.log"
fi

echo
echo "ci-time: commit $sha, CPUs $cores, $(nproc --all) CPUs on the machine, load average $(cut -d' ' -f1-3 /proc/loadavg)"
[ "$run_cold" = 1 ] && report cold "$work/cold"
if [ "$run_warm" = 1 ]; then
  report warm "$work/warm"
  if [ -f "$work/warm-ccache.log" ]; then
    echo "   compiler cache in the warm run:"
    CCACHE_DIR="$cache" CCACHE_STATSLOG="$work/warm-ccache.log" ccache --show-log-stats | sed 's/^/     /'
  fi
fi
if [ "$keep" = 1 ]; then
  echo "ci-time: logs and clones kept in $work"
fi
