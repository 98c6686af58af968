#!/usr/bin/env python3
"""Draws the control surface's embedded images and writes them into the resources folder.

    tools/images/make-surface-images.py [--resources DIR] [--fixtures DIR]

Writes, into the resources folder (default: <repository>/resources):
  knob-075.png   the knob filmstrip: 75 frames of 32 x 32 in one row, the pointer turning from
                 -2.6 rad (value 0) to +2.6 rad (value 1), the arc lit up to the pointer
  UsbLedOn.png   the USB status LED, lit (a round amber LED), 21 x 23
  UsbLedOff.png  the same LED, dark
  next.png       the preset panel's "next" arrow: a light triangle pointing right, 32 x 32
  prev.png       the same arrow pointing left
  IconDelete.svg an icon for control-type-7 buttons (a waste bin), drawn in opaque black so that
                 a view can recolour it
  lumoralogo.png the wordmark at the top of the common controls: a lamp with a fan of light and
                 the name in light strokes, 360 x 90 (transparent around them)

With --fixtures DIR it also writes the images the control surface's tests cut into frames.

Only Debian's python3 is needed: PNG files are written with zlib and struct.
"""

import argparse
import math
import os
import struct
import zlib

# ------------------------------------------------------------------------------------------------
# PNG writing


def _chunk(kind, data):
    body = kind + data
    return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)


def _paeth(a, b, c):
    p = a + b - c
    pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
    if pa <= pb and pa <= pc:
        return a
    return b if pb <= pc else c


def _filtered_rows(rows, bpp):
    """Each row with the PNG filter that gives the smallest sum of absolute differences."""
    previous = bytes(len(rows[0])) if rows else b""
    out = bytearray()
    for row in rows:
        candidates = []
        none = bytes(row)
        sub = bytes((row[i] - (row[i - bpp] if i >= bpp else 0)) & 0xFF for i in range(len(row)))
        up = bytes((row[i] - previous[i]) & 0xFF for i in range(len(row)))
        paeth = bytes(
            (row[i] - _paeth(row[i - bpp] if i >= bpp else 0, previous[i], previous[i - bpp] if i >= bpp else 0)) & 0xFF
            for i in range(len(row)))
        for kind, data in ((0, none), (1, sub), (2, up), (4, paeth)):
            cost = sum(v if v < 128 else 256 - v for v in data)
            candidates.append((cost, kind, data))
        _, kind, data = min(candidates, key=lambda c: c[0])
        out.append(kind)
        out += data
        previous = row
    return bytes(out)


def write_png(path, width, height, pixels):
    """pixels: a list of rows, each a list of (r, g, b, a) tuples of 0..255."""
    rows = [bytes(v for px in row for v in px) for row in pixels]
    header = struct.pack(">IIBBBBB", width, height, 8, 6, 0, 0, 0)
    data = zlib.compress(_filtered_rows(rows, 4), 9)
    with open(path, "wb") as f:
        f.write(b"\x89PNG\r\n\x1a\n" + _chunk(b"IHDR", header) + _chunk(b"IDAT", data) + _chunk(b"IEND", b""))


# ------------------------------------------------------------------------------------------------
# Drawing: each pixel is the average of a few samples of a shape function that gives straight
# (not premultiplied) colour and coverage at a point.

SAMPLES = 4


def render(width, height, shade):
    """shade(x, y) -> (r, g, b, a) with floats 0..1, or None for nothing. Returns pixel rows."""
    rows = []
    for py in range(height):
        row = []
        for px in range(width):
            r = g = b = a = 0.0
            for sy in range(SAMPLES):
                for sx in range(SAMPLES):
                    x = px + (sx + 0.5) / SAMPLES
                    y = py + (sy + 0.5) / SAMPLES
                    c = shade(x, y)
                    if c is not None:
                        r += c[0] * c[3]
                        g += c[1] * c[3]
                        b += c[2] * c[3]
                        a += c[3]
            n = SAMPLES * SAMPLES
            if a > 0.0:
                row.append((round(255 * r / a), round(255 * g / a), round(255 * b / a), round(255 * a / n)))
            else:
                row.append((0, 0, 0, 0))
        rows.append(row)
    return rows


def over(top, bottom):
    """Composites straight colour top over bottom (either may be None)."""
    if top is None:
        return bottom
    if bottom is None:
        return top
    ta, ba = top[3], bottom[3]
    a = ta + ba * (1.0 - ta)
    if a <= 0.0:
        return None
    mix = [(top[i] * ta + bottom[i] * ba * (1.0 - ta)) / a for i in range(3)]
    return (mix[0], mix[1], mix[2], a)


def hexcolour(text, alpha=1.0):
    return (int(text[0:2], 16) / 255.0, int(text[2:4], 16) / 255.0, int(text[4:6], 16) / 255.0, alpha)


def lerp(c1, c2, t):
    t = max(0.0, min(1.0, t))
    return tuple(c1[i] + (c2[i] - c1[i]) * t for i in range(4))


# ------------------------------------------------------------------------------------------------
# The images


def knob_frame(size, value):
    """One frame of the knob: a dark ring with the value arc, a shaded body and a light pointer."""
    c = size / 2.0
    angle = value * 5.2 - 2.6  # 0 points straight up; positive turns clockwise
    ring_outer, ring_inner = c - 0.5, c - 4.0
    body_radius = c - 5.5
    track = hexcolour("1C2028")
    lit = hexcolour("FFB020")
    body_top, body_bottom = hexcolour("7A8294"), hexcolour("3A404C")
    pointer = hexcolour("F0F0F0")

    def shade(x, y):
        dx, dy = x - c, y - c
        r = math.hypot(dx, dy)
        result = None
        if ring_inner <= r <= ring_outer:
            a = math.atan2(dx, -dy)  # 0 up, clockwise positive
            result = lit if (-2.6 <= a <= angle) else track
        if r <= body_radius:
            result = lerp(body_top, body_bottom, (y - (c - body_radius)) / (2 * body_radius))
            # The pointer: a bar from near the centre to near the edge, along the angle.
            along = dx * math.sin(angle) - dy * math.cos(angle)
            across = dx * math.cos(angle) + dy * math.sin(angle)
            if 0.25 * body_radius <= along <= body_radius - 1.5 and abs(across) <= 1.3:
                result = pointer
        return result

    return render(size, size, shade)


def write_knob_strip(folder, frames=75, size=32):
    strip = [[] for _ in range(size)]
    for i in range(frames):
        frame = knob_frame(size, i / (frames - 1))
        for y in range(size):
            strip[y].extend(frame[y])
    write_png(os.path.join(folder, "knob-%03d.png" % frames), frames * size, size, strip)


def led(lit):
    """A round LED of radius 8 in a 21 x 23 image, with a dark bezel and a highlight."""
    width, height = 21, 23
    cx, cy = width / 2.0, height / 2.0
    bezel = hexcolour("15171C")
    if lit:
        centre, edge, glow = hexcolour("FFE9A0"), hexcolour("FF9A00"), hexcolour("FFB020")
    else:
        centre, edge, glow = hexcolour("5A4A30"), hexcolour("2A2418"), None

    def shade(x, y):
        r = math.hypot(x - cx, y - cy)
        result = None
        if glow is not None and r <= 10.5:
            result = (glow[0], glow[1], glow[2], 0.35 * (1.0 - r / 10.5))
        if r <= 8.0:
            result = bezel
        if r <= 6.8:
            # Lit from the upper left.
            t = math.hypot(x - (cx - 1.5), y - (cy - 1.5)) / 7.5
            result = lerp(centre, edge, t)
            if math.hypot(x - (cx - 2.2), y - (cy - 2.4)) <= 1.6:
                result = over((1.0, 1.0, 1.0, 0.7 if lit else 0.25), result)
        return result

    return width, height, render(width, height, shade)


def arrow(pointing_right):
    """A rounded triangle pointing right (or left) in a 32 x 32 image: light grey, a dark rim."""
    size = 32
    fill, rim = hexcolour("E8EAEE"), hexcolour("2A2D34")
    # The triangle's corners for the arrow pointing right; the left one is its mirror image.
    tip, top, bottom = (25.0, 16.0), (9.0, 5.0), (9.0, 27.0)

    def inside(x, y, inset):
        # The distance from each edge, positive inside; a point is inside when all exceed inset.
        for (ax, ay), (bx, by) in ((top, tip), (tip, bottom), (bottom, top)):
            ex, ey = bx - ax, by - ay
            length = math.hypot(ex, ey)
            if ((x - ax) * ey - (y - ay) * ex) / length > -inset:
                return False
        return True

    def shade(x, y):
        if not pointing_right:
            x = size - x
        if inside(x, y, 1.6):
            return fill
        if inside(x, y, 0.0):
            return rim
        return None

    return size, size, render(size, size, shade)


def _segment_distance(x, y, ax, ay, bx, by):
    dx, dy = bx - ax, by - ay
    length2 = dx * dx + dy * dy
    t = 0.0 if length2 == 0.0 else max(0.0, min(1.0, ((x - ax) * dx + (y - ay) * dy) / length2))
    return math.hypot(x - (ax + t * dx), y - (ay + t * dy))


def _arc_distance(x, y, cx, cy, rx, ry, start, end):
    """Distance to an elliptical arc from angle start to end (radians, 0 to the right, clockwise)."""
    best = float("inf")
    steps = 24
    px, py = None, None
    for i in range(steps + 1):
        a = start + (end - start) * i / steps
        qx, qy = cx + rx * math.cos(a), cy + ry * math.sin(a)
        if px is not None:
            best = min(best, _segment_distance(x, y, px, py, qx, qy))
        px, py = qx, qy
    return best


# The wordmark's letters as strokes in a 1 x 1 box each: ("line", x1, y1, x2, y2) and
# ("arc", cx, cy, rx, ry, start, end).
_HALF_PI = math.pi / 2.0
LETTERS = {
    "L": [("line", 0.1, 0.0, 0.1, 1.0), ("line", 0.1, 1.0, 0.8, 1.0)],
    "U": [("line", 0.1, 0.0, 0.1, 0.6), ("line", 0.8, 0.0, 0.8, 0.6), ("arc", 0.45, 0.6, 0.35, 0.4, 0.0, math.pi)],
    "M": [("line", 0.05, 1.0, 0.05, 0.0), ("line", 0.05, 0.0, 0.45, 0.65), ("line", 0.45, 0.65, 0.85, 0.0),
          ("line", 0.85, 0.0, 0.85, 1.0)],
    "O": [("arc", 0.45, 0.5, 0.38, 0.5, 0.0, 2.0 * math.pi)],
    "R": [("line", 0.1, 1.0, 0.1, 0.0), ("line", 0.1, 0.0, 0.45, 0.0), ("line", 0.1, 0.5, 0.45, 0.5),
          ("arc", 0.45, 0.25, 0.3, 0.25, -_HALF_PI, _HALF_PI), ("line", 0.42, 0.5, 0.8, 1.0)],
    "A": [("line", 0.05, 1.0, 0.45, 0.0), ("line", 0.45, 0.0, 0.85, 1.0), ("line", 0.2, 0.65, 0.7, 0.65)],
}


def logo():
    """The wordmark: a lamp sending out a fan of light, then LUMORA in light strokes, 360 x 90."""
    width, height = 360, 90
    lamp_centre = (45.0, 45.0)
    lamp_radius = 14.0
    lamp_lit, lamp_edge = hexcolour("FFE9A0"), hexcolour("FF9A00")
    ray_colour = hexcolour("FFB020")
    letter_colour = hexcolour("E8ECF4")
    letter_shadow = hexcolour("15171C", 0.6)
    stroke = 4.2
    top, letter_height, letter_width, gap, left = 20.0, 50.0, 34.0, 10.0, 90.0

    strokes = []
    for index, letter in enumerate("LUMORA"):
        x0 = left + index * (letter_width + gap)
        for part in LETTERS[letter]:
            if part[0] == "line":
                _, x1, y1, x2, y2 = part
                strokes.append(("line", x0 + x1 * letter_width, top + y1 * letter_height,
                                x0 + x2 * letter_width, top + y2 * letter_height))
            else:
                _, cx, cy, rx, ry, a0, a1 = part
                strokes.append(("arc", x0 + cx * letter_width, top + cy * letter_height, rx * letter_width,
                                ry * letter_height, a0, a1))

    def distance_to_letters(x, y):
        best = float("inf")
        for part in strokes:
            if part[0] == "line":
                best = min(best, _segment_distance(x, y, *part[1:]))
            else:
                best = min(best, _arc_distance(x, y, *part[1:]))
        return best

    def shade(x, y):
        result = None
        # The fan of light: five rays from the lamp, fading outwards.
        dx, dy = x - lamp_centre[0], y - lamp_centre[1]
        r = math.hypot(dx, dy)
        if lamp_radius + 4.0 <= r <= 40.0:
            a = math.degrees(math.atan2(dy, dx))
            for ray in (-90.0, -45.0, 0.0, 45.0, 90.0, 135.0, 180.0, -135.0):
                diff = abs((a - ray + 180.0) % 360.0 - 180.0)
                if diff * math.pi / 180.0 * r <= 1.6:
                    result = (ray_colour[0], ray_colour[1], ray_colour[2], 1.0 - (r - lamp_radius) / 30.0)
        if r <= lamp_radius:
            result = lerp(lamp_lit, lamp_edge, math.hypot(dx + 4.0, dy + 4.0) / (lamp_radius + 4.0))
        if x >= left - 6.0:
            if distance_to_letters(x - 1.5, y - 1.5) <= stroke / 2.0:
                result = over(letter_shadow, result)
            if distance_to_letters(x, y) <= stroke / 2.0:
                result = letter_colour
        return result

    return width, height, render(width, height, shade)


DELETE_ICON = """<svg xmlns="http://www.w3.org/2000/svg" width="24" height="24" viewBox="0 0 24 24">
  <path fill="#000000" d="M9 2h6l1 2h4v2H4V4h4z"/>
  <path fill="#000000" d="M5 7h14l-1.2 14.2A2 2 0 0 1 15.8 23H8.2a2 2 0 0 1-2-1.8zM9 10v10h1.6V10zm4.4 0v10H15V10z"/>
</svg>
"""


def write_resources(folder):
    os.makedirs(folder, exist_ok=True)
    write_knob_strip(folder)
    for name, lit in (("UsbLedOn.png", True), ("UsbLedOff.png", False)):
        width, height, rows = led(lit)
        write_png(os.path.join(folder, name), width, height, rows)
    for name, right in (("next.png", True), ("prev.png", False)):
        width, height, rows = arrow(right)
        write_png(os.path.join(folder, name), width, height, rows)
    with open(os.path.join(folder, "IconDelete.svg"), "w", encoding="ascii") as f:
        f.write(DELETE_ICON)
    width, height, rows = logo()
    write_png(os.path.join(folder, "lumoralogo.png"), width, height, rows)


# ------------------------------------------------------------------------------------------------
# Test fixtures: strips whose frames can be told apart by their colour.


def frame_colour(index):
    """The colour of frame index of a fixture strip: red counts the frames, green counts down."""
    return (index % 256, (255 - index) % 256, 128, 255)


def write_strip(path, frames, frame_width, height):
    rows = []
    for y in range(height):
        row = []
        for i in range(frames):
            row.extend([frame_colour(i)] * frame_width)
        rows.append(row)
    write_png(path, frames * frame_width, height, rows)


def write_fixtures(folder):
    os.makedirs(folder, exist_ok=True)
    write_strip(os.path.join(folder, "Knob-101.png"), 101, 10, 50)
    write_strip(os.path.join(folder, "Strip-010.png"), 10, 4, 3)
    # Named for more frames than it has pixel columns.
    write_strip(os.path.join(folder, "Narrow-999.png"), 1, 5, 4)
    # Names that give no frame count: shorter than 7 characters, or no number in the last 7.
    write_strip(os.path.join(folder, "ab.png"), 1, 6, 2)
    write_strip(os.path.join(folder, "Plain-xy.png"), 1, 6, 2)
    write_strip(os.path.join(folder, "Zero-000.png"), 1, 6, 2)
    with open(os.path.join(folder, "Broken-002.png"), "wb") as f:
        f.write(b"this is not an image\n")


def main():
    root = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--resources", default=os.path.join(root, "resources"))
    parser.add_argument("--fixtures", default=None, help="also write the test fixtures into this folder")
    args = parser.parse_args()

    write_resources(args.resources)
    if args.fixtures:
        write_fixtures(args.fixtures)


if __name__ == "__main__":
    main()
