#!/usr/bin/env python3
"""Tests for lay-out-templates.py. Run: python3 site/tools/test_lay_out_templates.py"""

import os
import subprocess
import sys
import tempfile
import unittest

from test_files import read, write

SCRIPT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "lay-out-templates.py")


class LayOutTemplates(unittest.TestCase):
    def test_pages_the_administrator_changed_survive_a_new_build(self):
        with tempfile.TemporaryDirectory() as root:
            source, served, shipped = (os.path.join(root, n) for n in ("source", "served", "shipped"))
            lay_out = lambda: subprocess.run([sys.executable, SCRIPT, source, served, shipped], check=True)
            for name in ("kept.html", "edited.html", "sub/inner.html"):
                write(os.path.join(source, name), b"v1 " + name.encode())
            lay_out()
            self.assertEqual(read(os.path.join(served, "sub/inner.html")), b"v1 sub/inner.html")

            write(os.path.join(served, "edited.html"), b"the administrator's text\r\n\x99")
            for name in ("kept.html", "edited.html", "sub/inner.html"):
                write(os.path.join(source, name), b"v2 " + name.encode())
            write(os.path.join(source, "new.html"), b"a new page")
            os.remove(os.path.join(served, "sub/inner.html"))
            lay_out()
            # (served file, what it holds after the second build)
            cases = [("kept.html", b"v2 kept.html"), ("edited.html", b"the administrator's text\r\n\x99"),
                     ("sub/inner.html", b"v2 sub/inner.html"), ("new.html", b"a new page")]
            for name, text in cases:
                with self.subTest(name=name):
                    self.assertEqual(read(os.path.join(served, name)), text)
            lay_out()
            self.assertEqual(read(os.path.join(served, "edited.html")), b"the administrator's text\r\n\x99")

    def test_a_folder_laid_out_before_copies_were_kept_is_renewed(self):
        with tempfile.TemporaryDirectory() as root:
            source, served, shipped = (os.path.join(root, n) for n in ("source", "served", "shipped"))
            write(os.path.join(source, "page.html"), b"new")
            write(os.path.join(served, "page.html"), b"old build")
            subprocess.run([sys.executable, SCRIPT, source, served, shipped], check=True)
            self.assertEqual(read(os.path.join(served, "page.html")), b"new")


if __name__ == "__main__":
    unittest.main()
