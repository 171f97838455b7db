#!/usr/bin/env python3
"""Lays the TypeScript of the packed corpus packages out under one source root.

usage: layout.py CORPUS_LIST TARBALL_DIR DEST_SRC_DIR

Each package lands in DEST/<tarball name>/ with its own paths. Only files that the gate would list
under the benchmark configuration are kept, so that ripgrep, run over the same root, reads exactly
the same files:
  - extension .ts or .tsx (declaration files included: they are TypeScript that projects keep in
    their trees, and their long comment blocks are text the scan has to get through quickly);
  - no path component named node_modules (the configuration's only skipped directory);
  - not a test file (*.test.ts, *.test.tsx), which the gate never lists;
  - valid UTF-8 without NUL bytes (the gate skips other files, ripgrep would search them).
"""
import pathlib
import re
import sys
import tarfile

TEST_FILE = re.compile(r"\.test\.(ts|tsx)$")


def packages(list_path):
    for raw in pathlib.Path(list_path).read_text().splitlines():
        line = raw.split("#", 1)[0].strip()
        if line:
            yield line


def tarball_name(spec):
    name, version = spec.rsplit("@", 1)
    return f"{name.lstrip('@').replace('/', '-')}-{version}"


def keep(relative, data):
    parts = relative.split("/")
    last = parts[-1]
    if not (last.endswith(".ts") or last.endswith(".tsx")) or last in (".ts", ".tsx"):
        return "extension"
    if "node_modules" in parts[:-1]:
        return "node_modules"
    if TEST_FILE.search(relative):
        return "test file"
    if b"\0" in data:
        return "NUL byte"
    try:
        data.decode("utf-8")
    except UnicodeDecodeError:
        return "not UTF-8"
    return None


def main():
    list_path, tarballs, dest = sys.argv[1:4]
    dest = pathlib.Path(dest)
    files = size = lines = 0
    dropped = {}
    for spec in packages(list_path):
        name = tarball_name(spec)
        with tarfile.open(pathlib.Path(tarballs) / f"{name}.tgz") as tar:
            for member in tar:
                if not member.isfile():
                    continue
                # npm tarballs hold one top folder, usually "package".
                relative = member.name.split("/", 1)[1] if "/" in member.name else member.name
                if not (relative.endswith(".ts") or relative.endswith(".tsx")):
                    continue
                data = tar.extractfile(member).read()
                reason = keep(relative, data)
                if reason:
                    dropped[reason] = dropped.get(reason, 0) + 1
                    continue
                target = dest / name / relative
                target.parent.mkdir(parents=True, exist_ok=True)
                target.write_bytes(data)
                files += 1
                size += len(data)
                lines += data.count(b"\n") + 1
    print(f"corpus laid out: {files} files, {size / 1048576:.1f} MiB, {lines / 1e6:.2f} M lines", end="")
    if dropped:
        print(" (left out: " + ", ".join(f"{n} {why}" for why, n in sorted(dropped.items())) + ")", end="")
    print()


if __name__ == "__main__":
    main()
