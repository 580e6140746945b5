#!/usr/bin/env python3
"""Compares two captures of the pages (tests/capture/page_capture.cpp) response by response,
masking what changes per request: session codes and random codes, times and dates, the test
database's and folders' names, ports, process and connection numbers. Prints the requests whose
answers differ and a count; exits 1 when any differ.

    compare.py BEFORE AFTER [--show N]   (N differing responses shown as a diff, 3 by default)
"""
import difflib
import os
import re
import sys

MASKS = [
    (rb'kivo_t[0-9A-Za-z_]+', b'<db>'),
    (rb'(Connection ID:<br><div class="showtext">)\d+', rb'\1<connection>'),
    (rb'/tmp/[^\s"\'<>&;]+', b'<path>'),
    (rb'\b[0-9a-fA-F]{16,}\b', b'<hex>'),
    (rb'\b(CP|VC|code|Code|CODE|SID|sid|session|SESSION|ID)=[0-9A-Za-z%_.-]+', rb'\1=<code>'),
    (rb'\b[0-9A-Za-z]{20,}\b', b'<code>'),
    (rb'\d{4}-\d\d-\d\d[ T]\d\d:\d\d:\d\d', b'<time>'),
    (rb'\d{4}-\d\d-\d\d', b'<date>'),
    (rb'\d\d:\d\d:\d\d', b'<clock>'),
    (rb'\b(Mon|Tue|Wed|Thu|Fri|Sat|Sun), \d\d [A-Z][a-z]{2} \d{4}', b'<day>'),
    (rb'127\.0\.0\.1:\d+', b'127.0.0.1:<port>'),
    (rb'\b1[0-9]{9}\b', b'<epoch>'),
]


def mask(data):
    for pattern, replacement in MASKS:
        data = re.sub(pattern, replacement, data)
    return data


def responses(folder):
    found = {}
    for test in sorted(os.listdir(folder)):
        files = sorted(os.listdir(os.path.join(folder, test)))
        for number, name in enumerate(files):
            with open(os.path.join(folder, test, name), 'rb') as f:
                found[(test, number)] = f.read()
    return found


def main():
    before, after = sys.argv[1], sys.argv[2]
    show = int(sys.argv[sys.argv.index('--show') + 1]) if '--show' in sys.argv else 3
    old, new = responses(before), responses(after)
    differing = []
    for key in sorted(set(old) | set(new)):
        a, b = old.get(key), new.get(key)
        if a is None or b is None or mask(a) != mask(b):
            differing.append(key)
    for key in differing:
        a, b = old.get(key, b''), new.get(key, b'')
        print('DIFFERS: %s #%d: %s' % (key[0], key[1], mask(a or b).split(b'\n', 1)[0][:150].decode('latin-1')))
        if show > 0:
            show -= 1
            lines = difflib.unified_diff(mask(a).decode('latin-1').splitlines(), mask(b).decode('latin-1').splitlines(),
                                         'before', 'after', lineterm='', n=2)
            print('\n'.join(list(lines)[:60]))
    print('%d responses before, %d after, %d differ' % (len(old), len(new), len(differing)))
    return 1 if differing else 0


if __name__ == '__main__':
    sys.exit(main())
