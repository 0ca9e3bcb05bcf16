#!/usr/bin/env python3
"""Checks the layering of the sources against tools/layers.txt.

  check_layers.py SOURCE_DIR TARGET_LINKS_FILE [TABLE]   (TABLE: tools/layers.txt by default)

1. Every `#include "F/..."` in a folder's sources names the folder itself or a folder that the
   table allows it to include.
2. The table has no cycle, so no include runs from a lower layer up.
3. The library of each folder links (directly) the library of every other folder it includes,
   and links no library of a folder the table does not allow.
Exits 1 with one line per finding, 0 when the layers hold.
"""
import os
import re
import sys


def read_table(path):
    table = {}
    for line in open(path):
        line = line.split("#", 1)[0].strip()
        if not line:
            continue
        folder, _, deps = line.partition(":")
        table[folder.strip()] = set(deps.split())
    return table


def folder_of(path, folders):
    """The longest folder of the table that `path` (relative, with /) lies in."""
    best = None
    for f in folders:
        if path == f or path.startswith(f + "/"):
            if best is None or len(f) > len(best):
                best = f
    return best


def find_cycle(table):
    state = {}

    def visit(f, trail):
        state[f] = "open"
        for d in sorted(table.get(f, ())):
            if state.get(d) == "open":
                return trail + [f, d]
            if d not in state:
                found = visit(d, trail + [f])
                if found:
                    return found
        state[f] = "done"
        return None

    for f in sorted(table):
        if f not in state:
            found = visit(f, [])
            if found:
                return found
    return None


def main():
    source_dir, links_file = sys.argv[1], sys.argv[2]
    here = os.path.dirname(os.path.abspath(__file__))
    table = read_table(sys.argv[3] if len(sys.argv) > 3 else os.path.join(here, "layers.txt"))
    findings = []

    for f, deps in table.items():
        for d in deps:
            if d not in table:
                findings.append(f"layers.txt: {f} may include {d}, which is not in the table")
    cycle = find_cycle(table)
    if cycle:
        findings.append("layers.txt: a cycle: " + " -> ".join(cycle))

    include = re.compile(r'^\s*#\s*include\s+"([^"]+)"')
    included = {f: set() for f in table}
    for root, dirs, files in os.walk(source_dir):
        rel_root = os.path.relpath(root, source_dir).replace(os.sep, "/")
        top = rel_root.split("/")[0]
        if rel_root != "." and (top in ("build", "tests", "bench") or top.startswith(".")):
            dirs[:] = []
            continue
        for name in files:
            if not name.endswith((".h", ".cpp", ".c", ".inc")):
                continue
            rel = name if rel_root == "." else rel_root + "/" + name
            owner = folder_of(rel, table)
            if owner is None:
                if "/" in rel:
                    findings.append(f"{rel}: its folder is not in tools/layers.txt")
                continue
            for n, line in enumerate(open(os.path.join(root, name), errors="replace"), 1):
                m = include.match(line)
                if not m or "/" not in m.group(1):
                    continue
                target = folder_of(m.group(1), table)
                if target is None:
                    top_inc = m.group(1).split("/")[0]
                    if os.path.isdir(os.path.join(source_dir, top_inc)):
                        findings.append(f"{rel}:{n}: includes {m.group(1)} of a folder outside the table")
                    continue
                if target == owner:
                    continue
                included[owner].add(target)
                if target not in table[owner]:
                    findings.append(f"{rel}:{n}: {owner} includes {m.group(1)}, "
                                    f"but {owner} may include only: "
                                    f"{' '.join(sorted(table[owner])) or 'nothing'}")

    # Links: folder -> its targets and what they link.
    target_folder, target_links = {}, {}
    for line in open(links_file):
        parts = line.split()
        if len(parts) < 2 or line.startswith(" "):
            continue
        folder, target, links = parts[0], parts[1], parts[2:]
        owner = folder_of(folder, table)
        if owner is None:
            continue
        target_folder[target] = owner
        target_links[target] = links
    for f in table:
        libs = [t for t, o in target_folder.items() if o == f]
        if not libs:
            continue
        linked = set()
        for t in libs:
            for l in target_links[t]:
                lf = target_folder.get(l)
                if lf is None or lf == f:
                    continue
                linked.add(lf)
                if lf not in table[f]:
                    findings.append(f"CMake: {t} of {f} links {l} of {lf}, which {f} may not use")
        for d in sorted(included[f] - linked):
            findings.append(f"CMake: {f} includes headers of {d} but no library of {f} links one of {d}")

    for line in findings:
        print(line)
    if findings:
        print(f"{len(findings)} layering findings", file=sys.stderr)
        return 1
    print(f"layers hold: {len(table)} folders, includes and links as tools/layers.txt allows")
    return 0


if __name__ == "__main__":
    sys.exit(main())
