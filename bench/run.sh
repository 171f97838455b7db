#!/usr/bin/env bash
# Measures the gate's hot paths against their references and prints every figure of one run.
#
#   bench/run.sh [SECTION...]        SECTION: all (default), scan, findings, file, staged, longline,
#                                    baseline-write, profile, instructions, save-reference
#
# Environment:
#   BENCH_BIN            the tidewall under test (default: build/default/cli/tidewall)
#   BENCH_REFERENCE_BIN  an older tidewall whose baseline must come out byte for byte the same
#   BENCH_CAP            time cap in seconds for one long-line or baseline-write run (default 300)
#   BENCH_SCAN_RUNS      timed runs of each full scan (default 3, after one warm-up run)
#   BENCH_QUICK_RUNS     timed runs of each short command (default 30, after three warm-up runs)
# bench/README.md says what each run measures and how to read the output.
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
top=$(dirname "$here")
bin=$(realpath -m "${BENCH_BIN:-$top/build/default/cli/tidewall}")
cap=${BENCH_CAP:-300}
scan_runs=${BENCH_SCAN_RUNS:-3}
quick_runs=${BENCH_QUICK_RUNS:-30}
cache="$here/.cache"
corpus_repo="$cache/corpus"
astgrep_link="$top/tests/node_modules/.bin/ast-grep"

fail() {
  echo "bench: $*" >&2
  exit 1
}

sections=("$@")
[ ${#sections[@]} -gt 0 ] || sections=(all)
# The short runs first: minutes of both cores at full load (the scans, ripgrep on two threads) leave
# this kind of virtual machine slower for a while afterwards, and a slowed machine penalises the edit
# hook, two processes working side by side, more than ast-grep alone.
[ "${sections[*]}" != all ] || sections=(file staged scan findings longline baseline-write profile)
for s in "${sections[@]}"; do
  case "$s" in
    scan | findings | file | staged | longline | baseline-write | profile | instructions | save-reference) ;;
    *) fail "unknown section '$s' (all, scan, findings, file, staged, longline, baseline-write, profile, instructions, save-reference)" ;;
  esac
done
wants() { [[ " ${sections[*]} " == *" $1 "* ]]; }

[ -x "$bin" ] || fail "no tidewall at $bin: build first (make build)"

# ---------------------------------------------------------------- prerequisites

install_packages() {
  local sudo=""
  [ "$(id -u)" -eq 0 ] || sudo="sudo"
  echo "installing: $*"
  $sudo apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq "$@" >/dev/null
}

missing=()
command -v hyperfine >/dev/null || missing+=(hyperfine)
command -v rg >/dev/null || missing+=(ripgrep)
[ -x /usr/bin/time ] || missing+=(time)
if wants profile; then command -v perf >/dev/null || missing+=(linux-perf); fi
if wants instructions; then command -v valgrind >/dev/null || missing+=(valgrind); fi
[ ${#missing[@]} -eq 0 ] || install_packages "${missing[@]}"
for tool in git npm python3 hyperfine rg; do command -v "$tool" >/dev/null || fail "$tool is missing"; done
hyperfine=$(command -v hyperfine)
rg=$(command -v rg)
git=$(command -v git)

# The regex path is measured with no ast-grep to be found: the gate then skips its AST stage after
# one failed lookup, as in a project without node_modules.
keep=()
IFS=: read -ra path_dirs <<<"$PATH"
for d in "${path_dirs[@]}"; do
  [ -n "$d" ] || continue
  if [ -x "$d/ast-grep" ]; then
    for tool in git rg hyperfine; do
      [ ! -x "$d/$tool" ] || fail "ast-grep in $d sits beside $tool; put it in a folder of its own"
    done
  else
    keep+=("$d")
  fi
done
bench_path=$(IFS=:; echo "${keep[*]}")

# ---------------------------------------------------------------- run directories

stamp_now=$(date -u +%Y%m%dT%H%M%SZ)
results="$here/results/$stamp_now"
mkdir -p "$results"
rows="$results/rows.jsonl"
exec > >(tee "$results/output.txt") 2>&1
work=$(mktemp -d "${TMPDIR:-/tmp}/tidewall-bench-XXXXXX")
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/home"

echo "tidewall under test: $bin ($("$bin" --version))"
echo "machine: $(nproc) cores, $(uname -r); results in ${results#"$top"/}"
# Other work on the machine skews every figure; the load averages say how quiet it was.
echo "load average at the start: $(cut -d' ' -f1-3 /proc/loadavg)"

# Runs a command the way every measured command runs: temporary HOME, PATH without ast-grep.
in_env() { env HOME="$work/home" PATH="$bench_path" LC_ALL=C "$@"; }

# measure NAME RUNS WARMUP [hyperfine options] -- COMMAND...
measure() {
  local name=$1 runs=$2 warmup=$3
  shift 3
  local opts=()
  while [ "$1" != "--" ]; do
    opts+=("$1")
    shift
  done
  shift
  local cmd
  cmd=$(printf '%q ' "$@")
  # hyperfine's notes (ignored exit codes, a slow first run) go to the log beside the figures.
  in_env "$hyperfine" -N --style none --runs "$runs" --warmup "$warmup" "${opts[@]}" \
    --export-json "$results/$name.json" "$cmd" >/dev/null 2>"$results/$name.log" ||
    fail "hyperfine failed on: $cmd"$'\n'"$(cat "$results/$name.log")"
  printf '  %-28s median %10.4f s\n' "$name" "$(python3 "$here/report.py" median "$results/$name.json")"
}

# measure_turns RUNS NAME OPTIONS COMMAND [NAME OPTIONS COMMAND]...
# Times commands that are compared with each other in turns: each turn gives every command a few
# runs, starting with a different command each time. This machine's speed drifts over minutes (the
# same `git rev-parse` takes 3.5 ms in one block and 7 ms in the next), and blocks measured one after
# the other would put that drift into the ratio. OPTIONS are hyperfine options ("-" for none);
# COMMAND is a command line quoted for a shell (see `quoted`). Writes RESULTS/NAME.json for each.
measure_turns() {
  local runs=$1 per_turn=3
  shift
  local names=() options=() commands=()
  while [ $# -gt 0 ]; do
    names+=("$1") options+=("$2") commands+=("$3")
    shift 3
  done
  local count=${#names[@]} turns=$(((runs + per_turn - 1) / per_turn)) turn k i
  for ((turn = 0; turn < turns; turn++)); do
    for ((k = 0; k < count; k++)); do
      i=$(((turn + k) % count))
      local opts=() warmup=0
      [ "${options[$i]}" = - ] || read -ra opts <<<"${options[$i]}"
      [ "$turn" -gt 0 ] || warmup=3
      in_env "$hyperfine" -N --style none --runs "$per_turn" --warmup "$warmup" "${opts[@]}" \
        --export-json "$results/${names[$i]}.turn-$turn.json" "${commands[$i]}" >/dev/null \
        2>>"$results/${names[$i]}.log" ||
        fail "hyperfine failed on: ${commands[$i]}"$'\n'"$(cat "$results/${names[$i]}.log")"
    done
  done
  local name
  for name in "${names[@]}"; do
    python3 "$here/report.py" merge "$results/$name.json" "$results/$name".turn-*.json
    rm -f "$results/$name".turn-*.json
    printf '  %-28s median %10.4f s  (%d runs in %d turns)\n' "$name" \
      "$(python3 "$here/report.py" median "$results/$name.json")" "$((turns * per_turn))" "$turns"
  done
}

quoted() { printf '%q ' "$@"; }

ratio() { python3 "$here/report.py" ratio "$rows" "$@"; }
value() { python3 "$here/report.py" value "$rows" "$@"; }

# Runs one command in the benchmark environment under the time cap. Sets elapsed (seconds, or
# "> CAP s (cap)" when the cap stopped it) and last_rc; its output is kept in timed.out and .err.
timed() {
  local start end
  start=$(date +%s.%N)
  last_rc=0
  timeout "$cap" env HOME="$work/home" PATH="$bench_path" LC_ALL=C "$@" >"$work/timed.out" 2>"$work/timed.err" ||
    last_rc=$?
  end=$(date +%s.%N)
  if [ "$last_rc" -eq 124 ]; then
    elapsed="> $cap s (cap)"
  else
    elapsed=$(awk -v a="$start" -v b="$end" 'BEGIN { printf "%.2f s", b - a }')
  fi
}

# ---------------------------------------------------------------- corpus

write_config() { # DIR ROOT...
  local dir=$1 roots
  shift
  roots=$(printf '"%s", ' "$@")
  mkdir -p "$dir"
  cat >"$dir/config.toml" <<TOML
roots = [${roots%, }]
exts = [".ts", ".tsx"]
skipDirs = ["node_modules"]
baseline = ["as-any", "eval-ban", "kv-ban", "live-secrets", "no-stubs", "pii-logs", "raw-hex", "sql-safety", "ts-suppress", "weak-hash"]
stack = ["cloudflare"]

[ux]
a11y = true
advisory = true
cls = true
feedback = true
taste = true

[gate]
file = ["critical", "high", "medium", "low"]
staged = ["critical", "high", "medium", "low"]
TOML
}

corpus_stamp=$(cat "$here/corpus.txt" "$here/layout.py" | sha256sum | cut -c1-16)

ensure_corpus() {
  [ "$(cat "$cache/corpus.stamp" 2>/dev/null)" != "$corpus_stamp" ] || return 0
  echo "laying out the corpus (once; kept in ${cache#"$top"/})"
  mkdir -p "$cache/tarballs"
  local spec name
  while read -r spec; do
    name=${spec%@*}
    name="${name#@}"
    name="${name//\//-}-${spec##*@}.tgz"
    [ -f "$cache/tarballs/$name" ] ||
      npm pack --silent --pack-destination "$cache/tarballs" "$spec" >/dev/null || fail "npm pack $spec failed"
  done < <(sed -e 's/#.*//' -e '/^[[:space:]]*$/d' "$here/corpus.txt")
  rm -rf "$corpus_repo" "$cache/corpus.stamp"
  python3 "$here/layout.py" "$here/corpus.txt" "$cache/tarballs" "$corpus_repo/src"
  (
    cd "$corpus_repo"
    export GIT_AUTHOR_DATE=2000-01-01T00:00:00Z GIT_COMMITTER_DATE=2000-01-01T00:00:00Z
    "$git" init -q
    "$git" add -A
    "$git" -c user.name=bench -c user.email=bench@localhost -c commit.gpgsign=false commit -q -m "corpus"
  )
  echo "$corpus_stamp" >"$cache/corpus.stamp"
}

# A scratch copy of the corpus for this run, with the rule documents' canaries planted in it (so
# that every rule has findings to compare), the AST rule folders and the configurations.
prepare_repo() {
  repo="$work/repo"
  python3 "$here/rg_patterns.py" "$top/rules/packs" "$work/patterns" >/dev/null
  cp -a "$corpus_repo" "$repo"
  mkdir -p "$repo/src/bench-canaries" "$repo/rules/baseline" "$repo/rules/ux"
  cp "$work/patterns/canaries.txt" "$repo/src/bench-canaries/canaries.ts"
  cp "$work/patterns/canaries.txt" "$repo/src/bench-canaries/canaries.spec.ts"
  cp -R "$top/rules/baseline/ast" "$repo/rules/baseline/ast"
  cp -R "$top/rules/ux/ast" "$repo/rules/ux/ast"
  write_config "$repo/.tidewall" src
  write_config "$repo/.bench/scan" src
  write_config "$repo/.bench/reference" src
  findings_stamp=$(cat "$cache/corpus.stamp" "$work/patterns/canaries.txt" "$repo/.tidewall/config.toml" |
    sha256sum | cut -c1-16)
  local files bytes
  files=$(find "$repo/src" -type f | wc -l)
  bytes=$(du -sb "$repo/src" | cut -f1)
  corpus_desc="$files files, $((bytes / 1048576)) MiB, 28 rules"
}

# The current binary's baseline of the corpus, written once per run.
current_baseline() {
  [ ! -f "$work/baseline.json" ] || return 0
  rm -f "$repo/.bench/scan/baseline.json"
  (cd "$repo" && in_env "$bin" baseline --config .bench/scan/config.toml >/dev/null 2>"$work/baseline.err") ||
    fail "tidewall baseline failed: $(cat "$work/baseline.err")"
  cp "$repo/.bench/scan/baseline.json" "$work/baseline.json"
}

# ---------------------------------------------------------------- sections

# The gate's warnings of a one-off run, so the reader sees which stages ran.
show_warnings() { grep '⚠ TIDEWALL' "$1" | sed 's/^/    /' || true; }

section_scan() {
  echo
  echo "== Full scan: tidewall baseline over the corpus ($corpus_desc)"
  cd "$repo"
  measure scan-tidewall "$scan_runs" 1 --prepare "rm -f .bench/scan/baseline.json" -- \
    "$bin" baseline --config .bench/scan/config.toml
  cp .bench/scan/baseline.json "$work/baseline.json"
  measure scan-rg-j1 "$scan_runs" 1 -- "$rg" -P -j1 -c --no-config --hidden --no-ignore -f "$work/patterns/all.txt" src
  measure scan-rg "$scan_runs" 1 -- "$rg" -P -c --no-config --hidden --no-ignore -f "$work/patterns/all.txt" src
  ratio "full scan (baseline)" "$results/scan-tidewall.json" "rg -P -j1 -c -f <28 patterns>" \
    "$results/scan-rg-j1.json" max:0.2
  ratio "full scan (baseline)" "$results/scan-tidewall.json" "rg -P -c -f <28 patterns> ($(nproc) threads)" \
    "$results/scan-rg.json" max:0.12

  rm -f .bench/scan/baseline.json
  in_env /usr/bin/time -f %M -o "$work/rss" "$bin" baseline --config .bench/scan/config.toml >/dev/null 2>&1
  local mib
  mib=$(awk '{ v = $1 } END { printf "%.1f", v / 1024 }' "$work/rss")
  echo "  peak memory of the full scan: $mib MiB"
  value "peak memory, full scan" "$mib MiB" "≤ 64 MiB" "$(awk -v m="$mib" 'BEGIN { print (m <= 64 ? "yes" : "no") }')"

  local double="$work/double"
  mkdir -p "$double/rules"
  "$git" init -q "$double"
  cp -a "$repo/src" "$double/src"
  cp -a "$repo/src" "$double/src2"
  cp -a "$repo/rules/." "$double/rules/"
  write_config "$double/.tidewall" src src2
  cd "$double"
  measure scan-doubled "$scan_runs" 1 --prepare "rm -f .tidewall/baseline.json" -- \
    "$bin" baseline --config .tidewall/config.toml
  local once twice
  once=$(python3 -c 'import json,sys; print(len(json.load(open(sys.argv[1]))["entries"]))' "$work/baseline.json")
  twice=$(python3 -c 'import json,sys; print(len(json.load(open(sys.argv[1]))["entries"]))' .tidewall/baseline.json)
  echo "  baseline entries: $once once, $twice doubled"
  ratio "full scan, corpus doubled" "$results/scan-doubled.json" "full scan, corpus once" \
    "$results/scan-tidewall.json" range:1.8:2.2
}

compare_with_reference() {
  local saved="$cache/reference"
  if [ -n "${BENCH_REFERENCE_BIN:-}" ]; then
    local ref
    ref=$(realpath -m "$BENCH_REFERENCE_BIN")
    [ -x "$ref" ] || fail "BENCH_REFERENCE_BIN=$BENCH_REFERENCE_BIN is not an executable"
    echo "  reference binary: $ref"
    rm -f "$repo/.bench/reference/baseline.json"
    (cd "$repo" && in_env "$ref" baseline --config .bench/reference/config.toml >/dev/null 2>"$work/ref.err") ||
      fail "reference baseline failed: $(cat "$work/ref.err")"
    mkdir -p "$saved"
    cp "$repo/.bench/reference/baseline.json" "$saved/baseline.json"
    echo "$findings_stamp" >"$saved/stamp"
    echo "$ref" >"$saved/binary"
  elif [ ! -f "$saved/baseline.json" ]; then
    echo "  no reference: give BENCH_REFERENCE_BIN=/path/to/older/tidewall, or save one with bench/run.sh save-reference"
    value "findings: baseline vs reference" "no reference" "identical" "-"
    return 0
  elif [ "$(cat "$saved/stamp" 2>/dev/null)" != "$findings_stamp" ]; then
    echo "  the saved reference baseline is of another corpus, rule set or configuration: give BENCH_REFERENCE_BIN"
    value "findings: baseline vs reference" "stale reference" "identical" "-"
    return 0
  else
    echo "  saved reference baseline of $(cat "$saved/binary")"
  fi
  if python3 "$here/findings.py" compare "$work/baseline.json" "$saved/baseline.json" | sed 's/^/  /'; then
    value "findings: baseline vs reference" "identical" "identical" yes
  else
    value "findings: baseline vs reference" "DIFFER" "identical" no
  fi
}

section_findings() {
  echo
  echo "== Findings: the baseline of the corpus against a reference binary and against ripgrep"
  current_baseline
  compare_with_reference
  local agree="all rules agree" met=yes
  python3 "$here/findings.py" rules "$work/patterns" "$repo" "$work/baseline.json" src >"$work/rules.txt" ||
    { agree="rules DIFFER"; met=no; }
  sed 's/^/  /' "$work/rules.txt"
  value "findings: per rule vs ripgrep" "$agree" "all agree" "$met"
}

section_save_reference() {
  echo
  echo "== Saving this binary's baseline of the corpus as the reference"
  current_baseline
  mkdir -p "$cache/reference"
  cp "$work/baseline.json" "$cache/reference/baseline.json"
  echo "$findings_stamp" >"$cache/reference/stamp"
  echo "$bin" >"$cache/reference/binary"
  echo "  saved to ${cache#"$top"/}/reference/baseline.json"
}

section_file() {
  echo
  cd "$repo"
  local f size
  f="src/$(python3 "$here/generate.py" pick-file "$corpus_repo/src" 10240)"
  size=$(stat -c %s "$f")
  echo "== Edit hook: tidewall --file on $f ($size bytes)"
  in_env "$bin" --file "$f" --config .tidewall/config.toml >/dev/null 2>"$work/file.err" || true
  echo "  one run: $(grep -c '^.\[1m.\[3[13]m\[' "$work/file.err" || true) finding(s) reported"
  show_warnings "$work/file.err"
  measure_turns "$quick_runs" \
    file-tidewall -i "$(quoted "$bin" --file "$f" --config .tidewall/config.toml)" \
    file-rg -i "$(quoted "$rg" -P -c --no-config -f "$work/patterns/all.txt" "$f")" \
    file-rev-parse - "$(quoted "$git" rev-parse --show-toplevel)"
  ratio "--file, 10 KB, fast tier" "$results/file-tidewall.json" "rg -P -c -f <28 patterns> <file>" \
    "$results/file-rg.json" max:0.5
  ratio "--file, 10 KB (stretch)" "$results/file-tidewall.json" "git rev-parse --show-toplevel" \
    "$results/file-rev-parse.json" max:1.5

  if [ ! -x "$astgrep_link" ]; then
    echo "  ast-grep comparison skipped: $astgrep_link is missing (scripts/install-node-tools.sh)"
    return 0
  fi
  local astgrep
  astgrep=$(realpath "$astgrep_link")
  mkdir -p node_modules/.bin
  ln -sf "$astgrep" node_modules/.bin/ast-grep
  printf 'ruleDirs:\n  - %s\n  - %s\n' "$repo/rules/baseline/ast" "$repo/rules/ux/ast" >"$work/sgconfig.yml"
  in_env "$bin" --file "$f" --config .tidewall/config.toml >/dev/null 2>"$work/file-ast.err" || true
  ! grep -q 'ast-grep binary not found' "$work/file-ast.err" || fail "the AST run did not find ast-grep"
  echo "  with ast-grep in node_modules/.bin, one run: $(grep -c '^.\[1m.\[3[13]m\[' "$work/file-ast.err" || true)" \
    "finding(s) reported, $(grep -c '── ast ──' "$work/file-ast.err" || true) AST section(s)"
  show_warnings "$work/file-ast.err"
  measure_turns "$quick_runs" \
    file-ast-tidewall -i "$(quoted "$bin" --file "$f" --config .tidewall/config.toml)" \
    file-ast-grep -i "$(quoted "$astgrep" scan --config "$work/sgconfig.yml" --json "$f")"
  rm -rf node_modules
  ratio "--file with the AST stage" "$results/file-ast-tidewall.json" "ast-grep scan --json <file> (same rules)" \
    "$results/file-ast-grep.json" max:1.2
}

section_staged() {
  echo
  echo "== Commit hook: tidewall --staged with 20 staged files, commit tier, no checkers"
  current_baseline
  cd "$repo"
  cp "$work/baseline.json" .tidewall/baseline.json
  local f
  while read -r f; do
    printf '\n// edited for the benchmark\n' >>"src/$f"
    "$git" add "src/$f"
  done < <(python3 "$here/generate.py" pick-files "$corpus_repo/src" 20)
  echo "  staged: $("$git" diff --cached --name-only | wc -l) files"
  local rc=0
  in_env "$bin" --staged --config .tidewall/config.toml >/dev/null 2>"$work/staged.err" || rc=$?
  echo "  one run: exit $rc; $(grep -v '^$' "$work/staged.err" | tail -1)"
  show_warnings "$work/staged.err"
  measure_turns "$quick_runs" \
    staged-tidewall -i "$(quoted "$bin" --staged --config .tidewall/config.toml)" \
    staged-git - "$(quoted "$git" diff --cached --name-only)"
  "$git" reset -q --hard HEAD
  rm -f .tidewall/baseline.json
  ratio "--staged, 20 files, commit tier" "$results/staged-tidewall.json" "git diff --cached --name-only" \
    "$results/staged-git.json" max:2
}

section_longline() {
  echo
  echo "== Long lines: tidewall --file on a file of one line, all 28 rules (goal: 1 MB under 1 s)"
  local long="$work/long" out="$results/longline.txt"
  mkdir -p "$long/src"
  "$git" init -q "$long"
  write_config "$long/.tidewall" src
  cd "$long"
  local spec kind sizes size over t
  : >"$out"
  for spec in "rgb 150000 500000 1000000 3000000" "url-state 150000 500000 1000000" "plain 1000000 3000000"; do
    read -r kind sizes <<<"$spec"
    over=""
    for size in $sizes; do
      if [ -n "$over" ]; then
        t="not run (a shorter line already hit the cap)"
      else
        python3 "$here/generate.py" longline "$kind" "$size" src/long.ts
        timed "$bin" --file src/long.ts --config .tidewall/config.toml
        t=$elapsed
        [ "$last_rc" -ne 124 ] || over=yes
      fi
      printf '  %-10s %5d KB  %s\n' "$kind" $((size / 1000)) "$t" | tee -a "$out"
    done
  done
  # Real long lines of the corpus: bundles of minified code kept in TypeScript strings.
  cd "$repo"
  local path length
  while read -r path length; do
    timed "$bin" --file "src/$path" --config .tidewall/config.toml
    t=$elapsed
    printf '  %-10s %5d KB  %s  (%s, its longest line)\n' corpus $((length / 1000)) "$t" "$path" | tee -a "$out"
  done < <(python3 "$here/generate.py" long-lines "$corpus_repo/src" 1000000)
}

section_baseline_write() {
  echo
  echo "== Baseline writing: tidewall baseline on repositories with N distinct findings (goal: 100k well under 1 s)"
  local out="$results/baseline-write.txt" n over="" t entries
  : >"$out"
  for n in 6000 20000 60000 100000; do
    if [ -n "$over" ]; then
      t="not run (a smaller baseline already hit the cap)"
    else
      local dir="$work/findings-$n"
      mkdir -p "$dir/.tidewall"
      "$git" init -q "$dir"
      python3 "$here/generate.py" findings "$n" "$dir/src/gen"
      printf 'roots = ["src"]\nbaseline = ["as-any"]\n' >"$dir/.tidewall/config.toml"
      cd "$dir"
      timed "$bin" baseline --config .tidewall/config.toml
      t=$elapsed
      if [ "$last_rc" -eq 124 ]; then
        over=yes
      else
        entries=$(grep -o 'written — [0-9]* entr' "$work/timed.out" | grep -o '[0-9]*' || echo "?")
        t="$t  ($entries entries written)"
      fi
      cd "$work"
      rm -rf "$dir"
    fi
    printf '  %6d findings  %s\n' "$n" "$t" | tee -a "$out"
  done
}

perf_top() { # DATA [perf report options]
  local data=$1
  shift
  perf report -i "$data" --stdio --no-children -g none --percent-limit 0.5 "$@" >"$work/perf.txt" 2>/dev/null ||
    fail "perf report failed on $data"
  # perf pads its columns to the longest symbol it knows; keep the share and the names.
  grep -v '^#' "$work/perf.txt" | sed -E '/^[[:space:]]*$/d; s/[[:space:]]+(-[[:space:]]+)*$//; s/[[:space:]]{2,}/  /g' |
    head -n 18 | python3 "$here/report.py" annotate "$bin" | sed 's/^/    /' || true
}

section_profile() {
  echo
  local event=cpu-clock
  ! perf stat -e cycles -x, true 2>&1 | grep -q '^[0-9]' || event=cycles
  echo "== Profile ($event samples; self time)"
  cd "$repo"
  rm -f .bench/scan/baseline.json
  in_env perf record -q -e "$event" -g -o "$work/scan.data" -- \
    "$bin" baseline --config .bench/scan/config.toml >/dev/null 2>&1
  echo "  full scan, by shared object:"
  perf_top "$work/scan.data" --sort dso
  echo "  full scan, top symbols (addresses: functions of a library without symbols):"
  perf_top "$work/scan.data" --sort dso,symbol
  local f
  f="src/$(python3 "$here/generate.py" pick-file "$corpus_repo/src" 10240)"
  in_env perf record -q -e "$event" -g -o "$work/file.data" -- bash -c \
    'for _ in $(seq 200); do "$0" --file "$1" --config .tidewall/config.toml >/dev/null 2>&1 || true; done' "$bin" "$f"
  echo "  --file on $f, 200 runs, by command and shared object:"
  perf_top "$work/file.data" --sort comm,dso
  echo "  --file, top symbols of the tidewall processes (share of their samples):"
  perf_top "$work/file.data" --comms tidewall --percentage relative --sort dso,symbol
}

# Instructions the engine itself executes for one full scan, counted by callgrind: unlike time,
# the count does not move with the machine's load, so two builds can be compared on a busy
# machine. Children (git) are not counted. Slow: about a minute per million lines.
scan_instructions() { # BIN
  rm -f .bench/scan/baseline.json
  in_env valgrind --tool=callgrind --callgrind-out-file=/dev/null "$1" baseline --config .bench/scan/config.toml \
    2>&1 >/dev/null | sed -n 's/^==[0-9]*== Collected : \([0-9]*\)$/\1/p'
}

section_instructions() {
  echo
  echo "== Full scan, instructions of the engine (callgrind)"
  cd "$repo"
  local mine theirs
  mine=$(scan_instructions "$bin")
  [ -n "$mine" ] || fail "callgrind gave no count for $bin"
  echo "  tidewall baseline: $mine instructions"
  if [ -n "${BENCH_REFERENCE_BIN:-}" ]; then
    theirs=$(scan_instructions "$(realpath -m "$BENCH_REFERENCE_BIN")")
    [ -n "$theirs" ] || fail "callgrind gave no count for $BENCH_REFERENCE_BIN"
    echo "  reference:         $theirs instructions"
    value "full scan instructions / reference" "$(awk -v a="$mine" -v b="$theirs" 'BEGIN { printf "%.3f", a / b }')" \
      "≤ 1.2" "$(awk -v a="$mine" -v b="$theirs" 'BEGIN { print (a <= 1.2 * b ? "yes" : "no") }')"
  fi
}

# ---------------------------------------------------------------- main

if wants scan || wants findings || wants file || wants staged || wants longline || wants profile ||
  wants instructions || wants save-reference; then
  ensure_corpus
  prepare_repo
  echo "corpus: $corpus_desc"
fi
for s in "${sections[@]}"; do
  "section_${s//-/_}"
done

if [ -s "$rows" ]; then
  echo
  echo "== Summary (medians of one run; ratio = tidewall / reference; load average now $(cut -d' ' -f1-3 /proc/loadavg))"
  python3 "$here/report.py" table "$rows"
fi
for f in longline baseline-write; do
  if [ -s "$results/$f.txt" ]; then
    echo "$f:"
    cat "$results/$f.txt"
  fi
done
