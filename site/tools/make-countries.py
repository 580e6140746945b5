#!/usr/bin/env python3
"""Build the rows of KIVO_Countries_Info as SQL.

Usage: make-countries.py ISO_3166_1_JSON IPV4_CSV OUTPUT_SQL

ISO_3166_1_JSON  iso_3166-1.json from Debian's iso-codes package
                 (usually /usr/share/iso-codes/json/iso_3166-1.json)
IPV4_CSV         the IPv4 file of the npm package
                 @ip-location-db/geo-whois-asn-country, lines
                 "ip_range_start,ip_range_end,country_code" with the
                 addresses either dotted (1.0.0.0) or numeric (16777216)
OUTPUT_SQL       written latin1-encoded; same input gives the same bytes

The source ranges are not clean: they come unsorted and some overlap,
because precise (geofeed) entries are laid over the wider registry
blocks they sit in. Overlaps are resolved so that the narrowest range
covering an address wins (on equal width, the earlier line); then codes
unknown to iso-codes are dropped and touching ranges of one country are
merged. The result never overlaps, so a lookup finds at most one row.

A summary goes to standard error.
"""

import csv
import heapq
import json
import os
import sys
import unicodedata

TABLE = "KIVO_Countries_Info"
COLUMNS = "IP_From,IP_To,Country_Name,Two_Digit,Three_Digit"
ROWS_PER_STATEMENT = 1000
MAX_IPV4 = 2 ** 32 - 1

# Characters that NFKD does not take apart but latin1 cannot hold.
_FALLBACK = {
    "\u2018": "'", "\u2019": "'", "\u201c": '"', "\u201d": '"',
    "\u2013": "-", "\u2014": "-", "\u2010": "-", "\u2011": "-",
    "\u0141": "L", "\u0142": "l", "\u0110": "D", "\u0111": "d",
    "\u0126": "H", "\u0127": "h", "\u0131": "i", "\u0152": "OE", "\u0153": "oe",
}


class InputError(Exception):
    pass


def fits_latin1(text):
    try:
        text.encode("latin-1")
        return True
    except UnicodeEncodeError:
        return False


def fold_to_latin1(text):
    """Keep what latin1 holds, strip accents from the rest, drop the remainder."""
    out = []
    for ch in text:
        ch = _FALLBACK.get(ch, ch)
        if fits_latin1(ch):
            out.append(ch)
            continue
        for part in unicodedata.normalize("NFKD", ch):
            if not unicodedata.combining(part) and fits_latin1(part):
                out.append(part)
    return " ".join("".join(out).split())


def latin1_name(entry):
    """The plain ISO name when latin1 holds it, else the short common name,
    else the name folded to what latin1 can hold."""
    for field in ("name", "common_name"):
        value = (entry.get(field) or "").strip()
        if value and fits_latin1(value):
            return value
    for field in ("name", "common_name", "official_name"):
        value = fold_to_latin1(entry.get(field) or "")
        if value:
            return value
    return entry["alpha_2"]


def load_countries(path):
    with open(path, encoding="utf-8") as f:
        data = json.load(f)
    entries = data.get("3166-1") if isinstance(data, dict) else None
    if not isinstance(entries, list):
        raise InputError("%s: no \"3166-1\" list" % path)
    countries = {}
    for entry in entries:
        a2 = (entry.get("alpha_2") or "").upper()
        a3 = (entry.get("alpha_3") or "").upper()
        if len(a2) != 2 or len(a3) != 3 or not (a2 + a3).isalpha():
            raise InputError("%s: bad codes in entry %r" % (path, entry))
        countries[a2] = (latin1_name(entry), a3)
    if not countries:
        raise InputError("%s: no countries" % path)
    return countries


def parse_ipv4(text):
    text = text.strip()
    if text.isdigit():
        value = int(text)
    else:
        parts = text.split(".")
        if len(parts) != 4 or not all(p.isdigit() and int(p) <= 255 for p in parts):
            raise ValueError("not an IPv4 address: %r" % text)
        a, b, c, d = (int(p) for p in parts)
        value = a * 16777216 + b * 65536 + c * 256 + d
    if value > MAX_IPV4:
        raise ValueError("outside IPv4: %r" % text)
    return value


def load_ranges(path):
    """Return [(ip_from, ip_to, code)] in file order."""
    ranges = []
    with open(path, encoding="ascii", newline="") as f:
        for lineno, row in enumerate(csv.reader(f), 1):
            if not row or all(not cell.strip() for cell in row):
                continue
            if lineno == 1 and not row[0].strip()[:1].isdigit():
                continue  # a header line
            if len(row) != 3:
                raise InputError("%s:%d: expected 3 fields, got %d" % (path, lineno, len(row)))
            try:
                lo = parse_ipv4(row[0])
                hi = parse_ipv4(row[1])
            except ValueError as e:
                raise InputError("%s:%d: %s" % (path, lineno, e))
            if lo > hi:
                raise InputError("%s:%d: range start after its end" % (path, lineno))
            ranges.append((lo, hi, row[2].strip().upper()))
    if not ranges:
        raise InputError("%s: no ranges" % path)
    return ranges


def resolve_overlaps(ranges):
    """Cut the ranges into disjoint pieces, each taken by the narrowest range
    covering it (the earlier line on a tie). Returns pieces sorted by start;
    touching pieces may share a code."""
    order = sorted(range(len(ranges)), key=lambda i: (ranges[i][0], i))
    bounds = sorted({r[0] for r in ranges} | {r[1] + 1 for r in ranges})
    active = []  # (width, line index, end, code)
    pieces = []
    k = 0
    for start, next_start in zip(bounds, bounds[1:]):
        while k < len(order) and ranges[order[k]][0] <= start:
            lo, hi, code = ranges[order[k]]
            heapq.heappush(active, (hi - lo, order[k], hi, code))
            k += 1
        while active and active[0][2] < start:
            heapq.heappop(active)
        if active:
            pieces.append((start, next_start - 1, active[0][3]))
    return pieces


def merge_adjacent(ranges):
    merged = []
    for lo, hi, code in ranges:
        if merged and merged[-1][2] == code and merged[-1][1] + 1 == lo:
            merged[-1] = (merged[-1][0], hi, code)
        else:
            merged.append((lo, hi, code))
    return merged


def sql_string(text):
    # The same characters the client library's escaping handles.
    out = text.replace("\\", "\\\\").replace("'", "\\'")
    out = out.replace("\0", "\\0").replace("\n", "\\n").replace("\r", "\\r")
    out = out.replace("\x1a", "\\Z")
    return "'" + out + "'"


def source_label(csv_path):
    """name@version of the npm package the CSV sits in, when its package.json is there."""
    pkg = os.path.join(os.path.dirname(os.path.abspath(csv_path)), "package.json")
    try:
        with open(pkg, encoding="utf-8") as f:
            meta = json.load(f)
        return "%s@%s" % (meta["name"], meta["version"])
    except (OSError, ValueError, KeyError, TypeError):
        return "@ip-location-db/geo-whois-asn-country"


def render_sql(rows, countries, label):
    lines = [
        "-- Rows of %s: IPv4 ranges and their countries." % TABLE,
        "-- Generated by site/tools/make-countries.py; do not edit by hand.",
        "-- IPv4 ranges: npm package %s (package licence CC0-1.0;" % label,
        "--   its WHOIS/ASN data: CC BY 4.0, Number Resource Organization (NRO), nro.net)."
        ,
        "-- Country names and ISO 3166-1 codes: Debian package iso-codes (LGPL-2.1+).",
        "-- The file is latin1; the connection must read it as latin1.",
        "SET NAMES latin1;",
    ]
    for i in range(0, len(rows), ROWS_PER_STATEMENT):
        chunk = rows[i:i + ROWS_PER_STATEMENT]
        values = []
        for lo, hi, code in chunk:
            name, a3 = countries[code]
            values.append("(%d,%d,%s,%s,%s)" % (lo, hi, sql_string(name),
                                              sql_string(code), sql_string(a3)))
        lines.append("INSERT IGNORE INTO %s (%s) VALUES\n%s;" % (TABLE, COLUMNS, ",\n".join(values)))
    return "\n".join(lines) + "\n"


def build(iso_path, csv_path):
    """Return (sql text, statistics dict)."""
    countries = load_countries(iso_path)
    ranges = load_ranges(csv_path)
    pieces = resolve_overlaps(ranges)
    skipped = {}
    known = []
    for piece in pieces:
        if piece[2] in countries:
            known.append(piece)
        else:
            skipped[piece[2]] = skipped.get(piece[2], 0) + 1
    rows = merge_adjacent(known)
    stats = {
        "input_rows": len(ranges),
        "pieces": len(pieces),
        "skipped": skipped,
        "kept": len(known),
        "rows": len(rows),
        "statements": (len(rows) + ROWS_PER_STATEMENT - 1) // ROWS_PER_STATEMENT,
    }
    return render_sql(rows, countries, source_label(csv_path)), stats


def main(argv):
    if len(argv) != 4:
        sys.stderr.write("usage: %s ISO_3166_1_JSON IPV4_CSV OUTPUT_SQL\n" % os.path.basename(argv[0]))
        return 2
    iso_path, csv_path, out_path = argv[1:]
    try:
        sql, stats = build(iso_path, csv_path)
    except (OSError, ValueError, InputError) as e:
        sys.stderr.write("make-countries: %s\n" % e)
        return 1
    # Write beside the target and rename, so a failed run never leaves half a file.
    tmp_path = out_path + ".tmp"
    with open(tmp_path, "wb") as f:
        f.write(sql.encode("latin-1"))
    os.replace(tmp_path, out_path)
    skipped = stats["skipped"]
    sys.stderr.write(
        "input rows %d; after resolving overlaps %d; skipped %d (codes not in iso-codes: %s); "
        "rows written %d in %d statements\n" % (
            stats["input_rows"], stats["pieces"], sum(skipped.values()),
            ", ".join("%s=%d" % kv for kv in sorted(skipped.items())) or "none",
            stats["rows"], stats["statements"]))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
