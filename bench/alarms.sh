#!/usr/bin/env bash
# Counts each rule's findings on the bench corpus (no planted canaries): what a user of these rules
# would meet on real code nobody here wrote.
#
#   bench/alarms.sh [TIDEWALL_BIN] [OUT_JSON]
#
# Lays the corpus out as run.sh does when it is missing (npm pack of corpus.txt), writes a fresh
# baseline over it with every built-in pack (provider-secrets when the binary knows it), and prints
# "count rule" lines, largest first. OUT_JSON keeps the baseline for a closer look (samples of a
# rule's lines: jq '.entries[] | select(.ruleId=="as-any-cast")').
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
top=$(dirname "$here")
bin=$(realpath -m "${1:-$top/build/default/cli/tidewall}")
out=${2:-}
cache="$here/.cache"
corpus="$cache/corpus"

[ -x "$bin" ] || { echo "alarms: no tidewall at $bin" >&2; exit 1; }
if [ ! -d "$corpus/src" ]; then
  mkdir -p "$cache/tarballs"
  while read -r package; do
    name=${package%@*}
    name="${name#@}"
    name="${name//\//-}-${package##*@}.tgz"
    [ -f "$cache/tarballs/$name" ] || npm pack --silent --pack-destination "$cache/tarballs" "$package" >/dev/null
  done < <(sed -e 's/#.*//' -e '/^[[:space:]]*$/d' "$here/corpus.txt")
  python3 "$here/layout.py" "$here/corpus.txt" "$cache/tarballs" "$corpus/src"
  (cd "$corpus" && git init -q && git add -A &&
    git -c user.name=bench -c user.email=bench@localhost -c commit.gpgsign=false commit -q -m corpus)
fi

work=$(mktemp -d "${TMPDIR:-/tmp}/tidewall-alarms-XXXXXX")
trap 'rm -rf "$work"' EXIT
packs='"as-any", "eval-ban", "kv-ban", "live-secrets", "no-stubs", "pii-logs", "raw-hex", "sql-safety", "ts-suppress", "weak-hash"'
mkdir -p "$work/home" "$work/probe/.tidewall"
printf 'roots = ["."]\nexts = [".ts"]\nbaseline = ["provider-secrets"]\n' >"$work/probe/.tidewall/config.toml"
git -C "$work/probe" init -q
probe=$(cd "$work/probe" && HOME="$work/home" "$bin" --self-test --config .tidewall/config.toml 2>&1 || true)
[[ "$probe" == *"unknown baseline pack"* ]] || packs="$packs, \"provider-secrets\""
mkdir -p "$corpus/.alarms"
cat >"$corpus/.alarms/config.toml" <<TOML
roots = ["src"]
exts = [".ts", ".tsx"]
skipDirs = ["node_modules"]
baseline = [$packs]
stack = ["cloudflare"]

[gate]
file = ["critical", "high", "medium", "low"]
staged = ["critical", "high", "medium", "low"]
TOML
rm -f "$corpus/.alarms/baseline.json"
start=$(date +%s.%N)
(cd "$corpus" && HOME="$work/home" "$bin" baseline --config .alarms/config.toml >/dev/null)
end=$(date +%s.%N)
python3 - "$corpus/.alarms/baseline.json" <<'PY'
import collections, json, sys
entries = json.load(open(sys.argv[1]))["entries"]
counts = collections.Counter(e["ruleId"] for e in entries.values())
for rule, n in counts.most_common():
    print(f"{n:7d} {rule}")
print(f"{sum(counts.values()):7d} total")
PY
echo "scan: $(python3 -c "print(f'{$end - $start:.2f}')") s"
[ -z "$out" ] || cp "$corpus/.alarms/baseline.json" "$out"
rm -rf "$corpus/.alarms"
