#!/usr/bin/env python3
"""Builds the module that docs/writing-a-block.md writes and runs its scenario.

Every fenced block whose info string is "cpp FILE" or "yaml FILE" is part of
FILE, in the page's order. The C++ file is compiled into a plug-in module
with the given compiler against the source tree's headers and the engine
library; the player must list its block and run the scenario with exit 0.

Usage: guide_snippets.py GUIDE WORKDIR PLAYER ENGINE_LIBRARY SOURCE_DIR CXX [FLAGS]
"""
import os
import re
import shlex
import subprocess
import sys

FENCE = re.compile(r"^```(\w+) (\S+)\s*$")


def files_of(guide):
    """FILE -> text, from the fenced blocks named for a file."""
    files, current = {}, None
    with open(guide, encoding="utf-8") as page:
        for line in page:
            if current is None:
                match = FENCE.match(line)
                if match:
                    current = match.group(2)
                    files.setdefault(current, "")
                continue
            if line.startswith("```"):
                current = None
                continue
            files[current] += line
    return files


def run(command, **kwargs):
    result = subprocess.run(command, capture_output=True, text=True, check=False, **kwargs)
    if result.returncode != 0:
        sys.exit(f"guide: {' '.join(command)} exited {result.returncode}\n"
                 f"{result.stdout}{result.stderr}")
    return result.stdout


def main():
    guide, work, player, engine, source, cxx = sys.argv[1:7]
    flags = shlex.split(sys.argv[7]) if len(sys.argv) > 7 else []
    files = files_of(guide)
    sources = [name for name in files if name.endswith(".cpp")]
    scenarios = [name for name in files if name.endswith(".yaml")]
    if len(sources) != 1 or not scenarios:
        sys.exit(f"guide: expected one C++ file and a scenario, found {sorted(files)}")
    os.makedirs(work, exist_ok=True)
    for name, text in files.items():
        with open(os.path.join(work, name), "w", encoding="utf-8") as out:
            out.write(text)
    module = os.path.join(work, "lib" + sources[0][:-len(".cpp")] + ".so")
    run([cxx, "-std=c++17", "-Wall", "-Wextra", "-Werror", "-shared", "-fPIC",
         "-fvisibility=hidden", *flags, "-I" + source, os.path.join(work, sources[0]),
         engine, "-Wl,-rpath," + os.path.dirname(engine), "-o", module])
    listing = run([player, "--list", module])
    if "Hold Timer" not in listing:
        sys.exit("guide: the module's listing names no Hold Timer\n" + listing)
    for scenario in scenarios:
        run([player, module, os.path.join(work, scenario)])
    print(f"guide: {sources[0]} built and {', '.join(scenarios)} passed")


if __name__ == "__main__":
    main()
