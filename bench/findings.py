#!/usr/bin/env python3
"""Checks that the gate's findings did not change and agree with ripgrep.

usage:
  findings.py compare CURRENT REFERENCE
      Compares two baseline files byte for byte, ignoring the "generated" time stamp line.
  findings.py rules PATTERNS_DIR REPO BASELINE ROOT...
      Runs ripgrep once per rule (the patterns written by rg_patterns.py) over the roots, applies
      the rule's globs the way the gate does, fingerprints every (file, line) pair the way the
      gate does and compares, rule by rule, with the entries of BASELINE.
Exit status 1 when something differs.
"""
import collections
import difflib
import hashlib
import json
import pathlib
import re
import subprocess
import sys

# Unicode White_Space, the set the gate trims.
WHITE_SPACE = "".join(map(chr, [*range(0x9, 0xE), 0x20, 0x85, 0xA0, 0x1680, *range(0x2000, 0x200B), 0x2028,
                                0x2029, 0x202F, 0x205F, 0x3000]))
MESSAGE_UNITS = 90


def without_time_stamp(path):
    return [line for line in pathlib.Path(path).read_bytes().splitlines(keepends=True)
            if not line.lstrip().startswith(b'"generated":')]


def compare(current, reference):
    a, b = without_time_stamp(reference), without_time_stamp(current)
    if a == b:
        entries = len(json.loads(pathlib.Path(current).read_text())["entries"])
        print(f"baselines identical ({entries} entries)")
        return 0
    ka = set(json.loads(pathlib.Path(reference).read_text())["entries"])
    kb = set(json.loads(pathlib.Path(current).read_text())["entries"])
    print(f"baselines DIFFER: {len(kb - ka)} entries only in the current one, {len(ka - kb)} only in the reference"
          " (first differences below)")
    diff = difflib.unified_diff([x.decode(errors="replace") for x in a], [x.decode(errors="replace") for x in b],
                                "reference", "current", n=1)
    for line in list(diff)[:30]:
        print("  " + line.rstrip("\n"))
    return 1


def glob_regex(glob):
    out = re.sub(r"([$()+.\[\\\]^{|}])", r"\\\1", glob)
    out = out.replace("**/", "\0").replace("**", "\1").replace("*", "[^/]*")
    out = out.replace("\0", "(?:.*/)?").replace("\1", ".*")
    return re.compile("^" + out + "$")


def applies(rule, path):
    if rule["includeGlobs"] and not any(glob_regex(g).match(path) for g in rule["includeGlobs"]):
        return False
    return not any(glob_regex(g).match(path) for g in rule["excludeGlobs"])


def message(line):
    text, units, out = line.strip(WHITE_SPACE), 0, []
    for ch in text:
        units += 2 if ord(ch) > 0xFFFF else 1
        if units > MESSAGE_UNITS:
            break
        out.append(ch)
    return "".join(out)


def fingerprint(rule_id, path, line):
    normalised = re.sub(r"[0-9]+", "#", message(line))
    joined = f"regex|{rule_id}|{path}|{normalised}|{line.strip(WHITE_SPACE)}"
    return hashlib.sha256(joined.encode()).hexdigest()[:16]


def ripgrep_pairs(pattern_file, repo, roots):
    # --encoding none keeps a byte order mark in the line, as the gate reads it.
    run = subprocess.run(["rg", "-P", "--no-config", "--hidden", "--no-ignore", "--encoding", "none", "--null",
                          "--with-filename", "--no-heading", "--line-number", "-f", pattern_file, "--", *roots],
                         cwd=repo, capture_output=True, check=False)
    if run.returncode > 1:
        raise SystemExit(f"findings.py: rg failed: {run.stderr.decode(errors='replace')}")
    for record in run.stdout.split(b"\n"):
        if not record:
            continue
        path, rest = record.split(b"\0", 1)
        _, text = rest.split(b":", 1)
        yield path.decode(), text.decode()


def rules(patterns_dir, repo, baseline, roots):
    patterns = pathlib.Path(patterns_dir)
    manifest = json.loads((patterns / "rules.json").read_text())
    by_rule = collections.defaultdict(set)
    for key, entry in json.loads(pathlib.Path(baseline).read_text())["entries"].items():
        by_rule[entry["ruleId"] if isinstance(entry, dict) else entry[0]].add(key)
    print(f"{'rule':<32} {'baseline':>9} {'ripgrep':>8}  difference")
    differing = total = 0
    for rule in manifest:
        found = {fingerprint(rule["id"], path, text)
                 for path, text in ripgrep_pairs(str(patterns / "rules" / f"{rule['id']}.txt"), repo, roots)
                 if applies(rule, path)}
        ours = by_rule.pop(rule["id"], set())
        if rule.get("gateOnly"):
            # ripgrep knows no comment spans or validators: only the gate's own subset is expected.
            note = "judged by the gate alone (where/validate)"
            if not ours <= found:
                differing += 1
                note = f"{len(ours - found)} only in the baseline, beyond what the pattern matches"
            print(f"{rule['id']:<32} {len(ours):>9} {len(found):>8}  {note}")
            continue
        total += len(found)
        note = "same" if found == ours else f"{len(ours - found)} only in the baseline, {len(found - ours)} only in rg"
        differing += found != ours
        print(f"{rule['id']:<32} {len(ours):>9} {len(found):>8}  {note}")
    for rule_id, keys in sorted(by_rule.items()):
        differing += 1
        print(f"{rule_id:<32} {len(keys):>9} {'-':>8}  not a regex rule of the configuration")
    if differing:
        print(f"per-rule findings: {differing} rule(s) DIFFER from ripgrep")
        return 1
    print(f"per-rule findings: all {len(manifest)} rules agree with ripgrep ({total} distinct (file, trimmed line) pairs)")
    return 0


def main():
    command, *args = sys.argv[1:]
    if command == "compare":
        return compare(*args[:2])
    if command == "rules":
        return rules(args[0], args[1], args[2], args[3:])
    raise SystemExit(f"findings.py: unknown command {command}")


if __name__ == "__main__":
    sys.exit(main())
