#!/usr/bin/python3
"""Checks the device panel's icon placements (lumora_icon_layout_probe) against NumPy.

One table of cases (rows, columns, circles, grids of every corner and direction, invalid row
sizes, the alignments and even spacing, the whole-plan grid) goes to the probe in one run; for
each case the icons' new top-left corners are computed here from the placement rules and
compared with what the probe printed, together with the heads' written-through position and size.
"""

import argparse
import math
import subprocess
import sys

import numpy as np

F = np.float32
SIZE = F(0.05)
TOLERANCE = 2e-6


class Icon:
    def __init__(self, x, y, scale=1.0, show=0, chars=0):
        self.x, self.y, self.scale, self.show, self.chars = F(x), F(y), F(scale), show, chars


def extents(icon, width, height, char_width, font_height):
    h = F(icon.scale * SIZE)
    w = F(F(F(height) / F(width)) * icon.scale * SIZE)
    label_w = F(F(icon.chars * char_width) / F(width))
    label_h = F(F(font_height) / F(height))
    return w, h, label_w, label_h


def steps(first, width, height, char_width, font_height):
    w, h, label_w, label_h = extents(first, width, height, char_width, font_height)
    dx = F(1.1 * float(F(w + (label_w if first.show == 2 else F(0)))))
    dy = F(1.15 * float(F(h + (label_h if first.show == 1 else F(0)))))
    return dx, dy, F(1) - dx, F(1) - dy


def corners(icons):
    xs = np.array([i.x for i in icons], dtype=F)
    ys = np.array([i.y for i in icons], dtype=F)
    return min(F(1), xs.min()), min(F(1), ys.min()), max(F(0), xs.max()), max(F(0), ys.max())


def expected_positions(case, char_width, font_height):
    """The corners the rules give, or None when nothing may move."""
    icons, width, height, op = case["icons"], case["width"], case["height"], case["op"]
    n = len(icons)
    a, b, c = case["args"]

    if op in ("row", "column", "circle", "grid") and n < 2:
        return None

    if op == "all":
        cols = math.ceil(math.sqrt(n)) if n else 0
        if n < 2 or cols < 2 or n <= cols:
            return None
        rows = math.ceil(n / cols)
        cw, ch = 0.8 / cols, 0.8 / rows
        return [(0.1 + (i % cols) * cw + cw / 2, 0.1 + (i // cols) * ch + ch / 2) for i in range(n)]

    if op == "align":
        min_x, min_y, max_x, max_y = corners(icons)
        mid_x, mid_y = F((min_x + max_x) / F(2)), F((min_y + max_y) / F(2))
        out = []
        for i, icon in enumerate(icons):
            w, h, _, _ = extents(icon, width, height, char_width, font_height)
            x, y = icon.x, icon.y
            if a == 2:
                y = min_y
            elif a == 3:
                y = mid_y - h / F(2)
            elif a == 4:
                y = max_y - h
            elif a == 5:
                x = min_x
            elif a == 6:
                x = mid_x - w / F(2)
            elif a == 7:
                x = max_x - w
            elif a in (8, 9):
                if n < 2:
                    return None
                if a == 8:
                    x = min_x + F(i) * (max_x - min_x) / F(n - 1)
                else:
                    y = min_y + F(i) * (max_y - min_y) / F(n - 1)
            else:
                return None
            out.append((x, y))
        return out

    dx, dy, right_limit, bottom_limit = steps(icons[0], width, height, char_width, font_height)
    min_x, min_y, max_x, max_y = corners(icons)

    if op == "row":
        if min_x + F(n) * dx > right_limit:
            dx = (right_limit - min_x) / F(n)
        return [(min_x + F(i) * dx, min_y) for i in range(n)]

    if op == "column":
        if min_y + F(n) * dy > bottom_limit:
            dy = (bottom_limit - min_y) / F(n)
        return [(min_x, min_y + F(i) * dy) for i in range(n)]

    if op == "circle":
        boxes = []
        for icon in icons:
            w, h, _, _ = extents(icon, width, height, char_width, font_height)
            boxes.append((icon.x, icon.y, icon.x + w, icon.y + h))
        left = min(F(1), min(bx[0] for bx in boxes))
        top = min(F(1), min(bx[1] for bx in boxes))
        right = max(F(0), max(bx[2] for bx in boxes))
        bottom = max(F(0), max(bx[3] for bx in boxes))
        cx, cy = (left + right) / 2, (top + bottom) / 2
        r = ((right - left) / 2 + (bottom - top) / 2) / 2
        angles = -np.pi / 2 + np.arange(n) * (2 * np.pi / n)
        return list(zip(cx + r * np.cos(angles), cy + r * np.sin(angles)))

    if op == "grid":
        size = a
        if not 2 <= size <= n - 1:
            return None
        rows = math.ceil(n / size)
        if min_x + dx * F(size) > right_limit:
            dx = (right_limit - min_x) / F(size)
        if min_y + dy * F(rows) > bottom_limit:
            dy = (bottom_limit - min_y) / F(rows)
        from_right, from_bottom = b in (1, 3), b in (2, 3)
        x0 = max_x if from_right else min_x
        y0 = max_y if from_bottom else min_y
        sx = -dx if from_right else dx
        sy = -dy if from_bottom else dy
        # Cells by column and row index, filled in the order the direction gives.
        order = []
        if c in (0, 1):
            for row in range(rows):
                cols = list(range(size))
                if c == 1 and row % 2 == 1:
                    cols.reverse()
                order += [(col, row) for col in cols]
        else:
            for col in range(size):
                rws = list(range(rows))
                if c == 3 and col % 2 == 1:
                    rws.reverse()
                order += [(col, row) for row in rws]
        return [(x0 + sx * col, y0 + sy * row) for col, row in order[:n]]

    raise ValueError(op)


def make_cases():
    rng = np.random.default_rng(22)
    cases = []

    def add(name, width, height, op, icons, args=(0, 0, 0)):
        cases.append(dict(name=name, width=width, height=height, op=op, icons=icons, args=args))

    def scattered(n, show=0, chars=0, scales=None):
        xs = rng.uniform(0.05, 0.85, n)
        ys = rng.uniform(0.05, 0.85, n)
        ss = scales if scales is not None else rng.uniform(0.5, 2.5, n)
        return [Icon(x, y, s, show, chars) for x, y, s in zip(xs, ys, ss)]

    add("row-shrinks-to-the-right-edge", 600, 600, "row",
        [Icon(0.5 + 0.01 * i, 0.3 + 0.02 * i) for i in range(10)])
    add("row-fits", 800, 500, "row", [Icon(0.1, 0.4), Icon(0.2, 0.2), Icon(0.15, 0.6)])
    add("row-label-right-widens", 800, 500, "row", [Icon(0.1, 0.4, 1, 2, 6), Icon(0.2, 0.2, 1, 2, 6)])
    add("row-of-one-stays", 800, 500, "row", [Icon(0.3, 0.4)])
    add("row-scattered", 1200, 700, "row", scattered(7))
    add("column-fits", 800, 500, "column", [Icon(0.3, 0.1), Icon(0.5, 0.2), Icon(0.4, 0.15)])
    add("column-label-below-lengthens", 800, 500, "column", [Icon(0.3, 0.1, 1.5, 1, 4), Icon(0.5, 0.2, 1, 1, 4)])
    add("column-shrinks", 700, 400, "column", scattered(12))
    add("circle-of-four", 600, 600, "circle", [Icon(0.2, 0.2), Icon(0.6, 0.3), Icon(0.4, 0.7), Icon(0.1, 0.5)])
    add("circle-mixed-scales", 1000, 600, "circle", scattered(7))
    for corner in range(4):
        for direction in range(4):
            add(f"grid-c{corner}-d{direction}", 900, 600, "grid", scattered(7, scales=np.ones(7)),
                (3, corner, direction))
    add("grid-five-by-two", 600, 600, "grid", scattered(5), (2, 0, 0))
    add("grid-zigzag-six", 800, 800, "grid", [Icon(0.1, 0.1) for _ in range(6)], (3, 0, 1))
    add("grid-bottom-right-vertical", 800, 600, "grid", scattered(8), (3, 3, 2))
    add("grid-label-right", 1200, 700, "grid", scattered(6, 2, 8), (2, 0, 0))
    for bad in (1, 5, 6, 0):
        add(f"grid-invalid-{bad}", 600, 600, "grid", scattered(5), (bad, 0, 0))
    for item in range(2, 10):
        add(f"align-{item}", 900, 500, "align", scattered(5), (item, 0, 0))
    add("align-space-one", 900, 500, "align", [Icon(0.3, 0.3)], (8, 0, 0))
    add("align-space-one-vertical", 900, 500, "align", [Icon(0.3, 0.3)], (9, 0, 0))
    for n in (1, 2, 3, 4, 10):
        add(f"all-{n}", 1200, 700, "all", scattered(n))
    return cases


def table_text(cases):
    lines = []
    for case in cases:
        a, b, c = case["args"]
        lines.append(f"case {case['name']} {case['width']} {case['height']} {case['op']} {a} {b} {c} "
                     f"{len(case['icons'])}")
        for icon in case["icons"]:
            lines.append(f"icon {float(icon.x):.9g} {float(icon.y):.9g} {float(icon.scale):.9g} {icon.show} "
                         f"{icon.chars}")
    return "\n".join(lines) + "\n"


def parse(output):
    results, current = {}, None
    for line in output.splitlines():
        words = line.split()
        if words[0] == "case":
            current = dict(placed=int(words[3]), char_width=int(words[5]), font_height=float(words[7]), icons=[])
            results[words[1]] = current
        elif words[0] == "icon":
            current["icons"].append([float(w) for w in words[1:6]] + [int(words[6])])
    return results


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--probe", required=True)
    args = parser.parse_args()

    cases = make_cases()
    run = subprocess.run([args.probe], input=table_text(cases), capture_output=True, text=True, timeout=120)
    if run.returncode != 0:
        print(run.stderr)
        return 1
    results = parse(run.stdout)

    failures = []
    for case in cases:
        name, got = case["name"], results.get(case["name"])
        if got is None:
            failures.append(f"{name}: no result")
            continue
        want = expected_positions(case, got["char_width"], got["font_height"])
        if case["op"] != "align" and bool(got["placed"]) != (want is not None):
            failures.append(f"{name}: placed {got['placed']}, expected {int(want is not None)}")
        if want is None:
            want = [(icon.x, icon.y) for icon in case["icons"]]
        for i, (icon, (ex, ey)) in enumerate(zip(got["icons"], want)):
            x, y, head_x, head_y, head_sz, selected = icon
            if abs(x - ex) > TOLERANCE or abs(y - ey) > TOLERANCE:
                failures.append(f"{name}: icon {i} at ({x:.7f}, {y:.7f}), expected ({ex:.7f}, {ey:.7f})")
            if head_x != x or head_y != y:
                failures.append(f"{name}: icon {i} head at ({head_x}, {head_y}), icon at ({x}, {y})")
            expected_sz = float(F(case["icons"][i].scale * SIZE))
            if abs(head_sz - expected_sz) > 1e-7:
                failures.append(f"{name}: icon {i} head size {head_sz}, expected {expected_sz}")
            if case["op"] == "all" and selected != 1:
                failures.append(f"{name}: icon {i} not selected by the whole-plan grid")
            if not all(math.isfinite(v) for v in (x, y, head_x, head_y, head_sz)):
                failures.append(f"{name}: icon {i} has a non-finite place")

    # The spec's worked numbers, independent of the table above.
    row = results["row-shrinks-to-the-right-edge"]["icons"]
    if abs((row[1][0] - row[0][0]) - 0.0445) > 1e-6:
        failures.append(f"row step {row[1][0] - row[0][0]:.7f}, expected 0.0445")
    for n, tops in ((3, [0.3, 0.3, 0.7]), (4, [0.3, 0.3, 0.7, 0.7])):
        got = [icon[1] for icon in results[f"all-{n}"]["icons"]]
        if max(abs(g - t) for g, t in zip(got, tops)) > 1e-6:
            failures.append(f"whole-plan grid of {n}: tops {got}, expected {tops}")

    for failure in failures:
        print(failure)
    print(f"{len(cases)} cases, {len(failures)} failures")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
