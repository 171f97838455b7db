#!/usr/bin/env bash
# Times the gate over a corpus of real TypeScript with hyperfine and prints the medians:
#   full scan  — `tidewall baseline --update` walks and scans every file of the roots
#   edit hook  — `tidewall --file` on one large file
# The corpus (TypeScript sources that npm packages ship) is fetched into bench/.cache once.
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
top=$(dirname "$here")
bin="$top/build/default/cli/tidewall"
[ -x "$bin" ] || { echo "build first: make build" >&2; exit 1; }
command -v hyperfine >/dev/null || { echo "hyperfine is missing (apt-get install hyperfine)" >&2; exit 1; }

cache="$here/.cache"
corpus="$cache/corpus"
packages=(rxjs@7.8.1 zod@3.23.8 effect@3.10.0)

if [ ! -f "$corpus/.ready" ]; then
  echo "fetching the corpus: ${packages[*]}"
  rm -rf "$corpus" && mkdir -p "$cache/tarballs" "$corpus/src"
  (cd "$cache/tarballs" && npm pack --silent "${packages[@]}" >/dev/null)
  for tarball in "$cache"/tarballs/*.tgz; do
    name=$(basename "$tarball" .tgz)
    mkdir -p "$cache/unpacked/$name"
    tar -xzf "$tarball" -C "$cache/unpacked/$name"
    # Only TypeScript sources, not declaration files.
    mkdir -p "$corpus/src/$name"
    (cd "$cache/unpacked/$name/package" &&
      find . -name '*.ts' ! -name '*.d.ts' -print0 | tar --null -cf - -T - | tar -xf - -C "$corpus/src/$name")
  done
  touch "$corpus/.ready"
fi

work=$(mktemp -d "${TMPDIR:-/tmp}/tidewall-bench-XXXXXX")
trap 'rm -rf "$work"' EXIT
cp -R "$corpus/src" "$work/src"
mkdir -p "$work/.tidewall" "$work/home"
cat > "$work/.tidewall/config.toml" <<'TOML'
roots = ["src"]
baseline = ["no-stubs", "ts-suppress", "as-any", "raw-hex", "kv-ban", "live-secrets", "eval-ban", "pii-logs", "weak-hash", "sql-safety"]
stack = ["cloudflare"]
[ux]
taste = true
advisory = true
a11y = true
TOML
(cd "$work" && git init -q && HOME="$work/home" "$bin" baseline --config .tidewall/config.toml >/dev/null 2>&1 || true)

files=$(find "$work/src" -name '*.ts' | wc -l)
bytes=$(find "$work/src" -name '*.ts' -print0 | du -cb --files0-from=- | tail -1 | cut -f1)
largest=$(find "$work/src" -name '*.ts' -printf '%s %P\n' | sort -n | tail -1 | cut -d' ' -f2)
echo "corpus: $files files, $((bytes / 1024)) KiB; edit-hook file: src/$largest"

export HOME="$work/home"
cd "$work"
hyperfine --warmup 2 --runs 15 --style basic --export-json "$work/times.json" \
  -n "full scan (baseline --update)" "$bin baseline --update --config .tidewall/config.toml" \
  -n "edit hook (--file)" "$bin --file src/$largest --config .tidewall/config.toml || true" >/dev/null

python3 - "$work/times.json" <<'PY'
import json, sys
for r in json.load(open(sys.argv[1]))["results"]:
    print(f"{r['command']:<32} median {r['median'] * 1000:8.1f} ms   (min {r['min'] * 1000:.1f}, max {r['max'] * 1000:.1f})")
PY
