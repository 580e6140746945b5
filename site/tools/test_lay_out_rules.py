#!/usr/bin/env python3
"""Tests for the build's layout of the site's files (site/lay-out.cmake): a build lays out again
what changed, and nothing when nothing did.

Run: python3 site/tools/test_lay_out_rules.py [cmake]
"""

import os
import re
import shutil
import subprocess
import sys
import tempfile
import unittest

from test_files import read, write

TOOLS = os.path.dirname(os.path.abspath(__file__))
RULES = os.path.join(os.path.dirname(TOOLS), "lay-out.cmake")
CMAKE = sys.argv.pop(1) if len(sys.argv) > 1 else "cmake"
PARTS = re.compile(r"Laying out the site's (pages|docs|page files)")


class Layout:
    """A project of the layout's rules alone over a small copy of the site's sources."""

    def __init__(self, root, generator):
        self.source, self.served = os.path.join(root, "source"), os.path.join(root, "served")
        self.build_folder = os.path.join(root, "build")
        for name, data in {"pages/index.html": b"home", "pages/pics/logo.png": b"\x89PNG 1",
                           "docs/index.html": b"guide", "templates/A.html": b"A 1",
                           "templates/B.html": b"B 1"}.items():
            write(os.path.join(self.source, name), data)
        write(os.path.join(self.source, "tools/lay-out-templates.py"), read(os.path.join(TOOLS, "lay-out-templates.py")))
        project = os.path.join(root, "project")
        write(os.path.join(project, "CMakeLists.txt"), (
            "cmake_minimum_required(VERSION 3.20)\nproject(Layout NONE)\n"
            f'set(KIVO_SITE_SOURCES "{self.source}")\nset(KIVO_SITE_ROOT "{self.served}")\n'
            f'set(Python3_EXECUTABLE "{sys.executable}")\ninclude("{RULES}")\n').encode())
        subprocess.run([CMAKE, "-S", project, "-B", self.build_folder, "-G", generator],
                       check=True, stdout=subprocess.DEVNULL)

    def build(self):
        """The parts laid out by a build."""
        done = subprocess.run([CMAKE, "--build", self.build_folder], check=True, capture_output=True, text=True)
        return sorted(set(PARTS.findall(done.stdout)))

    def change(self, name, data):
        write(os.path.join(self.source, name), data)


def move_away(layout, part):
    os.rename(os.path.join(layout.served, part), os.path.join(layout.served, part + ".away"))


class LayOutRules(unittest.TestCase):
    def test_a_build_lays_out_what_changed_and_nothing_else(self):
        generators = ["Unix Makefiles"] + (["Ninja"] if shutil.which("ninja") else [])
        # (what, the change, the parts laid out, served file and what it holds after)
        cases = [
            ("nothing changed", lambda l: None, [], "pages/index.html", b"home"),
            ("a page", lambda l: l.change("pages/index.html", b"home 2"), ["pages"], "pages/index.html", b"home 2"),
            ("a picture", lambda l: l.change("pages/pics/logo.png", b"\x89PNG 2"), ["pages"],
             "pages/pics/logo.png", b"\x89PNG 2"),
            ("a new page", lambda l: l.change("pages/new.html", b"new"), ["pages"], "pages/new.html", b"new"),
            ("a guide page", lambda l: l.change("docs/index.html", b"guide 2"), ["docs"], "docs/index.html",
             b"guide 2"),
            ("a page file", lambda l: l.change("templates/A.html", b"A 2"), ["page files"], "templates/A.html",
             b"A 2"),
            ("a page file the administrator changed",
             lambda l: (write(os.path.join(l.served, "templates/B.html"), b"edited"),
                        l.change("templates/B.html", b"B 2")),
             ["page files"], "templates/B.html", b"edited"),
            ("then nothing", lambda l: None, [], "templates/B.html", b"edited"),
            ("the tool that lays out the page files",
             lambda l: l.change("tools/lay-out-templates.py",
                                read(os.path.join(TOOLS, "lay-out-templates.py")) + b"\n# changed\n"),
             ["page files"], "templates/A.html", b"A 2"),
            ("the page files moved away", lambda l: move_away(l, "templates"), ["page files"], "templates/A.html",
             b"A 2"),
            ("the pages moved away", lambda l: move_away(l, "pages"), ["pages"], "pages/pics/logo.png",
             b"\x89PNG 2"),
        ]
        for generator in generators:
            with tempfile.TemporaryDirectory() as root:
                layout = Layout(root, generator)
                self.assertEqual(layout.build(), ["docs", "page files", "pages"], generator)
                self.assertTrue(os.path.isdir(os.path.join(layout.served, "php-temp")), generator)
                for what, change, parts, served, holds in cases:
                    with self.subTest(generator=generator, change=what):
                        change(layout)
                        self.assertEqual(layout.build(), parts)
                        self.assertEqual(read(os.path.join(layout.served, served)), holds)


if __name__ == "__main__":
    unittest.main()
