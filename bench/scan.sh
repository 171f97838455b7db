#!/bin/sh
# Times what `tidewall scan` and the staged snapshot of the checkers add, on generated TypeScript
# projects with the real tsc of tests/node_modules. Prints hyperfine's tables; nothing is asserted.
#
#   bench/scan.sh [files...]     project sizes, default "20 2000"
#   BENCH_PARTS="snapshot scan changed"   the parts to run (default all three)
#
# For each size: a commit-tier `--staged` run with tsc when the working tree matches the index (in
# place) and when an unstaged edit forces the snapshot of the index (first build, then an update
# of one file); then `scan` over the whole project against `baseline`, and `scan --changed-since`
# over a branch of 20 changed files against `--staged` with the same 20 files staged.
set -eu
here=$(cd "$(dirname "$0")" && pwd)
root=$(dirname "$here")
bin=${BENCH_BIN:-$root/build/default/cli/tidewall}
node_bin=$root/tests/node_modules/.bin
runs=${BENCH_RUNS:-5}
sizes=${*:-20 2000}
parts=${BENCH_PARTS:-snapshot scan changed}
wants() { case " $parts " in *" $1 "*) return 0 ;; esac; return 1; }
command -v hyperfine >/dev/null || { echo "hyperfine is needed (apt-get install hyperfine)"; exit 2; }
work=$(mktemp -d /tmp/tidewall-bench-scan.XXXXXX)
trap 'rm -rf "$work"' EXIT
export HOME="$work/home" LC_ALL=C
mkdir -p "$HOME"

make_project() { # dir files
  dir=$1 count=$2
  git init -q "$dir"
  git -C "$dir" config user.email bench@example.com
  git -C "$dir" config user.name bench
  mkdir -p "$dir/node_modules/.bin" "$dir/.tidewall"
  ln -s "$(readlink -f "$node_bin/tsc")" "$dir/node_modules/.bin/tsc"
  ln -s "$(readlink -f "$node_bin/ast-grep")" "$dir/node_modules/.bin/ast-grep"
  printf 'node_modules/\n' >"$dir/.gitignore"
  printf '{"compilerOptions":{"strict":true,"noEmit":true,"target":"ES2022","module":"ESNext","moduleResolution":"Bundler"},"include":["src"]}\n' >"$dir/tsconfig.json"
  printf 'baseline = ["no-stubs", "as-any", "eval-ban"]\n[checkers.tsc]\n' >"$dir/.tidewall/config.toml"
  python3 - "$dir" "$count" <<'PY'
import pathlib, sys
root, count = pathlib.Path(sys.argv[1]), int(sys.argv[2])
for i in range(count):
    d = root / "src" / f"m{i // 50}"
    d.mkdir(parents=True, exist_ok=True)
    prev = f'import {{ f{i - 1} }} from "../m{(i - 1) // 50}/f{i - 1}";\n' if i else ""
    call = f"f{i - 1}(n) + " if i else ""
    (d / f"f{i}.ts").write_text(
        f"{prev}export function f{i}(n: number): number {{\n  const k: number = n * {i};\n  return {call}k;\n}}\n"
        + "".join(f"export const c{i}_{j}: string = String({j});\n" for j in range(20)))
PY
  git -C "$dir" add -A
  git -C "$dir" commit -q -m start
}

for size in $sizes; do
  p="$work/p$size"
  make_project "$p" "$size"
  cd "$p"
  cfg=.tidewall/config.toml
  echo "== $size files"
  if wants snapshot; then
  echo "// touched" >>src/m0/f0.ts
  git add src/m0/f0.ts
  "$bin" --staged --config $cfg >/dev/null 2>&1 || true # tsc's build info, in place
  hyperfine -N -w 1 -r "$runs" -n "staged, in place ($size files)" "$bin --staged --config $cfg"
  # An unstaged edit: the checkers read the snapshot. First run builds it, later runs update it.
  echo "// unstaged" >>src/m0/f1.ts
  rm -rf .tidewall/cache/index-snapshot
  hyperfine -N -r 1 -n "staged, snapshot built ($size files)" "$bin --staged --config $cfg"
  hyperfine -N -w 1 -r "$runs" -n "staged, snapshot updated ($size files)" \
    --prepare "sh -c 'echo // \$RANDOM >>src/m0/f0.ts; git add src/m0/f0.ts'" "$bin --staged --config $cfg"
  git checkout -q -- src/m0/f1.ts
  fi

  printf 'baseline = ["no-stubs", "as-any", "eval-ban"]\n' >$cfg
  wants scan && hyperfine -N -w 1 -r "$runs" -n "scan ($size files)" "$bin scan --config $cfg" \
    -n "baseline ($size files)" --prepare "rm -f .tidewall/baseline.json" "$bin baseline --config $cfg" || true
  if wants changed && [ "$size" -ge 20 ]; then
    base=$(git symbolic-ref --short HEAD)
    git checkout -q -b feature
    i=0
    for f in $(git ls-files src | head -20); do echo "// change $i" >>"$f"; i=$((i + 1)); done
    git add -A
    hyperfine -N -w 2 -r "$runs" -n "staged run, 20 files staged ($size files)" "$bin --staged --config $cfg" \
      -n "scan --changed-since, same 20 ($size files)" "$bin scan --changed-since $base --config $cfg" || true
    git commit -q -m feature
    hyperfine -N -w 2 -r "$runs" -n "scan --changed-since, 20 committed ($size files)" \
      "$bin scan --changed-since $base --config $cfg" || true
    git checkout -q "$base"
  fi
  cd "$root"
done
