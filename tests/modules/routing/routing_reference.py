#!/usr/bin/python3
"""Checks the routing modules through the engine runner, against sox and numpy.

Run with Debian's own interpreter (python3-numpy, python3-scipy) and sox:

    /usr/bin/python3 tests/modules/routing/routing_reference.py --runner build/tools/engine-runner/engine-runner

- Every type id of the crossfaders, the solo router, the channel converters, the side-chain module and
  the delays loads from an algorithm text and plays an impulse to a finite output.
- The delays match sox's "delay" effect sample for sample where sox can express them (whole samples,
  on a signal on the 16-bit grid, which sox carries exactly).
- The interpolated delay, its delay modulated through its parameter's pin, and the stereo feedback
  delay match numpy models written from the modules' descriptions.
- The crossfader weights its inputs by sqrt (b) and sqrt (1 - b); mid/side coding round-trips within
  one ulp; the solo router lets only soloed channels reach a mixer, which does not wait for the others;
  a side-chain receiver presents what a sender on its bus wrote.
The engine's output lags its input by one 64-sample slice; the comparison drops that lag.
"""

import argparse
import math
import os
import subprocess
import sys
import tempfile

import numpy as np
from scipy.io import wavfile

SLICE = 64
LENGTH = 8192

MONO_IN, MONO_OUT, ST_IN, ST_OUT = 25, 26, 0, 1


class Algo:
    """An algorithm text: module 0 is the input terminator, 1 the output, then the modules added."""

    def __init__(self, stereo):
        self.stereo = stereo
        self.modules = []
        self.links = []

    def add(self, type_id, params=()):
        self.modules.append((type_id, params))
        return len(self.modules) + 1

    def link(self, src, src_pin, dest, dest_pin, stereo):
        self.links.append((src, src_pin, dest, dest_pin, "STEREOX" if stereo else "MONOX"))

    def text(self):
        in_id, out_id = (ST_IN, ST_OUT) if self.stereo else (MONO_IN, MONO_OUT)
        lines = ['V|13', '<ZARN4><ALGO name="Run">',
                 '<MODULE id="%d" name="In"><PARAM name="IsInput" val="1" min="0" max="1"/></MODULE>' % in_id,
                 '<MODULE id="%d" name="Out"><PARAM name="IsInput" val="0" min="0" max="1"/></MODULE>' % out_id]
        for index, (type_id, params) in enumerate(self.modules):
            xml = "".join('<PARAM name="%s" val="%s" min="%s" max="%s" smooth="0"/>' % p for p in params)
            lines.append('<MODULE id="%d" name="M%d">%s</MODULE>' % (type_id, index + 2, xml))
        for src, src_pin, dest, dest_pin, kind in self.links:
            lines.append('<%s src="%d" srcname="%s" dest="%d" destname="%s"/>' % (kind, src, src_pin, dest, dest_pin))
        lines.append("</ALGO></ZARN4>")
        return "\n".join(lines) + "\n"

    @property
    def in_pin(self):
        return "St Out" if self.stereo else "Mono Out"

    @property
    def out_pin(self):
        return "St In" if self.stereo else "Mono In"


class Runner:
    def __init__(self, path, folder):
        self.path, self.folder, self.count = path, folder, 0

    def run(self, algo, signal_data=None, rate=48000, sets=(), signal_kind="impulse", length=LENGTH):
        self.count += 1
        text = os.path.join(self.folder, "algo%d.txt" % self.count)
        out = os.path.join(self.folder, "out%d.wav" % self.count)
        with open(text, "w") as f:
            f.write(algo.text())
        args = [self.path, "--algorithm", text, "--output", out, "--rate", str(rate), "--block", "256",
                "--channels", "2" if algo.stereo else "1"]
        if signal_data is not None:
            wav = os.path.join(self.folder, "in%d.wav" % self.count)
            wavfile.write(wav, rate, signal_data.astype(np.float32))
            args += ["--input", wav]
        else:
            args += ["--signal", signal_kind, "--length", str(length)]
        for name, value in sets:
            args += ["--set", "%s=%s" % (name, value)]
        result = subprocess.run(args, capture_output=True, text=True)
        if result.returncode != 0:
            raise RuntimeError("engine-runner failed: %s\n%s%s" % (" ".join(args), result.stdout, result.stderr))
        info = dict(line.split() for line in result.stdout.split("\n") if line.strip())
        _, data = wavfile.read(out)
        data = np.asarray(data, dtype=np.float32)
        if data.ndim == 1:
            data = data[:, None]
        return data[SLICE:, :], int(info["latency"])


def grid_noise(length, channels, seed):
    """Noise on the 16-bit grid: sox carries these values through its 32-bit integers exactly."""
    rng = np.random.default_rng(seed)
    return (rng.integers(-20000, 20000, size=(length, channels)) / 32768.0).astype(np.float32)


def sox_delay(folder, data, rate, delay_text):
    src = os.path.join(folder, "sox_in.wav")
    dst = os.path.join(folder, "sox_out.wav")
    wavfile.write(src, rate, data.astype(np.float32))
    # One position per channel: sox leaves a channel without one undelayed.
    positions = [delay_text] * data.shape[1]
    subprocess.run(["sox", src, "-e", "floating-point", "-b", "32", dst, "delay"] + positions, check=True)
    _, out = wavfile.read(dst)
    out = np.asarray(out, dtype=np.float32)
    if out.ndim == 1:
        out = out[:, None]
    return out


def one_module(type_id, stereo, in_pin="In", out_pin="Out", params=()):
    algo = Algo(stereo)
    m = algo.add(type_id, params)
    algo.link(0, algo.in_pin, m, in_pin, stereo)
    algo.link(m, out_pin, 1, algo.out_pin, stereo)
    return algo


# ---------------------------------------------------------------------------------------------------
def check_every_type_loads(runner, failures):
    # type id, stereo run, the chain as (id, in pin, out pin); the converters' pin widths below
    cases = [
        (6, False, [(6, "In 1", "Out")]), (21, True, [(21, "In 2", "Out")]),
        (12002, False, [(12002, "In 3", "Out 3")]), (12003, True, [(12003, "In 20", "Out 20")]),
        (47, True, [(47, "In", "Out"), (48, "In", "Out")]), (48, False, [(48, "In", "Out"), (47, "In", "Out")]),
        (31, True, [(31, "In", "Out R"), (48, "In", "Out")]), (32, True, [(47, "In", "Out"), (32, "In L", "Out")]),
        (98, True, [(98, "In", "Mid"), (48, "In", "Out")]), (99, True, [(47, "In", "Out"), (99, "Mid", "Out")]),
        (147, False, [(147, "In", "Bypass")]), (148, True, [(148, "In", "Bypass")]),
        (55, False, [(55, "In", "Out")]), (56, True, [(56, "In", "Out")]),
        (5, False, [(5, "In", "Out")]), (20, False, [(20, "In", "Out")]), (84, False, [(84, "In", "Out")]),
        (22, True, [(22, "In", "Out")]), (45, True, [(45, "In", "Out")]), (85, True, [(85, "In", "Out")]),
        (180, True, [(180, "In", "Out")]),
    ]
    widths = {47: (True, False), 48: (False, True), 31: (True, False), 32: (False, True), 98: (True, False),
              99: (False, True)}
    for type_id, stereo, chain in cases:
        algo = Algo(stereo)
        previous, previous_pin, width = 0, algo.in_pin, stereo
        for module_id, in_pin, out_pin in chain:
            m = algo.add(module_id)
            in_width, out_width = widths.get(module_id, (stereo, stereo))
            algo.link(previous, previous_pin, m, in_pin, in_width)
            previous, previous_pin, width = m, out_pin, out_width
        algo.link(previous, previous_pin, 1, algo.out_pin, width)
        try:
            out, _ = runner.run(algo, length=2048)
        except RuntimeError as error:
            failures.append("type %d: %s" % (type_id, error))
            continue
        if out.shape[0] < 2048 - SLICE or not np.all(np.isfinite(out)):
            failures.append("type %d: output not finite or short" % type_id)
        # The delays of 100 ms by default hold the impulse beyond the run; everything else passes it.
        elif type_id not in (5, 20, 22, 45) and not np.any(out != 0.0):
            failures.append("type %d: the impulse did not come through" % type_id)


def check_delays_against_sox(runner, folder, failures):
    # type id, stereo, rate, parameter settings, sox's delay text, whole samples, latency of its own
    samples_params = lambda v, comp: [("Samples", v, 0, 441000), ("Interpolate", 0, 0, 1), ("DelComp", comp, 0, 1),
                                      ("Clear", 0, 0, 1)]
    cases = [
        ("samples mono", 84, False, 44100, samples_params(100, 1), "100s", 100, 100),
        ("samples mono no comp", 84, False, 44100, samples_params(1234, 0), "1234s", 1234, 0),
        ("samples stereo", 85, True, 44100, [("Samples", 37, 0, 441000), ("Interpolate", 0, 0, 1),
                                             ("DelComp", 1, 0, 1)], "37s", 37, 37),
        ("milliseconds mono", 5, False, 48000, [("Delay", 10, 0, 10000), ("Interpolate", 0, 0, 1),
                                                ("DelComp", 1, 0, 1), ("Clear", 0, 0, 1)], "0.01", 480, 0),
        ("milliseconds stereo", 45, True, 48000, [("Delay", 2.5, 0, 10000), ("Interpolate", 0, 0, 1),
                                                  ("DelComp", 1, 0, 1)], "0.0025", 120, 0),
        ("interpolated whole samples", 22, True, 48000, [("Delay", 20, 0, 10000), ("Interpolate", 1, 0, 1),
                                                         ("DelComp", 0, 0, 1)], "960s", 960, 0),
        # 120 bpm (the host's tempo), "1/4" of a beat, 1 unit: 5512 samples at 44100 Hz.
        ("tempo mono", 55, False, 44100, [("Tempo", 120, 30, 250), ("Unit", 0.5, 0, 1), ("Delay", 1, 1, 32)],
         "5512s", 5512, 0),
        ("tempo stereo 1/16", 56, True, 48000, [("Tempo", 120, 30, 250), ("Unit", 0, 0, 1), ("Delay L", 2, 1, 32),
                                                ("Delay R", 2, 1, 32)], "3000s", 3000, 0),
    ]
    for name, type_id, stereo, rate, params, delay_text, whole, own_latency in cases:
        data = grid_noise(LENGTH, 2 if stereo else 1, 5)
        out, latency = runner.run(one_module(type_id, stereo, params=params), data, rate=rate)
        reference = sox_delay(folder, data, rate, delay_text)[: out.shape[0], :]
        if reference.shape[0] < out.shape[0]:
            failures.append("%s: sox gave %d samples" % (name, reference.shape[0]))
            continue
        if np.any(reference[:whole] != 0.0) or np.any(reference[whole:whole + 8] != data[:8]):
            failures.append("%s: sox's delay is not %d samples" % (name, whole))
        mismatch = np.nonzero(out != reference)[0]
        if mismatch.size:
            failures.append("%s: %d samples differ from sox, first at %d (%g vs %g)" % (
                name, mismatch.size, mismatch[0], out[mismatch[0], 0], reference[mismatch[0], 0]))
        if latency != SLICE + own_latency:
            failures.append("%s: latency %d, expected %d" % (name, latency, SLICE + own_latency))


def check_modulated_delay(runner, failures):
    """The interpolated delay with its delay driven sample by sample through the "Samples" pin."""
    rate = 44100
    n = LENGTH
    rng = np.random.default_rng(3)
    x = rng.uniform(-1, 1, n).astype(np.float32)
    t = np.arange(n)
    mod = (30.0 + 20.0 * np.sin(2 * np.pi * t / 1500.0) + 0.37).astype(np.float32)
    data = np.stack([x, mod], axis=1)

    algo = Algo(True)
    split = algo.add(31)
    delay = algo.add(84, [("Samples", 10, 0, 441000), ("Interpolate", 1, 0, 1), ("DelComp", 0, 0, 1),
                          ("Clear", 0, 0, 1)])
    spread = algo.add(48)
    algo.link(0, "St Out", split, "In", True)
    algo.link(split, "Out L", delay, "In", False)
    algo.link(split, "Out R", delay, "Samples", False)
    algo.link(delay, "Out", spread, "In", False)
    algo.link(spread, "Out", 1, "St In", True)
    out, _ = runner.run(algo, data, rate=rate)

    # "Out L" is pushed before "Out R", so a slice reads the modulation of the slice before; the
    # engine adds modulation to the parameter's own value (10).
    used = np.concatenate([np.zeros(SLICE, dtype=np.float32), mod[:-SLICE]]) + np.float32(10.0)
    ring = np.zeros(n, dtype=np.float32)
    expected = np.zeros(n, dtype=np.float32)
    for i in range(n):
        ring[i] = x[i]
        m = min(max(float(used[i]), 0.0), 440999.0)
        p = i - m
        j = math.floor(p)
        a = ring[j] if j >= 0 else np.float32(0.0)
        b = ring[j + 1] if j + 1 >= 0 else np.float32(0.0)
        fraction = np.float32(p - j)
        expected[i] = (b - a) * fraction + a
    # From the second slice on: the first reads the parameter's own value, whatever the loader left.
    got = out[SLICE:n, 0]
    worst = np.max(np.abs(got - expected[SLICE: SLICE + got.size]))
    if worst > 1e-6:
        failures.append("modulated delay: differs from the numpy model by up to %g" % worst)
    if np.any(out[:, 0] != out[:, 1]):
        failures.append("modulated delay: the mono-to-stereo spread differs between channels")


def simple_delay_model(x, rate, delays_ms, fb, level, width, soft_ms=1.0):
    """The stereo feedback delay as described: rings, read, write and target positions, crossfades."""
    n = x.shape[0]
    size = 1 << 20
    ring = np.zeros((2, size), dtype=np.float32)
    f32 = np.float32
    d = [int(math.trunc(ms * rate * 0.001)) for ms in delays_ms]
    w, r = [0, 0], [0, 0]
    t = [(w[c] - d[c]) % size for c in range(2)]
    g = max(1, int(math.trunc(soft_ms * rate * 0.001)))
    left, step, u, v = g, f32(1.0) / f32(g), f32(1.0), f32(0.0)
    fb = [f32(fb[0]), f32(fb[1])]
    level = f32(level)
    direct = (f32(width) + f32(1.0)) * f32(0.5)
    cross = f32(0.5) - f32(width) * f32(0.5)
    out = np.zeros((n, 2), dtype=np.float32)
    for i in range(n):
        if left == 0:
            for c in range(2):
                ring[c, w[c]] = ring[c, r[c]] * fb[c] + x[i, c] * level
                w[c] = (w[c] + 1) % size
            el, er = ring[0, r[0]], ring[1, r[1]]
            out[i, 0] = x[i, 0] + el * direct + er * cross
            out[i, 1] = x[i, 1] + el * cross + er * direct
            r = [(r[c] + 1) % size for c in range(2)]
            t = list(r)
        else:
            for c in range(2):
                ring[c, w[c]] = (ring[c, t[c]] * v + ring[c, r[c]] * u) * fb[c] + x[i, c] * level
                w[c] = (w[c] + 1) % size
            ol, orr = ring[0, r[0]], ring[1, r[1]]
            a = x[i, 0] + (ol * direct + orr * cross) * u
            b = x[i, 1] + (ol * cross + orr * direct) * u
            r = [(r[c] + 1) % size for c in range(2)]
            nl, nr = ring[0, t[0]], ring[1, t[1]]
            out[i, 0] = a + (nl * direct + nr * cross) * v
            out[i, 1] = b + (nl * cross + nr * direct) * v
            t = [(t[c] + 1) % size for c in range(2)]
            left -= 1
            u -= step
            v += step
            if left == 0:
                r = list(t)
    return out


def check_simple_delay(runner, failures):
    rate = 48000
    n = 12000
    x = np.zeros((n, 2), dtype=np.float32)
    rng = np.random.default_rng(8)
    x[:400, :] = rng.uniform(-1, 1, (400, 2)).astype(np.float32)
    x[3000, 0] = 1.0
    for fb, level, width in ((0.5, 0.5, 1.0), (0.25, 1.0, 0.0), (0.7, 0.8, 0.35)):
        params = [("Delay L", 50, 0, 1000), ("Delay R", 75, 0, 1000), ("Fb L", fb, 0, 1), ("Fb R", fb * 0.5, 0, 1),
                  ("Level", level, 0, 1), ("Width", width, 0, 1), ("SoftMs", 1, 1, 100)]
        out, latency = runner.run(one_module(180, True, params=params), x, rate=rate)
        # The module runs one slice of silence before the input reaches it (the engine's lag), over
        # which the crossfade started by the rate change runs.
        padded = np.concatenate([np.zeros((SLICE, 2), dtype=np.float32), x])
        expected = simple_delay_model(padded, rate, (50, 75), (fb, fb * 0.5), level, width)[SLICE:]
        expected = expected[: out.shape[0]]
        worst = np.max(np.abs(out - expected))
        if worst > 1e-5:
            failures.append("simple delay fb %g level %g width %g: differs from the model by up to %g"
                            % (fb, level, width, worst))
        if latency != SLICE:
            failures.append("simple delay: latency %d" % latency)


def check_crossfader_and_mid_side(runner, failures):
    rate = 48000
    data = np.random.default_rng(2).uniform(-1, 1, (LENGTH, 2)).astype(np.float32)
    for b in (0.0, 0.2, 0.5, 0.9, 1.0):
        algo = Algo(True)
        split = algo.add(31)
        fader = algo.add(6, [("Balance", b, 0, 1)])
        spread = algo.add(48)
        algo.link(0, "St Out", split, "In", True)
        algo.link(split, "Out L", fader, "In 1", False)
        algo.link(split, "Out R", fader, "In 2", False)
        algo.link(fader, "Out", spread, "In", False)
        algo.link(spread, "Out", 1, "St In", True)
        out, _ = runner.run(algo, data, rate=rate)
        g1, g2 = np.sqrt(np.float32(b)), np.sqrt(np.float32(1.0) - np.float32(b))
        expected = data[: out.shape[0], 1] * g2 + data[: out.shape[0], 0] * g1
        worst = np.max(np.abs(out[:, 0] - expected))
        if worst > 2e-7:
            failures.append("crossfader mono at %g: differs by %g" % (b, worst))

        stereo = Algo(True)
        fader = stereo.add(21, [("Balance", b, 0, 1)])
        stereo.link(0, "St Out", fader, "In 1", True)
        stereo.link(0, "St Out", fader, "In 2", True)
        stereo.link(fader, "Out", 1, "St In", True)
        out, _ = runner.run(stereo, data, rate=rate)
        expected = data[: out.shape[0], :] * g2 + data[: out.shape[0], :] * g1
        worst = np.max(np.abs(out - expected))
        if worst > 2e-7:
            failures.append("crossfader stereo at %g: differs by %g" % (b, worst))

    algo = Algo(True)
    enc = algo.add(98)
    dec = algo.add(99)
    algo.link(0, "St Out", enc, "In", True)
    algo.link(enc, "Mid", dec, "Mid", False)
    algo.link(enc, "Side", dec, "Side", False)
    algo.link(dec, "Out", 1, "St In", True)
    out, latency = runner.run(algo, data, rate=rate)
    ref = data[: out.shape[0], :]
    # Mid and side carry each frame at the scale of its larger channel: one ulp at that scale.
    ulp = np.spacing(np.max(np.abs(ref), axis=1, keepdims=True))
    if np.any(np.abs(out - ref) > ulp):
        failures.append("mid/side round trip: beyond one ulp by up to %g" % np.max(np.abs(out - ref) - ulp))
    if latency != SLICE:
        failures.append("mid/side: latency %d" % latency)


def check_solo_and_sidechain(runner, failures):
    rate = 48000
    data = np.random.default_rng(4).uniform(-0.5, 0.5, (LENGTH, 2)).astype(np.float32)
    for soloed, factor in (((), 2.0), ((1,), 1.0), ((2,), 1.0), ((1, 2), 2.0), ((3,), 0.0)):
        params = [("Solo %d" % (i + 1), 1 if (i + 1) in soloed else 0, 0, 1) for i in range(20)]
        algo = Algo(True)
        solo = algo.add(12003, params)
        mixer = algo.add(41)
        algo.link(0, "St Out", solo, "In 1", True)
        algo.link(0, "St Out", solo, "In 2", True)
        algo.link(solo, "Out 1", mixer, "In 1", True)
        algo.link(solo, "Out 2", mixer, "In 2", True)
        algo.link(mixer, "Out", 1, "St In", True)
        out, latency = runner.run(algo, data, rate=rate)
        expected = data[: out.shape[0], :] * np.float32(factor)
        if factor == 0.0:
            # Nothing soloed reaches the mixer: it has no live input and sends nothing.
            if np.any(out != 0.0):
                failures.append("solo %s: something came through" % (soloed,))
        elif np.max(np.abs(out - expected)) > 0.0:
            failures.append("solo %s: not %g times the input" % (soloed, factor))
        if latency != SLICE:
            failures.append("solo %s: latency %d" % (soloed, latency))

    # A sender and a receiver on bus B: the receiver's "Chain" carries the sender's input.
    for stereo in (False, True):
        type_id = 148 if stereo else 147
        algo = Algo(stereo)
        sender = algo.add(type_id, [("Mode", 0, 0, 1), ("Channel", 0.3, 0, 1), ("Power", 1, 0, 1),
                                    ("Direct SC", 0, 0, 1)])
        receiver = algo.add(type_id, [("Mode", 1, 0, 1), ("Channel", 0.3, 0, 1), ("Power", 1, 0, 1),
                                      ("Direct SC", 0, 0, 1)])
        algo.link(0, algo.in_pin, sender, "In", stereo)
        algo.link(0, algo.in_pin, receiver, "In", stereo)
        algo.link(receiver, "Chain", 1, algo.out_pin, stereo)
        signal_data = data if stereo else data[:, :1]
        out, _ = runner.run(algo, signal_data, rate=rate)
        # Both join at their first call (the latency probe or the first slice; joining empties the
        # bus); from then on each slice carries the frames the sender wrote in the same slice.
        first = out[:SLICE]
        first_ok = np.all(first == 0.0) or np.all(first == signal_data[:SLICE])
        if not first_ok or np.any(out[SLICE:] != signal_data[SLICE: out.shape[0]]):
            failures.append("side-chain bus (%s): the receiver does not carry the sender's input"
                            % ("stereo" if stereo else "mono"))


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--runner", required=True)
    args = parser.parse_args()
    failures = []
    with tempfile.TemporaryDirectory() as folder:
        runner = Runner(args.runner, folder)
        check_every_type_loads(runner, failures)
        check_delays_against_sox(runner, folder, failures)
        check_modulated_delay(runner, failures)
        check_simple_delay(runner, failures)
        check_crossfader_and_mid_side(runner, failures)
        check_solo_and_sidechain(runner, failures)
    for failure in failures:
        print("FAIL:", failure)
    print("%d runs, %d failures" % (runner.count, len(failures)))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
