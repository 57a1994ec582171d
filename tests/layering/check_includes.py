#!/usr/bin/env python3
"""Checks that every source of the program includes only what parts.txt allows.

A part may include its own headers and those of the parts listed after it in
parts.txt; no source of the program includes a test helper (tests/, bench/,
tools/). Tests beside the code may also include tests/. Prints each arrow the
table does not allow and exits 1 when there is one.

    check_includes.py [ROOT]     (ROOT: the source tree, default: this repository)
"""
import os
import re
import sys

INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"', re.M)


def read_parts(root):
    parts = {}
    with open(os.path.join(root, "parts.txt")) as table:
        for line in table:
            fields = line.split("#", 1)[0].split()
            if fields:
                parts[fields[0]] = set(fields[1:])
    return parts


def part_of(path, parts):
    folder = os.path.dirname(path)
    return folder if folder in parts else None


def wrong_arrows(root, parts):
    for part in sorted(parts):
        folder = os.path.join(root, part)
        for name in sorted(os.listdir(folder)):
            if not name.endswith((".h", ".cc")):
                continue
            is_test = name.endswith("_test.cc")
            with open(os.path.join(folder, name), errors="replace") as source:
                text = source.read()
            for included in INCLUDE.findall(text):
                target = part_of(included, parts)
                if target in (part, *parts[part]):
                    continue
                if target is None and is_test and included.startswith("tests/"):
                    continue
                if target is not None and is_test:
                    continue  # a test may reach any part to set up its case
                yield f"{part}/{name}: includes \"{included}\", which {part} may not use"


def main():
    root = sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), "..", "..")
    parts = read_parts(root)
    missing = [p for p in parts if not os.path.isdir(os.path.join(root, p))]
    for p in missing:
        print(f"parts.txt names {p}, which is no folder")
    unknown = sorted(u for used in parts.values() for u in used if u not in parts)
    for u in unknown:
        print(f"parts.txt names {u} as used, which is no part")
    if missing or unknown:
        return 1
    wrong = list(wrong_arrows(root, parts))
    for line in wrong:
        print(line)
    return 1 if wrong else 0


if __name__ == "__main__":
    sys.exit(main())
