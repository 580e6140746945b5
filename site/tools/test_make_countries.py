#!/usr/bin/env python3
"""Tests for make-countries.py. Run: python3 site/tools/test_make_countries.py
(not "-m unittest site/...": the folder name clashes with Python's own site module)."""

import importlib.util
import json
import os
import subprocess
import sys
import tempfile
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
SCRIPT = os.path.join(HERE, "make-countries.py")
_spec = importlib.util.spec_from_file_location("make_countries", SCRIPT)
mc = importlib.util.module_from_spec(_spec)
_spec.loader.exec_module(mc)

ISO = {"3166-1": [
    {"alpha_2": "US", "alpha_3": "USA", "name": "United States"},
    {"alpha_2": "DE", "alpha_3": "DEU", "name": "Germany"},
    {"alpha_2": "BE", "alpha_3": "BEL", "name": "Belgium"},
    {"alpha_2": "CI", "alpha_3": "CIV", "name": "C\u00f4te d'Ivoire"},
    {"alpha_2": "XA", "alpha_3": "XAA", "name": "Back\\slash"},
    {"alpha_2": "XB", "alpha_3": "XBB", "name": "\u0141\u00f3d\u017a \u2019Land\u2019",
     "common_name": "Lodz"},
    {"alpha_2": "XC", "alpha_3": "XCC", "name": "\u0141\u00f3d\u017a \u2019Land\u2019"},
]}


class Run:
    def __init__(self, csv_text, iso=ISO):
        self.dir = tempfile.TemporaryDirectory()
        self.iso = os.path.join(self.dir.name, "iso.json")
        self.csv = os.path.join(self.dir.name, "ranges.csv")
        self.out = os.path.join(self.dir.name, "out.sql")
        with open(self.iso, "w", encoding="utf-8") as f:
            json.dump(iso, f)
        with open(self.csv, "w", encoding="ascii") as f:
            f.write(csv_text)

    def call(self):
        return subprocess.run([sys.executable, SCRIPT, self.iso, self.csv, self.out],
                              capture_output=True, text=True)


def rows_of(csv_text):
    run = Run(csv_text)
    countries = mc.load_countries(run.iso)
    pieces = mc.resolve_overlaps(mc.load_ranges(run.csv))
    return mc.merge_adjacent([p for p in pieces if p[2] in countries])


class RangeTests(unittest.TestCase):
    def test_ranges(self):
        cases = [
            ("adjacent same country merge", "1,10,US\n11,20,US\n", [(1, 20, "US")]),
            ("gap keeps rows apart", "1,10,US\n12,20,US\n", [(1, 10, "US"), (12, 20, "US")]),
            ("other country between", "1,10,US\n11,11,DE\n12,20,US\n",
             [(1, 10, "US"), (11, 11, "DE"), (12, 20, "US")]),
            ("unsorted input", "11,20,DE\n1,10,US\n", [(1, 10, "US"), (11, 20, "DE")]),
            ("narrow range inside wide wins",
             "1,100,DE\n50,50,BE\n", [(1, 49, "DE"), (50, 50, "BE"), (51, 100, "DE")]),
            ("same start, narrower wins", "1,100,DE\n1,10,BE\n", [(1, 10, "BE"), (11, 100, "DE")]),
            ("partial overlap goes to narrower", "1,100,DE\n90,110,BE\n",
             [(1, 89, "DE"), (90, 110, "BE")]),
            ("equal ranges: earlier line wins", "5,9,DE\n5,9,BE\n", [(5, 9, "DE")]),
            ("unknown code dropped, leaves a hole", "1,10,US\n11,20,ZZ\n21,30,US\n",
             [(1, 10, "US"), (21, 30, "US")]),
            ("dotted form and header", "ip_range_start,ip_range_end,country_code\n"
             "8.8.8.0,8.8.8.255,us\n", [(134744064, 134744319, "US")]),
            ("whole IPv4 space", "0.0.0.0,255.255.255.255,US\n", [(0, 2 ** 32 - 1, "US")]),
        ]
        for label, text, want in cases:
            with self.subTest(label):
                self.assertEqual(rows_of(text), want)

    def test_bad_input_fails_without_output(self):
        cases = [
            ("IPv6 line", "2001:200::,2001:200::ffff,JP\n"),
            ("start after end", "10,1,US\n"),
            ("octet too big", "1.2.3.256,1.2.3.300,US\n"),
            ("beyond IPv4", "1,4294967296,US\n"),
            ("missing field", "1,10\n"),
            ("empty file", ""),
        ]
        for label, text in cases:
            with self.subTest(label):
                run = Run(text)
                result = run.call()
                self.assertEqual(result.returncode, 1, result.stderr)
                self.assertIn("make-countries:", result.stderr)
                self.assertFalse(os.path.exists(run.out))


class NameTests(unittest.TestCase):
    def test_latin1_names(self):
        cases = [
            ({"alpha_2": "CI", "name": "C\u00f4te d'Ivoire"}, "C\u00f4te d'Ivoire"),
            ({"alpha_2": "XB", "name": "\u0141\u00f3d\u017a", "common_name": "Lodz"}, "Lodz"),
            ({"alpha_2": "XC", "name": "\u0141\u00f3d\u017a \u2019Land\u2019"}, "L\u00f3dz 'Land'"),
            ({"alpha_2": "XD", "name": "\u4e2d\u56fd"}, "XD"),
        ]
        for entry, want in cases:
            with self.subTest(entry["alpha_2"]):
                self.assertEqual(mc.latin1_name(entry), want)

    def test_sql_escaping(self):
        self.assertEqual(mc.sql_string("C\u00f4te d'Ivoire"), "'C\u00f4te d\\'Ivoire'")
        self.assertEqual(mc.sql_string("a\\b"), "'a\\\\b'")
        self.assertEqual(mc.sql_string("a\nb\0"), "'a\\nb\\0'")


class OutputTests(unittest.TestCase):
    def test_file_is_latin1_escaped_chunked_and_deterministic(self):
        lines = ["%d,%d,US\n" % (i * 10, i * 10 + 4) for i in range(2500)]
        lines += ["100000,100000,CI\n", "100002,100002,XA\n", "100004,100004,ZZ\n"]
        run = Run("".join(lines))
        result = run.call()
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertIn("skipped 1 (codes not in iso-codes: ZZ=1)", result.stderr)
        with open(run.out, "rb") as f:
            first = f.read()
        self.assertEqual(run.call().returncode, 0)
        with open(run.out, "rb") as f:
            self.assertEqual(f.read(), first)
        self.assertIn(b"(100000,100000,'C\xf4te d\\'Ivoire','CI','CIV')", first)
        self.assertIn(b"(100002,100002,'Back\\\\slash','XA','XAA')", first)
        self.assertNotIn(b"ZZ'", first)
        text = first.decode("latin-1")
        self.assertTrue(text.startswith("-- "))
        self.assertIn("SET NAMES latin1;", text)
        statements = text.split("INSERT IGNORE INTO KIVO_Countries_Info "
                                "(IP_From,IP_To,Country_Name,Two_Digit,Three_Digit) VALUES\n")[1:]
        self.assertEqual([s.count("\n") for s in statements], [1000, 1000, 502])
        self.assertTrue(all(s.endswith(");\n") for s in statements))


if __name__ == "__main__":
    unittest.main()
