#!/usr/bin/env python3
"""Writes the built-in regex rules in the form ripgrep's PCRE2 mode (rg -P) reads them.

usage: rg_patterns.py RULE_DOCS_DIR OUT_DIR

RULE_DOCS_DIR holds the rule documents compiled into the gate (baseline.json, stacks.json,
ux.json). Every rule of every pack and UX sub-module is written, which is what the benchmark
configuration enables. OUT_DIR receives:
  all.txt         one line per rule, for `rg -P -f all.txt`
  rules/<id>.txt  the same line alone, for the per-rule comparison
  rules.json      id and globs of each rule, in document order
  canaries.txt    every rule's canary and negative canaries, one a line: planted in the corpus
                  (as a .ts and a .spec.ts file) so that every rule has findings to compare

The gate reads patterns in the JavaScript dialect; ripgrep's PCRE2 differs in three ways that the
translation below removes:
  - \\u{1F300} and \\uD83D\\uDE80 escapes become \\x{1F300} (surrogate pairs joined);
  - without the "u" flag \\d, \\w and \\s mean ASCII only, so they become explicit ASCII classes
    (ripgrep turns on PCRE2's Unicode classes);
  - flags become an inline group: (?i:...) for "i", (?:...) otherwise, so that one rg process
    runs every rule with its own case sensitivity.
"""
import json
import pathlib
import sys

OUTSIDE = {
    "d": "[0-9]",
    "D": "[^0-9]",
    "w": "[0-9A-Za-z_]",
    "W": "[^0-9A-Za-z_]",
    "s": "[\\t\\n\\r\\f\\v ]",
    "S": "[^\\t\\n\\r\\f\\v ]",
}
INSIDE = {
    "d": "0-9",
    "w": "0-9A-Za-z_",
    "s": "\\t\\n\\r\\f\\v ",
}
HEX = set("0123456789abcdefABCDEF")


def unicode_escapes(p):
    out, i = [], 0
    while i < len(p):
        if p.startswith("\\u{", i):
            close = p.find("}", i)
            close = len(p) - 1 if close < 0 else close
            out.append("\\x{" + p[i + 3:close] + "}")
            i = close + 1
        elif p.startswith("\\u", i) and len(p) >= i + 6 and set(p[i + 2:i + 6]) <= HEX:
            v = int(p[i + 2:i + 6], 16)
            j = i + 6
            if 0xD800 <= v <= 0xDBFF and p.startswith("\\u", j) and len(p) >= j + 6 and set(p[j + 2:j + 6]) <= HEX:
                w = int(p[j + 2:j + 6], 16)
                if 0xDC00 <= w <= 0xDFFF:
                    v = 0x10000 + (v - 0xD800) * 0x400 + (w - 0xDC00)
                    j += 6
            out.append(f"\\x{{{v:X}}}")
            i = j
        elif p[i] == "\\" and i + 1 < len(p):
            out.append(p[i:i + 2])
            i += 2
        else:
            out.append(p[i])
            i += 1
    return "".join(out)


def ascii_classes(p):
    out, i, inside, first = [], 0, False, -1
    while i < len(p):
        c = p[i]
        if c == "\\" and i + 1 < len(p):
            e = p[i + 1]
            if e in OUTSIDE and not inside:
                out.append(OUTSIDE[e])
            elif e in INSIDE and inside:
                out.append(INSIDE[e])
            elif e in OUTSIDE and inside:
                # The negated classes inside brackets: none of the built-in rules uses them.
                raise SystemExit(f"rg_patterns.py: \\{e} inside a bracket expression is not translated: {p}")
            else:
                out.append(p[i:i + 2])
            i += 2
            continue
        if c == "[" and not inside:
            inside = True
            first = i + 2 if p.startswith("[^", i) else i + 1
        elif c == "]" and inside and i != first:
            inside = False
        out.append(c)
        i += 1
    return "".join(out)


def to_rg(pattern, flags):
    flags = flags or ""
    p = unicode_escapes(pattern)
    if "u" not in flags:
        p = ascii_classes(p)
    return ("(?i:" if "i" in flags else "(?:") + p + ")"


# Packs the bench configuration (run.sh, write_config) does not enable.
UNCONFIGURED_PACKS = {"provider-secrets"}


def rules(docs_dir):
    docs = pathlib.Path(docs_dir)
    for name in ("baseline.json", "stacks.json", "ux.json"):
        for pack_name, pack in json.loads((docs / name).read_text()).items():
            if pack_name in UNCONFIGURED_PACKS:
                continue
            yield from pack["regex"] if isinstance(pack, dict) else pack


def main():
    docs_dir, out_dir = sys.argv[1:3]
    out = pathlib.Path(out_dir)
    (out / "rules").mkdir(parents=True, exist_ok=True)
    lines, manifest, canaries = [], [], []
    for rule in rules(docs_dir):
        line = to_rg(rule["pattern"], rule.get("flags"))
        lines.append(line)
        (out / "rules" / f"{rule['id']}.txt").write_text(line + "\n")
        canaries += [rule["canary"]] if "canary" in rule else []
        canaries += rule.get("negativeCanary", [])
        manifest.append({
            "id": rule["id"],
            "includeGlobs": rule.get("includeGlobs", []),
            "excludeGlobs": rule.get("excludeGlobs", []),
            # Where a match begins (comments, literals) and validators are judged by the gate alone.
            "gateOnly": "where" in rule or "validate" in rule,
        })
    (out / "all.txt").write_text("\n".join(lines) + "\n")
    (out / "canaries.txt").write_text("\n".join(canaries) + "\n")
    (out / "rules.json").write_text(json.dumps(manifest, indent=2) + "\n")
    print(len(lines))


if __name__ == "__main__":
    main()
