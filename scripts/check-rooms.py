#!/usr/bin/env python3
"""Fails when a room includes a header or links a target that its row below does not allow.

Usage: check-rooms.py [repository root]

A room is a directory; a file belongs to the room with the longest matching directory. Every
project header prefix (a directory under some `include/`) is denied unless the room lists it;
a quoted include that names a file beside the includer must stay inside the room. GTK, WebKit and
the libraries under them are denied everywhere but where `toolkit` says, and libcurl's header
outside the sign-in library's sources. Every word of a
`target_link_libraries` line must match one of the room's link patterns.
"""

import fnmatch
import os
import re
import sys
from pathlib import Path

TOOLKIT = re.compile(r"^(gtk|gdk|gdk-pixbuf|webkit2|webkitdom|JavaScriptCore|jsc|libsoup|cairo)(/|\.h|$)")
# libcurl is opened on the first request (net_curl.hpp), so its header stays inside the sign-in library's
# sources: a caller that saw it could come to link it at start-up.
RUN_TIME_LOADED = re.compile(r"^curl/")
RUN_TIME_LOADED_DIRS = ["desktop-shell/shared-signin/src"]
TESTING = ["GTest::*", "vandik_test_support"]

# room: (project header prefixes it may include, link patterns, directories where the toolkit is allowed)
ROOMS = {
    "tests/support": ({"test_support"}, ["vandik_test_support"], []),
    "src/base": ({"vandik_base", "test_support"}, ["vandik_base", "PkgConfig::BASE_*", *TESTING], []),
    "desktop-shell/shared-signin": (
        {"shared_signin", "vandik_base", "test_support"},
        ["shared_signin", "shared_signin_fuzzed", "PkgConfig::SIGNIN_*",
         "vandik_base", "${CMAKE_DL_LIBS}", *TESTING],
        []),
    "src/url": ({"weburl", "test_support"}, ["weburl", "PkgConfig::WEBURL_ICU", "nlohmann_json::nlohmann_json", *TESTING], []),
    "src/shell/runtime": ({"shell_runtime", "test_support"}, ["vandik_runtime", "Threads::Threads", *TESTING], []),
    "src/shell/appcontext": (
        {"shell_appcontext", "weburl", "test_support"},
        ["vandik_appcontext", "weburl", "PkgConfig::APPCONTEXT_*", *TESTING],
        []),
    "src/shell": (
        {"shell", "shell_appcontext", "shell_runtime", "weburl", "test_support"},
        ["vandik_shell", "vandik_shell_core", "vandik_appcontext", "vandik_runtime", "weburl", "PkgConfig::SHELL_*",
         *TESTING],
        # The implementation, and the window tests that drive a real web view beside it.
        ["src/shell/src", "src/shell/tests/window"]),
    "config": (
        {"vandik_config", "shell_appcontext", "weburl", "test_support"},
        ["vandik_config", "vandik_appcontext", "PkgConfig::CONFIG_*", *TESTING],
        []),
    "src/signin": (
        {"vandik_signin", "vandik_base", "shared_signin", "shell", "shell_appcontext", "shell_runtime", "vandik_core",
         "vandik_config", "weburl"},
        ["vandik_signin*", "vandik_base", "shared_signin", "vandik_shell", "vandik_runtime", "vandik_main_core", "vandik_config", "weburl",
         *TESTING],
        []),
    "src/main/core": (
        {"vandik_core", "vandik_base", "vandik_config", "shell_appcontext", "shared_signin", "weburl", "test_support"},
        ["vandik_main_core", "vandik_base", "vandik_config", "vandik_appcontext", "shared_signin", "weburl", "PkgConfig::*", *TESTING],
        []),
    "src/main": (
        {"vandik_core", "vandik_config", "vandik_signin", "shell", "shell_appcontext", "shell_runtime",
         "shared_signin", "weburl", "test_support"},
        ["vandik-teralune", "vandik_teralune_gui", "vandik_gui_commands", "vandik_main_core", "vandik_signin*",
         "vandik_shell", "vandik_runtime", "vandik_config", "shared_signin", "weburl", "PkgConfig::*",
         "${CMAKE_DL_LIBS}", *TESTING],
        []),
    # Benchmarks measure the product beside bare programs, which use the toolkit directly.
    "bench": (
        {"shared_signin", "shell_runtime", "weburl", "vandik_core"},
        ["bench_*", "shared_signin", "vandik_runtime", "vandik_main_core", "weburl", "nlohmann_json::nlohmann_json",
         "PkgConfig::BENCH_*"],
        ["bench"]),
}

# Targets that must stay free of the window layer: the executable loads it only after its flag scan.
NO_WINDOW_LAYER = {"vandik-teralune", "vandik_signin_cli", "vandik_main_core"}
WINDOW_LAYER = {"vandik_shell", "vandik_teralune_gui", "vandik_gui_commands", "PkgConfig::SHELL_DEPS"}

SOURCES = {".cpp", ".hpp", ".h", ".cc", ".in"}
INCLUDE = re.compile(r'^\s*#\s*include\s*([<"])([^>"]+)[>"]', re.M)
LINK = re.compile(r"target_link_libraries\s*\(([^)]*)\)", re.S)


def room_of(rel):
    best = None
    for room in ROOMS:
        if rel == room or rel.startswith(room + "/"):
            if best is None or len(room) > len(best):
                best = room
    return best


def under(rel, dirs):
    return any(rel == d or rel.startswith(d + "/") for d in dirs)


def project_prefixes(root):
    prefixes = set()
    for dirpath, dirnames, _ in os.walk(root):
        dirnames[:] = [d for d in dirnames if not d.startswith((".", "build"))]
        if os.path.basename(dirpath) == "include":
            prefixes.update(dirnames)
    return prefixes


def check_includes(root, rel, text, prefixes, faults):
    room = room_of(rel)
    allowed, _, toolkit_dirs = ROOMS[room]
    for match in INCLUDE.finditer(text):
        quote, name = match.groups()
        line = text.count("\n", 0, match.start()) + 1
        where = f"{rel}:{line}: #include {quote}{name}{'>' if quote == '<' else quote}"
        first = name.split("/", 1)[0]
        if RUN_TIME_LOADED.match(name):
            if not under(rel, RUN_TIME_LOADED_DIRS):
                faults.append(f"{where}: libcurl is loaded at run time; only the sign-in library's sources include it")
            continue
        if TOOLKIT.match(name):
            if not under(rel, toolkit_dirs):
                faults.append(f"{where}: GTK and WebKit belong to the window layer's implementation")
            continue
        if quote == '"':
            beside = (root / rel).parent / name
            if beside.exists():
                target = os.path.relpath(beside.resolve(), root.resolve())
                if room_of(target) != room:
                    faults.append(f"{where}: reaches into {room_of(target) or target}")
                continue
        if "/" in name and first in prefixes and first not in allowed:
            faults.append(f"{where}: {room} may not see {first}/")


def check_links(rel, text, faults):
    _, patterns, _ = ROOMS[room_of(rel)]
    for match in LINK.finditer(text):
        words = match.group(1).split()
        if not words:
            continue
        target, libraries = words[0], [w for w in words[1:] if w not in ("PRIVATE", "PUBLIC", "INTERFACE")]
        line = text.count("\n", 0, match.start()) + 1
        for library in libraries:
            if target in NO_WINDOW_LAYER and library in WINDOW_LAYER:
                faults.append(f"{rel}:{line}: {target} links {library}, and must stay free of the window layer")
            elif not any(fnmatch.fnmatchcase(library, p) for p in patterns):
                faults.append(f"{rel}:{line}: {target} links {library}, which {room_of(rel)} may not")


def main():
    root = Path(sys.argv[1] if len(sys.argv) > 1 else Path(__file__).resolve().parent.parent)
    prefixes = project_prefixes(root)
    faults = []
    for room in ROOMS:
        for path in sorted((root / room).rglob("*")):
            rel = path.relative_to(root).as_posix()
            if not path.is_file() or room_of(rel) != room or "/build" in "/" + rel:
                continue
            if path.suffix in SOURCES:
                check_includes(root, rel, path.read_text(errors="replace"), prefixes, faults)
            elif path.name == "CMakeLists.txt":
                check_links(rel, path.read_text(errors="replace"), faults)
    for fault in faults:
        print(f"rooms: {fault}")
    if faults:
        return 1
    print("rooms: every include and link line stays in its room")
    return 0


if __name__ == "__main__":
    sys.exit(main())
