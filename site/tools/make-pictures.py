#!/usr/bin/env python3
"""Draws the admin console's pictures (gears, logos, menu tiles) and writes them as baseline
JPEG files. Everything is drawn here, from shapes and a small pixel font; run it again after a
change:  site/tools/make-pictures.py site/pages/pics
"""
import math
import sys
from pathlib import Path

# ---------------------------------------------------------------- the JPEG writer

ZIGZAG = sorted(((u, v) for u in range(8) for v in range(8)),
                key=lambda p: (p[0] + p[1], p[0] if (p[0] + p[1]) % 2 else p[1]))
QUANT = [[3 + (u + v) for v in range(8)] for u in range(8)]
COS = [[math.cos((2 * x + 1) * u * math.pi / 16) for x in range(8)] for u in range(8)]
SCALE = [1 / math.sqrt(2)] + [1.0] * 7
# One code length per table keeps the Huffman tables trivially valid: 12 DC sizes in 4 bits,
# the 162 AC symbols in 8 bits.
DC_SYMBOLS = list(range(12))
AC_SYMBOLS = [0x00, 0xF0] + [(run << 4) | size for run in range(16) for size in range(1, 11)]
AC_CODE = {symbol: index for index, symbol in enumerate(AC_SYMBOLS)}


class Bits:
    def __init__(self):
        self.out = bytearray()
        self.value = 0
        self.count = 0

    def put(self, value, length):
        for i in range(length - 1, -1, -1):
            self.value = (self.value << 1) | ((value >> i) & 1)
            self.count += 1
            if self.count == 8:
                self.out.append(self.value)
                if self.value == 0xFF:
                    self.out.append(0)
                self.value = self.count = 0

    def flush(self):
        while self.count:
            self.put(1, 1)


def category(value):
    size = abs(value).bit_length()
    return size, (value if value >= 0 else value + (1 << size) - 1)


def block_coefficients(samples):
    rows = [[sum(samples[y][x] * COS[u][x] for x in range(8)) for u in range(8)] for y in range(8)]
    result = []
    for u, v in ZIGZAG:  # u: vertical, v: horizontal frequency
        total = sum(rows[y][v] * COS[u][y] for y in range(8))
        result.append(round(total * SCALE[u] * SCALE[v] / 4 / QUANT[u][v]))
    return result


def encode_block(bits, coefficients, previous_dc):
    size, value = category(coefficients[0] - previous_dc)
    bits.put(size, 4)
    bits.put(value, size)
    run = 0
    for coefficient in coefficients[1:]:
        if coefficient == 0:
            run += 1
            continue
        while run > 15:
            bits.put(AC_CODE[0xF0], 8)
            run -= 16
        size, value = category(coefficient)
        bits.put(AC_CODE[(run << 4) | size], 8)
        bits.put(value, size)
        run = 0
    if run:
        bits.put(AC_CODE[0x00], 8)
    return coefficients[0]


def segment(marker, payload):
    return bytes([0xFF, marker]) + (len(payload) + 2).to_bytes(2, 'big') + payload


def jpeg(image):
    height, width = len(image), len(image[0])
    planes = [[[0.0] * width for _ in range(height)] for _ in range(3)]
    for y in range(height):
        for x in range(width):
            r, g, b = image[y][x]
            planes[0][y][x] = 0.299 * r + 0.587 * g + 0.114 * b - 128
            planes[1][y][x] = -0.168736 * r - 0.331264 * g + 0.5 * b
            planes[2][y][x] = 0.5 * r - 0.418688 * g - 0.081312 * b
    bits = Bits()
    previous = [0, 0, 0]
    for top in range(0, height, 8):
        for left in range(0, width, 8):
            for c in range(3):
                samples = [[planes[c][min(top + y, height - 1)][min(left + x, width - 1)] for x in range(8)]
                           for y in range(8)]
                previous[c] = encode_block(bits, block_coefficients(samples), previous[c])
    bits.flush()
    dc_lengths = bytes(3) + bytes([len(DC_SYMBOLS)]) + bytes(12)
    ac_lengths = bytes(7) + bytes([len(AC_SYMBOLS)]) + bytes(8)
    out = b'\xFF\xD8'
    out += segment(0xE0, b'JFIF\x00\x01\x01\x00\x00\x01\x00\x01\x00\x00')
    out += segment(0xDB, bytes([0]) + bytes(QUANT[u][v] for u, v in ZIGZAG))
    out += segment(0xC0, bytes([8]) + height.to_bytes(2, 'big') + width.to_bytes(2, 'big') + bytes(
        [3, 1, 0x11, 0, 2, 0x11, 0, 3, 0x11, 0]))
    out += segment(0xC4, bytes([0x00]) + dc_lengths + bytes(DC_SYMBOLS) +
                   bytes([0x10]) + ac_lengths + bytes(AC_SYMBOLS))
    out += segment(0xDA, bytes([3, 1, 0x00, 2, 0x00, 3, 0x00, 0, 63, 0]))
    return out + bytes(bits.out) + b'\xFF\xD9'

# ---------------------------------------------------------------- drawing

FONT = {  # 5x7 pixel letters
    'A': ['01110', '10001', '10001', '11111', '10001', '10001', '10001'],
    'B': ['11110', '10001', '10001', '11110', '10001', '10001', '11110'],
    'C': ['01111', '10000', '10000', '10000', '10000', '10000', '01111'],
    'D': ['11110', '10001', '10001', '10001', '10001', '10001', '11110'],
    'E': ['11111', '10000', '10000', '11110', '10000', '10000', '11111'],
    'F': ['11111', '10000', '10000', '11110', '10000', '10000', '10000'],
    'G': ['01111', '10000', '10000', '10011', '10001', '10001', '01111'],
    'H': ['10001', '10001', '10001', '11111', '10001', '10001', '10001'],
    'I': ['11111', '00100', '00100', '00100', '00100', '00100', '11111'],
    'J': ['00111', '00010', '00010', '00010', '00010', '10010', '01100'],
    'K': ['10001', '10010', '10100', '11000', '10100', '10010', '10001'],
    'L': ['10000', '10000', '10000', '10000', '10000', '10000', '11111'],
    'M': ['10001', '11011', '10101', '10101', '10001', '10001', '10001'],
    'N': ['10001', '11001', '10101', '10011', '10001', '10001', '10001'],
    'O': ['01110', '10001', '10001', '10001', '10001', '10001', '01110'],
    'P': ['11110', '10001', '10001', '11110', '10000', '10000', '10000'],
    'Q': ['01110', '10001', '10001', '10001', '10101', '10010', '01101'],
    'R': ['11110', '10001', '10001', '11110', '10100', '10010', '10001'],
    'S': ['01111', '10000', '10000', '01110', '00001', '00001', '11110'],
    'T': ['11111', '00100', '00100', '00100', '00100', '00100', '00100'],
    'U': ['10001', '10001', '10001', '10001', '10001', '10001', '01110'],
    'V': ['10001', '10001', '10001', '10001', '10001', '01010', '00100'],
    'W': ['10001', '10001', '10001', '10101', '10101', '10101', '01010'],
    'X': ['10001', '10001', '01010', '00100', '01010', '10001', '10001'],
    'Y': ['10001', '10001', '01010', '00100', '00100', '00100', '00100'],
    'Z': ['11111', '00001', '00010', '00100', '01000', '10000', '11111'],
    '$': ['00100', '01111', '10100', '01110', '00101', '11110', '00100'],
    '?': ['01110', '10001', '00001', '00110', '00100', '00000', '00100'],
    ' ': ['00000'] * 7,
}


def canvas(width, height, colour):
    return [[colour] * width for _ in range(height)]


def mix(a, b, share):
    return tuple(round(a[i] + (b[i] - a[i]) * share) for i in range(3))


def fill(image, inside, colour, samples=3):
    """Paints the shape given by inside(x, y), smoothing its edges by sampling each pixel."""
    for y, row in enumerate(image):
        for x in range(len(row)):
            hits = sum(inside(x + (i + 0.5) / samples, y + (j + 0.5) / samples)
                       for i in range(samples) for j in range(samples))
            if hits:
                row[x] = mix(row[x], colour, hits / samples ** 2)


def text(image, words, left, top, scale, colour):
    for n, letter in enumerate(words):
        for row, line in enumerate(FONT[letter]):
            for column, mark in enumerate(line):
                if mark == '1':
                    x0, y0 = left + (n * 6 + column) * scale, top + row * scale
                    for y in range(y0, y0 + scale):
                        for x in range(x0, x0 + scale):
                            if 0 <= y < len(image) and 0 <= x < len(image[0]):
                                image[y][x] = colour


def text_width(words, scale):
    return (len(words) * 6 - 1) * scale


def gear(cx, cy, outer, inner, hole, teeth, turn=0.0):
    def inside(x, y):
        dx, dy = x - cx, y - cy
        r = math.hypot(dx, dy)
        if r < hole or r > outer:
            return False
        if r <= inner:
            return True
        phase = (math.atan2(dy, dx) / (2 * math.pi) * teeth + turn) % 1.0
        return phase < 0.5
    return inside


def rounded_box(left, top, right, bottom, radius):
    def inside(x, y):
        dx = max(left + radius - x, 0, x - (right - radius))
        dy = max(top + radius - y, 0, y - (bottom - radius))
        return dx * dx + dy * dy <= radius * radius and left <= x <= right and top <= y <= bottom
    return inside


WHITE = (255, 255, 255)
TEAL = (56, 152, 153)
BLUE = (40, 70, 170)
ORANGE = (230, 140, 60)


def gear_picture(turn):
    image = canvas(40, 40, WHITE)
    fill(image, gear(20, 20, 18, 13.5, 5, 10, turn), TEAL)
    return image


def logo(width, height, words, subtitle):
    image = canvas(width, height, WHITE)
    fill(image, rounded_box(2, 2, width - 2, height - 2, 12), (255, 218, 187))
    fill(image, gear(height / 2, height / 2, height * 0.36, height * 0.27, height * 0.1, 12), TEAL)
    left = int(height * 0.95)
    scale = max(1, min((height // 3) // 7, (width - left - 10) // text_width(words, 1)))
    text(image, words, left, height // 2 - 7 * scale // 2 - (4 if subtitle else 0), scale, BLUE)
    if subtitle:
        text(image, subtitle, left, height // 2 + 7 * scale // 2 + 2, max(1, scale // 2), ORANGE)
    return image


def tile(letters, colour):
    image = canvas(64, 64, WHITE)
    fill(image, rounded_box(3, 3, 61, 61, 12), colour)
    fill(image, gear(54, 54, 8, 6, 2.5, 8), WHITE)
    scale = 4 if len(letters) <= 2 else 3
    width = text_width(letters, scale)
    text(image, letters, (64 - width) // 2, (64 - 7 * scale) // 2 - 2, scale, WHITE)
    return image


TILES = {
    'statistics': ('ST', (70, 110, 190)), 'mainconfig': ('CF', (90, 90, 90)),
    'mysql': ('DB', (0, 117, 143)), 'paid2click': ('PTC', (200, 90, 40)),
    'paid2read': ('PTR', (170, 60, 120)), 'paid2surf': ('PTS', (40, 140, 80)),
    'signup': ('SU', (120, 80, 180)), 'users': ('US', (50, 120, 160)),
    'advertisers': ('AD', (190, 120, 30)), 'mailer': ('ML', (60, 60, 150)),
    'editpages': ('ED', (110, 130, 40)), 'rotating': ('RC', (150, 50, 50)),
    'shopping': ('AS', (20, 130, 130)), 'finances': ('$', (30, 120, 50)),
    'help': ('?', (200, 150, 20)), 'about': ('I', (90, 100, 120)),
    'logout': ('OUT', (180, 40, 40)),
}


# The small action pictures of the admin lists: a coloured square with a sign.
def icon(draw, colour):
    image = canvas(20, 20, WHITE)
    fill(image, rounded_box(1, 1, 19, 19, 4), colour)
    draw(image)
    return image


def icon_letter(letter):
    return lambda image: text(image, letter, 8, 6, 1, WHITE)


def triangle(image, up):
    fill(image, lambda x, y: abs(x - 10) <= ((y - 5) if up else (15 - y)) * 0.7 and 5 <= y <= 15, WHITE)


ICONS = {
    'edit': (icon_letter('E'), (50, 120, 160)), 'del': (icon_letter('X'), (180, 40, 40)),
    'stats': (icon_letter('S'), (70, 110, 190)), 'credit': (icon_letter('$'), (30, 120, 50)),
    'view': (icon_letter('V'), (90, 100, 120)),
    'low': (lambda image: triangle(image, False), (120, 120, 120)),
    'high': (lambda image: triangle(image, True), (200, 90, 40)),
    'start': (lambda image: fill(image, lambda x, y: 6 <= x <= 15 and abs(y - 10) <= (15 - x) * 0.55, WHITE),
              (30, 140, 60)),
    'pause': (lambda image: fill(image, lambda x, y: 5 <= y <= 15 and (6 <= x <= 8 or 12 <= x <= 14), WHITE),
              (200, 150, 20)),
}
# One plain colour each; the statistics page stretches them into bars.
BARS = {'bar1': (70, 110, 190), 'bar2': (230, 140, 60), 'bar3': (40, 140, 80)}


def pictures():
    yield 'kivogearl.jpg', gear_picture(0.0)
    yield 'kivogearr.jpg', gear_picture(0.25)
    yield 'kivologo.jpg', logo(300, 96, 'KIVOFORGE', 'ADMIN')
    yield 'kivologo-title.jpg', logo(320, 56, 'KIVOFORGE', '')
    for name, (letters, colour) in TILES.items():
        yield name + '.jpg', tile(letters, colour)
    for name, (draw, colour) in ICONS.items():
        yield name + '.jpg', icon(draw, colour)
    for name, colour in BARS.items():
        yield name + '.jpg', canvas(8, 8, colour)


def main():
    folder = Path(sys.argv[1] if len(sys.argv) > 1 else 'site/pages/pics')
    folder.mkdir(parents=True, exist_ok=True)
    for name, image in pictures():
        (folder / name).write_bytes(jpeg(image))


if __name__ == '__main__':
    main()
