#!/usr/bin/env python3
"""Draws the main window's placeholder icon families: one 16 x 16 PNG per
family id in resources/VellumixCore/MainWindowIcons/, a tinted square with a
two-character label, and the size box, so a person can tell the buttons apart until the real
art comes. Odd ids of a tool pair are the hover look: lighter, dark label.

Run by hand when the list changes; look at the pictures before committing:
    python3 scripts/mainwindow-icons.py
"""
import os
import struct
import zlib

# 3 x 5 glyphs, rows top to bottom, '#' set.
FONT = {
    'A': ['###', '#.#', '###', '#.#', '#.#'], 'B': ['##.', '#.#', '##.', '#.#', '##.'],
    'C': ['###', '#..', '#..', '#..', '###'], 'D': ['##.', '#.#', '#.#', '#.#', '##.'],
    'F': ['###', '#..', '##.', '#..', '#..'], 'G': ['###', '#..', '#.#', '#.#', '###'],
    'H': ['#.#', '#.#', '###', '#.#', '#.#'], 'I': ['###', '.#.', '.#.', '.#.', '###'],
    'K': ['#.#', '#.#', '##.', '#.#', '#.#'], 'L': ['#..', '#..', '#..', '#..', '###'],
    'M': ['#.#', '###', '###', '#.#', '#.#'], 'N': ['##.', '#.#', '#.#', '#.#', '#.#'],
    'O': ['###', '#.#', '#.#', '#.#', '###'], 'P': ['###', '#.#', '###', '#..', '#..'],
    'R': ['##.', '#.#', '##.', '#.#', '#.#'], 'S': ['###', '#..', '###', '..#', '###'],
    'T': ['###', '.#.', '.#.', '.#.', '.#.'], 'U': ['#.#', '#.#', '#.#', '#.#', '###'],
    'V': ['#.#', '#.#', '#.#', '#.#', '.#.'], 'W': ['#.#', '#.#', '###', '###', '#.#'],
    'Z': ['###', '..#', '.#.', '#..', '###'],
    '0': ['###', '#.#', '#.#', '#.#', '###'], '1': ['.#.', '##.', '.#.', '.#.', '###'],
    '2': ['###', '..#', '###', '#..', '###'], '3': ['###', '..#', '###', '..#', '###'],
    '4': ['#.#', '#.#', '###', '..#', '..#'], '5': ['###', '#..', '###', '..#', '###'],
    '6': ['###', '#..', '###', '#.#', '###'], '7': ['###', '..#', '..#', '..#', '..#'],
    '8': ['###', '#.#', '###', '#.#', '###'], '9': ['###', '#.#', '###', '..#', '###'],
}

# The 86 families in registration order; 30100 and 30200 (the expander)
# have their own art already.
FAMILIES = (list(range(20000, 20004)) + [20400, 20600, 20601] + list(range(20100, 20119)) +
            [30030, 30040, 30010, 30020, 30006, 30050, 30007] + list(range(20200, 20207)) +
            list(range(20300, 20320)) + list(range(20500, 20512)) + list(range(20320, 20324)) +
            [20512, 20513] + list(range(30000, 30006)))

# Labels of the families whose use is known; the others show the id's last
# two digits.
LABELS = {
    20000: 'CH', 20001: 'CH', 20002: 'LK', 20003: 'UL', 20400: 'SW',
    20100: 'LD', 20101: 'SV', 20104: 'BC', 20105: 'GM', 20106: 'HG', 20107: 'CV', 20118: 'FR',
    30007: 'TH', 20200: 'CO', 20201: 'WH', 20202: 'HV', 20203: 'RS', 20205: 'GR', 20206: 'BW',
    20300: 'CR', 20302: 'MV', 20304: 'ZM', 20306: 'AC', 20308: 'NP', 20310: 'MI', 20312: 'L9',
    20314: 'R9', 20316: 'RU', 20318: 'IN', 20320: 'TF', 20322: 'TN',
    20500: 'IN', 20502: 'MI', 20504: 'L9', 20506: 'R9', 20508: 'AC', 20510: 'TF', 20512: 'TN',
}
PAIRED = set(range(20300, 20324)) | set(range(20500, 20514))

TINTS = {200: (176, 120, 20), 201: (110, 60, 150), 202: (90, 90, 90), 203: (30, 80, 160),
         204: (20, 120, 120), 205: (40, 120, 50), 206: (20, 120, 120), 300: (130, 80, 40)}


def label(family):
    if family in LABELS:
        return LABELS[family]
    if family in PAIRED and family - 1 in LABELS:
        return LABELS[family - 1]
    return '%02d' % (family % 100)


def draw(family):
    tint = TINTS[family // 100]
    hover = family in PAIRED and family % 2 == 1
    fill = tuple(c + (255 - c) * 3 // 5 for c in tint) if hover else tint
    ink = (20, 20, 20) if hover else (255, 255, 255)
    pixels = [[(0, 0, 0, 0)] * 16 for _ in range(16)]
    for y in range(16):
        for x in range(16):
            corner = (x in (0, 15)) and (y in (0, 15))
            if not corner:
                pixels[y][x] = fill + (255,)
    text = label(family)
    for i, ch in enumerate(text):
        for row, bits in enumerate(FONT[ch]):
            for col, bit in enumerate(bits):
                if bit == '#':
                    for dy in (0, 1):
                        x, y = 1 + i * 8 + col * 2, 3 + row * 2 + dy
                        pixels[y][x] = pixels[y][x + 1] = ink + (255,)
    return pixels


def png(pixels):
    raw = b''.join(b'\0' + bytes(v for p in row for v in p) for row in pixels)

    def chunk(kind, data):
        body = kind + data
        return struct.pack('>I', len(data)) + body + struct.pack('>I', zlib.crc32(body))

    header = struct.pack('>IIBBBBB', 16, 16, 8, 6, 0, 0, 0)
    return (b'\x89PNG\r\n\x1a\n' + chunk(b'IHDR', header) + chunk(b'IDAT', zlib.compress(raw, 9)) +
            chunk(b'IEND', b''))


def size_box():
    """The size box: three grip lines across the bottom-right corner."""
    pixels = [[(0, 0, 0, 0)] * 16 for _ in range(16)]
    for start in (4, 8, 12):
        for x in range(start, 16):
            y = 15 - (x - start)
            if 0 <= y < 16:
                pixels[y][x] = (110, 110, 110, 255)
                if y + 1 < 16:
                    pixels[y + 1][x] = (250, 250, 250, 255)
    return pixels


def main():
    root = os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', 'resources',
                        'VellumixCore', 'MainWindowIcons')
    os.makedirs(root, exist_ok=True)
    assert len(FAMILIES) == 84 and len(set(FAMILIES)) == 84
    for family in FAMILIES:
        with open(os.path.join(root, 'Icon%d.png' % family), 'wb') as out:
            out.write(png(draw(family)))
    with open(os.path.join(root, 'SizeBox.png'), 'wb') as out:
        out.write(png(size_box()))


if __name__ == '__main__':
    main()
