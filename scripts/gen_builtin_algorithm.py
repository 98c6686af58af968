#!/usr/bin/env python3
"""Writes the two texts that define the engine as shipped, into the resources folder:

  resources/Lumora.pub    resource "Lumora_pub": the built-in algorithm (version 13, XML)
  resources/Lumora.prefs  resource "Lumora_prefs": the control-look preferences (ZARN4PREFS)

The plug-ins embed every file of resources/ and find these two by name at start-up. Both files are
committed; run this script again after changing it (python3 scripts/gen_builtin_algorithm.py) and
commit what it writes. Standard library only.
"""

import argparse
import pathlib
import sys
from xml.sax.saxutils import quoteattr

ROOT_NAME = "Lumora"
NESTED_NAME = "ZARN Classic Multiband"
NESTED_DESC = ("A three-band loudness maximiser: a gentle-slope three-way crossover splits the signal, "
               "a limiter raises each band, and a last limiter holds the sum under the ceiling.")

GRAPHICS_FOLDER = "ORVIX\\"


def num(value):
    """A number as the texts write it: integers without a decimal point, others as given."""
    if isinstance(value, str):
        return value
    if isinstance(value, int) or float(value).is_integer():
        return str(int(value))
    return repr(float(value))


def element(tag, attributes, children=None, indent=0):
    """One element on its own line (children indented below it)."""
    pad = "  " * indent
    text = " ".join("%s=%s" % (key, quoteattr(num(value))) for key, value in attributes)
    opening = "%s<%s%s" % (pad, tag, (" " + text) if text else "")
    if not children:
        return [opening + "/>"]
    lines = [opening + ">"]
    for child in children:
        lines.extend(child)
    lines.append("%s</%s>" % (pad, tag))
    return lines


# ------------------------------------------------------------------------------------------------
# The algorithm text

def param(name, val, lo=0, hi=1, curve=0, published=False, ch=0, cc=-1):
    """A PARAM element's attributes; smoothing off, factor 1, chaos on, no NRPN."""
    return [("name", name), ("val", val), ("min", lo), ("max", hi), ("smooth", 0), ("sfactor", 1),
            ("curve", curve), ("chaos", 1), ("visible", 1 if published else 0), ("cc", cc), ("ch", ch),
            ("nrpn", -1)]


def module(type_id, name, x, y, params, pins, cmname=None):
    attributes = [("id", type_id), ("name", name), ("x", x), ("y", y)]
    if cmname is not None:
        attributes.append(("cmname", cmname))
    return {"attributes": attributes, "params": params, "pins": pins}


def module_lines(m, indent):
    children = [element("PARAM", p, indent=indent + 1) for p in m["params"]]
    children += [element(tag, [("name", name), ("visible", 0)], indent=indent + 1) for tag, name in m["pins"]]
    return element("MODULE", m["attributes"], children, indent)


def stereo(src, srcname, dest, destname):
    return [("src", src), ("srcname", srcname), ("dest", dest), ("destname", destname)]


def algo_lines(name, desc, modules, connections, looks, presets, background, textview, indent=1):
    """One ALGO: MODULE..., STEREOX..., PUB-PARAM..., FACT-PRESET..., BG, PARAMVIS..., TEXTVIEW."""
    children = [module_lines(m, indent + 1) for m in modules]
    children += [element("STEREOX", c, indent=indent + 1) for c in connections]
    children += [element("PUB-PARAM", [("name", l["name"]), ("x", l["x"]), ("y", l["y"]), ("gfile", l["gfile"]),
                                       ("showname", l["showname"]), ("showval", l["showval"]),
                                       ("ctltype", l["ctltype"])], indent=indent + 1) for l in looks]
    for preset_name, values in presets:
        fp = [element("FP-PARAM", [("name", n), ("val", v), ("cc", -1), ("ch", -1), ("nrpn", -1)], indent=indent + 2)
              for n, v in values]
        children.append(element("FACT-PRESET", [("name", preset_name)], fp, indent + 1))
    children.append(element("BG", background, indent=indent + 1))
    children += [element("PARAMVIS", [("name", l["name"]), ("onp1", l["onp1"]), ("onp2", l["onp2"])],
                         indent=indent + 1) for l in looks]
    tv = [element("TVPARAM", [("name", l["name"]), ("intextview", l["intextview"])], indent=indent + 2)
          for l in looks]
    children.append(element("TEXTVIEW", textview, tv, indent + 1))
    return element("ALGO", [("name", name), ("desc", desc)], children, indent)


def look(name, x, y, gfile, showname, showval, ctltype, onp1, onp2, intextview):
    return {"name": name, "x": x, "y": y, "gfile": gfile, "showname": showname, "showval": showval,
            "ctltype": ctltype, "onp1": onp1, "onp2": onp2, "intextview": intextview}


def root_algorithm():
    preset_params = [
        param("Bank", 0, published=True),
        param("Preset", 0, published=True),
        param("Desc", 0, ch=-51),
        param("PresetUp", 0, published=True),
        param("PresetDown", 0, published=True),
        param("Now", 0, ch=-51),
        param("Next", 0, ch=-51),
        param("AutoPlay", 0, ch=-51),
        param("AutoTimeSec", 1, 1, 1800, ch=-51),
        param("ShowPresetPage", 0, published=True),
        param("BankUp", 0, published=True),
        param("BankDown", 0, published=True),
        param("NewPreset", 0, published=True),
        param("DeletePreset", 0, published=True),
        param("EditPreset", 0, published=True),
        param("NewBank", 0, published=True),
        param("DeleteBank", 0, published=True),
        param("EditBank", 0, published=True),
        param("SortMode", 0),
        param("Autoplay Bank", 0, published=True),
        param("OverwrtPst", 0, published=True),
        param("AutoTime", 0, 0, 60, ch=-51),
        param("DeleteEnable", 0, ch=97),
    ]

    # The channels' MIDI assignments: controller numbers on channel 0.
    channel_cc = {4: -76, 5: 108, 9: 108, 17: 5}
    universe_params = [param(str(n), "0.001953" if 81 <= n <= 96 else 0, published=True, cc=channel_cc.get(n, -1))
                       for n in range(1, 513)]
    universe_params += [
        param("Page", 1, 1, 16, ch=-51),
        param("DmxNextPage", 0, published=True),
        param("DmxPrevPage", 0, published=True),
        param("Master Speed", "1.04167", 0.25, 4, curve=1, published=True),
        param("MasterTempo", 120, 60, 300, published=True, ch=1),
        param("Macros", 0, published=True, ch=-51),
    ]

    fade_params = [
        param("Grand Master", 1, published=True),
        param("Fade In", "2.07", 0, 30, curve=1, ch=-51),
        param("Crossfade", 0, 0, 30, curve=1, published=True, ch=-51),
        param("Type", 0, published=True),
        param("Amount", 0.5, published=True),
        param("Offset", 0, published=True),
        param("Speed", "0.357143", published=True),
        param("Shape", 0.5, published=True),
        param("Band", 0, published=True),
        param("Level", 0, 0, 5, published=True),
        param("Attack", 1, 0, 10, published=True),
        param("Release", "49.9875", 0, 250, published=True),
        param("Dir", 0, published=True),
        param("Invert", 0, published=True),
        param("Autoplay Bank", "0.227273", ch=-51),
        param("ModTime", 0, 0, 60, ch=-51),
        param("Enabled", 0, published=True, ch=-51),
    ]

    modules = [
        module(0, "Audio In", 89, 6410, [param("IsInput", 1, ch=-51)], [("IS", "St In"), ("OS", "St Out")]),
        module(1, "Audio Out", 293, 6404, [param("IsInput", 0, ch=-51)], [("IS", "St In"), ("OS", "St Out")]),
        module(11005, "X-Y Control", 168, 31,
               [param("X Value", 0, published=True), param("Y Value", 0, ch=-51)], []),
        module(11001, "Preset Controller", 296, 30, preset_params, []),
        module(11006, "DMX Univ", 447, 29, universe_params, [("IS", "In"), ("OS", "Out")]),
        module(11002, "Global Fade", 37, 30, fade_params, []),
        module(3, "Vol Stereo", 75, 6548, [param("Volume", 2.0 ** -20, -30, 30, ch=80)], [("IS", "In"), ("OS", "Out")]),
        module(20002, NESTED_NAME, 221, 6539,
               [param("Ceiling", 0, -12, 0, ch=-1),
                param("F1", "214.25", 50, 500, curve=1, ch=-1),
                param("F2", "2396.75", 500, 12000, curve=1, ch=-1)],
               [("IS", "St In"), ("OS", "St Out")], cmname=NESTED_NAME),
    ]

    connections = [
        stereo(0, "St Out", 6, "In"),
        stereo(6, "Out", 7, "St In"),
        stereo(7, "St Out", 4, "In"),
        stereo(7, "St Out", 1, "St In"),
    ]

    def folder(gfile):
        return GRAPHICS_FOLDER + gfile

    looks = [
        look("X Value", 16, 473, folder("xy-001.png"), 0, 0, 0, 1, 0, 0),
        look("Bank", 44, 146, "knob-075.png", 1, 1, 0, 0, 1, 1),
        look("Preset", 375, 147, "knob-075.png", 1, 1, 0, 0, 1, 1),
        look("PresetUp", 631, 108, folder("button-up-002.png"), 0, 0, 3, 0, 1, 0),
        look("PresetDown", 585, 108, folder("button-down-002.png"), 0, 0, 3, 0, 1, 0),
        look("ShowPresetPage", 188, 26, folder("button-preset-manager-002.png"), 0, 0, 4, 1, 1, 0),
        look("BankUp", 303, 108, folder("button-up-002.png"), 0, 0, 3, 0, 1, 0),
        look("BankDown", 257, 108, folder("button-down-002.png"), 0, 0, 3, 0, 1, 0),
        look("NewPreset", 369, 526, folder("button-new-002.png"), 0, 0, 8, 0, 1, 0),
        look("DeletePreset", 550, 526, folder("button-delete-002.png"), 0, 0, 7, 0, 1, 0),
        look("EditPreset", 428, 526, folder("button-rename-002.png"), 0, 0, 8, 0, 1, 0),
        look("NewBank", 37, 526, folder("button-new-002.png"), 0, 0, 8, 0, 1, 0),
        look("DeleteBank", 153, 526, folder("button-delete-002.png"), 0, 0, 7, 0, 1, 0),
        look("EditBank", 95, 526, folder("button-rename-002.png"), 0, 0, 8, 0, 1, 0),
        look("SortMode", -1000, -1000, folder("button-sort-002.png"), 0, 0, 4, 0, 1, 0),
        look("Autoplay Bank", 693, 463, folder("knob-075.png"), 0, 1, 0, 0, 1, 0),
        look("OverwrtPst", 487, 526, folder("button-overwrite-002.png"), 0, 0, 7, 0, 1, 0),
    ]

    # The channel faders, in pages of 32: two rows of 16.
    for n in range(1, 513):
        slot = (n - 1) % 32
        x = 22 + 46 * (slot % 16)
        y = 92 if slot < 16 else 286
        looks.append(look(str(n), x, y, folder("slider-091.png"), 1, 1, 0, 1, 0, 1))

    looks += [
        look("DmxNextPage", 716, 26, folder("button-right-002.png"), 0, 0, 3, 1, 0, 0),
        look("DmxPrevPage", 678, 26, folder("button-left-002.png"), 0, 0, 3, 1, 0, 0),
        look("Master Speed", 661, 504, folder("knob-075.png"), 0, 1, 0, 1, 0, 0),
        look("MasterTempo", 693, 374, folder("knob-075.png"), 0, 1, 0, 0, 1, 0),
        look("Macros", 290, 26, folder("button-macros-002.png"), 0, 0, 3, 1, 1, 0),
        look("Grand Master", 702, 504, folder("knob-075.png"), 0, 1, 0, 1, 0, 0),
        look("Crossfade", 693, 176, folder("knob-075.png"), 0, 1, 0, 0, 1, 0),
    ]
    for name, x in [("Type", 441), ("Amount", 482), ("Offset", 523), ("Speed", 564), ("Shape", 605),
                    ("Band", 265), ("Level", 224), ("Attack", 306), ("Release", 347), ("Dir", 388)]:
        looks.append(look(name, x, 504, folder("knob-075.png"), 0, 1, 0, 1, 0, 1))
    looks += [
        look("Invert", 171, 504, folder("knob-075.png"), 0, 1, 4, 1, 0, 0),
        look("Enabled", 130, 504, folder("knob-075.png"), 0, 1, 4, 1, 0, 0),
    ]

    background = [("w", 765), ("h", 596), ("mainpage", folder("bg.jpg")), ("presetpage", folder("bg2.jpg"))]
    textview = [("visible", 1), ("x", 357), ("y", 22), ("onp1", 1), ("onp2", 1), ("gfile", folder("remote.png"))]

    return algo_lines(ROOT_NAME, "", modules, connections, looks, [], background, textview)


def nested_algorithm():
    def limiter(threshold, release, x, y, published=False):
        return module(10, "Limiter", x, y,
                      [param(threshold[0], 0, threshold[1], 0, published=published, ch=-1),
                       param("Release", release, 0.5, 500, ch=-1),
                       param("Lookahead", 3, 0.5, 10, ch=-1),
                       param("AutoGain", 0, ch=-1)],
                      [("IS", "In"), ("OM", "Gain"), ("OS", "Out")])

    modules = [
        module(0, "Input", 23, 414, [param("IsInput", 1, ch=-1)], [("IS", "St In"), ("OS", "St Out")]),
        module(1, "Output", 685, 373, [param("IsInput", 0, ch=-1)], [("IS", "St In"), ("OS", "St Out")]),
        limiter(("Thresh-M", -30), 150, 330, 150),
        limiter(("Thresh-H", -30), 100, 330, 270),
        limiter(("Thresh-L", -30), 200, 330, 30),
        limiter(("Ceiling", -12), 150, 528, 356, published=True),
        module(39, "3-way", 162, 174,
               [param("F1", "214.25", 50, 500, curve=1, published=True, ch=-1),
                param("F2", "2396.75", 500, 12000, curve=1, published=True, ch=-1)],
               [("IS", "In"), ("OS", "Out L"), ("OS", "Out M"), ("OS", "Out H")]),
        module(30, "Mixer", 497, 214, [], [("IS", "In 1"), ("IS", "In 2"), ("IS", "In 3"), ("OS", "Out")]),
    ]

    connections = [
        stereo(0, "St Out", 6, "In"),
        stereo(2, "Out", 7, "In 2"),
        stereo(3, "Out", 7, "In 3"),
        stereo(4, "Out", 7, "In 1"),
        stereo(5, "Out", 1, "St In"),
        stereo(6, "Out L", 4, "In"),
        stereo(6, "Out M", 2, "In"),
        stereo(6, "Out H", 3, "In"),
        stereo(7, "Out", 5, "In"),
    ]

    looks = [look(name, x, 85, "m-knob2LED-029.bmp", 1, 1, 0, 1, 0, 0)
             for name, x in [("Ceiling", 209), ("F1", 24), ("F2", 64)]]

    columns = ["Ceiling", "F1", "F2", "Release", "Attack", "Low", "Mid", "High"]
    rows = [
        ("Reset", [0, 1000, "5789.25", "100.301", 3, 0, 0, 0]),
        ("3dB boost", [0, "214.25", "4006.75", 50, 0.5, 3, 3, 3]),
        ("Mid boost", [0, 500, "5789.25", 50, 3, 0, 6, 0]),
        ("Loudness", [0, 500, "3794.25", 100, 3, "9.15", 0, "9.15"]),
        ("12dB boost", [0, 500, "3794.25", 150, 3, "12.015", 12, 12]),
    ]
    presets = [(name, list(zip(columns, values))) for name, values in rows]

    # The two page graphics use different folder separators; resource names take the part after either.
    background = [("w", 272), ("h", 357), ("mainpage", "Backgrounds\\bg-studio-v2.bmp"),
                  ("presetpage", "Backgrounds/bg-standard.png")]
    textview = [("visible", 0), ("x", -1), ("y", -1), ("onp1", 0), ("onp2", 0), ("gfile", "empty")]

    return algo_lines(NESTED_NAME, NESTED_DESC, modules, connections, looks, presets, background, textview)


def algorithm_text():
    lines = ["V|13", '<?xml version="1.0" encoding="UTF-8"?>', "<ZARN4>"]
    lines += root_algorithm()
    lines += nested_algorithm()
    lines.append("</ZARN4>")
    return "\n".join(lines) + "\n"


# ------------------------------------------------------------------------------------------------
# The preferences text

def preferences_text():
    draw = {name: 4 for name in ["Enabled", "Invert", "Master Speed", "Grand Master"]}
    draw.update({name: 5 for name in ["Level", "Band", "Attack", "Release", "Dir", "Type", "Amount", "Offset",
                                      "Speed", "Shape", "Fade In", "Crossfade", "MasterTempo", "Autoplay Bank"]})
    control_order = ["Enabled", "Invert", "Level", "Band", "Attack", "Release", "Dir", "Type", "Amount", "Offset",
                     "Speed", "Shape", "Fade In", "Crossfade", "MasterTempo", "Autoplay Bank", "Master Speed",
                     "Grand Master"]

    gui = [element("CONTROLPREFS", [("name", n), ("w", 60), ("h", 90), ("draw", draw[n])], indent=2)
           for n in control_order]
    gui += [element("LISTPREFS", [("name", n), ("width", 298), ("height", 362), ("fontSize", 16)], indent=2)
            for n in ["Bank", "Preset"]]

    hidden = ["X Value", "ShowPresetPage", "NewPreset", "DeletePreset", "EditPreset", "NewBank", "DeleteBank",
              "EditBank", "OverwrtPst", "Crossfade", "Type", "Amount", "Offset", "Speed", "Shape", "Band", "Level",
              "Attack", "Release", "Dir", "Invert", "Enabled", "Page", "DmxNextPage", "DmxPrevPage", "Macros",
              "MasterTempo", "not used 8", "not used 9", "not used 10"]
    order = ["Grand Master", "Bank", "Preset", "PresetUp", "PresetDown", "Master Speed", "BankUp", "BankDown",
             "Autoplay Bank"] + ["not used %d" % i for i in range(1, 8)]

    children = [
        element("GUIPREFS", [("valueColour", "FFFFFFFF"), ("fontSize", "14.0"), ("valOffsetX", 0),
                             ("valOffsetY", 0)], gui, 1),
        element("HIDDENPARAMS", [], [element("PARAM", [("name", n)], indent=2) for n in hidden], 1),
        element("PARAMORDER", [], [element("PARAM", [("name", n)], indent=2) for n in order], 1),
        element("DIALOGBOX", [("w", 790), ("h", 250), ("hratio", "0.4"), ("vratio", "0.75"), ("bgcolour", "C0000000"),
                              ("colour", "FF6070B0"), ("bright", "0.3"), ("corner", 30), ("fontSize", 14),
                              ("bw", 50), ("bh", 30), ("bcol", "FF5060A0")], indent=1),
    ]
    lines = ['<?xml version="1.0" encoding="UTF-8"?>'] + element("ZARN4PREFS", [], children)
    return "\n".join(lines) + "\n"


# ------------------------------------------------------------------------------------------------

def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    default_folder = pathlib.Path(__file__).resolve().parent.parent / "resources"
    parser.add_argument("--out", type=pathlib.Path, default=default_folder,
                        help="the folder to write into (default: the project's resources folder)")
    parser.add_argument("--check", action="store_true",
                        help="write nothing; fail when the files there differ from what would be written")
    args = parser.parse_args()

    outputs = {"Lumora.pub": algorithm_text(), "Lumora.prefs": preferences_text()}

    if args.check:
        stale = [name for name, text in outputs.items()
                 if not (args.out / name).is_file() or (args.out / name).read_text(encoding="utf-8") != text]
        for name in stale:
            print("%s is out of date; run %s" % (args.out / name, pathlib.Path(sys.argv[0]).name), file=sys.stderr)
        return 1 if stale else 0

    args.out.mkdir(parents=True, exist_ok=True)
    for name, text in outputs.items():
        with open(args.out / name, "w", encoding="utf-8", newline="\n") as file:
            file.write(text)
        print("wrote %s" % (args.out / name))
    return 0


if __name__ == "__main__":
    sys.exit(main())
