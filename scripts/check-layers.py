#!/usr/bin/env python3
"""Checks that each product folder includes only the folders below it.

The layers, lowest first: platform/ (and resources/, which includes
nothing); text/ and heap/; stream/; channel/, the host-testable core;
gateway/ and shell/ side by side, neither including the other; process/,
the composition root, above both. agent/ and console/ are programs of
their own over the same lower folders. Prints each include that runs the
wrong way and exits 1 when there is one.

Usage: check-layers.py [root]   (root: the tree, by default this one)
"""
import pathlib
import re
import sys

LOW = {"platform", "text", "stream"}
MAY_INCLUDE = {
    "platform": set(),
    "resources": set(),
    "heap": {"platform"},
    "text": {"platform"},
    "stream": {"platform", "text"},
    "channel": LOW,
    "gateway": LOW | {"channel"},
    "shell": LOW | {"channel", "resources"},
    "process": LOW | {"channel", "gateway", "shell", "heap", "resources"},
    "agent": LOW | {"gateway", "resources"},
    "console": LOW | {"channel", "gateway", "agent", "resources"},
}
INCLUDE = re.compile(r'^\s*#\s*include\s+"([a-z_0-9]+)/')
SOURCES = {".h", ".c", ".cpp", ".rc"}


def wrong_includes(root):
    for folder, allowed in sorted(MAY_INCLUDE.items()):
        for path in sorted((root / folder).rglob("*")):
            if path.suffix not in SOURCES or not path.is_file():
                continue
            lines = path.read_text(encoding="utf-8", errors="replace").splitlines()
            for number, line in enumerate(lines, 1):
                match = INCLUDE.match(line)
                if not match:
                    continue
                target = match.group(1)
                if target != folder and target in MAY_INCLUDE and target not in allowed:
                    yield f"{path.relative_to(root)}:{number}: {folder}/ includes {target}/"


def main():
    root = pathlib.Path(sys.argv[1] if len(sys.argv) > 1 else pathlib.Path(__file__).resolve().parent.parent)
    missing = [folder for folder in MAY_INCLUDE if not (root / folder).is_dir()]
    if missing:
        print("check-layers: no folder " + ", ".join(sorted(missing)) + f" under {root}")
        return 2
    found = list(wrong_includes(root))
    for line in found:
        print(line)
    return 1 if found else 0


if __name__ == "__main__":
    sys.exit(main())
