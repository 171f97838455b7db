#!/usr/bin/env python3
"""Writes the synthetic inputs of the benchmark and picks files from the corpus.

usage:
  generate.py longline KIND BYTES OUT   one line of about BYTES bytes, no line feed
  generate.py findings COUNT DIR        COUNT distinct `as any` lines in DIR/f<n>.ts, 1000 a file
  generate.py pick-file SRC_DIR BYTES   the .ts file (declarations excluded) closest to BYTES
  generate.py pick-files SRC_DIR COUNT  COUNT source files spread evenly over the sorted list
  generate.py long-lines SRC_DIR BYTES  files holding a line of at least BYTES bytes, with its length
Picked paths are printed relative to SRC_DIR.
"""
import pathlib
import sys

# Each long line but the plain one repeats a unit that opens a match attempt and never lets it
# finish, so that a matcher that restarts at every opening pays for the rest of the line each time.
LONG_LINES = {
    # raw-rgb-color: every "rgb(" starts a look-ahead that runs to the next ")"; the line ends in
    # one real finding.
    "rgb": ("rgb(", "var(rgb(1,2,3)"),
    # ux-url-state-not-synced: every "const [tab" scans "[^\]]*" to the end of the line.
    "url-state": ("const [tab, ", ""),
    # Ordinary code on one line, as a minifier leaves it: the cost every rule pays per byte.
    "plain": ("const a = b + c; ", ""),
}


def longline(kind, size, out):
    unit, tail = LONG_LINES[kind]
    count = max(1, (size - len(tail)) // len(unit))
    pathlib.Path(out).write_text(unit * count + tail)


def findings(count, directory):
    directory = pathlib.Path(directory)
    directory.mkdir(parents=True, exist_ok=True)
    for start in range(0, count, 1000):
        lines = [f"const a{i} = x as any;" for i in range(start, min(start + 1000, count))]
        (directory / f"f{start // 1000}.ts").write_text("\n".join(lines) + "\n")


def sources(src):
    root = pathlib.Path(src)
    paths = (p for p in root.rglob("*") if p.is_file() and p.suffix in (".ts", ".tsx"))
    return sorted((p for p in paths if not p.name.endswith(".d.ts")), key=lambda p: p.as_posix().encode())


def pick_file(src, size):
    best = min(sources(src), key=lambda p: (abs(p.stat().st_size - size), p.as_posix().encode()))
    print(best.relative_to(src).as_posix())


def pick_files(src, count):
    files = sources(src)
    step = len(files) / count
    for k in range(count):
        print(files[int(k * step)].relative_to(src).as_posix())


def long_lines(src, size):
    for path in sources(src):
        longest = max(map(len, path.read_bytes().split(b"\n")))
        if longest >= size:
            print(f"{path.relative_to(src).as_posix()} {longest}")


def main():
    command, *args = sys.argv[1:]
    if command == "longline":
        longline(args[0], int(args[1]), args[2])
    elif command == "findings":
        findings(int(args[0]), args[1])
    elif command == "pick-file":
        pick_file(args[0], int(args[1]))
    elif command == "pick-files":
        pick_files(args[0], int(args[1]))
    elif command == "long-lines":
        long_lines(args[0], int(args[1]))
    else:
        raise SystemExit(f"generate.py: unknown command {command}")


if __name__ == "__main__":
    main()
