#!/usr/bin/python3
"""Every C++ file of the repository as .clang-format (at the root) has it.

    check_format.py <repository> <clang-format>

Exit status 1, naming each file that clang-format would change and the
command that formats it, when any would change.
"""

import os
import subprocess
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from check_layers import source_files  # noqa: E402  the same files, the same way


def main():
    if len(sys.argv) != 3:
        print(__doc__.strip(), file=sys.stderr)
        return 2
    root, tool = os.path.abspath(sys.argv[1]), sys.argv[2]
    version = subprocess.run([tool, "--version"], capture_output=True, text=True).stdout
    if "version 14." not in version:
        print(f"{tool} is not clang-format 14, which the tree is formatted with: {version.strip()}")
        return 1
    files = list(source_files(root))
    unformatted = []
    for start in range(0, len(files), 50):
        batch = files[start:start + 50]
        result = subprocess.run([tool, "--style=file", "--dry-run", "-Werror", *batch], cwd=root,
                                capture_output=True, text=True)
        if result.returncode != 0:
            # One file at a time, to name the ones that would change.
            for path in batch:
                if subprocess.run([tool, "--style=file", "--dry-run", "-Werror", path], cwd=root,
                                  capture_output=True).returncode != 0:
                    unformatted.append(path)
    for path in unformatted:
        print(f"{path}: not formatted as .clang-format says")
    if unformatted:
        print(f"{len(unformatted)} of {len(files)} files; format them with:\n"
              f"  cd {root} && {tool} -i {' '.join(unformatted)}")
        return 1
    print(f"{len(files)} files formatted as .clang-format says")
    return 0


if __name__ == "__main__":
    sys.exit(main())
