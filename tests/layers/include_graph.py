#!/usr/bin/env python3
"""The include graph of the source folders runs one way, and files are reached
only through the platform layer.

Reads every #include of a project header, spelled "folder/name.h" or
<folder/name.h> (the source root is a public include path, so both reach the
same file), of every C++ file of every folder (a folder that does not exist is
skipped), and fails, naming the file and the line, on an include of a folder
that the tables below do not allow. The arrows:

    exchange -> app -> (editor, report, browse, picker, form, screen, memo,
                        index, vfile, table) -> runtime -> platform

Within the middle group, the allowed edges are spelled out below: screen and
form reach the data engine only through runtime/services.h (no screen or form
file includes a table header), the table engine reaches the index engine, the
memo store and the virtual files only through its hooks, and the folders
written on top of the engine (picker, browse, editor, report) use any of the
engine and screen folders. exchange (the command line's import and export)
stands beside app and uses what app may use, and app; only the program's entry
(app/main.cpp, compiled into the executable) includes exchange. The tools
(tools/) are written on the engine and screen folders.

Files: outside platform/ no source of the product (every folder but the test
scaffolding and the benchmarks) includes <fstream>, <filesystem>, a curses,
termios or POSIX file header (<fcntl.h>, <unistd.h>, <dirent.h>, <sys/*.h>),
names the standard streams on files or std::filesystem, or calls a <cstdio>
file function (fopen, freopen, tmpfile, remove, rename, ...): every file the
product opens, reads, writes, renames or lists goes through pc:: (platform/).

Tests: a folder's tests (its tests/ subfolder) may include the folder itself,
what the folder's sources may include, the shared scaffolding (testing/) and
the folders the subject is tested with (TESTED_WITH), and the fixtures of
those folders' tests (the editor's tests start from the memo store's); no
library source includes a fixture. The scaffolding
(testing/) starts and draws on the engine and screen folders. Tests, the
scaffolding, the fuzz targets (tests/fuzz) and the benchmarks may use the
standard library's files and POSIX process headers (they prepare and inspect
files from outside, and run children), but no curses or termios header.

Violations in folders that are being moved or rewritten are listed in PENDING:
they are reported, without failing the check, until they are mended.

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
    "tools": UPPER,
    # Test scaffolding and benchmarks (held to the test rules for files).
    "testing": ENGINE,
    "bench": UPPER | {"app"},
    "tests": UPPER | {"testing"},  # the fuzz targets
}
# Single files allowed more than their folder: the program's entry dispatches
# to the full screen and to the command line's import and export.
FILE_ALLOWED = {"app/main.cpp": {"exchange"}}
# Folders whose tests drive the subject together with further folders.
TESTED_WITH = {
    # The progress window and the window stack are tested with the table
    # engine reading records (its hooks call the screen's spinner).
    "screen": {"table"},
}
# Folders held to the test rules for files in all their sources.
TEST_FOLDERS = {"testing", "bench", "tests"}
PROJECT = set(ALLOWED) | {"exchange"}

# Known violations (path, message tail) reported without failing, while the
# folder holding them is being moved or rewritten.
PENDING = set()

INCLUDE = re.compile(r'#\s*include\s*([<"])([^">]+)[">]')
TERMINAL_HEADER = re.compile(r"(n?curses(w/)?[a-z_]*\.h|term\.h|termios\.h)$")
FILE_HEADER = re.compile(r"(fstream|filesystem|fcntl\.h|unistd\.h|dirent\.h|sys/[a-z_]+\.h)$")
# Calls of the C library's file functions; not a member or another
# namespace's function of that name.
FILE_CALL = re.compile(
    r"(?<![\w.>:])(?:std::|::)?(fopen|freopen|fdopen|tmpfile|tmpnam|popen|opendir|mkstemp|mkdtemp|realpath|rename|remove)\s*\(")
FILE_NAME = re.compile(r"\bstd::(ifstream|ofstream|fstream|filesystem)\b")
STRING = re.compile(r'"(\\.|[^"\\])*"' + r"|'(\\.|[^'\\])*'")


def folder_files(root, folder):
    """(path, is_test) of every C++ file of folder, tests/ subfolders too."""
    top = os.path.join(root, folder)
    for dirpath, dirnames, filenames in os.walk(top):
        dirnames[:] = sorted(d for d in dirnames if d not in ("demo", "corpus"))
        rel = os.path.relpath(dirpath, top).split(os.sep)
        is_test = folder in TEST_FOLDERS or "tests" in rel
        for f in sorted(filenames):
            if f.endswith((".h", ".cpp", ".hpp", ".cc")):
                yield os.path.join(dirpath, f), is_test


def code_of(line):
    """The line without string literals and without a // comment."""
    line = STRING.sub('""', line)
    cut = line.find("//")
    return line if cut < 0 else line[:cut]


def argument_count(code, m):
    """Arguments of the call whose "(" ends m (top-level commas + 1; 0 for
    none). A call that goes on on the next line counts as one argument more
    than it shows."""
    depth, i, count, seen = 0, m.end(), 1, False
    while i < len(code):
        c = code[i]
        if c in "([{":
            depth += 1
        elif c in ")]}":
            if depth == 0:
                return count if seen else 0
            depth -= 1
        elif c == "," and depth == 0:
            count += 1
        elif not c.isspace():
            seen = True
        i += 1
    return count + 1


# The C library's remove takes the file's name, rename the two names
# (std::remove of <algorithm> takes three, a routine of one's own may take none).
ARGUMENTS = {"remove": 1, "rename": 2}


def problems_of(root):
    found = []
    for folder, allowed in sorted(ALLOWED.items()):
        if not os.path.isdir(os.path.join(root, folder)):
            continue  # not written yet
        for path, is_test in folder_files(root, folder):
            rel = os.path.relpath(path, root).replace(os.sep, "/")
            may = {folder} | allowed | FILE_ALLOWED.get(rel, set())
            if is_test and folder not in TEST_FOLDERS:
                may |= {"testing"} | TESTED_WITH.get(folder, set())
            in_comment = False
            with open(path, encoding="utf-8", errors="replace") as f:
                for number, line in enumerate(f, 1):
                    text = line.strip()
                    if in_comment:
                        if "*/" not in text:
                            continue
                        text = text[text.index("*/") + 2:]
                        in_comment = False
                    if text.startswith("/*") and "*/" not in text:
                        in_comment = True
                        continue
                    where = "%s:%d: " % (rel, number)
                    m = INCLUDE.match(text)
                    if m:
                        name = m.group(2)
                        top = name.split("/")[0] if "/" in name else None
                        if top in PROJECT:
                            if top not in may:
                                found.append(where + "%s includes %s/, against the arrow" % (folder, top))
                            elif "/tests/" in name and not is_test:
                                found.append(where + "includes %s, a test fixture" % name)
                        elif folder != "platform" and m.group(1) == "<":
                            if TERMINAL_HEADER.match(name) or (not is_test and FILE_HEADER.match(name)):
                                found.append(where + "#include <%s> outside platform/" % name)
                        continue
                    if folder == "platform" or is_test:
                        continue
                    code = code_of(text)
                    for call in FILE_CALL.finditer(code):
                        want = ARGUMENTS.get(call.group(1))
                        if want is not None and argument_count(code, call) != want:
                            continue
                        found.append(where + "%s() outside platform/" % call.group(1))
                    for name in FILE_NAME.finditer(code):
                        found.append(where + "std::%s outside platform/" % name.group(1))
    return found


def split_pending(found):
    pending = [p for p in found if (p.split(":")[0], p.split(": ", 1)[1]) in PENDING]
    return [p for p in found if p not in pending], pending


def self_test():
    """Each rule fails on a tree that breaks it and passes without it."""
    import shutil
    import tempfile

    def tree(files):
        root = tempfile.mkdtemp(prefix="include_graph_")
        for name, text in files.items():
            os.makedirs(os.path.dirname(os.path.join(root, name)), exist_ok=True)
            with open(os.path.join(root, name), "w") as f:
                f.write(text)
        return root

    # A tree that keeps every rule, with each kind of edge the rules allow.
    good = {
        "platform/files_posix.cpp": "#include <fcntl.h>\n#include <unistd.h>\n#include <fstream>\n",
        "runtime/x.cpp": '#include "platform/files.h"\n#include <cstdio>\nint f() { return std::snprintf(0, 0, "x"); }\n',
        "table/t.cpp": ('#include <table/t.h>\n#include <algorithm>\n'
                        "void g(std::vector<int>& v) { v.erase(std::remove(v.begin(), v.end(), 1), v.end()); }\n"
                        '// std::remove("old") would be wrong here\nconst char* k = "fopen(";\n'
                        "void h() { pc::FileRename(a, b); files.remove(x); remove(); }\n"),
        "table/tests/fixture.h": '#include <fstream>\n#include "table/tests/other.h"\n',
        "editor/tests/memo_test.cpp": '#include "memo/tests/memo_fixture.h"\n',
        "table/tests/t_test.cpp": ('#include "table/tests/fixture.h"\n#include "testing/scratch.h"\n'
                                   '#include <sys/wait.h>\nvoid f() { std::remove("X.DBF"); }\n'),
        "screen/ok.cpp": '#include "screen/x.h"\n#include "runtime/services.h"\n',
        "screen/tests/progress_test.cpp": '#include "table/hooks.h"\n',  # tested with the table engine
        "app/main.cpp": '#include "exchange/exchange.h"\n#include "app/cataloger.h"\n',
        "exchange/export.cpp": '#include "app/state.h"\n#include "table/table.h"\n',
        "tools/rptc.cpp": '#include "report/report_format.h"\n#include "platform/files.h"\n',
        "testing/grid.cpp": '#include "screen/screen.h"\n#include <filesystem>\n',
        "bench/b.cpp": '#include "app/state.h"\n#include <filesystem>\n',
    }
    cases = [
        # (what is added, the problems it must give)
        ({"table/bad.cpp": "#include <app/state.h>\n"}, ["table/bad.cpp:1: table includes app/, against the arrow"]),
        ({"table/bad.cpp": '// a comment\n#include "app/state.h"\n'},
         ["table/bad.cpp:2: table includes app/, against the arrow"]),
        ({"screen/bad.cpp": '#include "table/hooks.h"\n'}, ["screen/bad.cpp:1: screen includes table/, against the arrow"]),
        ({"memo/show.cpp": '#include "memo/memo.h"\n#include "screen/windows.h"\n'},
         ["memo/show.cpp:2: memo includes screen/, against the arrow"]),
        ({"table/bad.cpp": "#include <fstream>\n"}, ["table/bad.cpp:1: #include <fstream> outside platform/"]),
        ({"table/bad.cpp": "#include <filesystem>\n"}, ["table/bad.cpp:1: #include <filesystem> outside platform/"]),
        ({"table/posix.cpp": "#include <unistd.h>\n"}, ["table/posix.cpp:1: #include <unistd.h> outside platform/"]),
        ({"index/posix.cpp": "#include <fcntl.h>\n"}, ["index/posix.cpp:1: #include <fcntl.h> outside platform/"]),
        ({"memo/posix.cpp": "#include <sys/stat.h>\n"}, ["memo/posix.cpp:1: #include <sys/stat.h> outside platform/"]),
        ({"vfile/posix.cpp": "#include <dirent.h>\n"}, ["vfile/posix.cpp:1: #include <dirent.h> outside platform/"]),
        ({"table/bad.cpp": '#include <cstdio>\nvoid f() { FILE* f = std::fopen("A.DBF", "rb"); }\n'},
         ["table/bad.cpp:2: fopen() outside platform/"]),
        ({"report/bad.cpp": 'void f() { freopen("x", "w", stdout); }\n'}, ["report/bad.cpp:1: freopen() outside platform/"]),
        ({"editor/bad.cpp": "void f() { auto* t = std::tmpfile(); }\n"}, ["editor/bad.cpp:1: tmpfile() outside platform/"]),
        ({"app/bad.cpp": 'void f() { std::remove("A.BAK"); }\n'}, ["app/bad.cpp:1: remove() outside platform/"]),
        ({"app/bad.cpp": 'void f() { ::rename("A", "B"); }\n'}, ["app/bad.cpp:1: rename() outside platform/"]),
        ({"browse/bad.cpp": 'void f() { std::ifstream in("A"); }\n'}, ["browse/bad.cpp:1: std::ifstream outside platform/"]),
        ({"exchange/bad.cpp": "#include <fstream>\n"}, ["exchange/bad.cpp:1: #include <fstream> outside platform/"]),
        ({"tools/bad.cpp": "#include <fstream>\n"}, ["tools/bad.cpp:1: #include <fstream> outside platform/"]),
        ({"tools/bad.cpp": '#include "app/state.h"\n'}, ["tools/bad.cpp:1: tools includes app/, against the arrow"]),
        ({"app/view.cpp": '#include "exchange/exchange.h"\n'}, ["app/view.cpp:1: app includes exchange/, against the arrow"]),
        ({"table/tests/bad_test.cpp": '#include "app/state.h"\n'},
         ["table/tests/bad_test.cpp:1: table includes app/, against the arrow"]),
        ({"form/tests/bad_test.cpp": '#include "table/tests/table_fixture.h"\n'},
         ["form/tests/bad_test.cpp:1: form includes table/, against the arrow"]),
        ({"table/bad.cpp": '#include "table/tests/table_fixture.h"\n'},
         ["table/bad.cpp:1: includes table/tests/table_fixture.h, a test fixture"]),
        ({"table/tests/bad_test.cpp": "#include <ncurses.h>\n"},
         ["table/tests/bad_test.cpp:1: #include <ncurses.h> outside platform/"]),
        ({"testing/bad.cpp": '#include "app/state.h"\n'}, ["testing/bad.cpp:1: testing includes app/, against the arrow"]),
    ]
    passed = 0
    root = tree(good)
    try:
        assert problems_of(root) == [], problems_of(root)
        passed += 1
    finally:
        shutil.rmtree(root)
    for extra, want in cases:
        files = dict(good)
        files.update(extra)
        root = tree(files)
        try:
            got = problems_of(root)
            assert got == want, (extra, got)
            passed += 1
        finally:
            shutil.rmtree(root)
    # A pending violation is reported without failing.
    saved = set(PENDING)
    PENDING.clear()
    PENDING.add(("exchange/bad.cpp", "#include <fstream> outside platform/"))
    try:
        files = dict(good)
        files["exchange/bad.cpp"] = "#include <fstream>\n"
        root = tree(files)
        try:
            failing, pending = split_pending(problems_of(root))
            assert failing == [] and pending == ["exchange/bad.cpp:1: #include <fstream> outside platform/"], pending
            passed += 1
        finally:
            shutil.rmtree(root)
    finally:
        PENDING.clear()
        PENDING.update(saved)
    print("self-test: %d passed, 0 failed" % passed)


def main(argv):
    if len(argv) < 2:
        print(__doc__)
        return 2
    if "--self-test" in argv:
        self_test()
        return 0
    failing, pending = split_pending(problems_of(argv[1]))
    for p in pending:
        print("pending: " + p)
    for p in failing:
        print(p)
    if failing:
        print("%d include edges or file uses against the rules" % len(failing))
        return 1
    print("include graph: every edge runs with the arrow, files only through platform/")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
