#!/usr/bin/python3
"""Checks the video scene renderer (lumora-scene-render) against an independent computation.

Each numbered case writes a scene, renders it with the tool into PNG frames (and a report of the
crossfade and the layers' opacities), and compares pixels and numbers with what NumPy computes
from the rules of the scene: layer rectangles, shapes, modifier effects, the crossfade alpha
sequence and the effective-opacity rule. The scene XML round trip is read with xml.etree.
"""

import argparse
import math
import os
import struct
import subprocess
import sys
import xml.etree.ElementTree as ET
import zlib

import numpy as np

F32 = np.float32


# ---------------------------------------------------------------------------------------------
# PNG reading (8-bit RGB or RGBA, not interlaced: what JUCE writes)

def read_png(path):
    with open(path, "rb") as f:
        data = f.read()
    assert data[:8] == b"\x89PNG\r\n\x1a\n", path
    pos, idat, width = 8, b"", None
    while pos < len(data):
        length, kind = struct.unpack(">I4s", data[pos:pos + 8])
        body = data[pos + 8:pos + 8 + length]
        pos += 12 + length
        if kind == b"IHDR":
            width, height, depth, colour, _, _, interlace = struct.unpack(">IIBBBBB", body)
            assert depth == 8 and colour in (2, 6) and interlace == 0, (depth, colour, interlace)
            channels = 4 if colour == 6 else 3
        elif kind == b"IDAT":
            idat += body
        elif kind == b"IEND":
            break
    raw = zlib.decompress(idat)
    stride = width * channels
    rows, prev = [], [0] * stride
    for y in range(height):
        start = y * (stride + 1)
        kind, line = raw[start], list(raw[start + 1:start + 1 + stride])
        if kind == 1:
            for i in range(channels, stride):
                line[i] = (line[i] + line[i - channels]) & 0xFF
        elif kind == 2:
            line = [(x + b) & 0xFF for x, b in zip(line, prev)]
        elif kind == 3:
            for i in range(stride):
                a = line[i - channels] if i >= channels else 0
                line[i] = (line[i] + ((a + prev[i]) >> 1)) & 0xFF
        elif kind == 4:
            for i in range(stride):
                if i >= channels:
                    a, c = line[i - channels], prev[i - channels]
                else:
                    a = c = 0
                b = prev[i]
                p = a + b - c
                pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
                line[i] = (line[i] + (a if pa <= pb and pa <= pc else (b if pb <= pc else c))) & 0xFF
        rows.append(line)
        prev = line
    out = np.array(rows, dtype=np.int32)
    return out.reshape(height, width, channels)[:, :, :3]


# ---------------------------------------------------------------------------------------------
# Running the tool

class Renderer:
    def __init__(self, tool, work):
        self.tool, self.work = tool, work
        os.makedirs(work, exist_ok=True)

    def render(self, name, scene, size=(200, 100), frames=1, rate=20, extra=(), then=None):
        scene_path = os.path.join(self.work, name + ".xml")
        with open(scene_path, "w") as f:
            f.write(scene)
        args = [self.tool, "--scene", scene_path, "--size", "%dx%d" % size, "--frames", str(frames),
                "--rate", str(rate), "--out", os.path.join(self.work, name), "--preview", "--report"]
        if then is not None:
            then_path = os.path.join(self.work, name + "-then.xml")
            with open(then_path, "w") as f:
                f.write(then)
            args += ["--then", then_path]
        args += list(extra)
        result = subprocess.run(args, capture_output=True, text=True)
        if result.returncode != 0:
            raise RuntimeError("%s failed: %s" % (" ".join(args), result.stderr))
        return result.stdout

    def frame(self, name, index, preview=False):
        return read_png(os.path.join(self.work, "%s-%s%04d.png" % (name, "preview-" if preview else "", index)))


def parse_report(text):
    """Lines per pass: {(pass, frame): {"position": p, "crossfading": c, "layers": [...]}}."""
    passes, current = {}, None
    for line in text.splitlines():
        words = line.split()
        if words and words[0] in ("preview", "output"):
            current = {"crossfading": int(words[3]), "position": float(words[5]), "layers": []}
            passes[(words[0], int(words[1]))] = current
        elif words and words[0] in ("displayed", "outgoing"):
            current["layers"].append({"scene": words[0], "index": int(words[1]), "type": words[2],
                                      "fade": float(words[4]), "opacity": float(words[6]),
                                      "bounds": tuple(int(w) for w in words[8:12])})
    return passes


# ---------------------------------------------------------------------------------------------
# Independent computations

RED, BLUE, WHITE, BLACK = (255, 0, 0), (0, 0, 255), (255, 255, 255), (0, 0, 0)


def canvas(width, height):
    return np.zeros((height, width, 3), dtype=np.int32)


def pixel_bounds(width, height, x, y, w, h):
    t = lambda v: int(math.trunc(float(F32(v))))
    return (t(F32(width) * F32(x)), t(F32(height) * F32(y)), t(F32(width) * F32(w)), t(F32(height) * F32(h)))


def effective_opacity(opacity, video, lights, fade, hidden, is_output):
    switch = math.trunc(video if is_output else lights)
    return fade * opacity if switch != 0 and opacity != 0 and fade != 0 and not hidden else 0.0


def alpha_byte(value):
    return 0 if value <= 0 else (255 if value >= 1 else int(math.floor(255 * value + 0.5)))


def centres(width, height):
    ys, xs = np.mgrid[0:height, 0:width]
    return xs + 0.5, ys + 0.5


def point_in_polygon(xs, ys, vertices):
    inside = np.zeros(xs.shape, dtype=bool)
    n = len(vertices)
    for i in range(n):
        x1, y1 = vertices[i]
        x2, y2 = vertices[(i + 1) % n]
        crosses = (y1 > ys) != (y2 > ys)
        with np.errstate(divide="ignore", invalid="ignore"):
            xint = (x2 - x1) * (ys - y1) / (y2 - y1) + x1
        inside ^= crosses & (xs < xint)
    return inside


def distance_to_polygon(xs, ys, vertices):
    best = np.full(xs.shape, np.inf)
    n = len(vertices)
    for i in range(n):
        (x1, y1), (x2, y2) = vertices[i], vertices[(i + 1) % n]
        dx, dy = x2 - x1, y2 - y1
        t = np.clip(((xs - x1) * dx + (ys - y1) * dy) / (dx * dx + dy * dy), 0, 1)
        best = np.minimum(best, np.hypot(xs - (x1 + t * dx), ys - (y1 + t * dy)))
    return best


def layer(tag, x=0, y=0, w=1, h=1, children="", **attrs):
    text = " ".join('%s="%s"' % (k.replace("_", "-"), v) for k, v in attrs.items())
    return '<%s x="%s" y="%s" w="%s" h="%s" %s>%s</%s>' % (tag, x, y, w, h, text, children, tag)


def scene(*layers, enabled=1):
    return '<SpaceFx fxEnabled="%d">%s</SpaceFx>' % (enabled, "".join(layers))


BLUE_COLOUR = '<FxColour col1h="0.6666667"/>'
WHITE_COLOUR = '<FxColour col1s="0"/>'


# ---------------------------------------------------------------------------------------------
# The cases

class Checker:
    def __init__(self):
        self.failures = []

    def check(self, case, condition, message):
        if not condition:
            self.failures.append("case %s: %s" % (case, message))

    def pixels(self, case, got, expected, mask=None, tolerance=0):
        diff = np.abs(got - expected).max(axis=2)
        if mask is not None:
            diff = np.where(mask, diff, 0)
        worst = int(diff.max())
        if worst > tolerance:
            y, x = np.unravel_index(np.argmax(diff), diff.shape)
            self.failures.append("case %s: pixel (%d, %d) is %s, expected %s (difference %d > %d)"
                                 % (case, x, y, tuple(got[y, x]), tuple(expected[y, x]), worst, tolerance))


def case_1_layer_rectangles(r, c):
    """1. A layer's rectangle: pixel bounds are the fractions times the size, truncated."""
    for name, x, y, w, h in (("rect-a", 0.25, 0.2, 0.5, 0.4), ("rect-b", 0.1, 0.1, 0.8, 0.8),
                             ("rect-c", 0.333, 0.05, 0.5, 0.77)):
        report = parse_report(r.render(name, scene(layer("FxRect", x, y, w, h))))
        px, py, pw, ph = pixel_bounds(200, 100, x, y, w, h)
        c.check("1 " + name, report[("output", 0)]["layers"][0]["bounds"] == (px, py, pw, ph),
                "bounds %s, expected %s" % (report[("output", 0)]["layers"][0]["bounds"], (px, py, pw, ph)))
        expected = canvas(200, 100)
        expected[py:py + ph, px:px + pw] = RED
        c.pixels("1 " + name, r.frame(name, 0), expected)
        preview = pixel_bounds(320, 240, x, y, w, h)
        c.check("1 " + name, report[("preview", 0)]["layers"][0]["bounds"] == preview, "preview bounds")


def case_2_rectangle_alignment(r, c):
    """2. Rectangle alignment: 0 left/bottom, 1 centre (1.9 as 1), 2 right/top."""
    for alignw, alignh in ((0, 0), (1.9, 1), (2, 2), (0, 2)):
        name = "align-%s-%s" % (alignw, alignh)
        r.render(name, scene(layer("FxRect", 0.25, 0.2, 0.5, 0.4, width=0.5, height=0.25, alignw=alignw,
                                   alignh=alignh)))
        px, py, pw, ph = pixel_bounds(200, 100, 0.25, 0.2, 0.5, 0.4)
        rw, rh = 0.5 * pw, 0.25 * ph
        a, b = math.trunc(alignw), math.trunc(alignh)
        x0 = px if a == 0 else (px + pw / 2 - rw / 2 if a == 1 else px + pw - rw)
        y0 = py + ph - rh if b == 0 else (py + ph / 2 - rh / 2 if b == 1 else py)
        expected = canvas(200, 100)
        expected[int(y0):int(y0 + rh), int(x0):int(x0 + rw)] = RED
        c.pixels("2 " + name, r.frame(name, 0), expected)


def case_3_circle(r, c):
    """3. Circle "shape" 0.5, "size" 1 in a 200 x 100 layer: an ellipse 100 wide, 50 high, centred."""
    r.render("circle", scene(layer("FxCircle", shape=0.5, size=1)))
    xs, ys = centres(200, 100)
    radius = np.sqrt(((xs - 100) / 50) ** 2 + ((ys - 50) / 25) ** 2)
    expected = canvas(200, 100)
    expected[radius <= 1] = RED
    c.pixels("3", r.frame("circle", 0), expected, mask=np.abs(radius - 1) > 0.06)


def case_4_star(r, c):
    """4. Star of 5 points, weight 0.5, opacity 0.8: its alpha is applied twice (0.64)."""
    r.render("star", scene(layer("FxStar", npoints=5, weight=0.5, opacity=0.8)), size=(200, 200))
    cx = cy = 100.0
    outer, inner, step = 100.0, 50.0, 2 * math.pi / 5
    vertices = []
    for i in range(5):
        a = i * step
        vertices.append((cx + outer * math.sin(a), cy - outer * math.cos(a)))
        vertices.append((cx + inner * math.sin(a + step / 2), cy - inner * math.cos(a + step / 2)))
    xs, ys = centres(200, 200)
    inside = point_in_polygon(xs, ys, vertices)
    expected = canvas(200, 200)
    level = round(alpha_byte(0.8) * 0.8)
    expected[inside] = (level, 0, 0)
    c.pixels("4", r.frame("star", 0), expected, mask=distance_to_polygon(xs, ys, vertices) > 1.0, tolerance=2)


def case_5_mask(r, c):
    """5. Mask "Hor", size 0.5, blur 1, over white: black fading to clear across the left half."""
    r.render("mask", scene(layer("FxMask", maskType=1, dimension=0.5, blur=1),
                           layer("FxRect", children=WHITE_COLOUR)))
    xs, _ = centres(200, 100)
    t = np.clip(xs / 100.0, 0, 1)
    expected = np.repeat((255 * t)[:, :, None], 3, axis=2).astype(np.int32)
    c.pixels("5", r.frame("mask", 0), expected, tolerance=4)


def case_6_rotation(r, c):
    """6. "rotation" 0.25 turns a centred 100 x 20 bar a quarter turn about the layer's centre."""
    r.render("rotate", scene(layer("FxRect", width=0.5, height=0.2, children='<FxRotator rotation="0.25"/>')))
    angle = float(F32(0.25) * F32(2 * math.pi))
    xs, ys = centres(200, 100)
    # Undo the rotation about the centre and test against the unrotated bar 50..150 x 40..60.
    ux = math.cos(-angle) * (xs - 100) - math.sin(-angle) * (ys - 50) + 100
    uy = math.sin(-angle) * (xs - 100) + math.cos(-angle) * (ys - 50) + 50
    inside = (ux >= 50) & (ux < 150) & (uy >= 40) & (uy < 60)
    edge = np.minimum(np.minimum(np.abs(ux - 50), np.abs(ux - 150)), np.minimum(np.abs(uy - 40), np.abs(uy - 60)))
    expected = canvas(200, 100)
    expected[inside] = RED
    c.pixels("6", r.frame("rotate", 0), expected, mask=edge > 1.0)
    c.check("6", inside[:, 95].all() and not inside[50, 60], "the bar stands upright")


def case_7_scrolling(r, c):
    """7. "speedh" 0.5 at 50 frames per second: +0.01 per draw, two draws per frame, wrapping round."""
    frames = 60
    r.render("scroll", scene(layer("FxRect", width=0.5, alignw=0, children='<FxScroller speedh="0.5"/>')),
             frames=frames, rate=50)
    offset = F32(0)
    for k in range(frames):
        for _ in range(2):  # the preview draw, then the output draw
            offset = F32(float(offset) + 0.5 * 0.5 * 0.1 * (20.0 / 50.0))
            offset = F32(float(offset) - math.floor(float(offset)))
            if offset >= 1:
                offset = F32(offset - 1)
            if offset <= 0:
                offset = F32(offset + 1)
        if k in (0, 7, 24, 49, 59):
            dx = math.floor(F32(200) * offset)
            columns = (np.arange(200) - dx) % 200
            expected = canvas(200, 100)
            expected[:, columns < 100] = RED
            c.pixels("7 frame %d" % k, r.frame("scroll", k), expected, tolerance=3)


def case_8_gradient(r, c):
    """8. Colour "Repeat" 1, "Blur" 1, style "Vert": solid A, then a sweep to B across the layer."""
    r.render("gradient", scene(layer("FxRect", children='<FxColour col2h="0.6666667" colRepeat="1" colBlur="1"/>')))
    half = 1.0 / (1 * 27.9 + 2.1)
    xs, _ = centres(200, 100)
    t = np.clip((xs[0] - 0.5) / 200.0, 0, 1)
    mix = np.clip((t - half) / ((1 - half) - half), 0, 1)
    expected = canvas(200, 100)
    expected[:, :, 0] = np.round(255 * (1 - mix))
    expected[:, :, 2] = np.round(255 * mix)
    c.pixels("8", r.frame("gradient", 0), expected, tolerance=6)


def case_9_crossfade(r, c):
    """9. Crossfade of 0.5 s at 20 frames per second: the alpha sequence in single precision."""
    seconds, rate = 0.5, 20
    report = parse_report(r.render("fade", scene(layer("FxRect", name="Red")), rate=rate, frames=14,
                                   then=scene(layer("FxRect", name="Blue", children=BLUE_COLOUR)),
                                   extra=("--crossfade", str(seconds))))
    step = F32(1) / F32(F32(rate) * F32(seconds))
    position, ended = F32(0), None
    for k in range(14):
        preview, output = report[("preview", k)], report[("output", k)]
        if ended is None:
            incoming = next(l for l in preview["layers"] if l["scene"] == "displayed")
            c.check("9 preview %d" % k, F32(incoming["fade"]) == position, "incoming fade %r, expected %r"
                    % (incoming["fade"], float(position)))
            outgoing = [l for l in preview["layers"] if l["scene"] == "outgoing" and l["type"] == "FxRect"]
            position = F32(position + step)
            if position > 1:
                ended, position = k, F32(0)
            else:
                c.check("9 preview %d" % k, outgoing and F32(outgoing[0]["fade"]) == F32(F32(1) - F32(incoming["fade"])),
                        "outgoing fade %s" % outgoing)
        if ended is None:
            inc = next(l for l in output["layers"] if l["scene"] == "displayed")
            out = next(l for l in output["layers"] if l["scene"] == "outgoing" and l["type"] == "FxRect")
            c.check("9 output %d" % k, (F32(inc["fade"]), F32(out["fade"])) == (position, F32(F32(1) - position)),
                    "fades %s %s, expected %r %r" % (inc["fade"], out["fade"], float(position),
                                                     float(F32(1) - position)))
            blue_alpha, red_alpha = alpha_byte(float(position)), alpha_byte(float(F32(1) - position))
            expected = canvas(200, 100)
            expected[:, :] = (red_alpha, 0, round(blue_alpha * (255 - red_alpha) / 255))
            c.pixels("9 output %d" % k, r.frame("fade", k), expected, tolerance=2)
        else:
            c.check("9 output %d" % k, output["crossfading"] == 0, "the crossfade has ended")
            expected = canvas(200, 100)
            expected[:, :] = BLUE
            c.pixels("9 after %d" % k, r.frame("fade", k), expected)
    # The fade lasts rate x time preview frames, one more when the single-precision sum lands just
    # below 1.
    c.check("9", ended is not None and ended + 1 in (rate * seconds, rate * seconds + 1),
            "ended on preview frame %s" % ended)


def case_10_effective_opacity(r, c):
    """10. Effective opacity: the pass switch truncates ("video" 0.99 is off), times the opacity."""
    layers = [dict(opacity=0.5, video=0.99, lights=1), dict(opacity=0.25, video=1, lights=0.5),
              dict(opacity=0.8, video=1.0, lights=1), dict(opacity=0.0, video=1, lights=1)]
    text = scene(*[layer("FxRect", 0.25 * i, 0, 0.25, 1, **l) for i, l in enumerate(layers)])
    report = parse_report(r.render("opacity", text))
    for is_output, key in ((True, ("output", 0)), (False, ("preview", 0))):
        width = 200 if is_output else 320
        height = 100 if is_output else 240
        got = r.frame("opacity", 0, preview=not is_output)
        expected = canvas(width, height)
        for i, l in enumerate(layers):
            a = effective_opacity(l["opacity"], l["video"], l["lights"], 1.0, False, is_output)
            reported = report[key]["layers"][i]["opacity"]
            c.check("10 layer %d" % i, abs(reported - a) < 1e-7, "opacity %r, expected %r" % (reported, a))
            px, py, pw, ph = pixel_bounds(width, height, 0.25 * i, 0, 0.25, 1)
            expected[py:py + ph, px:px + pw] = (alpha_byte(a), 0, 0)
        c.pixels("10 %s" % key[0], got, expected, tolerance=1)


def case_11_round_trip(r, c):
    """11. Scene XML round trip: identical attribute texts; unknown tags and "FxVideo" skipped."""
    source = scene(layer("FxStar", name="Star"), layer("FxCircle"), layer("FxMask"), layer("FxStarField"),
                   layer("FxRect", children=WHITE_COLOUR))
    r.render("trip-src", source, extra=("--write-xml", os.path.join(r.work, "trip-canonical.xml")))
    tree = ET.parse(os.path.join(r.work, "trip-canonical.xml"))
    root = tree.getroot()
    odd = ["0.50", "1.0", ".25", "7.0", "-0", "1e-1", "3", "0.333333333333333333"]
    n = 0
    for element in root.iter():
        for key in sorted(element.attrib):
            if element is not root and n % 5 == 0:
                element.attrib[key] = odd[(n // 5) % len(odd)]
            n += 1
    root.insert(1, ET.Element("FxHologram", {"beam": "1"}))
    root.insert(3, ET.Element("FxVideo", {"x": "0.5"}))
    edited = os.path.join(r.work, "trip-edited.xml")
    tree.write(edited)
    with open(edited) as f:
        edited_text = f.read()
    preset = "<FenwoldPreset><DmxUniverse>%s</DmxUniverse></FenwoldPreset>" % edited_text
    r.render("trip-again", preset, extra=("--write-xml", os.path.join(r.work, "trip-again-out.xml")))
    back = ET.parse(os.path.join(r.work, "trip-again-out.xml")).getroot()
    kept = [e for e in ET.parse(edited).getroot() if e.tag not in ("FxHologram", "FxVideo")]
    c.check("11", [e.tag for e in back] == [e.tag for e in kept], "layers %s" % [e.tag for e in back])

    def same(a, b, path):
        c.check("11", a.tag == b.tag, "%s: tag %s != %s" % (path, a.tag, b.tag))
        c.check("11", a.attrib == b.attrib, "%s: attributes differ: %s" % (
            path, {k: (a.attrib.get(k), b.attrib.get(k)) for k in set(a.attrib) | set(b.attrib)
                   if a.attrib.get(k) != b.attrib.get(k)}))
        c.check("11", len(a) == len(b), "%s: %d children != %d" % (path, len(a), len(b)))
        for i, (x, y) in enumerate(zip(a, b)):
            same(x, y, "%s/%s[%d]" % (path, x.tag, i))

    for i, (a, b) in enumerate(zip(kept, back)):
        same(a, b, "SpaceFx/%s[%d]" % (a.tag, i))
    c.check("11", back.attrib == {"fxEnabled": "1"}, "scene attributes %s" % back.attrib)


def case_12_several_layers(r, c):
    """12. A scene of several layers for a person to look at, at 800 x 600 after one second."""
    text = scene(layer("FxStar", 0.05, 0.05, 0.4, 0.5, npoints=6, weight=0.45,
                       children='<FxColour col1h="0.15" col2h="0.0" colRepeat="2" colStype="2"/>'),
                 layer("FxCircle", 0.55, 0.05, 0.4, 0.5, shape=0.3,
                       children='<FxColour col1h="0.55" col2h="0.8" colRepeat="1" colBlur="1"/>'),
                 layer("FxMask", 0, 0, 1, 1, maskType=3, dimension=0.6, blur=0.4),
                 layer("FxRect", 0.05, 0.6, 0.9, 0.35, width=0.9, height=0.6,
                       children='<FxColour col2h="0.6666667" colRepeat="6" colBlur="0.2"/>'
                                '<FxRotator rotation="0.03"/>'),
                 layer("FxStarField", 0, 0, 1, 1, numStars=400, starSize=0.012))
    r.render("several-layers", text, size=(800, 600), extra=("--time", "1000"))
    image = r.frame("several-layers", 0)
    c.check("12", image.shape == (600, 800, 3), "size %s" % (image.shape,))
    c.check("12", len(np.unique(image.reshape(-1, 3), axis=0)) > 50, "the layers show")


CASES = [case_1_layer_rectangles, case_2_rectangle_alignment, case_3_circle, case_4_star, case_5_mask,
         case_6_rotation, case_7_scrolling, case_8_gradient, case_9_crossfade, case_10_effective_opacity,
         case_11_round_trip, case_12_several_layers]


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--renderer", required=True)
    parser.add_argument("--work", required=True)
    parser.add_argument("--only", default="")
    args = parser.parse_args()

    renderer, checker = Renderer(args.renderer, args.work), Checker()
    for case in CASES:
        if args.only and args.only not in case.__name__:
            continue
        try:
            case(renderer, checker)
        except Exception as error:  # a crash of the tool or the script fails the case, not the run
            checker.failures.append("%s: %s" % (case.__name__, error))
        print("%s: done" % case.__name__)

    for failure in checker.failures:
        print("FAIL " + failure)
    print("%d cases, %d failures; frames in %s" % (len(CASES), len(checker.failures), args.work))
    return 1 if checker.failures else 0


if __name__ == "__main__":
    sys.exit(main())
