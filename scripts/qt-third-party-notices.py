#!/usr/bin/env python3
"""Writes the notices of the third-party code compiled into a Qt build.

Qt's source describes each third-party part it carries in a
qt_attribution.json (name, version, licence, copyright, licence file). A part
is listed when the build read one of its files, as ninja's dependency log
tells (`ninja -t deps`), so the notices follow the configured feature set.

    qt-third-party-notices.py QT_SOURCE DEPS_TXT OUT_DIR
"""
import json
import os
import re
import shutil
import sys


def read_files(deps_path):
    used = set()
    with open(deps_path, encoding="utf-8", errors="replace") as f:
        for line in f:
            if line.startswith("    "):
                used.add(os.path.realpath(line.strip()))
    return used


def attributions(qt):
    for folder, _, names in os.walk(os.path.join(qt, "src")):
        if "qt_attribution.json" not in names:
            continue
        path = os.path.join(folder, "qt_attribution.json")
        with open(path, encoding="utf-8") as f:
            data = json.loads(f.read(), strict=False)
        for entry in data if isinstance(data, list) else [data]:
            yield folder, entry


def as_list(value):
    if value is None:
        return []
    return value if isinstance(value, list) else [value]


def used_by_build(folder, entry, used):
    base = os.path.realpath(os.path.join(folder, entry.get("Path", "")))
    files = entry.get("Files")
    if files:
        wanted = {os.path.realpath(os.path.join(base, name)) for name in str(files).split()}
        return bool(wanted & used)
    prefix = base.rstrip(os.sep) + os.sep
    return any(path.startswith(prefix) for path in used)


def main():
    qt, deps_path, out = sys.argv[1:4]
    used = read_files(deps_path)
    os.makedirs(out, exist_ok=True)
    lines = ["Third-party code compiled into Qt for Windows (qt6-base), as Qt's own",
             "attribution files describe it. Each licence text lies beside this file.", ""]
    for folder, entry in sorted(attributions(qt), key=lambda e: e[1].get("Name", "")):
        if not used_by_build(folder, entry, used):
            continue
        ident = re.sub(r"[^A-Za-z0-9.-]+", "-", entry.get("Id") or entry.get("Name", "part"))
        copies = []
        for index, name in enumerate(as_list(entry.get("LicenseFile")) + as_list(entry.get("LicenseFiles"))):
            source = os.path.join(folder, name)
            if not os.path.isfile(source):
                continue
            suffix = "" if index == 0 else f"-{index + 1}"
            target = f"Qt-3rdparty-{ident}{suffix}.txt"
            shutil.copyfile(source, os.path.join(out, target))
            copies.append(target)
        lines.append(entry.get("Name", ident))
        if entry.get("Version"):
            lines.append(f"  version:   {entry['Version']}")
        lines.append(f"  licence:   {entry.get('License', '')} ({entry.get('LicenseId', '')})")
        for text in as_list(entry.get("Copyright")):
            for row in str(text).splitlines():
                lines.append(f"  copyright: {row.strip()}")
        lines.append(f"  source:    qt6-base/{os.path.relpath(folder, qt)}")
        if copies:
            lines.append(f"  licence text: {', '.join(copies)}")
        lines.append("")
    with open(os.path.join(out, "Qt-THIRD-PARTY-NOTICES.txt"), "w", encoding="utf-8") as f:
        f.write("\n".join(lines))


if __name__ == "__main__":
    main()
