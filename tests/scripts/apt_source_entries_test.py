#!/usr/bin/env python3
"""The Qt for Windows build takes its archive from the machine's own apt
configuration: a mirror in either form of sources file is followed, other
releases and other archives' suites are left out, and a key given by path
goes along."""

import os
import subprocess
import sys
import tempfile
import unittest

SCRIPT = os.path.join(os.path.dirname(__file__), "..", "..", "scripts", "apt-source-entries.py")


def entries(files):
    with tempfile.TemporaryDirectory() as root:
        os.makedirs(os.path.join(root, "etc/apt/sources.list.d"))
        for name, text in files.items():
            with open(os.path.join(root, "etc/apt", name), "w", encoding="utf-8") as f:
                f.write(text)
        result = subprocess.run([sys.executable, SCRIPT, "bookworm", root], capture_output=True, text=True,
                                check=True)
        return result.stdout.splitlines()


class AptSourceEntries(unittest.TestCase):
    def test_deb822_mirror_with_its_key(self):
        got = entries({"sources.list.d/debian.sources": (
            "Types: deb\n"
            "# a comment inside the stanza\n"
            "URIs: file:/srv/mirror/debian\n"
            "Suites: bookworm bookworm-updates\n"
            "Components: main contrib\n"
            "Signed-By: /usr/share/keyrings/debian-archive-keyring.gpg\n"
            "\n"
            "Types: deb\n"
            "URIs: file:/srv/mirror/debian-security\n"
            "Suites: bookworm-security\n"
            "Components: main\n"
            "Enabled: no\n"
            "\n"
            "Types: deb\n"
            "URIs: file:/srv/other/apt\n"
            "Suites: nodistro\n"
            "Components: main\n")})
        self.assertEqual(got, [
            "deb-src [signed-by=/usr/share/keyrings/debian-archive-keyring.gpg] "
            "file:/srv/mirror/debian bookworm main",
            "deb-src [signed-by=/usr/share/keyrings/debian-archive-keyring.gpg] "
            "file:/srv/mirror/debian bookworm-updates main",
        ])

    def test_one_line_form_other_releases_left_out(self):
        got = entries({
            "sources.list": (
                "# deb file:/srv/commented/debian bookworm main\n"
                "deb [arch=amd64 signed-by=/k.gpg] file:/srv/local/debian bookworm main\n"
                "deb file:/srv/local/debian trixie main\n"
                "deb file:/srv/local/debian-security bookworm-security main non-free\n"),
            "sources.list.d/extra.list": "deb file:/srv/extra/apt stable main\n",
        })
        self.assertEqual(got, [
            "deb-src [signed-by=/k.gpg] file:/srv/local/debian bookworm main",
            "deb-src file:/srv/local/debian-security bookworm-security main",
        ])

    def test_nothing_configured_gives_nothing(self):
        self.assertEqual(entries({}), [])


if __name__ == "__main__":
    unittest.main()
