#!/usr/bin/env python3
"""The include graph of the source folders runs one way.

Reads the #include "folder/name.h" lines of every C++ file of every folder
(a folder that does not exist is skipped) and fails, naming the file and the
line, on an include of a folder that the table below does not allow. The
arrows:

    exchange -> app -> (editor, report, browse, picker, form, screen, memo, index, vfile,
            table) -> runtime -> platform

Within the middle group, the allowed edges are spelled out below: screen and
form reach the data engine only through runtime/services.h (no screen or form
file includes a table header), the table engine reaches the index engine, the
memo store and the virtual files only through its hooks, and the folders
written on top of the engine (picker, browse, editor, report) use any of the
engine and screen folders. Tests (a folder's tests/ subfolder) may also use
the shared scaffolding in testing/ and the folders their subject is tested
with, so only the library sources are held to the graph; the scaffolding
itself uses only the platform and the runtime. Outside platform/ no library
source includes a curses, termios or POSIX file header.

Usage: include_graph.py SOURCE_ROOT [--self-test]
"""
import os
import re
import sys

ENGINE = {"table", "index", "memo", "vfile", "screen", "form", "runtime", "platform"}
UPPER = ENGINE | {"picker", "browse", "editor", "report"}

# folder -> the folders its library sources may include (itself always).
ALLOWED = {
    "platform": set(),
    "runtime": {"platform"},
    "testing": {"runtime", "platform"},
    "table": {"runtime", "platform"},
    "index": {"table", "runtime", "platform"},
    "vfile": {"table", "runtime", "platform"},
    # The memo store installs the table engine's memo hooks; showing a memo
    # on the screen (DisplayMemo) is the editor's.
    "memo": {"table", "runtime", "platform"},
    "screen": {"runtime", "platform"},
    "form": {"screen", "runtime", "platform"},
    "picker": ENGINE,
    "browse": ENGINE,
    "report": ENGINE,
    "editor": ENGINE | {"picker"},
    "app": UPPER,
    # The command line's export and import run on the cataloger's article
    # layout and lookups.
    "exchange": UPPER | {"app"},
    "bench": UPPER | {"app"},
}

# Files whose edges go past their folder's: the program's entry, compiled
# into the executable and not into the app library, dispatches between the
# command line and the full screen.
EXTRA = {"app/main.cpp": {"exchange"}}

SYSTEM_ONLY_IN_PLATFORM = re.compile(
    r"#\s*include\s*<(n?curses(w/)?[a-z_]*\.h|term\.h|termios\.h|unistd\.h|fcntl\.h|dirent\.h|sys/[a-z_]+\.h)>")
PROJECT_INCLUDE = re.compile(r'#\s*include\s*"([a-z_]+)/[^"]+"')


def sources(root, folder):
    top = os.path.join(root, folder)
    for dirpath, dirnames, filenames in os.walk(top):
        dirnames[:] = [d for d in dirnames if d not in ("tests", "demo")]
        for f in sorted(filenames):
            if f.endswith((".h", ".cpp")) and not f.endswith("_test.cpp"):
                yield os.path.join(dirpath, f)


def problems_of(root):
    found = []
    for folder, allowed in sorted(ALLOWED.items()):
        if not os.path.isdir(os.path.join(root, folder)):
            continue  # not written yet
        for path in sources(root, folder):
            rel = os.path.relpath(path, root)
            with open(path, encoding="utf-8", errors="replace") as f:
                for number, line in enumerate(f, 1):
                    m = PROJECT_INCLUDE.match(line.strip())
                    if (m and m.group(1) != folder and m.group(1) not in allowed
                            and m.group(1) not in EXTRA.get(rel, ())):
                        found.append("%s:%d: %s includes %s/, against the arrow" % (rel, number, folder, m.group(1)))
                    if folder != "platform" and SYSTEM_ONLY_IN_PLATFORM.match(line.strip()):
                        found.append("%s:%d: %s outside platform/" % (rel, number, line.strip()))
    return found


def self_test():
    """The check fails on an edge against the arrow and passes without it."""
    import tempfile
    with tempfile.TemporaryDirectory() as root:
        os.makedirs(os.path.join(root, "screen"))
        os.makedirs(os.path.join(root, "screen", "tests"))
        os.makedirs(os.path.join(root, "table"))
        with open(os.path.join(root, "screen", "ok.cpp"), "w") as f:
            f.write('#include "screen/x.h"\n#include "runtime/services.h"\n')
        with open(os.path.join(root, "screen", "tests", "t_test.cpp"), "w") as f:
            f.write('#include "table/table.h"\n')  # tests are not held to it
        assert problems_of(root) == [], problems_of(root)
        with open(os.path.join(root, "screen", "bad.cpp"), "w") as f:
            f.write('// a comment\n#include "table/hooks.h"\n')
        with open(os.path.join(root, "table", "posix.cpp"), "w") as f:
            f.write('#include <unistd.h>\n')
        os.makedirs(os.path.join(root, "memo"))
        with open(os.path.join(root, "memo", "show.cpp"), "w") as f:
            f.write('#include "memo/memo.h"\n#include "screen/windows.h"\n')
        got = problems_of(root)
        want = ["memo/show.cpp:2: memo includes screen/, against the arrow",
                "screen/bad.cpp:2: screen includes table/, against the arrow",
                "table/posix.cpp:1: #include <unistd.h> outside platform/"]
        assert got == want, got
    print("self-test: 1 passed, 0 failed")


def main(argv):
    if len(argv) < 2:
        print(__doc__)
        return 2
    if "--self-test" in argv:
        self_test()
        return 0
    found = problems_of(argv[1])
    for p in found:
        print(p)
    if found:
        print("%d include edges against the arrow" % len(found))
        return 1
    print("include graph: every edge runs with the arrow")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
