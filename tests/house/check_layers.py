#!/usr/bin/python3
"""The layers, checked: every #include "..." of the sources and every link
between the build's own targets must follow the table below.

    check_layers.py <repository> [<links file written by CMake>]

A folder may use its own files and those of the folders it builds on,
directly or further down. Tests mirror the sources: tests/<folder> may use
<folder> (and what it builds on) and the fixtures in tests/support.
Includes are written from the repository root ("platform/comm/port.h").
Exit status 1, with one line per fault naming the file, the line and the
edge, when anything goes against the table.
"""

import os
import re
import sys

# Each folder of the program and the folders it builds on, bottom up. The
# CMake targets link the same graph.
LAYERS = {
    "platform/base": [],
    "platform/files": ["platform/base"],
    "platform/comm": ["platform/files"],
    "platform/sockets": ["platform/base"],
    "platform/devices": ["platform/base"],
    "platform/widgets": ["platform/files"],
    "serial": ["platform/comm"],
    "net": ["platform/sockets"],
    "session": ["serial", "net"],
    "transfer": ["session"],
    "terminal/core": ["session", "platform/files"],
    "terminal/view": ["terminal/core"],
    "terminal/window": ["terminal/view", "platform/widgets", "transfer"],
    "plot": ["terminal/core", "platform/widgets"],
    "connect": ["session", "platform/widgets", "platform/devices"],
    "windows": ["platform/widgets"],
    "merged": ["terminal/view", "platform/widgets"],
    "app": ["terminal/window", "plot", "connect", "windows", "merged"],
}

# Tests and benchmarks that do not mirror one source folder. Their use of
# tests/support does not reach through to what the fixtures use.
OTHERS = {
    "tests/support": ["app"],  # fixtures for every layer
    # The program only as a process of its own; the test process raises its
    # own limit of open files for crowds of clients.
    "tests/e2e": ["tests/support", "platform/base"],
    "tests/fuzz": ["terminal/core", "platform/comm"],
    # The plot beside the real main window, fed by a pty.
    "tests/plot": ["app", "tests/support"],
    # The merged view beside the real main windows, fed by ptys and TCP peers.
    "tests/merged": ["app", "tests/support"],
    "bench/find": ["app", "tests/support"],
    "bench/serial": ["serial", "tests/support"],
    "bench/terminal": ["app", "tests/support"],
    "bench/flood": ["tests/support"],  # the program only as a process of its own
    "bench/send": ["app", "tests/support"],
    "bench/transfer": ["transfer", "tests/support"],
    "bench/plot": ["plot", "tests/support"],
}

SOURCE_SUFFIXES = (".h", ".hpp", ".c", ".cpp")
INCLUDE = re.compile(r'^\s*#\s*include\s*"([^"]+)"')


def uses(folder):
    """The folders a folder may use directly, or None when it has no place."""
    if folder in LAYERS:
        return LAYERS[folder]
    if folder in OTHERS:
        return OTHERS[folder]
    if folder.startswith("tests/") and folder[len("tests/"):] in LAYERS:
        return [folder[len("tests/"):], "tests/support"]
    return None


def reachable(folder):
    """Every folder whose files a file of folder may use, itself included."""
    found = {folder}
    todo = list(uses(folder) or [])
    while todo:
        other = todo.pop()
        if other in found:
            continue
        found.add(other)
        # Through the program's layers only: a test reaches the fixtures'
        # headers, not everything the fixtures use.
        if other in LAYERS:
            todo.extend(LAYERS[other])
    return found


def folder_of(path, folders):
    """The table's folder that holds path (the longest that matches)."""
    best = None
    for folder in folders:
        if path.startswith(folder + "/") and (best is None or len(folder) > len(best)):
            best = folder
    return best


def table_folders(root):
    """The table's folders, and every folder of tests/ that mirrors one."""
    folders = set(LAYERS) | set(OTHERS)
    folders |= {"tests/" + f for f in LAYERS if os.path.isdir(os.path.join(root, "tests", f))}
    return folders


def source_files(root):
    for top, dirs, files in os.walk(root):
        # Hidden folders and build trees are not sources.
        dirs[:] = sorted(
            d
            for d in dirs
            if not d.startswith(".")
            and not os.path.exists(os.path.join(top, d, "CMakeCache.txt"))
            and not (top == root and d.startswith("build"))
        )
        for name in sorted(files):
            if name.endswith(SOURCE_SUFFIXES):
                yield os.path.relpath(os.path.join(top, name), root)


def check_includes(root, folders):
    faults = []
    for path in source_files(root):
        folder = folder_of(path, folders)
        if folder is None:
            faults.append(f"{path}: its folder has no place in the table of layers "
                          f"(tests/house/check_layers.py): add it there")
            continue
        allowed = reachable(folder)
        with open(os.path.join(root, path), encoding="utf-8", errors="replace") as f:
            for number, line in enumerate(f, 1):
                match = INCLUDE.match(line)
                if not match:
                    continue
                included = match.group(1)
                if not os.path.exists(os.path.join(root, included)):
                    if os.path.exists(os.path.join(root, os.path.dirname(path), included)):
                        faults.append(f"{path}:{number}: #include \"{included}\": write it from "
                                      f"the repository root")
                    continue  # generated by the build (a .moc file)
                target = folder_of(included, folders)
                if target not in allowed:
                    faults.append(f"{path}:{number}: #include \"{included}\" goes against the "
                                  f"layers: {folder} -> {target} is not an edge of the table "
                                  f"({folder} may use: {', '.join(sorted(allowed))})")
    return faults


def check_links(links, root, folders):
    """Each line of links: target, its folder, a target it links, that one's folder."""
    faults = []
    with open(links, encoding="utf-8") as f:
        for line in f:
            target, source, linked, linked_source = line.rstrip("\n").split("\t")
            folder = folder_of(source + "/", folders) or source
            other = folder_of(linked_source + "/", folders) or linked_source
            if uses(folder) is None:
                faults.append(f"{source}/CMakeLists.txt: {target}: its folder has no place in "
                              f"the table of layers (tests/house/check_layers.py)")
            elif other not in reachable(folder):
                faults.append(f"{source}/CMakeLists.txt: {target} links {linked}, against the "
                              f"layers: {folder} -> {other} is not an edge of the table")
    return faults


def main():
    if len(sys.argv) not in (2, 3):
        print(__doc__.strip(), file=sys.stderr)
        return 2
    root = os.path.abspath(sys.argv[1])
    folders = table_folders(root)
    for folder, below in list(LAYERS.items()) + list(OTHERS.items()):
        for other in below:
            if other not in folders:
                print(f"the table names {other} under {folder}, which it does not list")
                return 1
    faults = check_includes(root, folders)
    if len(sys.argv) == 3:
        faults += check_links(sys.argv[2], root, folders)
    for fault in faults:
        print(fault)
    if faults:
        print(f"{len(faults)} against the layers; the table is in tests/house/check_layers.py")
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
