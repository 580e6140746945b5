#!/usr/bin/env python3
"""Compares two captures of the pages (tests/capture/page_capture.cpp, or the tests run with
KIVO_CAPTURE_DIR) response by response, masking what changes per request: session and random
codes, times and dates, the test databases' and folders' names, ports, connection numbers.
Within a test the responses are paired by their request (masked) in the order each request was
made, so that parallel requests taken in another order still pair. Prints the requests whose
answers differ and a count; exits 1 when any differ.

    compare.py BEFORE AFTER [--noise AGAIN] [--show N] [--partial]

--noise AGAIN: a second capture taken before the change; a response that already differs between
BEFORE and AGAIN (a random draw, a race of parallel requests) is counted apart as unstable, not
as a difference. --show N: the first N differing responses as a diff (3 by default). --partial:
only the tests that AFTER holds are compared (a capture of some of the tests against a whole one).
"""
import collections
import difflib
import os
import re
import sys

MASKS = [
    (rb'ETag: "\d+"', b'ETag: <etag>'),
    (rb'kivo_t[0-9A-Za-z_]+', b'<db>'),
    (rb'kivo%5Ft[0-9A-Za-z%]+', b'<db>'),
    (rb'(Connection ID:<br><div class="showtext">)\d+', rb'\1<connection>'),
    (rb'/tmp/[^\s"\'<>&;]+', b'<path>'),
    (rb'%2Ftmp%2F[0-9A-Za-z%._-]+', b'<path>'),
    (rb'\b[0-9a-fA-F]{16,}\b', b'<hex>'),
    (rb'\b(CP|VC|code|Code|CODE|SID|sid|session|SESSION|ID)=[0-9A-Za-z%_.-]+', rb'\1=<code>'),
    (rb'\b[0-9A-Za-z]{20,}\b', b'<code>'),
    (rb'\d{4}-\d\d-\d\d[ T]\d\d:\d\d:\d\d', b'<time>'),
    (rb'\d{4}-\d\d-\d\d', b'<date>'),
    (rb'\d\d:\d\d:\d\d', b'<clock>'),
    (rb'\b(Mon|Tue|Wed|Thu|Fri|Sat|Sun), \d\d [A-Z][a-z]{2} \d{4}', b'<day>'),
    (rb'127\.0\.0\.1:\d+', b'127.0.0.1:<port>'),
    (rb'\b1[0-9]{9}\b', b'<epoch>'),
    (rb'please wait \d+ (hour|minute|second)s?( \d+ (minute|second)s?)?', b'please wait <n>'),
    (rb'\b(vc|dty)=\d+', rb'\1=<code>'),
    (rb'kivo-php-\d+\.php', b'kivo-php-<pid>.php'),
    (rb'127\.0\.0\.1%3A\d+', b'127.0.0.1%3A<port>'),
]


def mask(data):
    for pattern, replacement in MASKS:
        data = re.sub(pattern, replacement, data)
    return data


def responses(folder):
    """{(test, masked request, occurrence): masked response}"""
    found = {}
    for test in sorted(os.listdir(folder)):
        seen = collections.Counter()
        for name in sorted(os.listdir(os.path.join(folder, test))):
            with open(os.path.join(folder, test, name), 'rb') as f:
                request, _, response = mask(f.read()).partition(b'\n=====\n')
            seen[request] += 1
            found[(test, request, seen[request])] = response
    return found


def main():
    args = sys.argv[1:]
    show = int(args[args.index('--show') + 1]) if '--show' in args else 3
    noise = responses(args[args.index('--noise') + 1]) if '--noise' in args else None
    old, new = responses(args[0]), responses(args[1])
    if '--partial' in args:
        tests = {key[0] for key in new}
        old = {key: value for key, value in old.items() if key[0] in tests}
    differing, unstable = [], 0
    for key in sorted(set(old) | set(new)):
        if old.get(key) == new.get(key):
            continue
        if noise is not None and noise.get(key) != old.get(key):
            unstable += 1
            continue
        differing.append(key)
    for key in differing:
        a, b = old.get(key), new.get(key)
        print('DIFFERS: %s: %s' % (key[0], key[1].split(b'\n', 1)[0][:150].decode('latin-1')))
        if show > 0:
            show -= 1
            lines = difflib.unified_diff((a or b'<none>').decode('latin-1').splitlines(),
                                         (b or b'<none>').decode('latin-1').splitlines(), 'before', 'after',
                                         lineterm='', n=2)
            print('\n'.join(list(lines)[:60]))
    print('%d responses before, %d after, %d unstable before the change, %d differ' %
          (len(old), len(new), unstable, len(differing)))
    return 1 if differing else 0


if __name__ == '__main__':
    sys.exit(main())
