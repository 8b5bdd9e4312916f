#!/usr/bin/env python3
"""Prints the deb-src entries of the archives this machine's apt already uses
for a Debian release: every entry of /etc/apt/sources.list and
/etc/apt/sources.list.d/ (one-line and deb822 forms) whose suite is the
release's own, its -updates or its -security, with the same address,
components and key. A local mirror configured there serves as well; no
archive is named here.

    apt-source-entries.py SUITE [ROOT]
"""
import glob
import os
import sys


def one_line_entries(text):
    for line in text.splitlines():
        line = line.split("#", 1)[0].strip()
        if not line:
            continue
        words = line.split()
        kind, words = words[0], words[1:]
        options = {}
        if words and words[0].startswith("["):
            joined = []
            while words:
                word = words.pop(0)
                joined.append(word)
                if word.endswith("]"):
                    break
            for option in " ".join(joined).strip("[]").split():
                if "=" in option:
                    key, value = option.split("=", 1)
                    options[key.lower()] = value
        if len(words) < 2:
            continue
        yield {"types": [kind], "uris": [words[0]], "suites": [words[1]],
               "components": words[2:], "signed-by": options.get("signed-by")}


def deb822_entries(text):
    stanza = {}
    key = None

    def finish():
        if stanza.get("types") and stanza.get("uris") and stanza.get("suites"):
            if stanza.get("enabled", "yes").strip().lower() != "no":
                yield {"types": stanza["types"].split(), "uris": stanza["uris"].split(),
                       "suites": stanza["suites"].split(),
                       "components": stanza.get("components", "").split(),
                       "signed-by": (stanza.get("signed-by") or "").strip() or None}

    for line in text.splitlines() + [""]:
        if line.startswith("#"):
            continue
        if not line.strip():
            yield from finish()
            stanza, key = {}, None
        elif line[0].isspace() and key:
            stanza[key] += "\n" + line.strip()
        elif ":" in line:
            key, value = line.split(":", 1)
            key = key.strip().lower()
            stanza[key] = value.strip()


def entries(root):
    lists = [os.path.join(root, "etc/apt/sources.list")]
    lists += sorted(glob.glob(os.path.join(root, "etc/apt/sources.list.d/*.list")))
    for path in lists:
        if os.path.isfile(path):
            with open(path, encoding="utf-8", errors="replace") as f:
                yield from one_line_entries(f.read())
    for path in sorted(glob.glob(os.path.join(root, "etc/apt/sources.list.d/*.sources"))):
        with open(path, encoding="utf-8", errors="replace") as f:
            yield from deb822_entries(f.read())


def main():
    suite = sys.argv[1]
    root = sys.argv[2] if len(sys.argv) > 2 else "/"
    wanted = {suite, suite + "-updates", suite + "-security"}
    seen = set()
    for entry in entries(root):
        if "deb" not in entry["types"] and "deb-src" not in entry["types"]:
            continue
        components = [c for c in entry["components"] if c == "main"] or entry["components"][:1]
        # A key given inline (a whole armoured block) cannot go on one line:
        # apt's own keyring is used then.
        key = entry["signed-by"]
        option = f" [signed-by={key}]" if key and "\n" not in key and " " not in key else ""
        for uri in entry["uris"]:
            for s in entry["suites"]:
                if s not in wanted or not components:
                    continue
                line = f"deb-src{option} {uri} {s} {' '.join(components)}"
                if line not in seen:
                    seen.add(line)
                    print(line)


if __name__ == "__main__":
    main()
