#!/usr/bin/env python3
"""Draws the effect browser's embedded images and writes them into the resources folder.

    tools/images/make-effect-images.py [--resources DIR]

Writes, into the resources folder (default: <repository>/resources):
  eye2.png   the visibility icon of the effect browser's rows: an open eye in light grey strokes
             (an almond outline and a filled iris with a dark pupil), 32 x 32, transparent around it

Only Debian's python3 is needed; the PNG writer and the drawing helpers are those of
make-surface-images.py.
"""

import argparse
import importlib.util
import math
import os

_here = os.path.dirname(os.path.abspath(__file__))
_spec = importlib.util.spec_from_file_location("surface_images", os.path.join(_here, "make-surface-images.py"))
images = importlib.util.module_from_spec(_spec)
_spec.loader.exec_module(images)


def eye():
    """An open eye: two arcs meeting at the corners, an iris touching both lids, a dark pupil."""
    size = 32
    cx, cy = 16.0, 16.0
    half_width, lid_height = 14.0, 9.5
    stroke = 2.4
    line = images.hexcolour("E8ECF4")
    pupil = images.hexcolour("1C2028")

    def lid_offset(x):
        # How far each lid lies from the centre line at x: a smooth almond, 0 at the corners.
        t = (x - cx) / half_width
        return lid_height * (1.0 - t * t) if abs(t) <= 1.0 else None

    def shade(x, y):
        result = None
        offset = lid_offset(x)
        if offset is not None:
            # Distance to the nearer lid, measured vertically and scaled by the lid's slope so the
            # stroke keeps its width where the lids curve.
            slope = 2.0 * lid_height * (x - cx) / (half_width * half_width)
            scale = math.sqrt(1.0 + slope * slope)
            for lid in (cy - offset, cy + offset):
                if abs(y - lid) / scale <= stroke / 2.0:
                    result = line
        r = math.hypot(x - cx, y - cy)
        if r <= 5.6 and offset is not None and abs(y - cy) <= offset:
            result = line
        if r <= 2.4:
            result = pupil
        return result

    return size, size, images.render(size, size, shade)


def write_resources(folder):
    os.makedirs(folder, exist_ok=True)
    width, height, rows = eye()
    images.write_png(os.path.join(folder, "eye2.png"), width, height, rows)


def main():
    root = os.path.dirname(os.path.dirname(_here))
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--resources", default=os.path.join(root, "resources"))
    args = parser.parse_args()
    write_resources(args.resources)


if __name__ == "__main__":
    main()
