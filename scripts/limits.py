#!/usr/bin/env python3
"""Checks the house's limits on lumo's product code (CONTRIBUTING.md, "The house's limits").

Product code is the tracked (and new, not ignored) .cpp and .h files outside tests/, bench/, fuzz/
and tools/. A product file holds at most 400 lines, as `wc -l` counts them, comments included; no
top-level folder holds more than 20 % of the product's lines. The length of a function is
clang-tidy's to check (readability-function-size in .clang-tidy), and the layers are
scripts/layers.py's.

Usage: scripts/limits.py [CHECKOUT]   (default: this script's checkout). Exit status 1 on a breach,
with each breach named.
"""

import subprocess
import sys
from collections import Counter
from pathlib import Path

MOST_LINES = 400
LARGEST_SHARE = 0.20
NOT_PRODUCT = {"tests", "bench", "fuzz", "tools"}


def product_files(root):
    listed = subprocess.run(
        ["git", "-C", str(root), "ls-files", "--cached", "--others", "--exclude-standard", "--", "*.cpp", "*.h"],
        check=True, capture_output=True, text=True).stdout
    return sorted(path for path in set(listed.splitlines())
                  if (root / path).is_file() and path.split("/", 1)[0] not in NOT_PRODUCT)


def line_count(path):
    """What wc -l counts: the line feeds."""
    return path.read_bytes().count(b"\n")


def main():
    root = Path(sys.argv[1] if len(sys.argv) > 1 else Path(__file__).resolve().parent.parent)
    breaches = []
    lines_of_folder = Counter()
    files = product_files(root)
    for path in files:
        lines = line_count(root / path)
        lines_of_folder[path.split("/", 1)[0] if "/" in path else "(root)"] += lines
        if lines > MOST_LINES:
            breaches.append(f"{path}: {lines} lines, more than {MOST_LINES}; split it along a seam a "
                            "reader can name")
    total = sum(lines_of_folder.values())
    for folder, lines in sorted(lines_of_folder.items()):
        if total and lines > LARGEST_SHARE * total:
            breaches.append(f"{folder}/: {lines} of the product's {total} lines ({100 * lines / total:.1f} %), "
                            f"more than {100 * LARGEST_SHARE:.0f} %; split it along a seam a reader can name")
    for breach in breaches:
        print(breach)
    largest = lines_of_folder.most_common(1)
    if breaches:
        print(f"limits: {len(breaches)} breaches of the house's limits in {len(files)} files")
        return 1
    share = f"; the largest folder {largest[0][0]}/ at {100 * largest[0][1] / total:.1f} %" if largest else ""
    print(f"limits: {len(files)} product files of at most {MOST_LINES} lines{share}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
