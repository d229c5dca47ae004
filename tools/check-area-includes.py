#!/usr/bin/env python3
"""Checks every #include of the engine's sources against the area table.

The table (cmake/Areas.cmake) names each area, what it holds and the areas it
may include. An area may include itself, the areas it names and everything
those may include; its Tests/ folder may also include the Testing area and what
the table lists under TESTS_USE, with everything those may include. The table itself must have no circle.
Every include that breaks a rule is reported with its file, line and the rule,
and the check fails.

  check-area-includes.py --root DIR --table FILE [--stamp FILE]
"""

import argparse
import os
import re
import sys

SOURCE_TOPS = ("Runtime", "Platform", "Classes", "Tests", "Benchmarks", "Fuzz")
SOURCE_ENDINGS = (".h", ".hpp", ".inl", ".c", ".cc", ".cpp", ".mm")
INCLUDE = re.compile(r'^\s*#\s*include\s*"([^"]+)"')
# A CMake comment, a quoted argument, or a word or parenthesis.
TOKEN = re.compile(r'(#[^\n]*)|"([^"]*)"|([()]|[^\s()"#]+)')
TESTING_AREA = "Runtime/Testing"


def area_key(name):
    """A bare name is a folder under Runtime/; others are written as paths."""
    return name if "/" in name or name in SOURCE_TOPS else "Runtime/" + name


def declarations(text):
    """The argument lists of the table's vantu_declare_area calls, as words."""
    tokens = TOKEN.findall(text)
    calls, index = [], 0
    while index < len(tokens):
        comment, quoted, word = tokens[index]
        index += 1
        if word != "vantu_declare_area" or index >= len(tokens) or tokens[index][2] != "(":
            continue
        words, index = [], index + 1
        while index < len(tokens) and tokens[index][2] != ")":
            if not tokens[index][0]:
                words.append(tokens[index][1] if tokens[index][1] or not tokens[index][2] else tokens[index][2])
            index += 1
        calls.append(words)
    return calls


def read_table(path):
    areas = {}
    errors = []
    for words in declarations(open(path, encoding="utf-8").read()):
        if len(words) < 2:
            errors.append(f"{path}: an area needs a name and a description: {words!r}")
            continue
        name, lists = area_key(words[0]), {"USES": [], "TESTS_USE": []}
        current = None
        for word in words[2:]:
            if word in lists:
                current = word
            elif current is None:
                errors.append(f"{path}: area {name}: '{word}' is not under USES or TESTS_USE")
            else:
                lists[current].append(area_key(word))
        if name in areas:
            errors.append(f"{path}: area {name} is declared twice")
        areas[name] = {"uses": lists["USES"], "tests": lists["TESTS_USE"]}
    for name, area in areas.items():
        for used in area["uses"] + area["tests"]:
            if used not in areas:
                errors.append(f"{path}: area {name} uses {used}, which the table does not declare")
    return areas, errors


def closures(areas):
    """What each area may reach; a circle in the table is an error."""
    reach, errors, state = {}, [], {}

    def visit(name, trail):
        if state.get(name) == "done":
            return reach[name]
        if state.get(name) == "open":
            circle = trail[trail.index(name):] + [name]
            errors.append("the area table has a circle: " + " -> ".join(circle))
            return set()
        state[name] = "open"
        result = set()
        for used in areas[name]["uses"]:
            if used in areas:
                result.add(used)
                result |= visit(used, trail + [name])
        state[name] = "done"
        reach[name] = result
        return result

    for name in areas:
        visit(name, [])
    return reach, errors


def source_files(root):
    for top in SOURCE_TOPS:
        for folder, subfolders, files in os.walk(os.path.join(root, top)):
            # Test data folders hold fixtures, not sources of their area.
            tests = os.path.basename(folder) == "Tests"
            subfolders[:] = sorted(d for d in subfolders if not (tests and d == "Data"))
            for name in sorted(files):
                if name.endswith(SOURCE_ENDINGS):
                    yield os.path.relpath(os.path.join(folder, name), root)


def area_of(path, areas=()):
    parts = path.replace(os.sep, "/").split("/")
    # A folder inside a Runtime area may be declared as an area of its own.
    if parts[0] == "Runtime" and len(parts) > 3 and "/".join(parts[:3]) in areas:
        return "/".join(parts[:3])
    if parts[0] in ("Runtime", "Platform") and len(parts) > 2:
        return parts[0] + "/" + parts[1]
    return parts[0]


def check(root, table):
    areas, errors = read_table(table)
    reach, circle_errors = closures(areas)
    errors += circle_errors
    if errors:
        return errors
    table_name = os.path.relpath(table, root) if table.startswith(root) else table
    for path in source_files(root):
        source_area = area_of(path, areas)
        if source_area not in areas:
            errors.append(f"{path}: its area {source_area} is not in the area table ({table_name})")
            continue
        allowed = {source_area} | reach[source_area]
        in_tests = "/Tests/" in path.replace(os.sep, "/")
        if in_tests:
            allowed |= {TESTING_AREA} | reach[TESTING_AREA]
            for extra in areas[source_area]["tests"]:
                allowed |= {extra} | reach[extra]
        with open(os.path.join(root, path), encoding="utf-8", errors="replace") as handle:
            for number, line in enumerate(handle, 1):
                match = INCLUDE.match(line)
                if not match:
                    continue
                included = match.group(1)
                if included.split("/", 1)[0] not in SOURCE_TOPS:
                    continue
                target = area_of(included, areas)
                if target not in areas:
                    errors.append(f"{path}:{number}: includes \"{included}\" of {target}, which is not in the area table")
                elif target not in allowed:
                    rule = f"{source_area}{' tests' if in_tests else ''} may not include {target}"
                    errors.append(f"{path}:{number}: #include \"{included}\": {rule} ({table_name})")
    return errors


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--root", required=True)
    parser.add_argument("--table", required=True)
    parser.add_argument("--stamp")
    args = parser.parse_args()
    root = os.path.abspath(args.root)
    errors = check(root, os.path.abspath(args.table))
    if errors:
        for error in errors:
            print(error, file=sys.stderr)
        print(f"area check failed: {len(errors)} include(s) or table entries break the area table", file=sys.stderr)
        return 1
    if args.stamp:
        with open(args.stamp, "w", encoding="utf-8") as stamp:
            stamp.write("ok\n")
    return 0


if __name__ == "__main__":
    sys.exit(main())
