#!/usr/bin/env python3
"""Checks lumo's layer rule against the includes of every product source file.

The folders, lowest first (this list is the rule's one home):

    text < files < logging < process < store < discovery < identity < history < export < import
    < wake < scan < ui < cli, app, probehelper

A folder may include its own headers and those of any folder strictly below it; folders of one
rank never include each other. At the top, app may use everything below it; cli holds no Qt, so it
never uses ui; probehelper holds a privilege, so it uses only the echo library of discovery (the
packets, the sockets and the helper's protocol), files/ and text/.

No core folder (text to scan), nor cli/ or probehelper/, includes a Qt header, names Qt anywhere in
its code or comments, or links a Qt target in its CMakeLists.txt.

A source file in a folder that is neither ranked here nor known as not product (tests, benches, …)
fails the check, so a new folder must take its place in the order first.

Usage: scripts/layers.py [CHECKOUT]   (default: this script's checkout). Exit status 1 on a breach.
"""

import fnmatch
import re
import subprocess
import sys
from pathlib import Path

RANKS = [
    ["text"],
    ["files"],
    ["logging"],
    ["process"],
    ["store"],
    ["discovery"],
    ["identity"],
    ["history"],
    ["export"],
    ["import"],
    ["wake"],
    ["scan"],
    ["ui"],
    ["cli", "app", "probehelper"],
]
RANK = {folder: rank for rank, folders in enumerate(RANKS) for folder in folders}
CORE = [folder for folder in RANK if RANK[folder] <= RANK["scan"]]
QT_FREE = set(CORE) | {"cli", "probehelper"}
# What a top folder may use, where "anything below" is too much.
NEVER_USES = {"cli": {"ui"}}
ONLY_USES = {
    "probehelper": [
        "discovery/echo*",
        "discovery/icmpecho*",
        "discovery/probeprotocol*",
        "files/*",
        "text/*",
    ]
}
# Source that is no part of the product: it may include any folder.
NOT_PRODUCT = {"tests", "bench", "fuzz", "tools"}

INCLUDE = re.compile(r'^\s*#\s*include\s*([<"])([^">]+)[">]')
QT_NAME = re.compile(r"\bQt|\bQT_|\bQ_[A-Z]")
QT_TARGET = re.compile(r"\bQt6?::|find_package\s*\(\s*Qt")


def source_files(root):
    """Tracked and new (not ignored) C++ files, so a file not yet added is checked too."""
    listed = subprocess.run(
        ["git", "-C", str(root), "ls-files", "--cached", "--others", "--exclude-standard",
         "--", "*.cpp", "*.h", "*/CMakeLists.txt"],
        check=True, capture_output=True, text=True).stdout
    return sorted({path for path in listed.splitlines() if (root / path).is_file()})


def include_breach(folder, included):
    """Why `folder` may not include the project header `included`, or None when it may."""
    used = included.split("/", 1)[0]
    if used == folder:
        return None
    if used in NOT_PRODUCT:
        return f"{folder}/ is product code and may not include {used}/"
    if used not in RANK:
        return f"{used}/ is no folder of the layer order in scripts/layers.py"
    if folder in ONLY_USES:
        if any(fnmatch.fnmatch(included, pattern) for pattern in ONLY_USES[folder]):
            return None
        return f"{folder}/ uses only {', '.join(ONLY_USES[folder])}"
    if used in NEVER_USES.get(folder, ()):
        return f"{folder}/ never uses {used}/"
    if RANK[used] >= RANK[folder]:
        return f"{used}/ is not below {folder}/"
    return None


def file_breaches(folder, text):
    """(line number, reason) for each breach in one source file of `folder`."""
    for number, line in enumerate(text.splitlines(), 1):
        match = INCLUDE.match(line)
        if match:
            bracket, included = match.groups()
            if "/" in included and (bracket == '"' or included.split("/", 1)[0] in RANK):
                reason = include_breach(folder, included)
                if reason:
                    yield number, f'includes "{included}": {reason}'
                continue
            if folder in QT_FREE and bracket == "<" and included.startswith("Q"):
                yield number, f"includes the Qt header <{included}>, and {folder}/ holds no Qt"
                continue
        if folder in QT_FREE and QT_NAME.search(line):
            yield number, f"names Qt, and {folder}/ holds no Qt"


def cmake_breaches(folder, text):
    if folder not in QT_FREE:
        return
    for number, line in enumerate(text.splitlines(), 1):
        if QT_TARGET.search(line):
            yield number, f"uses a Qt target, and {folder}/ holds no Qt"


def main():
    root = Path(sys.argv[1] if len(sys.argv) > 1 else Path(__file__).resolve().parent.parent)
    breaches = []
    checked = 0
    for path in source_files(root):
        folder = path.split("/", 1)[0] if "/" in path else ""
        if folder in NOT_PRODUCT or path == "CMakeLists.txt":
            continue
        if folder not in RANK:
            if path.endswith("CMakeLists.txt"):
                continue  # a folder without sources, such as resources/ or packaging/
            breaches.append(f"{path}: {folder or 'the root'} is no folder of the layer order in "
                            "scripts/layers.py; give it its rank there")
            continue
        text = (root / path).read_text(encoding="utf-8")
        check = cmake_breaches if path.endswith("CMakeLists.txt") else file_breaches
        breaches += [f"{path}:{number}: {reason}" for number, reason in check(folder, text)]
        checked += 1
    for breach in breaches:
        print(breach)
    if breaches:
        print(f"layers: {len(breaches)} breaches of the layer rule in {checked} files")
        return 1
    print(f"layers: {checked} files keep to the layer rule")
    return 0


if __name__ == "__main__":
    sys.exit(main())
