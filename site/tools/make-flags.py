#!/usr/bin/env python3
"""Draws one small GIF picture per country, named with its two-letter code in capitals
(AU.gif, CI.gif, ...), for the country flag marker of the public pages.

Usage: make-flags.py ISO_3166_1_JSON OUTPUT_FOLDER

The pictures are the site's own badges, not the countries' real flags: three bands in colours
picked from the code, and the code itself in white on a dark plate, so that every country the
country table knows has a picture and a visitor can still tell them apart. The letters come from
the pixel font of make-pictures.py.
"""
import importlib.util
import json
import sys
from pathlib import Path

_spec = importlib.util.spec_from_file_location('make_pictures', Path(__file__).with_name('make-pictures.py'))
pictures = importlib.util.module_from_spec(_spec)
_spec.loader.exec_module(pictures)

WIDTH, HEIGHT = 32, 20
BAND_COLOURS = [(200, 16, 46), (255, 255, 255), (0, 56, 147), (0, 122, 61), (252, 209, 22), (0, 0, 0),
                (255, 130, 0), (117, 170, 219)]
PLATE = (40, 40, 40)
WHITE = (255, 255, 255)


def badge(code):
    """Three different band colours, across or down, chosen by the letters of the code."""
    a, b = (ord(letter) - ord('A') for letter in code)
    first = (a * 7 + b) % len(BAND_COLOURS)
    second = (first + 1 + (a + b * 3) % (len(BAND_COLOURS) - 1)) % len(BAND_COLOURS)
    third = next(c for c in ((second + 1 + b) % len(BAND_COLOURS), (first + 3) % len(BAND_COLOURS),
                             (first + 4) % len(BAND_COLOURS)) if c not in (first, second))
    colours = [BAND_COLOURS[first], BAND_COLOURS[second], BAND_COLOURS[third]]
    across = (a + b) % 2 == 0
    image = [[colours[(y * 3 // HEIGHT) if across else (x * 3 // WIDTH)] for x in range(WIDTH)]
             for y in range(HEIGHT)]
    for y in range(5, 15):
        for x in range(8, 24):
            image[y][x] = PLATE
    pictures.text(image, code, 10, 6, 1, WHITE)
    return image


def gif(image):
    """A GIF of at most 16 colours. The picture data is LZW in its simplest valid form: literal
    codes only, with a clear code often enough that the code width never grows past 5 bits."""
    palette = sorted({colour for row in image for colour in row})
    if len(palette) > 16:
        raise ValueError('too many colours')
    index = {colour: i for i, colour in enumerate(palette)}
    palette += [(0, 0, 0)] * (16 - len(palette))
    height, width = len(image), len(image[0])
    clear, end = 16, 17
    codes = []
    for n, colour in enumerate(colour for row in image for colour in row):
        if n % 12 == 0:
            codes.append(clear)
        codes.append(index[colour])
    codes.append(end)
    data, value, count = bytearray(), 0, 0
    for code in codes:
        value |= code << count
        count += 5
        while count >= 8:
            data.append(value & 0xFF)
            value >>= 8
            count -= 8
    if count:
        data.append(value & 0xFF)
    out = bytearray(b'GIF89a')
    out += width.to_bytes(2, 'little') + height.to_bytes(2, 'little') + bytes([0xF3, 0, 0])
    for colour in palette:
        out += bytes(colour)
    out += b',' + bytes(4) + width.to_bytes(2, 'little') + height.to_bytes(2, 'little') + bytes([0])
    out.append(4)
    for start in range(0, len(data), 255):
        block = data[start:start + 255]
        out += bytes([len(block)]) + block
    return bytes(out + b'\x00;')


def main():
    if len(sys.argv) != 3:
        sys.exit(__doc__)
    countries = json.load(open(sys.argv[1], encoding='utf-8'))['3166-1']
    folder = Path(sys.argv[2])
    folder.mkdir(parents=True, exist_ok=True)
    for country in countries:
        code = country['alpha_2'].upper()
        (folder / (code + '.gif')).write_bytes(gif(badge(code)))


if __name__ == '__main__':
    main()
