#!/usr/bin/env bash
# Times `tidewall audit` on a generated repository against the one `git log --name-only -z` pass
# over the same window that it reads its history from, in CPU time (user + system, children
# included), and lists the git commands the audit runs, each run alone, in wall time.
#
# The repository is written with `git fast-import` in a few seconds: COMMITS commits (default
# 10,000) spread over SPAN_DAYS days (default 80, so that the audit's 90-day window holds them
# all) by five authors, touching 2,000 files in 20 areas of src/ (1 to 6 files per commit, some
# areas changing together), and 300 of the commits also rewrite .tidewall/baseline.json, whose
# entries shrink from 1,500 to 900. Every figure is the median of several runs (RUNS, default 5).
# The audit's figure includes its full gate scan of the 2,000 files (regex rules; no ast-grep or
# checker is installed in the generated project) and the burn-down's read of the baseline: the
# oldest and newest of its 300 versions for the text report, all of them for --json (which is timed
# too); a further figure leaves baseline.json aside, which skips both. The audit keeps nothing
# between runs, so every run is a first one.
#
#   bench/audit.sh                          after `make build`
#   COMMITS="5000 10000 20000" bench/audit.sh   the ratio at several sizes: linear in commits?
#   BIN=/path/to/other/tidewall bench/audit.sh  another build
#   BEFORE=/path/to/older/tidewall bench/audit.sh   also that build's CPU on the same repository
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
top=$(dirname "$here")
bin=${BIN:-"$top/build/default/cli/tidewall"}
[ -x "$bin" ] || { echo "build first: make build" >&2; exit 1; }
runs=${RUNS:-5}
sizes=${COMMITS:-10000}
span_days=${SPAN_DAYS:-80}

work=$(mktemp -d "${TMPDIR:-/tmp}/tidewall-audit-bench-XXXXXX")
trap 'rm -rf "$work"' EXIT
repo="$work/repo"
export HOME="$work/home"
mkdir -p "$HOME" "$repo"
export GIT_CONFIG_NOSYSTEM=1

generate() {
  python3 - "$@" <<'PY'
import json, random, sys, time

commits, span_days = int(sys.argv[1]), int(sys.argv[2])
files, areas, baseline_versions = 2000, 20, 300
authors = ["Ann", "Bob", "Cy", "Di", "Ed"]
rng = random.Random(7)
now = int(time.time())
start = now - span_days * 86400
out = sys.stdout.buffer

paths = [f"src/area{a:02}/file{i:04}.ts" for i in range(files) for a in [i % areas]]
contents = {p: [f"export const v{n} = {n};" for n in range(rng.randint(20, 80))] for p in paths}
versions = set(rng.sample(range(commits), baseline_versions))

def data(text):
    raw = text.encode()
    out.write(b"data %d\n" % len(raw))
    out.write(raw)
    out.write(b"\n")

def baseline(n):
    entries = {f"{k:016x}": {"ruleId": "as-any-cast", "file": paths[k % files]} for k in range(n)}
    return json.dumps({"version": 1, "generated": "2025-01-01T00:00:00.000Z", "entries": entries}, indent=2) + "\n"

version_index = 0
for c in range(commits):
    when = start + c * (span_days * 86400) // commits
    author = authors[rng.randrange(len(authors)) if rng.random() < 0.5 else (c // 97) % len(authors)]
    out.write(b"commit refs/heads/main\n")
    out.write(f"author {author} <{author.lower()}@example.invalid> {when} +0000\n".encode())
    out.write(f"committer {author} <{author.lower()}@example.invalid> {when} +0000\n".encode())
    data(f"change {c}")  # fast-import chains each commit on the branch's last one
    if c == 0:
        touched = paths
        out.write(b"M 100644 inline .tidewall/config.toml\n")
        data('baseline = ["as-any", "no-stubs"]\n')
    else:
        # Neighbouring files of one area tend to change together.
        first = rng.randrange(files)
        touched = [paths[(first + areas * k) % files] for k in range(rng.randint(1, 6))]
    for p in touched:
        if c > 0:
            lines = contents[p]
            lines.append(f"export const w{c} = () => {c};")
            if len(lines) > 120:
                del lines[:40]
        out.write(f"M 100644 inline {p}\n".encode())
        data("\n".join(contents[p]) + "\n")
    if c in versions:
        out.write(b"M 100644 inline .tidewall/baseline.json\n")
        data(baseline(1500 - 2 * version_index))
        version_index += 1
    out.write(b"\n")
PY
}

now_ms() { date +%s%3N; }

# median wall time in ms of running "$@" `runs` times (output discarded)
median_ms() {
  local times=() t0 t1
  for _ in $(seq "$runs"); do
    t0=$(now_ms)
    "$@" >/dev/null 2>&1 || true
    t1=$(now_ms)
    times+=($((t1 - t0)))
  done
  printf '%s\n' "${times[@]}" | sort -n | awk '{a[NR]=$1} END {print a[int((NR + 1) / 2)]}'
}

# CPU seconds (user + system, children included) of running "$@" once
cpu_once() {
  /usr/bin/time -o "$work/cpu" -f '%U %S' "$@" >/dev/null 2>&1 || true
  awk '{printf "%.2f", $1 + $2}' "$work/cpu"
}
median() { printf '%s\n' "$@" | sort -n | awk '{a[NR]=$1} END {print a[int((NR + 1) / 2)]}'; }

# median CPU seconds of running "$@" `runs` times
median_cpu() {
  local times=()
  for _ in $(seq "$runs"); do times+=("$(cpu_once "$@")"); done
  median "${times[@]}"
}

one_size() {
local commits=$1
rm -rf "$repo"
mkdir -p "$repo"
t0=$(now_ms)
git -C "$repo" init -q -b main
generate "$commits" "$span_days" | git -C "$repo" fast-import --quiet
git -C "$repo" checkout -q -f main
t1=$(now_ms)
echo "repository: $(git -C "$repo" rev-list --count HEAD) commits, $(git -C "$repo" ls-files src | wc -l) files," \
  "$(git -C "$repo" rev-list --count HEAD -- .tidewall/baseline.json) baseline versions (generated in $((t1 - t0)) ms)"

cd "$repo"
config=.tidewall/config.toml
"$bin" audit --config "$config" >"$work/report.txt" 2>/dev/null
sed -n '/^== Hotspots/,/^$/p; /^== Ratchet/,/^$/p' "$work/report.txt" | sed 's/^/  /'

ratio() { awk -v a="$1" -v l="$log_cpu" 'BEGIN {printf "%.2f", (l > 0 ? a / l : 0)}'; }
# Runs of this build and of the BEFORE build take turns, so that a change of the machine's load
# during the runs weighs on both alike.
audit_times=() json_times=() before_times=()
for _ in $(seq "$runs"); do
  audit_times+=("$(cpu_once "$bin" audit --config "$config")")
  json_times+=("$(cpu_once "$bin" audit --json --config "$config")")
  [ -n "${BEFORE:-}" ] && before_times+=("$(cpu_once "$BEFORE" audit --config "$config")")
done
audit_cpu=$(median "${audit_times[@]}")
json_cpu=$(median "${json_times[@]}")
log_cpu=$(median_cpu git log --no-merges --name-only -z "--format=%x00%H%x1f%ct%x1f%aN" "--since=90 days ago")
printf '\n%-52s %8s\n' "CPU seconds, median of $runs runs" "s"
printf '%-52s %8s\n' "tidewall audit (text), whole" "$audit_cpu"
printf '%-52s %8s\n' "one git log --name-only -z over the window" "$log_cpu"
printf '%-52s %8s\n' "ratio (goal: at most 2)" "$(ratio "$audit_cpu")"
printf '%-52s %8s\n' "tidewall audit --json, whole" "$json_cpu"
printf '%-52s %8s\n' "  its ratio (reads every baseline version)" "$(ratio "$json_cpu")"
# The same without baseline.json: what the history measures cost alone, beside the burn-down
# (which reads every committed version of the baseline) and the gate's full scan.
mv .tidewall/baseline.json "$work/baseline.json"
history_cpu=$(median_cpu "$bin" audit --config "$config")
mv "$work/baseline.json" .tidewall/baseline.json
printf '%-52s %8s\n' "tidewall audit without baseline.json" "$history_cpu"
printf '%-52s %8s\n' "  its ratio" "$(ratio "$history_cpu")"
if [ -n "${BEFORE:-}" ]; then
  before_cpu=$(median "${before_times[@]}")
  printf '%-52s %8s\n' "the BEFORE build's audit, whole" "$before_cpu"
  printf '%-52s %8s\n' "  its ratio" "$(ratio "$before_cpu")"
fi

# The git commands of one audit, in its order, each timed alone (wall time). When the pass
# holds the whole history (every commit inside the window, no merge), the window start and the
# baseline's commits are read off it and their own walks are not run.
hotspots=$(sed -n '/^== Hotspots/,/^$/p' "$work/report.txt" | sed -n 's/^[0-9]*\. \(.*\)  churn=.*/\1/p')
revisions=$(git --literal-pathspecs log --format=%H -- .tidewall/baseline.json)
whole=0
[ "$(git rev-list --count HEAD)" = "$(git rev-list --count --no-merges "--since=90 days ago" HEAD)" ] && whole=1

history()     { git log -1 --format=%H%x1f%ct HEAD --; git log --no-merges --name-only -z "--format=%x00%H%x1f%ct%x1f%P%x1f%cI%x1f%aN" "--since=90 days ago" HEAD --; git ls-tree -r -z --name-only HEAD; git ls-files -z --cached --others --exclude-standard; }
window()      { local start; start=$(git rev-list -1 "--before=90 days ago" HEAD); for p in $hotspots; do printf '%s:%s\n' "$start" "$p"; done | git cat-file --batch; }
history_log() { git config --type=bool --default=false --get log.follow; [ "$whole" = 1 ] || git --literal-pathspecs log "--format=%H %cI" -- .tidewall/baseline.json; }
history_blobs(){ # every version from one process, as audit --json reads them
  sed 's/$/:.tidewall\/baseline.json/' <<<"$revisions" | git cat-file --batch; }
history_ends(){ # the oldest and the newest, as the text report reads them
  sed -n '$p;1p' <<<"$revisions" | sed 's/$/:.tidewall\/baseline.json/' | git cat-file --batch; }
all_git()     { history; [ "$whole" = 1 ] || window; history_log; history_ends; }

audit_text=$(median_ms "$bin" audit --config "$config")
audit_json=$(median_ms "$bin" audit --json --config "$config")
git_total=$(median_ms all_git)

printf '\n%-52s %8s\n' "wall time, median of $runs runs" "ms"
printf '%-52s %8s\n' "tidewall audit (text)" "$audit_text"
printf '%-52s %8s\n' "tidewall audit --json" "$audit_json"
printf '%-52s %8s\n' "  its git commands run alone, together" "$git_total"
printf '%-52s %8s\n' "    history: end commit, one log pass, tree, files" "$(median_ms history)"
if [ "$whole" = 1 ]; then
  printf '%-52s %8s\n' "    window start: read off the pass (whole history)" "-"
else
  printf '%-52s %8s\n' "    window start: rev-list + one cat-file, hotspots" "$(median_ms window)"
fi
printf '%-52s %8s\n' "    baseline history: log.follow, log unless whole" "$(median_ms history_log)"
printf '%-52s %8s\n' "    baseline versions: the two at the ends" "$(median_ms history_ends)"
printf '%-52s %8s\n' "    (--json: every version, one git cat-file --batch)" "$(median_ms history_blobs)"
printf '%-52s %8s\n' "  audit overhead (text − git alone)" "$((audit_text - git_total))"
cd "$work"
}

for size in $sizes; do
  echo
  one_size "$size"
done
