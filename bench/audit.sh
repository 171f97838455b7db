#!/usr/bin/env bash
# Times `tidewall audit` on a generated repository and, beside it, the git commands the audit
# runs, each run alone, so the audit's own overhead (file reading, the gate's full scan, the
# measures) shows as the difference.
#
# The repository is written with `git fast-import` in a few seconds: 5,000 commits over a year
# by five authors, touching 2,000 files in 20 areas of src/ (1 to 6 files per commit, some
# areas changing together), and 300 of the commits also rewrite .tidewall/baseline.json, whose
# entries shrink from 1,500 to 900 over the year. Every figure is the median of several runs
# (RUNS, default 5) of wall time, in milliseconds.
#
#   bench/audit.sh            after `make build`
#   RUNS=9 bench/audit.sh
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
top=$(dirname "$here")
bin="$top/build/default/cli/tidewall"
[ -x "$bin" ] || { echo "build first: make build" >&2; exit 1; }
runs=${RUNS:-5}

work=$(mktemp -d "${TMPDIR:-/tmp}/tidewall-audit-bench-XXXXXX")
trap 'rm -rf "$work"' EXIT
repo="$work/repo"
export HOME="$work/home"
mkdir -p "$HOME" "$repo"
export GIT_CONFIG_NOSYSTEM=1

generate() {
  python3 - "$@" <<'PY'
import json, random, sys, time

commits, files, areas, baseline_versions = 5000, 2000, 20, 300
authors = ["Ann", "Bob", "Cy", "Di", "Ed"]
rng = random.Random(7)
now = int(time.time())
start = now - 365 * 86400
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
    when = start + c * (365 * 86400) // commits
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

t0=$(now_ms)
git -C "$repo" init -q -b main
generate | git -C "$repo" fast-import --quiet
git -C "$repo" checkout -q -f main
t1=$(now_ms)
echo "repository: $(git -C "$repo" rev-list --count HEAD) commits, $(git -C "$repo" ls-files src | wc -l) files," \
  "$(git -C "$repo" rev-list --count HEAD -- .tidewall/baseline.json) baseline versions (generated in $((t1 - t0)) ms)"

cd "$repo"
config=.tidewall/config.toml
"$bin" audit --config "$config" >"$work/report.txt" 2>/dev/null
sed -n '/^== Hotspots/,/^$/p; /^== Ratchet/,/^$/p' "$work/report.txt" | sed 's/^/  /'

# The git commands of one audit, in its order, each timed alone.
hotspots=$(sed -n '/^== Hotspots/,/^$/p' "$work/report.txt" | sed -n 's/^[0-9]*\. \(.*\)  churn=.*/\1/p')
areas=$( (git ls-files src | cut -d/ -f1-2 | sort -u; echo "src/(root)") | sort -u)
revisions=$(git --literal-pathspecs log --format=%H -- .tidewall/baseline.json)

churn()       { git log "--since=90 days ago" --name-only -z --format=%x00%H; git log "--since=30 days ago" --name-only -z --format=%x00%H; }
window()      { local start; start=$(git rev-list -1 "--before=90 days ago" HEAD); for p in $hotspots; do git show "$start:$p"; done; }
file_lists()  { git log "--since=90 days ago" --name-only -z --format=%x00%H; }
authors()     { while read -r a; do git --literal-pathspecs log "--since=90 days ago" --format=%an -- "$a"; done <<<"$areas"; }
history_log() { git --literal-pathspecs log "--format=%H %cI" -- .tidewall/baseline.json; }
history_grep(){ # 64 revisions per process, as the audit batches them
  xargs -n 64 sh -c 'git --literal-pathspecs grep --text --null --no-color --no-line-number --no-column -e "" "$@" -- .tidewall/baseline.json' sh <<<"$revisions"; }
history_show(){ for h in $revisions; do git show "$h:.tidewall/baseline.json"; done; }
all_git()     { churn; window; file_lists; authors; history_log; history_grep; }

audit_text=$(median_ms "$bin" audit --config "$config")
audit_json=$(median_ms "$bin" audit --json --config "$config")
git_total=$(median_ms all_git)

printf '\n%-52s %8s\n' "median of $runs runs" "ms"
printf '%-52s %8s\n' "tidewall audit (text)" "$audit_text"
printf '%-52s %8s\n' "tidewall audit --json" "$audit_json"
printf '%-52s %8s\n' "  its git commands run alone, together" "$git_total"
printf '%-52s %8s\n' "    churn: log 90 days + log 30 days" "$(median_ms churn)"
printf '%-52s %8s\n' "    window start: rev-list + show per hotspot" "$(median_ms window)"
printf '%-52s %8s\n' "    commit file lists: log 90 days" "$(median_ms file_lists)"
printf '%-52s %8s\n' "    authors: log per area ($(wc -l <<<"$areas") areas)" "$(median_ms authors)"
printf '%-52s %8s\n' "    baseline history: log" "$(median_ms history_log)"
printf '%-52s %8s\n' "    baseline versions: git grep, 64 at a time (audit)" "$(median_ms history_grep)"
printf '%-52s %8s\n' "    baseline versions: one git show each (not used)" "$(median_ms history_show)"
printf '%-52s %8s\n' "  audit overhead (text − git alone)" "$((audit_text - git_total))"
